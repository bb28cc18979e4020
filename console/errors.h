// Error texts, the fatal error and the one exit path of the program.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/text.h"

namespace qln {

struct Console;
struct DosFs;

/// Numbers of the source files, the first half of a fatal error's location.
enum SourceId : std::uint16_t {
  kSrcStartup = 1, kSrcConfig, kSrcConsole, kSrcColours, kSrcRunLog, kSrcErrors, kSrcReportFiles,
  kSrcRun, kSrcNameList, kSrcScan, kSrcReportWriter, kSrcNotify, kSrcReader, kSrcWriter,
  kSrcTextFile, kSrcPlatform,
};

/// An unrecoverable failure: the run ends at once through the exit path.
struct FatalError {
  std::uint16_t number;
  std::uint16_t source;
  std::uint16_t line;
};

/// The exit status of a run that a fatal error ended.
constexpr int kFatalStatus = 1;
/// The exit status of a run that went to its end past a failure that left the report short.
constexpr int kIncompleteStatus = 1;

/// Notes a failure the run goes on after: it is said on standard error once the display has
/// ended, and the run ends with kIncompleteStatus.
void NoteSurvivedFailure(Console& con, std::string_view text);

/// An orderly end before the report is complete (N at a pause, an unreadable name list or
/// colour file, a signal): the run unwinds to the exit path with this exit status.
struct ProgramEnd {
  int status;
};

/// Raises a FatalError; the location is the source file's number and the line.
[[noreturn]] void RaiseFatal(std::uint16_t number, std::uint16_t source, std::uint16_t line);
#define QLN_FATAL(number, source) ::qln::RaiseFatal((number), (source), __LINE__)

/// The text of an error number from ERROR.DAT along PATH, or the built-in fallback.
Text ErrorTextFor(DosFs& fs, int number);

/// The end of every run: the fatal-error line on screen and in the log, the log closed, colours
/// and cursor restored, the display ended. Returns the process exit status.
int ExitHandler(Console& con, const FatalError* fatal, int status);

}  // namespace qln
