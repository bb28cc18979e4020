// The file boxes: per-node directories whose files a mailer sends as they are (binkd's filebox
// on a node line, husky's fileBoxesDir), tallied per destination after the outbound.
#pragma once

namespace qln {

struct Console;
struct HoldTable;
struct ScanSettings;

/// Reads the boxes of every FileBoxes directory (a subdirectory "Z.N.F.P", with an optional
/// domain before and flavour after, per address) and every FileBox line's box, and tallies the
/// files in them into hold; nothing in them is changed. Without the settings it does
/// nothing.
void ScanFileBoxes(Console& con, const ScanSettings& s, HoldTable& hold);

}  // namespace qln
