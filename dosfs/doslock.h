// The run lock: an exclusive lock on a lock file in a directory, and the record its holder
// keeps in that file.
#pragma once

#include <string>
#include <string_view>

#include "dosfs/dosfs.h"

namespace qln {

/// Why the entry at a lock's name is not trusted to be the lock. A run that finds one holds no
/// lock there, and so writes nothing the lock guards; the entry is never replaced, moved or
/// removed by the program (two runs that each replaced it each held a lock of their own).
enum class LockDoubt : unsigned char {
  kNone,
  kDirectory,      ///< a directory
  kNotAFile,       ///< a symbolic link, FIFO, socket or device
  kSecondName,     ///< a regular file with more than one name
  kOpenToOthers,   ///< it grants others something: anyone may hold it open, and so hold the lock
  kStranger,       ///< another user's: neither the directory's owner nor of the mail group's rule
  kOpenDirectory,  ///< another user's, in a directory that others may write (0777, 1777)
};

/// A lock of the program held on a lock file; fd -1 when none is held.
struct DosLock {
  int fd = -1;
  bool waited = false;                 ///< another process held it when it was first tried
  LockDoubt doubt = LockDoubt::kNone;  ///< the entry found is not trusted: no lock (DosTakeLock 5)
  bool openDirectory = false;          ///< its directory lets others write it (0777, 1777)
  std::string hostDir;                 ///< the lock's directory on the host
  std::string hostPath;                ///< the lock file on the host
};

/// Told once, when a lock is found held by another process and the wait for it begins: the lock
/// file's host path, and the record its holder keeps in it (empty when it could not be read).
struct DosLockWaiting {
  void (*begins)(void* context, std::string_view hostPath, std::string_view record) = nullptr;
  void* context = nullptr;
};

/// Takes the exclusive lock of the lock file lockName (in lower case) in dosDir, waiting for
/// another holder up to waitSeconds; the lock is the process's until DosGiveBackLock or its end.
/// A lock file is only ever made exclusively, whole (owner, group and mode set before it has its
/// name), granting reading and writing to its owner and group alone. The entry found at its name
/// is trusted when it is a regular file with one link that grants nothing to others and is the
/// running user's, or (in a directory others may not write) the directory owner's or of the
/// directory's group in a directory that group may write; the running user's own in a directory
/// others may write is used, with out.openDirectory set. Anything else is never opened, written,
/// replaced or removed: 5 with out.doubt saying why. 0 when held, or when no lock file can be had
/// (a missing or read-only directory: nothing to share), with out.fd -1 then; 33 when another
/// process still held it at the end of the wait, or a signal ended the wait. A wait that begins
/// (waitSeconds above 0) is told to waiting, when given.
int DosTakeLock(DosFs& fs, std::string_view dosDir, std::string_view lockName, int waitSeconds,
                DosLock& out, const DosLockWaiting* waiting = nullptr);
/// What DosTakeLock would find at the lock's name, without making, opening or changing anything
/// (for --check): out.doubt, out.openDirectory and the paths; out.fd stays -1.
void DosLookAtLock(DosFs& fs, std::string_view dosDir, std::string_view lockName, DosLock& out);
/// Why the lock is not trusted, in words ("another user's file, in a directory anyone may
/// write"); empty when it is.
std::string_view DosLockDoubtText(LockDoubt doubt);
/// The command that lets the next run trust its lock: the removal of the entry found, or the
/// chmod of a directory that others may write (then the removal, when the entry would still not
/// be trusted); for an own lock in such a directory, that chmod. Empty when nothing is to be done.
std::string DosLockFix(const DosLock& lock);
/// Gives a lock of DosTakeLock back.
void DosGiveBackLock(DosLock& lock);
/// DosTakeLock for the run lock, held in fs (fs.lockFd, fs.lockWaited) until DosReleaseLock; 0 at
/// once when fs holds it already. What DosTakeLock found goes to seen when given; a wait that
/// begins is told to waiting.
int DosLockDirectory(DosFs& fs, std::string_view dosDir, std::string_view lockName, int waitSeconds,
                     DosLock* seen = nullptr, const DosLockWaiting* waiting = nullptr);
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
