// The stored message header, encoded and decoded byte by byte, and its date text.
#include "msgbase/header.h"

#include <cstring>

#include "util/numbers.h"

namespace qln {

const char* const AttributeNames[16] = {"Pvt",   "Crash", "Recv", "Sent",      "File", "Intransit",
                                        "Orphan", "Kill/Sent", "Local", "Hold", "---", "Freq",
                                        "RRQ",   "IRR",   "AUD",  "FUP"};

namespace {

constexpr std::size_t kNameField = 36, kSubjectField = 72, kDateField = 20;
// The longest texts stored messages are written with; each field keeps a terminating NUL.
constexpr std::size_t kNameMax = 35, kSubjectMax = 70, kDateMax = 19;

// The thirteen words of the header, from offset 164 to 189.
struct WordField {
  std::size_t offset;
  std::uint16_t MessageHeader::*field;
};
constexpr WordField kWords[] = {
    {hdr::timesRead, &MessageHeader::timesRead}, {hdr::toNode, &MessageHeader::toNode},
    {hdr::fromNode, &MessageHeader::fromNode},   {hdr::cost, &MessageHeader::cost},
    {hdr::fromNet, &MessageHeader::fromNet},     {hdr::toNet, &MessageHeader::toNet},
    {hdr::toZone, &MessageHeader::toZone},       {hdr::fromZone, &MessageHeader::fromZone},
    {hdr::toPoint, &MessageHeader::toPoint},     {hdr::fromPoint, &MessageHeader::fromPoint},
    {hdr::replyTo, &MessageHeader::replyTo},     {hdr::attributes, &MessageHeader::attributes},
    {hdr::nextReply, &MessageHeader::nextReply},
};

std::uint16_t GetWord(const std::uint8_t* bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void PutWord(std::uint8_t* bytes, std::size_t at, std::uint16_t w) {
  bytes[at] = static_cast<std::uint8_t>(w & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(w >> 8);
}

// A text field ends at its first NUL: other software leaves stray bytes behind it. The field
// goes into the text in place, and what the text held beyond it is cleared.
void GetField(const std::uint8_t* bytes, std::size_t at, std::size_t size, Text& t) {
  const void* nul = std::memchr(bytes + at, 0, size);
  const std::size_t n =
      nul != nullptr
          ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (bytes + at))
          : size;
  if (n < t.length) std::memset(t.bytes.data() + n, 0, t.length - n);
  std::memcpy(t.bytes.data(), bytes + at, n);
  t.length = static_cast<std::uint8_t>(n);
}

void PutField(std::uint8_t* bytes, std::size_t at, std::size_t size, std::size_t max,
              std::string_view s) {
  std::size_t n = s.size() < max ? s.size() : max;
  for (std::size_t i = 0; i < size; ++i)
    bytes[at + i] = i < n ? static_cast<std::uint8_t>(s[i]) : 0;
}

}  // namespace

void DecodeHeader(const std::uint8_t* bytes, MessageHeader& h) {
  GetField(bytes, hdr::fromName, kNameField, h.fromName);
  GetField(bytes, hdr::toName, kNameField, h.toName);
  GetField(bytes, hdr::subject, kSubjectField, h.subject);
  GetField(bytes, hdr::dateText, kDateField, h.dateText);
  for (const WordField& w : kWords) h.*w.field = GetWord(bytes, w.offset);
}

void DecodeHeaderSummary(const std::uint8_t* bytes, Text& fromName, Text& subject, Text& dateText,
                         std::uint16_t& toNode, std::uint16_t& toNet, std::uint16_t& attributes) {
  GetField(bytes, hdr::fromName, kNameField, fromName);
  GetField(bytes, hdr::subject, kSubjectField, subject);
  GetField(bytes, hdr::dateText, kDateField, dateText);
  toNode = GetWord(bytes, hdr::toNode);
  toNet = GetWord(bytes, hdr::toNet);
  attributes = GetWord(bytes, hdr::attributes);
}

void EncodeHeader(const MessageHeader& h, std::uint8_t* bytes) {
  PutField(bytes, hdr::fromName, kNameField, kNameMax, h.fromName);
  PutField(bytes, hdr::toName, kNameField, kNameMax, h.toName);
  PutField(bytes, hdr::subject, kSubjectField, kSubjectMax, h.subject);
  PutField(bytes, hdr::dateText, kDateField, kDateMax, h.dateText);
  for (const WordField& w : kWords) PutWord(bytes, w.offset, h.*w.field);
}

// Two year digits name a year in the window 1980 to 2079.
int StoredMessageYear(int twoDigits) {
  return twoDigits >= 80 ? 1900 + twoDigits : 2000 + twoDigits;
}

Text MessageDateText(const LocalTime& t) {
  return ZeroPadded(t.day, 2) + " " + MonthAbbreviations[t.month] + " " +
         ZeroPadded(t.year % 100, 2).view() + "  " + ZeroPadded(t.hour, 2).view() + ":" +
         ZeroPadded(t.minute, 2).view() + ":" + ZeroPadded(t.second, 2).view();
}

}  // namespace qln
