// Flow files of the outbound: lines ended by LF (a CR before it dropped), each a file to send
// after its optional prefix character.
#include "msgbase/flow_file.h"

#include <cstring>

namespace qln {

FlowLine ParseFlowLine(std::string_view line) {
  FlowLine f;
  if (line.find_first_not_of(" \t") == std::string_view::npos) return f;
  char first = line[0];
  if (first == '~' || first == '!') {
    f.kind = FlowLineKind::kDone;
    f.prefix = first;
    return f;
  }
  f.kind = FlowLineKind::kSend;
  if (first == '#' || first == '^' || first == '-') {
    f.prefix = first;
    line.remove_prefix(1);
  }
  f.path = line;
  return f;
}

bool NextFlowLine(FlowReader& r, std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  bool any = false;
  for (;;) {
    if (r.pos == r.end) {
      if (r.atEnd) break;
      std::size_t got = 0;
      r.error = DosReadOnce(r.file, r.buffer, sizeof r.buffer, got);
      if (r.error != kOk || got == 0) {
        r.atEnd = true;
        break;
      }
      r.pos = 0;
      r.end = got;
      r.taken += static_cast<std::int64_t>(got);
      // The size the open confirmed is all there is to read: no read is spent on learning it.
      if (r.file.openedSize >= 0 && r.taken >= r.file.openedSize) r.atEnd = true;
    }
    any = true;
    const char* from = r.buffer + r.pos;
    const void* lf = std::memchr(from, '\n', r.end - r.pos);
    std::size_t n = lf == nullptr ? r.end - r.pos : static_cast<const char*>(lf) - from;
    std::size_t room = kFlowLineMax - line.size();
    if (n > room) tooLong = true;
    line.append(from, n < room ? n : room);
    r.pos += n;
    if (lf != nullptr) {
      ++r.pos;
      break;
    }
  }
  if (!line.empty() && line.back() == '\r' && !tooLong) line.pop_back();
  return any && r.error == kOk;
}

}  // namespace qln
