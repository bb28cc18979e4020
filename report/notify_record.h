// The last notification written for each destination, kept from run to run in a small text file
// beside the list of unlisted destinations, so that NotifyEvery can space notifications out.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "msgbase/address.h"

namespace qln {

struct Run;

/// Destinations remembered; every further one replaces the last, as the other tables do.
constexpr int kNotifyRecords = 700;

/// When a destination last got a notification.
struct NotifyRecord {
  NodeAddress destination;
  int year = 0, month = 0, day = 0;  ///< the date read from the file; 0 for a new record
  bool notifiedNow = false;          ///< this run wrote one: the file gets today's date
};

/// The records are kept in the data directory (DataFilePath with kNotifyRecordName, see
/// report/data_files.h): one line per destination, the address and the date.

/// The remembered notifications of a run: read before the report, written after it.
struct NotifyRecords {
  std::array<NotifyRecord, kNotifyRecords> entry{};
  int count = 0;
};

/// Reads the records when NotifyEvery is set; a missing file is an empty table.
void ReadNotifyRecords(Run& run);
/// Whether dest got a notification from an earlier run less than NotifyEvery days ago.
bool NotifiedRecently(Run& run, const NodeAddress& dest);
/// The record of dest, or nullptr when it has none.
const NotifyRecord* FindNotifyRecord(const NotifyRecords& records, const NodeAddress& dest);
/// Notes that this run wrote a notification to dest.
void RememberNotification(Run& run, const NodeAddress& dest);
/// Writes the records back, whole, in place of the old file, when this run wrote any
/// notification and NotifyEvery is set.
void WriteNotifyRecords(Run& run);

}  // namespace qln
