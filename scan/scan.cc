// The netmail scan: every stored message of the netmail directory read, its attached files
// sized, and what waits tallied per destination.
#include "scan/scan.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "console/console.h"
#include "console/errors.h"
#include "console/failures.h"
#include "console/runlog.h"
#include "dosfs/doslist.h"
#include "msgbase/header.h"
#include "msgbase/reader.h"
#include "msgbase/stamp.h"
#include "scan/fetch_ahead.h"
#include "scan/hold_table.h"
#include "scan/scan_settings.h"
#include "scan/scan_tally.h"
#include "util/line_text.h"
#include "util/numbers.h"

namespace qln {

namespace {

/// The most words a stored subject holds: 71 characters, a word and a blank each.
constexpr int kMaxSubjectWords = 36;

/// The bytes of a stored subject.
constexpr std::size_t kSubjectBytes = hdr::dateText - hdr::subject;
static_assert(kSubjectBytes <= 2 * kMaxSubjectWords,
              "every word of a subject has its look in the fetched message");

/// The subject without the control character that may end it (a CR left by the editor).
std::string_view TrimmedSubject(const Text& subject) {
  std::string_view s = subject.view();
  if (!s.empty() && static_cast<unsigned char>(s.back()) < 32) s.remove_suffix(1);
  return s;
}

/// One listed message as fetched ahead of the scan: what opening and reading it gave, what the
/// scan's thread takes of its decoded values (no more, so that little passes between the
/// threads) and, for a file attach whose files count, its subject and what sizing each word of
/// it found.
struct FetchedMessage {
  FetchResult result;
  DecodedMessage decoded;
  std::uint32_t stamp = 0;      ///< its date text packed
  bool attachesProbed = false;  ///< the files of the subject were looked up
  std::uint8_t words = 0;       ///< how many words the subject has, each looked up
  std::uint8_t subjectLength = 0;
  char subject[kSubjectBytes];  ///< the trimmed subject, when its files were looked up
  AttachProbe attach[kMaxSubjectWords];
  LineText name;  ///< the listed name as texts hold it
  LineText path;  ///< the directory and the name, as the screen and log show them
};

/// The most attached-file paths one fetching thread keeps what it found of.
constexpr std::size_t kMostProbedPaths = 4096;

/// Hashes a path as a string or a view of one, so that a path is looked up without a copy.
struct PathHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view path) const {
    return std::hash<std::string_view>{}(path);
  }
};

/// What looking at each attached file found, by the path as the subject names it. A run is a
/// snapshot: a file named by several messages counts for each what one look at it found. Each
/// fetching thread keeps what it found, so as not to look again; the scan's thread keeps, for the
/// whole netmail scan, what the first message in the directory's order that names the path
/// found, and every later one counts that, whichever thread fetched it and whatever its own look
/// found.
using ProbedPaths = std::unordered_map<std::string, AttachProbe, PathHash, std::equal_to<>>;

/// The scratch one fetching thread reads a message in: the reader's records (its bytes, their
/// line slots, its values), and what it found of the attached files it looked at.
struct MessageScratch {
  MessageReader reader;
  ProbedPaths probed;
};

/// What looking at the attached file path finds, looked at the first time the thread meets it.
AttachProbe ProbeOnce(MessageScratch& scratch, DosFs& fs, std::string_view path) {
  if (auto found = scratch.probed.find(path); found != scratch.probed.end()) return found->second;
  const AttachProbe probe = ProbeAttachedFile(fs, path);
  if (scratch.probed.size() < kMostProbedPaths) scratch.probed.emplace(std::string(path), probe);
  return probe;
}

/// The names of a listing in its order, where the fetches find them while the listing still adds
/// to them: views of the names where the listing keeps them (DosDirectory::names), in blocks that
/// never move, each twice the one before, found through a table that never moves.
struct ListedNames {
  static constexpr int kFirstBits = 12;  ///< the first block holds 2^kFirstBits names
  static constexpr int kBlocks = 48;
  std::unique_ptr<std::string_view[]> blocks[kBlocks];
  std::size_t count = 0;
};

/// Where name number i of the names lies: its block, and its place in it.
std::string_view& NameAt(ListedNames& names, std::size_t i) {
  const std::size_t at = i + (std::size_t{1} << ListedNames::kFirstBits);
  const int block = std::bit_width(at) - 1 - ListedNames::kFirstBits;
  return names.blocks[block][at - (std::size_t{1} << (block + ListedNames::kFirstBits))];
}

std::string_view NameAt(const ListedNames& names, std::size_t i) {
  return NameAt(const_cast<ListedNames&>(names), i);
}

/// What the fetches of one scan read. Only the names grow while the read-ahead runs, each put in
/// place before the fetches are told of it.
struct NetmailListing {
  const DosDirectory* dir = nullptr;
  const ListedNames* names = nullptr;  ///< the listing, in the directory's order
  const Text* attachSender = nullptr;
  std::string_view dirText;  ///< the directory as texts hold it, ended by its separator
  bool hostDir = false;      ///< given as an absolute host path: names as the host has them
  bool logLines = false;     ///< the run log is written: each message's lines are made ahead
};

