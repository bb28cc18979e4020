// The notification outcomes of a run, one per destination the check looked at.
#include "report/notify_outcome.h"

namespace qln {

void NoteNotifyOutcome(NotifyOutcomes& outcomes, const NotifyOutcome& outcome) {
  for (NotifyOutcome& o : outcomes.entry) {
    if (o.destination == outcome.destination) {
      o = outcome;
      return;
    }
  }
  outcomes.entry.push_back(outcome);
}

const NotifyOutcome* FindNotifyOutcome(const NotifyOutcomes& outcomes,
                                       const NodeAddress& destination) {
  for (const NotifyOutcome& o : outcomes.entry)
    if (o.destination == destination) return &o;
  return nullptr;
}

}  // namespace qln
