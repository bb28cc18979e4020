// Flow files: each prefix of a line, and lines ended by CR LF, by LF alone or by the file's end.
#include "msgbase/flow_file.h"
#include "dosfs/dosfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qln {
namespace {

TEST(FlowFile, EveryPrefix) {
  struct Case {
    std::string line;
    FlowLineKind kind;
    char prefix;
    std::string path;
  };
  const Case cases[] = {
      {"/var/spool/ftn/file.zip", FlowLineKind::kSend, 0, "/var/spool/ftn/file.zip"},
      {"#/var/spool/ftn/bundle.mo0", FlowLineKind::kSend, '#', "/var/spool/ftn/bundle.mo0"},
      {"^C:\\FILES\\A.ZIP", FlowLineKind::kSend, '^', "C:\\FILES\\A.ZIP"},
      {"-/tmp/x.tic", FlowLineKind::kSend, '-', "/tmp/x.tic"},
      {"~/var/spool/ftn/sent.zip", FlowLineKind::kDone, '~', ""},
      {"!/var/spool/ftn/skip.zip", FlowLineKind::kDone, '!', ""},
      {"", FlowLineKind::kBlank, 0, ""},
      {" \t ", FlowLineKind::kBlank, 0, ""},
      {"file with blanks.zip", FlowLineKind::kSend, 0, "file with blanks.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FlowLine f = ParseFlowLine(c.line);
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.prefix, c.prefix);
    EXPECT_EQ(std::string(f.path), c.path);
  }
}

/// The lines of a flow file with the given bytes, as the reader gives them: the same whether
/// the open confirmed the file's size (then the read stops there) or not (it reads to the end).
std::vector<std::string> LinesOf(const std::string& bytes, std::vector<bool>* tooLong = nullptr) {
  test_support::TempDir tmp("flow");
  const std::filesystem::path& dir = tmp.path;
  std::ofstream(dir / "a.flo", std::ios::binary) << bytes;
  DosFs fs;
  std::vector<std::string> lines[2];
  std::vector<bool> longLines[2];
  for (int confirmed = 0; confirmed < 2; ++confirmed) {
    FlowReader r;
    std::string path = (dir / "a.flo").string();
    EXPECT_EQ(
        confirmed ? DosOpenRegular(fs, path, false, r.file) : DosOpen(fs, path, false, r.file),
        kOk);
    EXPECT_EQ(r.file.openedSize >= 0, confirmed == 1);
    std::string line;
    bool longLine = false;
    while (NextFlowLine(r, line, longLine)) {
      lines[confirmed].push_back(line);
      longLines[confirmed].push_back(longLine);
    }
    EXPECT_EQ(r.error, kOk);
  }
  EXPECT_EQ(lines[0], lines[1]);
  EXPECT_EQ(longLines[0], longLines[1]);
  if (tooLong != nullptr) *tooLong = longLines[0];
  return lines[0];
}

TEST(FlowFile, LinesEndInCrLfOrLfAlone) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(LinesOf("a\r\nb\nc"), (Lines{"a", "b", "c"}));
  EXPECT_EQ(LinesOf("a\n\r\n\nb\r\n"), (Lines{"a", "", "", "b"}));
  EXPECT_EQ(LinesOf("a\rb\n"), (Lines{"a\rb"}));  // a CR alone ends no line
  EXPECT_EQ(LinesOf(""), Lines{});
  // Lines across the reader's buffer, and one longer than any path.
  std::string big(5000, 'p');
  std::vector<bool> tooLong;
  Lines lines = LinesOf(std::string(4090, 'x') + "\r\n" + big + "\r\nlast", &tooLong);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(4090, 'x'));
  EXPECT_EQ(lines[1], big.substr(0, kFlowLineMax));
  EXPECT_EQ(lines[2], "last");
  EXPECT_EQ(tooLong, (std::vector<bool>{false, true, false}));
}

}  // namespace
}  // namespace qln
