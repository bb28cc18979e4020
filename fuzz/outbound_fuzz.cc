// Outbound files of any content: the bytes parsed as a netmail packet, whole and in pieces, and as
// the mailers' busy flag and call status, then read by the outbound scan of a run as a node's
// packet, flow file, hold, busy and call status flags under Binkley-style and Amiga-style names,
// as a packet of a staging directory, as files that no mailer will send (a bundle and a name
// that gives no address) and as a file in the node's file box; their first bytes read as an
// Amiga-style name and a file box's name.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string_view>

#include "console/errors.h"
#include "fuzz/fuzz_support.h"
#include "host/clock.h"
#include "msgbase/mailer_flags.h"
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

  // The mailers' flags: a process number of 1 and up that stands at the start of the first line
  // (leading zeros and all), and a call status that is three numbers.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::int32_t pid = BusyFlagProcess(bytes.substr(0, kFlagBytes));
  if (pid != 0) {
    const std::size_t at = bytes.find_first_not_of(" \t");
    Require(pid > 0 && at != std::string_view::npos && bytes[at] >= '0' && bytes[at] <= '9',
            "a busy flag's process is the number its first line begins with");
  }
  CallStatus status;
  if (ReadCallStatus(bytes, status))
    Require(
        bytes.find_first_not_of("0123456789 \t\r\n") == std::string_view::npos && status.time >= 0,
        "a call status is numbers, blanks and line ends");

  std::filesystem::create_directories(ScratchDrive() + "/outb/0118000a.hpk");
  WriteScratchFile("outb/0118000a.out", data, size);
  WriteScratchFile("outb/0118000a.flo", data, size);
  WriteScratchFile("outb/0118000a.hld", data, size);
  WriteScratchFile("outb/2.280.10.0.hut", data, size);
  WriteScratchFile("outb/2.280.10.0.ilo", data, size);
  WriteScratchFile("outb/0118000a.bsy", data, size);
  WriteScratchFile("outb/0118000a.sts", data, size);
  WriteScratchFile("outb/0118000a.hpk/6b3a05b5.pkt", data, size);
  WriteScratchFile("outb/0000ffff.su0", data, size);
  WriteScratchFile("outb/43792ae5cut", data, size);
  std::filesystem::create_directories(ScratchDrive() + "/boxes/2.280.10.0.h");
  WriteScratchFile("boxes/2.280.10.0.h/file", data, size);
  DescriptorGuard descriptors;
  auto run = NewRun();
  run->settings.scan.outbounds = {OutboundSetting{"C:\\OUTB", 0}};
  run->settings.scan.fileBoxDirs = {"C:\\BOXES"};
  run->settings.scan.own = NodeAddress{2, 280, 5, 0};
  // The run's clock an hour after the files were written: the two that no flow file names are
  // files no mailer will send, unless the flow file's bytes name them.
  LocalTime later;
  if (LocalTimeOf(static_cast<long long>(std::time(nullptr)) + 3600, later))
    run->console.machine.clock.fixedTime = later;
  try {
    ScanOutbound(run->console, run->settings.scan, run->tally.hold, run->tally.stuck);
    ScanFileBoxes(run->console, run->settings.scan, run->tally.hold);
  } catch (const FatalError&) {
    Fail("an outbound file's content is never a fatal error");
  }
  Require(run->tally.hold.entry.size() <= 1, "one destination at most");
  Require(run->tally.stuck.size() <= 2, "no more files no mailer will send than were put there");
  for (const StuckFile& f : run->tally.stuck)
    Require(f.path == "C:\\OUTB\\0000ffff.su0" || f.path == "C:\\OUTB\\43792ae5cut",
            "only the files no flow file lists or no name addresses");
  return 0;
}
