// The screen model drawn on the real terminal with ncursesw: code page 437 glyphs as Unicode,
// PC colours as the terminal's colours, and the last screen left in view at the end.
#include "pc/curses_screen.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/codepage.h"

namespace qln {
namespace {

/// The terminal's colour number of each PC colour (PC 1 is blue, PC 4 red, ...).
constexpr short kPcToTerminal[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

/// The one curses session of the process (curses itself keeps the terminal process-wide).
struct CursesSession {
  SCREEN* screen = nullptr;
  bool colours = false;  ///< colour pairs are set up
  bool bright = false;   ///< the terminal has 16 colours: intensity is a bright colour
};
CursesSession session;

bool Utf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

/// The colour pair of a foreground and background. White on black is pair 0, which is set to
/// exactly that, so that the fewest pairs (64 on an 8-colour terminal) cover every combination.
short PairOf(int fg, int bg) {
  return static_cast<short>(session.bright ? bg * 16 + (fg ^ 7) : bg * 8 + ((fg & 7) ^ 7));
}

void SetUpColours() {
  if (!has_colors() || start_color() == ERR) return;
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  session.bright = COLORS >= 16 && COLOR_PAIRS >= 128;
  if (!session.bright && COLOR_PAIRS < 64) return;
  int foregrounds = session.bright ? 16 : 8;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < foregrounds; ++fg) {
      short pair = PairOf(fg, bg);
      if (pair == 0) continue;
      short colour = static_cast<short>(kPcToTerminal[fg & 7] + (fg & 8));
      init_pair(pair, colour, kPcToTerminal[bg]);
    }
  }
  session.colours = true;
}

/// The curses rendition of a PC attribute: colour pair, bold for intensity where the terminal
/// has only 8 colours, blink.
void RenditionOf(std::uint8_t attr, attr_t& a, short& pair) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  a = (attr & 0x80) ? A_BLINK : A_NORMAL;
  pair = session.colours ? PairOf(fg, bg) : 0;
  if (!session.bright && (fg & 8)) a |= A_BOLD;
}

/// The SGR sequence that gives a PC attribute on the terminal, as the session drew it.
std::string SgrOf(std::uint8_t attr) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  std::string sgr = "\x1b[0";
  if (session.bright && (fg & 8)) {
    sgr += ";9" + std::to_string(kPcToTerminal[fg & 7]);
  } else {
    if (fg & 8) sgr += ";1";
    sgr += ";3" + std::to_string(kPcToTerminal[fg & 7]);
  }
  sgr += ";4" + std::to_string(kPcToTerminal[bg]);
  if (attr & 0x80) sgr += ";5";
  return sgr + "m";
}

/// Whether a cell shows nothing: a blank on a black background.
bool LooksEmpty(const Cell& c) {
  return (c.ch == ' ' || c.ch == 0 || c.ch == 0xFF) && (c.attr & 0x70) == 0;
}

/// The screen's rows as text with colours, down to the last row that shows anything.
std::string ScreenCopy(const Screen& s) {
  std::string out;
  int lastRow = 0;
  for (int row = 1; row <= s.rows; ++row) {
    for (int col = 1; col <= s.columns; ++col) {
      if (!LooksEmpty(CellAt(s, col, row))) lastRow = row;
    }
  }
  for (int row = 1; row <= lastRow; ++row) {
    int end = s.columns;
    while (end > 0 && LooksEmpty(CellAt(s, end, row))) --end;
    int shown = -1;
    for (int col = 1; col <= end; ++col) {
      const Cell& c = CellAt(s, col, row);
      if (c.attr != shown) out += SgrOf(c.attr);
      shown = c.attr;
      out += GlyphUtf8(s.font, c.ch);
    }
    out += "\x1b[0m\n";
  }
  return out;
}

}  // namespace

bool StartCursesScreen() {
  // Only the character type follows the environment: numbers and texts stay as they are.
  std::setlocale(LC_CTYPE, "");
  if (!Utf8Locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return false;
  set_term(screen);
  session = CursesSession{screen};
  noecho();
  nonl();
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  SetUpColours();
  return true;
}

void DrawCursesScreen(const Screen& s) {
  if (session.screen == nullptr) return;
  int rows = std::min(s.rows, LINES);
  int cols = std::min(s.columns, COLS);
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      const Cell& cell = CellAt(s, col + 1, row + 1);
      wchar_t glyph[2] = {static_cast<wchar_t>(GlyphCodePoint(s.font, cell.ch)), 0};
      attr_t a;
      short pair;
      RenditionOf(cell.attr, a, pair);
      cchar_t cc;
      setcchar(&cc, glyph, a, pair, nullptr);
      mvadd_wch(row, col, &cc);
    }
    if (cols < COLS) {
      move(row, cols);
      clrtoeol();
    }
  }
  move(std::clamp(s.cursorRow - 1, 0, std::max(rows - 1, 0)),
       std::clamp(s.cursorCol - 1, 0, std::max(cols - 1, 0)));
  refresh();
}

void RingCursesBell() {
  if (session.screen != nullptr) beep();
}

void SetCursesCursor(bool visible) {
  if (session.screen != nullptr) curs_set(visible ? 1 : 0);
}

bool EndCursesScreen(const Screen& s) {
  if (session.screen == nullptr) return true;
  DrawCursesScreen(s);
  attrset(A_NORMAL);
  curs_set(1);
  refresh();
  std::string copy = ScreenCopy(s);
  AbandonCursesScreen();
  // curses gave the terminal back with the screen as it was before the program; the last
  // screen is printed below that, so that it stays in view and in the terminal's history.
  const bool written = std::fputs(copy.c_str(), stdout) >= 0;
  return std::fflush(stdout) == 0 && written;
}

void SuspendCursesScreen() {
  if (session.screen == nullptr) return;
  endwin();
  std::fflush(stdout);
}

void RedrawCursesScreen(const Screen& s) {
  if (session.screen == nullptr) return;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  clearok(curscr, TRUE);
  DrawCursesScreen(s);
}

void AbandonCursesScreen() {
  if (session.screen == nullptr) return;
  endwin();
  delscreen(session.screen);
  session = CursesSession{};
}

}  // namespace qln
