// Outbound files of any content: the bytes parsed as a netmail packet, whole and in pieces, then
// read by the outbound scan of a run as a node's packet, flow file and hold flag under
// Binkley-style and Amiga-style names and as a file in the node's file box; their first bytes
// read as an Amiga-style name and a file box's name.
#include <algorithm>
#include <filesystem>
#include <string_view>

#include "console/errors.h"
#include "fuzz/fuzz_support.h"
#include "msgbase/outbound_name.h"
#include "msgbase/packet.h"
#include "scan/file_box.h"
#include "scan/outbound.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qln;
  using namespace qln::fuzz;
  PacketParse whole;
  FeedPacket(whole, data, size);
  PacketParse pieces;
  std::size_t step = size > 0 ? 1 + data[0] % 61 : 1;
  for (std::size_t at = 0; at < size; at += step)
    FeedPacket(pieces, data + at, step < size - at ? step : size - at);
  Require(FinishPacket(whole) == FinishPacket(pieces), "the same outcome in pieces");
  Require(whole.messages == pieces.messages && whole.oldestStamp == pieces.oldestStamp &&
              whole.bytesAfterEnd == pieces.bytesAfterEnd,
          "the same messages in pieces");
  Require(whole.oldestDate.size() <= 19, "a date of 19 characters at most");
  Require(FinishPacket(whole) != PacketStatus::kGood || whole.bytesAfterEnd < size,
          "a good packet ends within its bytes");

  // A name read has the four numbers and its extension or flavour: three to five dots.
  const std::string_view name(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 40));
  const auto dots = std::count(name.begin(), name.end(), '.');
  OutboundName read;
  NodeAddress address;
  char flavour = 0;
  if (ReadAmigaName(name, read, address))
    Require(dots == 4 && read.kind != OutboundKind::kUnknown, "an Amiga-style name has 4 dots");
  if (ReadBoxName(name, address, flavour))
    Require(dots >= 3 && dots <= 5 && flavour != 0, "a box name has 3 to 5 dots and a flavour");

  std::filesystem::create_directories(ScratchDrive() + "/outb");
  WriteScratchFile("outb/0118000a.out", data, size);
  WriteScratchFile("outb/0118000a.flo", data, size);
  WriteScratchFile("outb/0118000a.hld", data, size);
  WriteScratchFile("outb/2.280.10.0.hut", data, size);
  WriteScratchFile("outb/2.280.10.0.ilo", data, size);
  std::filesystem::create_directories(ScratchDrive() + "/boxes/2.280.10.0.h");
  WriteScratchFile("boxes/2.280.10.0.h/file", data, size);
  DescriptorGuard descriptors;
  auto run = NewRun();
  run->settings.scan.outbounds = {OutboundSetting{"C:\\OUTB", 0}};
  run->settings.scan.fileBoxDirs = {"C:\\BOXES"};
  run->settings.scan.own = NodeAddress{2, 280, 5, 0};
  try {
    ScanOutbound(run->console, run->settings.scan, run->tally.hold, run->tally.stuck);
    ScanFileBoxes(run->console, run->settings.scan, run->tally.hold);
  } catch (const FatalError&) {
    Fail("an outbound file's content is never a fatal error");
  }
  Require(run->tally.hold.entry.size() <= 1, "one destination at most");
  return 0;
}
