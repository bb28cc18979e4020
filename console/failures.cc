// Failures gathered for standard error, in plain lines a mail from cron can carry.
#include "console/failures.h"

#include "util/numbers.h"

namespace qln {

namespace {

/// The text as it may stand in a plain line: control characters (a line end, an escape) become
/// "?", so one failure is always exactly one line and nothing reaches the reader's terminal.
void AppendPlain(std::string& out, std::string_view text) {
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    out += b < 32 || b == 127 ? '?' : c;
  }
}

}  // namespace

void ReportFailure(Failures& f, std::string_view subject, std::string_view errorText) {
  ++f.count;
  if (f.count > kKeptFailureLines) return;
  f.lines += "qln: ";
  if (!subject.empty()) {
    AppendPlain(f.lines, subject);
    f.lines += ": ";
  }
  AppendPlain(f.lines, errorText);
  f.lines += '\n';
}

int StatusAfterFailures(const Failures& f, int status) {
  return status == 0 && f.count > 0 ? kFinishedWithErrorsStatus : status;
}

std::string FailureLines(const Failures& f) {
  std::string out = f.lines;
  if (f.count > kKeptFailureLines) {
    out += "qln: ";
    out += NumberToText(f.count - kKeptFailureLines).view();
    out += " more failures, see the run log\n";
  }
  return out;
}

}  // namespace qln
