// The log texts that the outbound scan and the file boxes share.
#include "scan/outbound_log.h"

#include <algorithm>

#include "console/console.h"
#include "console/errors.h"
#include "console/failures.h"
#include "console/runlog.h"
#include "msgbase/stamp.h"
#include "util/dates.h"
#include "util/numbers.h"

namespace qln {

// Just 1 takes the singular, so 0 gives "0 messages".
Text Counted(std::uint64_t n, std::string_view one, std::string_view many) {
  return NumberToText(static_cast<std::int64_t>(n)) + " " + (n == 1 ? one : many);
}

// Fills in the day, month and year alone, since DateText is wanted here for the date and the
// stamp's time plays no part.
Text StampDateText(std::uint32_t stamp) {
  StampDate d = UnpackStampDate(stamp);
  LocalTime t;
  t.year = d.year;
  t.month = d.month;
  t.day = d.day;
  return DateText(t);
}

// A path with both separators, or with neither, gets the backslash: "C:/A\B" and "OUTB" alike.
char SeparatorOf(std::string_view path) {
  return path.find('\\') == std::string_view::npos && path.find('/') != std::string_view::npos
             ? '/'
             : '\\';
}

std::string JoinPath(std::string_view path, char separator, std::string_view name) {
  std::string joined(path);
  // An empty path gets no separator, which would otherwise turn the name into one under the root.
  if (!joined.empty() && joined.back() != '\\' && joined.back() != '/') joined += separator;
  joined += name;
  return joined;
}

void LogUnlisted(Console& con, std::string_view path, int err, bool missing) {
  if (missing) {
    LogLine(con.log, Text(" x ") + path + " not found");
    return;
  }
  Text error = ErrorTextFor(con, err);
  LogLine(con.log, Text(" x Error ") + NumberToText(err).view() + " reading " + path + " (" +
                       error.view() + ")");
  ReportFailure(con.failures, path, PathErrorText(con, path, err));
}

// Records the failure without a log line; LogUnlisted does the reverse for a missing directory.
void ReportMissing(Console& con, std::string_view path, std::string_view what) {
  ReportFailure(con.failures, path,
                ErrorTextFor(con, kPathNotFound) + " (" + what + " that is not there)");
}

bool ReadBefore(Console& con, std::vector<DosDirectoryId>& read, const DosDirectory& dir,
                std::string_view path) {
  DosDirectoryId id;
  // Without an identity the directory can't be compared, so it counts as unread and is not
  // remembered: mail read twice rather than missed.
  if (!DosIdOf(dir, id)) return false;
  if (std::find(read.begin(), read.end(), id) != read.end()) {
    LogLine(con.log, Text(" x ") + path + " already read");
    return true;
  }
  // Remembered before the caller reads it, so the same list must be passed throughout one walk.
  read.push_back(id);
  return false;
}

}  // namespace qln
