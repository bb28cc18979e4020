// The packets, flow files and mailers' flags of an outbound directory read ahead of the scan: each
// opened by the name its listing gave, read and closed, and the files a flow file lists looked
// up, with every error kept where it arose for the scan to report when it takes the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dosfs/doserror.h"
#include "dosfs/doslist.h"
#include "msgbase/outbound_name.h"
#include "msgbase/packet.h"
#include "scan/scan.h"
#include "util/text.h"

namespace qln {

/// A packet, flow file or flag (busy, hold, call status) of a listed outbound directory, to be
/// read ahead.
struct OutboundItem {
  const std::string* listed = nullptr;        ///< its name as the directory spells it
  OutboundKind kind = OutboundKind::kPacket;  ///< kPacket, kFlow, kBusy, kHold or kStatus
};

/// What the fetches over one directory read. Nothing here changes while the read-ahead runs.
struct OutboundListing {
  const DosDirectory* dir = nullptr;  ///< the directory, held open
  std::vector<OutboundItem> items;    ///< in the order the scan takes them
};

/// The scratch of one thread that reads packets and flow files: the bytes of a packet being read
/// and a flow file's line.
struct OutboundScratch {
  std::array<std::uint8_t, 16384> chunk;  ///< a packet's bytes, read a chunk at a time
  std::string flowLine;                   ///< the flow file's line being read
};

/// A file that waits to be sent, as a flow file lists it: where its path ends among the paths,
/// and what looking it up found.
struct FlowSend {
  std::size_t end = 0;  ///< where its path ends in FetchedFile::paths
  AttachProbe probe;    ///< what looking it up found
};

/// One packet or flow file as it was read ahead of the scan: each error where it arose, and what
/// the packet's parse or the flow file's lines gave, before anything of it is reported. A read
/// or stamp error leaves the rest unread (the file closed all the same).
struct FetchedFile {
  int openError = kOk;      ///< opening it: nothing else was done
  int readError = kOk;      ///< of the packet's bytes, or of the flow file's lines
  int stampError = kOk;     ///< learning the time stamp
  int closeError = kOk;     ///< closing it, after all the rest
  std::uint32_t stamp = 0;  ///< a flow file's, and a packet's that cannot be parsed
  std::int64_t size = 0;    ///< a packet's size in bytes
  PacketStatus status = PacketStatus::kGood;  ///< of a packet
  std::uint32_t messages = 0;                 ///< of a packet, as its parse counted them
  std::uint32_t oldestStamp = 0;              ///< of a packet's messages, their oldest date packed
  Text oldestDate;                            ///< that date's text
  std::uint64_t bytesAfterEnd = 0;            ///< of a packet, behind its closing zero word
  std::uint32_t done = 0;                     ///< a flow file's lines sent or skipped
  bool flagThere = false;         ///< a flag could be looked at (it may be gone since the listing)
  std::int64_t flagModified = 0;  ///< its last modification, in seconds since 1970
  std::string flag;               ///< its first bytes, when it could be read
  std::int32_t flagProcess = 0;   ///< the process a busy flag names; 0: none
  bool processGone = false;       ///< that process is gone from this host
  std::string paths;              ///< the files it lists to send, one path after another
  std::vector<FlowSend> sends;    ///< each of them, in the order of the lines
};

/// Fetches item of the listing into f: opens, reads and closes the packet, flow file or flag, and
/// looks up through fs the files a flow file lists, or whether the process a busy flag names is
/// still there, without writing anything anywhere.
void FetchOutboundFile(const OutboundListing& listing, std::size_t item, OutboundScratch& scratch,
                       DosFs& fs, FetchedFile& f);

}  // namespace qln
