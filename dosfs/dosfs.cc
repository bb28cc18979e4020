// The state of the file layer, and the directories its indexes hold open.
#include "dosfs/dosfs.h"

#include <unistd.h>

namespace qln {

void ReleaseHeldDirectory(DosFs& fs, DirIndex& index) {
  if (index.fd < 0) return;
  close(index.fd);
  index.fd = -1;
  --fs.heldDirectories;
}

void DosReleaseDirectories(DosFs& fs) {
  for (auto& [dir, index] : fs.dirs) ReleaseHeldDirectory(fs, index);
}

DosFs::~DosFs() { DosReleaseDirectories(*this); }

}  // namespace qln
