// Files written under a temporary name and put in place whole: replaced by a rename, or given
// their name by an operation that never replaces anything; the leftovers of a killed run removed.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "dosfs/dosfile.h"
#include "dosfs/dosfs.h"

namespace qln {

/// Makes the file that a file the run writes at dosPath will be, by the one rule for them all
/// (dosfs/dostarget.h): "/dev/stdout" and "-" are standard output, "/dev/stderr" standard error,
/// "/dev/null" no file, and a FIFO of the running user or root at the name itself is opened
/// without waiting and written into (none of these is replaced; kNoReader when a FIFO has no
/// reader); anything else that is not a regular file, a symbolic link or nothing is refused (5
/// for a directory, kNotRegularFile else) and left as it is. Otherwise a temporary file is made
/// beside the file dosPath names (the existing entry in any case, else the name with its last
/// component in lower case); the target is left as it is until DosCommit puts the new file in
/// its place. The new file keeps the old one's owner and group where the host allows, and its
/// permission bits; without an old file it is given as DosGiveNewFile gives. 0 or a DOS error.
int DosCreateReplacing(DosFs& fs, std::string_view dosPath, DosFile& out);
/// What DosLookAtWriteTarget sees of a file the run would write. A directory at the name and a
/// directory the run may not write both end the write with DOS error 5; this tells them apart.
enum class WriteTargetLook : unsigned char {
  kWritable,              ///< written, replaced or written into as the rule says
  kDirectory,             ///< a directory at the name: refused (error 5)
  kNotRegular,            ///< anything else that is not a regular file: refused, left as it is
  kNoDirectory,           ///< the directory that would hold it is not there (error 3)
  kDirectoryNotWritable,  ///< the run may not write the directory that would hold it (error 5)
};
/// What DosCreateReplacing and DosCommit would meet at dosPath, seen without making, opening or
/// changing anything (for --check). A FIFO counts as written into: whether it has a reader shows
/// only when it is opened.
WriteTargetLook DosLookAtWriteTarget(DosFs& fs, std::string_view dosPath);
/// Writes out what f gathered, flushes it to disk, closes it and renames it over its target: the
/// old file, or a link in its place (never followed), is replaced whole; an entry that became
/// something else meanwhile is refused as DosCreateReplacing refuses it. On a failure the
/// temporary file is removed and the target stays as it was. A file written in place is closed.
/// 0 or a DOS error.
int DosCommit(DosFs& fs, DosFile& f);
/// Closes a temporary file (of DosCreateReplacing or DosCreateTemporary) and removes it; its
/// target stays as it was. A file of any other naming is only closed.
void DosDiscard(DosFs& fs, DosFile& f);
/// Creates a temporary file in dosDir under a name that no mail software takes for a message
/// (".qln-" ... ".tmp"), to be given its own name by DosPublish: a file for the mail software to
/// change, given as DosGiveNewFile gives with the group's write. 0 or a DOS error.
int DosCreateTemporary(DosFs& fs, std::string_view dosDir, DosFile& out);
/// Writes out what f gathered, flushes it to disk, closes it and gives it the name dosPath by an
/// operation that never replaces anything; then the directory is flushed to disk. kFileExists
/// when an entry of that name exists in any case: the file stays under its temporary name for
/// another name. 0 or a DOS error (the caller then discards the file).
int DosPublish(DosFs& fs, DosFile& f, std::string_view dosPath);
/// Removes from dosDir the regular files of the program's temporary naming whose writer has gone
/// (a run that was killed): a writer holds a lock on its temporary file from its creation until
/// it has its name or is removed, so a file whose lock can be taken is left behind, whatever its
/// age; one changed in the last two seconds is left alone. Done once per directory
/// and run, also by the first creation of a temporary file there. The number removed.
int DosRemoveStaleTemporaries(DosFs& fs, std::string_view dosDir);
/// Gives a file just created in hostDir to the directory's owner and group when the run is root
/// and the directory another user's, else to the directory's group where the user belongs to it;
/// with groupWrite, the group may read and write it when it may write the directory, whatever
/// the umask.
void DosGiveNewFile(int fd, const std::string& hostDir, bool groupWrite);
/// Creates a temporary file in a host directory, locked by this process while it is open (for
/// the file layer's own files, such as a lock file put in place), with the permission bits mode
/// (less the umask). 0 or an errno value.
int DosCreateHostTemporary(DosFs& fs, const std::string& hostDir, std::string_view hint,
                           DosFile& out, mode_t mode = 0666);

}  // namespace qln
