#include "pc/speaker.h"

#include <gtest/gtest.h>

#include <vector>

namespace qln {
namespace {

TEST(SpeakerTest, RecorderKeepsToneAndSilenceStretches) {
  Speaker sp;
  sp.mode = SpeakerMode::Record;
  EXPECT_TRUE(SpeakerAudible(sp));
  ToneWait(sp, 30);  // silence before any tone
  ToneOn(sp, 440);
  ToneWait(sp, 100);
  ToneOn(sp, 18);  // too low: the 440 Hz tone runs on
  ToneWait(sp, 20);
  ToneWait(sp, 0);  // a wait of nothing leaves no trace
  ToneOff(sp);
  ToneWait(sp, 50);
  EXPECT_EQ(sp.events, (std::vector<ToneEvent>{{0, 30}, {440, 100}, {440, 20}, {0, 50}}));
  EXPECT_EQ(sp.currentHz, 0);
}

TEST(SpeakerTest, SilentSpeakerIsNotAudibleAndRecordsNothing) {
  Speaker sp;
  EXPECT_FALSE(SpeakerAudible(sp));
  ToneOn(sp, 440);
  ToneWait(sp, 100);
  ToneOff(sp);
  EXPECT_TRUE(sp.events.empty());
  CloseSpeaker(sp);
  EXPECT_EQ(sp.mode, SpeakerMode::Silent);
}

}  // namespace
}  // namespace qln
