// Outbound files of any content: the bytes parsed as a netmail packet, whole and in pieces, then
// read by the outbound scan of a run as a node's packet and as its flow file.
#include <filesystem>

#include "console/errors.h"
#include "fuzz/fuzz_support.h"
#include "msgbase/packet.h"
#include "report/outbound.h"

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

  std::filesystem::create_directories(ScratchDrive() + "/outb");
  WriteScratchFile("outb/0118000a.out", data, size);
  WriteScratchFile("outb/0118000a.flo", data, size);
  DescriptorGuard descriptors;
  auto run = NewRun();
  run->settings.outbound = "C:\\OUTB";
  run->addresses.address[0] = NodeAddress{2, 280, 5, 0};
  try {
    ScanOutbound(*run);
  } catch (const FatalError&) {
    Fail("an outbound file's content is never a fatal error");
  }
  Require(run->hold.entryCount <= 1, "one destination at most");
  return 0;
}
