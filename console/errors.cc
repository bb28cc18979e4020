// Error texts from ERROR.DAT, the fatal error, and the exit path every end of the run goes through.
#include "console/errors.h"

#include <cstddef>

#include "console/console.h"
#include "console/cursor.h"
#include "console/failures.h"
#include "console/uninterrupted_output.h"
#include "dosfs/dosaccess.h"
#include "dosfs/doserror.h"
#include "dosfs/doslock.h"
#include "dosfs/dossearch.h"
#include "dosfs/textfile.h"
#include "util/numbers.h"

namespace qln {

namespace {

/// The installed data directory, where ERROR.DAT is when it is neither along PATH nor beside the
/// program.
constexpr std::string_view kDataDir = QLN_DATA_DIR;

constexpr std::size_t kRecordSize = 36;
constexpr int kLastRecordedError = 214;

Text FallbackText(int number) { return Text("Vexlor Runtime Error #") + NumberToText(number); }

/// Four upper-case hexadecimal digits.
Text Hex4(std::uint16_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  Text t;
  for (int shift = 12; shift >= 0; shift -= 4) t.Append(kDigits[(v >> shift) & 0xF]);
  return t;
}

}  // namespace

Text PathErrorText(Console& con, std::string_view path, int number) {
  Text text = ErrorTextFor(con, number);
  if (number != kAccessDenied) return text;
  const std::string group = DosGroupDenial(con.machine.fs, path);
  if (!group.empty()) text += Text(" (") + group + ")";
  return text;
}

Text FatalErrorText(Console& con, int number) {
  try {
    return ErrorTextFor(con, number);
  } catch (const FatalError&) {
    return FallbackText(number);
  }
}

void RaiseFatal(std::uint16_t number, std::uint16_t source, std::uint16_t line) {
  throw FatalError{number, source, line};
}

void RaiseFatalIn(std::uint16_t number, std::uint16_t source, std::uint16_t line,
                  std::string_view subject) {
  throw FatalError{number, source, line, Text(subject)};
}

std::string FindErrorTexts(DosFs& fs, std::string_view pathList) {
  std::string path = FileSearch(fs, "ERROR.DAT", pathList);
  // An installed tree keeps it in share/qln beside the program's bin, under whatever prefix it
  // was installed or unpacked.
  if (std::string bin = DosProgramDirectory(); path.empty() && !bin.empty())
    path = FileSearch(fs, bin + "/../share/qln/ERROR.DAT", "");
  if (path.empty()) path = FileSearch(fs, std::string(kDataDir) + "/ERROR.DAT", "");
  return path;
}

Text ErrorTextFor(Console& con, int number) {
  DosFs& fs = con.machine.fs;
  ErrorTexts& texts = con.errorTexts;
  // The file layer's own refusals are said in its words; only failures 1 to 214 have a record,
  // other numbers have no text of their own.
  if (const char* own = DosOwnErrorText(number); *own != '\0') return Text(own);
  if (number < 1 || number > kLastRecordedError) return FallbackText(number);
  // The file is looked for and read once in a run: a scan that meets a million missing files
  // asks for the same few texts a million times.
  if (!texts.read) {
    std::string path = FindErrorTexts(fs, con.machine.environment.path);
    if (!path.empty()) {
      DosFile f;
      if (int rc = DosOpen(fs, path, false, f); rc != kOk) QLN_FATAL(rc, kSrcErrors);
      std::string bytes(kLastRecordedError * kRecordSize, '\0');
      std::size_t got = 0;
      int rc = DosRead(f, bytes.data(), bytes.size(), got);
      int closeRc = DosClose(f);
      if (rc != kOk) QLN_FATAL(rc, kSrcErrors);
      if (closeRc != kOk) QLN_FATAL(closeRc, kSrcErrors);
      bytes.resize(got);
      texts.bytes = std::move(bytes);
      texts.found = true;
    }
    texts.read = true;
  }
  if (!texts.found) return FallbackText(number);
  const std::size_t at = static_cast<std::size_t>(number - 1) * kRecordSize;
  if (texts.bytes.size() < at + kRecordSize) QLN_FATAL(kDiskRead, kSrcErrors);
  const char* record = texts.bytes.data() + at;
  std::size_t length = static_cast<std::uint8_t>(record[0]);
  if (length > kRecordSize - 1) length = kRecordSize - 1;
  while (length > 0 && record[length] == ' ') --length;
  return Text(std::string_view(record + 1, length));
}

int ExitHandler(Console& con, const FatalError* fatal, int status) {
  // Report files still open were not finished: they are dropped and the old ones stay. What the
  // log still holds in memory goes out first, at every end; on an orderly end a failure to write
  // it is the run's fatal error.
  DiscardReportFile(con.machine.fs, con.reports.asc);
  DiscardReportFile(con.machine.fs, con.reports.ans);
  FatalError late{};
  FatalError failure{};
  if (!FlushRunLog(con.log, failure) && fatal == nullptr) {
    late = failure;
    fatal = &late;
  }
  if (fatal == &late) status = kFatalStatus;
  if (!con.log.failedPath.empty())
    FeedInterpreter(con, WithLineEnd(Text("\x1b[1;31mError creating ") + con.log.failedPath));
  if (fatal != nullptr) {
    Text where = Hex4(fatal->source) + ":" + Hex4(fatal->line);
    Text number = NumberToText(fatal->number);
    FeedInterpreter(con, WithLineEnd(Text("\x1b[1;31m * Runtime Error ") + number +
                                     " occured at offset " + where + " *"));
    // A log that cannot take the line any more is dropped like any log whose write failed.
    if (LogWrites(con.log) &&
        WriteLineWithEnd(con.log.file,
                         Text("! Runtime Error ") + number + " occured at offset " + where) != kOk)
      con.log.failed = true;
    // Standard error names what was being read, and the error in words.
    ReportFailure(con.failures, fatal->subject,
                  Text("runtime error ") + number + " at offset " + where + " (" +
                      FatalErrorText(con, fatal->number).view() + ")");
  }
  if (con.log.enabled) CloseRunLog(con.log, con.machine.fs);
  DosReleaseLock(con.machine.fs);
  FeedInterpreter(con, "\x1b[0m");
  NormalCursor(con);
  const bool shown = EndDisplay(con.machine.display, con.machine.screen);
  // Standard output that cannot be written (a full disk, a closed pipe) lost the screen: a run
  // that had no worse end says so, and ends as a failed run.
  if (!shown) ReportFailure(con.failures, "standard output", FatalErrorText(con, 101).view());
  WriteDiagnostics(con.machine.display, FailureLines(con.failures));
  const int ended = StatusAfterFailures(con.failures, status);
  return !shown && (ended == 0 || ended == kFinishedWithErrorsStatus) ? kFatalStatus : ended;
}

}  // namespace qln
