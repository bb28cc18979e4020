// Error texts, the fatal error and the one exit path of the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/text.h"

namespace qln {

struct Console;
struct DosFs;

/// Numbers of the source files, the first half of a fatal error's location "SSSS:LLLL" (both in
/// hexadecimal): the file that raised the error, and the line there. A number, once given, stays
/// that file's: an operator's report of a location keeps its meaning from one version to the next,
/// and the number of a file that no longer raises a fatal error is not given to another.
enum SourceId : std::uint16_t {
  kSrcConfig = 2,         ///< startup/config.cc: the configuration file
  kSrcColours = 4,        ///< console/colours.cc: COLORS.QLN
  kSrcRunLog = 5,         ///< console/runlog.cc: the run log
  kSrcErrors = 6,         ///< console/errors.cc: ERROR.DAT
  kSrcReportFiles = 7,    ///< console/report_files.cc: the .ASC and .ANS files
  kSrcNameList = 9,       ///< notify/name_list.cc: NAMES.QLN
  kSrcReportWriter = 11,  ///< report/report_writer.cc: the list of unlisted destinations
  kSrcReader = 13,        ///< msgbase/reader.cc: a stored message
  kSrcWriter = 14,        ///< msgbase/writer.cc: a notification and its template
  kSrcPlatform = 16,      ///< no file: the platform itself failed (out of memory 203, else 201);
                          ///< the line is 0
  kSrcOutbound = 17,      ///< scan/outbound.cc: the outbound's packets and flow files
};

/// An unrecoverable failure: the run ends at once through the exit path. Its number is the DOS
/// error of the failed operation, 106 for a number in a file that is not a number, or 201 or 203
/// for a failure of the platform.
struct FatalError {
  std::uint16_t number;  ///< the error number shown
  std::uint16_t source;  ///< SourceId of the file that raised it
  std::uint16_t line;    ///< the line there
  Text subject{};        ///< the file (and line) being read when it arose; empty when not known
};

/// The exit status of a run that a fatal error ended.
constexpr int kFatalStatus = 1;
/// An orderly end before the report is complete (N at a pause, an unreadable name list or
/// colour file, a signal): the run unwinds to the exit path with this exit status.
struct ProgramEnd {
  int status;
};

/// Raises a FatalError; the location is the source file's number and the line.
[[noreturn]] void RaiseFatal(std::uint16_t number, std::uint16_t source, std::uint16_t line);
#define QLN_FATAL(number, source) ::qln::RaiseFatal((number), (source), __LINE__)
/// The FatalError of a failure at a line, for code that must not unwind (the exit path).
inline FatalError FatalAt(int number, std::uint16_t source, std::uint16_t line) {
  return FatalError{static_cast<std::uint16_t>(number), source, line};
}
#define QLN_FATAL_HERE(number, source) ::qln::FatalAt((number), (source), __LINE__)
/// Raises a FatalError that names the file concerned.
[[noreturn]] void RaiseFatalIn(std::uint16_t number, std::uint16_t source, std::uint16_t line,
                               std::string_view subject);
#define QLN_FATAL_IN(number, source, subject) \
  ::qln::RaiseFatalIn((number), (source), __LINE__, (subject))

/// Where ERROR.DAT is: along pathList (PATH in DOS form), else ../share/qln/ERROR.DAT from the
/// program's own directory, else in the data directory the program was built for; empty when none
/// is there.
std::string FindErrorTexts(DosFs& fs, std::string_view pathList);
/// The error texts file as a run read it: looked for and read once, when the first text is asked
/// for (a scan that meets a million missing files asks for the same few texts a million times).
struct ErrorTexts {
  bool read = false;   ///< looked for (and read, when found)
  bool found = false;  ///< found and read: bytes holds its records
  std::string bytes;
};

/// The text of an error number from the ERROR.DAT that FindErrorTexts finds (read into the
/// console's error texts once), or the built-in fallback.
Text ErrorTextFor(Console& con, int number);
/// The error text of a failure on a path for standard error: ErrorTextFor's, and for an access
/// denied by a group the run's user is not in, that group ("Access denied (the directory is
/// group ftn's; this run's user is not in it)").
Text PathErrorText(Console& con, std::string_view path, int number);
/// The error text of a fatal error for standard error; ERROR.DAT failing now too leaves the
/// fallback text, since the run is ending already.
Text FatalErrorText(Console& con, int number);

/// The end of every run: the fatal-error line on screen and in the log, the log closed, colours
/// and cursor restored, the display ended. Returns the process exit status.
int ExitHandler(Console& con, const FatalError* fatal, int status);

}  // namespace qln
