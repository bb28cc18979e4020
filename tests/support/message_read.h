// One stored message read in one call, as the scan reads it in three (fetched, decoded, taken),
// for the tests of the reader.
#pragma once

#include <string_view>

namespace qln {

struct Console;
struct DosDirectory;
struct MessageReader;

/// Fetches the entry name of dir into reader.buffer, decodes it into reader.summary and takes it
/// as the message at path; what TakeDecodedMessage gives.
int ReadStoredMessage(Console& con, MessageReader& reader, std::string_view path,
                      const DosDirectory& dir, std::string_view name);

}  // namespace qln
