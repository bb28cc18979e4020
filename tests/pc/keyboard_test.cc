/*
 * Feeds known bytes to ReadKey, from a preset string or through a pipe, and compares the key codes
 * that come back. PipeKeyboard fills the pipe before the first read and normally closes the
 * writing end, so that a read past the last byte meets the end of input. KeyFixture holds the
 * screen, display and speaker that ReadKey also takes, and Presses collects a fixed number of
 * results. Once the input is used up a read gives Enter and sets ended, whereas a signal during
 * the wait gives -1 and leaves ended alone.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/signals.h"
#include "pc/display.h"

namespace qln {
namespace {

/// A keyboard reading the far end of a pipe that holds the given bytes; the writing end is
/// closed (the input ends after them) unless keepOpen.
struct PipeKeyboard {
  Keyboard keys;
  int writeEnd = -1;

  PipeKeyboard(KeySource source, const std::string& bytes, bool keepOpen = false) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // Nothing reads yet, so the bytes must fit the pipe's buffer; a longer text would block here.
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    keys.source = source;
    keys.fd = fds[0];
    writeEnd = fds[1];
    if (!keepOpen) CloseWriter();
  }
  ~PipeKeyboard() {
    CloseWriter();
    close(keys.fd);
  }
  // The -1 lets the destructor call this again without closing a descriptor number that may since
  // have been given to something else.
  void CloseWriter() {
    if (writeEnd >= 0) close(writeEnd);
    writeEnd = -1;
  }
};

struct KeyFixture : ::testing::Test {
  std::unique_ptr<Screen> screen = std::make_unique<Screen>();
  Display display;  // mode None: nothing is drawn
  Speaker speaker;

  std::vector<int> Presses(Keyboard& k, int count) {
    std::vector<int> got;
    for (int i = 0; i < count; ++i) got.push_back(ReadKey(display, *screen, speaker, k));
    return got;
  }
};

TEST_F(KeyFixture, FedKeysThenEveryReadIsAKeyThatIsNotN) {
  Keyboard k;
  k.source = KeySource::Fed;
  k.fed = "yN\x03";
  EXPECT_EQ(Presses(k, 3), (std::vector<int>{'y', 'N', 3}));
  // Taking the last key does not set ended; only the next read, which finds nothing, does.
  EXPECT_FALSE(k.ended);
  EXPECT_EQ(Presses(k, 3), (std::vector<int>{'\r', '\r', '\r'}));
  EXPECT_TRUE(k.ended);
}

TEST_F(KeyFixture, StreamGivesOneByteAPressThenTheEndOfInputRule) {
  // Bytes of an escape sequence or a UTF-8 character are separate presses from a stream.
  PipeKeyboard p(KeySource::Stream, "n\x1b[A\xC3\xA9");
  EXPECT_EQ(Presses(p.keys, 6), (std::vector<int>{'n', 27, '[', 'A', 0xC3, 0xA9}));
  EXPECT_FALSE(p.keys.ended);
  EXPECT_EQ(Presses(p.keys, 2), (std::vector<int>{'\r', '\r'}));
  EXPECT_TRUE(p.keys.ended);
}

TEST_F(KeyFixture, TerminalKeyTakesAWholeSequenceAsOnePress) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> presses;
  };
  // The second literal of a case is the key after the sequence: it arrives intact only if the
  // whole sequence was consumed. A UTF-8 character counts as its lead byte, so E2 94 80 gives
  // 0xE2.
  const Case cases[] = {
      {"cursor key", "\x1b[A" "n", {27, 'n'}},
      {"function key with parameters", "\x1b[15;2~" "y", {27, 'y'}},
      {"SS3 function key", "\x1bOP" "N", {27, 'N'}},
      {"Linux console F1", "\x1b[[A" "q", {27, 'q'}},
      {"Alt and a letter", "\x1bn" "N", {27, 'N'}},
      {"Escape alone at the end", "x\x1b", {'x', 27, '\r'}},
      {"UTF-8 characters", "\xC3\xA9\xE2\x94\x80" "N", {0xC3, 0xE2, 'N'}},
      {"Ctrl-C and Enter as they are", "\x03\r", {3, '\r', '\r'}},
  };
  for (const Case& c : cases) {
    PipeKeyboard p(KeySource::Terminal, c.bytes);
    EXPECT_EQ(Presses(p.keys, static_cast<int>(c.presses.size())), c.presses) << c.name;
  }
}

TEST_F(KeyFixture, ASignalDuringTheWaitEndsItWithMinusOne) {
  // Must come before the kill below, since SIGTERM's default action would end the test process.
  InstallSignalHandlers();
  ClearPendingSignal();
  for (KeySource source : {KeySource::Stream, KeySource::Terminal}) {
    PipeKeyboard p(source, "", /*keepOpen=*/true);  // nothing to read, and no end of input
    std::thread sender([] {
      // Gives ReadKey time to be waiting already when the signal comes.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      kill(getpid(), SIGTERM);
    });
    EXPECT_EQ(ReadKey(display, *screen, speaker, p.keys), -1);
    sender.join();
    EXPECT_EQ(PendingSignal(), SIGTERM);
    EXPECT_FALSE(p.keys.ended);
    ClearPendingSignal();
  }
}

}  // namespace
}  // namespace qln
