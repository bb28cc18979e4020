// Stored message files of any content: the header decoded, the text split into line slots, the
// kludges evaluated, the date packed; then the same bytes as a *.MSG file read and tallied by
// the netmail scan of a run, and reported.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <array>

#include "console/errors.h"
#include "console/runlog.h"
#include "fuzz/fuzz_support.h"
#include "msgbase/header.h"
#include "msgbase/reader.h"
#include "msgbase/stamp.h"
#include "report/report_writer.h"
#include "scan/scan.h"

namespace qln::fuzz {
namespace {

void RequireSaneSlots(const LineSlots& slots) {
  Require(slots.current >= 1 && slots.current <= kLineSlots, "current slot in 1..10");
  for (int s = 1; s <= kLineSlots; ++s)
    Require(SlotText(slots, s).size() <= 79, "slot of 79 at most");
}

/// The reader's own steps on the file's bytes as the reader's buffer holds them.
void DecodeInMemory(const std::uint8_t* data, std::size_t size) {
  static std::array<std::uint8_t, kReadBufferSize> buffer;
  buffer.fill(0);
  std::copy_n(data, std::min(size, buffer.size()), buffer.begin());

  MessageHeader h;
  DecodeHeader(buffer.data(), h);
  Require(h.fromName.size() <= 36 && h.toName.size() <= 36, "names of 36 at most");
  Require(h.subject.size() <= 72 && h.dateText.size() <= 20, "subject and date widths");

  LineSlots slots;
  SplitIntoSlots(buffer.data() + kHeaderSize, buffer.size() - kHeaderSize, slots);
  RequireSaneSlots(slots);
  MessageRoute route;
  EvaluateKludges(slots, route);

  // The text exactly as long as the file's, without the buffer's zeros behind it.
  if (size > kHeaderSize) {
    LineSlots exact;
    SplitIntoSlots(data + kHeaderSize, size - kHeaderSize, exact);
    RequireSaneSlots(exact);
  }

  AttributeText(h.attributes);
  std::uint32_t stamp = PackMessageDate(h.dateText);
  StampDate d = UnpackStampDate(stamp);
  Require(d.month >= 0 && d.month <= 15 && d.day >= 0 && d.day <= 31, "unpacked date fields");
  DaysSince(d.year, d.month, d.day, LocalTime{2026, 12, 22, 12, 0, 0, 2});
}

/// The file read and tallied the way the scan does it.
void ScanAsFile(const std::uint8_t* data, std::size_t size) {
  static const bool made = [] {
    std::string dir = ScratchDrive() + "/net";
    return mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
  }();
  if (!made) Fail("cannot create the netmail folder");
  WriteScratchFile("net/00000001.msg", data, size);

  DescriptorGuard descriptors;
  auto run = NewRun();
  run->settings.scan.netmailDir = "C:\\NET";
  // A sender no message can name: the subject's words are never opened as host paths.
  run->settings.scan.attachSender = std::string(40, 'Q');
  run->console.reportToFiles = true;
  // The run log is on, so that the reader makes its log lines of the message too.
  run->settings.reportBaseName = "C:\\SCAN";
  run->console.log.enabled = true;
  OpenRunLog(run->console.log, run->console.machine.fs, run->settings.reportBaseName);
  run->settings.scan.pointNet = 999;
  try {
    ScanNetmail(run->console, run->settings.scan, run->tally);
  } catch (const FatalError&) {
    Fail("a fatal error while reading a message file");
  }
  Require(run->tally.messageFilesFound == 1, "the one message file found");
  Require(run->tally.hold.entry.size() <= 1, "one destination at most");
  // The report of what was tallied: its age in days and its row (the report files are not
  // open, the list of unlisted destinations cannot be created in the scratch folder).
  try {
    WriteReport(*run);
  } catch (const FatalError&) {
    Fail("a fatal error while reporting a message");
  }
  RequireSaneScreen(run->console.machine.screen);
  CloseRunLog(run->console.log, run->console.machine.fs);
}

}  // namespace
}  // namespace qln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qln::fuzz::DecodeInMemory(data, size);
  qln::fuzz::ScanAsFile(data, size);
  return 0;
}
