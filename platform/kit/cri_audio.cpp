// The audio kit: start-up, cue sheets, players, the mixer and the per-frame service.
//
//  1. state, messages and the play log
//  2. start-up and shutdown
//  3. cue sheets
//  4. players
//  5. the mixer
//  6. the service
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <set>

#include "platform/kit/adxf.h"
#include "platform/kit/cri_internal.h"

using namespace csb;

// ---- 1. state, messages and the play log ------------------------------------------------------

struct CriAuCueSheetObj {
  int32_t number = 0;
  int32_t status = CRIAUCUESHEET_STATUS_EMPTY;
  const uint8_t* src = nullptr;  // the caller's block until the next service call copies it
  size_t src_size = 0;
  uint8_t* data = nullptr;  // the checked copy in the kit heap
  const CsbHeader* header = nullptr;
  std::set<int32_t> missing_told;
};

namespace {

struct Voice {
  const CsbLayer* layer;
  const CsbWave* wave;
  const int16_t* samples;
  double pos;
  bool done;
};

}  // namespace

// Lives in the kit heap: constructed in place, so only trivially destructible members.
struct CriAuPlayerObj {
  int32_t number;
  int32_t status;
  float volume;
  float send[2];
  int32_t control;
  int32_t pitch;
  bool start_pending;
  CriAuCueSheetObj* sheet;  // the sheet asked for (start pending) or playing
  int32_t cue_number;
  const CsbCue* cue;
  int32_t voice_count;
  Voice voices[kMaxLayers];
};

namespace {

// A player's pitch in cents, either way.
constexpr int32_t kMaxPitch = 24000;

struct Kit {
  bool have_param = false;
  CriAuInitParamKestravon param{};
  bool running = false;
  int64_t tick = 0;
  int32_t next_player = 0;
  int32_t next_sheet = 0;
  std::vector<CriAuPlayerObj*> players;
  std::vector<CriAuCueSheetObj*> sheets;
  float* mix = nullptr;    // kFramesPerTick stereo frames
  int16_t* pcm = nullptr;
  std::chrono::steady_clock::time_point last_service;
  double owed_frames = 0;  // silent clock: frames owed to the time passed
  float limit_gain = 1.0f;  // the output limiter's gain, carried from chunk to chunk
};

Kit g;
// Both are for tests; a long run fills them, after which the log stops recording (said once) and
// the lines still go to stderr.
constexpr size_t kMaxLog = 1 << 16;
constexpr size_t kMaxMessages = 1024;
std::vector<kitau::LogEntry> play_log;
bool play_log_full;
std::vector<std::string> messages;
std::set<int32_t> sheetless_told;  // cues asked of no sheet, told once each
std::map<int64_t, uint32_t> effect_params;
int32_t fail_init_code;
bool frame_clock;

// Changes asked for between service calls take effect in the next one.
int64_t NextTick() { return g.tick + 1; }

void Push(const kitau::LogEntry& e) {
  if (play_log.size() < kMaxLog) {
    play_log.push_back(e);
  } else if (!play_log_full) {
    play_log_full = true;
    kitau::Say("play log full: later changes are not recorded");
  }
}

void Log(int64_t tick, const CriAuPlayerObj* p, kitau::Op op, int32_t value, float a = 0, float b = 0) {
  Push({tick, p->number, op, value, a, b});
}

bool Known(const CriAuPlayerObj* p) {
  return p && std::find(g.players.begin(), g.players.end(), p) != g.players.end();
}

bool Known(const CriAuCueSheetObj* s) {
  return s && std::find(g.sheets.begin(), g.sheets.end(), s) != g.sheets.end();
}

}  // namespace

