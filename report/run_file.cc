// A whole file of the run: created beside its target, written, committed over it.
#include "report/run_file.h"

#include "console/errors.h"
#include "console/failures.h"
#include "console/runlog.h"
#include "dosfs/dosfile.h"
#include "dosfs/dosfs.h"
#include "dosfs/dostemp.h"
#include "report/run_state.h"

namespace qln {

void WriteRunFile(Run& run, const Text& path, const std::string& bytes) {
  DosFs& fs = run.console.machine.fs;
  DosFile f;
  int rc = DosCreateReplacing(fs, path, f);
  if (rc == kOk) {
    rc = DosWrite(f, bytes.data(), bytes.size());
    // The old file stays whole until the new one is complete on disk.
    if (rc == kOk) rc = DosCommit(fs, f);
    else DosDiscard(fs, f);
  }
  Text line = Text(" x ") + path;
  if (rc == kOk) {
    line += " written";
  } else {
    const Text error = ErrorTextFor(run.console, rc);
    line += " could not be written (";
    line += error.view();
    line += ")";
    ReportFailure(run.console.failures, path, PathErrorText(run.console, path, rc));
  }
  LogLine(run.console.log, line);
}

void SkipRunFile(Run& run, const Text& path, const Text& why) {
  LogLine(run.console.log, Text(" x ") + path + " not written: " + why.view());
  ReportFailure(run.console.failures, path, Text("not written: ") + why.view());
}

}  // namespace qln
