// The program's own data files, the list of unlisted destinations and the notification records:
// in the configured data directory (DataDir), else in c:\vx.
#pragma once

#include <string_view>

#include "util/text.h"

namespace qln {

struct DosFs;
struct NotifySettings;

/// The file names in the data directory.
inline constexpr std::string_view kListFileName = "adopted.qln";
inline constexpr std::string_view kNotifyRecordName = "notified.qln";

/// The data directory as the program names it: DataDir as written, else "c:\vx".
Text DataDirectory(const NotifySettings& s);
/// The path of a file in the data directory, joined with the directory's own separator.
Text DataFilePath(const NotifySettings& s, std::string_view name);
/// A data file as messages about it name it: the path, and the host path in brackets when that
/// reads otherwise ("c:\vx\adopted.qln (/var/lib/qln/vx/adopted.qln)").
Text DataFileSubject(DosFs& fs, const Text& path);

}  // namespace qln
