// The run's HTML page from a JSON document: hostile names and paths shown as text, the rows
// those the document shows, nothing fetched from elsewhere; then the page parsed strictly as
// HTML5 (python3-html5lib) and rendered in headless Chromium (Debian chromium), its rows read
// back against the document each time. Either tool missing skips its part with a message.
#include "report/html_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace qln {
namespace {

using test_support::TempDir;

/// A document as the run writes it: a listed row with a hostile name and a history, an unlisted
/// row, a destination without a row, a stuck file and an error with hostile paths.
std::string Document() {
  return R"json({
  "format": 2, "program": "qln", "version": "1.20a", "own": "2:280/1.0",
  "created": "2026-12-28T06:00:00+01:00", "status": 3, "netmailDir": "/var/spool/ftn/netmail",
  "outbounds": ["/var/spool/ftn/outb"], "totals": {"bytes": 12345, "files": 4},
  "destinations": [
    {"address": "2:280/10.0", "zone": 2, "net": 280, "node": 10, "point": 0,
     "name": "<script>alert(\"x\")</script> & 'Bob's' <b>BBS</b>",
     "listed": 1, "marked": true, "aka": null, "messages": 1, "files": 3, "bytes": 12000,
     "oldest": "2026-12-01", "ageDays": 27, "flavours": ["hold", "crash"], "busy": false,
     "sources": ["outbound"], "shown": true,
     "notification": {"address": "2:280/10.0", "outcome": "written", "file": "/n/5.msg",
                      "number": 5},
     "history": {"firstSeen": "2026-12-01T06:00:00+01:00",
       "lastCollected": "2026-12-20T06:00:00+01:00", "lastCollectedBy": "items",
       "trend": [null, null, null, null, null, null, null, null, null, null, null, null, null,
         null, null, null, null, 100, 200, 300, null, 500, 600, 700, 800, 900, 1000, 1100, 1200,
         12000]}},
    {"address": "2:280/20.0", "zone": 2, "net": 280, "node": 20, "point": 0, "name": null,
     "listed": null, "marked": false, "aka": null, "messages": 0, "files": 1, "bytes": 345,
     "oldest": "2026-12-27", "ageDays": 1, "flavours": ["normal"], "busy": true,
     "sources": ["outbound"], "shown": true, "notification": null},
    {"address": "2:280/30.0", "zone": 2, "net": 280, "node": 30, "point": 0, "name": "Hidden",
     "listed": 2, "marked": false, "aka": null, "messages": 1, "files": 0, "bytes": 0,
     "oldest": "2026-12-27", "ageDays": 1, "flavours": [], "busy": false,
     "sources": ["netmail"], "shown": false, "notification": null}
  ],
  "stuck": [{"path": "/var/spool/ftn/outb/<img src=x>.mo0", "bytes": 5000, "date": "2026-12-01",
             "why": "no flow file lists it"}],
  "errors": ["/var/spool/ftn/<evil>: cannot be read (Permission denied)"]
})json";
}

std::string Page() { return HtmlPage(Document(), {"Waiting at <Fido> & Co", ",", 14}); }

