// The kit's output: the mix, 48 kHz 16-bit stereo, queued on one OpenAL Soft source in buffers of
// a tick each. OpenAL Soft reads its configuration once a process, so the null and wave-file
// outputs are set up by a configuration the kit writes before the library's first use. Nothing of
// it is in a folder, so no exit, clean or killed, leaves anything behind: the configuration is an
// anonymous memory file, and the wave file's name in it is one of the process's descriptors
// (/proc/self/fd/N), which each open points at the file asked for.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/kit/cri_internal.h"

#ifdef RACER_HAVE_OPENAL
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#endif

namespace {

bool fail_device;

// On the frame clock a wave output is written by the kit itself, a tick per service call, so the
// file's sample n is exactly tick n / 800 of the run (OpenAL Soft's wave writer keeps the wall
// clock, and would put gaps wherever frames ran slower than the sound).
struct FrameWave {
  FILE* f = nullptr;
  uint32_t data_bytes = 0;
};
FrameWave fw;

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void WaveHeader(uint8_t* h, uint32_t data_bytes) {
  std::memcpy(h, "RIFF\0\0\0\0WAVEfmt ", 16);
  Put32(h + 4, 36 + data_bytes);
  Put32(h + 16, 16);
  h[20] = 1, h[21] = 0, h[22] = 2, h[23] = 0;  // PCM, stereo
  Put32(h + 24, uint32_t(kitau::kOutputRate));
  Put32(h + 28, uint32_t(kitau::kOutputRate) * 4);
  h[32] = 4, h[33] = 0, h[34] = 16, h[35] = 0;
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data_bytes);
}

bool FrameWaveOpen(const std::string& path, std::string* why) {
  fw.f = std::fopen(path.c_str(), "wb");
  if (!fw.f) {
    *why = "cannot write " + path;
    return false;
  }
  uint8_t h[44];
  WaveHeader(h, 0);
  std::fwrite(h, 1, sizeof h, fw.f);
  fw.data_bytes = 0;
  return true;
}

void FrameWaveClose() {
  if (!fw.f) return;
  uint8_t h[44];
  WaveHeader(h, fw.data_bytes);
  std::fseek(fw.f, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, fw.f);
  std::fclose(fw.f);
  fw = FrameWave{};
}

#ifdef RACER_HAVE_OPENAL

enum class Kind { kDefault, kNull, kWave };

struct Choice {
  Kind kind = Kind::kDefault;
  std::string file;
};

Choice ReadSetting() {
  Choice c;
  const char* v = std::getenv("RACER_AUDIO");
  const std::string s = v ? v : "";
  if (s == "null") c.kind = Kind::kNull;
  if (s.compare(0, 5, "wave:") == 0 && s.size() > 5) {
    c.kind = Kind::kWave;
    c.file = s.substr(5);
  }
  return c;
}

constexpr int32_t kAheadBuffers = 4;  // about 67 ms queued ahead of the device when not synchronous

struct Output {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  ALuint source = 0;
  std::vector<ALuint> spare;
  int32_t queued = 0;
};

Output o;
bool process_fixed;           // OpenAL Soft has read its configuration
Kind process_kind = Kind::kDefault;
int conf_fd = -1;             // the configuration, kept for the process's life
int wave_fd = -1;             // where the wave output's file name leads

std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Points the wave output's descriptor at `path` (created when missing; OpenAL Soft truncates it when
// it opens the name).
bool AimWave(const std::string& path, std::string* why) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *why = "cannot write " + path;
    return false;
  }
  const bool aimed = wave_fd < 0 ? (wave_fd = fd, true) : dup3(fd, wave_fd, O_CLOEXEC) == wave_fd;
  if (fd != wave_fd) close(fd);
  if (!aimed) *why = "cannot point the wave output at " + path;
  return aimed;
}

