// Node addresses: zone:net/node.point, their parser and text form, and the address tables.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/text.h"

namespace qln {

/// A node address; point 0 is the node itself.
struct NodeAddress {
  std::uint16_t zone = 0, net = 0, node = 0, point = 0;
  friend bool operator==(const NodeAddress&, const NodeAddress&) = default;
};

/// The four parts in one number, zone highest: one key per address, for tables keyed by address.
constexpr std::uint64_t AddressKey(const NodeAddress& a) {
  return (std::uint64_t{a.zone} << 48) | (std::uint64_t{a.net} << 32) |
         (std::uint64_t{a.node} << 16) | a.point;
}

/// Parses zone:net/node.point by the first ":", "/" and "."; bad pieces give 0.
NodeAddress ParseNodeAddress(std::string_view s);
/// How an address written by a person was read: what the reader supplied or left out.
struct AddressReading {
  bool impliedPoint = false;   ///< written with three parts (or two): point 0 was supplied
  bool domainDropped = false;  ///< an "@domain" after it was left out
};
/// Parses an address as sysops and their other programs write it: "2:280/5" (three parts) is
/// point 0 of 2:280/5, and "@domain" after the address is left out; otherwise as
/// ParseNodeAddress. The first blank-delimited word is the address that may lack its point.
NodeAddress ParseWrittenAddress(std::string_view s, AddressReading* reading = nullptr);
/// Whether text is an address and nothing else: [zone:]net/node[.point][@domain], digits only.
bool IsAddressText(std::string_view text);
/// The full text form, point included: "2:280/5.0".
Text FormatNodeAddress(const NodeAddress& a);

}  // namespace qln
