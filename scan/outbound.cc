// The outbound scan: the netmail packets and flow files that each Binkley-style outbound holds
// for each node and point (Amiga-style names among them), tallied per destination after the
// netmail scan. The outbound belongs to the mailer and the tosser: it is only listed and read,
// never changed or locked.
#include "scan/outbound.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "console/console.h"
#include "console/errors.h"
#include "console/failures.h"
#include "console/runlog.h"
#include "dosfs/doserror.h"
#include "dosfs/dosfile.h"
#include "dosfs/doslist.h"
#include "dosfs/dospath.h"
#include "dosfs/dossplit.h"
#include "host/clock.h"
#include "msgbase/hold_flag.h"
#include "msgbase/outbound_name.h"
#include "msgbase/packet.h"
#include "msgbase/reader.h"
#include "msgbase/stamp.h"
#include "scan/directory_walk.h"
#include "scan/fetch_ahead.h"
#include "scan/hold_table.h"
#include "scan/outbound_fetch.h"
#include "scan/outbound_log.h"
#include "scan/scan.h"
#include "scan/scan_settings.h"
#include "util/dates.h"
#include "util/line_text.h"
#include "util/numbers.h"

namespace qln {

namespace {

/// A mail file or point directory of an outbound directory, as its listing found it.
struct OutboundEntry {
  std::uint16_t zone = 0;           ///< the directory's, or an Amiga-style name's own
  std::uint16_t net = 0, node = 0;  ///< the node (of a point directory, or of its point files)
  std::uint32_t point = 0;          ///< of a point file
  bool pointDirectory = false;      ///< "NNNNnnnn.pnt"
  OutboundName name;                ///< a packet, a flow file, a busy or hold flag
  std::string listed;               ///< the name as the directory spells it
};

/// The scan's order: by zone (Amiga-style names carry their own) and node, a node's own files
/// before its point directory, then by point, by kind and flavour, and last by the name (case
/// twins, and a Binkley-style and an Amiga-style name of one file).
auto OrderKey(const OutboundEntry& e) {
  return std::tie(e.zone, e.net, e.node, e.pointDirectory, e.point, e.name.kind, e.name.flavour,
                  e.listed);
}

/// Whether two entries are files of the same node or point.
bool SameGroup(const OutboundEntry& a, const OutboundEntry& b) {
  return !b.pointDirectory && a.zone == b.zone && a.net == b.net && a.node == b.node &&
         a.point == b.point;
}

/// One outbound directory being read: where it is and whose files it holds.
struct OutboundDir {
  std::string path;                 ///< the DOS or host path as shown in the log
  char separator = '\\';            ///< joins a name to the path, as the configured path writes it
  std::uint16_t zone = 0;           ///< of every file in it
  bool points = false;              ///< a node's point directory
  std::uint16_t net = 0, node = 0;  ///< the node of a point directory
  bool notDirectory = false;        ///< named as a zone's directory, but a link or a file
  /// The directory whose listing named it (a zone's or a point directory), opened from there by
  /// that name; null: opened by its path (a configured outbound).
  const DosDirectory* parent = nullptr;
  std::string listedName;
};

/// The directories a scan has read, by identity: one reached again (through a link, a linked
/// parent, a bind mount) is read once.
using ReadDirectories = std::vector<DosDirectoryId>;

/// The fewest packets and flow files of one directory that are read ahead on worker threads: a
/// point directory holds a few, and starting threads for those costs more than it saves.
constexpr std::size_t kReadAheadFrom = 32;

/// The read-ahead over one directory's packets and flow files.
using OutboundAhead = FetchAhead<OutboundListing, OutboundScratch, FetchedFile>;

std::string Join(const OutboundDir& d, std::string_view name) {
  return JoinPath(d.path, d.separator, name);
}

/// Shows and logs that a listed file is read; logs, as the netmail scan does, one that could not
/// be opened.
bool ShowOpened(const DirectoryWalk& w, const std::string& path, int openError) {
  ShowReading(w.console, path);
  if (openError != kOk) {
    LogLine(w.console.log,
            Text(" ? Not reading ") + path + ", received error #" + NumberToText(openError).view());
    return false;
  }
  LogLine(w.console.log, Text(" + Accessed ") + path + ", result : 0");
  return true;
}

/// What the flags beside a node's files say: the end of the log line of each, and whether a
/// session with the node was running.
struct GroupNote {
  std::string text;
  bool busy = false;
};

/// Notes on a destination's entry what one of its outbound files added: its messages, its
/// flavour, and whether a session with the node was running.
void NoteOutboundFile(HoldEntry& h, const OutboundEntry& e, std::uint32_t messages,
                      const GroupNote& note) {
  h.messages += messages;
  h.sources |= kFromOutbound;
  h.flavours |= FlavourBitOf(e.name.flavour);
  if (note.busy) h.busy = true;
}

/// Ends the run at a failed read, stamp or close of a packet or flow file.
void FailOn(int err) {
  if (err != kOk) QLN_FATAL(static_cast<std::uint16_t>(err), kSrcOutbound);
}

/// A netmail packet: each of its messages waits for the destination, dated by its date text. A
/// packet that cannot be parsed is one waiting message of the day the file was last changed.
void ReportPacket(const DirectoryWalk& w, const OutboundDir& d, const OutboundEntry& e,
                  const FetchedFile& f, const NodeAddress& dest, const GroupNote& note) {
  if (!ShowOpened(w, Join(d, e.listed), f.openError)) return;
  FailOn(f.readError);
  Text address = FormatNodeAddress(dest);
  LineText line;
  if (f.status != PacketStatus::kGood) {
    FailOn(f.stampError);
    HoldEntry& h = TallyMessage(w.hold, dest, f.stamp, 0, 0);
    NoteOutboundFile(h, e, 1, note);
    KeepItem(w.hold, h, 'p', e.listed, f.size);
    line << " ? " << e.listed << " for " << address << " is no packet that can be read ("
         << PacketStatusText(f.status) << "): counted as one message of " << StampDateText(f.stamp)
         << note.text;
  } else {
    line << " | " << e.listed << " " << FlavourName(e.name.flavour) << " packet for " << address
         << ": ";
    if (f.messages == 0) {
      line << "no messages";
    } else {
      HoldEntry& h = TallyMessage(w.hold, dest, f.oldestStamp, 0, 0);
      NoteOutboundFile(h, e, f.messages, note);
      KeepItem(w.hold, h, 'p', e.listed, f.size);
      line << Counted(f.messages, "message", "messages") << ", the oldest of " << f.oldestDate;
    }
    if (f.bytesAfterEnd > 0)
      line << ", " << Counted(f.bytesAfterEnd, "byte", "bytes") << " after its end left unread";
    line << note.text;
  }
  LogLine(w.console.log, line.view());
  FailOn(f.closeError);
}

/// A flow file: each file it lists that waits to be sent is sized as an attached file is, and
/// waits since the flow file was last changed (when the mail was queued).
void ReportFlowFile(const DirectoryWalk& w, const OutboundDir& d, const OutboundEntry& e,
                    const FetchedFile& f, const NodeAddress& dest, const GroupNote& note) {
  if (!ShowOpened(w, Join(d, e.listed), f.openError)) return;
  FailOn(f.stampError);
  std::int64_t bytes = 0;
  std::uint32_t files = 0;
  std::vector<FoundFile> found;
  const std::uint32_t waiting = static_cast<std::uint32_t>(f.sends.size());
  std::size_t from = 0;
  for (const FlowSend& send : f.sends) {
    std::string_view path = std::string_view(f.paths).substr(from, send.end - from);
    ReportAttachedFile(w.console, e.listed, path, send.probe, bytes, files,
                       w.hold.keepItems ? &found : nullptr);
    from = send.end;
  }
  FailOn(f.readError);
  LineText line;
  line << " | " << e.listed << " " << FlavourName(e.name.flavour) << " flow file for "
       << FormatNodeAddress(dest) << ": ";
  if (waiting == 0) {
    line << "nothing to send";
  } else {
    HoldEntry& h = TallyMessage(w.hold, dest, f.stamp, bytes, files);
    NoteOutboundFile(h, e, 0, note);
    KeepFoundFiles(w.hold, h, found);
    line << NumberToText(files) << " of " << Counted(waiting, "file", "files") << " found, "
         << Counted(static_cast<std::uint64_t>(bytes), "byte", "bytes") << ", queued "
         << StampDateText(f.stamp);
  }
  if (f.done > 0) line << ", " << Counted(f.done, "line", "lines") << " sent or skipped";
  line << note.text;
  LogLine(w.console.log, line.view());
  FailOn(f.closeError);
}

void ReadOutboundDir(const DirectoryWalk& w, OutboundDir& d, ReadDirectories& read);

/// The note of a hold flag (".hld") for the log lines of its node's files: ", held by the mailer
/// until 27-Dec-26 14:30 (0118000a.hld)" while the time it holds is to come, nothing once it
/// has passed, and ", held by the mailer (0118000a.hld)" when it holds no time that can be read.
std::string HoldNote(const DirectoryWalk& w, const DosDirectory& dir, const std::string& listed) {
  const std::string unreadable = ", held by the mailer (" + listed + ")";
  DosFile file;
  if (DosOpenEntry(dir, listed, file) != kOk) return unreadable;
  char bytes[kHoldFlagBytes];
  std::size_t got = 0;
  const int err = DosReadOnce(file, bytes, sizeof bytes, got);
  if (err != kOk) return unreadable;
  std::int64_t until = 0;
  LocalTime t;
  if (!ParseHoldFlag(std::string_view(bytes, got), until) || !LocalTimeOf(until, t))
    return unreadable;
  const LocalTime now = Now(w.console.machine.clock);
  if (std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second) <=
      std::tie(now.year, now.month, now.day, now.hour, now.minute, now.second))
    return std::string();
  return ", held by the mailer until " + DateText(t).str() + " " + TimeText(t).str() + " (" +
         listed + ")";
}

/// The files of one node or point (entries from to end of the sorted listing), a busy or hold
/// flag among them noted in the log line of each; each packet and flow file is the next the
/// read-ahead holds.
void ReadGroup(const DirectoryWalk& w, const OutboundDir& d, const DosDirectory& dir,
               const std::vector<OutboundEntry>& entries, std::size_t from, std::size_t end,
               OutboundAhead& ahead) {
  std::string busy, hold;
  bool mail = false;
  for (std::size_t i = from; i < end; ++i) {
    const OutboundKind kind = entries[i].name.kind;
    if (kind == OutboundKind::kBusy) busy = ", a session is running (" + entries[i].listed + ")";
    mail = mail || kind == OutboundKind::kPacket || kind == OutboundKind::kFlow;
  }
  // A hold flag is read only when there is a log line to note it in.
  for (std::size_t i = from; i < end && mail; ++i)
    if (entries[i].name.kind == OutboundKind::kHold) hold = HoldNote(w, dir, entries[i].listed);
  const GroupNote note{busy + hold, !busy.empty()};
  for (std::size_t i = from; i < end; ++i) {
    const OutboundEntry& e = entries[i];
    if (e.name.kind != OutboundKind::kPacket && e.name.kind != OutboundKind::kFlow) continue;
    NodeAddress dest{e.zone, e.net, e.node, static_cast<std::uint16_t>(e.point)};
    dest = ThroughPointNet(w.settings, dest);
    const FetchedFile& f = TakeFetched(ahead);
    if (e.name.kind == OutboundKind::kPacket) ReportPacket(w, d, e, f, dest, note);
    if (e.name.kind == OutboundKind::kFlow) ReportFlowFile(w, d, e, f, dest, note);
    ReleaseFetched(ahead);
  }
}

/// Sorts an entry of a listing into the mail files and point directories, or logs it left alone.
void Classify(const DirectoryWalk& w, const OutboundDir& d, const DosListed& listed,
              std::vector<OutboundEntry>& entries) {
  OutboundEntry e;
  e.listed = listed.name;
  e.zone = d.zone;
  bool taken = false;
  NodeAddress amiga;
  if (listed.kind == ListedKind::kRegular && !d.points &&
      ReadAmigaName(listed.name, e.name, amiga)) {
    // "Z.N.F.P.ext": the equivalent Binkley-style file of that address, in whatever directory.
    if (e.name.kind == OutboundKind::kNotMail) return;
    e.zone = amiga.zone;
    e.net = amiga.net;
    e.node = amiga.node;
    e.point = amiga.point;
    taken = true;
  } else if (listed.kind == ListedKind::kRegular) {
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
    LogLine(w.console.log, Text(" * ") + Join(d, listed.name) + " left alone: no mail file");
  }
}

/// Reads one outbound or point directory: its listing sorted by node and point, each node's
/// files, and each point directory after its node's files.
void ReadOutboundDir(const DirectoryWalk& w, OutboundDir& d, ReadDirectories& read) {
  std::vector<DosListed> listing;
  DosDirectory dir;  // held open while its files are read
  // A directory its parent's listing named is opened from the parent's handle by that name, never
  // by its path again: one swapped for a link since is left alone, not read through the link.
  int err = d.parent != nullptr
                ? DosListEntriesIn(w.console.machine.fs, *d.parent, d.listedName, dir, listing)
                : DosListEntries(w.console.machine.fs, d.path, dir, listing);
  if (dir.notDirectory) {
    LogLine(w.console.log, Text(" * ") + d.path + " left alone: not a directory");
    return;
  }
  if (err != kOk) {
    // A configured outbound that is a file is a mistake of the configuration, not an outbound
    // the mailer has yet to create: the run finishes with errors.
    if (dir.missing && DosIsFile(w.console.machine.fs, d.path)) {
      LogLine(w.console.log, Text(" x ") + d.path + " is not a directory");
      ReportFailure(w.console.failures, d.path, "not a directory");
      return;
    }
    // Mailers create an outbound when they first queue mail for it: a missing one holds nothing
    // yet. One that is there but cannot be read may hold mail: the run finishes with errors.
    LogUnlisted(w.console, d.path, err, dir.missing);
    // Still, a directory that is not there is most often a typo in its Outbound line, and mail
    // waiting in the real one would go uncounted: the scheduler hears of it.
    if (dir.missing) ReportMissing(w.console, d.path, "an outbound directory");
    return;
  }
  // The very directory read before (by another line, a link, a bind mount) is not read again.
  DosDirectoryId id;
  if (!d.points && DosIdOf(dir, id)) {
    if (std::find(read.begin(), read.end(), id) != read.end()) {
      LogLine(w.console.log, Text(" x ") + d.path + " already read");
      return;
    }
    read.push_back(id);
  }
  if (!d.points)
    LogLine(w.console.log,
            Text(" x Reading the outbound ") + d.path + " for zone " + NumberToText(d.zone).view());

  std::vector<OutboundEntry> entries;
  for (const DosListed& listed : listing) Classify(w, d, listed, entries);
  std::sort(entries.begin(), entries.end(), [](const OutboundEntry& a, const OutboundEntry& b) {
    return OrderKey(a) < OrderKey(b);
  });

  // The packets and flow files are opened, read and closed, and the files the flow files list
  // looked up, ahead of the scan on worker threads, in the order the scan takes them; the scan
  // does everything that shows (screen, log, tally) as it takes each, and the point directories
  // and busy flags in between, so that the run is the same with any number of threads. A
  // directory of a few is read on the scan's own thread, each file as it is taken.
  OutboundListing reads;
  reads.dir = &dir;
  for (const OutboundEntry& e : entries) {
    OutboundKind kind = e.name.kind;
    if (!e.pointDirectory && (kind == OutboundKind::kPacket || kind == OutboundKind::kFlow))
      reads.items.push_back(OutboundItem{&e.listed, kind});
  }
  const int threads = reads.items.size() >= kReadAheadFrom ? w.settings.readAheadThreads : 1;
  OutboundAhead ahead;
  StartFetching(ahead, reads, FetchOutboundFile, reads.items.size(), threads, w.console.machine.fs,
                w.settings.readAheadDiskReaders);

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
      points.parent = &dir;
      points.listedName = first.listed;
      ReadOutboundDir(w, points, read);
      ++from;
      continue;
    }
    std::size_t end = from + 1;
    while (end < entries.size() && SameGroup(first, entries[end])) ++end;
    ReadGroup(w, d, dir, entries, from, end, ahead);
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

/// The zones' outbound directories: the base's (of zone baseZone), then those beside it named as
/// it with "." and the zone in three hexadecimal digits, by zone.
std::vector<OutboundDir> ZoneDirectories(const DirectoryWalk& w, const std::string& base,
                                         std::uint16_t baseZone, DosDirectory& holder) {
  std::vector<OutboundDir> dirs;
  const char separator = SeparatorOf(base);
  OutboundDir own;
  own.path = base;
  own.separator = separator;
  own.zone = baseZone;
  dirs.push_back(std::move(own));

  // The directory that holds the base: what stands before its last separator (or drive).
  DosPathParts parts = SplitDosPath(base);
  if (parts.dir.empty() && base.size() >= 2 && base[1] == ':')
    parts = DosPathParts{std::string_view(base).substr(0, 2), std::string_view(base).substr(2)};
  const bool bare = parts.dir.empty();  // neither separator nor drive: beside the current one
  std::string parent = bare ? std::string(".") : std::string(parts.dir);
  std::string name(parts.name);
  if (name.empty()) return dirs;

  std::vector<DosListed> listing;
  if (DosListEntries(w.console.machine.fs, parent, holder, listing) != kOk) return dirs;
  std::vector<OutboundDir> others;
  for (const DosListed& listed : listing) {
    int zone = ZoneOfDirectory(name, listed.name);
    if (zone < 0) continue;
    OutboundDir d;
    d.path = bare ? listed.name : parent + listed.name;
    d.separator = separator;
    d.zone = static_cast<std::uint16_t>(zone);
    // A link or a file in a zone directory's place is never followed, and said in the log.
    d.notDirectory = listed.kind != ListedKind::kDirectory;
    d.parent = &holder;
    d.listedName = listed.name;
    others.push_back(std::move(d));
  }
  std::sort(others.begin(), others.end(), [](const OutboundDir& a, const OutboundDir& b) {
    return std::tie(a.zone, a.path) < std::tie(b.zone, b.path);
  });
  for (OutboundDir& d : others) dirs.push_back(std::move(d));
  return dirs;
}

}  // namespace

void ScanOutbound(Console& con, const ScanSettings& s, HoldTable& hold) {
  const DirectoryWalk w{con, s, hold};
  // The directories read, by device and inode: a directory that two lines reach (a second
  // outbound beside the first, named as its zone directory, or the same one through a link or a
  // bind mount) is read once.
  ReadDirectories read;
  for (const OutboundSetting& o : w.settings.outbounds) {
    const std::uint16_t zone = o.zone != 0 ? o.zone : w.settings.own.zone;
    DosDirectory holder;  // the zones' directories are opened from it
    for (OutboundDir& d : ZoneDirectories(w, BaseOf(o.dir.view()), zone, holder)) {
      if (d.notDirectory) {
        LogLine(w.console.log, Text(" * ") + d.path + " left alone: not a directory");
        continue;
      }
      ReadOutboundDir(w, d, read);
    }
  }
}

}  // namespace qln
