// Node addresses: zone:net/node.point, their parser and text form, and the address tables.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "util/text.h"

namespace qln {

/// A node address; point 0 is the node itself.
struct NodeAddress {
  std::uint16_t zone = 0, net = 0, node = 0, point = 0;
  friend bool operator==(const NodeAddress&, const NodeAddress&) = default;
};

/// Parses zone:net/node.point by the first ":", "/" and "."; bad pieces give 0.
NodeAddress ParseNodeAddress(std::string_view s);
/// The full text form, point included: "2:280/5.0".
Text FormatNodeAddress(const NodeAddress& a);

/// Slots of an address table: the own address and one per name list entry.
constexpr int kAddressSlots = 351;

/// Slot 0 the own address, slot n the address of name list entry n.
struct AddressTables {
  std::array<NodeAddress, kAddressSlots> address{};
  std::array<NodeAddress, kAddressSlots> aka{};
};

}  // namespace qln
