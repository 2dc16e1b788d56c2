// Music: three streams on the kit's stream players, their volumes and fades, and the per-frame
// update.
//
// Sections:
//   1. the tables
//   2. volumes and levels
//   3. start-up and shutdown
//   4. play, stop, pause
//   5. the per-frame update
//   6. PC build
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/kit/adxt.h"
#include "sound/sound.h"

// ---- 1. the tables ------------------------------------------------------------------------------

const AdxStreamManage stream_manage[kAdxStreams] = {{0, 1.0f}, {1, 1.0f}, {1, 1.0f}};

// Play state belongs to the slot, not the stream: stream_manage sends streams 1 and 2 both to slot
// 1, so they share one handle, volume and fade, and starting either replaces the other.
AdxStreamSlot stream_info[kAdxSlots];

// Track n of a set and its selection-screen version (file n + 19) share a name but for the prefix.
const char* const adx_file_list[kAdxFiles] = {
    "data/race_a1.adx",   "data/race_a2.adx",   "data/race_a3.adx",  "data/race_a4.adx",
    "data/race_a5.adx",   "data/race_a6.adx",   "data/race_a7.adx",  "data/race_b1.adx",
    "data/race_b2.adx",   "data/race_b3.adx",   "data/race_b4.adx",  "data/race_b5.adx",
    "data/race_b6.adx",   "data/race_b7.adx",   "data/result.adx",   "data/logo.adx",
    "data/select.adx",    "data/entry.adx",     "data/title.adx",    "data/sel_a1.adx",
    "data/sel_a2.adx",    "data/sel_a3.adx",    "data/sel_a4.adx",   "data/sel_a5.adx",
    "data/sel_a6.adx",    "data/sel_a7.adx",    "data/sel_b1.adx",   "data/sel_b2.adx",
    "data/sel_b3.adx",    "data/sel_b4.adx",    "data/sel_b5.adx",   "data/sel_b6.adx",
    "data/sel_b7.adx",    "data/ending1.adx",   "data/ending2.adx",  "data/ending3a.adx",
    "data/ending3b.adx",  "data/ending4.adx",   "data/ending5.adx",
};

namespace {

std::vector<std::string> music_calls;

void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...) {
  if (music_calls.size() >= sound::kRecordMax) return;
  char line[96];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  music_calls.push_back(line);
}

bool ValidStream(tagStreamID stream) { return stream >= 0 && stream < kAdxStreams; }
// Indexes both tables unchecked, so callers test ValidStream first or loop below kAdxStreams.
AdxStreamSlot& SlotOf(tagStreamID stream) { return stream_info[stream_manage[stream].slot]; }

// ---- 2. volumes and levels ----------------------------------------------------------------------

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

void SetLevel(const AdxStreamSlot& s, float volume) { ADXT_SetOutVol(s.handle, AdxVolumeToLevel(volume)); }

}  // namespace

// The level is 100 times the natural logarithm of the volume: 0.5 gives -69.3, cut to -69. The
// lower bound keeps zero and negative volumes away from the logarithm.
int32_t AdxVolumeToLevel(float volume) {
  if (!(volume >= std::exp(-9.99f))) return ADXT_LEVEL_SILENT;  // a NaN too
  if (volume > 1.0f) return 0;
  return static_cast<int32_t>(100.0f * std::log(volume));  // truncated toward zero
}

// Undoes AdxVolumeToLevel except for what truncation lost: 0.5 goes out as -69 and comes back as
// about 0.502.
float AdxLevelToVolume(int32_t level) {
  if (level < ADXT_LEVEL_SILENT) return 0.0f;
  if (level > 0) return 1.0f;
  return std::exp(level / 100.0f);
}

// ---- 3. start-up and shutdown -------------------------------------------------------------------

void adxInit() {
  for (AdxStreamSlot& s : stream_info) {
    s.handle = ADXT_Create(2, s.work, kAdxWorkBytes);
    s.name = nullptr;
    s.playing = 0;
    s.volume = s.target = 1.0f;
    s.loop = 0;
    s.fade = 0;
    // The threshold comes from the handle's own input buffer size, less two sectors, so it can
    // only be set once the handle exists.
    ADXT_SetReloadSct(s.handle, ADXT_GetIbufSizeSct(s.handle) - 2);
  }
}

namespace {

// Lifts the pause before stopping, because adxPlay does not clear one itself and the next track
// would inherit it.
void StopSlot(AdxStreamSlot& s) {
  ADXT_Pause(s.handle, 0);
  ADXT_Stop(s.handle);
  s.name = nullptr;
  s.playing = 0;
}

}  // namespace

void adxFinish() {
  for (AdxStreamSlot& s : stream_info) {
    if (s.playing) StopSlot(s);
    ADXT_Destroy(s.handle);
    s.handle = nullptr;
  }
}

// ---- 4. play, stop, pause -----------------------------------------------------------------------

int32_t adxPlay(tagStreamID stream, tagAdxFileIndex file, int32_t loop) {
  // Recorded before the arguments are checked, so refused calls are in the record too.
  Record("adxPlay %d %d %d", stream, file, loop);
  if (!ValidStream(stream) || file < 0 || file >= kAdxFiles) return 0;
  AdxStreamSlot& s = SlotOf(stream);
  if (s.playing) StopSlot(s);
  const float volume = stream_manage[stream].default_volume;
  s.name = adx_file_list[file];
  // Volume and target start equal with no fade left, so a fade of the previous track cannot run on
  // into this one.
  s.volume = s.target = volume;
  s.fade = 0;
  s.loop = loop;
  // Set before the start, so the track does not open at the level the last one ended with.
  SetLevel(s, volume);
  ADXT_StartFname(s.handle, s.name);
  s.playing = 1;
  return 1;
}

