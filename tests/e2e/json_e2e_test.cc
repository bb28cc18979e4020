// The run's JSON document end to end: on standard output with --json (and nothing else there),
// in the JsonFile of the configuration, with what the report's rows show and what they leave out.
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "tests/e2e/fault_system.h"
#include "tests/e2e/report_fixture.h"

namespace qln::e2e {
namespace {

using Json = nlohmann::json;

/// The destination of the document with that address text; null when it has none.
Json DestinationOf(const Json& doc, const std::string& address) {
  for (const Json& d : doc["destinations"])
    if (d["address"] == address) return d;
  return nullptr;
}

/// The document without its time of creation, which two runs need not share.
Json WithoutCreated(Json doc) {
  doc.erase("created");
  return doc;
}

/// A name longer than the report's column, with letters of code page 437.
const std::string kLongName =
    "J\x81rgen M\x81ller, Stra\xe1" "enb\x84ume Fl\x94ten-Gesellschaft und Weitere Mitglieder";

class JsonSystem : public ReportSystem {
 protected:
  /// A system with a long name in code page 437, a marked destination with a file attach, a
  /// listed destination with held netmail only, and an unlisted one with held netmail only.
  void WriteSystem() {
    Write("c/sys/names.qln", "2:280/5.0 " + kLongName + " /WRITEMSG\r\n2:280/6.0 Held Only\r\n");
    Write("c/files/joe.zip", std::string(1234, 'j'));
    Message joe;
    joe.toNode = 5;
    joe.attributes = 0x0110;
    joe.subject = "C:\\FILES\\JOE.ZIP";
    joe.date = "12 Dec 26  08:00:00";
    Write("c/net/1.msg", joe.Bytes());
    Message held;  // no file attached: waits, but the report has no row for it
    held.toNode = 6;
    held.date = "02 Dec 26  08:00:00";
    Write("c/net/2.msg", held.Bytes());
    Message other = held;
    other.toNode = 77;
    Write("c/net/3.msg", other.Bytes());
  }

