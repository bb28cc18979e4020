// The file boxes: every regular file in a node's box waits for that node, sized as an attached
// file is (looked at, never opened) and dated by its status change, when it was put there. The
// boxes belong to the mailer: they are only listed, never changed.
#include "scan/file_box.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "console/console.h"
#include "console/runlog.h"
#include "dosfs/doserror.h"
#include "dosfs/dosfile.h"
#include "dosfs/doslist.h"
#include "dosfs/dospath.h"
#include "msgbase/outbound_name.h"
#include "msgbase/reader.h"
#include "scan/directory_walk.h"
#include "scan/fetch_ahead.h"
#include "scan/hold_table.h"
#include "scan/outbound_log.h"
#include "scan/scan.h"
#include "scan/scan_settings.h"
#include "util/line_text.h"

namespace qln {

namespace {

/// The fewest files of one box that are looked at ahead on worker threads.
constexpr std::size_t kReadAheadFrom = 32;

/// One box: where it is, whose files it holds and their flavour.
struct FileBox {
  std::string path;  ///< as shown in the log
  char separator = '\\';
  std::string name;  ///< how the log lines name it: its directory's name, or its path
  NodeAddress address;
  char flavour = 'o';
  bool configured = false;  ///< named by a FileBox line, not found in a FileBoxes directory
  /// The FileBoxes directory whose listing named it, opened from there by that name (never by
  /// its path again); null for a FileBox line's box, opened by its path.
  const DosDirectory* parent = nullptr;
};

/// What the look-ups over one box read: the box held open and the names of its regular files.
struct BoxListing {
  const DosDirectory* dir = nullptr;
  std::vector<const std::string*> names;
};

/// A box file as it was looked at ahead of the scan.
struct FetchedBoxFile {
  AttachProbe probe;
  std::uint32_t stamp = 0;  ///< its status change
};

/// The look-ups need no scratch of their own.
struct NoScratch {};

void LookAtBoxFile(const BoxListing& listing, std::size_t item, NoScratch&, DosFs&,
                   FetchedBoxFile& f) {
  f = FetchedBoxFile{};
  f.probe.openError = DosLookAtEntry(*listing.dir, *listing.names[item], f.probe.size, f.stamp);
}

/// Reads one box: a log line for the box, one for each file (as for an attached file) and each
/// entry left alone, then the box's line; its counted files wait for its address since the
/// oldest of them was put there.
void ReadBox(const DirectoryWalk& w, const FileBox& box, std::vector<DosDirectoryId>& read) {
  DosDirectory dir;
  std::vector<DosListed> listing;
  // A box swapped for a link since its FileBoxes directory was listed is left alone, never read
  // through the link.
  const int err =
      box.parent != nullptr
          ? DosListEntriesIn(w.console.machine.fs, *box.parent, box.name, dir, listing, true)
          : DosListEntries(w.console.machine.fs, box.path, dir, listing, true);
  if (dir.notDirectory) {
    LogLine(w.console.log, Text(" * ") + box.path + " left alone: no file box");
    return;
  }
  // A directory that two lines reach (a FileBox line for a box of a FileBoxes directory, a link
  // to a box) is read once: the same directory by device and inode.
  if (err == kOk && ReadBefore(w.console, read, dir, box.path)) return;
  if (err != kOk) {
    LogUnlisted(w.console, box.path, err, dir.missing);
    // A box its FileBox line names that is not there is most often a typo in that line: files
    // put in the real one would go uncounted. The boxes a FileBoxes directory holds were listed.
    if (dir.missing && box.configured) ReportMissing(w.console, box.path, "a file box");
    return;
  }
  const NodeAddress dest = ThroughPointNet(w.settings, box.address);
  const Text address = FormatNodeAddress(dest);
  ShowReading(w.console, box.path);
  LogLine(w.console.log, Text(" x Reading the file box ") + box.path + " for " + address.view());

  // Regular files by name, so that the log is the same on every file system; anything else
  // (a subdirectory, a hidden file, a link, a FIFO, a device) is left alone.
  std::sort(listing.begin(), listing.end(),
            [](const DosListed& a, const DosListed& b) { return a.name < b.name; });
  BoxListing reads;
  reads.dir = &dir;
  for (const DosListed& e : listing) {
    if (e.kind == ListedKind::kRegular && e.name[0] != '.') reads.names.push_back(&e.name);
  }
  const int threads = reads.names.size() >= kReadAheadFrom ? w.settings.readAheadThreads : 1;
  FetchAhead<BoxListing, NoScratch, FetchedBoxFile> ahead;
  StartFetching(ahead, reads, LookAtBoxFile, reads.names.size(), threads, w.console.machine.fs,
                w.settings.readAheadDiskReaders);

  std::int64_t bytes = 0;
  std::uint32_t files = 0, oldest = 0;
  std::vector<FoundFile> found;
  for (const DosListed& e : listing) {
    const std::string path = JoinPath(box.path, box.separator, e.name);
    if (e.kind != ListedKind::kRegular || e.name[0] == '.') {
      LogLine(w.console.log, Text(" * ") + path + " left alone: not a file to send");
      continue;
    }
    const FetchedBoxFile& f = TakeFetched(ahead);
    const std::uint32_t before = files;
    ReportAttachedFile(w.console, box.name, path, f.probe, bytes, files,
                       w.hold.keepItems ? &found : nullptr);
    if (files > before && (before == 0 || f.stamp < oldest)) oldest = f.stamp;
    ReleaseFetched(ahead);
  }

  LineText line;
  line << " | " << box.name << " " << FlavourName(box.flavour) << " file box for " << address
       << ": ";
  if (files == 0) {
    line << "nothing to send";
  } else {
    HoldEntry& h = TallyMessage(w.hold, dest, oldest, bytes, files);
    KeepFoundFiles(w.hold, h, found);
    h.sources |= kFromFileBox;
    h.flavours |= FlavourBitOf(box.flavour);
    line << Counted(files, "file", "files") << ", "
         << Counted(static_cast<std::uint64_t>(bytes), "byte", "bytes") << ", the oldest of "
         << StampDateText(oldest);
  }
  LogLine(w.console.log, line.view());
}

/// The boxes of one FileBoxes directory, by address and flavour; its other entries are left
/// alone with a log line each.
std::vector<FileBox> BoxesIn(const DirectoryWalk& w, const std::string& path, DosDirectory& dir) {
  std::vector<DosListed> listing;
  std::vector<FileBox> boxes;
  const int err = DosListEntries(w.console.machine.fs, path, dir, listing, true);
  if (err != kOk) {
    LogUnlisted(w.console, path, err, dir.missing);
    if (dir.missing) ReportMissing(w.console, path, "a file boxes directory");
    return boxes;
  }
  LogLine(w.console.log, Text(" x Reading the file boxes ") + path);
  const char separator = SeparatorOf(path);
  std::sort(listing.begin(), listing.end(),
            [](const DosListed& a, const DosListed& b) { return a.name < b.name; });
  for (const DosListed& e : listing) {
    FileBox box;
    if (e.kind != ListedKind::kDirectory || !ReadBoxName(e.name, box.address, box.flavour)) {
      LogLine(w.console.log,
              Text(" * ") + JoinPath(path, separator, e.name) + " left alone: no file box");
      continue;
    }
    box.path = JoinPath(path, separator, e.name);
    box.separator = separator;
    box.name = e.name;
    box.parent = &dir;
    boxes.push_back(std::move(box));
  }
  std::stable_sort(boxes.begin(), boxes.end(), [](const FileBox& a, const FileBox& b) {
    return std::tie(a.address.zone, a.address.net, a.address.node, a.address.point) <
           std::tie(b.address.zone, b.address.net, b.address.node, b.address.point);
  });
  return boxes;
}

}  // namespace

void ScanFileBoxes(Console& con, const ScanSettings& s, HoldTable& hold) {
  const DirectoryWalk w{con, s, hold};
  std::vector<FileBox> boxes;
  // Each FileBoxes directory stays open while its boxes are read, from it.
  std::vector<DosDirectory> holders(w.settings.fileBoxDirs.size());
  for (std::size_t i = 0; i < holders.size(); ++i) {
    std::vector<FileBox> found =
        BoxesIn(w, std::string(w.settings.fileBoxDirs[i].view()), holders[i]);
    boxes.insert(boxes.end(), found.begin(), found.end());
  }
  for (const FileBoxSetting& line : w.settings.fileBoxes) {
    FileBox box;
    box.path = std::string(line.dir.view());
    box.separator = SeparatorOf(box.path);
    box.name = box.path;
    box.address = line.address;
    box.configured = true;
    boxes.push_back(std::move(box));
  }
  std::vector<DosDirectoryId> read;
  for (const FileBox& box : boxes) ReadBox(w, box, read);
}

}  // namespace qln
