// What the log lines of the outbound and the file boxes share: counted words, stamp dates, names
// joined to their directories as the configured path writes them, and a directory that could not
// be listed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dosfs/doslist.h"
#include "util/text.h"

namespace qln {

struct Console;

/// "1 message", "2 messages".
Text Counted(std::uint64_t n, std::string_view one, std::string_view many);
/// The date of a stamp as the report's dates are written: "05-Jul-26".
Text StampDateText(std::uint32_t stamp);
/// The separator a configured path writes: "/" for a host path without "\", else "\".
char SeparatorOf(std::string_view path);
/// A name in the directory path, joined with separator unless the path ends in one.
std::string JoinPath(std::string_view path, char separator, std::string_view name);
/// Logs a directory that DosListEntries could not list: " x C:\OUTB not found" when it is not
/// there (nothing waits in it yet), else " x Error 5 reading C:\OUTB (Access denied)", which is
/// also the run's failure (mail may wait in it).
void LogUnlisted(Console& con, std::string_view path, int err, bool missing);
/// The run's failure for a configured directory that is not there, most often a typo in its
/// line: "qln: C:\OUTB: Path not found (an outbound directory that is not there)", with what
/// names the kind of directory ("an outbound directory").
void ReportMissing(Console& con, std::string_view path, std::string_view what);
/// Whether the directory dir, listed as path, is one this walk read before, compared by device
/// and inode (another line, a link, a bind mount reach it): then logged " x C:\OUTB already read".
/// A directory read for the first time is added to read.
bool ReadBefore(Console& con, std::vector<DosDirectoryId>& read, const DosDirectory& dir,
                std::string_view path);

}  // namespace qln
