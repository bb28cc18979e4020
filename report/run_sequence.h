// The report run: set-up, name list, colours, scan, report.
#pragma once

namespace qln {

struct Run;

/// The whole report run over run.settings.
void RunHoldReport(Run& run);

}  // namespace qln
