// The run lock: an exclusive lock on a lock file in a directory, and the record its holder
// keeps in that file.
#pragma once

#include <string>
#include <string_view>

#include "dosfs/dosfs.h"

namespace qln {

/// A lock of the program held on a lock file; fd -1 when none is held.
struct DosLock {
  int fd = -1;
  bool waited = false;  ///< another process held it when it was first tried
};

/// Takes the exclusive lock of the lock file lockName (in lower case) in dosDir, waiting for
/// another holder up to waitSeconds; the lock is the process's until DosGiveBackLock or its end.
/// The lock file grants reading and writing to its owner and group alone (its mode is set so when
/// the running user owns it); one missing is created exclusively, and an entry there that is not
/// a regular file with one link, owned by the running user or the directory's owner, is replaced
/// by a new file, never opened or written. 0 when held, or when no lock file can be had (a missing
/// or read-only directory, a directory entry that cannot be replaced: nothing to share), with
/// out.fd -1 then; 33 when another process still held it at the end of the wait, or a signal
/// ended the wait.
int DosTakeLock(DosFs& fs, std::string_view dosDir, std::string_view lockName, int waitSeconds,
                DosLock& out);
/// Gives a lock of DosTakeLock back.
void DosGiveBackLock(DosLock& lock);
/// DosTakeLock for the run lock, held in fs (fs.lockFd, fs.lockWaited) until DosReleaseLock; 0 at
/// once when fs holds it already.
int DosLockDirectory(DosFs& fs, std::string_view dosDir, std::string_view lockName,
                     int waitSeconds);
/// Reads the whole text of the held run lock's file (what its last holder wrote there); empty
/// when no lock is held. 0 or a DOS error.
int DosReadLockRecord(DosFs& fs, std::string& out);
/// Writes text into the held run lock's file: in place of all it held, or after it when append.
/// Nothing when no lock is held. 0 or a DOS error (5 when the file could only be read).
int DosWriteLockRecord(DosFs& fs, std::string_view text, bool append);
/// The host's number of this process.
long DosProcessId();
void DosReleaseLock(DosFs& fs);

}  // namespace qln
