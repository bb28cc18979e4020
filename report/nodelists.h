// The nodelists of a run (Nodelist): each configured file read once, a base name standing for the
// newest NODELIST.nnn of its directory.
#pragma once

#include <cstdint>
#include <string>

#include "dosfs/dosfs.h"
#include "msgbase/nodelist.h"
#include "util/text.h"

namespace qln {

struct Run;

/// Reads the nodelist path names into list (nodes before a Zone line of defaultZone): the file
/// itself, or when there is none of that name and its last component is a base name, the newest
/// base.nnn of its directory. read gets the path of the file read. 0 or a DOS error.
int LoadNodelist(DosFs& fs, const Text& path, std::uint16_t defaultZone, Nodelist& list,
                 std::string& read);
/// Reads every configured nodelist into run.nodelist, with a run log line for each; one that
/// cannot be read is a failure (status 3), and the run goes on without it.
void ReadNodelists(Run& run);

}  // namespace qln
