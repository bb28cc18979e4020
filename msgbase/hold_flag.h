// The hold flag of a Binkley-style outbound (a node's ".hld" beside its mail files): the time
// until which the mailer holds the node's mail, as a unix time in decimal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qln {

/// The most bytes of a hold flag that are read: a unix time in decimal, and a line end.
constexpr std::size_t kHoldFlagBytes = 32;

/// The time a hold flag's bytes give, in seconds since 1970: decimal digits with blanks before
/// them and blanks and line ends after them. False when the bytes hold no such time.
bool ParseHoldFlag(std::string_view bytes, std::int64_t& until);

}  // namespace qln
