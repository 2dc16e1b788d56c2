// The sound system over the audio kit: start-up and shutdown, the nine cue-sheet packs, the
// effect queue and the interactive-sound channels, the volume levels and the sound task.
//
// Sections:
//   1. the controller and the tables
//   2. start-up, shutdown and the per-frame service
//   3. pack loading
//   4. effects
//   5. interactive channels and levels
//   6. the sound task
//   7. PC build
#include "sound/sound.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "platform/kit/adxf.h"
#include "platform/kit/adxt.h"
#include "platform/kit/cri_audio.h"
#include "sound/car_sound.h"
#include "sound/testing.h"

// ---- 1. the controller and the tables -----------------------------------------------------------

const char* const sound_pack_name[kSoundPacks] = {
    "data/Pack0.csb",  "data/Pack1.csb",  "data/Pack2.csb", "data/VOICE1.csb",   "data/VOICE3.csb",
    "data/VOICE4.csb", "data/VOICE5.csb", "data/AUTH.csb",  "data/VOICENEW.csb",
};

// Bits 16 to 23 of a cue code are the pack and the low 16 bits the cue: 0x100AC is cue 0xAC of
// pack 1.
const uint32_t default_ics_ch_code[kIcsChannels] = {0x20000, 0x20001, 0x100AC, 0, 1, 2, 3, 3, 4, 4, 5};

// Entry 0 is the music level and entry 6 the effect level; kChannelLevel assigns the others to the
// interactive channels.
const float default_soft_volume[kSoundLevels] = {0.9f, 0.7f, 0.7f, 0.7f, 1.0f, 0.8f, 0.7f};
// One row for each sound balance, 0 to 2. A level may exceed 1: with 1.5 a channel value of 85 or
// more already reaches full volume, because GetSoftwareVolumeICS clamps the product.
const float soft_volume_tbl[3][kSoundLevels] = {
    {1.0f, 0.5f, 0.5f, 0.8f, 1.0f, 0.8f, 0.7f},
    {0.9f, 0.7f, 0.7f, 0.8f, 1.0f, 0.8f, 0.7f},
    {0.8f, 1.5f, 1.0f, 0.8f, 1.0f, 0.8f, 0.7f},
};
// Offsets added to the music level for files 0 to 13, and again for their selection-screen
// versions, files 19 to 32.
const float bgm_soft_volume_tbl[14] = {0.0f,   0.0f,   0.0f,   -0.15f, -0.2f, -0.2f, -0.25f,
                                       -0.25f, -0.25f, -0.25f, -0.3f,  -0.3f, -0.3f, -0.3f};

namespace {

constexpr int32_t kEffectPlayers = 32;
constexpr int32_t kLoopEntries = 8;
constexpr int32_t kSeQueue = 32;
constexpr int32_t kIcsQueue = 88;
constexpr int32_t kSeFlush = 6;
constexpr int32_t kIcsFlush = 16;
constexpr int32_t kHeapBytes = 0x3000000;
constexpr uint32_t kEscapeCue = 0x4A9;
// No volume equals it, so the first volume a channel is given always reaches its player.
constexpr float kVolumeUnset = -1.0f;

// Which level a channel follows.
constexpr int32_t kChannelLevel[kIcsChannels] = {1, 1, 5, 2, 5, 5, 4, 5, 3, 3, 5};

// Ties a running loop to its player so that a later stop code can find it.
struct LoopSe {
  int32_t player;  // effect slot; below 0: free
  uint32_t code;   // the code's low 24 bits
};

struct CriAuCtrl {
  CriAuPlayer se_player[kEffectPlayers];
  CriAuPlayer ics_player[kIcsChannels];
  CriAuCueSheet sheet[kSoundPacks];
  int32_t loaded[kSoundPacks];
  // The pack loader.
  int32_t load_pack;
  // Block holding the pack file while the kit reads it. There is one for all packs, so only one
  // load can be under way at a time.
  void** load_handle;
  // 0: idle, 1: the file is being read, 2: the kit is taking in the cue sheet.
  int32_t load_step;
  TAG_fld_node* load_request;
  // The kit heap.
  CriHeap heap;
  void* heap_block;
  // Volume levels.
  float level[kSoundLevels];
  const float* level_row;
  // Starts as level 6 but can be moved away from it by SetSoftwareVolumeSE.
  float se_volume;
  // 0 while the pause flag holds the sound; lets Sound_Ctrl act only on the change.
  int32_t running;
  int32_t volume_test;