namespace kitau {

void Say(const char* format, ...) {
  char line[320];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  std::fprintf(stderr, "criAu: %s\n", line);
  if (messages.size() < kMaxMessages) messages.push_back(line);
}

const std::vector<LogEntry>& PlayLog() { return play_log; }
void ClearPlayLog() {
  play_log.clear();
  play_log_full = false;
}

std::string FormatLog(const LogEntry& e) {
  static const char* const kNames[] = {"start", "end", "stop", "volume", "pan", "control", "pitch",
                                       "stream start", "stream end", "stream stop", "stream level",
                                       "stream pause", "stream error"};
  char line[128];
  const char* name = kNames[static_cast<int>(e.op)];
  switch (e.op) {
    case Op::kVolume: std::snprintf(line, sizeof line, "%lld p%d %s %.3f", (long long)e.tick, e.player, name, e.a); break;
    case Op::kPan: std::snprintf(line, sizeof line, "%lld p%d %s %.3f %.3f", (long long)e.tick, e.player, name, e.a, e.b); break;
    case Op::kStart: std::snprintf(line, sizeof line, "%lld p%d %s 0x%X", (long long)e.tick, e.player, name, e.value); break;
    default:
      std::snprintf(line, sizeof line, "%lld %c%d %s %d", (long long)e.tick, e.op >= Op::kStreamStart ? 's' : 'p',
                    e.player, name, e.value);
      break;
  }
  return line;
}

void LogStream(int64_t tick, int32_t player, Op op, int32_t value) { Push({tick, player, op, value, 0, 0}); }

int32_t PlayerNumber(CriAuPlayer player) { return Known(player) ? player->number : -1; }
int64_t Tick() { return g.tick; }
bool OutputOpen() { return out::IsOpen(); }
bool DrainOutput(int32_t timeout_ms) { return out::Drain(timeout_ms); }
const std::vector<std::string>& Messages() { return messages; }
void ClearMessages() { messages.clear(); }

uint32_t EffectParameter(int32_t effect, int32_t parameter) {
  auto it = effect_params.find((int64_t{effect} << 32) | static_cast<uint32_t>(parameter));
  return it == effect_params.end() ? 0 : it->second;
}

void FailInitialize(int32_t error_code) { fail_init_code = error_code; }

void SetFrameClock(bool on) { frame_clock = on; }
bool FrameClock() { return frame_clock; }

void ResetFaults() {
  fail_init_code = 0;
  FailHeapCreate(false);
  FailDevice(false);
}

}  // namespace kitau

// ---- 2. start-up and shutdown -------------------------------------------------------------------

void criAu_SetupInitializeParameter_KESTRAVON(const CriAuInitParamKestravon* param) {
  g.have_param = param && param->heap;
  if (g.have_param) g.param = *param;
}

int32_t criAu_Initialize() {
  if (g.running) return CRIAU_ERR_INITIALIZED;
  if (fail_init_code) return fail_init_code;
  if (!g.have_param) return CRIAU_ERR_NO_SETUP;
  CriHeap heap = g.param.heap;
  const size_t mix_bytes = sizeof(float) * 2 * kitau::kFramesPerTick;
  g.mix = static_cast<float*>(kitau::HeapAlloc(heap, mix_bytes));
  g.pcm = static_cast<int16_t*>(kitau::HeapAlloc(heap, sizeof(int16_t) * 2 * kitau::kFramesPerTick));
  if (!g.mix || !g.pcm) {
    kitau::HeapFree(heap, g.mix);
    kitau::HeapFree(heap, g.pcm);
    g.mix = nullptr;
    g.pcm = nullptr;
    return CRIAU_ERR_HEAP;
  }
  std::string why;
  if (!kitau::out::Open(&why)) kitau::Say("no sound output (%s): running silent", why.c_str());
  g.running = true;
  g.tick = 0;
  g.limit_gain = 1.0f;
  g.next_player = 0;
  g.next_sheet = 0;
  g.owed_frames = 0;
  g.last_service = std::chrono::steady_clock::now();
  return 0;
}

void criAu_Finalize() {
  if (!g.running) return;
  // Whatever the caller left behind goes with the kit.
  while (!g.players.empty()) criAuPly_Destroy(g.players.back());
  while (!g.sheets.empty()) criAuCueSheet_Destroy(g.sheets.back());
  kitau::out::Close();
  kitau::HeapFree(g.param.heap, g.mix);
  kitau::HeapFree(g.param.heap, g.pcm);
  g.mix = nullptr;
  g.pcm = nullptr;
  g.running = false;
  g.have_param = false;
}

void criAu_SetEffectParameter_KESTRAVON(int32_t effect, int32_t parameter, const void* value) {
  uint32_t v = 0;
  if (value) std::memcpy(&v, value, 4);
  effect_params[(int64_t{effect} << 32) | static_cast<uint32_t>(parameter)] = v;
}