  Json Document() const { return Json::parse(Transcript()); }
};

// The same run with and without --json: the report files and the log are the same byte for
// byte, and standard output holds only the document, which has every destination with its row
// or without.
TEST_F(JsonSystem, TheDocumentHoldsTheRowsAndWhatTheyLeaveOutAndChangesNothingElse) {
  WriteSystem();
  // Hub Ten's files wait in the outbound, held, while a session with it runs.
  fs::create_directories(root_ + "/c/outb");
  Write("c/outb/0118000a.hlo", "C:\\FILES\\HUB.ZIP\r\n");
  Write("c/outb/0118000a.bsy", "");
  Write("c/files/hub.zip", std::string(100, 'h'));
  Config config;
  config.notifyFirstNumber = "2";
  config.notifyMinBytes = "1000000";
  config.notifyMinDays = "30";
  config.keywordLines = {"Outbound C:\\OUTB"};
  ASSERT_EQ(RunQln(config), 0);
  const std::string asc = Read("c/out/hold.asc"), ans = Read("c/out/hold.ans"),
                    log = Read("c/out/hold.rep"), adopted = Read("c/vx/adopted.qln");
  args_ = "--json";
  ASSERT_EQ(RunQln(config), 0);
  EXPECT_EQ(Read("c/out/hold.asc"), asc);
  EXPECT_EQ(Read("c/out/hold.ans"), ans);
  EXPECT_EQ(Read("c/out/hold.rep"), log);
  EXPECT_EQ(Read("c/vx/adopted.qln"), adopted);

  const Json doc = Document();  // the whole of standard output parses as one document
  EXPECT_EQ(doc["format"], 2);
  EXPECT_EQ(doc["program"], "qln");
  EXPECT_EQ(doc["own"], "2:280/1.0");
  EXPECT_EQ(doc["status"], 0);
  EXPECT_TRUE(doc["created"].get<std::string>().starts_with("2026-12-22T12:00:0"));
  EXPECT_EQ(doc["netmailDir"], root_ + "/c/net");
  EXPECT_EQ(doc["outbounds"], Json::array({root_ + "/c/outb"}));
  EXPECT_EQ(doc["totals"], (Json{{"bytes", 1334}, {"files", 2}}));
  EXPECT_EQ(doc["errors"], Json::array());
  ASSERT_EQ(doc["destinations"].size(), 4u);

  // The row has the name cut to its column of 51 characters; the document has it whole, in UTF-8.
  const Json joe = DestinationOf(doc, "2:280/5.0");
  EXPECT_EQ(joe["name"],
            "J\u00fcrgen M\u00fcller, Stra\u00dfenb\u00e4ume Fl\u00f6ten-Gesellschaft und "
            "Weitere Mitglieder");
  ASSERT_GT(kLongName.size(), 51u);
  EXPECT_NE(asc.find("\r\n " + kLongName.substr(0, 51) + "  10           1.234     1\r\n"),
            std::string::npos);
  EXPECT_EQ(joe["listed"], 1);
  EXPECT_EQ(joe["marked"], true);
  EXPECT_EQ(joe["aka"], nullptr);
  EXPECT_EQ(joe["zone"], 2);
  EXPECT_EQ(joe["net"], 280);
  EXPECT_EQ(joe["node"], 5);
  EXPECT_EQ(joe["point"], 0);
  EXPECT_EQ(joe["messages"], 1);
  EXPECT_EQ(joe["files"], 1);
  EXPECT_EQ(joe["bytes"], 1234);
  EXPECT_EQ(joe["oldest"], "2026-12-12");
  EXPECT_EQ(joe["ageDays"], 10);
  EXPECT_EQ(joe["sources"], Json::array({"netmail"}));
  EXPECT_EQ(joe["flavours"], Json::array());
  EXPECT_EQ(joe["busy"], false);
  EXPECT_EQ(joe["shown"], true);
  EXPECT_EQ(joe["notification"], (Json{{"address", "2:280/5.0"}, {"outcome", "notDue"}}));

  // Held netmail alone: no row, listed or not; in the document with its message and age.
  const Json held = DestinationOf(doc, "2:280/6.0");
  EXPECT_EQ(held["name"], "Held Only");
  EXPECT_EQ(held["listed"], 2);
  EXPECT_EQ(held["messages"], 1);
  EXPECT_EQ(held["bytes"], 0);
  EXPECT_EQ(held["ageDays"], 20);
  EXPECT_EQ(held["shown"], false);
  EXPECT_EQ(held["notification"], nullptr);
  EXPECT_EQ(asc.find("Held Only"), std::string::npos);
  const Json unlisted = DestinationOf(doc, "2:280/77.0");
  EXPECT_EQ(unlisted["name"], nullptr);
  EXPECT_EQ(unlisted["listed"], nullptr);
  EXPECT_EQ(unlisted["marked"], false);
  EXPECT_EQ(unlisted["shown"], false);
  EXPECT_EQ(asc.find("2:280/77"), std::string::npos);

  const Json hub = DestinationOf(doc, "2:280/10.0");
  EXPECT_EQ(hub["messages"], 0);
  EXPECT_EQ(hub["files"], 1);
  EXPECT_EQ(hub["bytes"], 100);
  EXPECT_EQ(hub["sources"], Json::array({"outbound"}));
  EXPECT_EQ(hub["flavours"], Json::array({"hold"}));
  EXPECT_EQ(hub["busy"], true);
  EXPECT_EQ(hub["shown"], true);
}

// A notification written in the run: its outcome, file and number, as the log says it.
TEST_F(JsonSystem, ANotificationWrittenIsInTheDocument) {
  WriteSystem();
  Config config;
  config.notifyFirstNumber = "20";
  config.notifyMinBytes = "1000";
  config.notifyMinDays = "30";
  args_ = "--json";
  ASSERT_EQ(RunQln(config), 0);
  EXPECT_NE(Read("c/out/hold.rep").find(" * Notification C:\\NET\\20.MSG written for 2:280/5.0"),
            std::string::npos);
  EXPECT_EQ(DestinationOf(Document(), "2:280/5.0")["notification"],
            (Json{{"address", "2:280/5.0"},
                  {"outcome", "written"},
                  {"file", root_ + "/c/net/20.msg"},
                  {"number", 20}}));
}

// A record dated outside the years 1980 to 2107 (-001-01-01 here) is dropped as malformed: it
// holds nobody back, and the document, with the notification written, validates against its
// schema (where python3 with jsonschema is installed: tests/install-deps installs it).
TEST_F(JsonSystem, AnOddRecordDateNeitherHoldsBackNorBreaksTheSchema) {
  WriteSystem();
  Write("c/vx/notified.qln", "NotifyEvery 99999\r\n2:280/5.0 -001-01-01\r\n");
  Config config;
  config.notifyFirstNumber = "20";
  config.notifyMinBytes = "1000";
  config.keywordLines = {"NotifyEvery 99999"};
  args_ = "--json";
  ASSERT_EQ(RunQln(config), 0);
  const Json doc = Document();
  EXPECT_EQ(DestinationOf(doc, "2:280/5.0")["notification"]["outcome"], "written");
  EXPECT_NE(Read("c/out/hold.rep").find("the malformed record \"2:280/5.0 -001-01-01\" dropped"),
            std::string::npos);
  Write("doc.json", Transcript());
  const std::string validate = "python3 -c 'import json, sys, jsonschema; jsonschema.validate("
                               "json.load(open(sys.argv[1])), json.load(open(sys.argv[2])))' " +
                               root_ + "/doc.json " QLN_SOURCE_DIR "/share/qln-report.schema.json";
  if (std::system("python3 -c 'import jsonschema' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3 with jsonschema is not installed: the schema is not checked";
  EXPECT_EQ(std::system(validate.c_str()), 0) << "the document fails its schema";
}

// JsonFile: each run writes the document there in place of the old one; a link put in its place
// is replaced, and what it points to is never written. It is the document --json gives.
TEST_F(JsonSystem, TheJsonFileIsReplacedWholeAndALinkInItsPlaceIsNotFollowed) {
  WriteSystem();
  Write("c/victim.txt", "not to be written");
  fs::create_symlink(root_ + "/c/victim.txt", root_ + "/c/out/qln.json");
  Config config;
  config.keywordLines = {"JsonFile C:\\OUT\\QLN.JSON"};
  ASSERT_EQ(RunQln(config), 0);
  EXPECT_EQ(Read("c/victim.txt"), "not to be written");
  ASSERT_FALSE(fs::is_symlink(root_ + "/c/out/qln.json"));
  const Json written = Json::parse(Read("c/out/qln.json"));
  EXPECT_EQ(written["destinations"].size(), 3u);
  EXPECT_NE(Read("c/out/hold.rep").find("\r\n x C:\\OUT\\QLN.JSON written\r\n"), std::string::npos);
  EXPECT_NE(Transcript().find("Quorlen v" QLN_VERSION), std::string::npos);  // the screen as ever

  args_ = "--json";
  ASSERT_EQ(RunQln(config), 0);
  EXPECT_EQ(WithoutCreated(Document()), WithoutCreated(written));
  EXPECT_EQ(WithoutCreated(Json::parse(Read("c/out/qln.json"))), WithoutCreated(written));
  std::vector<std::string> left = ListingOrder("c/out");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"hold.ans", "hold.asc", "hold.rep", "qln.json"}));
}

TEST_F(JsonSystem, AJsonFileThatCannotBeWrittenIsLoggedAndAFailure) {
  WriteSystem();
  fs::create_directories(root_ + "/c/out/qln.json");
  Config config;
  config.keywordLines = {"JsonFile C:\\OUT\\QLN.JSON"};
  ASSERT_EQ(RunQln(config), 3);
  EXPECT_EQ(StdErr(), "qln: C:\\OUT\\QLN.JSON: Access denied\n");
  EXPECT_NE(
      Read("c/out/hold.rep").find(" x C:\\OUT\\QLN.JSON could not be written (Access denied)"),
      std::string::npos);
}

// A JsonFile that is not a regular file is never replaced: /dev/stdout gets the document
// (before the transcript), a FIFO with a reader gets it, one without a reader is a failure at
// once (no wait), and a device is refused and stays the device it was.
TEST_F(JsonSystem, AJsonFileThatIsAStreamAFifoOrADeviceIsNeverReplaced) {
  WriteSystem();
  Config config;
  config.keywordLines = {"JsonFile /dev/stdout"};
  ASSERT_EQ(RunQln(config), 0);
  const std::string out = Transcript();
  ASSERT_EQ(out.rfind("{\n", 0), 0u) << out.substr(0, 80);
  const std::size_t end = out.find("\n}\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(Json::parse(out.substr(0, end + 3))["destinations"].size(), 3u);
  EXPECT_NE(out.find("Quorlen v" QLN_VERSION, end), std::string::npos);  // the transcript after

  const std::string fifo = root_ + "/c/out/qln.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  config.keywordLines = {"JsonFile C:\\OUT\\QLN.FIFO"};
  ASSERT_EQ(RunQln(config), 3);
  EXPECT_EQ(StdErr(), "qln: C:\\OUT\\QLN.FIFO: No reader on the FIFO\n");
  EXPECT_TRUE(fs::is_fifo(fifo));
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(RunQln(config), 0);
  std::string got(65536, '\0');
  const ssize_t n = read(reader, got.data(), got.size());
  close(reader);
  ASSERT_GT(n, 0);
  got.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(Json::parse(got)["destinations"].size(), 3u);
  EXPECT_TRUE(fs::is_fifo(fifo));

  const std::string device = root_ + "/c/out/qln.dev";
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0)
    GTEST_SKIP() << "no device can be made here (mknod refused)";
  config.keywordLines = {"JsonFile C:\\OUT\\QLN.DEV"};
  ASSERT_EQ(RunQln(config), 3);
  EXPECT_EQ(StdErr(), "qln: C:\\OUT\\QLN.DEV: Not a regular file, left as it is\n");
  EXPECT_TRUE(fs::is_character_file(device));
}

// A run that fails on the way or ends at a fatal error: the document still comes, with the lines
// standard error got and the exit status.
TEST_F(JsonSystem, ARunWithErrorsHasThemAndItsStatusInTheDocument) {
  struct Case {
    const char* label;
    bool withNames;
    std::string notifyMinDays;
    int status;
    std::string error;
  } cases[] = {
      {"no name list", false, "0", 3, "qln: NAMES.QLN: File not found"},
      {"a number line that is no number", true, "x12", 1, "runtime error 106"},
  };
  args_ = "--json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteSystem();
    if (!c.withNames) fs::remove(root_ + "/c/sys/names.qln");
    Config config;
    config.notifyMinDays = c.notifyMinDays;
    ASSERT_EQ(RunQln(config), c.status);
    const Json doc = Document();
    EXPECT_EQ(doc["status"], c.status);
    // A number line that is no number is said with its line and text, then as the runtime error.
    ASSERT_EQ(doc["errors"].size(), c.status == 1 ? 2u : 1u);
    const std::string last = doc["errors"].back().get<std::string>();
    EXPECT_NE(last.find(c.error), std::string::npos) << last;
    std::string err;
    for (const Json& e : doc["errors"]) err += e.get<std::string>() + "\n";
    EXPECT_EQ(StdErr(), err);
  }
}

