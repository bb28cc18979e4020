// A fresh temporary directory for a test, under QLN_TEST_TMP when the test runner sets it.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qln {

/// Creates a new empty directory whose name begins with prefix; empty path when that fails.
inline std::filesystem::path MakeTempDir(const std::string& prefix) {
  const char* base = std::getenv("QLN_TEST_TMP");
  std::filesystem::path parent = base != nullptr ? base : std::filesystem::temp_directory_path();
  std::error_code ignored;
  std::filesystem::create_directories(parent, ignored);
  std::string pattern = (parent / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace qln
