// A fresh directory for one test, under QLN_TEST_TMP when the test runner sets it, removed with
// everything below it when the test is done.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qln::test_support {

/// Where the tests' directories go: QLN_TEST_TMP, else the system's temporary directory.
inline std::filesystem::path TestTmpRoot() {
  const char* base = std::getenv("QLN_TEST_TMP");
  return base != nullptr && *base != '\0' ? std::filesystem::path(base)
                                          : std::filesystem::temp_directory_path();
}

/// Creates a new empty directory in parent whose name begins with prefix; empty when that fails.
inline std::filesystem::path MakeTempDir(const std::string& prefix,
                                         const std::filesystem::path& parent = TestTmpRoot()) {
  std::error_code ignored;
  std::filesystem::create_directories(parent, ignored);
  std::string pattern = (parent / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

/// Removes a directory and everything below it, whatever it holds; write-protected entries are
/// made writable first so that nothing is left behind.
inline void RemoveTree(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (dir.empty()) return;
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(dir, ec);
}

/// A test's own directory: made when the record is, removed when it goes (kept for a look when
/// keepOnFailure is set and the test failed).
struct TempDir {
  /// Makes the directory; path is empty when that failed.
  explicit TempDir(const std::string& prefix, const std::filesystem::path& parent = TestTmpRoot())
      : path(MakeTempDir(prefix, parent)) {}
  ~TempDir() {
    if (keepOnFailure && ::testing::Test::HasFailure()) return;
    RemoveTree(path);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::filesystem::path path;  ///< the directory
  bool keepOnFailure = false;  ///< leave it behind when the test failed
};

}  // namespace qln::test_support
