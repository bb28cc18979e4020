// Listings: wildcard listings, every entry with its kind, entries opened in the listed directory,
// and the message numbers taken.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "dosfs/dosfile.h"
#include "dosfs/dosindex.h"
#include "dosfs/doslist.h"
#include "dosfs/dospath.h"
#include "dosfs/dostemp.h"
#include "tests/dosfs/dosfs_fixture.h"
#include "tests/support/dos_files.h"

namespace qln {
namespace {

TEST_F(DosFsTest, ListsRegularFilesInDirectoryOrder) {
  for (int i = 20; i < 60; ++i) Write("Net/" + std::to_string(i) + (i % 2 ? ".MSG" : ".msg"), "x");

  std::vector<std::string> names;
  ASSERT_EQ(DosListFiles(fs_, "C:\\NET\\", "*.MSG", names), kOk);

  // What must be there, in the order the directory itself yields its entries.
  // A link is no file of the directory, whatever it leads to.
  std::set<std::string> wanted = {"7.MSG", "8.msg", "9.Msg"};
  for (int i = 20; i < 60; ++i) wanted.insert(std::to_string(i) + (i % 2 ? ".MSG" : ".msg"));
  std::vector<std::string> expected;
  DIR* dir = opendir(Host("Net").c_str());
  ASSERT_NE(dir, nullptr);
  while (const dirent* e = readdir(dir)) {
    if (wanted.count(e->d_name)) expected.push_back(e->d_name);
  }
  closedir(dir);
  EXPECT_EQ(names, expected);

  // Each listed name, shown in upper case and handed back, opens as the file it names.
  for (const std::string& name : names) {
    DosFile f;
    ASSERT_EQ(DosOpenRegular(fs_, "C:\\NET\\" + Upper(name), false, f), kOk) << name;
    EXPECT_EQ(f.hostPath, Host("Net/" + name));
    EXPECT_EQ(DosClose(f), kOk);
  }

  ASSERT_EQ(DosListFiles(fs_, "c:/net", "?.msg", names), kOk);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"7.MSG", "8.msg", "9.Msg"}));
  ASSERT_EQ(DosListFiles(fs_, "C:\\NET", "A*.T?T", names), kOk);
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(DosListFiles(fs_, "C:\\NOPE", "*.MSG", names), kPathNotFound);
  EXPECT_TRUE(names.empty());
}

// Every entry with its kind as it is itself: a link is neither followed nor taken for its target.

TEST_F(DosFsTest, ListsEveryEntryWithItsKind) {
  std::vector<DosListed> entries;
  DosDirectory dir;
  ASSERT_EQ(DosListEntries(fs_, "c:\\net", dir, entries), kOk);
  std::set<std::string> regular, directories, other;
  for (const DosListed& e : entries) {
    (e.kind == ListedKind::kRegular     ? regular
     : e.kind == ListedKind::kDirectory ? directories
                                        : other)
        .insert(e.name);
  }
  EXPECT_EQ(regular, (std::set<std::string>{"7.MSG", "8.msg", "9.Msg", "Ab.txt", "AB.txt", "ab.txt",
                                            "readme.txt"}));
  EXPECT_EQ(directories, std::set<std::string>{"sub.msg"});
  EXPECT_EQ(other, (std::set<std::string>{"fifo.msg", "link.msg", "broken.msg"}));
  // The directory stays open for the entries it listed.
  DosFile f;
  EXPECT_EQ(DosOpenEntry(dir, "9.Msg", f), kOk);
  DosClose(f);
  EXPECT_EQ(DosListEntries(fs_, "C:\\NOPE", dir, entries), kPathNotFound);
  EXPECT_EQ(dir.fd, -1);
  EXPECT_EQ(DosListEntries(fs_, "C:\\NET\\7.MSG", dir, entries), kPathNotFound);
}

// The stamp of a file is its modification time as a local date and time in the DOS layout.