void criAu_Calculate2DPanpot(float pan, float* levels) {
  if (!levels) return;
  const float p = std::isfinite(pan) ? std::min(1.0f, std::max(-1.0f, pan)) : 0.0f;
  const double angle = (p + 1.0) * M_PI / 4.0;
  levels[0] = static_cast<float>(std::cos(angle));
  levels[1] = static_cast<float>(std::sin(angle));
}

// ---- 3. cue sheets ------------------------------------------------------------------------------

namespace {

// The pack is copied first and checked in the copy: the heap's blocks are aligned for the records,
// whatever the caller's block is.
void LoadSheet(CriAuCueSheetObj* s) {
  s->data = static_cast<uint8_t*>(kitau::HeapAlloc(g.param.heap, s->src_size));
  std::string why;
  if (s->src_size == 0) {
    kitau::Say("cue sheet %d: load failed: no block was given", s->number);
  } else if (!s->data) {
    kitau::Say("cue sheet %d: load failed: %zu bytes do not fit in the kit heap (%lld free)", s->number,
               s->src_size, static_cast<long long>(kitau::HeapAvailable(g.param.heap)));
  } else {
    std::memcpy(s->data, s->src, s->src_size);
    why = csb::CheckPack(s->data, s->src_size);
    if (!why.empty()) kitau::Say("cue sheet %d: load failed: %s", s->number, why.c_str());
  }
  s->src = nullptr;
  if (!s->data || !why.empty()) {
    kitau::HeapFree(g.param.heap, s->data);
    s->data = nullptr;
    s->status = CRIAUCUESHEET_STATUS_ERROR;
    return;
  }
  s->header = reinterpret_cast<const CsbHeader*>(s->data);
  s->status = CRIAUCUESHEET_STATUS_COMPLETE;
}

const CsbCue* FindCue(const CriAuCueSheetObj* s, int32_t number) {
  if (!s || s->status != CRIAUCUESHEET_STATUS_COMPLETE || number < 0 || number > 0xFFFF) return nullptr;
  const auto* first = reinterpret_cast<const CsbCue*>(s->data + s->header->cue_table);
  const auto* last = first + s->header->cue_count;
  const CsbCue* c = std::lower_bound(first, last, number,
                                     [](const CsbCue& cue, int32_t n) { return cue.number < n; });
  return c != last && c->number == number ? c : nullptr;
}

}  // namespace

CriAuCueSheet criAuCueSheet_Create(void*) {
  if (!g.running) return nullptr;
  auto* s = new CriAuCueSheetObj;
  s->number = g.next_sheet++;
  g.sheets.push_back(s);
  return s;
}

void criAuCueSheet_StartLoadMemory(CriAuCueSheet sheet, const void* address, int32_t size) {
  if (!Known(sheet)) return;
  if (sheet->data) {
    kitau::Say("cue sheet %d: load refused: it already holds a pack", sheet->number);
    return;
  }
  sheet->src = static_cast<const uint8_t*>(address);
  sheet->src_size = address && size > 0 ? static_cast<size_t>(size) : 0;
  sheet->status = CRIAUCUESHEET_STATUS_LOADING;
}

int32_t criAuCueSheet_GetLoadStatus(CriAuCueSheet sheet) {
  return Known(sheet) ? sheet->status : CRIAUCUESHEET_STATUS_ERROR;
}

void criAuCueSheet_Destroy(CriAuCueSheet sheet) {
  if (!Known(sheet)) return;
  for (CriAuPlayerObj* p : g.players)
    if (p->sheet == sheet) criAuPly_Stop(p);
  kitau::HeapFree(g.param.heap, sheet->data);
  g.sheets.erase(std::find(g.sheets.begin(), g.sheets.end(), sheet));
  delete sheet;
}

// ---- 4. players ---------------------------------------------------------------------------------

CriAuPlayer criAuPly_Create(void*) {
  if (!g.running) return nullptr;
  if (g.param.max_players > 0 && static_cast<int32_t>(g.players.size()) >= g.param.max_players) return nullptr;
  void* mem = kitau::HeapAlloc(g.param.heap, sizeof(CriAuPlayerObj));
  if (!mem) return nullptr;
  auto* p = new (mem) CriAuPlayerObj{};
  p->number = g.next_player++;
  p->volume = 1.0f;
  p->send[0] = p->send[1] = 1.0f;
  g.players.push_back(p);
  return p;
}

