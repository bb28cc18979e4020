// The machine a run talks to: file layer, clock, screen, display, keyboard and speaker.
#pragma once

#include "dosfs/dosfs.h"
#include "host/clock.h"
#include "pc/display.h"
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "pc/speaker.h"

namespace qln {

/// Everything of the host one run uses.
struct Machine {
  DosFs fs;
  Clock clock;
  Screen screen;
  Display display;
  Keyboard keys;
  Speaker speaker;
};

}  // namespace qln
