// The outbound scan: the netmail packets and flow files that a Binkley-style outbound holds for
// each node and point, tallied per destination after the netmail scan. The outbound belongs to
// the mailer and the tosser: it is only listed and read, never changed or locked.
#include "report/outbound.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "console/errors.h"
#include "console/failures.h"
#include "console/runlog.h"
#include "dosfs/dosfs.h"
#include "host/read_ahead.h"
#include "msgbase/flow_file.h"
#include "msgbase/outbound_name.h"
#include "msgbase/packet.h"
#include "msgbase/reader.h"
#include "msgbase/stamp.h"
#include "report/hold_table.h"
#include "report/run_state.h"
#include "report/scan.h"
#include "util/line_text.h"
#include "util/numbers.h"

namespace qln {

namespace {

/// A mail file or point directory of an outbound directory, as its listing found it.
struct OutboundEntry {
  std::uint16_t net = 0, node = 0;  ///< the node (of a point directory, or of its point files)
  std::uint32_t point = 0;          ///< of a point file
  bool pointDirectory = false;      ///< "NNNNnnnn.pnt"
  OutboundName name;                ///< a packet, a flow file or a busy flag
  std::string listed;               ///< the name as the directory spells it
};

/// The scan's order: by node, a node's own files before its point directory, then by point,
/// by kind and flavour, and last by the name (case twins).
auto OrderKey(const OutboundEntry& e) {
  return std::tie(e.net, e.node, e.pointDirectory, e.point, e.name.kind, e.name.flavour, e.listed);
}

/// One outbound directory being read: where it is and whose files it holds.
struct OutboundDir {
  std::string path;                 ///< the DOS or host path as shown in the log
  char separator = '\\';            ///< joins a name to the path, as the configured path writes it
  std::uint16_t zone = 0;           ///< of every file in it
  bool points = false;              ///< a node's point directory
  std::uint16_t net = 0, node = 0;  ///< the node of a point directory
  DosDirectory dir;                 ///< held open while its files are read
};

/// The fewest packets and flow files of one directory that are read ahead on worker threads: a
/// point directory holds a few, and starting threads for those costs more than it saves.
constexpr std::size_t kReadAheadFrom = 32;

/// The scratch of one thread that reads packets and flow files: the bytes of a packet being read,
/// a flow file's line, and the file layer that looks up the files a flow file lists.
struct FetchRoom {
  std::array<std::uint8_t, 16384> chunk{};  ///< a packet's bytes, read a chunk at a time
  std::string flowLine;                     ///< the flow file's line being read
  DosFs* fs = nullptr;                      ///< the file layer of this thread
};

/// A worker thread's room, with a file layer of its own: it holds the directories of the files
/// it looks up open on that thread.
struct WorkerRoom {
  FetchRoom room;  ///< its scratch, whose fs is the one below
  DosFs fs;        ///< its own file layer
};

/// The scan's working records: the room the scan's own thread reads in, with the run's file
/// layer.
struct OutboundScan {
  FetchRoom own;  ///< the scan thread's room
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
  PacketStatus status = PacketStatus::kGood;  ///< of a packet
  std::uint32_t messages = 0;                 ///< of a packet, as its parse counted them
  std::uint32_t oldestStamp = 0;              ///< of a packet's messages, their oldest date packed
  Text oldestDate;                            ///< that date's text
  std::uint64_t bytesAfterEnd = 0;            ///< of a packet, behind its closing zero word
  std::uint32_t done = 0;                     ///< a flow file's lines sent or skipped
  std::string paths;            ///< the files it lists to send, one path after another
  std::vector<FlowSend> sends;  ///< each of them, in the order of the lines
};

/// What the fetches over one directory share. Nothing here changes while the read-ahead runs,
/// except each thread's own room and the slots the read-ahead hands out.
struct OutboundAhead {
  const OutboundDir* dir = nullptr;                     ///< the directory, held open
  const std::vector<OutboundEntry>* entries = nullptr;  ///< its listing, sorted
  std::vector<std::size_t> items;         ///< the entries read, in the order the scan takes them
  std::thread::id scanThread;             ///< fetches there read in the scan's own room
  FetchRoom* own = nullptr;               ///< the scan thread's room
  std::unique_ptr<WorkerRoom[]> workers;  ///< one per worker thread
  std::vector<FetchedFile> slots;         ///< the read-ahead's window
};

std::string Join(const OutboundDir& d, std::string_view name) {
  std::string path = d.path;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += d.separator;
  path += name;
  return path;
}

/// "1 message", "2 messages".
Text Counted(std::uint64_t n, std::string_view one, std::string_view many) {
  return NumberToText(static_cast<std::int64_t>(n)) + " " + (n == 1 ? one : many);
}

/// The date of a stamp as the report's dates are written: "05-Jul-26".
Text StampDateText(std::uint32_t stamp) {
  StampDate d = UnpackStampDate(stamp);
  LocalTime t;
  t.year = d.year;
  t.month = d.month;
  t.day = d.day;
  return DateText(t);
}

/// Reads a packet to its end, or to the size the open saw (bytes a tosser appends meanwhile are
/// the next run's), and parses it; its stamp only when it cannot be parsed.
void FetchPacket(FetchRoom& room, const OutboundDir& d, const OutboundEntry& e, FetchedFile& f) {
  DosFile file;
  f.openError = DosOpenEntry(d.dir, e.listed, file);
  if (f.openError != kOk) return;
  PacketParse parse;
  std::int64_t read = 0;
  while (file.openedSize < 0 || read < file.openedSize) {
    std::size_t got = 0;
    f.readError = DosReadOnce(file, room.chunk.data(), room.chunk.size(), got);
    if (f.readError != kOk) {
      DosClose(file);
      return;
    }
    if (got == 0) break;
    read += static_cast<std::int64_t>(got);
    FeedPacket(parse, room.chunk.data(), got);
    if (parse.part == PacketPart::kFailed) break;
  }
  f.status = FinishPacket(parse);
  f.messages = parse.messages;
  f.oldestStamp = parse.oldestStamp;
  f.oldestDate = parse.oldestDate;
  f.bytesAfterEnd = parse.bytesAfterEnd;
  if (f.status != PacketStatus::kGood) {
    f.stampError = DosFileStamp(file, f.stamp);
    if (f.stampError != kOk) {
      DosClose(file);
      return;
    }
  }
  f.closeError = DosClose(file);
}

/// Reads a flow file's stamp and lines, and looks up each file it lists to send through fs.
void FetchFlowFile(FetchRoom& room, const OutboundDir& d, const OutboundEntry& e, FetchedFile& f) {
  FlowReader r;
  f.openError = DosOpenEntry(d.dir, e.listed, r.file);
  if (f.openError != kOk) return;
  f.stampError = DosFileStamp(r.file, f.stamp);
  if (f.stampError != kOk) {
    DosClose(r.file);
    return;
  }
  bool tooLong = false;
  // A line too long for any path is passed on as read: no file of that name can be opened.
  while (NextFlowLine(r, room.flowLine, tooLong)) {
    FlowLine line = ParseFlowLine(room.flowLine);
    if (line.kind == FlowLineKind::kDone) ++f.done;
    if (line.kind != FlowLineKind::kSend) continue;
    f.paths += line.path;
    f.sends.push_back(FlowSend{f.paths.size(), ProbeAttachedFile(*room.fs, line.path)});
  }
  f.readError = r.error;
  if (f.readError != kOk) {
    DosClose(r.file);
    return;
  }
  f.closeError = DosClose(r.file);
}

/// Empties a slot for the next file; its lists keep the room the last file took.
void ClearFetched(FetchedFile& f) {
  std::string paths = std::move(f.paths);
  std::vector<FlowSend> sends = std::move(f.sends);
  f = FetchedFile{};
  paths.clear();
  sends.clear();
  f.paths = std::move(paths);
  f.sends = std::move(sends);
}

/// Fetches item of the directory's read-ahead into its slot: opens, reads and closes the packet
/// or flow file, without writing anything anywhere (the scan reports it all when it takes it).
void FetchOutboundFile(void* context, std::size_t item, std::size_t slot, int worker) {
  OutboundAhead& ahead = *static_cast<OutboundAhead*>(context);
  FetchRoom& room = std::this_thread::get_id() == ahead.scanThread
                        ? *ahead.own
                        : ahead.workers[static_cast<std::size_t>(worker)].room;
  const OutboundEntry& e = (*ahead.entries)[ahead.items[item]];
  FetchedFile& f = ahead.slots[slot];
  ClearFetched(f);
  if (e.name.kind == OutboundKind::kPacket) FetchPacket(room, *ahead.dir, e, f);
  if (e.name.kind == OutboundKind::kFlow) FetchFlowFile(room, *ahead.dir, e, f);
}

/// A worker thread ends: the directories its file layer holds open are closed on it, where they
/// were opened.
void EndFetching(void* context, int worker) {
  DosReleaseDirectories(
      static_cast<OutboundAhead*>(context)->workers[static_cast<std::size_t>(worker)].fs);
}

/// Shows and logs that a listed file is read; logs, as the netmail scan does, one that could not
/// be opened.
bool ShowOpened(Run& run, const std::string& path, int openError) {
  ShowReading(run.console, path);
  if (openError != kOk) {
    LogLine(run.console.log,
            Text(" ? Not reading ") + path + ", received error #" + NumberToText(openError).view());
    return false;
  }
  LogLine(run.console.log, Text(" + Accessed ") + path + ", result : 0");
  return true;
}

/// Ends the run at a failed read, stamp or close of a packet or flow file.
void FailOn(int err) {
  if (err != kOk) QLN_FATAL(static_cast<std::uint16_t>(err), kSrcOutbound);
}

/// A netmail packet: each of its messages waits for the destination, dated by its date text. A
/// packet that cannot be parsed is one waiting message of the day the file was last changed.
void ReportPacket(Run& run, const OutboundDir& d, const OutboundEntry& e, const FetchedFile& f,
                  const NodeAddress& dest, std::string_view note) {
  if (!ShowOpened(run, Join(d, e.listed), f.openError)) return;
  FailOn(f.readError);
  Text address = FormatNodeAddress(dest);
  LineText line;
  if (f.status != PacketStatus::kGood) {
    FailOn(f.stampError);
    TallyMessage(run.hold, dest, f.stamp, 0, 0);
    line << " ? " << e.listed << " for " << address << " is no packet that can be read ("
         << PacketStatusText(f.status) << "): counted as one message of " << StampDateText(f.stamp)
         << note;
  } else {
    line << " | " << e.listed << " " << FlavourName(e.name.flavour) << " packet for " << address
         << ": ";
    if (f.messages == 0) {
      line << "no messages";
    } else {
      TallyMessage(run.hold, dest, f.oldestStamp, 0, 0);
      line << Counted(f.messages, "message", "messages") << ", the oldest of " << f.oldestDate;
    }
    if (f.bytesAfterEnd > 0)
      line << ", " << Counted(f.bytesAfterEnd, "byte", "bytes") << " after its end left unread";
    line << note;
  }
  LogLine(run.console.log, line.view());
  FailOn(f.closeError);
}

/// A flow file: each file it lists that waits to be sent is sized as an attached file is, and
/// waits since the flow file was last changed (when the mail was queued).
void ReportFlowFile(Run& run, const OutboundDir& d, const OutboundEntry& e, const FetchedFile& f,
                    const NodeAddress& dest, std::string_view note) {
  if (!ShowOpened(run, Join(d, e.listed), f.openError)) return;
  FailOn(f.stampError);
  std::int64_t bytes = 0;
  std::uint32_t files = 0;
  const std::uint32_t waiting = static_cast<std::uint32_t>(f.sends.size());
  std::size_t from = 0;
  for (const FlowSend& send : f.sends) {
    std::string_view path = std::string_view(f.paths).substr(from, send.end - from);
    ReportAttachedFile(run, e.listed, path, send.probe, bytes, files);
    from = send.end;
  }
  FailOn(f.readError);
  LineText line;
  line << " | " << e.listed << " " << FlavourName(e.name.flavour) << " flow file for "
       << FormatNodeAddress(dest) << ": ";
  if (waiting == 0) {
    line << "nothing to send";
  } else {
    TallyMessage(run.hold, dest, f.stamp, bytes, files);
    line << NumberToText(files) << " of " << Counted(waiting, "file", "files") << " found, "
         << Counted(static_cast<std::uint64_t>(bytes), "byte", "bytes") << ", queued "
         << StampDateText(f.stamp);
  }
  if (f.done > 0) line << ", " << Counted(f.done, "line", "lines") << " sent or skipped";
  line << note;
  LogLine(run.console.log, line.view());
  FailOn(f.closeError);
}

void ReadOutboundDir(Run& run, OutboundScan& scan, OutboundDir& d);

/// The files of one node or point (entries from to end of the sorted listing), a busy flag among
/// them noted in the log line of each; each packet and flow file is the next the read-ahead holds.
void ReadGroup(Run& run, const OutboundDir& d, const std::vector<OutboundEntry>& entries,
               std::size_t from, std::size_t end, ReadAhead& readAhead,
               const OutboundAhead& ahead) {
  std::string note;
  for (std::size_t i = from; i < end; ++i)
    if (entries[i].name.kind == OutboundKind::kBusy)
      note = ", a session is running (" + entries[i].listed + ")";
  for (std::size_t i = from; i < end; ++i) {
    const OutboundEntry& e = entries[i];
    if (e.name.kind != OutboundKind::kPacket && e.name.kind != OutboundKind::kFlow) continue;
    NodeAddress dest{d.zone, e.net, e.node, static_cast<std::uint16_t>(e.point)};
    dest = ThroughPointNet(run, dest);
    const FetchedFile& f = ahead.slots[TakeItem(readAhead)];
    if (e.name.kind == OutboundKind::kPacket) ReportPacket(run, d, e, f, dest, note);
    if (e.name.kind == OutboundKind::kFlow) ReportFlowFile(run, d, e, f, dest, note);
    ReleaseItem(readAhead);
  }
}

/// Sorts an entry of a listing into the mail files and point directories, or logs it left alone.
void Classify(Run& run, const OutboundDir& d, const DosListed& listed,
              std::vector<OutboundEntry>& entries) {
  OutboundEntry e;
  e.listed = listed.name;
  bool taken = false;
  if (listed.kind == ListedKind::kRegular) {
    e.name = ReadOutboundName(listed.name);
    if (d.points) {
      e.net = d.net;
      e.node = d.node;
      e.point = e.name.number;
      taken = e.point <= 0xFFFF;
    } else {
      e.net = static_cast<std::uint16_t>(e.name.number >> 16);
      e.node = static_cast<std::uint16_t>(e.name.number & 0xFFFF);
      taken = true;
    }
    if (e.name.kind == OutboundKind::kNotMail) return;  // the mailer's own: nothing waits
    taken = taken && e.name.kind != OutboundKind::kUnknown;
  } else if (listed.kind == ListedKind::kDirectory && !d.points) {
    e.pointDirectory = taken = IsPointDirectory(listed.name, e.net, e.node);
  }
  if (taken) {
    entries.push_back(std::move(e));
  } else {
    LogLine(run.console.log, Text(" * ") + Join(d, listed.name) + " left alone: no mail file");
  }
}

/// Reads one outbound or point directory: its listing sorted by node and point, each node's
/// files, and each point directory after its node's files.
void ReadOutboundDir(Run& run, OutboundScan& scan, OutboundDir& d) {
  std::vector<DosListed> listing;
  int err = DosListEntries(run.console.machine.fs, d.path, d.dir, listing);
  if (err != kOk && d.dir.missing) {
    // Mailers create an outbound when they first queue mail for it: nothing waits there yet.
    LogLine(run.console.log, Text(" x ") + d.path + " not found");
    return;
  }
  if (err != kOk) {
    // It is there but cannot be read: mail may wait in it, so the run finishes with errors.
    Text error = ErrorTextFor(run.console.machine.fs, err);
    LogLine(run.console.log, Text(" x Error ") + NumberToText(err).view() + " reading " + d.path +
                                 " (" + error.view() + ")");
    ReportFailure(run.console.failures, d.path, error);
    return;
  }
  struct Closer {
    DosDirectory& dir;
    ~Closer() { DosCloseDirectory(dir); }
  } closer{d.dir};
  if (!d.points)
    LogLine(run.console.log,
            Text(" x Reading the outbound ") + d.path + " for zone " + NumberToText(d.zone).view());

  std::vector<OutboundEntry> entries;
  for (const DosListed& listed : listing) Classify(run, d, listed, entries);
  std::sort(entries.begin(), entries.end(), [](const OutboundEntry& a, const OutboundEntry& b) {
    return OrderKey(a) < OrderKey(b);
  });

  // The packets and flow files are opened, read and closed, and the files the flow files list
  // looked up, ahead of the scan on worker threads, in the order the scan takes them; the scan
  // does everything that shows (screen, log, tally) as it takes each, and the point directories
  // and busy flags in between, so that the run is the same with any number of threads. A
  // directory of a few is read on the scan's own thread, each file as it is taken. The
  // read-ahead is declared last: whatever ends the scan, its workers have stopped before the
  // directory and the slots they use go.
  OutboundAhead ahead;
  ahead.dir = &d;
  ahead.entries = &entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    OutboundKind kind = entries[i].name.kind;
    if (!entries[i].pointDirectory &&
        (kind == OutboundKind::kPacket || kind == OutboundKind::kFlow))
      ahead.items.push_back(i);
  }
  const int threads = ahead.items.size() >= kReadAheadFrom ? run.readAheadThreads : 1;
  const std::size_t window = ReadAheadWindow(threads);
  ahead.slots.resize(window);
  ahead.scanThread = std::this_thread::get_id();
  ahead.own = &scan.own;
  if (threads > 1) {
    const auto rooms = static_cast<std::size_t>(threads - 1);
    ahead.workers = std::make_unique<WorkerRoom[]>(rooms);
    for (std::size_t r = 0; r < rooms; ++r) {
      DosTakeCurrentDirectory(ahead.workers[r].fs);
      ahead.workers[r].room.fs = &ahead.workers[r].fs;
    }
  }
  ReadAhead readAhead;
  StartReadAhead(readAhead, ahead.items.size(), threads, window, FetchOutboundFile, &ahead,
                 EndFetching);

