// Files of the program's own that grow by lines added at their end (a journal): opened never
// through a link, created exclusively, each line added in one write and, when asked, on disk
// before the caller goes on.
#pragma once

#include <string_view>

#include "dosfs/dosfile.h"
#include "dosfs/dosfs.h"

namespace qln {

/// Opens the program's own file at dosPath for reading and for adding at its end: a regular file
/// with one link at the name itself, never through a symbolic link, without blocking; one
/// missing is created exclusively (given as DosGiveNewFile gives). Anything else there is left as
/// it is: 5 for a directory, kNotRegularFile else. 0 or a DOS error.
int DosOpenAppending(DosFs& fs, std::string_view dosPath, DosFile& out);
/// Adds text at the end of f in one write; with durable it is on disk before this returns. 0 or
/// a DOS error (101 for a full disk).
int DosAppend(DosFile& f, std::string_view text, bool durable);
/// Empties f, a journal whose lines went elsewhere. 0 or a DOS error.
int DosEmpty(DosFile& f);

}  // namespace qln
