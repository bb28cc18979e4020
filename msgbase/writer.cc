// Writing a notification netmail: the header, the kludge lines and the body built from the
// template, written under a temporary name and then given a free number whole.
#include "msgbase/writer.h"

#include <cstddef>
#include <cstdint>

#include "console/errors.h"
#include "dosfs/dossplit.h"
#include "dosfs/dostemp.h"
#include "dosfs/textfile.h"
#include "host/clock.h"
#include "msgbase/free_number.h"
#include "msgbase/header.h"
#include "pc/codepage.h"
#include "util/dates.h"
#include "util/message_number.h"
#include "util/numbers.h"
#include "util/text.h"

namespace qln {

namespace {

constexpr std::size_t kTemplateLineWidth = 80;
constexpr std::size_t kWrittenLineWidth = 79;  // characters before the "\r\n"

// Splits a path made by NextFreeMessageName into its directory (with "\") and its number.
bool SplitMessagePath(std::string_view path, Text& dir, std::uint32_t& number) {
  const DosPathParts parts = SplitDosPath(path);
  long n = MessageNumberOf(parts.name);
  if (n < 0) return false;
  dir.Assign(parts.dir);
  number = static_cast<std::uint32_t>(n);
  return true;
}

// The message being written under its temporary name; every failure removes it again, so that
// the mail software never finds half a message.
struct MessageOut {
  DosFs& fs;
  DosFile file;
  Text path;
};

[[noreturn]] void Abandon(MessageOut& out, int error, std::uint16_t line) {
  DosDiscard(out.fs, out.file);
  RaiseFatal(static_cast<std::uint16_t>(error), kSrcWriter, line);
}
#define QLN_ABANDON(out, error) Abandon((out), (error), __LINE__)

void Put(MessageOut& out, const void* data, std::size_t n) {
  int rc = DosWrite(out.file, data, n);
  if (rc != kOk) QLN_ABANDON(out, rc);
}

// One kludge line: at most 77 characters of text, then "\r\n".
void PutKludge(MessageOut& out, const Text& line) {
  Text cut = CutTo(line, kWrittenLineWidth - 2);
  cut += "\r\n";
  Put(out, cut.bytes.data(), cut.size());
}

// Replaces the first occurrence of a placeholder (found in the upper-cased line): deleteCount
// characters from it are deleted and the replacement goes in their place, cut to 80.
void ReplacePlaceholder(Text& line, std::string_view placeholder, std::size_t deleteCount,
                        std::string_view replacement) {
  Text upper = UpperCase(line);
  std::size_t p = upper.view().find(placeholder);
  if (p == std::string_view::npos) return;
  std::string_view s = line.view();
  std::size_t after = p + deleteCount < s.size() ? p + deleteCount : s.size();
  Text changed(s.substr(0, p));
  changed += replacement;
  changed += s.substr(after);
  line = CutTo(changed, kTemplateLineWidth);
}

// A template that cannot be opened leaves the body empty; its error goes back to the caller.
// A template in UTF-8 has each line converted to the code page as read, before the line is cut
// and its placeholders are filled.
void PutBody(MessageOut& out, const NotificationValues& v, const LocalTime& now,
             const FontGlyphs* utf8To, int* templateError) {
  TextReader reader;
  if (int rc = OpenText(out.fs, v.templatePath, reader); rc != kOk) {
    if (templateError != nullptr) *templateError = rc;
    return;
  }
  const Text date = DayDateText(now);
  const Text bytes = GroupedNumber(v.waitingBytes, v.separator);
  const Text days = GroupedNumber(v.waitingDays, v.separator);
  Text line;
  while (TextReadLine(reader, line, utf8To != nullptr ? Text::kCapacity : kTemplateLineWidth)) {
    if (reader.error != kOk) break;
    if (utf8To != nullptr)
      line = CutTo(Text(Utf8ToCodePage(*utf8To, line.view())), kTemplateLineWidth);
    ReplacePlaceholder(line, "@DATE", 6, date);
    ReplacePlaceholder(line, "@BYTES", 6, bytes);
    ReplacePlaceholder(line, "@DAYS", 5, days);
    ReplacePlaceholder(line, "@NODE", 5, v.nodeText);
    ReplacePlaceholder(line, "@NAME", 5, v.nameText);
    Text written;
    std::string_view s = line.view().substr(0, kWrittenLineWidth);
    for (char c : s)
      if (c != '\0') written += c;
    written += "\r\n";
    int rc = DosWrite(out.file, written.bytes.data(), written.size());
    if (rc != kOk) QLN_ABANDON(out, rc);
  }
  int error = reader.error;
  int closed = CloseText(reader);
  if (error != kOk) QLN_ABANDON(out, error);
  if (closed != kOk) QLN_ABANDON(out, closed);
}

void PutKludges(MessageOut& out, const NotificationValues& v, const FontGlyphs* utf8To) {
  const NodeAddress& to = v.destination;
  const NodeAddress& from = v.origin;
  if (to.zone != 0) {
    Text line("\x01INTL ");
    line += NumberToText(to.zone) + ":" + NumberToText(to.net) + "/" + NumberToText(to.node);
    line += " ";
    line += NumberToText(from.zone) + ":" + NumberToText(from.net) + "/" + NumberToText(from.node);
    PutKludge(out, line);
  }
  if (to.point != 0) PutKludge(out, Text("\x01TOPT ") + NumberToText(to.point));
  if (from.point != 0) PutKludge(out, Text("\x01" "FMPT ") + NumberToText(from.point));
  if (!v.productText.empty()) PutKludge(out, Text("\x01PID: ") + v.productText + " ");
  if (utf8To != nullptr) PutKludge(out, Text("\x01" "CHRS: ") + CharsetKludgeText(*utf8To));
  if (!v.flagsText.empty()) PutKludge(out, Text("\x01" "FLAGS ") + v.flagsText);
}

}  // namespace

bool TemplateIsUtf8(DosFs& fs, std::string_view templatePath) {
  TextReader reader;
  if (OpenText(fs, templatePath, reader) != kOk) return false;
  Utf8Check check;
  for (int c = TextGetChar(reader); c >= 0 && check.valid; c = TextGetChar(reader))
    Utf8CheckByte(check, static_cast<unsigned char>(c));
  const bool read = reader.error == kOk;
  CloseText(reader);
  return read && IsUtf8BeyondAscii(check);
}

int WriteNotification(DosFs& fs, const Clock& clock, const NotificationValues& v, Text& written,
                      int* templateError) {
  if (templateError != nullptr) *templateError = kOk;
  const LocalTime now = Now(clock);

  MessageHeader h;
  h.fromName = v.fromName;  // the encoder cuts the texts to their fields
  h.toName = v.toName;
  h.subject = v.subject;
  h.dateText = MessageDateText(now);
  h.timesRead = 0;
  h.toNode = v.destination.node;
  h.toNet = v.destination.net;
  h.fromNode = v.origin.node;
  h.fromNet = v.origin.net;
  h.cost = 1;
  h.toZone = h.fromZone = h.toPoint = h.fromPoint = 0;
  h.replyTo = 0;
  h.attributes = v.attributes;
  h.nextReply = 0;
  std::uint8_t header[kHeaderSize];
  EncodeHeader(h, header);

  // Written under a temporary name that no mail software takes for a message, then given its
  // number whole by an operation that fails rather than replace anything: a number taken since
  // the search belongs to someone else's message, so the next free number is tried instead.
  Text dir;
  std::uint32_t number = 0;
  if (!SplitMessagePath(v.path, dir, number)) return kPathNotFound;
  MessageOut out{fs, DosFile{}, v.path};
  // A directory the run may not write (a tosser's spool, a read-only file system) takes no
  // message: that is the caller's to skip, as for a missing directory. Nothing was created.
  int rc = DosCreateTemporary(fs, dir, out.file);
  if (rc != kOk) return rc;

  // A UTF-8 template is written in the notifications' code page, and the message says which.
  const FontGlyphs builtIn;
  const FontGlyphs* utf8To = nullptr;
  if (!v.templatePath.empty() && TemplateIsUtf8(fs, v.templatePath))
    utf8To = v.codePage != nullptr ? v.codePage : &builtIn;
  Put(out, header, kHeaderSize);
  PutKludges(out, v, utf8To);
  if (!v.templatePath.empty()) PutBody(out, v, now, utf8To, templateError);
  static const char kEnd[3] = {'\r', '\n', '\0'};
  Put(out, kEnd, sizeof kEnd);

  rc = DosPublish(fs, out.file, out.path);
  // The search goes on past the number taken, round past 65535 as a search does; each number is
  // given up at most once, so another program taking numbers as fast as they are found cannot
  // hold the run here.
  for (std::uint32_t tries = 0; rc == kFileExists; ++tries) {
    const auto next = static_cast<std::uint16_t>(number >= kLastMessageNumber ? 2 : number + 1);
    int found =
        tries >= kLastMessageNumber ? kFileExists : NextFreeMessageName(fs, dir, next, out.path);
    if (found != kOk || !SplitMessagePath(out.path, dir, number)) {
      DosDiscard(fs, out.file);
      return found;
    }
    rc = DosPublish(fs, out.file, out.path);
  }
  if (rc != kOk) QLN_ABANDON(out, rc);
  written = out.path;
  return kOk;
}

}  // namespace qln
