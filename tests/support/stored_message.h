// A stored message as a test writes it into a netmail directory: the 190 header bytes laid out
// field by field (NUL-padded texts, little-endian words), then the message text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qln::test_support {

/// One stored message; the values most tests can use.
struct StoredMessage {
  std::string from = "Sysop";                ///< at most 35 characters are written
  std::string to = "Joe";                    ///< at most 35
  std::string subject;                       ///< at most 71
  std::string date = "21 Dec 26  10:00:00";  ///< at most 19
  std::uint16_t toNode = 0, toNet = 280, attributes = 0x0100;
  std::uint16_t fromNode = 1, fromNet = 280;
  std::string text = "Hello\r";  ///< everything behind the header, as it is

  /// The 190 header bytes.
  std::string Header() const {
    std::string h(190, '\0');
    auto put = [&h](std::size_t at, const std::string& s, std::size_t width) {
      h.replace(at, std::min(s.size(), width), s.substr(0, width));
    };
    auto word = [&h](std::size_t at, std::uint16_t v) {
      h[at] = static_cast<char>(v & 0xFF);
      h[at + 1] = static_cast<char>(v >> 8);
    };
    put(0, from, 35);
    put(36, to, 35);
    put(72, subject, 71);
    put(144, date, 19);
    word(166, toNode);
    word(168, fromNode);
    word(172, fromNet);
    word(174, toNet);
    word(186, attributes);
    return h;
  }
  /// The whole file: header and text.
  std::string Bytes() const { return Header() + text; }
};

}  // namespace qln::test_support
