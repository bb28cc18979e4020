// The two report files, .ASC (plain) and .ANS (ANSI colours), open from the set-up to the banner.
#pragma once

#include <string_view>

#include "dosfs/dosfile.h"
#include "util/text.h"

namespace qln {

struct FatalError;

/// One report file; lines meant for a file that could not be created are dropped.
struct ReportFile {
  DosFile file;
  bool open = false;
};

/// The plain and the coloured report file.
struct ReportFiles {
  ReportFile asc;
  ReportFile ans;
  Text closingText;  ///< the configured last line of both files, written by the banner
};

/// Creates a report file, written beside the old one (which stays as it is until the close); 0 or
/// the DOS error.
int CreateReportFile(DosFs& fs, ReportFile& f, std::string_view dosPath);
/// Writes text without a line end; a failed write is a fatal error.
void ReportWrite(ReportFile& f, std::string_view text);
/// Writes text and CR LF.
void ReportWriteLine(ReportFile& f, std::string_view text);
/// Hands what the file holds in memory to the host; false and the fatal error a failure makes,
/// for the exit path, which must not unwind. An unopened file has nothing to write.
bool FlushReportFile(ReportFile& f, FatalError& failure);
/// Closes the finished file and puts it in the old file's place, whole; a failure is a fatal
/// error, and the old file stays.
void CloseReportFile(DosFs& fs, ReportFile& f);
/// Drops a file that was not finished: the old file stays as it was.
void DiscardReportFile(DosFs& fs, ReportFile& f);

}  // namespace qln
