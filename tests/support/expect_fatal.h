// Expecting the ends of a run that unwind to the exit path: a fatal error with its number (and
// the source file that raised it), or the end of the run with an exit status.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <source_location>

#include "console/errors.h"

namespace qln::test_support {

/// The fatal error that action raised, or nothing when it returned.
template <typename Action>
std::optional<FatalError> CaughtFatal(Action&& action) {
  try {
    action();
  } catch (const FatalError& f) {
    return f;
  }
  return std::nullopt;
}

/// Expects action to raise the fatal error number, from source when one is given; a failure,
/// at the caller's line, when it returns or raises another.
template <typename Action>
void ExpectFatal(Action&& action, std::uint16_t number, std::optional<std::uint16_t> source = {},
                 std::source_location where = std::source_location::current()) {
  ::testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()), "ExpectFatal");
  std::optional<FatalError> f = CaughtFatal(action);
  if (!f) {
    ADD_FAILURE() << "no fatal error";
    return;
  }
  EXPECT_EQ(f->number, number);
  if (source) {
    EXPECT_EQ(f->source, *source);
  }
}

/// Expects action to end the run with the exit status; a failure, at the caller's line, when the
/// run goes on.
template <typename Action>
void ExpectProgramEnd(Action&& action, int status,
                      std::source_location where = std::source_location::current()) {
  ::testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()),
                               "ExpectProgramEnd");
  try {
    action();
    ADD_FAILURE() << "the run went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, status);
  }
}

}  // namespace qln::test_support
