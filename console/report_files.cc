// The two report files: created by the report run beside the old ones, written line by line, and
// put in their place whole by the banner.
#include "console/report_files.h"

#include "console/errors.h"
#include "dosfs/dostemp.h"
#include "dosfs/textfile.h"

namespace qln {

int CreateReportFile(DosFs& fs, ReportFile& f, std::string_view dosPath) {
  int rc = DosCreateReplacing(fs, dosPath, f.file);
  f.open = rc == kOk;
  // Written in big writes; what is left goes out at the close, or in the exit path.
  if (f.open) DosBufferWrites(f.file);
  return rc;
}

void ReportWrite(ReportFile& f, std::string_view text) {
  if (!f.open || text.empty()) return;
  if (int rc = DosWrite(f.file, text.data(), text.size()); rc != kOk) QLN_FATAL(rc, kSrcReportFiles);
}

void ReportWriteLine(ReportFile& f, std::string_view text) {
  if (!f.open) return;
  if (int rc = WriteLineWithEnd(f.file, text); rc != kOk) QLN_FATAL(rc, kSrcReportFiles);
}

bool FlushReportFile(ReportFile& f, FatalError& failure) {
  if (!f.open) return true;
  int rc = DosFlush(f.file);
  if (rc == kOk) return true;
  failure = QLN_FATAL_HERE(rc, kSrcReportFiles);
  return false;
}

void CloseReportFile(DosFs& fs, ReportFile& f) {
  if (!f.open) return;
  f.open = false;
  if (int rc = DosCommit(fs, f.file); rc != kOk) QLN_FATAL(rc, kSrcReportFiles);
}

void DiscardReportFile(DosFs& fs, ReportFile& f) {
  if (!f.open) return;
  f.open = false;
  DosDiscard(fs, f.file);
}

}  // namespace qln
