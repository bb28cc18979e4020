// The PC speaker. On Linux the speaker is an input device that accepts EV_SND/SND_TONE events
// with the frequency as value (0 silences it). Without a writable one the speaker is silent and
// nothing waits; the recorder keeps (frequency, milliseconds) stretches for tests.
#include "pc/speaker.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <string>
#include <string_view>

namespace qln {

namespace {

/// Opens path for writing when it is an input device that can sound tones; -1 otherwise.
int OpenToneDevice(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  unsigned char bits[(SND_MAX / CHAR_BIT) + 1] = {};
  bool tone = ioctl(fd, EVIOCGBIT(EV_SND, sizeof bits), bits) >= 0 &&
              (bits[SND_TONE / CHAR_BIT] & (1u << (SND_TONE % CHAR_BIT))) != 0;
  if (!tone) {
    close(fd);
    return -1;
  }
  return fd;
}

/// The first entry of dir whose name passes `wanted` and that opens as a tone device; -1 when
/// none does.
int FindInDirectory(const char* dir, bool (*wanted)(std::string_view name)) {
  DIR* d = opendir(dir);
  if (d == nullptr) return -1;
  int fd = -1;
  while (fd < 0) {
    dirent* e = readdir(d);
    if (e == nullptr) break;
    if (wanted(e->d_name)) fd = OpenToneDevice(std::string(dir) + "/" + e->d_name);
  }
  closedir(d);
  return fd;
}

/// The speaker's own link (such as "platform-pcspkr-event-spkr").
bool IsSpeakerLink(std::string_view name) { return name.find("pcspkr") != std::string_view::npos; }
/// Any event device; OpenToneDevice checks that it can sound tones.
bool IsEventDevice(std::string_view name) { return name.starts_with("event"); }

/// Writes one tone event to the device (hz 0 silences it); whether the whole event went out.
bool WriteTone(int fd, int hz) {
  input_event ev{};
  ev.type = EV_SND;
  ev.code = SND_TONE;
  ev.value = hz;
  return write(fd, &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev);
}

/// Sends one tone event (hz 0 silences); a device that stops answering makes the speaker silent.
void SendTone(Speaker& sp, int hz) {
  if (!WriteTone(sp.fd, hz)) CloseSpeaker(sp);
}

/// Sleeps ms milliseconds, carrying on after interruptions.
void Sleep(int ms) {
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

void OpenSpeaker(Speaker& sp) {
  int fd = FindInDirectory("/dev/input/by-path", IsSpeakerLink);
  if (fd < 0) fd = FindInDirectory("/dev/input", IsEventDevice);
  sp.fd = fd;
  sp.mode = fd >= 0 ? SpeakerMode::Device : SpeakerMode::Silent;
  sp.currentHz = 0;
}

void CloseSpeaker(Speaker& sp) {
  if (sp.mode == SpeakerMode::Device && sp.fd >= 0) {
    int fd = sp.fd;
    sp.fd = -1;  // a failing write below must not close twice
    WriteTone(fd, 0);  // silenced if it still answers; closed either way
    close(fd);
    sp.mode = SpeakerMode::Silent;
  }
  sp.currentHz = 0;
}

void ToneOn(Speaker& sp, int hz) {
  if (hz < 19) return;
  sp.currentHz = hz;
  if (sp.mode == SpeakerMode::Device) SendTone(sp, hz);
}

void ToneOff(Speaker& sp) {
  sp.currentHz = 0;
  if (sp.mode == SpeakerMode::Device) SendTone(sp, 0);
}

void ToneWait(Speaker& sp, int ms) {
  if (ms <= 0) return;
  switch (sp.mode) {
    case SpeakerMode::Record:
      sp.events.push_back(ToneEvent{sp.currentHz, ms});
      break;
    case SpeakerMode::Device:
      if (sp.beforeWait) sp.beforeWait(sp.waitContext);
      Sleep(ms);
      break;
    case SpeakerMode::Silent:
      break;
  }
}

bool SpeakerAudible(const Speaker& sp) { return sp.mode != SpeakerMode::Silent; }

}  // namespace qln
