// The run lock: an exclusive lock on a lock file in a directory, and the record its holder
// keeps in that file.
#pragma once

#include <string>
#include <string_view>

#include "dosfs/dosfs.h"

namespace qln {

/// Takes the exclusive lock of the lock file lockName (in lower case) in dosDir (created when
/// missing, never through a link), waiting for another holder up to waitSeconds; the lock is the
/// process's until DosReleaseLock or its end. 0 when held, or when no lock file can be had (a
/// missing or read-only directory, a lock file that is not a regular file: nothing to share); 33
/// when another process still held it at the end of the wait, or a signal ended the wait.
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
/// Gives the run lock back.
void DosReleaseLock(DosFs& fs);

}  // namespace qln
