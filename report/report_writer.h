// The report: heading, named and unlisted rows, totals, on the screen and in the report files.
#pragma once

namespace qln {

struct Run;

/// Writes the whole report and ends with the closing banner.
void WriteReport(Run& run);

}  // namespace qln
