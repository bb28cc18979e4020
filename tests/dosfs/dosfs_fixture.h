// The DOS file layer's tests share one temporary tree with mixed-case names that drive C: stands
// for, and a file layer in its test mode.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "dosfs/dosfile.h"
#include "dosfs/dospath.h"
#include "dosfs/dostest.h"
#include "tests/support/dos_files.h"
#include "tests/support/temp_dir.h"

namespace qln {

namespace stdfs = std::filesystem;

inline std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// A temporary tree that drive C: stands for:
//   Net/7.MSG 8.msg 9.Msg Ab.txt AB.txt ab.txt readme.txt .hidden.msg
//   Net/sub.msg/ (a directory)  Net/fifo.msg (a FIFO)  Net/link.msg -> 8.msg  Net/broken.msg ->
//   gone
class DosFsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path;
    ASSERT_FALSE(root_.empty());
    stdfs::create_directory(root_ / "Net");
    for (const char* name :
         {"7.MSG", "8.msg", "9.Msg", "Ab.txt", "AB.txt", "ab.txt", "readme.txt", ".hidden.msg"}) {
      Write("Net/" + std::string(name), name);
    }
    stdfs::create_directory(root_ / "Net/sub.msg");
    ASSERT_EQ(mkfifo((root_ / "Net/fifo.msg").c_str(), 0644), 0);
    stdfs::create_symlink("8.msg", root_ / "Net/link.msg");
    stdfs::create_symlink("gone", root_ / "Net/broken.msg");
    fs_.test = &test_;
    DosSetDrive(fs_, 'C', root_.string());
    cwd_ = stdfs::current_path();
  }
  void TearDown() override { stdfs::current_path(cwd_); }

  void Write(const std::string& relative, const std::string& content) {
    std::ofstream(root_ / relative, std::ios::binary) << content;
  }
  std::string Read(const std::string& relative) {
    std::ifstream in(root_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Another file layer with the same drive C:, as another run has it.
  void SameDrives(DosFs& other) { DosSetDrive(other, 'C', root_.string()); }
  std::string Host(const std::string& relative) { return (root_ / relative).string(); }

  // Writes content through the layer's create, as the program does.
  void Create(const std::string& dosPath, const std::string& content) {
    DosFile f;
    ASSERT_EQ(DosCreate(fs_, dosPath, f), kOk) << dosPath;
    ASSERT_EQ(DosWrite(f, content.data(), content.size()), kOk);
    ASSERT_EQ(DosClose(f), kOk);
  }

  // The open error as a reading program sees it, file closed again.
  int OpenResult(const std::string& dosPath) {
    DosFile f;
    int rc = DosOpen(fs_, dosPath, false, f);
    if (rc == kOk) {
      EXPECT_EQ(DosClose(f), kOk);
    }
    return rc;
  }

  test_support::TempDir tmp_{"dosfs"};  ///< removed after the test, whatever it holds
  stdfs::path root_;                    ///< its path, drive C:
  stdfs::path cwd_;
  DosTestMode test_;  ///< the layer's faults and counters
  DosFs fs_;
};

}  // namespace qln