TEST_F(DosFsTest, AnOpenDirectoryOpensEachListedNameAsItIsSpeltAndNothingElse) {
  Write("Net/7.msg", "lower seven");  // a case twin of 7.MSG
  Write("Net/1.msg", "one");
  Write("Net/2.msg", "two");
  HostPath(fs_, "C:\\NET\\");  // the drive's root read, as any path into it reads it
  const std::uint64_t readsBefore = fs_.directoryReads;
  DosDirectory dir;
  std::vector<std::string> names;
  ASSERT_EQ(DosListDirectory(fs_, "C:\\NET", "*.MSG", dir, names), kOk);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"7.MSG", "7.msg", "8.msg", "9.Msg", "1.msg", "2.msg"}));

  // Between the listing and the opening another program changes the directory.
  stdfs::remove(root_ / "Net/8.msg");
  ASSERT_EQ(mkfifo((root_ / "Net/8.msg").c_str(), 0644), 0);
  stdfs::remove(root_ / "Net/9.Msg");
  stdfs::remove(root_ / "Net/1.msg");
  stdfs::create_symlink("7.MSG", root_ / "Net/1.msg");
  stdfs::remove(root_ / "Net/2.msg");
  stdfs::create_directory(root_ / "Net/2.msg");
  Write("Net/9.msg", "another nine");  // in another case: not the file listed
  struct Case {
    const char* name;
    int expected;
    const char* content;
  } cases[] = {
      {"7.MSG", kOk, "7.MSG"},      {"7.msg", kOk, "lower seven"},
      {"8.msg", kAccessDenied, ""}, {"1.msg", kAccessDenied, ""},  // a FIFO (no wait); a link
      {"2.msg", kAccessDenied, ""}, {"9.Msg", kFileNotFound, ""},
  };
  // Opened plainly and with the birth time taken by the confirming status call.
  for (bool birth : {false, true}) {
    for (const Case& c : cases) {
      DosFile f;
      EXPECT_EQ(birth ? DosOpenEntryWithBirth(dir, c.name, f) : DosOpenEntry(dir, c.name, f),
                c.expected)
          << c.name << (birth ? " with its birth time" : "");
      if (f.fd >= 0) {
        char buffer[16];
        std::size_t got = 0;
        EXPECT_EQ(DosReadOnce(f, buffer, sizeof buffer, got), kOk);
        EXPECT_EQ(std::string(buffer, got), c.content);
        EXPECT_EQ(DosClose(f), kOk);
      }
    }
  }
  // No miss read the directory again.
  EXPECT_EQ(fs_.directoryReads, readsBefore + 1);
  DosCloseDirectory(dir);
  EXPECT_EQ(dir.fd, -1);

  EXPECT_EQ(DosListDirectory(fs_, "C:\\NOPE", "*.MSG", dir, names), kPathNotFound);
  EXPECT_EQ(dir.fd, -1);
  EXPECT_TRUE(names.empty());
}

// The names a listing hands out stay where they were given, unchanged, for as long as its open
// directory keeps them: while the listing runs on over many thousand names (long ones among
// them), after the directory is read afresh with other names, and after its index is dropped.
// The lookups after the listing still tell case twins apart.
TEST_F(DosFsTest, AListingsNamesStayInPlaceWhileItsDirectoryKeepsThem) {
  for (int i = 100; i < 3100; ++i) {
    const std::string number = std::to_string(i) + ".msg";
    Write("Net/" + (i % 97 == 0 ? std::string(240, 'l') + number : number), "x");
  }
  struct Taken {
    std::vector<std::string_view> views;
    std::vector<std::string> copies;
  } taken;
  DosDirectory dir;
  ASSERT_EQ(DosOpenListing(fs_, "C:\\NET", dir), kOk);
  ASSERT_EQ(DosReadListing(
                fs_, dir, "*.MSG",
                [](void* context, std::string_view name) {
                  auto& t = *static_cast<Taken*>(context);
                  t.views.push_back(name);
                  t.copies.emplace_back(name);
                },
                &taken),
            kOk);
  ASSERT_EQ(taken.copies.size(), 3003u);  // with 7.MSG, 8.msg and 9.Msg
  auto unchanged = [&](const char* when) {
    for (std::size_t i = 0; i < taken.views.size(); ++i)
      ASSERT_EQ(taken.views[i], taken.copies[i]) << when << ", name " << i;
  };
  unchanged("the listing done");

  EXPECT_EQ(HostPath(fs_, "C:\\NET\\ab.txt"), Host("Net/ab.txt"));  // exact spelling wins
  EXPECT_EQ(HostPath(fs_, "C:\\NET\\aB.TXT"), Host("Net/AB.txt"));  // else the first in byte order
  EXPECT_EQ(HostPath(fs_, "C:\\NET\\" + std::string(240, 'L') + "194.MSG"),
            Host("Net/" + std::string(240, 'l') + "194.msg"));

  for (int i = 100; i < 3100; ++i) {
    const std::string number = std::to_string(i);
    const std::string prefix = i % 97 == 0 ? std::string(240, 'l') : "";
    stdfs::rename(root_ / ("Net/" + prefix + number + ".msg"),
                  root_ / ("Net/" + prefix + number + ".MSG"));
  }
  DosDirectory again;
  std::vector<std::string> names;
  ASSERT_EQ(DosListDirectory(fs_, "C:\\NET", "*.MSG", again, names), kOk);
  EXPECT_EQ(names.size(), 3003u);
  unchanged("the directory read afresh");
  ForgetDirectory(fs_, dir.hostPath);
  ASSERT_EQ(DosListDirectory(fs_, "C:\\NET", "*.MSG", again, names), kOk);
  unchanged("the index dropped and read again");
  EXPECT_EQ(HostPath(fs_, "C:\\NET\\100.msg"), Host("Net/100.MSG"));
}

