// The run log: ReportBaseName + ".REP", one plain line per event, CR LF line ends.
#include "console/runlog.h"

#include <algorithm>

#include "console/errors.h"
#include "dosfs/dosaccess.h"
#include "dosfs/dostemp.h"
#include "dosfs/textfile.h"
#include "util/caret.h"
#include "util/line_text.h"

namespace qln {

namespace {

/// The text with each control character as its caret form (^A for 1, ^[ for escape, ^? for
/// 127), as far as a line holds: a log line carries names, subjects and paths that other systems
/// wrote, and `cat` of the log must not carry out a sequence hidden in them.
std::string_view ShownVisibly(std::string_view text, LineText& shown) {
  for (char c : text) {
    if (!IsControlCharacter(c)) {
      shown << std::string_view(&c, 1);
      continue;
    }
    shown << CaretForm(c).view();
  }
  return shown.view();
}

}  // namespace

int OpenRunLog(RunLog& log, DosFs& fs, std::string_view reportBaseName) {
  Text path = Text(reportBaseName) + ".REP";
  int rc = DosCreateReplacing(fs, path, log.file);
  log.open = rc == kOk;
  log.failed = false;
  // Lines gather in memory and go out in big writes; the exit path writes what is left.
  if (log.open) DosBufferWrites(log.file);
  // A log that cannot be created does not stop the run: it goes on without one. The exit path
  // says so, once, where the report's title on the first row cannot overwrite it.
  if (!log.open) log.failedPath = DosShownPath(fs, path);
  return rc;
}

void LogLine(RunLog& log, std::string_view text) {
  if (!LogWrites(log)) return;
  LineText shown;
  if (std::any_of(text.begin(), text.end(), IsControlCharacter)) text = ShownVisibly(text, shown);
  if (int rc = WriteLineWithEnd(log.file, text); rc != kOk) {
    log.failed = true;
    QLN_FATAL(rc, kSrcRunLog);
  }
}

bool FlushRunLog(RunLog& log, FatalError& failure) {
  if (!LogWrites(log)) return true;
  int rc = DosFlush(log.file);
  if (rc == kOk) return true;
  log.failed = true;
  failure = QLN_FATAL_HERE(rc, kSrcRunLog);
  return false;
}

void CloseRunLog(RunLog& log, DosFs& fs) {
  if (!log.open) return;
  log.open = false;
  // Only the exit path closes the log, after it has written out what the log held; at that
  // point a failed close has nowhere left to go, and the old log stays.
  if (log.failed) DosDiscard(fs, log.file);
  else DosCommit(fs, log.file);
}

}  // namespace qln
