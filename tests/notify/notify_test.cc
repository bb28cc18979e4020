// The notification check: when a notification is due, where it goes, and what the screen shows.
#include "notify/notify.h"
#include "dosfs/doserror.h"
#include "dosfs/doslock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/header.h"
#include "notify/lock_record.h"
#include "notify/notify_outcome.h"
#include "notify/notify_record.h"
#include "notify/run_lock.h"
#include "pc/screen.h"
#include "report/run_state.h"
#include "tests/support/run_fixture.h"

namespace qln {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The files of a directory but the run lock's, which a notification takes.
std::vector<std::string> Files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename() != "qln.lck") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Drive C: is the test's scratch directory; the netmail directory is C:\NET.
class NotifyTest : public test_support::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    fs::create_directories(dir_ / "net");
    qln::Run& r = *run_;
    Settings& s = r.settings;
    s.scan.netmailDir = "C:\\NET\\";
    s.notify.thousandsSeparator = ".";
    s.notify.notifyFirstNumber = 2;
    s.notify.notifyMinBytes = 1000;
    s.notify.notifyMinDays = 7;
    s.notify.notifyFrom = "Hold Report";
    s.notify.notifyTo = "Sysop";
    s.notify.notifySubject = "Files waiting";
    s.notify.notifyAttributes = 0x0181;
    r.notify.enabled = true;
    r.settings.scan.own = NodeAddress{2, 280, 1, 0};
    // Entry 1: a marked point; entry 2: the same destination, marked too.
    r.names.entry.resize(2);
    for (int n : {1, 2}) {
      Entry(n).name = n == 1 ? "Point Five" : "Point Five again";
      Entry(n).writeMsg = true;
      Entry(n).address = NodeAddress{2, 280, 5, 3};
    }
    entry_.destination = NodeAddress{2, 280, 5, 3};
    entry_.bytes = 1234567;
    entry_.files = 2;
    OpenTestLog();
  }

  std::string Body(const std::string& file) const {
    std::string bytes = Read("net/" + file);
    return bytes.size() < kHeaderSize ? std::string() : bytes.substr(kHeaderSize);
  }

  /// The name list's entry of line n (counted from 1).
  NameEntry& Entry(int n) { return run_->names.entry[static_cast<std::size_t>(n - 1)]; }

  /// The notification of the name list's entry n (counted from 1) for the destination's entry
  /// e, ageDays old.
  void Notify(int n, const HoldEntry& e, std::int32_t ageDays) {
    NotifyIfDue(run_->console, run_->settings.scan, run_->settings.notify, run_->notify, Entry(n),
                e, ageDays);
  }

  HoldEntry entry_;
};

TEST_F(NotifyTest, DueByBytesOrByDaysOnlyWhenMarkedAndEnabled) {
  struct Case {
    const char* label;
    bool marked, enabled;
    std::int32_t minBytes, minDays;
    std::int64_t bytes;
    std::int32_t age;
    bool due;
  } cases[] = {
      {"below both thresholds", true, true, 1000, 7, 999, 6, false},
      {"bytes reach the threshold", true, true, 1000, 7, 1000, 0, true},
      {"old enough with few bytes", true, true, 1000, 7, 1, 7, true},
      {"byte threshold 0", true, true, 0, 30000, 1, -5, true},
      {"not marked", false, true, 0, 0, 5000, 99, false},
      {"notifications off", true, false, 0, 0, 5000, 99, false},
      {"more bytes than 32 bits hold", true, true, 2000000000, 30000, 3000000000LL, 0, true},
      {"an age below 0 is below a day threshold of 0", true, true, 1000, 0, 1, -1, false},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string name = "case" + std::to_string(i++);
    fs::create_directories(dir_ / name);
    run_->settings.scan.netmailDir = Text("C:\\" + name + "\\");
    Entry(1).writeMsg = c.marked;
    run_->notify.enabled = c.enabled;
    run_->settings.notify.notifyMinBytes = c.minBytes;
    run_->settings.notify.notifyMinDays = c.minDays;
    entry_.bytes = c.bytes;
    Notify(1, entry_, c.age);
    EXPECT_EQ(Files(dir_ / name).size(), c.due ? 1u : 0u);
  }
}

