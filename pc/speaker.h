// The PC speaker: tones through the Linux speaker input device when there is one, else silent
// (the bell then rings the terminal's own bell); a recording mode for tests.
#pragma once

#include <vector>

namespace qln {

/// One stretch of sound: a frequency (0 for silence) held for a number of milliseconds.
struct ToneEvent {
  int hz;  ///< frequency, 0 for silence
  int ms;  ///< how long it lasted
  friend bool operator==(const ToneEvent&, const ToneEvent&) = default;
};

/// Where tones go: nowhere, the speaker device, or the test recorder.
enum class SpeakerMode { Silent, Device, Record };

/// The speaker and what it is sounding.
struct Speaker {
  SpeakerMode mode = SpeakerMode::Silent;  ///< where tones go
  int fd = -1;                    ///< the speaker device when mode is Device
  int currentHz = 0;              ///< the tone sounding now, 0 when silent
  std::vector<ToneEvent> events;  ///< recorded in Record mode
  int pendingBells = 0;           ///< terminal bells the display still has to ring
  /// Called before the speaker waits through a sound, so that the display is up to date while
  /// the program waits; set by the start-up of a real machine.
  void (*beforeWait)(void* context) = nullptr;
  void* waitContext = nullptr;  ///< handed to beforeWait
};

/// Finds the speaker device (EV_SND/SND_TONE); Silent when there is none or it is not writable.
void OpenSpeaker(Speaker& sp);
/// Silences and releases the speaker device.
void CloseSpeaker(Speaker& sp);
/// Starts a tone; below 19 Hz the speaker is left as it is.
void ToneOn(Speaker& sp, int hz);
void ToneOff(Speaker& sp);
/// Waits ms milliseconds with the speaker as it is (recorded, or no wait when silent).
void ToneWait(Speaker& sp, int ms);
/// Whether tones are heard (a device or the recorder); else the bell rings the terminal.
bool SpeakerAudible(const Speaker& sp);

}  // namespace qln
