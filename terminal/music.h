// ANSI music strings played on the speaker.
#pragma once

#include <string_view>

#include "pc/speaker.h"

namespace qln {

/// Player settings; they carry over from one string to the next.
struct MusicSettings {
  int defaultLength = 4;     ///< 1 (whole note) to 64
  int tempo = 120;           ///< quarter notes per minute, 32 to 255
  int octave = 3;            ///< 0 to 6
  int articulation = 7;      ///< eighths of a note that sound: 6, 7 or 8
  bool background = false;   ///< kept, but every note is waited for all the same
};

/// Plays a music string and returns with the speaker silent.
void PlayMusic(MusicSettings& m, Speaker& sp, std::string_view music);

}  // namespace qln
