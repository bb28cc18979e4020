// The run log: ReportBaseName + ".REP", one plain line per event, CR LF line ends.
#include "console/runlog.h"

#include "console/console.h"
#include "console/errors.h"
#include "console/file_lines.h"
#include "report/run_state.h"

namespace qln {

void OpenRunLog(Run& run) {
  Text path = run.settings.reportBaseName + ".REP";
  run.log.open = DosCreate(run.machine.fs, path, run.log.file) == kOk;
  // Lines gather in memory and go out in big writes; the exit path writes what is left.
  if (run.log.open) DosBufferWrites(run.log.file);
  // A log that cannot be created does not stop the run: it goes on without one. The exit path
  // says so, once, where the report's title on the first row cannot overwrite it.
  if (!run.log.open) run.log.failedPath = path;
}

void LogLine(Run& run, std::string_view text) {
  if (!LogWrites(run.log)) return;
  if (int rc = WriteLineWithEnd(run.log.file, text); rc != kOk) QLN_FATAL(rc, kSrcRunLog);
}

void CloseRunLog(Run& run) {
  if (!run.log.open) return;
  run.log.open = false;
  // Only the exit path closes the log, after it has written out what the log held; at that
  // point a failed close has nowhere left to go.
  DosClose(run.log.file);
}

}  // namespace qln
