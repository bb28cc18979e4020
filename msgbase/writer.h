// Writing a notification netmail: the next free message number, header, kludges and body.
#pragma once

#include <cstdint>
#include <string_view>

#include "msgbase/address.h"
#include "util/text.h"

namespace qln {

struct Clock;
struct DosFs;
struct FontGlyphs;

/// Everything a notification is made of.
struct NotificationValues {
  Text path;
  Text fromName, toName, subject;
  NodeAddress destination, origin;
  std::uint16_t attributes = 0;
  Text flagsText;
  Text productText;
  Text templatePath;
  std::int64_t waitingBytes = 0;
  std::int32_t waitingDays = 0;
  Text nodeText;
  Text nameText;
  Text separator;
  /// The code page of the notifications (a UTF-8 template is converted to it); nullptr: 437.
  const FontGlyphs* codePage = nullptr;
};

/// Whether the template is in UTF-8: it decodes whole as UTF-8 and holds a character beyond
/// ASCII. Its lines are then converted to the notifications' code page, and the notification
/// names that code page in a CHRS kludge. False for a template that cannot be read.
bool TemplateIsUtf8(DosFs& fs, std::string_view templatePath);

/// Writes the message under a temporary name and gives it the number of v.path (the next free
/// number when that was taken in the meantime) without replacing anything; returns 0 and the
/// path written in written, or a DOS error (nothing left behind). A template that cannot be
/// opened gives a message without a body, and its DOS error in templateError (else 0).
int WriteNotification(DosFs& fs, const Clock& clock, const NotificationValues& v, Text& written,
                      int* templateError = nullptr);

}  // namespace qln