TEST_F(NotifyTest, MessageCarriesTheEntryAndTheSettings) {
  Put("notify.tpl", "@NAME at @NODE: @BYTES bytes, @DAYS days\r\n");
  run_->settings.notify.notifyTemplate = "C:\\NOTIFY.TPL";
  run_->settings.notify.notifyFlags = "DIR";
  Notify(1, entry_, 12);

  ASSERT_EQ(Files(dir_ / "net"), std::vector<std::string>{"2.msg"});
  std::string bytes = Read("net/2.msg");
  ASSERT_GT(bytes.size(), kHeaderSize);
  MessageHeader h;
  DecodeHeader(reinterpret_cast<const std::uint8_t*>(bytes.data()), h);
  EXPECT_EQ(h.fromName.view(), "Hold Report");
  EXPECT_EQ(h.toName.view(), "Sysop");
  EXPECT_EQ(h.subject.view(), "Files waiting");
  EXPECT_EQ(h.dateText.view(), "05 Jul 93  14:03:09");
  EXPECT_EQ(h.toNet, 280);
  EXPECT_EQ(h.toNode, 5);
  EXPECT_EQ(h.fromNet, 280);
  EXPECT_EQ(h.fromNode, 1);
  EXPECT_EQ(h.attributes, 0x0181);
  const std::string pid = "\x01PID: QLN v" QLN_VERSION " \r\n";
  EXPECT_EQ(Body("2.msg"), "\x01INTL 2:280/5 2:280/1\r\n\x01TOPT 3\r\n" + pid +
                               "\x01" "FLAGS DIR\r\n"
                               "Point Five at 2:280/5.3: 1.234.567 bytes, 12 days\r\n"
                               "\r\n\0"s);

  // The screen line comes straight, without counting as a paged line; the log names the message
  // and its destination.
  EXPECT_EQ(ScreenText(), "Msg Created : C:\\NET\\2.MSG");
  EXPECT_EQ(run_->console.machine.screen.cursorRow, 2);
  EXPECT_EQ(run_->console.machine.screen.cursorCol, 1);
  EXPECT_EQ(run_->console.pager.pageCounter, 0);
  EXPECT_EQ(Log(), " * Notification C:\\NET\\2.MSG written for 2:280/5.3\r\n");
  EXPECT_EQ(run_->console.failures.count, 0u);
}

TEST_F(NotifyTest, AkaGetsTheMessageWhileNodeTextStaysTheEntrysAddress) {
  Put("t.tpl", "@NODE\r\n");
  run_->settings.notify.notifyTemplate = "C:\\T.TPL";
  Entry(1).hasAka = true;
  Entry(1).aka = NodeAddress{1, 100, 200, 0};
  Notify(1, entry_, 0);
  EXPECT_EQ(Body("2.msg"),
            "\x01INTL 1:100/200 2:280/1\r\n\x01PID: QLN v" QLN_VERSION " \r\n2:280/5.3\r\n\r\n\0"s);

  // "@NODE" is the address text cut to 20 characters.
  Entry(2).address = NodeAddress{65535, 65535, 65535, 65535};
  Notify(2, entry_, 0);
  EXPECT_NE(Body("3.msg").find("\r\n65535:65535/65535.65\r\n"), std::string::npos);
}

TEST_F(NotifyTest, TwoEntriesForOneDestinationGiveTwoMessages) {
  Notify(1, entry_, 0);
  Notify(2, entry_, 0);
  EXPECT_EQ(Files(dir_ / "net"), (std::vector<std::string>{"2.msg", "3.msg"}));
  EXPECT_EQ(ScreenText(), "Msg Created : C:\\NET\\2.MSG\nMsg Created : C:\\NET\\3.MSG");
}

TEST_F(NotifyTest, NoFreeNumberSkipsTheMessageAndTheRunGoesOn) {
  const std::string missing = "C:\\GONE\\";
  run_->settings.scan.netmailDir = Text(missing);
  Notify(1, entry_, 0);
  const std::string text = "Error 3 writing a notification into " + missing + ", skipped";
  EXPECT_EQ(ScreenText(), text);
  const Cell& first = CellAt(run_->console.machine.screen, 1, 1);
  EXPECT_EQ(first.attr & 0x0F, 12) << "bright red";
  EXPECT_EQ(Log(), " x " + text + "\r\n");
  EXPECT_EQ(run_->console.failures.lines,
            "qln: C:\\GONE\\: Vexlor Runtime Error #3, notification for 2:280/5.3 skipped\n");
  EXPECT_FALSE(fs::exists(dir_ / "gone"));
}