  CriAuCtrl() { Clear(); }
  // Only resets the fields and releases nothing: FinishSound has to destroy players, sheets and
  // heap before calling it.
  void Clear() {
    for (CriAuPlayer& p : se_player) p = nullptr;
    for (CriAuPlayer& p : ics_player) p = nullptr;
    for (int32_t i = 0; i < kSoundPacks; ++i) {
      sheet[i] = nullptr;
      loaded[i] = 0;
    }
    load_pack = 0;
    load_handle = nullptr;
    load_step = 0;
    load_request = nullptr;
    heap = nullptr;
    heap_block = nullptr;
    SetRow(default_soft_volume);
    se_volume = default_soft_volume[6];
    running = 0;
    volume_test = 0;
  }
  void SetRow(const float* row) {
    for (int i = 0; i < kSoundLevels; ++i) level[i] = row[i];
    level_row = row;
  }
};

CriAuCtrl au;
int32_t soundInitFlag;
bool pack_failed[kSoundPacks];

uint32_t se_queue[kSeQueue];
// se_head is the next place to write and se_tail the last one read. Equal indexes mean full, so
// the ring holds 31 codes, one less than its size.
int32_t se_head = 0, se_tail = kSeQueue - 1;
// Free from the start: PrjSndRequest plays before the sound task ever runs.
LoopSe loop_se[kLoopEntries] = {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}};

struct IcsEntry {
  int32_t channel, parameter, value;
  float volume;
};
// The last value queued for each channel, not the last one applied. SetIcsQueue compares against
// it to drop repeats, and FlushIcsQueue takes the cue to start from it.
int32_t ics_param[kIcsChannels][4];
float ics_volume[kIcsChannels];
IcsEntry ics_queue[kIcsQueue];
int32_t ics_qhead = 0, ics_qtail = kIcsQueue - 1;

std::vector<uint32_t> queued_codes, requested_codes;
uint8_t (*pause_source)() = nullptr;
int32_t heap_bytes_for_test = 0;

void Record(std::vector<uint32_t>& record, uint32_t code) {
  if (record.size() < sound::kRecordMax) record.push_back(code);
}

uint8_t PauseFlag() { return pause_source ? pause_source() : GetPauseFlag(); }

// A low half of 0x4A9 means the cue number sits in the high half and belongs to pack 7: 0x001204A9
// becomes 0x70012. The result has no loop or stop bit.
uint32_t Escape(uint32_t code) {
  if ((code & 0xFFFF) == kEscapeCue) return (code >> 16) | 0x70000;
  return code;
}

bool PackLoaded(uint32_t pack) { return pack < uint32_t(kSoundPacks) && au.loaded[pack]; }

// The interactive entries need no wiping, as only those between tail and head are read.
void EmptyQueues() {
  for (uint32_t& c : se_queue) c = 0xFFFFFFFFu;
  se_head = 0;
  se_tail = kSeQueue - 1;
  ics_qhead = 0;
  ics_qtail = kIcsQueue - 1;
}

// The row of the chosen balance in START and GAME, else the default row. A balance that was never
// chosen (-1) or lies above 2 counts as the middle one.
const float* RowInForce() {
  // Read afresh by Sound_Ctrl, so a change of mode or balance takes effect without restarting the
  // task.
  const MainMode m = GetCurrentMode();
  if (m != MODE_START && m != MODE_GAME) return default_soft_volume;
  int32_t balance = GetSelSoundBalance();
  if (balance < 0 || balance > 2) balance = 1;
  return soft_volume_tbl[balance];
}

bool TaskRunning() { return CheckEventOpen(EV_SOUND) == 2; }

}  // namespace

// ---- 2. start-up, shutdown and the per-frame service --------------------------------------------

