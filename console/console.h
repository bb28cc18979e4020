// Console output through the terminal interpreter: the run's console record and its writes.
#pragma once

#include <string_view>

#include "console/colours.h"
#include "console/errors.h"
#include "console/failures.h"
#include "console/machine.h"
#include "console/pager.h"
#include "console/report_files.h"
#include "console/runlog.h"
#include "terminal/interpreter.h"

namespace qln {

/// The status line that has not gone through the interpreter yet: the last of a series of status
/// writes, each of which would have covered the one before it exactly, so that only the last
/// changes what the screen ends up showing.
struct PendingStatus {
  Text text;                      ///< the whole write, control sequence first
  std::uint8_t controlBytes = 0;  ///< the length of the control sequence that places it
  bool pending = false;
};

/// What the run shows and writes: the machine, the interpreter in front of its screen, the
/// pager, the report files, the run log and the colour scheme.
struct Console {
  Machine machine;          ///< file layer, clock, screen, display, keys, speaker
  Terminal terminal;        ///< the interpreter and the music settings
  Pager pager;
  ReportFiles reports;
  RunLog log;
  ColourScheme colours;
  Failures failures;           ///< what standard error says at the end, and status 3
  ErrorTexts errorTexts;       ///< ERROR.DAT as the run read it
  bool reportToFiles = false;  ///< unattended: the report goes to the files, the pager never stops
  bool screenUnseen = false;   ///< nobody sees the screen (standard output gets a document): no
                               ///< listing pause, no closing key prompt
  PendingStatus status;        ///< the status line that waits for the display's refresh
};

/// The interpreter's view of the console's screen and speaker.
inline TerminalIo IoOf(Console& con) {
  return TerminalIo{con.machine.screen, con.machine.speaker};
}

/// A pending termination signal ends the run through the exit path (status 128 + the signal).
void EndOnPendingSignal();
/// Each character of the text through the interpreter.
void ConsoleWrite(Console& con, std::string_view text);
/// A status line: control (a sequence that sets the colour and puts the cursor at a fixed place)
/// and then text, through the interpreter as ConsoleWrite would, except that it may wait until
/// the display is next drawn or anything else is written: when text holds only characters written
/// as they stand (no byte below 32, nor 127) and fits its row, and the interpreter is at rest, a
/// later status with the same control and at least as long covers it exactly, and only the last
/// one goes through the interpreter. Any other status goes through at once, as all output does.
void ConsoleWriteStatus(Console& con, std::string_view control, std::string_view text);
/// The status line that waits goes through the interpreter now. Whoever reads or changes the
/// screen model other than through the console's writes calls this first (the end of a scan).
void SettleStatus(Console& con);
/// The text and CR LF within 255 characters.
void ConsoleWriteLine(Console& con, std::string_view text);
/// CR LF straight to the screen.
void ScreenNewLine(Console& con);
/// Text straight to the screen, not through the interpreter (the "Msg Created" line).
void ScreenWriteDirect(Console& con, std::string_view text);
/// Hands what the report files and the run log gathered to the host, so that a write that fails
/// (a full disk) ends the run now, before anything that cannot be taken back.
void FlushRunFiles(Console& con);

}  // namespace qln
