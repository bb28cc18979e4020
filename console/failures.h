// What a scheduler must see of a run: one plain line on standard error for every failure, and
// the exit status 3 for a report that ran to its end while something failed on the way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qln {

/// The exit status of a report that ran to its end although a failure was reported.
constexpr int kFinishedWithErrorsStatus = 3;

/// Failure lines kept for standard error; further failures are counted in one closing line.
constexpr std::uint32_t kKeptFailureLines = 100;

/// The failures reported during a run, kept for standard error until the display has ended.
struct Failures {
  std::string lines;        ///< "qln: " lines, each ended by LF
  std::uint32_t count = 0;  ///< failures reported; the lines stop growing after kKeptFailureLines
};

/// Reports a failure: "qln: <subject>: <error text>" goes to standard error at the end of the run
/// (after the display has ended), and a report that finishes anyway ends with status 3. The
/// subject names the file or directory concerned; without one the line is "qln: <error text>".
void ReportFailure(Failures& f, std::string_view subject, std::string_view errorText);

/// The exit status of a run that would end with status: 0 turns into 3 after a reported failure.
int StatusAfterFailures(const Failures& f, int status);

/// The lines for standard error, with the count of the failures beyond the kept lines.
std::string FailureLines(const Failures& f);

}  // namespace qln