int32_t InitSound() {
  // The heap comes first because the kit is initialised with it, and the music streams come last.
  // Each failure undoes what was set up before it and returns 0 with soundInitFlag still clear.
  criHeap_Initialize();
  const int32_t bytes = heap_bytes_for_test ? heap_bytes_for_test : kHeapBytes;
  au.heap_block = std::malloc(size_t(bytes));
  au.heap = au.heap_block ? criHeap_Create(au.heap_block, bytes) : nullptr;
  if (!au.heap) {
    // Without its heap the kit cannot start: sound is not ready, and the boot says so.
    std::printf("criHeap_Create() error: no kit heap of %d bytes\n", bytes);
    std::free(au.heap_block);
    au.heap_block = nullptr;
    return 0;
  }
  const CriAuInitParamKestravon param{au.heap, 0, 56, 590000, {0, 0}};
  criAu_SetupInitializeParameter_KESTRAVON(&param);
  const int32_t r = criAu_Initialize();
  if (r != 0) {
    std::printf("criAu_Initialize() error %d\n", r);
    criHeap_Destroy(au.heap);
    au.heap = nullptr;
    std::free(au.heap_block);
    au.heap_block = nullptr;
    return 0;
  }
  ADXLINUX_SetupSound(nullptr);
  ADXT_Init();
  adxInit();
  for (bool& f : pack_failed) f = false;
  // Set only after everything has succeeded; LoadSoundPack refuses to work and FinishSound skips
  // the stream shutdown without it.
  soundInitFlag = 1;
  return 1;
}

// Takes things down in the reverse of InitSound's order. It also works after a failed start, since
// each step depends on the flag or on a non-null pointer.
void FinishSound() {
  if (soundInitFlag) {
    adxFinish();
    ADXT_Finish();
    ADXLINUX_ShutdownSound();
  }
  // Players and sheets go before the load block below is freed, because a sheet may still be
  // loading from it, and before the kit and its heap.
  SoundClose();
  if (au.load_request) FileLoadRequestClose(au.load_request);
  if (au.load_handle) hmmFreeH(&au.load_handle);
  criAu_Finalize();
  if (au.heap) criHeap_Destroy(au.heap);
  std::free(au.heap_block);
  au.Clear();
  for (bool& f : pack_failed) f = false;
  soundInitFlag = 0;
}

int32_t IsSoundReady() { return soundInitFlag; }

// Gives both kits their processing time; cue sheet loads and streams depend on such calls to
// advance.
void SoundIdle() {
  criAu_ExecuteMain();
  ADXM_ExecMain();
}

// ---- 3. pack loading ----------------------------------------------------------------------------

void InitLoadSoundPack() {
  au.load_step = 0;
  au.load_request = nullptr;
}

namespace {

// Marks the pack so that LoadSoundPack answers 0 for it from now on, letting a caller go on to the
// next one. InitSound and FinishSound clear the marks.
void PackFailed(int32_t pack, const char* why) {
  std::printf("sound pack %s: %s: not loaded\n", sound_pack_name[pack], why);
  pack_failed[pack] = true;
  if (au.load_handle) hmmFreeH(&au.load_handle);
  au.load_step = 0;
  au.load_request = nullptr;
}

}  // namespace

