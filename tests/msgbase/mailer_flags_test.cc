// The mailers' flags as binkd and ifcico write them, and what else may be found in their place.
#include "msgbase/mailer_flags.h"

#include <gtest/gtest.h>

#include <string>

namespace qln {
namespace {

TEST(MailerFlags, TheProcessABusyFlagNames) {
  const std::pair<std::string, std::int32_t> cases[] = {
      {"8798\n", 8798},               // binkd
      {"     22620\n", 22620},        // ifcico: ten columns
      {"3863", 3863},                 // no line end
      {"3863 host.example\n", 3863},  // text after a blank
      {"\t42\r\n", 42},
      {"2147483647\n", 2147483647},
      {"2147483648\n", 0},  // no process number
      {"0\n", 0},           // would name the own process group
      {"050\n", 50},        // leading zeros are still decimal
      {"", 0},
      {"busy\n", 0},
      {"12ab\n", 0},
      {"-5\n", 0},
      {"\n3863\n", 0},  // the first line names none
  };
  for (const auto& [bytes, pid] : cases) EXPECT_EQ(BusyFlagProcess(bytes), pid) << bytes;
}

TEST(MailerFlags, CallStatus) {
  CallStatus s;
  ASSERT_TRUE(ReadCallStatus("1798964401 1 30\n", s));  // ifcico after a failed call
  EXPECT_EQ(s.time, 1798964401);
  EXPECT_EQ(s.failedCalls, 1u);
  EXPECT_EQ(s.code, 30u);
  ASSERT_TRUE(ReadCallStatus("1798964427 0 0", s));
  EXPECT_EQ(s.failedCalls, 0u);
  for (const char* bad :
       {"", "1798964401 1\n", "1798964401 1 30 4\n", "a b c\n", "1798964401 4294967296 0\n"})
    EXPECT_FALSE(ReadCallStatus(bad, s)) << bad;
}

}  // namespace
}  // namespace qln
