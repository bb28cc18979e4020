// Node addresses: zone:net/node.point, their parser and text form, and the address tables.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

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

/// Slot 0 the own address, slot n the address of name list entry n (as many as the list has).
struct AddressTables {
  std::vector<NodeAddress> address = std::vector<NodeAddress>(1);
  std::vector<NodeAddress> aka = std::vector<NodeAddress>(1);
};

}  // namespace qln