void criAuPly_Destroy(CriAuPlayer player) {
  if (!Known(player)) return;
  g.players.erase(std::find(g.players.begin(), g.players.end(), player));
  kitau::HeapFree(g.param.heap, player);
}

int32_t criAuPly_GetStatus(CriAuPlayer player) { return Known(player) ? player->status : CRIAUPLY_STATUS_STOP; }

void criAuPly_Stop(CriAuPlayer player) {
  if (!Known(player)) return;
  if (player->status == CRIAUPLY_STATUS_PREP || player->status == CRIAUPLY_STATUS_PLAYING)
    Log(NextTick(), player, kitau::Op::kStop, 0);
  player->status = CRIAUPLY_STATUS_STOP;
  player->start_pending = false;
  player->sheet = nullptr;
  player->cue = nullptr;
  player->voice_count = 0;
}

void criAuPly_SetVolume(CriAuPlayer player, float volume) {
  if (!Known(player)) return;
  player->volume = std::isfinite(volume) ? std::min(1.0f, std::max(0.0f, volume)) : 0.0f;
  Log(NextTick(), player, kitau::Op::kVolume, 0, player->volume);
}

void criAuPly_PlayCue(CriAuPlayer player, CriAuCueSheet sheet, int32_t cue) {
  if (!Known(player)) return;
  player->start_pending = true;
  player->sheet = Known(sheet) ? sheet : nullptr;
  player->cue_number = cue;
  player->cue = nullptr;
  player->voice_count = 0;
  player->status = CRIAUPLY_STATUS_PREP;
}

void criAuPly_SetDrySendLevel(CriAuPlayer player, const float* levels) {
  if (!Known(player) || !levels) return;
  for (int i = 0; i < 2; ++i)
    player->send[i] = std::isfinite(levels[i]) ? std::min(1.0f, std::max(0.0f, levels[i])) : 0.0f;
  Log(NextTick(), player, kitau::Op::kPan, 0, player->send[0], player->send[1]);
}

void criAuPly_SetControlIcs(CriAuPlayer player, int32_t control) {
  if (!Known(player)) return;
  player->control = std::min(1000, std::max(0, control));
  Log(NextTick(), player, kitau::Op::kControl, player->control);
}

void criAuPly_SetPitch(CriAuPlayer player, int32_t pitch) {
  if (!Known(player)) return;
  // Eight octaves either way is far beyond any use and keeps the step finite.
  player->pitch = std::min(kMaxPitch, std::max(-kMaxPitch, pitch));
  Log(NextTick(), player, kitau::Op::kPitch, player->pitch);
}

// ---- 5. the mixer -------------------------------------------------------------------------------

