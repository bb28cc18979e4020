// The search for a free message number in the netmail directory.
#include "msgbase/free_number.h"

#include <cstddef>
#include <cstdint>

#include "dosfs/dosfile.h"
#include "dosfs/doslist.h"
#include "msgbase/header.h"
#include "util/message_number.h"
#include "util/text.h"

namespace qln {

namespace {

// Where a search that has passed 65535 goes on: 1.MSG is where a tosser keeps its mark.
constexpr std::uint32_t kWrapNumber = 2;

// The path of message number n in the directory d (which ends in "\").
Text MessagePath(const Text& d, std::uint32_t number) { return d + MessageFileName(number).view(); }

// The high-water mark a tosser of stored messages keeps in 1.MSG: the reply-to word of its
// header, the highest number it has exported already. 0 when there is none (no 1.MSG, one that
// is not a regular file or is shorter than a header, or a word of 0).
std::uint32_t HighWaterMark(DosFs& fs, const Text& d) {
  DosFile f;
  if (DosOpenRegular(fs, MessagePath(d, 1).view(), false, f) != kOk) return 0;
  std::uint8_t bytes[kHeaderSize];
  std::size_t got = 0;
  const int rc = DosReadOnce(f, bytes, sizeof bytes, got);
  if (rc != kOk || got < kHeaderSize) return 0;
  MessageHeader h;
  DecodeHeader(bytes, h);
  return h.replyTo;
}

// The numbers a search tries, in its order: from start up to 65535, then from low up to the
// number before start. Each number once.
struct SearchOrder {
  std::uint32_t start = 0;  ///< the first number tried
  std::uint32_t low = 0;    ///< where the search goes on after 65535
};

// A search from first: above the high-water mark, when there is one, in both of its parts, as a
// message below the mark is never exported.
SearchOrder OrderFrom(std::uint32_t first, std::uint32_t mark) {
  const std::uint32_t above = mark == 0 ? 0 : mark + 1;
  SearchOrder order;
  order.start = first > above ? first : above;
  order.low = kWrapNumber > above ? kWrapNumber : above;
  return order;
}

// The first number of the order that the set does not hold, or -1.
long FirstFreeInOrder(const MessageNumberSet& taken, const SearchOrder& order) {
  if (order.start <= kLastMessageNumber) {
    long number = FirstNumberNotIn(taken, order.start);
    if (number >= 0) return number;
  }
  if (order.low >= order.start || order.low > kLastMessageNumber) return -1;
  long number = FirstNumberNotIn(taken, order.low);
  return number >= 0 && static_cast<std::uint32_t>(number) < order.start ? number : -1;
}

}  // namespace

long FirstFreeMessageNumber(const MessageNumberSet& taken, std::uint32_t first,
                            std::uint32_t mark) {
  return FirstFreeInOrder(taken, OrderFrom(first, mark));
}

// A number is free exactly when no entry of its name exists, as a probe by opening finds it. The
// file layer's index of the directory knows that of every number at once; only a directory that
// cannot be listed has each number probed in turn.
int NextFreeMessageName(DosFs& fs, std::string_view dir, std::uint16_t first, Text& path) {
  Text d(dir);
  if (d.empty() || (d.back() != '\\' && d.back() != '/')) d += '\\';
  const std::uint32_t mark = HighWaterMark(fs, d);
  const SearchOrder order = OrderFrom(first, mark);

  MessageNumberSet taken;
  int rc = DosTakenMessageNumbers(fs, d, taken);
  if (rc == kOk) {
    long number = FirstFreeMessageNumber(taken, first, mark);
    if (number < 0) return kFileExists;
    path = MessagePath(d, static_cast<std::uint32_t>(number));
    return kOk;
  }
  if (rc == kPathNotFound) return rc;

  int lastError = kFileExists;  // the last failed probe's error; 80 when every number is taken
  auto probe = [&](std::uint32_t from, std::uint32_t to) -> int {
    for (std::uint32_t n = from; n <= to; ++n) {
      Text candidate = MessagePath(d, n);
      int result = DosProbe(fs, candidate);
      if (result == kFileNotFound) {
        path = candidate;
        return kOk;
      }
      if (result == kPathNotFound) return result;
      if (result != kOk) lastError = result;
    }
    return kFileExists;
  };
  rc = probe(order.start, kLastMessageNumber);
  if (rc == kFileExists && order.low < order.start) rc = probe(order.low, order.start - 1);
  return rc == kFileExists ? lastError : rc;
}

}  // namespace qln