// Advances one load by at most one step a call. 1 means call again with the same pack, as the step
// and block are shared by all packs; 0 means there is nothing left to do, whether the pack is
// loaded, failed or refused.
int32_t LoadSoundPack(int32_t pack) {
  if (!soundInitFlag || pack < 0 || pack >= kSoundPacks) return 0;
  if (au.loaded[pack] || pack_failed[pack]) return 0;
  switch (au.load_step) {
    case 0:
      au.load_pack = pack;
      au.load_request = FileLoadRequestOpen(sound_pack_name[pack], HMM_CS);
      // All eight requests busy: asked again next frame.
      if (au.load_request) au.load_step = 1;
      return 1;
    case 1: {
      if (!FileLoadRequestIsDone(au.load_request)) return 1;
      if (FileLoadRequestIsFailed(au.load_request)) {
        FileLoadRequestClose(au.load_request);
        PackFailed(pack, "the file cannot be read");
        return 0;
      }
      void* address = nullptr;
      uint32_t size = 0;
      FileLoadRequestCloseGetBufAddr(au.load_request, &address, &size, &au.load_handle);
      au.load_request = nullptr;
      if (!address) {
        PackFailed(pack, "the loader handed over no data");
        return 0;
      }
      if (!au.sheet[pack]) au.sheet[pack] = criAuCueSheet_Create(nullptr);
      // The sheet loads from the file block itself, so load_handle must stay allocated until
      // SoundLoadCheck sees the load complete.
      criAuCueSheet_StartLoadMemory(au.sheet[pack], address, int32_t(size));
      au.load_step = 2;
      return 1;
    }
    default:
      if (SoundLoadCheck(pack)) {
        au.load_step = 0;
        return 0;
      }
      if (criAuCueSheet_GetLoadStatus(au.sheet[pack]) == CRIAUCUESHEET_STATUS_ERROR) {
        // The sheet is destroyed before PackFailed frees the memory it was loading from.
        criAuCueSheet_Destroy(au.sheet[pack]);
        au.sheet[pack] = nullptr;
        PackFailed(pack, "the kit refused the cue sheet");
        return 0;
      }
      return 1;
  }
}

// More than a query: the first call that finds the sheet complete marks the pack loaded, which
// lets its cues play, and frees the file block.
int32_t SoundLoadCheck(int32_t pack) {
  if (pack < 0 || pack >= kSoundPacks) return 0;
  if (au.loaded[pack]) return 1;
  if (!au.sheet[pack] || criAuCueSheet_GetLoadStatus(au.sheet[pack]) != CRIAUCUESHEET_STATUS_COMPLETE)
    return 0;
  au.loaded[pack] = 1;
  if (au.load_handle) hmmFreeH(&au.load_handle);
  return 1;
}

// Players are destroyed before the sheets, since they may still be playing cues out of them.
void SoundClose() {
  for (CriAuPlayer& p : au.se_player) {
    if (p) criAuPly_Destroy(p);
    p = nullptr;
  }
  for (CriAuPlayer& p : au.ics_player) {
    if (p) criAuPly_Destroy(p);
    p = nullptr;
  }
  for (int32_t i = 0; i < kSoundPacks; ++i) {
    if (au.sheet[i]) criAuCueSheet_Destroy(au.sheet[i]);
    au.sheet[i] = nullptr;
    au.loaded[i] = 0;
  }
}

// Reads the whole file in one blocking call, unlike LoadSoundPack, but only starts the kit's load.
// The pack becomes usable once SoundLoadCheck has returned 1.
void SoundOpen(int32_t pack) {
  if (pack < 0 || pack >= kSoundPacks) return;
  const std::string path = kitfs::RootDir() + "/" + sound_pack_name[pack];
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::printf("Sound File Open Failed %s\n", sound_pack_name[pack]);
    return;
  }
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  std::printf("file read %s\n", sound_pack_name[pack]);
  if (au.load_handle) hmmFreeH(&au.load_handle);
  // An empty file or a failed ftell leaves the handle null and ends in the allocation error below.
  if (size > 0) hmmAlloc(HMM_CS, &au.load_handle, int32_t(size));
  if (!au.load_handle) {
    std::printf("Sound memory Malloc Error (size:%d)\n", int32_t(size));
    std::fclose(f);
    return;
  }
  const bool whole = std::fread(*au.load_handle, 1, size_t(size), f) == size_t(size);
  std::fclose(f);
  if (!whole) {
    // A file cut short is no pack: the kit is not handed half of one.
    std::printf("Sound File Open Failed %s\n", sound_pack_name[pack]);
    hmmFreeH(&au.load_handle);
    return;
  }
  if (!au.sheet[pack]) au.sheet[pack] = criAuCueSheet_Create(nullptr);
  criAuCueSheet_StartLoadMemory(au.sheet[pack], *au.load_handle, int32_t(size));
}

// ---- 4. effects ---------------------------------------------------------------------------------

