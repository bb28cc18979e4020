// The destination table: per destination the oldest stamp, bytes and files waiting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/address.h"

namespace qln {

/// HoldEntry::flags of a destination whose flags said nothing more.
constexpr std::uint32_t kNoFlags = 0xFFFFFFFF;

/// Where mail for a destination was found (bits of HoldEntry::sources).
enum WaitingSource : std::uint8_t {
  kFromNetmail = 1,   ///< a stored message of the netmail directory
  kFromOutbound = 2,  ///< a packet or flow file of the outbound
  kFromFileBox = 4,   ///< a file box
};

/// The flavours of a destination's outbound files (bits of HoldEntry::flavours).
enum FlavourBit : std::uint8_t {
  kFlavourHold = 1,
  kFlavourNormal = 2,
  kFlavourCrash = 4,
  kFlavourDirect = 8,
  kFlavourImmediate = 16,
};

/// What waits for one destination. The files are what the notification check counts (attached
/// files, the files flow files list, the files of boxes); the outbound packets are kept apart,
/// and the report's row counts both (RowBytes, RowFiles).
struct HoldEntry {
  NodeAddress destination;         ///< where the messages go
  std::uint32_t oldestStamp = 0;   ///< compared unsigned: smaller is older
  std::int64_t bytes = 0;          ///< of the files found
  std::uint32_t files = 0;         ///< files found
  std::int64_t packetBytes = 0;    ///< of its outbound packets
  std::uint32_t packets = 0;       ///< outbound packets
  bool listed = false;             ///< a name list row showed it
  std::uint32_t messages = 0;      ///< netmail messages waiting: stored and packed
  std::uint8_t sources = 0;        ///< WaitingSource bits: where its mail was found
  std::uint8_t flavours = 0;       ///< FlavourBit bits of its outbound files
  bool busy = false;               ///< the mailer had a session with it running
  std::uint32_t flags = kNoFlags;  ///< its entry of HoldTable::flags, or kNoFlags
};

/// What the mailer's flags beside a destination's outbound files said besides a running
/// session: a stale busy flag, and the last call of ifcico's call status file.
struct MailerFlags {
  std::string staleFlag;           ///< the stale busy flag as the host has it; empty: none
  std::int32_t staleProcess = 0;   ///< the process it names; 0: none
  bool staleProcessGone = false;   ///< that process is gone from this host
  std::int64_t staleHours = 0;     ///< its age in whole hours
  std::int64_t lastCall = 0;       ///< seconds since 1970; 0: no call status read
  std::uint32_t failedCalls = 0;   ///< calls that failed in a row
  std::uint32_t lastCallCode = 0;  ///< the last call's return code; 0: it succeeded
};

/// One item that waits for a destination, by its identity: a file by its path (as the message,
/// flow file or box names it) and size, a packet by its name and size.
struct HoldItem {
  std::uint32_t entry = 0;  ///< the destination's entry number
  char kind = 'f';          ///< 'f' a file, 'p' a packet
  std::string name;
  std::int64_t size = 0;
};

/// Files found for one destination before its entry is known: their paths and sizes.
struct FoundFile {
  std::string path;
  std::int64_t size = 0;
};

/// Slots of the table's index at first: a power of two, doubled whenever half are taken.
constexpr std::size_t kHoldIndexSlots = 1024;

/// The flavour bit of an outbound file's flavour letter ('o' normal, 'c', 'h', 'd', 'i'); 0 for
/// any other.
std::uint8_t FlavourBitOf(char flavour);

/// An index slot that holds no entry.
constexpr std::uint32_t kFreeSlot = 0xFFFFFFFF;

/// The entries in the order their destinations were first met (as many as there are), and an
/// index that finds a destination's entry without looking at every entry.
struct HoldTable {
  std::vector<HoldEntry> entry;
  std::vector<std::uint32_t> index =
      std::vector<std::uint32_t>(kHoldIndexSlots, kFreeSlot);  ///< entry numbers, or kFreeSlot
  bool keepItems = false;       ///< the items are kept (the run history wants them)
  std::vector<HoldItem> items;  ///< every item counted, when keepItems

  std::vector<MailerFlags> flags;  ///< what the flags of some entries said (HoldEntry::flags)
};

/// The bytes of the destination's row in the report: its files' and its packets'.
inline std::int64_t RowBytes(const HoldEntry& e) { return e.bytes + e.packetBytes; }
/// The files of the destination's row: packets included.
inline std::uint32_t RowFiles(const HoldEntry& e) { return e.files + e.packets; }
/// The flags record of the entry, made when it has none.
MailerFlags& FlagsOf(HoldTable& t, HoldEntry& e);
/// The flags record of the entry, or nullptr.
const MailerFlags* FindFlags(const HoldTable& t, const HoldEntry& e);

/// Adds one waiting message to its destination's entry, a new destination at the end; the
/// entry, for the caller to note where the mail was found.
HoldEntry& TallyMessage(HoldTable& t, const NodeAddress& destination, std::uint32_t stamp,
                        std::int64_t bytes, std::uint32_t files);
/// Keeps, when the table keeps items, the files found for the entry e as its items.
void KeepFoundFiles(HoldTable& t, const HoldEntry& e, const std::vector<FoundFile>& found);
/// Keeps, when the table keeps items, one item of the entry e.
void KeepItem(HoldTable& t, const HoldEntry& e, char kind, std::string_view name,
              std::int64_t size);

}  // namespace qln
