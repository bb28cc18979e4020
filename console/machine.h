// The machine a run talks to: its environment, file layer, clock, screen, display, keyboard and
// speaker.
#pragma once

#include "dosfs/dosenv.h"
#include "dosfs/dosfs.h"
#include "host/clock.h"
#include "pc/display.h"
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "pc/speaker.h"

namespace qln {

/// Everything of the host one run uses.
struct Machine {
  Environment environment;  ///< the environment variables, read once as the program starts
  DosFs fs;
  Clock clock;
  Screen screen;
  Display display;
  Keyboard keys;
  Speaker speaker;
};

}  // namespace qln