void SetSndQueue(uint32_t code) {
  // Requests are dropped, not kept for later, while the task is closed, suspended or paused.
  if (!TaskRunning() || CheckEventSuspend(EV_SOUND) || PauseFlag()) return;
  if (se_head == se_tail) return;  // full
  code = Escape(code);
  // A code still waiting is not queued again, so an effect asked for several times before it is
  // flushed plays once. Escape runs first so that the final codes are compared.
  for (int32_t i = (se_tail + 1) % kSeQueue; i != se_head; i = (i + 1) % kSeQueue)
    if (se_queue[i] == code) return;
  se_queue[se_head] = code;
  se_head = (se_head + 1) % kSeQueue;
  Record(queued_codes, code);
}

// Plays at most six codes a call, oldest first: with ten waiting, four remain for the next frame.
void FlushSndQueue() {
  for (int32_t n = 0; n < kSeFlush; ++n) {
    const int32_t i = (se_tail + 1) % kSeQueue;
    if (i == se_head) return;
    const uint32_t code = se_queue[i];
    se_queue[i] = 0xFFFFFFFFu;
    se_tail = i;
    SoundPlay(code);
  }
}

// Plays at once, past the queue and its duplicate and pause checks, so it works without the sound
// task.
void PrjSndRequest(uint32_t code) {
  code = Escape(code);
  Record(requested_codes, code);
  SoundPlay(code);
}

// Bits 0 to 15 are the cue, 16 to 23 the pack; bit 24 marks a loop and bit 25 a stop.
void SoundPlay(uint32_t code) {
  // A stop needs no free player: with every player busy a loop must still be stoppable.
  if (code & 0x2000000) {
    // A stop code is the loop's code plus one: the loop 0x1010005 is stored as 0x010005 and
    // stopped by 0x2010006. Every entry with that code is stopped.
    const uint32_t target = ((code & 0xFFFFFF) - 1) & 0xFFFFFF;
    for (LoopSe& e : loop_se) {
      if (e.player < 0 || e.code != target) continue;
      if (au.se_player[e.player]) criAuPly_Stop(au.se_player[e.player]);
      e.player = -1;
    }
    return;
  }
  int32_t slot = -1;
  // Takes the first player that is missing or has finished, creating it on first use. Players
  // still busy are not cut off, so with all 32 in use the effect is dropped.
  for (int32_t i = 0; i < kEffectPlayers && slot < 0; ++i) {
    if (!au.se_player[i]) {
      au.se_player[i] = criAuPly_Create(nullptr);
      if (au.se_player[i]) slot = i;
    } else {
      const int32_t st = criAuPly_GetStatus(au.se_player[i]);
      if (st == CRIAUPLY_STATUS_STOP || st == CRIAUPLY_STATUS_PLAYEND) slot = i;
    }
  }
  if (slot < 0) return;
  const uint32_t pack = (code >> 16) & 0xFF;
  if (!PackLoaded(pack)) return;
  LoopSe* entry = nullptr;
  if (code & 0x1000000) {
    for (LoopSe& e : loop_se)
      if (e.player < 0) {
        entry = &e;
        break;
      }
    // A loop nothing could stop is not started.
    if (!entry) {
      std::printf("sound effect 0x%08X: all %d loops in use, not played\n", code, kLoopEntries);
      return;
    }
  }
  // Set only when an effect starts; a later change of se_volume does not reach effects already
  // playing.
  criAuPly_SetVolume(au.se_player[slot], au.se_volume);
  criAuPly_PlayCue(au.se_player[slot], au.sheet[pack], int32_t(code & 0xFFFF));
  // The loop bit is cut off so that the stored code matches what a stop code is reduced to.
  if (entry) *entry = LoopSe{slot, code & 0xFFFFFF};
}

