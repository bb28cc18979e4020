// Stored-message file names and numbers: message n is the file "n.MSG", n from 0 to 65535.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "util/text.h"

namespace qln {

/// The highest number a stored message file can have.
constexpr std::uint32_t kLastMessageNumber = 65535;

/// The message number of a file name "N.MSG" (N decimal from 0 to 65535 without leading zeros,
/// the extension in any case), or -1 for any other name.
long MessageNumberOf(std::string_view fileName);
/// The file name of a message number: the number in decimal without leading zeros and ".MSG".
Text MessageFileName(std::uint32_t number);

/// A set of message numbers, one bit for each number from 0 to 65535.
struct MessageNumberSet {
  std::array<std::uint64_t, (kLastMessageNumber + 1) / 64> words{};  ///< bit n % 64 of word n / 64
};

inline void AddNumber(MessageNumberSet& set, std::uint32_t n) {
  set.words[n / 64] |= std::uint64_t{1} << (n % 64);
}
inline void RemoveNumber(MessageNumberSet& set, std::uint32_t n) {
  set.words[n / 64] &= ~(std::uint64_t{1} << (n % 64));
}
/// The lowest number from first to 65535 that the set does not hold, or -1 when it holds them all.
long FirstNumberNotIn(const MessageNumberSet& set, std::uint32_t first);

}  // namespace qln
