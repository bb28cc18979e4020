// The FidoNet nodelist: its lines read into one table of the nodes it lists (zone, region and
// net coordinators, hubs, private, held and down nodes), with each node's system name, place and
// sysop; and which NODELIST.nnn of a directory is the current one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "msgbase/address.h"

namespace qln {

/// What a nodelist line says a node is: its keyword.
enum class NodelistKind : std::uint8_t {
  kNode,    ///< no keyword: a node of the net
  kZone,    ///< "Zone": the zone's coordinator, zone:zone/0; begins a zone
  kRegion,  ///< "Region": the region's coordinator, zone:region/0; begins a net of its own
  kHost,    ///< "Host": the net's host, zone:net/0; begins a net
  kHub,     ///< "Hub": a node that routes for others of its net
  kPvt,     ///< "Pvt": a node without a published number (it calls in)
  kHold,    ///< "Hold": a node whose mail is held for it (it calls in)
  kDown,    ///< "Down": a node that does not work now
};

/// One node of a nodelist; its texts as the file has them (code page 437), underscores as blanks.
struct NodelistEntry {
  NodeAddress address;  ///< point 0
  NodelistKind kind = NodelistKind::kNode;
  std::string name;   ///< the system's name
  std::string place;  ///< where it is
  std::string sysop;  ///< who runs it
};

/// The nodes of the nodelists read, found by address.
struct Nodelist {
  std::vector<NodelistEntry> entries;
  std::unordered_map<std::uint64_t, std::size_t> byAddress;  ///< AddressKey: entry; the first
                                                             ///< line of an address counts
  std::vector<std::uint16_t> zones;  ///< the zones that a Zone line begins: covered whole
  std::size_t badLines = 0;          ///< lines that are no nodelist entry, passed over
};

/// Reads a nodelist's text (CR LF or LF lines, ";" comments, 0x1A ends it) into list. Nodes
/// before the first Zone line belong to defaultZone (a segment of one's own zone).
void ReadNodelist(std::string_view text, std::uint16_t defaultZone, Nodelist& list);
/// The node at an address (its point left out), or null when no nodelist read lists it.
const NodelistEntry* FindNodelistEntry(const Nodelist& list, const NodeAddress& address);
/// Whether a nodelist read has the whole zone (a Zone line for it).
bool NodelistCoversZone(const Nodelist& list, std::uint16_t zone);
/// The keyword of a kind as nodelists write it ("Down"); "" for a plain node.
std::string_view NodelistKeyword(NodelistKind kind);
/// A text of the nodelist in UTF-8.
std::string NodelistTextUtf8(std::string_view text);

/// One file of a directory that may be a day's nodelist.
struct NodelistCandidate {
  std::string name;             ///< as the directory has it
  std::int64_t modifiedNs = 0;  ///< its modification time
};
/// The current nodelist among candidates when base ("NODELIST") names them: of the names base.nnn
/// (three digits, the day of the year; any case) the one changed last; of two changed at the
/// same moment the later day, counted across the new year (day 3 comes after day 360). The index
/// in candidates, or -1 when none has such a name.
int NewestNodelist(std::string_view base, const std::vector<NodelistCandidate>& candidates);

}  // namespace qln
