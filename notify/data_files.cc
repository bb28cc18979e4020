// Where the data files are: DataDir, or the c:\vx of old.
#include "notify/data_files.h"

#include <string>

#include "dosfs/dospath.h"
#include "notify/notify_settings.h"

namespace qln {

namespace {

constexpr std::string_view kDefaultDataDir = "c:\\vx";

}  // namespace

Text DataDirectory(const NotifySettings& s) {
  return s.dataDir.empty() ? Text(kDefaultDataDir) : s.dataDir;
}

Text DataFilePath(const NotifySettings& s, std::string_view name) {
  Text dir = DataDirectory(s);
  std::string_view d = dir.view();
  // A host path ("/var/lib/qln") is joined with "/", a DOS path with "\".
  const char separator =
      d.find('\\') == std::string_view::npos && d.find('/') != std::string_view::npos ? '/' : '\\';
  if (!d.empty() && d.back() != '\\' && d.back() != '/' && d.back() != ':') dir += separator;
  dir += name;
  return dir;
}

Text DataFileSubject(DosFs& fs, const Text& path) {
  std::string host = HostPath(fs, path.view());
  if (host == path.view()) return path;
  return path + " (" + host + ")";
}

}  // namespace qln
