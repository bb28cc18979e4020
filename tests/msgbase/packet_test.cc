// Netmail packets: the messages counted and the oldest date kept, and what makes bytes no packet.
#include "msgbase/packet.h"

#include <gtest/gtest.h>

#include <string>

#include "msgbase/stamp.h"
#include "tests/support/packet_encode.h"

namespace qln {
namespace {

std::string Header() { return PacketHeaderBytes({2, 280, 5, 0}, {2, 280, 10, 0}); }

// Gives one packed message without the packet's end, so that several can be joined after a header;
// ClosePacket has to follow the last of them.
std::string Message(std::string_view date, std::string_view text = "Hello\r") {
  std::string m;
  AppendPackedMessage(m, {280, 5, 280, 10, 0x0001, date, "Sysop", "Node Ten", "Subject", text});
  return m;
}

/// A good packet of two messages, the second the older.
std::string TwoMessages() {
  // The years have two digits, and 98 has to count as earlier than 26. The older message comes
  // last, so keeping the first date seen would fail.
  std::string p = Header() + Message("05 Jul 26  14:03:09") + Message("28 Feb 98  01:02:03", "");
  ClosePacket(p);
  return p;
}

// A chunk of 0 feeds everything in one call. Empty bytes lead to no FeedPacket call, so
// FinishPacket then judges a parser that was never fed. Finishing is left to the caller.
PacketParse Parse(const std::string& bytes, std::size_t chunk = 0) {
  PacketParse p;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (chunk == 0) chunk = bytes.size() + 1;
  // The last piece may be shorter than the rest: 8 bytes in chunks of 3 go in as 3, 3 and 2.
  for (std::size_t at = 0; at < bytes.size(); at += chunk)
    FeedPacket(p, data + at, std::min(chunk, bytes.size() - at));
  return p;
}

TEST(Packet, ATableOfPackets) {
  struct Case {
    const char* what;
    std::string bytes;
    PacketStatus status;
    std::uint32_t messages;
    std::string oldest;
  };
  std::string withGarbage = TwoMessages() + "garbage\x1a";
  std::string header1 = Header();
  // Offset 18 is the low byte of the header's packet type, which is 2 in a good packet.
  header1[18] = 1;
  std::string type3 = Header() + Message("01 Jan 26  00:00:00");
  // The header takes 58 bytes, so offset 58 is the low byte of the first message's type word.
  type3[58] = 3;
  // The message is complete but ClosePacket is left out, so it is still counted although the
  // packet ends as kShort.
  std::string noEnd = Header() + Message("01 Jan 26  00:00:00");
  // A name field holds 35 characters and its NUL, so 36 is the first length that fails.
  std::string longName = Header();
  AppendPackedMessage(longName, {1, 1, 1, 1, 0, "01 Jan 26  00:00:00", std::string(36, 'n'),
                                 "From", "Subj", "Text"});
  ClosePacket(longName);
  std::string shortDate = Header() + Message("1 Jan 26");
  ClosePacket(shortDate);
  std::string empty = Header();
  ClosePacket(empty);
  const Case cases[] = {
      {"two messages of different dates", TwoMessages(), PacketStatus::kGood, 2,
       "28 Feb 98  01:02:03"},
      {"garbage after its end", withGarbage, PacketStatus::kGood, 2, "28 Feb 98  01:02:03"},
      {"a header and the end, no message", empty, PacketStatus::kGood, 0, ""},
      {"a date shorter than usual", shortDate, PacketStatus::kGood, 1, "1 Jan 26"},
      {"zero bytes", "", PacketStatus::kShort, 0, ""},
      {"truncated in the header", Header().substr(0, 57), PacketStatus::kShort, 0, ""},
      {"no closing zero word", noEnd, PacketStatus::kShort, 1, "01 Jan 26  00:00:00"},
      {"half a closing word", noEnd + std::string(1, '\0'), PacketStatus::kShort, 1,
       "01 Jan 26  00:00:00"},
      {"a type-1 packet header", header1 + Message("01 Jan 26  00:00:00"),
       PacketStatus::kNotType2, 0, ""},
      {"a packed message of type 3", type3, PacketStatus::kBadMessageType, 0, ""},
      {"a name of 36 characters without its NUL", longName, PacketStatus::kFieldTooLong, 0, ""},
      {"text garbage", std::string(200, 'x'), PacketStatus::kNotType2, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fed whole, and one byte at a time: the same outcome.
    for (std::size_t chunk : {std::size_t{0}, std::size_t{1}}) {
      // Single bytes put a call boundary inside every word and field, so PacketParse has to carry
      // a half-read one over to the next call.
      PacketParse p = Parse(c.bytes, chunk);
      EXPECT_EQ(FinishPacket(p), c.status);
      EXPECT_EQ(p.messages, c.messages);
      if (c.messages > 0) {
        EXPECT_EQ(p.oldestDate.str(), c.oldest);
        // The kept text and the stamp must belong to the same message. Without messages there is
        // no date to compare.
        EXPECT_EQ(p.oldestStamp, PackMessageDate(c.oldest));
      }
    }
  }
  // Seven letters and the 0x1A make 8. Both values are set while feeding, before any FinishPacket.
  EXPECT_EQ(Parse(withGarbage).bytesAfterEnd, 8u);
  EXPECT_EQ(Parse(type3).badType, 3);
}

// Every cut of a good packet short of its last byte is a truncated packet, never a good one.
TEST(Packet, EveryTruncationIsShort) {
  // The cuts include no bytes at all, the exact gap between the two messages, and half of the
  // closing word.
  std::string whole = TwoMessages();
  for (std::size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(FinishPacket(Parse(whole.substr(0, n))), PacketStatus::kShort);
  }
}

}  // namespace
}  // namespace qln
