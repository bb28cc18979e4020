// The netmail scan: every *.MSG of the netmail directory tallied per destination.
#pragma once

namespace qln {

struct Run;

/// Prepares NetmailDir and fills run.hold and run.messageFilesFound.
void ScanNetmail(Run& run);

}  // namespace qln
