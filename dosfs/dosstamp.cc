// The time stamp of an open file: its last change as a packed local date and time.
#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "dosfs/dosfs.h"

namespace qln {

int DosFileStamp(DosFile& f, std::uint32_t& stamp) {
  if (f.fd < 0) return kInvalidHandle;
  // The time the confirming open saw, while nothing was written since; else the file's own.
  time_t when = static_cast<time_t>(f.openedModified);
  if (f.openedSize < 0) {
    struct stat st;
    if (fstat(f.fd, &st) != 0) return DosErrorFromErrno(errno);
    when = st.st_mtim.tv_sec;
  }
  std::tm t{};
  if (localtime_r(&when, &t) == nullptr) return kAccessDenied;
  int year = t.tm_year + 1900;
  if (year < 1980) {
    stamp = (0u << 9 | 1u << 5 | 1u) << 16;  // 1 Jan 1980, 00:00:00
    return kOk;
  }
  if (year > 2107) {
    stamp = (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
    return kOk;
  }
  std::uint32_t date = static_cast<std::uint32_t>((year - 1980) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
  int second = t.tm_sec > 59 ? 59 : t.tm_sec;
  std::uint32_t time = static_cast<std::uint32_t>(t.tm_hour << 11 | t.tm_min << 5 | second / 2);
  stamp = date << 16 | time;
  return kOk;
}

}  // namespace qln
