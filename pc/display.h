// The display: draws the screen model on the real terminal (ncursesw) or, when standard output is
// not a terminal, writes the screen's transcript at the end of the run.
#pragma once

#include <string>
#include <string_view>

#include "pc/keyboard.h"
#include "pc/screen.h"
#include "pc/speaker.h"

namespace qln {

/// How the screen reaches a person: drawn on a terminal, as a transcript, or not at all. Hidden
/// draws nothing and writes no transcript, for a run whose standard output carries a document;
/// standard error is written as in the other modes (None leaves it to the test that reads it).
enum class DisplayMode { Transcript, Terminal, None, Hidden };

/// The display of the screen model.
struct Display {
  DisplayMode mode = DisplayMode::None;  ///< None: tests that read the screen model directly
  bool started = false;
  bool plainPrompts = false;       ///< a terminal curses cannot drive: the screen is printed as
                                   ///< plain lines before each key wait
  long long lastDrawMs = 0;        ///< when the terminal was last drawn
  std::uint64_t drawnChanges = 0;  ///< the screen's change count at that draw
};

/// Whether a refresh would draw the terminal now were the screen changed: terminal mode, started,
/// and the last drawing old enough (or a job-control signal waiting to be acted on).
bool DisplayDrawDue(const Display& d);
/// The rows the terminal has at start-up, or 25 when standard output is not a terminal.
int DetectScreenRows();
/// Chooses terminal or transcript mode from standard output and sets the display up.
void StartDisplay(Display& d, Screen& s, Keyboard& k);
/// Sets the display up in hidden mode: the signals are noted as in the other modes, the
/// terminal and the keys are left alone.
void StartHiddenDisplay(Display& d, Screen& s);
/// Draws the screen if it changed and enough time has passed (force: now); acts on noted
/// job-control signals first.
void RefreshDisplay(Display& d, const Screen& s, Speaker& sp, bool force);
/// Reads one key press (the display is brought up to date first); returns its character.
int ReadKey(Display& d, const Screen& s, Speaker& sp, Keyboard& k);
/// Shows or hides the real terminal's cursor.
void ShowCursor(Display& d, bool visible);
/// Ends the display: the terminal is restored with the last screen left visible, or the
/// transcript is written to standard output (or appended to transcriptOut when given). False
/// when standard output could not take the transcript or the last screen (a full disk, a closed
/// pipe).
bool EndDisplay(Display& d, const Screen& s, std::string* transcriptOut = nullptr);
/// Writes text to standard output as it is, with no display started (the usage and version) or
/// a hidden one (a document). False when standard output could not take it all.
bool WritePlainOutput(std::string_view text);
/// Writes a line to standard error at once, while the run goes on, when standard error is a
/// terminal that the screen is not drawn on (a run by hand whose output goes elsewhere); a
/// scheduled run's standard error hears nothing of it.
void WriteNoticeToTerminal(const Display& d, std::string_view line);
/// Writes lines meant for standard error (call it after EndDisplay, so that a terminal's screen
/// is left alone); with DisplayMode::None the caller keeps them and nothing is written.
void WriteDiagnostics(const Display& d, std::string_view lines);

}  // namespace qln