// A directory below a listed one is opened from the parent's handle by its listed name: one
// swapped for a link between the listing and its opening (the test's step at that very call) is
// left alone, never read through the link; the listed ones are told apart by device and inode,
// whatever path reaches them.
TEST_F(DosFsTest, ADirectoryBelowAListedOneIsNeverReadThroughALink) {
  stdfs::create_directories(root_ / "Out/box");
  stdfs::create_directories(root_ / "Out/keep");
  stdfs::create_directories(root_ / "Secret");
  Write("Secret/id_ed25519", "private");
  Write("Out/keep/a.flo", "flow");
  DosDirectory parent;
  std::vector<DosListed> entries;
  ASSERT_EQ(DosListEntries(fs_, "C:\\OUT", parent, entries), kOk);
  ASSERT_EQ(entries.size(), 2u);

  struct Swap {
    std::string dir, secret;
  } swap{Host("Out/box"), Host("Secret")};
  test_.stepContext = &swap;
  test_.step = [](DosCall call, std::string_view host, void* context) {
    const Swap& s = *static_cast<Swap*>(context);
    if (call != DosCall::kList || host != s.dir) return;
    stdfs::remove(s.dir);
    stdfs::create_directory_symlink(s.secret, s.dir);
  };
  DosDirectory box;
  std::vector<DosListed> inBox;
  EXPECT_EQ(DosListEntriesIn(fs_, parent, "box", box, inBox, true), kPathNotFound);
  test_.step = nullptr;
  EXPECT_TRUE(stdfs::is_symlink(root_ / "Out/box"));
  EXPECT_TRUE(box.notDirectory);
  EXPECT_FALSE(box.missing);
  EXPECT_TRUE(inBox.empty());
  EXPECT_EQ(box.fd, -1);

  DosDirectory keep, again;
  std::vector<DosListed> inKeep;
  ASSERT_EQ(DosListEntriesIn(fs_, parent, "keep", keep, inKeep), kOk);
  ASSERT_EQ(inKeep.size(), 1u);
  EXPECT_EQ(inKeep[0].name, "a.flo");
  EXPECT_EQ(keep.hostPath, Host("Out/keep"));
  DosFile f;
  EXPECT_EQ(DosOpenEntry(keep, "a.flo", f), kOk);
  EXPECT_EQ(DosListEntriesIn(fs_, parent, "gone", again, inKeep), kPathNotFound);
  EXPECT_TRUE(again.missing);

  // One directory by two paths (a link to it, as a second Outbound line may name it) is one.
  stdfs::create_directory_symlink(root_ / "Out/keep", root_ / "Other");
  std::vector<DosListed> ignored;
  ASSERT_EQ(DosListEntries(fs_, "C:\\OTHER", again, ignored), kOk);
  DosDirectoryId a, b, c;
  ASSERT_TRUE(DosIdOf(keep, a));
  ASSERT_TRUE(DosIdOf(again, b));
  ASSERT_TRUE(DosIdOf(parent, c));
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == c);
  EXPECT_FALSE(DosIdOf(box, c));
}

// The index holds a message number exactly when probing its name by opening does not find it
// missing, so the free-number search answers from it as probing each name would.

