// ANSI music strings played on the speaker.
#pragma once

#include <string_view>

#include "platform/speaker.h"

namespace qln {

/// Player settings; they carry over from one string to the next.
struct MusicSettings {
  int defaultLength = 4;
  int tempo = 120;
  int octave = 3;
  int articulation = 7;
  bool background = false;
};

/// Plays a music string and returns with the speaker silent.
void PlayMusic(MusicSettings& m, Speaker& sp, std::string_view music);

}  // namespace qln
