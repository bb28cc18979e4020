// The netmail scan: every *.MSG of the netmail directory tallied per destination.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "dosfs/dosfile.h"
#include "msgbase/address.h"
#include "scan/hold_table.h"
#include "util/text.h"

namespace qln {

struct Console;
struct DosFs;
struct ScanSettings;
struct ScanTally;

/// What looking up one file that waits to be sent found, before anything of it is reported.
struct AttachProbe {
  int openError = 0;      ///< 0, or the DOS error why it is not counted
  std::int64_t size = 0;  ///< its size, when it counts
  DosFileId id;           ///< which file it is, when it could be looked at
  bool identified = false;
};

/// Looks up one file named by path (a DOS or host path) through fs: counted when it is a regular
/// file that may be opened for reading and is not read-only, with its size; nothing is opened.
/// Writes nothing, so that it can run ahead of the scan on a worker thread with a file layer of
/// its own.
AttachProbe ProbeAttachedFile(DosFs& fs, std::string_view path);
/// Reports what the probe found of path, a file of the message or flow file owner: the run log
/// lines, and its size to bytes and files when it is counted (and the file to found, when given).
void ReportAttachedFile(Console& con, std::string_view owner, std::string_view path,
                        const AttachProbe& probe, std::int64_t& bytes, std::uint32_t& files,
                        std::vector<FoundFile>* found = nullptr);
/// Whether the netmail directory is given as an absolute host path ("/var/spool/ftn/netmail"):
/// then it and the files in it are shown as the host has them, not in DOS form.
bool IsHostDirectory(std::string_view dir);
/// The netmail directory in the form every use of it takes: "\\" appended when missing, then
/// upper-cased; an absolute host path stays as written, with "/" appended, as the host has it.
void PrepareNetmailDir(Text& dir);
/// Whether the files a message names count: a file attach from the configured sender (as line 8
/// stores it, upper-cased), or from anyone when that is "ALL".
bool AttachesCount(const Text& sender, std::uint16_t attributes, const Text& fromName);
/// The destination of mail, with an address in the point net taken for a point of this system.
NodeAddress ThroughPointNet(const ScanSettings& s, const NodeAddress& dest);

/// Prepares the netmail directory of s and tallies its stored messages into tally.
void ScanNetmail(Console& con, ScanSettings& s, ScanTally& tally);

}  // namespace qln
