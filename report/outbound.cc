// The outbound scan: the netmail packets and flow files that a Binkley-style outbound holds for
// each node and point, tallied per destination after the netmail scan. The outbound belongs to
// the mailer and the tosser: it is only listed and read, never changed or locked.
#include "report/outbound.h"

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "console/errors.h"
#include "console/failures.h"
#include "console/runlog.h"
#include "msgbase/flow_file.h"
#include "msgbase/outbound_name.h"
#include "msgbase/packet.h"
#include "msgbase/reader.h"
#include "msgbase/stamp.h"
#include "platform/dosfs.h"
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

/// The scan's working records: a listing and the bytes of a packet being read.
struct OutboundScan {
  std::array<std::uint8_t, 16384> chunk{};
  std::string flowLine;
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

void CloseOrFail(DosFile& f) {
  int err = DosClose(f);
  if (err != kOk) QLN_FATAL(static_cast<std::uint16_t>(err), kSrcOutbound);
}

/// Opens a listed file of the directory; logs, as the netmail scan does, one that cannot be.
bool OpenListed(Run& run, const OutboundDir& d, const OutboundEntry& e, const std::string& path,
                DosFile& f) {
  ShowReading(run.console, path);
  int err = DosOpenEntry(d.dir, e.listed, f);
  if (err != kOk) {
    LogLine(run.console.log,
            Text(" ? Not reading ") + path + ", received error #" + NumberToText(err).view());
    return false;
  }
  LogLine(run.console.log, Text(" + Accessed ") + path + ", result : 0");
  return true;
}

/// The time stamp of an open file; a failure to learn it ends the run as a failed read would.
std::uint32_t StampOf(DosFile& f) {
  std::uint32_t stamp = 0;
  int err = DosFileStamp(f, stamp);
  if (err != kOk) {
    DosClose(f);
    QLN_FATAL(static_cast<std::uint16_t>(err), kSrcOutbound);
  }
  return stamp;
}

/// A netmail packet: each of its messages waits for the destination, dated by its date text. A
/// packet that cannot be parsed is one waiting message of the day the file was last changed.
void ReadPacket(Run& run, OutboundScan& scan, const OutboundDir& d, const OutboundEntry& e,
                const NodeAddress& dest, std::string_view note) {
  std::string path = Join(d, e.listed);
  DosFile f;
  if (!OpenListed(run, d, e, path, f)) return;
  PacketParse parse;
  // Read to the end of the file, or to the size the open saw (bytes a tosser appends meanwhile
  // are the next run's).
  std::int64_t read = 0;
  while (f.openedSize < 0 || read < f.openedSize) {
    std::size_t got = 0;
    int err = DosReadOnce(f, scan.chunk.data(), scan.chunk.size(), got);
    if (err != kOk) {
      DosClose(f);
      QLN_FATAL(static_cast<std::uint16_t>(err), kSrcOutbound);
    }
    if (got == 0) break;
    read += static_cast<std::int64_t>(got);
    FeedPacket(parse, scan.chunk.data(), got);
    if (parse.part == PacketPart::kFailed) break;
  }
  PacketStatus status = FinishPacket(parse);
  Text address = FormatNodeAddress(dest);
  LineText line;
  if (status != PacketStatus::kGood) {
    std::uint32_t stamp = StampOf(f);
    TallyMessage(run.hold, dest, stamp, 0, 0);
    line << " ? " << e.listed << " for " << address << " is no packet that can be read ("
         << PacketStatusText(status) << "): counted as one message of " << StampDateText(stamp)
         << note;
  } else {
    line << " | " << e.listed << " " << FlavourName(e.name.flavour) << " packet for " << address
         << ": ";
    if (parse.messages == 0) {
      line << "no messages";
    } else {
      TallyMessage(run.hold, dest, parse.oldestStamp, 0, 0);
      line << Counted(parse.messages, "message", "messages") << ", the oldest of "
           << parse.oldestDate;
    }
    if (parse.bytesAfterEnd > 0)
      line << ", " << Counted(parse.bytesAfterEnd, "byte", "bytes") << " after its end left unread";
    line << note;
  }
  LogLine(run.console.log, line.view());
  CloseOrFail(f);
}

/// A flow file: each file it lists that waits to be sent is sized as an attached file is, and
/// waits since the flow file was last changed (when the mail was queued).
void ReadFlowFile(Run& run, OutboundScan& scan, const OutboundDir& d, const OutboundEntry& e,
                  const NodeAddress& dest, std::string_view note) {
  std::string path = Join(d, e.listed);
  FlowReader r;
  if (!OpenListed(run, d, e, path, r.file)) return;
  std::uint32_t stamp = StampOf(r.file);
  std::int64_t bytes = 0;
  std::uint32_t files = 0, waiting = 0, done = 0;
  bool tooLong = false;
  // A line too long for any path is passed on as read: no file of that name can be opened.
  while (NextFlowLine(r, scan.flowLine, tooLong)) {
    FlowLine line = ParseFlowLine(scan.flowLine);
    if (line.kind == FlowLineKind::kDone) ++done;
    if (line.kind != FlowLineKind::kSend) continue;
    ++waiting;
    SizeAttachedFile(run, e.listed, line.path, bytes, files);
  }
  if (r.error != kOk) {
    DosClose(r.file);
    QLN_FATAL(static_cast<std::uint16_t>(r.error), kSrcOutbound);
  }
  LineText line;
  line << " | " << e.listed << " " << FlavourName(e.name.flavour) << " flow file for "
       << FormatNodeAddress(dest) << ": ";
  if (waiting == 0) {
    line << "nothing to send";
  } else {
    TallyMessage(run.hold, dest, stamp, bytes, files);
    line << NumberToText(files) << " of " << Counted(waiting, "file", "files") << " found, "
         << Counted(static_cast<std::uint64_t>(bytes), "byte", "bytes") << ", queued "
         << StampDateText(stamp);
  }
  if (done > 0) line << ", " << Counted(done, "line", "lines") << " sent or skipped";
  line << note;
  LogLine(run.console.log, line.view());
  CloseOrFail(r.file);
}

void ReadOutboundDir(Run& run, OutboundScan& scan, OutboundDir& d);

/// The files of one node or point (entries from to end of the sorted listing), a busy flag among
/// them noted in the log line of each.
void ReadGroup(Run& run, OutboundScan& scan, const OutboundDir& d,
               const std::vector<OutboundEntry>& entries, std::size_t from, std::size_t end) {
  std::string note;
  for (std::size_t i = from; i < end; ++i)
    if (entries[i].name.kind == OutboundKind::kBusy)
      note = ", a session is running (" + entries[i].listed + ")";
  for (std::size_t i = from; i < end; ++i) {
    const OutboundEntry& e = entries[i];
    NodeAddress dest{d.zone, e.net, e.node, static_cast<std::uint16_t>(e.point)};
    dest = ThroughPointNet(run, dest);
    if (e.name.kind == OutboundKind::kPacket) ReadPacket(run, scan, d, e, dest, note);
    if (e.name.kind == OutboundKind::kFlow) ReadFlowFile(run, scan, d, e, dest, note);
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
    ReadGroup(run, scan, d, entries, from, end);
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
  for (OutboundDir& d : ZoneDirectories(run, BaseOf(run.settings.outbound))) {
    ReadOutboundDir(run, scan, d);
  }
}

}  // namespace qln
