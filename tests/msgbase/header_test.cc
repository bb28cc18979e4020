/*
 * Pins the byte layout of a stored message header and the small tables and date rules that go with
 * it. A filled sample is encoded into a raw buffer and checked at fixed offsets, then decoded and
 * compared field by field. Further cases cover texts too long for their field, texts with bytes
 * behind the NUL and texts with no NUL at all. Most buffers are first filled with a non-zero byte,
 * so that anything left unwritten or wrongly read shows.
 */
#include "msgbase/header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace qln {
namespace {

using Bytes = std::array<std::uint8_t, kHeaderSize>;

// 0x8005 and 0xFFFE have the top bit set, so a signed reading would show, and words such as 0x0102
// and 0xABCD have two different bytes, so a swapped order would too.
MessageHeader Sample() {
  MessageHeader h;
  h.fromName = "Sysop";
  h.toName = "Point Three";
  h.subject = "C:\\OUT\\NODELIST.Z26 C:\\OUT\\README";
  h.dateText = "05 Jul 93  14:03:09";
  h.timesRead = 1;
  h.toNode = 0x8005;
  h.fromNode = 1;
  h.cost = 0x0102;
  h.fromNet = 280;
  h.toNet = 0xFFFE;
  h.toZone = 3;
  h.fromZone = 4;
  h.toPoint = 5;
  h.fromPoint = 6;
  h.replyTo = 7;
  h.attributes = attr::File | attr::Local | attr::Private;
  h.nextReply = 0xABCD;
  return h;
}

// The words are compared by position, so both lists must keep the same order and the loop's 13
// must match their length. A failure names the index: "word 5" is toNet.
void ExpectSame(const MessageHeader& a, const MessageHeader& b) {
  EXPECT_EQ(a.fromName, b.fromName);
  EXPECT_EQ(a.toName, b.toName);
  EXPECT_EQ(a.subject, b.subject);
  EXPECT_EQ(a.dateText, b.dateText);
  const std::uint16_t wa[] = {a.timesRead, a.toNode,    a.fromNode, a.cost,       a.fromNet,
                              a.toNet,     a.toZone,    a.fromZone, a.toPoint,    a.fromPoint,
                              a.replyTo,   a.attributes, a.nextReply};
  const std::uint16_t wb[] = {b.timesRead, b.toNode,    b.fromNode, b.cost,       b.fromNet,
                              b.toNet,     b.toZone,    b.fromZone, b.toPoint,    b.fromPoint,
                              b.replyTo,   b.attributes, b.nextReply};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(wa[i], wb[i]) << "word " << i;
}

TEST(MessageHeader, EncodesFieldsAtTheirOffsetsLittleEndian) {
  Bytes b;
  b.fill(0xEE);
  EncodeHeader(Sample(), b.data());
  EXPECT_EQ(std::memcmp(b.data(), "Sysop", 5), 0);
  // The rest of the 36-byte field must be zeros, not just one NUL; the 0xEE fill would show
  // through otherwise.
  for (std::size_t i = 5; i < 36; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(std::memcmp(b.data() + 36, "Point Three", 11), 0);
  EXPECT_EQ(std::memcmp(b.data() + 72, "C:\\OUT\\NODELIST.Z26", 19), 0);
  EXPECT_EQ(std::memcmp(b.data() + 144, "05 Jul 93  14:03:09", 19), 0);
  EXPECT_EQ(b[163], 0);
  EXPECT_EQ(b[164], 1);     // timesRead
  EXPECT_EQ(b[165], 0);
  EXPECT_EQ(b[166], 0x05);  // toNode 0x8005, low byte first
  EXPECT_EQ(b[167], 0x80);
  EXPECT_EQ(b[170], 0x02);  // cost 0x0102
  EXPECT_EQ(b[171], 0x01);
  // 280 is 0x0118, so the bytes are 0x18 and then 0x01.
  EXPECT_EQ(b[172], 280 & 0xFF);
  EXPECT_EQ(b[173], 280 >> 8);
  EXPECT_EQ(b[174], 0xFE);  // toNet
  EXPECT_EQ(b[175], 0xFF);
  EXPECT_EQ(b[186], 0x11);  // attributes File|Local|Private = 0x0111
  EXPECT_EQ(b[187], 0x01);
  EXPECT_EQ(b[188], 0xCD);  // nextReply
  EXPECT_EQ(b[189], 0xAB);
}

// Shows only that the two directions agree; the offsets themselves are pinned by the test before.
TEST(MessageHeader, RoundTrips) {
  Bytes b;
  EncodeHeader(Sample(), b.data());
  MessageHeader back;
  DecodeHeader(b.data(), back);
  ExpectSame(back, Sample());
}

// Names keep 35 of 36 bytes and the date 19 of 20, but the subject keeps 70 of 72: its text ends
// at 72 + 70 = 142, so bytes 142 and 143 are both zero.
TEST(MessageHeader, EncodingCutsTextsSoEachFieldEndsWithANul) {
  MessageHeader h;
  h.fromName = std::string(50, 'f');
  h.toName = std::string(36, 't');
  h.subject = std::string(100, 's');
  h.dateText = "05 Jul 93  14:03:09 and more";
  Bytes b;
  b.fill(0xEE);
  EncodeHeader(h, b.data());
  MessageHeader back;
  DecodeHeader(b.data(), back);
  EXPECT_EQ(back.fromName.str(), std::string(35, 'f'));
  EXPECT_EQ(back.toName.str(), std::string(35, 't'));
  EXPECT_EQ(back.subject.str(), std::string(70, 's'));
  EXPECT_EQ(back.dateText.str(), "05 Jul 93  14:03:09");
  EXPECT_EQ(b[35], 0);
  EXPECT_EQ(b[143], 0);
  EXPECT_EQ(b[142], 0);
}

TEST(MessageHeader, DecodingStopsAtTheFirstNul) {
  // Stray bytes behind the terminating NUL, as some tossers leave them.
  Bytes b;
  b.fill('J');
  // An array, so that sizeof counts past the embedded NUL where strlen would stop; the - 1 leaves
  // out the literal's own final NUL.
  const char from[] = "Sysop\0JUNK";
  std::memcpy(b.data(), from, sizeof from - 1);
  const char subject[] = "FILE.ZIP\0ABC";
  std::memcpy(b.data() + 72, subject, sizeof subject - 1);
  const char date[] = "05 Jul 93  14:03:09\0";
  std::memcpy(b.data() + 144, date, 20);
  // One NUL at the start is enough to empty the name, although 'J' bytes fill the rest of the
  // field.
  b[36] = 0;  // toName empty
  MessageHeader h;
  DecodeHeader(b.data(), h);
  EXPECT_EQ(h.fromName.str(), "Sysop");
  EXPECT_EQ(h.toName.str(), "");
  EXPECT_EQ(h.subject.str(), "FILE.ZIP");
  EXPECT_EQ(h.dateText.str(), "05 Jul 93  14:03:09");
  EXPECT_EQ(h.toNode, 0x4A4A);  // words read from the 'J' bytes
}

// Decoding accepts a completely full field, one character more than encoding writes for a name and
// two more for a subject, so such a header would not come back unchanged from a round trip.
TEST(MessageHeader, FieldsWithoutANulEndAtTheirSize) {
  Bytes b;
  b.fill('x');
  MessageHeader h;
  DecodeHeader(b.data(), h);
  EXPECT_EQ(h.fromName.size(), 36u);
  EXPECT_EQ(h.toName.size(), 36u);
  EXPECT_EQ(h.subject.size(), 72u);
  EXPECT_EQ(h.dateText.size(), 20u);

  // Decoded again into the same texts, a shorter header leaves nothing of the longer one behind,
  // and the summary decodes the same fields as the whole header does.
  Bytes shorter{};
  const char from[] = "Al";
  std::memcpy(shorter.data(), from, 2);
  shorter[hdr::toNode] = 7;
  // The high byte of a little-endian word, hence 0x0100 below.
  shorter[hdr::attributes + 1] = 0x01;
  DecodeHeader(shorter.data(), h);
  EXPECT_EQ(h.fromName.str(), "Al");
  // This byte held 'x' after the first decoding; the old text must be cleared, not just given a
  // shorter length.
  EXPECT_EQ(h.fromName.bytes[2], 0);
  EXPECT_EQ(h.subject.str(), "");
  EXPECT_EQ(h.subject.bytes[0], 0);
  // Starting values that differ from the expected ones, such as 9 for toNet, prove that the
  // summary overwrites even with zero or an empty text.
  Text name = "Somebody Else", subject = "LONG.ZIP", date = "01 Jan 99  00:00:00";
  std::uint16_t toNode = 0, toNet = 9, attributes = 0;
  DecodeHeaderSummary(shorter.data(), name, subject, date, toNode, toNet, attributes);
  EXPECT_EQ(name, h.fromName);
  EXPECT_EQ(subject, h.subject);
  EXPECT_EQ(date, h.dateText);
  EXPECT_EQ(name.bytes[2], 0);
  EXPECT_EQ(toNode, 7);
  EXPECT_EQ(toNet, 0);
  EXPECT_EQ(attributes, 0x0100);
}

// The position in the table is the bit number: File is entry 4 and Local entry 8, matching 0x0010
// and 0x0100. The "---" holds the place of bit 10, and dropping it would shift every later name.
TEST(MessageHeader, AttributeNamesByBit) {
  std::string all;
  for (const char* name : AttributeNames) all += std::string(name) + " ";
  EXPECT_EQ(all, "Pvt Crash Recv Sent File Intransit Orphan Kill/Sent Local Hold --- Freq RRQ IRR AUD FUP ");
}

// Digits from 80 up belong to the 1900s and those below to the 2000s; the cases stand on both
// sides of each edge, 79 and 80, 99 and 0.
TEST(StoredMessageYear, WindowFrom1980To2079) {
  struct Case { int digits, year; };
  const Case cases[] = {{80, 1980}, {93, 1993}, {99, 1999}, {0, 2000}, {5, 2005}, {26, 2026}, {79, 2079}};
  for (const Case& c : cases) EXPECT_EQ(StoredMessageYear(c.digits), c.year) << c.digits;
}

// Day and year take two digits each, so 5 becomes "05" and 2007 becomes "07". The fixed 19
// characters and a NUL exactly fill the header's 20-byte date field.
TEST(MessageDateText, NineteenCharactersWithTwoBlanksBeforeTheTime) {
  EXPECT_EQ(MessageDateText({.year = 1993, .month = 7, .day = 5, .hour = 14, .minute = 3, .second = 9})
                .str(),
            "05 Jul 93  14:03:09");
  EXPECT_EQ(MessageDateText({.year = 2007, .month = 12, .day = 31}).str(), "31 Dec 07  00:00:00");
}

}  // namespace
}  // namespace qln
