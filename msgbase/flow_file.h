// Flow files of the outbound: one file to send a line (CR LF or LF), with an optional first
// character that says what becomes of the file after sending, or that the line is done.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dosfs/dosfile.h"

namespace qln {

/// The longest line a flow file reader keeps: a host path has fewer bytes.
constexpr std::size_t kFlowLineMax = 4096;

/// What one line of a flow file stands for.
enum class FlowLineKind : unsigned char {
  kBlank,  ///< empty, or blanks only
  kDone,   ///< "~" already sent, or "!" to be skipped
  kSend,   ///< a file that waits to be sent
};

/// One line of a flow file.
struct FlowLine {
  FlowLineKind kind = FlowLineKind::kBlank;
  char prefix = 0;        ///< "#" truncate, "^" or "-" delete after sending, "~", "!"; 0: none
  std::string_view path;  ///< the file to send (kSend), else empty
};

/// Reads one line of a flow file (its line end already taken off).
FlowLine ParseFlowLine(std::string_view line);

/// An open flow file, read line by line.
struct FlowReader {
  DosFile file;          ///< opened by the caller
  char buffer[4096];
  std::size_t pos = 0;
  std::size_t end = 0;
  std::int64_t taken = 0;  ///< bytes read from the file so far
  bool atEnd = false;      ///< the file has no more bytes (or none that its open saw)
  int error = 0;         ///< DOS error of a failed read, 0 if none
};

/// The next line without its LF or CR LF; false at the end of the file or after a failed read.
/// A line longer than kFlowLineMax keeps its first kFlowLineMax bytes and sets tooLong.
bool NextFlowLine(FlowReader& r, std::string& line, bool& tooLong);

}  // namespace qln
