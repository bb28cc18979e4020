// The netmail scan: every stored message of the netmail directory read, its attached files
// sized, and what waits tallied per destination.
#include "report/scan.h"

#include <string>
#include <vector>

#include "console/errors.h"
#include "console/file_lines.h"
#include "console/runlog.h"
#include "msgbase/header.h"
#include "msgbase/reader.h"
#include "msgbase/stamp.h"
#include "platform/dosfs.h"
#include "report/hold_table.h"
#include "report/run_state.h"
#include "util/numbers.h"

namespace qln {

namespace {

/// "\" appended when missing, then upper-cased: the form every later use of the directory takes.
void PrepareNetmailDir(Text& dir) {
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  dir = UpperCase(dir);
}

/// Looks up the files a file-attach message names; their sizes and count go to bytes and files.
void SizeAttachedFiles(Run& run, std::string_view messageName, std::string_view subject,
                       std::int64_t& bytes, std::uint32_t& files) {
  std::uint8_t words = WordCount(subject);
  for (int w = 1; w <= words; ++w) {
    Text word = ExtractWords(subject, static_cast<std::uint8_t>(w), 1);
    SizeAttachedFile(run, messageName, word, bytes, files);
  }
}

/// Tallies the message just read, whose file is named name in the netmail directory.
void ScanMessage(Run& run, std::string_view name) {
  MessageSummary& m = run.reader.summary;
  std::int64_t attachBytes = 0;
  std::uint32_t attachFiles = 0;

  // A subject ended by a control character (a CR left by the editor) loses that one character.
  if (!m.subject.empty() && static_cast<unsigned char>(m.subject.back()) < 32) --m.subject.length;

  const Text& sender = run.settings.attachSender;
  if ((m.attributes & attr::File) != 0 &&
      (sender == std::string_view("ALL") || sender == UpperCase(m.fromName))) {
    SizeAttachedFiles(run, name, m.subject, attachBytes, attachFiles);
  }

  if (IsSent(m.attributes)) return;

  NodeAddress dest;
  dest.zone = static_cast<std::uint16_t>(m.kludgeZone);
  dest.net = m.toNet;
  dest.node = m.toNode;
  dest.point = static_cast<std::uint16_t>(m.kludgePoint);
  dest = ThroughPointNet(run, dest);
  TallyMessage(run.hold, dest, PackMessageDate(m.dateText), attachBytes, attachFiles);
}

}  // namespace

void SizeAttachedFile(Run& run, std::string_view owner, std::string_view path,
                      std::int64_t& bytes, std::uint32_t& files) {
  // The file is opened only to learn whether the mail software could send it and how big it is:
  // only a regular file is opened, for reading, and nothing about it is changed.
  LogLine(run.console.log, Text(" \xfe Searching for ") + path);
  DosFile f;
  int err = DosOpenRegular(run.console.machine.fs, path, false, f);
  // A file whose permission bits let nobody write it is read-only, whoever runs the program.
  if (err == kOk && f.readOnly) {
    DosClose(f);
    err = kAccessDenied;
  }
  if (err != kOk) {
    LogLine(run.console.log, Text(" - ") + owner + " - Unable to access " + path + " (" +
                                 ErrorTextFor(run.console.machine.fs, err).view() + ")");
    return;
  }
  std::int64_t size = 0;
  err = DosFileSize(f, size);
  if (err != kOk) {
    DosClose(f);
    QLN_FATAL(static_cast<std::uint16_t>(err), kSrcScan);
  }
  bytes += size;
  ++files;
  LogLine(run.console.log, Text(" * ") + path + " found, size = " + NumberToText(size).view());
  err = DosClose(f);
  if (err != kOk) QLN_FATAL(static_cast<std::uint16_t>(err), kSrcScan);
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
  if (err != kOk && !listed.missing) {
    // The directory is there but cannot be read: messages may wait in it, so the run says so and
    // ends as incomplete instead of reporting an empty directory.
    run.netmailFailure = Text("Error ") + NumberToText(err).view() + " reading " + dir.view() +
                         " (" + ErrorTextFor(run.console.machine.fs, err).view() + ")";
    LogLine(run.console.log, Text(" x ") + run.netmailFailure);
    NoteSurvivedFailure(run.console, run.netmailFailure.view());
  }

  for (const std::string& entry : names) {
    ++run.messageFilesFound;
    // The name in capitals, and the directory with it, as texts would hold them.
    LineText name;
    name << entry;
    for (std::size_t i = 0; i < name.length; ++i) name.bytes[i] = UpperChar(name.bytes[i]);
    LineText path;
    path << dir.view() << name.view();
    if (ReadStoredMessage(run.console, run.reader, path.view(), listed, entry) != 0) continue;
    ScanMessage(run, name.view());
  }
}

}  // namespace qln