TEST_F(DosFsTest, TakenMessageNumbersAreThoseThatAProbeDoesNotFindMissing) {
  Write("Net/1.MSG", "x");
  Write("Net/2.msg", "x");
  Write("Net/012.msg", "x");  // not the name of number 12
  Write("Net/13.txt", "x");
  stdfs::create_symlink("gone", root_ / "Net/10.msg");  // opens as missing: free
  stdfs::create_directory(root_ / "Net/11.MSG");
  auto probed = [&](std::uint32_t first) {
    for (std::uint32_t n = first; n <= 65535; ++n) {
      if (DosProbe(fs_, "C:\\NET\\" + std::to_string(n) + ".MSG") == kFileNotFound)
        return static_cast<long>(n);
    }
    return -1L;
  };
  // The first number from first that the index does not hold.
  auto firstFree = [&](std::string_view dir, std::uint32_t first) {
    MessageNumberSet taken;
    EXPECT_EQ(DosTakenMessageNumbers(fs_, dir, taken), kOk);
    return FirstNumberNotIn(taken, first);
  };
  for (std::uint32_t first : {0u, 1u, 3u, 7u, 9u, 10u, 11u, 12u, 13u, 63u, 64u, 65535u}) {
    EXPECT_EQ(firstFree("C:\\NET\\", first), probed(first)) << first;
  }

  // The program's own creation is known at once; what another program adds later is seen too.
  DosFile f;
  ASSERT_EQ(DosCreateTemporary(fs_, "C:\\NET", f), kOk);
  ASSERT_EQ(DosPublish(fs_, f, "C:\\NET\\3.MSG"), kOk);
  EXPECT_EQ(firstFree("C:\\NET", 1), 4);
  usleep(20'000);  // past the coarse clock tick of the program's own change
  Write("Net/4.msg", "x");
  EXPECT_EQ(firstFree("C:\\NET", 1), 5);
  ASSERT_EQ(DosRemove(fs_, "C:\\NET\\2.MSG"), kOk);
  EXPECT_EQ(firstFree("C:\\NET", 1), 2);

  for (int n : {65534, 65535}) Write("Net/" + std::to_string(n) + ".msg", "x");
  EXPECT_EQ(firstFree("C:\\NET", 65534), -1);
  MessageNumberSet taken;
  EXPECT_EQ(DosTakenMessageNumbers(fs_, "C:\\NOPE", taken), kPathNotFound);
  EXPECT_EQ(DosTakenMessageNumbers(fs_, "C:\\NET\\7.MSG", taken), kPathNotFound);
}

// Messages published one after another into a directory that changed a moment ago (so its first
// listing cannot be taken as settled) are known from the program's own changes: the directory is
// not read again for each one, which in a big netmail directory cost two whole listings a message.

// An entry looked at as it is itself: a link is not followed, a hard link is the same file by
// device and inode as the name it was made from, and as the path that names it.
TEST_F(DosFsTest, AnEntryIsLookedAtAsItIsWithItsIdentity) {
  ASSERT_EQ(::link(Host("Net/8.msg").c_str(), Host("Net/twin.msg").c_str()), 0);
  timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Host("Net/8.msg").c_str(), times, 0), 0);
  std::vector<DosListed> entries;
  DosDirectory dir;
  ASSERT_EQ(DosListEntries(fs_, "c:\\net", dir, entries), kOk);
  DosEntryStatus eight, twin, link, sub;
  ASSERT_EQ(DosStatEntry(dir, "8.msg", eight), kOk);
  ASSERT_EQ(DosStatEntry(dir, "twin.msg", twin), kOk);
  ASSERT_EQ(DosStatEntry(dir, "link.msg", link), kOk);
  ASSERT_EQ(DosStatEntry(dir, "sub.msg", sub), kOk);
  EXPECT_TRUE(eight.regular);
  EXPECT_EQ(eight.modified, 1000000000);
  EXPECT_GT(eight.changed, 1000000000);
  EXPECT_EQ(eight.id, twin.id);
  EXPECT_FALSE(link.regular);
  EXPECT_FALSE(eight.id == link.id);
  EXPECT_FALSE(sub.regular);
  DosEntryStatus none;
  EXPECT_EQ(DosStatEntry(dir, "gone.msg", none), kFileNotFound);

  std::int64_t size = 0;
  bool readOnly = false;
  DosFileId byPath;
  ASSERT_EQ(DosLookAtRegular(fs_, "C:\\NET\\TWIN.MSG", size, readOnly, byPath), kOk);
  EXPECT_EQ(byPath, eight.id);
  EXPECT_EQ(size, eight.size);
}

}  // namespace
}  // namespace qln