// What each check decided is kept for the run's JSON document, by the destination's row: not
// due, written with its file and number, skipped with what the screen said, held back by
// NotifyEvery with the date of the last one; nothing for a destination that is not marked.
TEST_F(NotifyTest, EachChecksOutcomeIsKeptByItsDestination) {
  Put("vx/notified.qln", "2:280/9.0 1993-07-01\r\n");
  run_->settings.notify.notifyEvery = 7;
  ReadNotifyRecords(run_->console, run_->settings.notify, run_->notify.records);
  Entry(2).hasAka = true;
  const NodeAddress row{2, 280, 5, 3}, aka{2, 280, 9, 0};
  Entry(2).aka = aka;
  using enum NotifyOutcomeKind;
  struct Case {
    const char* label;
    int n;
    std::int64_t bytes;
    const char* netmailDir;
    NotifyOutcomeKind kind;
    NodeAddress notified;
  } cases[] = {
      {"below both thresholds", 1, 999, "C:\\NET\\", kNotDue, row},
      {"written", 1, 1000, "C:\\NET\\", kWritten, row},
      {"no directory to write into", 1, 1000, "C:\\GONE\\", kSkipped, row},
      {"its AKA was notified 4 days ago", 2, 1000, "C:\\NET\\", kHeldBack, aka},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    run_->notify.outcomes = NotifyOutcomes{};
    run_->settings.scan.netmailDir = c.netmailDir;
    entry_.bytes = c.bytes;
    Notify(c.n, entry_, 0);
    const NotifyOutcome* o = FindNotifyOutcome(run_->notify.outcomes, entry_.destination);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->kind, c.kind);
    EXPECT_EQ(o->notified, c.notified);
    if (c.kind == NotifyOutcomeKind::kWritten) {
      EXPECT_EQ(o->file.view(), "C:\\NET\\2.MSG");
      EXPECT_EQ(o->number, 2);
    }
    if (c.kind == NotifyOutcomeKind::kSkipped) {
      EXPECT_EQ(o->why.view(), "Error 3 writing a notification into C:\\GONE\\, skipped");
    }
    if (c.kind == NotifyOutcomeKind::kHeldBack) {
      EXPECT_EQ(o->year, 1993);
      EXPECT_EQ(o->month, 7);
      EXPECT_EQ(o->day, 1);
    }
  }
  run_->notify.outcomes = NotifyOutcomes{};
  Entry(1).writeMsg = false;
  Notify(1, entry_, 99);
  EXPECT_EQ(FindNotifyOutcome(run_->notify.outcomes, entry_.destination), nullptr);
}

// A run that waited for the lock skips what the run before it recorded, passes that on, and adds
// what it notifies itself; a run that got the lock at once ignores an old record.
TEST_F(NotifyTest, ARunThatWaitedForTheLockSkipsWhatTheRunBeforeItNotified) {
  const std::string left = "; QLN run 99 holds the lock since 1993-07-05 14:03:01; ...\n"
                           "2:280/5.3\r\n; 2:280/6.0\nnot an address\n2:280/9.0 \n2:280/5.3\n";
  EXPECT_EQ(ParseLockRecord(left), (std::vector<NodeAddress>{{2, 280, 5, 3}, {2, 280, 9, 0}}));
  const std::string heading =
      "; QLN run " + std::to_string(DosProcessId()) +
      " holds the lock since 1993-07-05 14:03:09; the destinations it " "notified:\n";
  for (bool waited : {true, false}) {
    SCOPED_TRACE(waited ? "waited" : "got the lock at once");
    fs::remove_all(dir_ / "net");
    fs::create_directories(dir_ / "net");
    Put("net/qln.lck", left);
    fs::permissions(dir_ / "net/qln.lck", fs::perms(0660));  // the mail system's own
    DosFs& fs = run_->console.machine.fs;
    run_->notify.lockRecord = LockRecord{};
    ASSERT_EQ(DosLockDirectory(fs, "C:\\NET\\", kLockFileName, 0), kOk);
    fs.lockWaited = waited;
    TakeOverLockRecord(run_->console, run_->notify.lockRecord);
    run_->notify.locksHeld = true;  // as an unattended run holds it for its whole report
    EXPECT_EQ(Read("net/qln.lck"), heading + (waited ? "2:280/5.3\n2:280/9.0\n" : ""));

    Notify(1, entry_, 0);
    EXPECT_EQ(Files(dir_ / "net").size(), waited ? 0u : 1u);
    HoldEntry other = entry_;
    other.destination = NodeAddress{2, 280, 8, 0};
    Entry(1).address = other.destination;
    Notify(1, other, 0);
    Entry(1).address = entry_.destination;
    EXPECT_EQ(Read("net/qln.lck"),
              heading + (waited ? "2:280/5.3\n2:280/9.0\n" : "2:280/5.3\n") + "2:280/8.0\n");
    run_->notify.locksHeld = false;
    DosReleaseLock(fs);
  }
  EXPECT_EQ(Log().find(
                " x No notification for 2:280/5.3: the run this one waited for notified " "it\r\n"),
            0u);
}