// --json with --dry-run: the document of what the run found and would do, and nothing of the tree
// written, created, changed or removed (no report files, log, list, records, notification, JSON
// file, lock).
TEST_F(JsonSystem, WithADryRunTheTreeIsLeftAsItWas) {
  WriteSystem();
  Config config;
  config.notifyFirstNumber = "2";
  config.notifyMinBytes = "1000";
  config.keywordLines = {"JsonFile C:\\OUT\\QLN.JSON", "NotifyEvery 1"};
  const Snapshot before = TakeSnapshot(root_ + "/c");
  args_ = "--json --dry-run";
  ASSERT_EQ(RunQln(config), 0);
  EXPECT_EQ(TakeSnapshot(root_ + "/c"), before);
  const Json doc = Document();
  EXPECT_EQ(doc["destinations"].size(), 3u);
  const Json joe = DestinationOf(doc, "2:280/5.0");
  EXPECT_EQ(joe["bytes"], 1234);
  EXPECT_EQ(joe["notification"], (Json{{"address", "2:280/5.0"},
                                       {"outcome", "skipped"},
                                       {"why", "a dry run writes nothing"}}));
}

// Standard output that cannot take the document (a full disk) ends the run as failed, and says
// so on standard error.
TEST_F(JsonSystem, ADocumentStandardOutputCannotTakeIsAFailure) {
  WriteSystem();
  args_ = "--json";
  stdoutTo_ = "/dev/full";
  ASSERT_EQ(RunQln(Config{}), 1);
  EXPECT_EQ(StdErr(), "qln: standard output: Error 101\n");  // the fixture's ERROR.DAT text
}