int32_t adxStop(tagStreamID stream) {
  Record("adxStop %d", stream);
  if (!ValidStream(stream)) return 0;
  AdxStreamSlot& s = SlotOf(stream);
  if (s.playing) StopSlot(s);
  return 1;
}

void adxStopAll() {
  Record("adxStopAll");
  // Walks streams rather than slots, so slot 1 comes up twice; the second visit finds playing
  // already 0.
  for (tagStreamID stream = 0; stream < kAdxStreams; ++stream) {
    AdxStreamSlot& s = SlotOf(stream);
    if (s.playing) StopSlot(s);
  }
}

int32_t adxSetVolume(tagStreamID stream, float volume, int32_t fade_frames) {
  Record("adxSetVolume %d %.3f %d", stream, volume, fade_frames);
  if (!ValidStream(stream)) return 0;
  AdxStreamSlot& s = SlotOf(stream);
  // NaN is turned into 0 first, since it would pass both comparisons in Clamp01 unchanged.
  const float v = Clamp01(std::isnan(volume) ? 0.0f : volume);
  // With 0 frames the level changes at once. A positive count leaves the present level alone, and
  // adxControl walks it to the target over that many updates.
  if (fade_frames == 0) {
    SetLevel(s, v);
    s.volume = v;
  }
  s.target = v;
  s.fade = fade_frames;
  return 1;
}

// Reads the level back from the kit, so during a fade this is the momentary volume, not the
// target.
float adxGetVolume(tagStreamID stream) {
  return ValidStream(stream) ? AdxLevelToVolume(ADXT_GetOutVol(SlotOf(stream).handle)) : 0.0f;
}

float adxGetDefaultVolume(tagStreamID stream) {
  return ValidStream(stream) ? stream_manage[stream].default_volume : 0.0f;
}

void adxPauseAll() {
  Record("adxPauseAll");
  for (tagStreamID stream = 0; stream < kAdxStreams; ++stream) ADXT_Pause(SlotOf(stream).handle, 1);
}

void adxReplayAll() {
  Record("adxReplayAll");
  for (tagStreamID stream = 0; stream < kAdxStreams; ++stream) ADXT_Pause(SlotOf(stream).handle, 0);
}

// Only the handle is paused: playing stays 1, so adxCheckPlay still reports the stream as playing.
int32_t adxPause(tagStreamID stream) {
  if (!ValidStream(stream)) return 0;
  ADXT_Pause(SlotOf(stream).handle, 1);
  return 1;
}

int32_t adxReplay(tagStreamID stream) {
  if (!ValidStream(stream)) return 0;
  ADXT_Pause(SlotOf(stream).handle, 0);
  return 1;
}

int32_t adxCheckPlay(tagStreamID stream) { return ValidStream(stream) ? SlotOf(stream).playing : 0; }

// Returns 0 as soon as one playing slot has less than 1.0 of buffered time left. Slots in other
// kit states, such as ended, do not count against it.
int32_t adxCheckSafety() {
  for (const AdxStreamSlot& s : stream_info) {
    if (!s.playing) continue;
    const int32_t stat = ADXT_GetStat(s.handle);
    if ((stat == ADXT_STAT_PLAYING || stat == ADXT_STAT_LAST_DATA) && ADXT_GetIbufRemainTime(s.handle) < 1.0f)
      return 0;
  }
  return 1;
}

// ---- 5. the per-frame update --------------------------------------------------------------------

void adxControl() {
  for (AdxStreamSlot& s : stream_info) {
    if (!s.playing) continue;
    if (ADXT_GetStat(s.handle) == ADXT_STAT_ENDED) {
      // A looped track is started again from its name; volume and a running fade carry over.
      if (s.loop) {
        ADXT_StartFname(s.handle, s.name);
      } else {
        // One ended slot a frame: a later one waits for the next.
        StopSlot(s);
        return;
      }
    }
    if (s.fade > 0) {
      // The step is worked out afresh each update from the level the kit reports. Fading 1.0 to 0
      // in 4 updates gives 0.75, then about 0.498 and 0.247.
      const float present = AdxLevelToVolume(ADXT_GetOutVol(s.handle));
      const float step = (s.target - present) / static_cast<float>(s.fade);
      s.volume += step;
      // Levels read back are truncated, so the steps can add up to slightly too much: the fourth
      // step of that fade would end near -0.002 and is held at the target.
      if (step < 0.0f ? s.volume < s.target : s.volume > s.target) s.volume = s.target;
      SetLevel(s, s.volume);
      --s.fade;
    }
  }
}

void SoundControl() { adxControl(); }

// ---- 6. PC build --------------------------------------------------------------------------------

namespace sound {

const std::vector<std::string>& MusicCalls() { return music_calls; }
bool MusicCalled(const std::string& line) { return MusicCallCount(line) > 0; }
size_t MusicCallCount(const std::string& line) {
  size_t n = 0;
  for (const std::string& l : music_calls) n += l == line;
  return n;
}
void ClearMusicCalls() { music_calls.clear(); }

}  // namespace sound
