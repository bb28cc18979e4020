// The outbound scan: the netmail packets and flow files that each Binkley-style outbound holds
// for each node and point (Amiga-style names and ifmail's staging directories among them),
// tallied per destination after the netmail scan, with what the mailers' flags beside them say;
// and the files there that no mailer will send. The outbound belongs to the mailer and the
// tosser: it is only listed and read, never changed or locked.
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
#include "msgbase/mailer_flags.h"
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

/// A mail file, flag, point directory or staging directory of an outbound directory, as its
/// listing found it.
struct OutboundEntry {
  std::uint16_t zone = 0;           ///< the directory's, or an Amiga-style name's own
  std::uint16_t net = 0, node = 0;  ///< the node (of a point directory, or of its point files)
  std::uint32_t point = 0;          ///< of a point file
  bool pointDirectory = false;      ///< "NNNNnnnn.pnt"
  OutboundName name;   ///< a packet, a flow file, a flag, or a staging directory (kStaging)
  std::string listed;  ///< the name as the directory spells it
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

/// Whether an entry is mail that waits: a packet, a flow file or a staging directory.
bool IsMail(const OutboundEntry& e) {
  const OutboundKind k = e.name.kind;
  return !e.pointDirectory &&
         (k == OutboundKind::kPacket || k == OutboundKind::kFlow || k == OutboundKind::kStaging);
}

/// Whether an entry is a flag that is read for the log lines of its node's mail.
bool IsReadFlag(const OutboundEntry& e) {
  const OutboundKind k = e.name.kind;
  return k == OutboundKind::kBusy || k == OutboundKind::kHold || k == OutboundKind::kStatus;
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

/// A file of an outbound, zone or point directory that is none of a destination's mail files or
/// a mailer's flags: judged once every outbound is read, when the files every flow file lists
/// are known.
struct Candidate {
  std::string path;        ///< as the log shows it
  DosEntryStatus status;   ///< as it was looked at when it was listed
  bool addressed = false;  ///< its name gives a node's address
};

/// The walk over every outbound: what it shows and tallies into, the moment it compares the
/// flags' and files' times with, the files the flow files list, and the files yet to be judged.
struct OutboundScan {
  DirectoryWalk walk;
  long long now = 0;
  std::vector<DosFileId> listed;
  std::vector<Candidate> candidates;
  ReadDirectories read;  ///< the outbound and zone directories read
};

/// The fewest items of one directory that are read ahead on worker threads: a point directory
/// holds a few, and starting threads for those costs more than it saves.
constexpr std::size_t kReadAheadFrom = 32;

/// The read-ahead over one directory's packets, flow files and flags.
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

/// What the flags beside a node's files say: the end of the log line of each, whether a session
/// with the node was running, and what else the destination's entry keeps of them.
struct GroupNote {
  std::string text;
  bool busy = false;
  MailerFlags flags;  ///< a stale busy flag and the last call, when there are
};

/// Notes on a destination's entry what one of its outbound files added: its messages, its
/// flavour, whether a session with the node was running, and what its flags said.
void NoteOutboundFile(HoldTable& hold, HoldEntry& h, const OutboundEntry& e, std::uint32_t messages,
                      const GroupNote& note) {
  h.messages += messages;
  h.sources |= kFromOutbound;
  h.flavours |= FlavourBitOf(e.name.flavour);
  if (note.busy) h.busy = true;
  const MailerFlags& n = note.flags;
  if (n.staleFlag.empty() && n.lastCall == 0) return;
  MailerFlags& kept = FlagsOf(hold, h);
  if (kept.staleFlag.empty() && !n.staleFlag.empty()) {
    kept.staleFlag = n.staleFlag;
    kept.staleProcess = n.staleProcess;
    kept.staleProcessGone = n.staleProcessGone;
    kept.staleHours = n.staleHours;
  }
  if (n.lastCall > kept.lastCall) {
    kept.lastCall = n.lastCall;
    kept.failedCalls = n.failedCalls;
    kept.lastCallCode = n.lastCallCode;
  }
}

/// Ends the run at a failed read, stamp or close of a packet or flow file.
void FailOn(int err) {
  if (err != kOk) QLN_FATAL(static_cast<std::uint16_t>(err), kSrcOutbound);
}

/// A netmail packet: the mailer sends it as a file, so its size and one file count for the
/// destination's row, beside the files; each of its messages waits for the destination, dated by
/// its date text. A packet that cannot be parsed is one waiting message of the day the file was
/// last changed.
void ReportPacket(const DirectoryWalk& w, const OutboundDir& d, const OutboundEntry& e,
                  const FetchedFile& f, const NodeAddress& dest, const GroupNote& note) {
  if (!ShowOpened(w, Join(d, e.listed), f.openError)) return;
  FailOn(f.readError);
  Text address = FormatNodeAddress(dest);
  LineText line;
  auto tally = [&](std::uint32_t stamp, std::uint32_t messages) {
    HoldEntry& h = TallyMessage(w.hold, dest, stamp, 0, 0);
    h.packetBytes += f.size;
    ++h.packets;
    NoteOutboundFile(w.hold, h, e, messages, note);
    KeepItem(w.hold, h, 'p', e.listed, f.size);
  };
  if (f.status != PacketStatus::kGood) {
    FailOn(f.stampError);
    tally(f.stamp, 1);
    line << " ? " << e.listed << " for " << address << " is no packet that can be read ("
         << PacketStatusText(f.status) << "): counted as one message of " << StampDateText(f.stamp)
         << note.text;
  } else {
    line << " | " << e.listed << " " << FlavourName(e.name.flavour) << " packet for " << address
         << ": ";
    if (f.messages == 0) {
      line << "no messages";
    } else {
      tally(f.oldestStamp, f.messages);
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
/// waits since the flow file was last changed (when the mail was queued). Every file it lists
/// is kept by what it is, so that the same file in an outbound is not taken for one no mailer
/// will send.
void ReportFlowFile(OutboundScan& o, const OutboundDir& d, const OutboundEntry& e,
                    const FetchedFile& f, const NodeAddress& dest, const GroupNote& note) {
  const DirectoryWalk& w = o.walk;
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
    if (send.probe.identified) o.listed.push_back(send.probe.id);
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
    NoteOutboundFile(w.hold, h, e, 0, note);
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

void ReadOutboundDir(OutboundScan& o, OutboundDir& d);

/// "27-Dec-26 14:30": a moment's local date and time as the log writes them; false when the
/// host cannot tell it.
bool MomentText(std::int64_t seconds, std::string& text) {
  LocalTime t;
  if (!LocalTimeOf(seconds, t)) return false;
  text = DateText(t).str() + " " + TimeText(t).str();
  return true;
}

/// The note of a hold flag (".hld") for the log lines of its node's files: ", held by the mailer
/// until 27-Dec-26 14:30 (0118000a.hld)" while the time it holds is to come, nothing once it
/// has passed, and ", held by the mailer (0118000a.hld)" when it holds no time that can be read.
std::string HoldNote(const OutboundScan& o, const FetchedFile& f, const std::string& listed) {
  const std::string unreadable = ", held by the mailer (" + listed + ")";
  std::int64_t until = 0;
  std::string when;
  if (!f.flagThere || !ParseHoldFlag(f.flag, until) || !MomentText(until, when)) return unreadable;
  if (until <= o.now) return std::string();
  return ", held by the mailer until " + when + " (" + listed + ")";
}

/// What a busy flag says of its node: a running session, or, when it is stale, why: the
/// process it names is gone from this host, or it is older than BusyStale hours. A flag gone
/// since the listing (the session ended) says nothing.
void JudgeBusyFlag(const OutboundScan& o, const OutboundDir& d, const FetchedFile& f,
                   const std::string& listed, std::string& running, std::string& stale,
                   GroupNote& note) {
  if (!f.flagThere) return;
  const std::int64_t age = o.now - f.flagModified;
  const std::int64_t hours = age > 0 ? age / 3600 : 0;
  const std::int32_t limit = o.walk.settings.busyStaleHours;
  const bool tooOld = limit > 0 && age > static_cast<std::int64_t>(limit) * 3600;
  if (!f.processGone && !tooOld) {
    if (running.empty()) running = ", a session is running (" + listed + ")";
    note.busy = true;
    return;
  }
  if (!stale.empty()) return;
  const Text old = Counted(static_cast<std::uint64_t>(hours), "hour", "hours");
  stale = f.processGone
              ? ", a stale busy flag (process " + std::to_string(f.flagProcess) + " is gone)"
              : ", a stale busy flag (" + old.str() + " old)";
  MailerFlags& n = note.flags;
  n.staleFlag = HostPath(o.walk.console.machine.fs, Join(d, listed));
  n.staleProcess = f.flagProcess;
  n.staleProcessGone = f.processGone;
  n.staleHours = hours;
}

/// The note of ifcico's call status (".sts"): ", last call 21-Dec-26 10:00 (0118000a.sts)", or
/// with ", failed" and how many failed in a row; nothing when it cannot be read.
std::string CallNote(const FetchedFile& f, const std::string& listed, GroupNote& note) {
  CallStatus status;
  std::string when;
  if (!f.flagThere || !ReadCallStatus(f.flag, status) || status.time <= 0 ||
      !MomentText(status.time, when))
    return std::string();
  MailerFlags& n = note.flags;
  if (status.time <= n.lastCall) return std::string();
  n.lastCall = status.time;
  n.failedCalls = status.failedCalls;
  n.lastCallCode = status.code;
  std::string text = ", last call " + when;
  if (status.code != 0) text += " failed";
  if (status.failedCalls > 0) text += ", " + std::to_string(status.failedCalls) + " in a row";
  return text + " (" + listed + ")";
}

/// Reads a staging directory of ifmail's (NNNNnnnn.opk and the like): each "*.pkt" in it is a
/// packet of the node and of the directory's flavour, read ahead as a directory's packets are;
/// anything else is left alone with a log line.
void ReadStagingDir(OutboundScan& o, const OutboundDir& d, const DosDirectory& parent,
                    const OutboundEntry& e, const NodeAddress& dest, const GroupNote& note) {
  const DirectoryWalk& w = o.walk;
  OutboundDir staged;
  staged.path = Join(d, e.listed);
  staged.separator = d.separator;
  staged.zone = d.zone;
  std::vector<DosListed> listing;
  DosDirectory dir;
  // Opened from the listed directory's handle by the name its listing gave, never through a
  // link that took its place since.
  const int err = DosListEntriesIn(w.console.machine.fs, parent, e.listed, dir, listing);
  if (dir.notDirectory) {
    LogLine(w.console.log, Text(" * ") + staged.path + " left alone: not a directory");
    return;
  }
  if (err != kOk) {
    LogUnlisted(w.console, staged.path, err, dir.missing);
    return;
  }
  std::sort(listing.begin(), listing.end(),
            [](const DosListed& a, const DosListed& b) { return a.name < b.name; });
  std::vector<OutboundEntry> packets;
  for (const DosListed& l : listing) {
    const std::string_view name = l.name;
    const bool pkt = l.kind == ListedKind::kRegular && name.size() > 4 &&
                     name[name.size() - 4] == '.' && LowerChar(name[name.size() - 3]) == 'p' &&
                     LowerChar(name[name.size() - 2]) == 'k' &&
                     LowerChar(name[name.size() - 1]) == 't';
    if (!pkt) {
      LogLine(w.console.log, Text(" * ") + Join(staged, l.name) + " left alone: no mail file");
      continue;
    }
    OutboundEntry p = e;
    p.name.kind = OutboundKind::kPacket;
    p.listed = l.name;
    packets.push_back(std::move(p));
  }
  OutboundListing reads;
  reads.dir = &dir;
  for (const OutboundEntry& p : packets)
    reads.items.push_back(OutboundItem{&p.listed, OutboundKind::kPacket});
  const int threads = reads.items.size() >= kReadAheadFrom ? w.settings.readAheadThreads : 1;
  OutboundAhead ahead;
  StartFetching(ahead, reads, FetchOutboundFile, reads.items.size(), threads, w.console.machine.fs,
                w.settings.readAheadDiskReaders);
  for (const OutboundEntry& p : packets) {
    ReportPacket(w, staged, p, TakeFetched(ahead), dest, note);
    ReleaseFetched(ahead);
  }
}

/// The files of one node or point (entries from to end of the sorted listing), its busy, hold
/// and call status flags noted in the log line of each; each flag, packet and flow file is the
/// next the read-ahead holds (the flags first, and only when there is mail to note them on).
void ReadGroup(OutboundScan& o, const OutboundDir& d, const DosDirectory& dir,
               const std::vector<OutboundEntry>& entries, std::size_t from, std::size_t end,
               OutboundAhead& ahead) {
  const DirectoryWalk& w = o.walk;
  bool mail = false;
  for (std::size_t i = from; i < end; ++i) mail = mail || IsMail(entries[i]);
  if (!mail) return;
  GroupNote note;
  std::string running, stale, hold, call;
  for (std::size_t i = from; i < end; ++i) {
    const OutboundEntry& e = entries[i];
    if (!IsReadFlag(e)) continue;
    const FetchedFile& f = TakeFetched(ahead);
    if (e.name.kind == OutboundKind::kBusy) JudgeBusyFlag(o, d, f, e.listed, running, stale, note);
    if (e.name.kind == OutboundKind::kHold) hold = HoldNote(o, f, e.listed);
    if (e.name.kind == OutboundKind::kStatus) {
      std::string text = CallNote(f, e.listed, note);
      if (!text.empty()) call = text;
    }
    ReleaseFetched(ahead);
  }
  // A running session is said before a stale flag beside it, which it makes no matter.
  note.text = (note.busy ? running : stale) + hold + call;
  if (note.busy) note.flags.staleFlag.clear();
  for (std::size_t i = from; i < end; ++i) {
    const OutboundEntry& e = entries[i];
    if (!IsMail(e)) continue;
    NodeAddress dest{e.zone, e.net, e.node, static_cast<std::uint16_t>(e.point)};
    dest = ThroughPointNet(w.settings, dest);
    if (e.name.kind == OutboundKind::kStaging) {
      ReadStagingDir(o, d, dir, e, dest, note);
      continue;
    }
    const FetchedFile& f = TakeFetched(ahead);
    if (e.name.kind == OutboundKind::kPacket) ReportPacket(w, d, e, f, dest, note);
    if (e.name.kind == OutboundKind::kFlow) ReportFlowFile(o, d, e, f, dest, note);
    ReleaseFetched(ahead);
  }
}

/// Keeps a file of the directory that is no mail file to be judged once every outbound is read.
void KeepCandidate(const OutboundDir& d, const DosDirectory& dir, const DosListed& listed,
                   bool addressed, std::vector<Candidate>& found) {
  Candidate c;
  // One gone since the listing is nothing to say.
  if (DosStatEntry(dir, listed.name, c.status) != kOk || !c.status.regular) return;
  c.path = Join(d, listed.name);
  c.addressed = addressed;
  found.push_back(std::move(c));
}

/// Sorts an entry of a listing into the mail files, flags, point and staging directories; keeps
/// any other file to be judged later, and logs anything else left alone.
void Classify(const DirectoryWalk& w, const OutboundDir& d, const DosDirectory& dir,
              const DosListed& listed, std::vector<OutboundEntry>& entries,
              std::vector<Candidate>& found) {
  OutboundEntry e;
  e.listed = listed.name;
  e.zone = d.zone;
  NodeAddress amiga;
  if (listed.kind == ListedKind::kRegular && !d.points &&
      ReadAmigaName(listed.name, e.name, amiga)) {
    // "Z.N.F.P.ext": the equivalent Binkley-style file of that address, in whatever directory.
    if (e.name.kind == OutboundKind::kNotMail) return;
    if (e.name.kind == OutboundKind::kStaging) return KeepCandidate(d, dir, listed, true, found);
    e.zone = amiga.zone;
    e.net = amiga.net;
    e.node = amiga.node;
    e.point = amiga.point;
    entries.push_back(std::move(e));
    return;
  }
  if (listed.kind == ListedKind::kRegular) {
    e.name = ReadOutboundName(listed.name);
    if (e.name.kind == OutboundKind::kNotMail) return;  // the mailer's own: nothing waits
    const bool point = d.points && e.name.number <= 0xFFFF;
    if (e.name.kind == OutboundKind::kUnknown || e.name.kind == OutboundKind::kStaging ||
        (d.points && !point))
      return KeepCandidate(d, dir, listed, e.name.addressed && (!d.points || point), found);
  } else if (listed.kind == ListedKind::kDirectory) {
    if (!d.points && IsPointDirectory(listed.name, e.net, e.node)) {
      e.pointDirectory = true;
      entries.push_back(std::move(e));
      return;
    }
    e.name = ReadOutboundName(listed.name);
    if (e.name.kind != OutboundKind::kStaging || (d.points && e.name.number > 0xFFFF)) {
      LogLine(w.console.log, Text(" * ") + Join(d, listed.name) + " left alone: no mail file");
      return;
    }
  } else {
    LogLine(w.console.log, Text(" * ") + Join(d, listed.name) + " left alone: no mail file");
    return;
  }
  if (d.points) {
    e.net = d.net;
    e.node = d.node;
    e.point = e.name.number;
  } else {
    e.net = static_cast<std::uint16_t>(e.name.number >> 16);
    e.node = static_cast<std::uint16_t>(e.name.number & 0xFFFF);
  }
  entries.push_back(std::move(e));
}

/// The end of the group that begins at from.
std::size_t GroupEnd(const std::vector<OutboundEntry>& entries, std::size_t from) {
  std::size_t end = from + 1;
  while (end < entries.size() && SameGroup(entries[from], entries[end])) ++end;
  return end;
}

/// Reads one outbound or point directory: its listing sorted by node and point, each node's
/// files, and each point directory after its node's files.
void ReadOutboundDir(OutboundScan& o, OutboundDir& d) {
  const DirectoryWalk& w = o.walk;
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
  if (!d.points && ReadBefore(w.console, o.read, dir, d.path)) return;
  if (!d.points)
    LogLine(w.console.log,
            Text(" x Reading the outbound ") + d.path + " for zone " + NumberToText(d.zone).view());

  std::vector<OutboundEntry> entries;
  std::vector<Candidate> found;
  for (const DosListed& listed : listing) Classify(w, d, dir, listed, entries, found);
  std::sort(entries.begin(), entries.end(), [](const OutboundEntry& a, const OutboundEntry& b) {
    return OrderKey(a) < OrderKey(b);
  });
  // The files to be judged by name, so that the log is the same on every file system.
  std::sort(found.begin(), found.end(),
            [](const Candidate& a, const Candidate& b) { return a.path < b.path; });
  for (Candidate& c : found) o.candidates.push_back(std::move(c));

  // The flags, packets and flow files are opened, read and closed, and the files the flow files
  // list looked up, ahead of the scan on worker threads, in the order the scan takes them: per
  // node with mail, its flags, then its packets and flow files. The scan does everything that
  // shows (screen, log, tally) as it takes each, and the point and staging directories in
  // between, so that the run is the same with any number of threads. A directory of a few is
  // read on the scan's own thread, each file as it is taken.
  OutboundListing reads;
  reads.dir = &dir;
  for (std::size_t from = 0; from < entries.size();) {
    if (entries[from].pointDirectory) {
      ++from;
      continue;
    }
    const std::size_t end = GroupEnd(entries, from);
    bool mail = false;
    for (std::size_t i = from; i < end; ++i) mail = mail || IsMail(entries[i]);
    for (std::size_t i = from; i < end && mail; ++i)
      if (IsReadFlag(entries[i]))
        reads.items.push_back(OutboundItem{&entries[i].listed, entries[i].name.kind});
    for (std::size_t i = from; i < end; ++i) {
      const OutboundKind kind = entries[i].name.kind;
      if (kind == OutboundKind::kPacket || kind == OutboundKind::kFlow)
        reads.items.push_back(OutboundItem{&entries[i].listed, kind});
    }
    from = end;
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
      ReadOutboundDir(o, points);
      ++from;
      continue;
    }
    const std::size_t end = GroupEnd(entries, from);
    ReadGroup(o, d, dir, entries, from, end, ahead);
    from = end;
  }
}

/// Judges the files kept while the outbounds were read, now that every flow file is read: one a
/// flow file lists is counted through it and says nothing; one changed in the last
/// kStuckAfterSeconds may be a bundle whose flow-file line is yet to come, and is only left
/// alone; any other is a file no mailer will send.
void JudgeCandidates(OutboundScan& o, std::vector<StuckFile>& stuck) {
  const DirectoryWalk& w = o.walk;
  std::sort(o.listed.begin(), o.listed.end());
  for (const Candidate& c : o.candidates) {
    if (std::binary_search(o.listed.begin(), o.listed.end(), c.status.id)) continue;
    const std::int64_t changed = std::max(c.status.modified, c.status.changed);
    if (o.now - changed < kStuckAfterSeconds) {
      LogLine(w.console.log, Text(" * ") + c.path + " left alone: no mail file");
      continue;
    }
    StuckFile f;
    f.path = c.path;
    f.hostPath = HostPath(w.console.machine.fs, c.path);
    f.bytes = c.status.size;
    f.modified = c.status.modified;
    f.why = c.addressed ? StuckWhy::kNotListed : StuckWhy::kNoAddress;
    LocalTime t;
    const std::string date = LocalTimeOf(f.modified, t) ? DateText(t).str() : std::string("?");
    LogLine(w.console.log,
            Text(" ? No mailer will send ") + c.path + ": " + StuckWhyText(f.why) + " (" +
                Counted(static_cast<std::uint64_t>(f.bytes), "byte", "bytes").view() + ", " + date +
                ")");
    stuck.push_back(std::move(f));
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

std::string_view StuckWhyText(StuckWhy why) {
  return why == StuckWhy::kNoAddress ? "its name gives no address" : "no flow file lists it";
}

void ScanOutbound(Console& con, const ScanSettings& s, HoldTable& hold,
                  std::vector<StuckFile>& stuck) {
  OutboundScan o{DirectoryWalk{con, s, hold}, SecondsSince1970(Now(con.machine.clock)), {}, {}, {}};
  const DirectoryWalk& w = o.walk;
  // The directories read, by device and inode (o.read): a directory that two lines reach (a
  // second outbound beside the first, named as its zone directory, or the same one through a link
  // or a bind mount) is read once.
  for (const OutboundSetting& line : w.settings.outbounds) {
    const std::uint16_t zone = line.zone != 0 ? line.zone : w.settings.own.zone;
    DosDirectory holder;  // the zones' directories are opened from it
    for (OutboundDir& d : ZoneDirectories(w, BaseOf(line.dir.view()), zone, holder)) {
      if (d.notDirectory) {
        LogLine(w.console.log, Text(" * ") + d.path + " left alone: not a directory");
        continue;
      }
      ReadOutboundDir(o, d);
    }
  }
  JudgeCandidates(o, stuck);
}

}  // namespace qln