void ClearAllSound() {
  for (CriAuPlayer& p : au.se_player) {
    if (!p) {
      // Missing effect players are created here ahead of time, so that SoundPlay finds them ready.
      p = criAuPly_Create(nullptr);
    } else {
      const int32_t st = criAuPly_GetStatus(p);
      if (st == CRIAUPLY_STATUS_PREP || st == CRIAUPLY_STATUS_PLAYING) criAuPly_Stop(p);
    }
  }
  // Their players have just been stopped, and a stale entry would let a later stop code silence
  // whatever effect reused the slot.
  for (LoopSe& e : loop_se) e.player = -1;
  for (int32_t ch = 0; ch < kIcsChannels; ++ch) {
    CriAuPlayer p = au.ics_player[ch];
    if (p) {
      const int32_t st = criAuPly_GetStatus(p);
      if (st == CRIAUPLY_STATUS_PREP || st == CRIAUPLY_STATUS_PLAYING) criAuPly_Stop(p);
    }
    // The next non-zero control value restarts the cue.
    ics_param[ch][ICS_CONTROL] = 0;
  }
}

// Stops the sound first, because the suspended task can no longer do it. Effects cut off here do
// not come back with ResumeSound.
void PauseSound() {
  ClearAllSound();
  EventSuspend(EV_SOUND, 1);
}

void ResumeSound() { EventResume(EV_SOUND, 1); }

// Holds until the task starts or ends: Sound_Ctrl overwrites it only when level 6 changes, and
// that is 0.7 in all the rows.
void SetSoftwareVolumeSE(float factor) { au.se_volume = factor; }

// ---- 5. interactive channels and levels ---------------------------------------------------------

