// The first free message number of a netmail directory, searched from a starting number around
// the range, above a tosser's high-water mark when there is one.
#pragma once

#include <cstdint>
#include <string_view>

#include "dosfs/dosfs.h"
#include "util/message_number.h"
#include "util/text.h"

namespace qln {

/// The first free message path in dir from first (above a tosser's high-water mark in 1.MSG,
/// when there is one) up to 65535, then from 2 up to the number before the first one tried; 0,
/// or the DOS error that ended the search (80: every number taken; 3: a missing directory).
int NextFreeMessageName(DosFs& fs, std::string_view dir, std::uint16_t first, Text& path);
/// The number that search takes among the numbers taken: the first one taken does not hold from
/// first (above the high-water mark; 0: no mark) up to 65535, then from 2 (above the mark) up to
/// the number before the first one tried; -1 when every one of them is taken.
long FirstFreeMessageNumber(const MessageNumberSet& taken, std::uint32_t first, std::uint32_t mark);

}  // namespace qln
