// A path split at its last separator, DOS's or the host's; a drive's colon is none.
#include "dosfs/dossplit.h"

#include <gtest/gtest.h>

#include <string>

namespace qln {
namespace {

TEST(DosSplit, AtTheLastBackslashOrSlash) {
  struct Case {
    std::string path, dir, name;
  } cases[] = {
      {"C:\\NET\\2.MSG", "C:\\NET\\", "2.MSG"},
      {"/var/spool/ftn/netmail/2.msg", "/var/spool/ftn/netmail/", "2.msg"},
      {"C:\\VX/notified.qln", "C:\\VX/", "notified.qln"},  // the last of either
      {"C:\\NET\\", "C:\\NET\\", ""},
      {"\\QLN.CFG", "\\", "QLN.CFG"},
      {"C:QLN.CFG", "", "C:QLN.CFG"},
      {"QLN.CFG", "", "QLN.CFG"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const DosPathParts parts = SplitDosPath(c.path);
    EXPECT_EQ(parts.dir, c.dir);
    EXPECT_EQ(parts.name, c.name);
  }
}

}  // namespace
}  // namespace qln