/// Fetches listed message item into its slot: opens, reads and decodes it, and looks up the
/// files it attaches through fs, without writing anything anywhere (the scan reports it all when
/// it takes it).
void FetchListed(const NetmailListing& listing, std::size_t item, MessageScratch& scratch,
                 DosFs& fs, FetchedMessage& f) {
  const std::string_view listed = NameAt(*listing.names, item);
  // The name in capitals, and the directory with it, as texts would hold them; in a directory
  // given as an absolute host path, the name as the host has it.
  f.name.length = 0;
  f.name << listed;
  if (!listing.hostDir)
    for (std::size_t c = 0; c < f.name.length; ++c) f.name.bytes[c] = UpperChar(f.name.bytes[c]);
  f.path.length = 0;
  f.path << listing.dirText << f.name.view();
  f.result = FetchStoredMessage(*listing.dir, listed, scratch.reader.buffer);
  f.attachesProbed = false;
  f.words = 0;
  f.subjectLength = 0;
  f.decoded.logLinesMade = false;
  if (f.result.openError != kOk || f.result.readError != kOk) return;
  DecodeStoredMessage(scratch.reader, f.decoded);
  if (listing.logLines) MakeMessageLogLines(f.path.view(), f.decoded);
  const MessageSummary& m = scratch.reader.summary;
  f.stamp = PackMessageDate(m.dateText);
  if (!AttachesCount(*listing.attachSender, m.route.attributes, m.fromName)) return;
  const std::string_view subject = TrimmedSubject(m.subject);
  std::copy(subject.begin(), subject.end(), f.subject);
  f.subjectLength = static_cast<std::uint8_t>(subject.size());
  const int words = WordCount(subject);
  f.attachesProbed = true;
  f.words = static_cast<std::uint8_t>(words);
  for (int w = 1; w <= words; ++w)
    f.attach[w - 1] =
        ProbeOnce(scratch, fs, ExtractWords(subject, static_cast<std::uint8_t>(w), 1).view());
}

/// Tallies the message just taken, whose file is named name in the netmail directory, from what
/// the fetch left in its slot: where it goes, its stamp, its attached files.
void ScanMessage(Console& con, const ScanSettings& s, ScanTally& tally, ProbedPaths& counted,
                 std::string_view name, const FetchedMessage& fetched) {
  const MessageRoute& m = fetched.decoded.route;
  std::int64_t attachBytes = 0;
  std::uint32_t attachFiles = 0;
  std::vector<FoundFile> found;

  if (fetched.attachesProbed) {
    const std::string_view subject(fetched.subject, fetched.subjectLength);
    for (int w = 1; w <= fetched.words; ++w) {
      Text word = ExtractWords(subject, static_cast<std::uint8_t>(w), 1);
      // A path an earlier message named counts as it did there; any other as the fetch found it.
      auto earlier = counted.find(word.view());
      if (earlier == counted.end())
        earlier = counted.emplace(std::string(word.view()), fetched.attach[w - 1]).first;
      ReportAttachedFile(con, name, word, earlier->second, attachBytes, attachFiles,
                         tally.hold.keepItems ? &found : nullptr);
    }
  }

  if (IsSent(m.attributes)) return;

  NodeAddress dest;
  dest.zone = static_cast<std::uint16_t>(m.kludgeZone);
  dest.net = m.toNet;
  dest.node = m.toNode;
  dest.point = static_cast<std::uint16_t>(m.kludgePoint);
  dest = ThroughPointNet(s, dest);
  HoldEntry& e = TallyMessage(tally.hold, dest, fetched.stamp, attachBytes, attachFiles);
  KeepFoundFiles(tally.hold, e, found);
  ++e.messages;
  e.sources |= kFromNetmail;
}

using NetmailAhead = FetchAhead<NetmailListing, MessageScratch, FetchedMessage>;

/// The names come in fewest this many at a time to the fetches, so that the workers waiting for
/// them are not woken for each.
constexpr std::size_t kPublishedNames = 32;

/// The listing being read: where its names go, and the read-ahead that fetches them meanwhile.
struct Publishing {
  ListedNames* names;
  NetmailAhead* ahead;
};

/// Keeps the next name of the listing, and tells the fetches of the names kept so far. The name
/// itself stays where the listing keeps it, in place before it is told of.
void KeepName(void* context, std::string_view name) {
  auto& p = *static_cast<Publishing*>(context);
  ListedNames& names = *p.names;
  const std::size_t at = names.count + (std::size_t{1} << ListedNames::kFirstBits);
  const int block = std::bit_width(at) - 1 - ListedNames::kFirstBits;
  if (!names.blocks[block])
    names.blocks[block] =
        std::make_unique<std::string_view[]>(std::size_t{1} << (block + ListedNames::kFirstBits));
  NameAt(names, names.count) = name;
  ++names.count;
  if (names.count % kPublishedNames == 0) PublishItems(p.ahead->readAhead, names.count);
}

}  // namespace