bool WriteConfig(Kind kind, std::string* why) {
  if (kind == Kind::kWave && !AimWave("/dev/null", why)) return false;
  std::string text = std::string("[general]\ndrivers = ") + (kind == Kind::kWave ? "wave" : "null") +
                     "\nfrequency = 48000\nchannels = stereo\nsample-type = int16\n";
  if (kind == Kind::kWave) text += "[wave]\nfile = " + FdPath(wave_fd) + "\n";
  conf_fd = memfd_create("racer-kit-alsoft.conf", MFD_CLOEXEC);
  if (conf_fd < 0 || write(conf_fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    *why = "cannot write OpenAL Soft's configuration";
    return false;
  }
  setenv("ALSOFT_CONF", FdPath(conf_fd).c_str(), 1);
  setenv("ALSOFT_DRIVERS", kind == Kind::kWave ? "wave" : "null", 1);
  return true;
}

// Fixes the process's back end on first use; later choices follow it where they can.
bool Prepare(const Choice& want, std::string* why) {
  if (!process_fixed) {
    if (want.kind != Kind::kDefault && !WriteConfig(want.kind, why)) return false;
    process_fixed = true;
    process_kind = want.kind;
  }
  if (process_kind != Kind::kWave) return true;
  // A null choice in a wave process writes into nothing.
  return AimWave(want.kind == Kind::kWave ? want.file : "/dev/null", why);
}

void Reclaim() {
  ALint done = 0;
  alGetSourcei(o.source, AL_BUFFERS_PROCESSED, &done);
  while (done-- > 0) {
    ALuint b = 0;
    alSourceUnqueueBuffers(o.source, 1, &b);
    o.spare.push_back(b);
    --o.queued;
  }
}

#endif

}  // namespace

namespace kitau {

void FailDevice(bool on) { fail_device = on; }

namespace out {

#ifdef RACER_HAVE_OPENAL

bool Open(std::string* why) {
  if (fail_device) {
    *why = "the device fault switch is on";
    return false;
  }
  const Choice want = ReadSetting();
  if (want.kind == Kind::kWave && kitau::FrameClock()) return FrameWaveOpen(want.file, why);
  if (!Prepare(want, why)) return false;
  o.device = alcOpenDevice(nullptr);
  if (!o.device) {
    *why = "OpenAL Soft opened no device";
    return false;
  }
  const ALCint attrs[] = {ALC_FREQUENCY, kOutputRate, 0};
  o.context = alcCreateContext(o.device, attrs);
  if (!o.context || !alcMakeContextCurrent(o.context)) {
    *why = "OpenAL Soft made no context";
    Close();
    return false;
  }
  alGetError();
  alGenSources(1, &o.source);
  // The mix is already stereo: straight to the left and right outputs, not placed in space.
  alSourcei(o.source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
  alSourcei(o.source, AL_SOURCE_RELATIVE, AL_TRUE);
  if (alGetError() != AL_NO_ERROR) {
    *why = "OpenAL Soft made no source";
    Close();
    return false;
  }
  return true;
}

void Close() {
  FrameWaveClose();
  if (o.source) {
    alSourceStop(o.source);
    alSourcei(o.source, AL_BUFFER, 0);
    alDeleteSources(1, &o.source);
  }
  Reclaim();
  if (!o.spare.empty()) alDeleteBuffers(static_cast<ALsizei>(o.spare.size()), o.spare.data());
  if (o.context) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(o.context);
  }
  if (o.device) alcCloseDevice(o.device);
  o = Output{};
  // Lets go of the file written; the name stays valid for the next open.
  std::string ignored;
  if (wave_fd >= 0) AimWave("/dev/null", &ignored);
}

bool IsOpen() { return o.device != nullptr || fw.f != nullptr; }

int32_t FramesWanted() {
  if (fw.f) return kFramesPerTick;
  if (!o.source) return 0;
  Reclaim();
  return std::max(0, kAheadBuffers - o.queued) * kFramesPerTick;
}

void Submit(const int16_t* stereo, int32_t frames) {
  if (fw.f) {
    // Little-endian samples, as the machine holds them.
    fw.data_bytes += uint32_t(std::fwrite(stereo, 4, size_t(frames), fw.f)) * 4;
    return;
  }
  if (!o.source) return;
  Reclaim();
  ALuint b = 0;
  if (o.spare.empty()) {
    alGenBuffers(1, &b);
  } else {
    b = o.spare.back();
    o.spare.pop_back();
  }
  alBufferData(b, AL_FORMAT_STEREO16, stereo, frames * 4, kOutputRate);
  alSourceQueueBuffers(o.source, 1, &b);
  ++o.queued;
  // A source that ran dry has stopped: start it again on the new data.
  ALint state = 0;
  alGetSourcei(o.source, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING) alSourcePlay(o.source);
}

bool Drain(int32_t timeout_ms) {
  if (!o.source) return true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    Reclaim();
    if (o.queued == 0) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

#else

bool Open(std::string* why) {
  *why = fail_device ? "the device fault switch is on" : "built without OpenAL Soft";
  return false;
}
void Close() {}
bool IsOpen() { return false; }
int32_t FramesWanted() { return 0; }
void Submit(const int16_t*, int32_t) {}
bool Drain(int32_t) { return true; }

#endif

}  // namespace out
}  // namespace kitau
