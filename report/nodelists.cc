// Nodelists read whole through the file layer; a base name looked up among the directory's
// entries, each candidate's time taken from the open entry.
#include "report/nodelists.h"

#include <vector>

#include "console/errors.h"
#include "console/failures.h"
#include "console/runlog.h"
#include "dosfs/doserror.h"
#include "dosfs/dosfile.h"
#include "dosfs/doslist.h"
#include "report/run_state.h"
#include "util/numbers.h"

namespace qln {

namespace {

/// The largest nodelist read: a whole world's list is some 10 MB.
constexpr std::int64_t kMaxNodelistBytes = 64 * 1024 * 1024;

/// The newest base.nnn of dir, opened into f; its name in name. 0 or a DOS error (2 for none).
int OpenNewest(DosFs& fs, std::string_view dir, std::string_view base, DosFile& f,
               std::string& name) {
  DosDirectory listed;
  std::vector<std::string> names;
  const std::string pattern = std::string(base) + ".*";
  if (int rc = DosListDirectory(fs, dir, pattern, listed, names); rc != kOk) return rc;
  std::vector<NodelistCandidate> candidates;
  for (const std::string& n : names) {
    DosFile one;
    std::uint32_t stamp = 0;
    if (DosOpenEntry(listed, n, one) != kOk || DosFileStamp(one, stamp) != kOk) continue;
    candidates.push_back({n, stamp});
  }
  const int newest = NewestNodelist(base, candidates);
  if (newest < 0) return kFileNotFound;
  name = candidates[static_cast<std::size_t>(newest)].name;
  return DosOpenEntry(listed, name, f);
}

}  // namespace

int LoadNodelist(DosFs& fs, const Text& path, std::uint16_t defaultZone, Nodelist& list,
                 std::string& read) {
  DosFile f;
  read = std::string(path.view());
  int rc = DosOpenRegular(fs, path.view(), false, f);
  if (rc == kFileNotFound) {
    const std::string_view p = path.view();
    const std::size_t cut = p.find_last_of("\\/:");
    const std::string dir(cut == std::string_view::npos ? std::string_view(".")
                                                        : p.substr(0, cut + 1));
    const std::string_view base = cut == std::string_view::npos ? p : p.substr(cut + 1);
    std::string name;
    rc = OpenNewest(fs, dir, base, f, name);
    if (rc == kOk) read = dir + name;
  }
  if (rc != kOk) return rc;
  std::string text;
  rc = DosReadWhole(f, kMaxNodelistBytes, text);
  if (rc == kOk) ReadNodelist(text, defaultZone, list);
  return rc;
}

void ReadNodelists(Run& run) {
  DosFs& fs = run.console.machine.fs;
  for (const Text& path : run.settings.nodelists) {
    std::string read;
    const std::size_t before = run.nodelist.entries.size();
    const int rc = LoadNodelist(fs, path, run.settings.scan.own.zone, run.nodelist, read);
    if (rc != kOk) {
      const Text error = ErrorTextFor(run.console, rc);
      LogLine(run.console.log,
              Text(" x Nodelist ") + path + " could not be read (" + error.view() + ")");
      ReportFailure(run.console.failures, path, error);
      continue;
    }
    LogLine(
        run.console.log,
        Text(" x Nodelist ") + Text(read) + ": " +
            NumberToText(static_cast<std::int64_t>(run.nodelist.entries.size() - before)).view() +
            " nodes read");
  }
}

}  // namespace qln
