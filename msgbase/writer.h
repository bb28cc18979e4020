// Writing a notification netmail: the next free message number, header, kludges and body.
#pragma once

#include <cstdint>

#include "msgbase/address.h"
#include "util/text.h"

namespace qln {

struct Clock;
struct DosFs;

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
};

/// Writes the message under a temporary name and gives it the number of v.path (the next free
/// number when that was taken in the meantime) without replacing anything; returns 0 and the
/// path written in written, or a DOS error (nothing left behind). A template that cannot be
/// opened gives a message without a body, and its DOS error in templateError (else 0).
int WriteNotification(DosFs& fs, const Clock& clock, const NotificationValues& v, Text& written,
                      int* templateError = nullptr);

}  // namespace qln