namespace {

float Curve(const CriAuCueSheetObj* s, uint32_t at, uint16_t count, float control, float none) {
  if (count == 0) return none;
  const auto* pt = reinterpret_cast<const CsbPoint*>(s->data + at);
  if (control <= pt[0].control) return pt[0].value;
  for (uint16_t i = 1; i < count; ++i)
    if (control <= pt[i].control) {
      const float t = (control - pt[i - 1].control) / (pt[i].control - pt[i - 1].control);
      return pt[i - 1].value + t * (pt[i].value - pt[i - 1].value);
    }
  return pt[count - 1].value;
}

void StartVoices(CriAuPlayerObj* p) {
  const CriAuCueSheetObj* s = p->sheet;
  const auto* layers = reinterpret_cast<const CsbLayer*>(s->data + p->cue->layers);
  const auto* waves = reinterpret_cast<const CsbWave*>(s->data + s->header->wave_table);
  p->voice_count = p->cue->layer_count;
  for (int32_t i = 0; i < p->voice_count; ++i) {
    const CsbWave* w = &waves[layers[i].wave];
    p->voices[i] = {&layers[i], w, reinterpret_cast<const int16_t*>(s->data + w->data), 0.0, false};
  }
}

struct Gains {
  float left, right;
};

// The step in 32.32 fixed point stays below 2^32 at the highest rate and pitch a pack may give.
static_assert(csb::kMaxRate / kitau::kOutputRate <= 4 && (kMaxPitch + csb::kMaxCurvePitch) / 3000 + 2 < 32,
              "the highest step must fit 32.32 fixed point");

// Frames [i, i + n) of a voice whose frames idx and idx + 1 lie before the end for all of them:
// the hot loop, free of end and loop checks.
template <int Channels>
double MixRun(const int16_t* samples, double pos, double step, Gains g, float* mix, int32_t n) {
  // 32.32 fixed point: the position stays exact across the run and the index is a shift.
  constexpr double kOne = 4294967296.0;
  const auto at = static_cast<uint64_t>(pos * kOne);
  const auto inc = static_cast<uint64_t>(step * kOne);
  uint64_t fp = at;
  for (int32_t k = 0; k < n; ++k) {
    const auto idx = static_cast<size_t>(fp >> 32);
    const float frac = static_cast<float>(static_cast<uint32_t>(fp)) * (1.0f / 4294967296.0f);
    const int16_t* a = samples + idx * Channels;
    const float left = a[0] + frac * (a[Channels] - a[0]);
    const float right = Channels == 2 ? a[1] + frac * (a[Channels + 1] - a[1]) : left;
    mix[2 * k] += left * g.left;
    mix[2 * k + 1] += right * g.right;
    fp += inc;
  }
  return pos + static_cast<double>(n) * step;
}

// One frame at the wave's last frame, where the next frame for interpolation is the loop start
// (looping) or the frame itself.
double MixEdge(const Voice& v, bool loops, double end, double pos, double step, Gains g, float* mix) {
  const CsbWave& w = *v.wave;
  const auto idx = static_cast<uint32_t>(pos);
  const float frac = static_cast<float>(pos - idx);
  const uint32_t next = idx + 1 < end ? idx + 1 : (loops ? w.loop_start : idx);
  const int16_t* a = v.samples + size_t{idx} * w.channels;
  const int16_t* b = v.samples + size_t{next} * w.channels;
  const float left = a[0] + frac * (b[0] - a[0]);
  const float right = w.channels == 2 ? a[1] + frac * (b[1] - a[1]) : left;
  mix[0] += left * g.left;
  mix[1] += right * g.right;
  return pos + step;
}

// Adds `frames` frames of one player into the mix.
void MixPlayer(CriAuPlayerObj* p, float* mix, int32_t frames) {
  const bool loops = p->cue->kind != kOneShot;
  const float control = static_cast<float>(p->control);
  for (int32_t v = 0; v < p->voice_count; ++v) {
    Voice& voice = p->voices[v];
    if (voice.done) continue;
    const CsbWave& w = *voice.wave;
    const CsbLayer& l = *voice.layer;
    const float gain = p->volume * p->cue->volume * l.gain * Curve(p->sheet, l.gain_curve, l.gain_points, control, 1.0f);
    const float cents = static_cast<float>(p->pitch) + Curve(p->sheet, l.pitch_curve, l.pitch_points, control, 0.0f);
    const double step = static_cast<double>(w.rate) / kitau::kOutputRate * std::exp2(cents / 3000.0);
    const double end = loops ? (w.loop_end ? w.loop_end : w.frames) : w.frames;
    const double span = end - w.loop_start;
    const Gains g{gain * p->send[0] / 32768.0f, gain * p->send[1] / 32768.0f};
    double pos = voice.pos;
    for (int32_t i = 0; i < frames;) {
      if (pos >= end) {
        if (!loops) break;
        pos = w.loop_start + std::fmod(pos - w.loop_start, span);
      }
      const double room = (end - 1 - pos) / step;
      const int32_t run = room > 0 ? static_cast<int32_t>(std::min<double>(frames - i, room)) : 0;
      if (run > 0) {
        pos = w.channels == 2 ? MixRun<2>(voice.samples, pos, step, g, mix + 2 * i, run)
                              : MixRun<1>(voice.samples, pos, step, g, mix + 2 * i, run);
        i += run;
      } else {
        pos = MixEdge(voice, loops, end, pos, step, g, mix + 2 * i);
        ++i;
      }
    }
    voice.pos = pos;
    if (!loops && pos >= end) voice.done = true;
  }
}

void MixChunk(int32_t frames) {
  std::fill(g.mix, g.mix + 2 * frames, 0.0f);
  for (CriAuPlayerObj* p : g.players)
    if (p->status == CRIAUPLY_STATUS_PLAYING) MixPlayer(p, g.mix, frames);
  kitau::MixStreams(g.mix, frames);
  kitau::MixMovies(g.mix, frames);
  if (!kitau::out::IsOpen()) return;
  g.limit_gain = kitau::LimitMix(g.mix, frames, g.limit_gain);
  for (int32_t i = 0; i < 2 * frames; ++i) {
    const float s = std::min(1.0f, std::max(-1.0f, g.mix[i]));
    g.pcm[i] = static_cast<int16_t>(std::lrint(s * 32767.0f));
  }
  kitau::out::Submit(g.pcm, frames);
}

// Frames this service call mixes: one tick's worth in synchronous mode, else what the device can
// take, or on the silent clock the time passed (a long stall is not made up).
int32_t FramesDue() {
  if (kitfs::SyncMode() || frame_clock) return kitau::kFramesPerTick;
  if (kitau::out::IsOpen()) return kitau::out::FramesWanted();
  const auto now = std::chrono::steady_clock::now();
  g.owed_frames += std::chrono::duration<double>(now - g.last_service).count() * kitau::kOutputRate;
  g.last_service = now;
  g.owed_frames = std::min(g.owed_frames, 8.0 * kitau::kFramesPerTick);
  const auto frames = static_cast<int32_t>(g.owed_frames);
  g.owed_frames -= frames;
  return frames;
}

}  // namespace

