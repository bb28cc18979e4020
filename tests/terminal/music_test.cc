#include "terminal/music.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace qln {
namespace {

using Events = std::vector<ToneEvent>;

/// Plays the strings one after the other from the start settings; returns what was heard.
Events Play(std::initializer_list<std::string_view> strings, MusicSettings* settings = nullptr) {
  MusicSettings m;
  Speaker sp;
  sp.mode = SpeakerMode::Record;
  for (std::string_view s : strings) PlayMusic(m, sp, s);
  EXPECT_EQ(sp.currentHz, 0) << "the speaker is silent after a string";
  if (settings != nullptr) *settings = m;
  return sp.events;
}

/// A normal note at tempo 120: 7/8 of the duration sounds.
const Events kQuarterC = {{523, 438}, {0, 62}};

struct Case {
  const char* music;
  Events heard;
};

const Case kCases[] = {
    {"C", kQuarterC},
    {"c", kQuarterC},
    {"MLC", {{523, 500}}},
    {"MSC", {{523, 375}, {0, 125}}},
    {"MNC", kQuarterC},
    {"MBC", kQuarterC},
    {"MFC", kQuarterC},
    {"MXC", kQuarterC},
    {"C.", {{523, 656}, {0, 94}}},
    {"C..", {{523, 984}, {0, 141}}},
    {"C,", {{523, 656}, {0, 94}}},
    {"C8", {{523, 219}, {0, 31}}},
    {"C0", kQuarterC},
    {"C128", {{523, 14}, {0, 2}}},
    {"T60C", {{523, 875}, {0, 125}}},
    {"T100C", {{523, 525}, {0, 75}}},  // 600 ms
    {"C#", {{554, 438}, {0, 62}}},
    {"C+", {{554, 438}, {0, 62}}},
    {"D-", {{554, 438}, {0, 62}}},
    {"O0A", {{110, 438}, {0, 62}}},
    {"O2A", {{440, 438}, {0, 62}}},
    {"O9C", {{4186, 438}, {0, 62}}},
    {"OC", {{65, 438}, {0, 62}}},
    {"O0<A", {{110, 438}, {0, 62}}},
    {"O6>A", {{7040, 438}, {0, 62}}},
    {"<A>>A", {{440, 438}, {0, 62}, {1760, 438}, {0, 62}}},
    {"O0C-", {{65, 438}, {0, 62}}},    // below the table: its first note
    {"O6B#", {{7902, 438}, {0, 62}}},  // above the table: its last note
    {"O0N37", {{523, 438}, {0, 62}}},
    {"N0", {{65, 438}, {0, 62}}},
    {"N", {{65, 438}, {0, 62}}},
    {"N99", {{7902, 438}, {0, 62}}},
    {"L8N37.", {{523, 328}, {0, 47}}},
    {"P4", {{0, 480}}},
    {"P4.", {{0, 720}}},
    {"P0", {{0, 480}}},
    {"P99", {{0, 480}}},
    {"P", {{0, 480}}},
    {"T90P4", {{0, 660}}},  // 60 x (1000 div 90); a note would last 667 ms
    {"MLCP8", {{523, 500}, {0, 240}}},
    {"L0C", kQuarterC},
    {"L65C", kQuarterC},
    {"L", {}},
    {"L2C", {{523, 875}, {0, 125}}},
    {"T31C", kQuarterC},
    {"T256C", kQuarterC},
    {"T", {}},
    {"CDE", {{523, 438}, {0, 62}, {587, 438}, {0, 62}, {659, 438}, {0, 62}}},
    {"F B", {{698, 438}, {0, 62}, {987, 438}, {0, 62}}},
    {"X1.;C", kQuarterC},
};

TEST(MusicTest, NotesRestsAndSettings) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.music);
    EXPECT_EQ(Play({c.music}), c.heard);
  }
}

TEST(MusicTest, SettingsCarryOverToLaterStrings) {
  MusicSettings m;
  EXPECT_EQ(Play({"T60", "C"}), (Events{{523, 875}, {0, 125}}));
  Play({"T200L16O5MLMB"}, &m);
  EXPECT_EQ(m.tempo, 200);
  EXPECT_EQ(m.defaultLength, 16);
  EXPECT_EQ(m.octave, 5);
  EXPECT_EQ(m.articulation, 8);
  EXPECT_TRUE(m.background);
}

int TotalMs(const Events& e) {
  return std::accumulate(e.begin(), e.end(), 0, [](int sum, const ToneEvent& t) { return sum + t.ms; });
}

TEST(MusicTest, AbsurdDurationsAreHeldAtTheLongestWait) {
  // Whole notes at the slowest tempo with a dozen dots would last minutes.
  EXPECT_EQ(TotalMs(Play({"T32L1C............"})), 65535);
  EXPECT_EQ(TotalMs(Play({"T32L1P............"})), 65535);
  // Below the limit dots compound with the remainder dropped: 1000, 1500, 2250, 3375, 5062.
  EXPECT_EQ(TotalMs(Play({"L1C...."})), 10124);
}

}  // namespace
}  // namespace qln