std::size_t Occurrences(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(HtmlPage, HostileTextsAreShownAsTextAndNothingIsFetched) {
  const std::string page = Page();
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_EQ(page.find("<b>BBS"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<evil>"), std::string::npos);
  EXPECT_NE(
      page.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;Bob&#39;s&#39;"),
      std::string::npos);
  EXPECT_NE(page.find("<title>Waiting at &lt;Fido&gt; &amp; Co</title>"), std::string::npos);
  EXPECT_NE(page.find("/var/spool/ftn/outb/&lt;img src=x&gt;.mo0"), std::string::npos);
  // One script of its own, and no reference to any other file.
  EXPECT_EQ(Occurrences(page, "<script"), 1u);
  for (const char* ref : {" src=\"", " href=\"", "@import", "url(", "@font-face"})
    EXPECT_EQ(page.find(ref), std::string::npos) << ref;
  EXPECT_NE(page.find("prefers-color-scheme: dark"), std::string::npos);
}

TEST(HtmlPage, RowsAreTheDocumentsShownDestinations) {
  const std::string page = Page();
  EXPECT_NE(page.find("<tr data-address=\"2:280/10.0\">"), std::string::npos);
  EXPECT_NE(page.find("<tr data-address=\"2:280/20.0\">"), std::string::npos);
  EXPECT_EQ(page.find("2:280/30.0"), std::string::npos);  // not shown by the report
  // 27 days against 14: late; the bar of the largest row is whole.
  EXPECT_NE(page.find("class=\"age age-late\" data-v=\"27\""), std::string::npos);
  EXPECT_NE(page.find("class=\"age age-ok\" data-v=\"1\""), std::string::npos);
  EXPECT_NE(page.find("width:100%"), std::string::npos);
  EXPECT_NE(page.find("12,345"), std::string::npos);
  // The trend breaks at the day without a run: two lines.
  EXPECT_EQ(Occurrences(page, "<polyline"), 2u);
  EXPECT_TRUE(HtmlPage("not json", {}).empty());
}

// A history's time that is no date (a database a sysop's sqlite3 session changed) is shown as
// text and sorts first; the page is still made.
TEST(HtmlPage, ACollectionTimeThatIsNoDateIsShownAsText) {
  std::string document = Document();
  const std::string date = "\"2026-12-20T06:00:00+01:00\"";
  document.replace(document.find(date), date.size(), "\"<b>-12-20T06:00\"");
  const std::string page = HtmlPage(document, {"Waiting", ",", 14});
  ASSERT_FALSE(page.empty());
  EXPECT_NE(page.find("data-v=\"0\">&lt;b&gt;-12-20T<"), std::string::npos) << page;
}

// A collection the history holds at a time that is no date comes as null with its kind: the cell
// shows no date and sorts first, never "never".
TEST(HtmlPage, ACollectionOfUnknownTimeIsNoNever) {
  std::string document = Document();
  const std::string date = "\"2026-12-20T06:00:00+01:00\"";
  document.replace(document.find(date), date.size(), "null");
  const std::string page = HtmlPage(document, {"Waiting", ",", 14});
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page.find(">never<"), std::string::npos) << page;
  EXPECT_NE(page.find("data-v=\"0\"><span class=\"muted\">&#8211;</span><"), std::string::npos)
      << page;
}

/// The test's files and what the tools say of them.
struct PageFiles : ::testing::Test {
  TempDir dir{"html-page"};
  std::string page = (dir.path / "page.html").string();
  std::string doc = (dir.path / "doc.json").string();
  std::string checker = std::string(QLN_SOURCE_DIR) + "/tests/support/check_page.py";

  /// Runs a command; its exit status, or -1.
  static int Run(const std::string& command) {
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }

  /// The first python3 that has html5lib: the one on PATH (which may be the user's own), else
  /// Debian's, where apt-get installs python3-html5lib; empty when neither has it.
  std::string python = [] {
    for (const char* candidate : {"python3", "/usr/bin/python3"})
      if (Run(std::string(candidate) + " -c 'import html5lib' 2>/dev/null") == 0) return candidate;
    return "";
  }();

  void SetUp() override {
    std::ofstream(page, std::ios::binary) << Page();
    std::ofstream(doc, std::ios::binary) << Document();
  }
};

TEST_F(PageFiles, ParsesStrictlyAsHtml5WithTheDocumentsRows) {
  if (python.empty()) GTEST_SKIP() << "python3-html5lib is not installed (tests/install-deps)";
  EXPECT_EQ(Run(python + " " + checker + " " + page + " " + doc), 0);
}

TEST_F(PageFiles, RendersInHeadlessChromiumWithTheDocumentsRows) {
  if (Run("command -v chromium >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "chromium is not installed (tests/install-deps)";
  if (python.empty()) GTEST_SKIP() << "python3-html5lib is not installed (tests/install-deps)";
  // A fresh profile, nothing fetched or updated; the sandbox needs a user who is not root.
  const std::string flags = "--headless --disable-gpu --disable-quic --no-first-run "
                            "--disable-background-networking --disable-component-update "
                            "--disable-sync --user-data-dir=" + (dir.path / "profile").string() +
                            (geteuid() == 0 ? " --no-sandbox" : "");
  const std::string dom = (dir.path / "dom.html").string();
  ASSERT_EQ(Run("timeout 120 chromium " + flags + " --dump-dom file://" + page + " >" + dom +
                " 2>" + (dir.path / "chromium.log").string()),
            0);
  EXPECT_EQ(Run(python + " " + checker + " " + dom + " " + doc + " --dom"), 0);
  // The hostile name came through as text in the rendered page.
  std::ifstream in(dom);
  std::stringstream rendered;
  rendered << in.rdbuf();
  EXPECT_EQ(rendered.str().find("<script>alert"), std::string::npos);
  // A screenshot kept with the tests' output for a look.
  const std::filesystem::path out = std::filesystem::path(QLN_TEST_OUTPUT) / "html-page";
  std::filesystem::create_directories(out);
  const std::string shot = (out / "page-1280x800.png").string();
  std::filesystem::remove(shot);
  EXPECT_EQ(Run("timeout 120 chromium " + flags + " --window-size=1280,800 --screenshot=" + shot +
                " file://" + page + " >/dev/null 2>&1"),
            0);
  EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
}

}  // namespace
}  // namespace qln
