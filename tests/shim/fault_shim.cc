// A fault-injecting shim for end-to-end tests, preloaded into the program (LD_PRELOAD): it
// watches the writes to files whose host path contains QLN_FAULT_PATH and, at the
// QLN_FAULT_AT-th such write (1 unless set), does what QLN_FAULT says:
//   enospc  that write and every later one fails as on a full disk
//   kill    the process is killed by SIGKILL before that write
//   run     before every such write, the shell command QLN_FAULT_COMMAND runs to its end
//           (without the shim), as another program scanning the directory in between would
// or, for the reads of those files instead (counted apart from the writes, on any thread):
//   eio     that read and every later one fails as on a bad disk
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

extern char** environ;

namespace {

using WriteFn = ssize_t (*)(int, const void*, size_t);
using ReadFn = ssize_t (*)(int, void*, size_t);

long matchingWrites = 0;
std::atomic<long> matchingReads{0};

// Whether the descriptor is open on a file whose host path contains the watched text.
bool Watched(int fd) {
  const char* wanted = getenv("QLN_FAULT_PATH");
  if (wanted == nullptr || *wanted == '\0') return false;
  char link[64];
  // The calling thread's descriptors: a thread may have a table of its own.
  std::snprintf(link, sizeof link, "/proc/thread-self/fd/%d", fd);
  char target[4096];
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  return strstr(target, wanted) != nullptr;
}

// Runs the command with the environment of the process, less the shim itself.
void RunCommand(const char* command) {
  static char* env[512];
  int k = 0;
  for (char** e = environ; *e != nullptr && k < 511; ++e)
    if (strncmp(*e, "LD_PRELOAD=", 11) != 0) env[k++] = *e;
  env[k] = nullptr;
  char sh[] = "/bin/sh", c[] = "-c";
  char* argv[] = {sh, c, const_cast<char*>(command), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, env) != 0) return;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t n) {
  static WriteFn real = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
  if (fd > 2 && Watched(fd)) {
    ++matchingWrites;
    const char* fault = getenv("QLN_FAULT");
    const char* at = getenv("QLN_FAULT_AT");
    const long strikeAt = at != nullptr ? atol(at) : 1;
    if (fault != nullptr && strcmp(fault, "run") == 0) {
      if (const char* command = getenv("QLN_FAULT_COMMAND")) RunCommand(command);
    } else if (fault != nullptr && matchingWrites >= strikeAt) {
      if (strcmp(fault, "kill") == 0) kill(getpid(), SIGKILL);
      if (strcmp(fault, "enospc") == 0) {
        errno = ENOSPC;
        return -1;
      }
    }
  }
  return real(fd, data, n);
}

extern "C" ssize_t read(int fd, void* data, size_t n) {
  static ReadFn real = reinterpret_cast<ReadFn>(dlsym(RTLD_NEXT, "read"));
  const char* fault = getenv("QLN_FAULT");
  if (fault != nullptr && strcmp(fault, "eio") == 0 && fd > 2 && Watched(fd)) {
    const char* at = getenv("QLN_FAULT_AT");
    const long strikeAt = at != nullptr ? atol(at) : 1;
    if (++matchingReads >= strikeAt) {
      errno = EIO;
      return -1;
    }
  }
  return real(fd, data, n);
}
