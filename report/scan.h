// The netmail scan: every *.MSG of the netmail directory tallied per destination.
#pragma once

#include <cstdint>
#include <string_view>

#include "msgbase/address.h"

namespace qln {

struct Run;

/// Sizes one file that waits to be sent, named by path (a DOS or host path), for the message or
/// flow file owner: its size goes to bytes and files when it is a regular file that can be read,
/// else the run log says why it was not counted.
void SizeAttachedFile(Run& run, std::string_view owner, std::string_view path,
                      std::int64_t& bytes, std::uint32_t& files);
/// The destination of mail, with an address in the point net taken for a point of this system.
NodeAddress ThroughPointNet(const Run& run, const NodeAddress& dest);

/// Prepares NetmailDir and fills run.hold and run.messageFilesFound.
void ScanNetmail(Run& run);

}  // namespace qln
