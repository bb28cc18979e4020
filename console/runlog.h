// The run log (.REP): plain lines with a marker, written only in the unattended mode.
#pragma once

#include <string_view>

#include "dosfs/dosfile.h"
#include "util/text.h"

namespace qln {

struct FatalError;

/// The run log's state: whether it is wanted, whether it could be created, and its file.
struct RunLog {
  bool enabled = false;  ///< LogEnabled: the settings ask for a log and the report goes to files
  bool open = false;     ///< false when it could not be created
  bool failed = false;   ///< a write failed: the log is dropped at the close, the old one stays
  DosFile file;
  Text failedPath;       ///< the log that could not be created, said at the end of the run
};

/// Creates ReportBaseName + ".REP" beside the old log, which it replaces at the close; when that
/// fails the run goes on without a log. 0 or the DOS error.
int OpenRunLog(RunLog& log, DosFs& fs, std::string_view reportBaseName);
/// Whether LogLine writes: the log is wanted and open (a line need not be made otherwise).
inline bool LogWrites(const RunLog& log) { return log.enabled && log.open && !log.failed; }
/// Appends the line and CR LF when the log is on; a control character in it is written in its
/// caret form (^[ for escape), so the log shows only visible characters.
void LogLine(RunLog& log, std::string_view text);
/// Hands what the log holds in memory to the host; false and the fatal error a failure makes
/// (the log is then dropped at the close), for callers that must not unwind. A log that is not
/// open has nothing to write.
bool FlushRunLog(RunLog& log, FatalError& failure);
/// Closes the log and puts it in the old log's place, or drops it when a write failed (only the
/// exit path does).
void CloseRunLog(RunLog& log, DosFs& fs);

}  // namespace qln
