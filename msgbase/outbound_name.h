// The names of a Binkley-style outbound: zone directories beside the own zone's, node files
// "NNNNnnnn.ext" (net and node in hexadecimal), point directories "NNNNnnnn.pnt" holding point
// files "PPPPPPPP.ext", and what each extension stands for; the Amiga-style names
// "Z.N.F.P.ext" (in decimal) that some mailers and tossers write instead, and the names of file
// boxes "Z.N.F.P" with an optional domain before and flavour after; ifmail's staging
// directories "NNNNnnnn.opk" of packets not yet bundled.
#pragma once

#include <cstdint>
#include <string_view>

#include "msgbase/address.h"

namespace qln {

/// What an outbound file is, by its extension.
enum class OutboundKind : std::uint8_t {
  kPacket,   ///< a netmail packet: .out .cut .hut .dut .iut
  kFlow,     ///< a flow file: .flo .clo .hlo .dlo .ilo
  kBusy,     ///< .bsy: a session with the node is running
  kHold,     ///< .hld: the mailer calls the node no more until the time it holds
  kStatus,   ///< .sts: ifcico's call status, the time and outcome of its last call
  kNotMail,  ///< .req .csy .try .pol .spl: the mailer's own, nothing that waits
  kStaging,  ///< .opk .cpk .hpk .dpk .ipk: a directory of packets not yet bundled (ifmail)
  kUnknown,  ///< any other name
};

/// An outbound entry's name read: its kind, flavour and the numbers in it.
struct OutboundName {
  OutboundKind kind = OutboundKind::kUnknown;
  char flavour = 0;  ///< of packets and flow files: 'o' normal (.out/.flo), 'c', 'h', 'd', 'i'
  std::uint32_t number = 0;  ///< the eight digits: net * 65536 + node, or the point
  bool addressed = false;    ///< eight hexadecimal digits before the dot, whatever follows
};

/// Reads a file name "XXXXXXXX.ext" (eight hexadecimal digits, any case); kUnknown otherwise
/// (addressed all the same when the digits are there).
OutboundName ReadOutboundName(std::string_view name);
/// Reads an Amiga-style file name "Z.N.F.P.ext" (zone, net, node and point in decimal, each
/// 0 to 65535; the extensions as in the Binkley-style names, in any case) into its kind and
/// flavour and the address; false for any other name.
bool ReadAmigaName(std::string_view name, OutboundName& read, NodeAddress& address);
/// Reads a file box's directory name "Z.N.F.P" or "domain.Z.N.F.P" (the domain beginning with a
/// letter), with an optional flavour after it: ".h" or ".hold", ".c" or ".crash", ".d" or
/// ".direct", ".i" or ".immediate", ".n" or ".normal", in any case; the flavour as in
/// OutboundName ('o' when none is given). False for any other name.
bool ReadBoxName(std::string_view name, NodeAddress& address, char& flavour);
/// Whether name is a node's point directory "NNNNnnnn.pnt" (any case); net and node as read.
bool IsPointDirectory(std::string_view name, std::uint16_t& net, std::uint16_t& node);
/// The zone of a directory beside the own zone's outbound base, named base "." and three
/// hexadecimal digits (any case); -1 for any other name.
int ZoneOfDirectory(std::string_view base, std::string_view name);
/// The flavour's name for the log: "normal", "crash", "hold", "direct", "immediate".
std::string_view FlavourName(char flavour);

}  // namespace qln
