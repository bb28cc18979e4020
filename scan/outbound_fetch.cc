// Reading the packets and flow files of an outbound directory, on any thread: only the directory
// held open, the thread's scratch and file layer, and the slot are touched.
#include "scan/outbound_fetch.h"

#include <utility>

#include "dosfs/dosfile.h"
#include "dosfs/doslist.h"
#include "host/process.h"
#include "msgbase/flow_file.h"
#include "msgbase/mailer_flags.h"

namespace qln {

namespace {

/// Reads a packet up to its closing word, or to the size the open saw (bytes a tosser appends
/// meanwhile are the next run's), and parses it; its stamp only when it cannot be parsed.
void FetchPacket(OutboundScratch& scratch, const DosDirectory& dir, const std::string& listed,
                 FetchedFile& f) {
  DosFile file;
  f.openError = DosOpenEntry(dir, listed, file);
  if (f.openError != kOk) return;
  PacketParse parse;
  std::int64_t read = 0;
  f.size = file.openedSize;
  if (f.size < 0 && DosFileSize(file, f.size) != kOk) f.size = 0;
  while (file.openedSize < 0 || read < file.openedSize) {
    std::size_t got = 0;
    f.readError = DosReadOnce(file, scratch.chunk.data(), scratch.chunk.size(), got);
    if (f.readError != kOk) return;
    if (got == 0) break;
    read += static_cast<std::int64_t>(got);
    FeedPacket(parse, scratch.chunk.data(), got);
    if (parse.part == PacketPart::kFailed) break;
    if (parse.part == PacketPart::kEnded) {
      // What follows the closing word is counted from the file's size, never read: a packet with
      // a large tail (a hole of a terabyte) costs no more than a short one.
      std::int64_t size = file.openedSize;
      if (size < 0 && DosFileSize(file, size) != kOk) size = read;
      CountTailToSize(parse, static_cast<std::uint64_t>(read),
                      static_cast<std::uint64_t>(size < read ? read : size));
      break;
    }
  }
  f.status = FinishPacket(parse);
  f.messages = parse.messages;
  f.oldestStamp = parse.oldestStamp;
  f.oldestDate = parse.oldestDate;
  f.bytesAfterEnd = parse.bytesAfterEnd;
  if (f.status != PacketStatus::kGood) {
    f.stampError = DosFileStamp(file, f.stamp);
    if (f.stampError != kOk) return;
  }
  f.closeError = DosClose(file);
}

/// Reads a flow file's stamp and lines, and looks up each file it lists to send through fs.
void FetchFlowFile(OutboundScratch& scratch, DosFs& fs, const DosDirectory& dir,
                   const std::string& listed, FetchedFile& f) {
  FlowReader r;
  f.openError = DosOpenEntryWithBirth(dir, listed, r.file);
  if (f.openError != kOk) return;
  f.stampError = DosFileBirthStamp(r.file, f.stamp);
  if (f.stampError != kOk) return;
  bool tooLong = false;
  // A line too long for any path is passed on as read: no file of that name can be opened.
  while (NextFlowLine(r, scratch.flowLine, tooLong)) {
    FlowLine line = ParseFlowLine(scratch.flowLine);
    if (line.kind == FlowLineKind::kDone) ++f.done;
    if (line.kind != FlowLineKind::kSend) continue;
    f.paths += line.path;
    f.sends.push_back(FlowSend{f.paths.size(), ProbeAttachedFile(fs, line.path)});
  }
  f.readError = r.error;
  if (f.readError != kOk) return;
  f.closeError = DosClose(r.file);
}

/// Looks at a flag and reads its first bytes; for a busy flag, whether the process it names is
/// still there.
void FetchFlag(const DosDirectory& dir, const OutboundItem& it, FetchedFile& f) {
  DosEntryStatus st;
  if (DosStatEntry(dir, *it.listed, st) != kOk || !st.regular) return;
  f.flagThere = true;
  f.flagModified = st.modified;
  DosFile file;
  if (DosOpenEntry(dir, *it.listed, file) != kOk) return;
  char bytes[kFlagBytes];
  std::size_t got = 0;
  if (DosReadOnce(file, bytes, sizeof bytes, got) == kOk) f.flag.assign(bytes, got);
  DosClose(file);
  if (it.kind != OutboundKind::kBusy) return;
  f.flagProcess = BusyFlagProcess(f.flag);
  f.processGone = ProcessIsGone(f.flagProcess);
}

/// Empties a slot for the next file; its lists keep the room the last file took.
void ClearFetched(FetchedFile& f) {
  std::string paths = std::move(f.paths);
  std::vector<FlowSend> sends = std::move(f.sends);
  std::string flag = std::move(f.flag);
  f = FetchedFile{};
  paths.clear();
  sends.clear();
  flag.clear();
  f.paths = std::move(paths);
  f.sends = std::move(sends);
  f.flag = std::move(flag);
}

}  // namespace

void FetchOutboundFile(const OutboundListing& listing, std::size_t item, OutboundScratch& scratch,
                       DosFs& fs, FetchedFile& f) {
  const OutboundItem& it = listing.items[item];
  ClearFetched(f);
  if (it.kind == OutboundKind::kPacket) FetchPacket(scratch, *listing.dir, *it.listed, f);
  if (it.kind == OutboundKind::kFlow) FetchFlowFile(scratch, fs, *listing.dir, *it.listed, f);
  if (it.kind == OutboundKind::kBusy || it.kind == OutboundKind::kHold ||
      it.kind == OutboundKind::kStatus)
    FetchFlag(*listing.dir, it, f);
}

}  // namespace qln
