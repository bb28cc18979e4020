// One line of a text file written by the program: the text and CR LF in a single write.
#pragma once

#include <string_view>

#include "platform/dosfs.h"

namespace qln {

/// Writes the text (at most 255 characters) and CR LF to an open file. 0 or a DOS error.
int WriteLineWithEnd(DosFile& f, std::string_view text);

}  // namespace qln
