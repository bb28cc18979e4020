// The music player: note letters, note numbers, rests, lengths, dots, tempo, octave and
// articulation, read left to right and played on the speaker as they are read.
//
// Limits of our own: a note number outside the table (C- in octave 0, B# in octave 6) plays the
// nearest table entry. The duration factor stops at 65535, so from the eleventh dot on dots add
// nothing; and no note or rest lasts longer than 65535 ms, which only the slowest tempo with
// whole notes and many dots could ask for.
#include "terminal/music.h"

#include <algorithm>
#include <cstdint>

#include "util/text.h"

namespace qln {

namespace {

/// Frequencies of notes 1 to 84: octave 0 to 6, C to B.
constexpr int kNoteHz[84] = {
    65,   70,   73,   78,   82,   87,   93,   98,   104,  110,  117,  123,
    131,  139,  147,  156,  165,  175,  185,  196,  208,  220,  233,  247,
    262,  277,  294,  311,  330,  349,  370,  392,  415,  440,  466,  494,
    523,  554,  587,  622,  659,  698,  740,  784,  831,  880,  932,  987,
    1047, 1109, 1175, 1245, 1319, 1397, 1480, 1568, 1661, 1760, 1865, 1976,
    2093, 2217, 2349, 2489, 2637, 2794, 2960, 3136, 3322, 3520, 3729, 3951,
    4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902,
};

constexpr long kLongestMs = 65535;
constexpr long kLargestFactor = 65535;

/// Reads the string from left to right.
struct Reader {
  std::string_view s;
  std::size_t pos = 0;

  bool AtEnd() const { return pos >= s.size(); }
  char Peek() const { return AtEnd() ? '\0' : s[pos]; }
  /// The next character in upper case (letters a to z only).
  char NextUpper() { return UpperChar(s[pos++]); }
  /// The run of digits that follows as an unsigned 16-bit value; false when there is none.
  bool Number(int& value) {
    if (Peek() < '0' || Peek() > '9') return false;
    std::uint16_t v = 0;
    while (Peek() >= '0' && Peek() <= '9') v = static_cast<std::uint16_t>(v * 10 + (s[pos++] - '0'));
    value = v;
    return true;
  }
  /// The run of "." or "," that follows, each making the factor half as long again.
  void Dots(long& factor) {
    while (Peek() == '.' || Peek() == ',') {
      ++pos;
      factor = std::min(factor + factor / 2, kLargestFactor);
    }
  }
};

/// Semitone (1 = C ... 12 = B) of a note letter A to G.
int Semitone(char letter) {
  static constexpr int kByLetter[7] = {10, 12, 1, 3, 5, 6, 8};  // A B C D E F G
  return kByLetter[letter - 'A'];
}

void PlayNote(const MusicSettings& m, Speaker& sp, int note, int length, long factor) {
  note = std::clamp(note, 1, 84);
  double full = (static_cast<double>(factor) / m.tempo) / length * 240.0;
  long fullMs = std::min(static_cast<long>(full + 0.5), kLongestMs);
  long sounding = (fullMs * m.articulation + 4) / 8;  // halves round up
  long silent = fullMs - sounding;
  ToneOn(sp, kNoteHz[note - 1]);
  ToneWait(sp, static_cast<int>(sounding));
  if (silent != 0) {
    ToneOff(sp);
    ToneWait(sp, static_cast<int>(silent));
  }
}

void PlayRest(const MusicSettings& m, Speaker& sp, int length, long factor) {
  ToneOff(sp);
  long ms = std::min((240L / length) * (factor / m.tempo), kLongestMs);
  ToneWait(sp, static_cast<int>(ms));
}

/// A length from a number: missing, 0 or above 64 gives `otherwise`.
int LengthOr(bool given, int value, int otherwise) {
  return (!given || value == 0 || value > 64) ? otherwise : value;
}

}  // namespace

void PlayMusic(MusicSettings& m, Speaker& sp, std::string_view music) {
  Reader r{music};
  while (!r.AtEnd()) {
    int length = m.defaultLength;
    long factor = 1000;
    int n = 0;
    char c = r.NextUpper();
    if (c >= 'A' && c <= 'G') {
      int semitone = Semitone(c);
      if (r.Peek() == '#' || r.Peek() == '+') {
        ++semitone;
        ++r.pos;
      } else if (r.Peek() == '-') {
        --semitone;
        ++r.pos;
      }
      if (r.Number(n) && n != 0) length = n;  // lengths above 64 are used as they are
      r.Dots(factor);
      PlayNote(m, sp, 12 * m.octave + semitone, length, factor);
    } else if (c == 'N') {
      r.Number(n);
      r.Dots(factor);
      PlayNote(m, sp, n, length, factor);
    } else if (c == 'P') {
      bool given = r.Number(n);
      length = LengthOr(given, n, m.defaultLength);
      r.Dots(factor);
      PlayRest(m, sp, length, factor);
    } else if (c == 'L') {
      bool given = r.Number(n);
      m.defaultLength = LengthOr(given, n, 4);
    } else if (c == 'O') {
      r.Number(n);
      m.octave = std::min(n, 6);
    } else if (c == 'T') {
      bool given = r.Number(n);
      m.tempo = (!given || n < 32 || n > 255) ? 120 : n;
    } else if (c == '<') {
      m.octave = std::max(m.octave - 1, 0);
    } else if (c == '>') {
      m.octave = std::min(m.octave + 1, 6);
    } else if (c == 'M' && !r.AtEnd()) {
      switch (r.NextUpper()) {
        case 'S': m.articulation = 6; break;
        case 'N': m.articulation = 7; break;
        case 'L': m.articulation = 8; break;
        case 'B': m.background = true; break;
        case 'F': m.background = false; break;
        default: break;
      }
    }
  }
  ToneOff(sp);
}

}  // namespace qln
