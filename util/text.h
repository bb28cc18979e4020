// Texts: byte strings of code page 437 characters, at most 255 long.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qln {

/// A text of at most 255 code page 437 characters; every store cuts at the capacity.
struct Text {
  static constexpr std::size_t kCapacity = 255;

  std::uint8_t length = 0;
  std::array<char, kCapacity> bytes{};

  Text() = default;
  Text(std::string_view s) { Assign(s); }  // NOLINT: texts convert freely from literals
  Text(const char* s) : Text(std::string_view(s)) {}
  Text(const std::string& s) : Text(std::string_view(s)) {}

  /// Replaces the contents with s, cut to the capacity.
  void Assign(std::string_view s) {
    length = 0;
    Append(s);
  }
  /// Appends s as far as the capacity allows.
  void Append(std::string_view s) {
    std::size_t room = kCapacity - length;
    std::size_t n = s.size() < room ? s.size() : room;
    for (std::size_t i = 0; i < n; ++i) bytes[length + i] = s[i];
    length = static_cast<std::uint8_t>(length + n);
  }
  void Append(char c) {
    if (length < kCapacity) bytes[length++] = c;
  }

  std::string_view view() const { return {bytes.data(), length}; }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return length; }
  bool empty() const { return length == 0; }
  /// The character at 1-based position pos (the texts' own counting).
  char At(std::size_t pos) const { return bytes[pos - 1]; }
  char back() const { return bytes[length - 1]; }

  Text& operator+=(std::string_view s) { Append(s); return *this; }
  Text& operator+=(char c) { Append(c); return *this; }
  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const Text& a, const char* b) { return a.view() == std::string_view(b); }
};

/// The text with b appended, cut at the capacity.
inline Text operator+(Text a, std::string_view b) { a.Append(b); return a; }
/// The text with c appended when there is room.
inline Text operator+(Text a, char c) { a.Append(c); return a; }

/// The text cut to a field's own width (a field narrower than a text, such as a 35-character name).
inline Text CutTo(std::string_view s, std::size_t width) {
  return Text(s.substr(0, width < s.size() ? width : s.size()));
}

/// The letter a to z as a capital; every other byte unchanged.
constexpr char UpperChar(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
/// The letter A to Z made small; every other byte unchanged.
constexpr char LowerChar(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// A blank as the files of the system and of mail software write them between words and values:
/// a space, or a tab as editors write it.
constexpr bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
/// A byte that ends a line in the files of the system and of mail software: a CR or an LF.
constexpr bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

/// Whether a and b are the same text, letters A to Z in either case (no other byte is folded).
bool SameIgnoringCase(std::string_view a, std::string_view b);

/// Blanks in front until the text is at least width long; never shortens.
Text PadLeft(std::string_view s, std::uint8_t width);
/// Blanks behind until the text is at least width long; never shortens.
Text PadRight(std::string_view s, std::uint8_t width);
/// Letters a to z to capitals; every other byte unchanged.
Text UpperCase(std::string_view s);
/// The number of blank-separated words (0 to 255).
std::uint8_t WordCount(std::string_view s);
/// 1-based position of the n-th word counted from start, or 0.
std::uint8_t WordPosition(std::string_view s, std::uint8_t n, std::uint8_t start);
/// Words first to first+count-1 with the blanks between them as they stand.
Text ExtractWords(std::string_view s, std::uint8_t first, std::uint8_t count);

}  // namespace qln
