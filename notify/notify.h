// The notification of a named row: decided, and written when it is due.
#pragma once

#include <cstdint>

namespace qln {

struct Console;
struct HoldEntry;
struct NameEntry;
struct NotifySettings;
struct NotifyState;
struct ScanSettings;

/// Decides whether name list entry entry, whose destination's entry is e with its oldest message
/// ageDays old, is due for a notification, and when it is writes it into the netmail directory
/// of mail (the "Msg Created" line on the screen, the log line, the records); what was decided is
/// noted in state's outcomes.
void NotifyIfDue(Console& con, const ScanSettings& mail, const NotifySettings& s,
                 NotifyState& state, const NameEntry& entry, const HoldEntry& e,
                 std::int32_t ageDays);

}  // namespace qln