// Music, effects and movie sound add up past full scale when they peak together. The sum is
// limited before it becomes 16-bit: one gain for both sides, cut at once to keep the frame's
// peak at the ceiling and let back up towards 1 over about a tenth of a second, so loud moments are
// turned down rather than clipped and quieter ones pass as they are.
float kitau::LimitMix(float* mix, int32_t frames, float gain) {
  constexpr float kCeiling = 0.891f;  // -1 dBFS
  constexpr float kRelease = 1.0f / (0.1f * kitau::kOutputRate);
  for (int32_t i = 0; i < frames; ++i) {
    float* f = mix + 2 * i;
    const float peak = std::max(std::fabs(f[0]), std::fabs(f[1]));
    gain += (1.0f - gain) * kRelease;
    if (peak * gain > kCeiling) gain = kCeiling / peak;
    f[0] *= gain;
    f[1] *= gain;
  }
  return gain;
}

// ---- 6. the service -----------------------------------------------------------------------------

namespace {

void StartPending(CriAuPlayerObj* p) {
  p->start_pending = false;
  p->cue = FindCue(p->sheet, p->cue_number);
  if (!p->cue) {
    CriAuCueSheetObj* s = p->sheet;
    if (!s) {
      if (sheetless_told.insert(p->cue_number).second)
        kitau::Say("player %d: cue 0x%X asked of no cue sheet", p->number, p->cue_number);
    } else if (s->missing_told.insert(p->cue_number).second) {
      kitau::Say("cue sheet %d: %s cue 0x%X", s->number,
                 s->status == CRIAUCUESHEET_STATUS_COMPLETE ? "has no" : "is not loaded, no", p->cue_number);
    }
    p->status = CRIAUPLY_STATUS_PLAYEND;
    p->sheet = nullptr;
    Log(g.tick, p, kitau::Op::kEnd, p->cue_number);
    return;
  }
  StartVoices(p);
  p->status = CRIAUPLY_STATUS_PLAYING;
  Log(g.tick, p, kitau::Op::kStart, p->cue_number);
}

// A one-shot ends in the first service call that finds nothing of it left to play.
void EndFinished(CriAuPlayerObj* p) {
  for (int32_t v = 0; v < p->voice_count; ++v)
    if (!p->voices[v].done) return;
  p->status = CRIAUPLY_STATUS_PLAYEND;
  p->sheet = nullptr;
  p->cue = nullptr;
  Log(g.tick, p, kitau::Op::kEnd, p->cue_number);
}

}  // namespace

void criAu_ExecuteMain() {
  if (!g.running) return;
  ++g.tick;
  for (CriAuCueSheetObj* s : g.sheets)
    if (s->status == CRIAUCUESHEET_STATUS_LOADING) LoadSheet(s);
  for (CriAuPlayerObj* p : g.players) {
    if (p->start_pending)
      StartPending(p);
    else if (p->status == CRIAUPLY_STATUS_PLAYING && p->cue->kind == kOneShot)
      EndFinished(p);
  }
  for (int32_t due = FramesDue(); due > 0;) {
    const int32_t n = std::min(due, kitau::kFramesPerTick);
    MixChunk(n);
    due -= n;
  }
}