// The names in the code page of the configuration: Codepage 866 reads them as Cyrillic.
TEST_F(JsonSystem, NamesAreReadInTheConfigurationsCodePage) {
  WriteSystem();
  Write("c/sys/names.qln", "2:280/5.0 \x8f\xa0\xe8\xa0 \x88\xa2\xa0\xad\xae\xa2\r\n");
  Config config;
  config.keywordLines = {"Codepage 866"};
  args_ = "--json";
  ASSERT_EQ(RunQln(config), 0);
  EXPECT_EQ(DestinationOf(Document(), "2:280/5.0")["name"],
            "\u041f\u0430\u0448\u0430 \u0418\u0432\u0430\u043d\u043e\u0432");
}

// Without a report base name the run would page and wait for a key (the first "n" ends it):
// with --json nothing waits, nothing is drawn, and every destination is in the document.
TEST_F(JsonSystem, AnInteractiveConfigurationNeitherPausesNorDraws) {
  std::string names;
  for (int n = 1; n <= 40; ++n) {
    names += "2:280/" + std::to_string(n) + ".0 Node " + std::to_string(n) + "\r\n";
    Write("c/files/f" + std::to_string(n), "x");
    Message m;
    m.toNode = static_cast<std::uint16_t>(n);
    m.attributes = 0x0110;
    m.subject = "C:\\FILES\\F" + std::to_string(n);
    Write("c/net/" + std::to_string(n) + ".msg", m.Bytes());
  }
  Write("c/sys/names.qln", names);
  Config config;
  config.reportBaseName = "";
  ASSERT_EQ(RunQln(config, "n"), 0);
  EXPECT_NE(Transcript().find(" Node 1 "), std::string::npos);
  EXPECT_EQ(Transcript().find(" Node 40 "), std::string::npos);  // ended at the first pause
  args_ = "--json";
  ASSERT_EQ(RunQln(config, "n"), 0);
  const Json doc = Document();
  EXPECT_EQ(doc["destinations"].size(), 40u);
  EXPECT_EQ(doc["totals"], (Json{{"bytes", 40}, {"files", 40}}));
}

}  // namespace
}  // namespace qln::e2e