void PrepareNetmailDir(Text& dir) {
  if (IsHostDirectory(dir.view())) {
    if (dir.back() != '/') dir += '/';
    return;
  }
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  dir = UpperCase(dir);
}

bool AttachesCount(const Text& sender, std::uint16_t attributes, const Text& fromName) {
  return (attributes & attr::File) != 0 &&
         (sender == std::string_view("ALL") || sender == UpperCase(fromName));
}

bool IsHostDirectory(std::string_view dir) { return !dir.empty() && dir[0] == '/'; }

AttachProbe ProbeAttachedFile(DosFs& fs, std::string_view path) {
  // The file is looked at only to learn whether the mail software could send it and how big it
  // is: only a regular file that may be opened for reading counts, and nothing is opened or
  // changed. A file whose permission bits let nobody write it is read-only, whoever runs the
  // program.
  AttachProbe probe;
  bool readOnly = false;
  probe.openError = DosLookAtRegular(fs, path, probe.size, readOnly, probe.id);
  probe.identified = probe.id.inode != 0;
  if (probe.openError == kOk && readOnly) probe.openError = kAccessDenied;
  return probe;
}

void ReportAttachedFile(Console& con, std::string_view owner, std::string_view path,
                        const AttachProbe& probe, std::int64_t& bytes, std::uint32_t& files,
                        std::vector<FoundFile>* found) {
  RunLog& log = con.log;
  if (LogWrites(log)) LogLine(log, Text(" \xfe Searching for ") + path);
  if (probe.openError != kOk) {
    if (LogWrites(log))
      LogLine(log, Text(" - ") + owner + " - Unable to access " + path + " (" +
                       ErrorTextFor(con, probe.openError).view() + ")");
    return;
  }
  bytes += probe.size;
  ++files;
  if (found != nullptr) found->push_back({std::string(path), probe.size});
  if (LogWrites(log))
    LogLine(log, Text(" * ") + path + " found, size = " + NumberToText(probe.size).view());
}

NodeAddress ThroughPointNet(const ScanSettings& s, const NodeAddress& dest) {
  // A message to the point net is for a point of this system: own zone, net and node, with
  // the message's node number as the point.
  if (s.pointNet > 0 && dest.net == s.pointNet) {
    const NodeAddress& own = s.own;
    return NodeAddress{own.zone, own.net, own.node, dest.node};
  }
  return dest;
}

void ScanNetmail(Console& con, ScanSettings& s, ScanTally& tally) {
  Text& dir = s.netmailDir;
  PrepareNetmailDir(dir);

  // The directory is read once and held open; each listed file is then opened by the name the
  // listing gave, relative to it, so that case twins are each read once and a file that went
  // away meanwhile is only that file missed. The file layer lists "*.MSG" without regard to
  // case, so the lower-case "*.msg" files that FidoNet software on Linux writes are found too.
  // A missing directory lists nothing.
  //
  // The messages are opened and read, and their attached files looked up, on worker threads as
  // the listing gives their names; the scan takes them once the listing has ended, strictly in
  // the directory's order, and does everything that shows (screen, log, tally) as it takes each,
  // so the run is the same with any number of workers, and a listing that fails part way shows
  // only its failure, as one that fails at once: what was fetched of it is dropped unseen.
  ListedNames names;
  DosDirectory listed;
  NetmailListing listing{
      &listed,           &names, &s.attachSender, dir.view(), IsHostDirectory(dir.view()),
      LogWrites(con.log)};
  NetmailAhead ahead;
  int err = DosOpenListing(con.machine.fs, dir, listed);
  if (err == kOk) {
    StartFetchingGrowing(ahead, listing, FetchListed, s.readAheadThreads, con.machine.fs,
                         s.readAheadDiskReaders);
    Publishing publishing{&names, &ahead};
    err = DosReadListing(con.machine.fs, listed, "*.MSG", KeepName, &publishing);
    if (err == kOk) {
      PublishItems(ahead.readAhead, names.count);
      EndItems(ahead.readAhead);
    } else {
      StopReadAhead(ahead.readAhead);
      DosCloseDirectory(listed);
      names.count = 0;
    }
  }
  if (err != kOk) {
    Text error = ErrorTextFor(con, err);
    ReportFailure(con.failures, dir, PathErrorText(con, dir.view(), err));
    // A directory that is there but cannot be read may hold waiting messages: the screen and the
    // log say so instead of reporting an empty directory.
    if (!listed.missing) {
      tally.netmailFailure = Text("Error ") + NumberToText(err).view() + " reading " + dir.view() +
                             " (" + error.view() + ")";
      LogLine(con.log, Text(" x ") + tally.netmailFailure);
    }
  }

  ProbedPaths counted;  // what each attached path counts for, in the whole run
  for (std::size_t i = 0; i < names.count; ++i) {
    const FetchedMessage& fetched = TakeFetched(ahead);
    ++tally.messageFilesFound;
    if (TakeDecodedMessage(con, fetched.path.view(), fetched.result, fetched.decoded) == 0)
      ScanMessage(con, s, tally, counted, fetched.name.view(), fetched);
    ReleaseFetched(ahead);
  }
}

}  // namespace qln