// Under NotifyEvery every notification adds two lines to the journal (its decision, on disk before
// the message is written, and its number once the message is in place), and the records are
// written whole once, at the run's end: the cost of a run grows with its notifications, not with
// their square. The journal is empty afterwards and the records hold every destination.
TEST_F(NotifyTest, ManyNotificationsCostTwoJournalLinesEachAndOneFold) {
  constexpr int kDestinations = 100;
  fs::create_directories(dir_ / "vx");
  run_->settings.notify.notifyEvery = 1;
  run_->names.entry.resize(kDestinations);
  for (int n = 1; n <= kDestinations; ++n) {
    NameEntry& e = Entry(n);
    e.name = "Node";
    e.writeMsg = true;
    e.address = NodeAddress{2, 280, static_cast<std::uint16_t>(n), 0};
  }
  const Settings& s = run_->settings;
  ASSERT_TRUE(TakeNotifyLocks(run_->console, s.scan.netmailDir, s.notify, run_->notify));
  for (int n = 1; n <= kDestinations; ++n) {
    HoldEntry e = entry_;
    e.destination = Entry(n).address;
    Notify(n, e, 0);
  }
  EXPECT_EQ(dosTest_.appends, 2u * kDestinations);
  EXPECT_EQ(dosTest_.commits, 0u);
  GiveBackNotifyLocks(run_->console, s.notify, run_->notify, true);
  EXPECT_EQ(dosTest_.commits, 1u);
  EXPECT_EQ(Read("vx/notified.jnl"), "");
  const std::string records = Read("vx/notified.qln");
  EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), kDestinations + 2);
  EXPECT_NE(records.find("2:280/100.0          1993-07-05\r\n"), std::string::npos);
  EXPECT_EQ(Files(dir_ / "net").size(), static_cast<std::size_t>(kDestinations));
}

// A record whose date is no date of the years 1980 to 2107, in decimal digits, is malformed:
// dropped with a log line, it holds nobody back.
TEST_F(NotifyTest, ARecordDatedOutsideTheRecordsYearsIsDropped) {
  Put("vx/notified.qln", "NotifyEvery 99999\r\n2:280/5.3 -001-01-01\r\n2:280/6.0 2108-01-01\r\n"
                         "2:280/7.0 1979-12-31\r\n2:280/8.0 1993-02-30x\r\n2:280/9.0 1980-01-01\r\n"
                         "2:280/10.0 $7EA-01-01\r\n2:280/11.0 2026-+1-01\r\n");
  run_->settings.notify.notifyEvery = 99999;
  ReadNotifyRecords(run_->console, run_->settings.notify, run_->notify.records);
  for (std::uint16_t node : {5, 6, 7, 8, 10, 11})
    EXPECT_EQ(
        FindNotifyRecord(run_->notify.records,
                         NodeAddress{2, 280, node, static_cast<std::uint16_t>(node == 5 ? 3 : 0)}),
        nullptr)
        << node;
  EXPECT_NE(FindNotifyRecord(run_->notify.records, NodeAddress{2, 280, 9, 0}), nullptr);
  Notify(1, entry_, 0);
  EXPECT_EQ(FindNotifyOutcome(run_->notify.outcomes, entry_.destination)->kind,
            NotifyOutcomeKind::kWritten);
  WriteNotifyRecords(run_->console, run_->settings.notify, run_->notify.records, true);
  const std::string log = Log();
  const std::string said = "notified.qln): the malformed record \"2:280/5.3 -001-01-01\" dropped "
                           "(its date is no date of the years 1980 to 2107)";
  EXPECT_NE(log.find(said), std::string::npos) << log;
}

}  // namespace
}  // namespace qln
