// The netmail scan: every stored message of the netmail directory read, its attached files
// sized, and what waits tallied per destination.
#include "report/scan.h"

#include <memory>
#include <string>
#include <vector>

#include "console/errors.h"
#include "console/failures.h"
#include "console/runlog.h"
#include "dosfs/dosfs.h"
#include "host/read_ahead.h"
#include "msgbase/header.h"
#include "msgbase/reader.h"
#include "msgbase/stamp.h"
#include "report/hold_table.h"
#include "report/run_lock.h"
#include "report/run_state.h"
#include "util/line_text.h"
#include "util/numbers.h"

namespace qln {

namespace {

/// The most words a stored subject holds: 71 characters, a word and a blank each.
constexpr int kMaxSubjectWords = 36;

/// "\" appended when missing, then upper-cased: the form every later use of the directory takes.
void PrepareNetmailDir(Text& dir) {
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  dir = UpperCase(dir);
}

/// A subject ended by a control character (a CR left by the editor) loses that one character.
void TrimSubject(Text& subject) {
  if (!subject.empty() && static_cast<unsigned char>(subject.back()) < 32) --subject.length;
}

/// Whether the files a message names count: a file attach from the configured sender, or from
/// anyone when that is "ALL".
bool AttachesCount(const Text& sender, std::uint16_t attributes, const Text& fromName) {
  return (attributes & attr::File) != 0 &&
         (sender == std::string_view("ALL") || sender == UpperCase(fromName));
}

/// One listed message as fetched ahead of the scan: what opening and reading it gave, its
/// decoded values and, for a file attach whose files count, what sizing each word of its
/// subject found.
struct FetchedMessage {
  FetchResult result;
  DecodedMessage decoded;
  std::uint32_t stamp = 0;      ///< its date text packed
  bool attachesProbed = false;  ///< the files of the subject were looked up
  std::uint8_t words = 0;       ///< how many words of the subject were looked up
  AttachProbe attach[kMaxSubjectWords];
};

/// The room one fetching thread works in: the bytes of the message it reads, their line slots,
/// and a file layer of its own for the lookups of attached files, which holds their directories
/// open while the scan runs.
struct FetchRoom {
  ReadBuffer buffer;
  LineSlots slots;
  DosFs fs;
};

/// What the fetches of one scan share. Nothing here changes while the read-ahead runs, except
/// each thread's own room and the slots the read-ahead hands out.
struct ScanAhead {
  const DosDirectory* dir = nullptr;
  const std::vector<std::string>* names = nullptr;  ///< the listing, in the directory's order
  const Text* attachSender = nullptr;
  std::unique_ptr<FetchRoom[]> rooms;  ///< one per fetching thread, the consumer's last
  std::vector<FetchedMessage> slots;  ///< the read-ahead's window
};

/// Fetches listed message item into its slot: opens, reads and decodes it, and looks up the
/// files it attaches, without writing anything anywhere (the scan reports it all when it takes
/// it).
void FetchListed(void* context, std::size_t item, std::size_t slot, int worker) {
  ScanAhead& ahead = *static_cast<ScanAhead*>(context);
  FetchedMessage& f = ahead.slots[slot];
  FetchRoom& room = ahead.rooms[static_cast<std::size_t>(worker)];
  f.result = FetchStoredMessage(*ahead.dir, (*ahead.names)[item], room.buffer);
  f.attachesProbed = false;
  f.words = 0;
  if (f.result.openError != kOk || f.result.readError != kOk) return;
  DecodeStoredMessage(room.buffer, room.slots, f.decoded);
  const MessageSummary& m = f.decoded.summary;
  f.stamp = PackMessageDate(m.dateText);
  if (!AttachesCount(*ahead.attachSender, m.attributes, m.fromName)) return;
  Text subject = m.subject;
  TrimSubject(subject);
  DosFs& fs = room.fs;
  int words = WordCount(subject);
  if (words > kMaxSubjectWords) words = kMaxSubjectWords;  // the rest are looked up when taken
  f.attachesProbed = true;
  f.words = static_cast<std::uint8_t>(words);
  for (int w = 1; w <= words; ++w)
    f.attach[w - 1] = ProbeAttachedFile(fs, ExtractWords(subject, static_cast<std::uint8_t>(w), 1));
}

/// A worker thread ends: the directories its file layer holds open are closed on it, where they
/// were opened.
void EndFetching(void* context, int worker) {
  DosReleaseDirectories(
      static_cast<ScanAhead*>(context)->rooms[static_cast<std::size_t>(worker)].fs);
}

/// Tallies the message just taken, whose file is named name in the netmail directory, with
/// what the fetch found of its attached files.
void ScanMessage(Run& run, std::string_view name, const FetchedMessage& fetched) {
  MessageSummary& m = run.reader.summary;
  std::int64_t attachBytes = 0;
  std::uint32_t attachFiles = 0;

  TrimSubject(m.subject);
  if (fetched.attachesProbed) {
    std::uint8_t words = WordCount(m.subject);
    for (int w = 1; w <= words; ++w) {
      Text word = ExtractWords(m.subject, static_cast<std::uint8_t>(w), 1);
      // Words beyond those the fetch looked up are looked up now.
      const AttachProbe probe = w <= fetched.words
                                    ? fetched.attach[w - 1]
                                    : ProbeAttachedFile(run.console.machine.fs, word);
      ReportAttachedFile(run, name, word, probe, attachBytes, attachFiles);
    }
  }

  if (IsSent(m.attributes)) return;

  NodeAddress dest;
  dest.zone = static_cast<std::uint16_t>(m.kludgeZone);
  dest.net = m.toNet;
  dest.node = m.toNode;
  dest.point = static_cast<std::uint16_t>(m.kludgePoint);
  dest = ThroughPointNet(run, dest);
  TallyMessage(run.hold, dest, fetched.stamp, attachBytes, attachFiles);
}

}  // namespace

AttachProbe ProbeAttachedFile(DosFs& fs, std::string_view path) {
  // The file is looked at only to learn whether the mail software could send it and how big it
  // is: only a regular file that may be opened for reading counts, and nothing is opened or
  // changed. A file whose permission bits let nobody write it is read-only, whoever runs the
  // program.
  AttachProbe probe;
  bool readOnly = false;
  probe.openError = DosLookAtRegular(fs, path, probe.size, readOnly);
  if (probe.openError == kOk && readOnly) probe.openError = kAccessDenied;
  return probe;
}

void ReportAttachedFile(Run& run, std::string_view owner, std::string_view path,
                        const AttachProbe& probe, std::int64_t& bytes, std::uint32_t& files) {
  RunLog& log = run.console.log;
  if (LogWrites(log)) LogLine(log, Text(" \xfe Searching for ") + path);
  if (probe.openError != kOk) {
    if (LogWrites(log))
      LogLine(log, Text(" - ") + owner + " - Unable to access " + path + " (" +
                       ErrorTextFor(run.console.machine.fs, probe.openError).view() + ")");
    return;
  }
  bytes += probe.size;
  ++files;
  if (LogWrites(log))
    LogLine(log, Text(" * ") + path + " found, size = " + NumberToText(probe.size).view());
}

NodeAddress ThroughPointNet(const Run& run, const NodeAddress& dest) {
  // A message to the point net is for a point of this system: own zone, net and node, with
  // the message's node number as the point.
  if (run.pointNet > 0 && dest.net == run.pointNet) {
    const NodeAddress& own = run.addresses.address[0];
    return NodeAddress{own.zone, own.net, own.node, dest.node};
  }
  return dest;
}

void ScanNetmail(Run& run) {
  Text& dir = run.settings.netmailDir;
  PrepareNetmailDir(dir);
  LockNetmail(run);

  // The directory is read once and held open; each listed file is then opened by the name the
  // listing gave, relative to it, so that case twins are each read once and a file that went
  // away meanwhile is only that file missed. The file layer lists "*.MSG" without regard to
  // case, so the lower-case "*.msg" files that FidoNet software on Linux writes are found too.
  // A missing directory lists nothing.
  std::vector<std::string> names;
  DosDirectory listed;
  struct Closer {
    DosDirectory& dir;
    ~Closer() { DosCloseDirectory(dir); }
  } closer{listed};
  int err = DosListDirectory(run.console.machine.fs, dir, "*.MSG", listed, names);
  if (err != kOk) {
    Text error = ErrorTextFor(run.console.machine.fs, err);
    ReportFailure(run.console.failures, dir, error);
    // A directory that is there but cannot be read may hold waiting messages: the screen and the
    // log say so instead of reporting an empty directory.
    if (!listed.missing) {
      run.netmailFailure = Text("Error ") + NumberToText(err).view() + " reading " + dir.view() +
                           " (" + error.view() + ")";
      LogLine(run.console.log, Text(" x ") + run.netmailFailure);
    }
  }
  // Under the lock no other run writes here: what a killed run left half-written goes.
  if (err == kOk) DosRemoveStaleTemporaries(run.console.machine.fs, dir);

  // The messages are opened and read, and their attached files looked up, ahead of the scan on
  // worker threads; the scan takes them strictly in the directory's order and does everything
  // that shows (screen, log, tally) as it takes each, so the run is the same with any number of
  // workers. The read-ahead is declared last: whatever ends the scan, its workers have stopped
  // before the directory and the slots they use go.
  ScanAhead ahead;
  ahead.dir = &listed;
  ahead.names = &names;
  ahead.attachSender = &run.settings.attachSender;
  const int threads = run.readAheadThreads;
  const std::size_t window = ReadAheadWindow(threads);
  ahead.slots.resize(window);
  const std::size_t rooms = threads > 1 ? static_cast<std::size_t>(threads) : 1;
  ahead.rooms = std::make_unique<FetchRoom[]>(rooms);
  for (std::size_t r = 0; r < rooms; ++r) DosTakeCurrentDirectory(ahead.rooms[r].fs);
  ReadAhead readAhead;
  StartReadAhead(readAhead, names.size(), threads, window, FetchListed, &ahead, EndFetching);

  for (std::size_t i = 0; i < names.size(); ++i) {
    const FetchedMessage& fetched = ahead.slots[TakeItem(readAhead)];
    ++run.messageFilesFound;
    // The name in capitals, and the directory with it, as texts would hold them.
    LineText name;
    name << names[i];
    for (std::size_t c = 0; c < name.length; ++c) name.bytes[c] = UpperChar(name.bytes[c]);
    LineText path;
    path << dir.view() << name.view();
    if (TakeDecodedMessage(run.console, run.reader, path.view(), fetched.result, fetched.decoded) ==
        0)
      ScanMessage(run, name.view(), fetched);
    ReleaseItem(readAhead);
  }
}

}  // namespace qln