float GetSoftwareVolumeICS(int32_t channel, int32_t value) {
  if (channel < 0 || channel >= kIcsChannels) return 0.0f;
  // Scales a value of 0 to 127 by the channel's level: 19 on channel 0 with level 0.7 gives about
  // 0.105.
  const float f = float(value) * au.level[kChannelLevel[channel]] / 127.0f;
  return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

void SetIcsQueue(int32_t channel, int32_t parameter, int32_t value) {
  if (channel < 0 || channel >= kIcsChannels || parameter < 0 || parameter > ICS_VOLUME) return;
  // Tested before the caches are touched. Otherwise a dropped change would count as sent, and
  // asking for the same value again would do nothing.
  if (ics_qhead == ics_qtail) return;  // full
  IcsEntry e{channel, parameter, value, 0.0f};
  if (parameter == ICS_VOLUME) {
    // The scaled factor is compared rather than the raw value, so the same value is sent again
    // after the levels change.
    const float f = GetSoftwareVolumeICS(channel, value);
    if (f == ics_volume[channel]) return;
    ics_volume[channel] = f;
    e.volume = f;
  } else {
    if (value == ics_param[channel][parameter]) return;
    ics_param[channel][parameter] = value;
  }
  ics_queue[ics_qhead] = e;
  ics_qhead = (ics_qhead + 1) % kIcsQueue;
}

// Applies at most sixteen changes a call, in the order they were queued.
void FlushIcsQueue() {
  for (int32_t n = 0; n < kIcsFlush; ++n) {
    const int32_t i = (ics_qtail + 1) % kIcsQueue;
    if (i == ics_qhead) return;
    // The entry is used up even if no player can be created, so one failing channel does not block
    // the others.
    ics_qtail = i;
    const IcsEntry& e = ics_queue[i];
    CriAuPlayer& p = au.ics_player[e.channel];
    if (!p) p = criAuPly_Create(nullptr);
    if (!p) continue;
    switch (e.parameter) {
      case ICS_PAN: {
        // -64 becomes -1.0 and 63 about 0.98, before being spread over the eight send levels.
        float pan = float(e.value) / 64.0f;
        pan = pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
        float levels[8] = {};
        criAu_Calculate2DPanpot(pan, levels);
        criAuPly_SetDrySendLevel(p, levels);
        break;
      }
      case ICS_CONTROL: {
        // Sent before the status is looked at, so a cue started below begins with the new control
        // value.
        criAuPly_SetControlIcs(p, e.value);
        const int32_t st = criAuPly_GetStatus(p);
        // This is the newest cue queued, even if its own entry comes later in the queue.
        // Sound_Init relies on that, as it queues the control before the cue.
        const int32_t cue = ics_param[e.channel][ICS_CUE];
        if ((st == CRIAUPLY_STATUS_STOP || st == CRIAUPLY_STATUS_PLAYEND) && cue != kIcsUnset) {
          const uint32_t pack = (uint32_t(cue) >> 16) & 0xFF;
          // With the pack not yet loaded nothing starts, and it is tried again only when a
          // different control value is queued.
          if (PackLoaded(pack)) criAuPly_PlayCue(p, au.sheet[pack], cue & 0xFFFF);
        }
        break;
      }
      case ICS_PITCH:
        criAuPly_SetPitch(p, e.value);
        break;
      case ICS_VOLUME:
        criAuPly_SetVolume(p, e.volume);
        break;
      default:  // the cue is used at the next start
        break;
    }
  }
}

float GetSoftwareVolumeBGM(int32_t file) {
  // Without the task the level counts as 0.9. File 4 then gives 0.9 - 0.2 = 0.7, and so does its
  // selection version, file 23.
  float v = TaskRunning() ? au.level[0] : 0.9f;
  if (file >= 0 && file <= 13) v += bgm_soft_volume_tbl[file];
  else if (file >= 19 && file <= 32) v += bgm_soft_volume_tbl[file - 19];
  return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

void TestSoftwareVolume(int32_t, int32_t file, int32_t on) {
  int32_t balance = GetSelSoundBalance();
  if (balance < 0 || balance > 2) balance = 1;
  // Applies the chosen balance whatever the mode; while volume_test is set, Sound_Ctrl leaves this
  // row in place.
  au.SetRow(soft_volume_tbl[balance]);
  adxSetVolume(0, GetSoftwareVolumeBGM(file), 0);
  if (on) {
    // The first call with the test on uses control 10; later ones use 900 until it is switched
    // off.
    const int32_t control = au.volume_test ? 900 : 10;
    SetIcsQueue(0, ICS_CONTROL, control);
    SetIcsQueue(0, ICS_VOLUME, 19);
    SetIcsQueue(1, ICS_CONTROL, control);
    SetIcsQueue(1, ICS_VOLUME, 2);
    au.volume_test = 1;
  } else {
    SetIcsQueue(0, ICS_CONTROL, 0);
    SetIcsQueue(0, ICS_VOLUME, 0);
    SetIcsQueue(1, ICS_CONTROL, 0);
    SetIcsQueue(1, ICS_VOLUME, 0);
    au.volume_test = 0;
  }
}

void TestSoftwareVolumeEnd() { au.volume_test = 0; }

// ---- 6. the sound task --------------------------------------------------------------------------

void Sound_Init(void*) {
  au.SetRow(RowInForce());
  au.se_volume = au.level[6];
  EmptyQueues();
  InitCarSoundWork();
  const int32_t reverb_type = 7, reverb_off = 0;
  const float reverb_time = 1.2f;
  criAu_SetEffectParameter_KESTRAVON(10, 2, &reverb_type);
  criAu_SetEffectParameter_KESTRAVON(10, 8, &reverb_time);
  criAu_SetEffectParameter_KESTRAVON(10, 15, &reverb_off);
  au.running = 1;
  // The car-sound frame counter, the engine master level and its ramp; the crowd silent.
  sound::ResetCarSoundTask();
  ClearAllSound();
  // The caches are unset after ClearAllSound, which leaves every control at 0: otherwise the
  // control 0 queued below would be taken for one already sent, and no default cue would start.
  for (int32_t ch = 0; ch < kIcsChannels; ++ch) {
    // With the unset marks in place, the first value queued for each parameter differs from its
    // cache and is sent.
    for (int32_t& v : ics_param[ch]) v = kIcsUnset;
    ics_volume[ch] = kVolumeUnset;
  }
  for (int32_t ch = 0; ch < kIcsChannels; ++ch) {
    // Volume goes in ahead of control, so a channel is already silent when the control change
    // starts its cue. The 55 entries fit the 87 the ring can hold and take four flushes.
    SetIcsQueue(ch, ICS_VOLUME, 0);
    SetIcsQueue(ch, ICS_CONTROL, 0);
    SetIcsQueue(ch, ICS_PAN, 0);
    SetIcsQueue(ch, ICS_PITCH, 0);
    SetIcsQueue(ch, ICS_CUE, int32_t(default_ics_ch_code[ch]));
  }
  au.volume_test = 0;
}

void Sound_Ctrl(void*) {
  if (!au.volume_test) {
    const float effects = au.level[6];
    au.SetRow(RowInForce());
    // Copied only when the level itself changed, so a factor from SetSoftwareVolumeSE survives the
    // refresh done each frame.
    if (au.level[6] != effects) au.se_volume = au.level[6];
  }
  if (PauseFlag()) {
    // Only the first paused frame stops the effects and pauses the music.
    if (au.running) {
      ClearAllSound();
      adxPauseAll();
    }
    au.running = 0;
  } else {
    // The music resumes where it was paused; the stopped effects do not.
    if (!au.running) adxReplayAll();
    if (GetCurrentMode() == MODE_GAME) {
      PlayCarSound();
      PlayEnvironmentSound();
    }
    PlayCheer();
    au.running = 1;
  }
  // Flushed after the calls above, so this frame's changes go out in the same frame as far as the
  // limits allow. Both queues are drained during a pause as well.
  FlushIcsQueue();
  FlushSndQueue();
}

void Sound_Disp(void*) {}

void Sound_Dest(void*) {
  // Puts the default levels back for code that uses them without the task. The players are stopped
  // but kept; SoundClose destroys them.
  au.SetRow(default_soft_volume);
  au.se_volume = default_soft_volume[6];
  ClearAllSound();
}

// ---- 7. PC build --------------------------------------------------------------------------------

namespace sound {

const std::vector<uint32_t>& QueuedCodes() { return queued_codes; }
const std::vector<uint32_t>& RequestedCodes() { return requested_codes; }
// Clears the music and movie records along with the two effect records.
void ClearRecords() {
  queued_codes.clear();
  requested_codes.clear();
  ClearMusicCalls();
  ClearMovieCalls();
}
const float* Levels() { return au.level; }
float EffectFactor() { return au.se_volume; }
int32_t IcsCached(int32_t channel, int32_t parameter) {
  // ICS_VOLUME is refused because volumes are cached as factors in their own array, read by
  // IcsCachedVolume.
  if (channel < 0 || channel >= kIcsChannels || parameter < 0 || parameter >= ICS_VOLUME) return kIcsUnset;
  return ics_param[channel][parameter];
}
float IcsCachedVolume(int32_t channel) {
  return channel < 0 || channel >= kIcsChannels ? kVolumeUnset : ics_volume[channel];
}
// One is subtracted because the tail sits one place before the oldest entry: head 0 and tail 31
// give 0, and equal indexes give 31, a full queue.
int32_t SndQueueLength() { return (se_head - se_tail - 1 + kSeQueue) % kSeQueue; }
int32_t IcsQueueLength() { return (ics_qhead - ics_qtail - 1 + kIcsQueue) % kIcsQueue; }
CriAuPlayerObj* EffectPlayer(int32_t slot) {
  return slot < 0 || slot >= kEffectPlayers ? nullptr : au.se_player[slot];
}
CriAuPlayerObj* ChannelPlayer(int32_t channel) {
  return channel < 0 || channel >= kIcsChannels ? nullptr : au.ics_player[channel];
}
// The leading :: reaches the helper above; without it the call would find this function again.
// Negative numbers are turned away before the unsigned conversion.
bool PackLoaded(int32_t pack) { return pack >= 0 && ::PackLoaded(uint32_t(pack)); }
bool PackFailed(int32_t pack) { return pack >= 0 && pack < kSoundPacks && pack_failed[pack]; }
// Null goes back to the game's own pause flag.
void SetPauseFlagSourceForTest(uint8_t (*source)()) { pause_source = source; }
// Takes effect at the next InitSound; 0 selects kHeapBytes again.
void SetHeapBytesForTest(int32_t bytes) { heap_bytes_for_test = bytes; }

}  // namespace sound
