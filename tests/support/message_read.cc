// The reader's three steps one after the other.
#include "tests/support/message_read.h"

#include "console/console.h"
#include "dosfs/doserror.h"
#include "dosfs/doslist.h"
#include "msgbase/reader.h"

namespace qln {

int ReadStoredMessage(Console& con, MessageReader& reader, std::string_view path,
                      const DosDirectory& dir, std::string_view name) {
  FetchResult fetched = FetchStoredMessage(dir, name, reader.buffer);
  DecodedMessage decoded;
  // Decoding runs only when both the open and the read gave kOk. Otherwise decoded stays as
  // constructed, and TakeDecodedMessage still runs and gets the errors through fetched.
  if (fetched.openError == kOk && fetched.readError == kOk) DecodeStoredMessage(reader, decoded);
  return TakeDecodedMessage(con, path, fetched, decoded);
}

}  // namespace qln
