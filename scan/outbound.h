// The outbound scan: what waits in a Binkley-style outbound, tallied per destination.
#pragma once

namespace qln {

struct Console;
struct HoldTable;
struct ScanSettings;

/// Reads the outbound directories of every zone (the Outbound setting and the zone directories
/// beside it), with their point directories, and tallies the netmail packets and flow files
/// there into hold; nothing in them is changed. Without the setting it does nothing.
void ScanOutbound(Console& con, const ScanSettings& s, HoldTable& hold);

}  // namespace qln
