// The floor of a netmail scan: list the directory and open, read 24,190 bytes of and close
// every *.MSG file. What any scanner of the netmail directory has to pay.
//
//   qln_floor DIR
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qln_floor DIR\n");
    return 2;
  }
  DIR* d = opendir(argv[1]);
  if (!d) return 1;
  static char buffer[24190];
  std::string path = std::string(argv[1]) + "/";
  const std::size_t base = path.size();
  long files = 0, bytes = 0;
  while (dirent* e = readdir(d)) {
    std::size_t len = std::strlen(e->d_name);
    if (len < 4 || strcasecmp(e->d_name + len - 4, ".msg") != 0) continue;
    path.resize(base);
    path += e->d_name;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) continue;
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) bytes += got;
    close(fd);
    ++files;
  }
  closedir(d);
  std::printf("%ld files, %ld bytes\n", files, bytes);
  return 0;
}
