// The notification outcomes of a run, one per destination the check looked at.
#include "notify/notify_outcome.h"

namespace qln {

void NoteNotifyOutcome(NotifyOutcomes& outcomes, const NotifyOutcome& outcome) {
  auto [it, added] =
      outcomes.at.try_emplace(AddressKey(outcome.destination), outcomes.entry.size());
  if (added) outcomes.entry.push_back(outcome);
  else outcomes.entry[it->second] = outcome;
}

const NotifyOutcome* FindNotifyOutcome(const NotifyOutcomes& outcomes,
                                       const NodeAddress& destination) {
  auto it = outcomes.at.find(AddressKey(destination));
  return it == outcomes.at.end() ? nullptr : &outcomes.entry[it->second];
}

}  // namespace qln
