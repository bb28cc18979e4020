// The machine a run talks to: file layer, clock, screen, display, keyboard and speaker.
#pragma once

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/dosfs.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/speaker.h"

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
