// What the mailers write into their flags beside a node's files: the process a busy flag names
// (binkd writes "3863\n", ifcico "      3863\n"), and ifcico's call status (".sts": "time
// retries code" in decimal). The hold flag has its own reader (msgbase/hold_flag.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qln {

/// The most bytes of a flag that are read: its first line is all that counts.
constexpr std::size_t kFlagBytes = 64;

/// The process a busy flag's first bytes name: a decimal number of 1 to 2147483647 at the start
/// of its first line (blanks before it allowed), ended by a blank, a line end or the end of what
/// was read; 0 when it names none (an empty flag, text).
std::int32_t BusyFlagProcess(std::string_view bytes);

/// ifcico's call status of a node: when it last called, how many calls in a row failed (0 after
/// one that succeeded), and the last call's return code (0: success).
struct CallStatus {
  std::int64_t time = 0;
  std::uint32_t failedCalls = 0;
  std::uint32_t code = 0;
};
/// Reads a call status file's bytes: three decimal numbers on one line, blanks between them and
/// a line end after them; false for anything else.
bool ReadCallStatus(std::string_view bytes, CallStatus& status);

}  // namespace qln
