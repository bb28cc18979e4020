// The outbound scan: what waits in a Binkley-style outbound, tallied per destination.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qln {

struct Console;
struct HoldTable;
struct ScanSettings;

/// Why no mailer will send a file of an outbound.
enum class StuckWhy : std::uint8_t {
  kNotListed,  ///< its name is a node's, but no flow file lists it (an orphan bundle or packet)
  kNoAddress,  ///< its name gives no address
};

/// A file in an outbound, zone or point directory that no mailer will send: neither a mail file
/// of a destination, nor a file a flow file lists, nor a mailer's own flag, and unchanged for
/// kStuckAfterSeconds.
struct StuckFile {
  std::string path;      ///< as the log shows it, in the configured path's form
  std::string hostPath;  ///< as the host has it
  std::int64_t bytes = 0;
  std::int64_t modified = 0;  ///< its last modification, in seconds since 1970
  StuckWhy why = StuckWhy::kNotListed;
};

/// How long a file must have stayed unchanged to be one no mailer will send: a tosser writes a
/// bundle before it adds its line to the flow file.
constexpr std::int64_t kStuckAfterSeconds = 600;

/// "no flow file lists it", "its name gives no address".
std::string_view StuckWhyText(StuckWhy why);

/// Reads the outbound directories of every zone (the Outbound setting and the zone directories
/// beside it), with their point directories and staging directories, and tallies the netmail
/// packets and flow files there into hold; the files no mailer will send go to stuck. Nothing in
/// them is changed. Without the setting it does nothing.
void ScanOutbound(Console& con, const ScanSettings& s, HoldTable& hold,
                  std::vector<StuckFile>& stuck);

}  // namespace qln
