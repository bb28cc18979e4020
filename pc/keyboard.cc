// Key presses: fed bytes, one byte a press from a stream, or one key from a terminal, where the
// whole sequence of a function or cursor key and every byte of a UTF-8 character is one press.
#include "pc/keyboard.h"

#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include "host/clock.h"
#include "host/signals.h"

namespace qln {
namespace {

/// The press every read gives once the input has ended: a key that is not N.
constexpr int kEndKey = '\r';
/// How long the bytes of one key's sequence may lie apart.
constexpr int kSequenceGapMs = 50;
/// Longest sequence taken as one key; anything longer is left as further presses.
constexpr int kMaxSequence = 32;

/// The settings of the keyboard's terminal before the program changed them.
struct SavedTerminal {
  bool held = false;
  int fd = -1;
  termios original{};
};
SavedTerminal saved;

enum class ByteRead { Byte, End, Signal, Timeout, Job };

/// Waits for input on fd, at most timeoutMs (-1: without limit), watching for signals; a wait
/// without limit (for a key press, not within one) also ends for a job-control signal.
ByteRead WaitForInput(int fd, int timeoutMs) {
  const long long deadline = MonotonicMs() + timeoutMs;
  for (;;) {
    if (PendingSignal() != 0) return ByteRead::Signal;
    if (timeoutMs < 0 && JobSignalPending()) return ByteRead::Job;
    int slice = 100;  // short, so that a signal between the check and poll is seen soon
    if (timeoutMs >= 0) {
      long long left = deadline - MonotonicMs();
      if (left <= 0) return ByteRead::Timeout;
      slice = static_cast<int>(std::min<long long>(left, slice));
    }
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, slice);
    if (r > 0 || (r < 0 && errno != EINTR)) return ByteRead::Byte;  // read tells what it is
  }
}

/// Reads one byte of fd, waiting at most timeoutMs (-1: without limit).
ByteRead ReadByte(int fd, int timeoutMs, unsigned char& b) {
  for (;;) {
    ByteRead w = WaitForInput(fd, timeoutMs);
    if (w != ByteRead::Byte) return w;
    ssize_t n = read(fd, &b, 1);
    if (n == 1) return ByteRead::Byte;
    if (n == 0) return ByteRead::End;
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return ByteRead::End;
  }
}

/// While a prompt waits, Ctrl-C, Ctrl-S and Enter arrive as the characters they are.
struct PromptMode {
  int fd;
  bool changed = false;
  termios before{};

  explicit PromptMode(int f) : fd(f) {
    if (tcgetattr(fd, &before) != 0) return;
    termios t = before;
    t.c_lflag &= ~(ISIG | IEXTEN | ICANON | ECHO);
    t.c_iflag &= ~(IXON | ICRNL | INLCR);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    changed = tcsetattr(fd, TCSANOW, &t) == 0;
  }
  ~PromptMode() {
    if (changed) tcsetattr(fd, TCSANOW, &before);
  }
};

/// Takes the rest of a sequence that began with ESC; false when a signal came in between.
bool ConsumeEscapeSequence(int fd) {
  unsigned char b;
  ByteRead r = ReadByte(fd, kSequenceGapMs, b);
  if (r != ByteRead::Byte) return r != ByteRead::Signal;  // ESC alone is the Escape key
  if (b == 'O') return ReadByte(fd, kSequenceGapMs, b) != ByteRead::Signal;
  if (b != '[') return true;  // ESC and one character: a key pressed with Alt
  for (int i = 0; i < kMaxSequence; ++i) {
    r = ReadByte(fd, kSequenceGapMs, b);
    if (r != ByteRead::Byte) return r != ByteRead::Signal;
    if (i == 0 && b == '[') continue;       // the Linux console's F1 to F5: ESC [ [ A
    if (b >= 0x40 && b <= 0x7E) return true;  // the final byte
  }
  return true;
}

/// Takes the continuation bytes of a UTF-8 character whose lead byte was read.
bool ConsumeContinuationBytes(int fd, unsigned char lead) {
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  for (int i = 0; i < more; ++i) {
    unsigned char b;
    ByteRead r = ReadByte(fd, kSequenceGapMs, b);
    if (r != ByteRead::Byte) return r != ByteRead::Signal;
  }
  return true;
}

int ReadTerminalKey(Keyboard& k) {
  PromptMode prompt(k.fd);
  unsigned char b;
  ByteRead r = ReadByte(k.fd, -1, b);
  if (r == ByteRead::Signal) return -1;
  if (r == ByteRead::Job) return kJobSignalKey;
  if (r != ByteRead::Byte) {
    k.ended = true;
    return kEndKey;
  }
  bool calm = true;
  if (b == 27) calm = ConsumeEscapeSequence(k.fd);
  else if (b >= 0xC0) calm = ConsumeContinuationBytes(k.fd, b);
  return calm ? b : -1;
}

}  // namespace

void StartKeyboard(Keyboard& k) {
  if (k.source != KeySource::Terminal || saved.held) return;
  termios t;
  if (tcgetattr(k.fd, &t) != 0) return;
  saved.held = true;
  saved.fd = k.fd;
  saved.original = t;
  ResumeKeyboard();
}

void ResumeKeyboard() {
  if (!saved.held) return;
  termios t = saved.original;
  t.c_lflag &= ~(ICANON | ECHO | ECHONL);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(saved.fd, TCSANOW, &t);
}

void SuspendKeyboard() {
  if (saved.held) tcsetattr(saved.fd, TCSANOW, &saved.original);
}

void EndKeyboard() {
  if (!saved.held) return;
  saved.held = false;
  tcsetattr(saved.fd, TCSANOW, &saved.original);
}

int ReadKeyPress(Keyboard& k) {
  if (k.source == KeySource::Fed) {
    if (k.fed.empty()) {
      k.ended = true;
      return kEndKey;
    }
    int c = static_cast<unsigned char>(k.fed.front());
    k.fed.erase(0, 1);
    return c;
  }
  if (k.ended) return kEndKey;
  if (k.source == KeySource::Terminal) return ReadTerminalKey(k);
  unsigned char b;
  switch (ReadByte(k.fd, -1, b)) {
    case ByteRead::Byte:
      return b;
    case ByteRead::Signal:
      return -1;
    case ByteRead::Job:
      return kJobSignalKey;
    default:
      k.ended = true;
      return kEndKey;
  }
}

}  // namespace qln