  std::size_t from = 0;
  while (from < entries.size()) {
    const OutboundEntry& first = entries[from];
    if (first.pointDirectory) {
      OutboundDir points;
      points.path = Join(d, first.listed);
      points.separator = d.separator;
      points.zone = d.zone;
      points.points = true;
      points.net = first.net;
      points.node = first.node;
      ReadOutboundDir(run, scan, points);
      ++from;
      continue;
    }
    std::size_t end = from + 1;
    while (end < entries.size() && !entries[end].pointDirectory && entries[end].net == first.net &&
           entries[end].node == first.node && entries[end].point == first.point)
      ++end;
    ReadGroup(run, d, entries, from, end, readAhead, ahead);
    from = end;
  }
}

/// The own zone's outbound path without the separators that may end it.
std::string BaseOf(std::string_view configured) {
  std::string base(configured);
  while (base.size() > 1 && (base.back() == '\\' || base.back() == '/') &&
         base[base.size() - 2] != ':')
    base.pop_back();
  return base;
}

/// The zones' outbound directories: the own zone's, then those beside it named as it with "."
/// and the zone in three hexadecimal digits, by zone.
std::vector<OutboundDir> ZoneDirectories(Run& run, const std::string& base) {
  std::vector<OutboundDir> dirs;
  char separator =
      base.find('\\') == std::string::npos && base.find('/') != std::string::npos ? '/' : '\\';
  OutboundDir own;
  own.path = base;
  own.separator = separator;
  own.zone = run.addresses.address[0].zone;
  dirs.push_back(std::move(own));

  // The directory that holds the base: what stands before its last separator (or drive).
  std::size_t cut = base.find_last_of("\\/");
  if (cut == std::string::npos && base.size() >= 2 && base[1] == ':') cut = 1;
  std::string parent = cut == std::string::npos ? std::string(".") : base.substr(0, cut + 1);
  std::string name = cut == std::string::npos ? base : base.substr(cut + 1);
  if (name.empty()) return dirs;

  OutboundDir holder;
  holder.path = parent;
  std::vector<DosListed> listing;
  if (DosListEntries(run.console.machine.fs, parent, holder.dir, listing) != kOk) return dirs;
  DosCloseDirectory(holder.dir);
  std::vector<OutboundDir> others;
  for (const DosListed& listed : listing) {
    int zone = ZoneOfDirectory(name, listed.name);
    if (zone < 0 || listed.kind != ListedKind::kDirectory) continue;
    OutboundDir d;
    d.path = cut == std::string::npos ? listed.name : parent + listed.name;
    d.separator = separator;
    d.zone = static_cast<std::uint16_t>(zone);
    others.push_back(std::move(d));
  }
  std::sort(others.begin(), others.end(), [](const OutboundDir& a, const OutboundDir& b) {
    return std::tie(a.zone, a.path) < std::tie(b.zone, b.path);
  });
  for (OutboundDir& d : others) dirs.push_back(std::move(d));
  return dirs;
}

}  // namespace

void ScanOutbound(Run& run) {
  if (run.settings.outbound.empty()) return;
  OutboundScan scan;
  scan.own.fs = &run.console.machine.fs;
  for (OutboundDir& d : ZoneDirectories(run, BaseOf(run.settings.outbound))) {
    ReadOutboundDir(run, scan, d);
  }
}

}  // namespace qln
