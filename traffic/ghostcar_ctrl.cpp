// Ghost cars: recording the player's run into one record per stage level, the per-frame ghost
// server (binding records to the ghost events, the fastest whole run, the start switch) and the
// playback that places a ghost car between its samples.
//
// Sections:
//   1. state
//   2. road-local frames
//   3. recording
//   4. binding and the ghost server
//   5. playback
//   6. behaviour 83
#include <cstring>

#include "cabinet/io.h"
#include "car/car.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "traffic/traffic.h"

namespace {

// Records the player's position, angles, steering, brake and crash motion every eighth frame into
// one stream per stage level, and drives ghost cars from such streams. Samples are stored in
// road-local coordinates: recording applies the inverse of the road's matrix and playback the
// matrix itself. GhostCarExecServer binds records to four play slots, one per ghost event from 10
// on, and advances the frame counters; GameGhostCar_Ctrl then reads its slot's counter and places
// the car through Play. A record counts as usable while it carries the magic, so clearing the
// magic is how a recording is voided. Recorder, server and playback share gcar_game_info.
constexpr float kPi = 3.14159265358979f;
constexpr float kUnitsToRad = kPi / 32768.0f;
constexpr EventID kGhostFirst = 10;
constexpr int kGhostSlots = 4;
// Slot 0 or 2 gives 0x10 and slot 1 or 3 gives 0x20, so a bound car has a nonzero value here and
// zero marks a free ghost event.
constexpr uint8_t kSlotBits = 0x30;  // ai_flags3 bits 4 and 5: the play slot's parity + 1
constexpr int32_t kFastestLate = 60;

// The start-up countdown: above 60 before the start.
bool BeforeStart() { return GetStartUpTimer() > 60; }

// Returns null for events outside the car range, which includes an unbound slot's kEventNone if
// that lies outside it, so callers test the pointer before use.
tagEVWORK_CAR* CarOf(EventID ev) {
  if (ev < EV_CAR01 || ev > EV_CAR24) return nullptr;
  return static_cast<tagEVWORK_CAR*>(GetEventWork(ev));
}

// Accepts null, so a slot without a record can be tested directly. The magic is written when a
// level closes, which makes it the mark of a completed stream.
bool HasMagic(const GhostCarStageData* r) { return r && std::memcmp(r->magic, "QHOT", 4) == 0; }

// The ghost-car start records, queued by the event-opening functions and taken by each Init.
TAG_Car_Initial_Value_TaBLe ghost_init_tbl[kGhostSlots];
// Both indices only move forward until InitGhostCarInitValTblPtr sets them back to 0; the table is
// a one-shot queue, not a ring.
int32_t ghost_init_write = 0;
int32_t ghost_init_read = 0;

// Declared early because FastestGcCtrl has to catch up a stream with the same decode steps that
// playback uses.
void StepDecode(GhostCarPlaySlot& s, uint32_t frame, bool on_stage);

// Edges of the referee's one-frame flags as the recorder last saw them.
int32_t s_goal_seen = 0;
// The referee's flags can stay up for longer than the recorder needs; comparing with the previous
// value makes a level close once per rise. InitGhostCarGameInfo clears both for a new game.
int32_t s_clear_seen = 0;

}  // namespace

// ---- 1. state -------------------------------------------------------------------------------------

GhostCarGameInfo::GhostCarGameInfo() { std::memset(static_cast<void*>(this), 0, sizeof *this); fastest_slot = -1; fork_seen = 2; GhostCarEncodeReset(&enc); }

// One instance is shared by the recorder, the server and all four play slots. fastest_slot -1
// means no whole-run ghost is bound, and fork_seen 2 means no branch has been seen taken on this
// level.
GhostCarGameInfo gcar_game_info;

// Resets slots, counters and recording state but leaves kind, ability, transmission and use_state
// as they are; InitGhostCar fills the first three after this call.
void InitGhostCarGameInfo() {
  GhostCarGameInfo& g = gcar_game_info;
  for (GhostCarPlaySlot& s : g.slot) {
    std::memset(&s, 0, sizeof s);
    s.event = kEventNone;
  }
  g.fastest_slot = -1;
  g.fastest_car = nullptr;
  g.fastest_state = 0;
  g.rec_on = 0;
  GhostCarEncodeReset(&g.enc);
  g.rec_frame = 0;
  g.game_frame = 0;
  g.fork_seen = 2;
  g.course_set = int32_t(GetGameVer());
  s_goal_seen = s_clear_seen = 0;
}

void InitGhostCar(int32_t kind, int32_t ability, int32_t transmission) {
  // Both tables are zeroed before loading, so an entry has no magic until the loader fills it, and
  // GhostCarSetPlayData turns such an entry into an unbound slot.
  std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
  std::memset(ghost_car_play_data, 0, sizeof ghost_car_play_data);
  InitGhostCarGameInfo();
  gcar_game_info.kind = kind;
  gcar_game_info.ability = ability;
  gcar_game_info.transmission = transmission;
  for (int32_t stage = 0; stage < kGhostStages; ++stage) {
    for (int32_t fork = 0; fork < 2; ++fork) {
      // The second index is not purely a fork: for stages from 10 on, entry 1 is where
      // FastestGcCtrl looks for a whole-run record.
      LoadGhostCarPlayDataOne(&ghost_car_play_data[stage][fork], stage, ability, transmission, fork);
    }
  }
}

void FinishGhostCar() {
  gcar_game_info.rec_frame = 0;
  gcar_game_info.use_state = 0;
}

void SetUseGhostCarState(GhostCarUseState_e state) { gcar_game_info.use_state = state; }

// Must run before a new set of ghost events is queued; otherwise the write index stays at its
// limit and further rows are dropped.
void InitGhostCarInitValTblPtr() {
  std::memset(ghost_init_tbl, 0, sizeof ghost_init_tbl);
  ghost_init_write = ghost_init_read = 0;
}

void SetEvGhostCarInitValTbl(int32_t event, int32_t node, int32_t kind, uint8_t colour) {
  // A fifth row is dropped silently. A ghost whose Init finds the queue empty takes the number of
  // the event it runs in instead.
  if (ghost_init_write >= kGhostSlots) return;
  TAG_Car_Initial_Value_TaBLe& row = ghost_init_tbl[ghost_init_write++];
  row.event_id = event;
  row.node = uint8_t(node);
  row.kind = kind;
  row.colour = colour;
  row.flags = 0;
}

// ---- 2. road-local frames -------------------------------------------------------------------------

namespace {

// The comparison is exact on purpose of its use: only a true unit rotation may skip the conversion
// in TurnAngles, and translation is ignored.
bool RotationIsIdentity(const _D3DMATRIX& m) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    }
  }
  return true;
}

// The Y, X, Z order has to match SolveMatrixYXZ, which TurnAngles uses to get the angles back;
// another order would return different angles for the same attitude.
void Rotation(_D3DMATRIX* out, int16_t pitch, int16_t yaw, int16_t roll) {
  mxPushUnitMatrix();
  mxRotateY(float(yaw) * kUnitsToRad);
  mxRotateX(float(pitch) * kUnitsToRad);
  mxRotateZ(float(roll) * kUnitsToRad);
  mxGetMatrix(out);
  mxPopMatrix();
}

// Multiplies the rotation parts only and leaves the translation zero. The result is built in a
// local matrix, so `out` may be the same object as `a` or `b`.
void Mul33(_D3DMATRIX* out, const _D3DMATRIX& a, const _D3DMATRIX& b) {
  _D3DMATRIX r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    }
  }
  r.m[3][3] = 1.0f;
  *out = r;
}

// Converts radians to 16-bit angle units, 65536 to a full turn. The casts wrap instead of
// clamping: three quarters of a turn, 49152 units, becomes -16384, the same direction.
int16_t Units(float radians) { return int16_t(uint16_t(uint32_t(Float2Long(radians / kUnitsToRad)))); }

// Angles turned by the rotation part of `frame` (world = local x frame).
void TurnAngles(int16_t* pitch, int16_t* yaw, int16_t* roll, const _D3DMATRIX& frame) {
  // On an unrotated road the integer angles pass through untouched, which avoids the rounding of a
  // trip through matrix and radians.
  if (RotationIsIdentity(frame)) return;
  _D3DMATRIX r, m;
  Rotation(&r, *pitch, *yaw, *roll);
  Mul33(&m, r, frame);
  _D3DVECTOR3 a;
  SolveMatrixYXZ(&a, &m);
  *pitch = Units(a.x);
  *yaw = Units(a.y);
  *roll = Units(a.z);
}

_D3DMATRIX RoadMatrix(int32_t road) { return *GetAreaDispMatrix(LoadColiType(road)); }

}  // namespace

// ---- 3. recording ---------------------------------------------------------------------------------

void RecordGhostCarSub(tagEVWORK_CAR* car, GhostCarStageData* rec, GhostCarGameInfo* state) {
  if (!state->rec_on) return;
  if (state->enc.bytes >= kGhostStreamMax) {
    std::memset(rec->magic, 0, sizeof rec->magic);
    state->rec_on = 0;
    return;
  }
  if (state->rec_frame % 8 != 0) return;
  const _D3DMATRIX road = RoadMatrix(int32_t(car->place.road));
  _D3DMATRIX inv;
  // The inverse takes world coordinates into the road's own frame. WorldPos and PlaceAngles later
  // apply the forward matrix, so the two sides must agree on which road a sample belongs to.
  D3DXMatrixInverse(&inv, nullptr, &road);
  GhostCarSampleIn s{};
  const _D3DVECTOR3 world = {car->pos[0], car->pos[1], car->pos[2]};
  _D3DVECTOR3 local;
  D3DXVec3TransformCoord(&local, &world, &inv);
  s.pos[0] = local.x;
  s.pos[1] = local.y;
  s.pos[2] = local.z;
  s.pitch = car->pitch;
  s.yaw = car->yaw;
  s.roll = car->roll;
  // The same inverse turns the angles, so position and attitude are stored in one frame.
  TurnAngles(&s.pitch, &s.yaw, &s.roll, inv);
  s.steer = car->steer_disp;
  // Playback turns this flag back into road 0 or 1, so any nonzero road is replayed as road 1.
  s.on_course = car->place.road == 0;
  s.brake = car->brake != 0;
  // The flag constant is defined for a 32-bit word whose top byte is branch_flags, hence the shift
  // by 24. Both a positive crash_left and the flag are needed for the crash data to be stored.
  s.crash = car->crash_left > 0.0f && (car->branch_flags & (kCarCrashRan >> 24));
  if (s.crash) {
    s.crash_value = car->crash_left;
    std::memcpy(s.crash_ofs, car->crash_ofs, sizeof s.crash_ofs);
    std::memcpy(s.crash_ang, car->crash_ang, sizeof s.crash_ang);
  } else {
    // This writes to the live car, not to the sample: a sample without a crash also sets the
    // player's crash_left to zero.
    car->crash_left = 0.0f;
  }
  if (GhostCarEncodeSample(rec->stream, kGhostStreamMax, &state->enc, s) == 0) {
    std::memset(rec->magic, 0, sizeof rec->magic);
    state->rec_on = 0;
  }
}

namespace {

// Sets the stream back to its start for the next level. CloseRecord has to run first, because it
// reads rec_on and the encoder's byte count that are reset here.
void RestartRecording(GhostCarGameInfo& g) {
  g.rec_frame = 0;
  g.rec_on = 1;
  GhostCarEncodeReset(&g.enc);
}

// Closes the record of a finished level.
void CloseRecord(GhostCarGameInfo& g, int32_t level, int32_t last) {
  // A level of -1 arrives here when the clear flag rises while the player is on level 0; there is
  // no earlier level to close, so nothing is written.
  if (level < 0 || level >= kGhostStages) return;
  GhostCarStageData& r = ghost_car_rec_data[level];
  const int32_t lap = GetKeepLapTime(level);
  // A recording that overflowed has rec_on 0 and gets no magic, length or lap time here, while its
  // sector times are still filled in below.
  if (g.rec_on) {
    std::memcpy(r.magic, "QHOT", 4);
    r.stream_len = g.enc.bytes;
    r.lap_time = lap;
  }
  for (int s = 0; s < 4; ++s) r.sector_time[s] = GetSectorTimeGC(level, s);
  // Slot 3 holds the lap time whatever the loop stored there, and on the last level slot 2 holds
  // it as well.
  r.sector_time[3] = lap;
  if (level == last) r.sector_time[2] = lap;
}

}  // namespace

// Drives the recording from the referee's flags: headers are prepared during the countdown, a
// sample may be taken on each running frame, and a rise of the goal or clear flag closes a level.
// It handles the player's own car in game mode 0 only.
void RecordGhostCar(tagEVWORK_CAR* player) {
  if (GetCurrentMode() != MODE_GAME || GetGameMode() != 0 || !player || player->event_id != EV_CAR01) return;
  GhostCarGameInfo& g = gcar_game_info;
  const int32_t stage = int32_t(player->place.stage);
  const int32_t level = GetNowStageLevel(stage);
  const int32_t last = GetLastLevel();
  const int32_t goal = GetGoalFlag();
  const int32_t clear = GetStageClearFlag();
  const bool goal_now = goal && !s_goal_seen;
  const bool clear_now = clear && !s_clear_seen;
  // Stored before the level range check, so a flag that rises on a level outside the table is
  // consumed and not treated as new later.
  s_goal_seen = goal;
  s_clear_seen = clear;
  if (level < 0 || level >= kGhostStages) return;
  if (goal_now || clear_now) {
    if (goal_now) ghost_car_rec_data[level].goal_time = GetGoalTime();
    // At the goal the player's stage is still the one being finished. At a stage clear it already
    // belongs to the new level, so the record to close is one lower: on level 3, record 2 is
    // closed.
    const int32_t closed = goal_now ? level : level - 1;
    if (!goal_now) {
      ghost_car_rec_data[level].stage = uint8_t(stage);
      // The game frame at which the last level begins; FastestGcCtrl compares it with the current
      // run to decide when a whole-run ghost enters.
      if (level == last) ghost_car_rec_data[level].last_level_frame = int32_t(g.game_frame);
    }
    CloseRecord(g, closed, last);
    RestartRecording(g);
    // The new level's first sample is taken now, at frame 0 of its counter, as the first level's
    // is: playback shows sample n at frame 8n, so a stream that began 8 frames late would run
    // its ghost 8 frames ahead of the run it recorded.
    if (!goal_now) RecordGhostCarSub(player, &ghost_car_rec_data[level], &g);
    return;
  }
  // After the goal the recording has been restarted but must take no more samples, or it would
  // write over the stream just closed.
  if (goal) return;
  // Repeated on every countdown frame, so the headers follow the final car choice and the encoder
  // stands at its start when the run begins. Every level up to the last gets the same car data; a
  // negative ability is stored as 0.
  if (GetStartUpTimer() >= 61) {
    for (int32_t l = 0; l <= last && l < kGhostStages; ++l) {
      GhostCarStageData& r = ghost_car_rec_data[l];
      r.fork = 0;
      r.interval = 8;
      r.version = kGhostVersion;
      r.car_kind = uint8_t(player->kind);
      r.colour = player->colour;
      r.transmission = player->transmission;
      r.ability = uint8_t(g.ability < 0 ? 0 : g.ability);
    }
    ghost_car_rec_data[0].stage = 0;
    RestartRecording(g);
    return;
  }
  RecordGhostCarSub(player, &ghost_car_rec_data[level], &g);
}

// ---- 4. binding and the ghost server ---------------------------------------------------------------

namespace {

void ClearSlotBits(EventID ev) {
  if (tagEVWORK_CAR* car = CarOf(ev)) car->othcar_ctrl.ai_flags3 &= uint8_t(~kSlotBits);
}

// Clears the slot and the car's bits together; if the bits stayed set, FreeGhostSlot would never
// offer this ghost event again. The decoder fields are left alone, since GhostCarSetPlayData
// zeroes them at the next binding.
void Unbind(int32_t slot) {
  GhostCarPlaySlot& s = gcar_game_info.slot[slot];
  s.rec = nullptr;
  s.event = kEventNone;
  s.ended = 0;
  s.whole_run = 0;
  ClearSlotBits(kGhostFirst + slot);
}

// The first ghost event 10 to 13 whose slot bits are clear, or -1.
int32_t FreeGhostSlot() {
  for (int32_t i = 0; i < kGhostSlots; ++i) {
    const tagEVWORK_CAR* car = CarOf(kGhostFirst + i);
    // The event must be open as well, because GhostCarSetPlayData sets the slot bits only on an
    // open event, and a closed one has no car to show.
    if (car && CheckEventOpen(kGhostFirst + i) && !(car->othcar_ctrl.ai_flags3 & kSlotBits)) return i;
  }
  return -1;
}

tagEVWORK_CAR* Player() { return CarOf(EV_CAR01); }

}  // namespace

// Binds a record to a slot and gives the ghost event the recorded kind and colour. A null record
// or one without the magic unbinds the slot instead. The record is kept by pointer, so it has to
// outlive the binding.
void GhostCarSetPlayData(int32_t event, int32_t slot, int32_t, GhostCarStageData* record) {
  if (slot < 0 || slot >= kGhostSlots) return;
  GhostCarPlaySlot& s = gcar_game_info.slot[slot];
  if (!HasMagic(record)) {
    Unbind(slot);
    return;
  }
  // Zeroing starts the decoder at offset 0 and clears whole_run, which is why FastestGcCtrl sets
  // whole_run after this call.
  std::memset(&s, 0, sizeof s);
  s.rec = record;
  s.event = event;
  tagEVWORK_CAR* car = CarOf(event);
  if (car && CheckEventOpen(event)) {
    car->othcar_ctrl.ai_flags3 = uint8_t((car->othcar_ctrl.ai_flags3 & ~kSlotBits) | ((slot % 2 + 1) << 4));
    car->kind = int8_t(record->car_kind);
    car->colour = record->colour;
  }
}

// Binds the first stage's two records before the start, then the next stage's records once, when
// the branch result of the current level changes from 2 to 0 or 1.
void GhostCarPlayManage() {
  GhostCarGameInfo& g = gcar_game_info;
  if (BeforeStart()) {
    GhostCarSetPlayData(kGhostFirst, 0, 0, &ghost_car_play_data[0][0]);
    GhostCarSetPlayData(kGhostFirst + 1, 1, 0, &ghost_car_play_data[0][1]);
    Unbind(2);
    Unbind(3);
  }
  const tagEVWORK_CAR* player = Player();
  if (!player) return;
  const int32_t stage = int32_t(player->place.stage);
  const int32_t level = GetNowStageLevel(stage);
  const int32_t fork = GetBranchRecord(level);
  // Acting on the change and not on the value keeps one branch decision from taking a new slot
  // every frame.
  if (g.fork_seen == 2 && (fork == 0 || fork == 1) && level >= 0 && level < kGhostStages) {
    ghost_car_rec_data[level].fork = uint8_t(fork);
    const int32_t next = GetNextStageNum(stage, fork);
    if (next >= 0 && next < kGhostStages) {
      // When the next level is the last one, only entry 0 is bound. Entry 1 there belongs to the
      // whole run, which FastestGcCtrl binds itself.
      const int32_t count = level == GetLastLevel() - 1 ? 1 : 2;
      for (int32_t f = 0; f < count; ++f) {
        // A record without the magic leaves its slot free, so the next pass of the loop can use
        // the same slot.
        const int32_t slot = FreeGhostSlot();
        if (slot < 0) break;
        GhostCarSetPlayData(kGhostFirst + slot, slot, 0, &ghost_car_play_data[next][f]);
      }
    }
  }
  g.fork_seen = fork;
}

// Decides when the whole-run ghost joins. fastest_state is 0 while waiting, 1 once it may play and
// 2 when the player came too late; the last two are final until the next reset.
void FastestGcCtrl() {
  GhostCarGameInfo& g = gcar_game_info;
  if (g.fastest_state != 0) return;
  if (g.fastest_slot >= 0) {
    const GhostCarStageData* r = g.slot[g.fastest_slot].rec;
    // Reached when the ghost was bound ahead of its time: it waits until the current run is as old
    // as the recorded run was on entering its last level.
    if (r && int64_t(g.game_frame) >= int64_t(r->last_level_frame)) g.fastest_state = 1;
    return;
  }
  const tagEVWORK_CAR* player = Player();
  if (!player || GetNowStageLevel(int32_t(player->place.stage)) != GetLastLevel()) return;
  for (int32_t stage = 10; stage < kGhostStages; ++stage) {
    GhostCarStageData* r = &ghost_car_play_data[stage][1];
    if (!HasMagic(r) || !r->whole_run || r->stage != player->place.stage) continue;
    // Subtracted as signed 64-bit values, because the player may arrive before the recorded run
    // and the difference is then negative.
    const int64_t late = int64_t(g.game_frame) - int64_t(r->last_level_frame);
    // Up to 60 frames behind are caught up by decoding below; beyond that the ghost is given up
    // for this game.
    if (late > kFastestLate) {
      g.fastest_state = 2;
      return;
    }
    const int32_t slot = FreeGhostSlot();
    // The state remains 0, so the search is repeated on the next frame in case a slot has been
    // freed.
    if (slot < 0) return;
    GhostCarSetPlayData(kGhostFirst + slot, slot, 0, r);
    GhostCarPlaySlot& s = g.slot[slot];
    s.whole_run = 1;
    g.fastest_slot = slot;
    g.fastest_car = CarOf(kGhostFirst + slot);
    if (late >= 0) {
      // The run has been going for `late` frames: its stream decoded up to there, as the
      // background decode would have.
      g.fastest_state = 1;
      // For late = 20 this steps frames 0 to 19: frames 0, 8 and 16 decode, leaving sample 2
      // current and sample 3 next. Playback then continues at frame 20, halfway between them.
      for (uint32_t f = 0; f < uint32_t(late); ++f) StepDecode(s, f, true);
      s.frame = uint32_t(late);
    }
    return;
  }
}

// Runs once per game frame. Binding also happens during the countdown, but the counters stand
// still until the start, and all of it stops while the game is paused.
void GhostCarExecServer() {
  if (GetCurrentMode() != MODE_GAME || GetPauseFlag() || GetGameMode() != 0) return;
  GhostCarPlayManage();
  if (BeforeStart()) return;
  GhostCarGameInfo& g = gcar_game_info;
  // Called before the counters advance, so the comparison with last_level_frame uses the frame
  // number the recorder stores.
  FastestGcCtrl();
  g.game_frame += 1;
  g.rec_frame += 1;
  if (SwitchOn(SW_START)) {
    for (EventID ev = kGhostFirst; ev < kGhostFirst + kGhostSlots; ++ev) {
      // Toggles each ghost separately; the four switch together as long as their flags were equal,
      // which GameGhostCar_Ctrl sees to when the countdown reads 60.
      if (tagEVWORK_CAR* car = CarOf(ev)) car->othcar_ctrl.ai_flags2 ^= kOthAi2GhostShown;
    }
  }
}

// Stage ghosts share rec_frame, which restarts at each level and so keeps them level with the
// player's own recording. A whole-run ghost has its own counter, since it may enter earlier or
// later than the player. A slot out of range gets rec_frame.
uint32_t GhostCarGetFrameNo(int32_t slot) {
  if (slot >= 0 && slot < kGhostSlots && gcar_game_info.slot[slot].whole_run) return gcar_game_info.slot[slot].frame;
  return gcar_game_info.rec_frame;
}

// Returns 0 without a usable record, 1 when bound but nothing has been decoded, 2 while playing
// and 3 when the last sample has been reached.
int32_t GetGhostCarPlayStat(int32_t slot) {
  if (slot < 0 || slot >= kGhostSlots) return 0;
  const GhostCarPlaySlot& s = gcar_game_info.slot[slot];
  if (!HasMagic(s.rec) || s.rec->stream_len == 0) return 0;
  if (s.ended) return 3;
  return s.offset == 0 ? 1 : 2;
}

tagEVWORK_CAR* GetFastestGhostCarWork() {
  return gcar_game_info.fastest_state == 1 ? gcar_game_info.fastest_car : nullptr;
}

int32_t GetGhostCarFastestStartFlag() { return gcar_game_info.fastest_slot >= 0 ? 1 : 0; }

// ---- 5. playback ----------------------------------------------------------------------------------

namespace {

// The next sample becomes the current one and the one after it is decoded; once the stream's
// last sample is the current one the slot has ended.
void Advance(GhostCarPlaySlot& s) {
  s.before = s.now;
  // Has to come before the decode, which overwrites `next` and is given the sample just made
  // current as its predecessor.
  s.now = s.next;
  if (s.ended) return;
  const GhostCarStageData* r = s.rec;
  const uint32_t len = r->stream_len;
  // With a stream of two samples A and B, frame 0 makes A current and B next; frame 8 makes B
  // current, finds no more bytes and ends the slot. Further calls stay on B.
  if (s.offset >= len) {
    s.ended = 1;
    return;
  }
  const int32_t n = GetPosDataSub(r->stream, len, s.offset, &s.next, &s.now);
  if (n <= 0) {
    s.ended = 1;  // a sample cut off by the stream's end: playback stops at the last whole one
    return;
  }
  s.offset += uint32_t(n);
}

void Restart(GhostCarPlaySlot& s) {
  const GhostCarStageData* r = s.rec;
  s.offset = 0;
  s.ended = 0;
  const int32_t n = GetPosDataSub(r->stream, r->stream_len, 0, &s.next, nullptr);
  if (n <= 0) {
    s.ended = 1;
    return;
  }
  s.offset = uint32_t(n);
  // All three samples start equal, so Interpolate finds no earlier movement and runs the first
  // interval as a straight line.
  s.before = s.now = s.next;
  // The stream's last sample is still to be shown: the next Advance moves it to `now`.
}

_D3DVECTOR3 WorldPos(const GhostCarPlayPosInfo& p) {
  const _D3DVECTOR3 local = {p.pos[0], p.pos[1], p.pos[2]};
  _D3DVECTOR3 w;
  D3DXVec3TransformCoord(&w, &local, GetAreaDispMatrix(LoadColiType(p.on_course ? 0 : 1)));
  return w;
}

// The difference is taken modulo 65536, so the angle turns the short way round. From 32000 to
// -32000 it is 1536, and t = 0.5 gives 32768, stored as -32768, instead of a swing through zero.
int16_t Lerp16(int16_t a, int16_t b, float t) {
  const int16_t d = int16_t(uint16_t(uint16_t(b) - uint16_t(a)));
  return int16_t(uint16_t(uint16_t(a) + uint16_t(int32_t(float(d) * t))));
}

// The quadratic curve from p0 to p2 through the control point the sample before p0 gives.
float Curve(float pp, float p0, float p2, float t, bool straight) {
  // The control point makes the curve leave p0 along the direction from the previous sample to the
  // next. With 0, 8 and 24 it is 14, so t = 0.5 gives 15 where a straight line gives 16. For
  // `straight` it is the midpoint, which reduces the formula to a linear blend.
  const float c = straight ? (p0 + p2) * 0.5f : p0 + (p2 - pp) * 0.25f;
  const float u = 1.0f - t;
  return u * u * p0 + 2.0f * u * t * c + t * t * p2;
}

void PlaceAngles(tagEVWORK_CAR* car, int16_t pitch, int16_t yaw, int16_t roll, int32_t road) {
  TurnAngles(&pitch, &yaw, &roll, RoadMatrix(road));
  car->pitch = pitch;
  car->yaw = yaw;
  car->roll = roll;
}

void PlaceCrash(tagEVWORK_CAR* car, float value, const float* ofs, const int16_t* ang) {
  car->crash_left = value;
  std::memcpy(car->crash_ofs, ofs, sizeof car->crash_ofs);
  // Samples hold the crash angles in 16-bit units, while the car keeps them in radians.
  for (int i = 0; i < 3; ++i) car->crash_ang[i] = float(ang[i]) * kUnitsToRad;
}

void Interpolate(tagEVWORK_CAR* car, const GhostCarPlaySlot& s, float t) {
  const _D3DVECTOR3 p0 = WorldPos(s.now), p2 = WorldPos(s.next), pp = WorldPos(s.before);
  const float dx = p0.x - pp.x, dy = p0.y - pp.y, dz = p0.z - pp.z;
  // Tests the squared distance, so no root is needed. A car that stood still over the last
  // interval has no usable direction and moves linearly to the next sample.
  const bool straight = dx * dx + dy * dy + dz * dz <= 0.0001f * 0.0001f;
  car->pos[0] = Curve(pp.x, p0.x, p2.x, t, straight);
  car->pos[1] = Curve(pp.y, p0.y, p2.y, t, straight);
  car->pos[2] = Curve(pp.z, p0.z, p2.z, t, straight);
  PlaceAngles(car, Lerp16(s.now.pitch, s.next.pitch, t), Lerp16(s.now.yaw, s.next.yaw, t),
              Lerp16(s.now.roll, s.next.roll, t), s.now.on_course ? 0 : 1);
  car->steer_disp = car->steer_angle = Lerp16(s.now.steer, s.next.steer, t);
  float value = s.now.crash_value + (s.next.crash_value - s.now.crash_value) * t;
  // Cuts off the tail of a crash fading out between samples, so the car leaves the crash state
  // instead of carrying a tiny remainder.
  if (value < 0.1f) value = 0.0f;
  float ofs[3];
  int16_t ang[3];
  float d2 = 0.0f;
  for (int i = 0; i < 3; ++i) d2 += (s.now.crash_ofs[i] - s.before.crash_ofs[i]) * (s.now.crash_ofs[i] - s.before.crash_ofs[i]);
  for (int i = 0; i < 3; ++i) {
    ofs[i] = Curve(s.before.crash_ofs[i], s.now.crash_ofs[i], s.next.crash_ofs[i], t, d2 <= 0.0001f * 0.0001f);
    ang[i] = Lerp16(s.now.crash_ang[i], s.next.crash_ang[i], t);
  }
  PlaceCrash(car, value, ofs, ang);
  // Brake is a switch, so it holds the current sample's value until the next sample becomes
  // current.
  car->brake = s.now.brake;
}

void PlaceAtSample(tagEVWORK_CAR* car, const GhostCarPlayPosInfo& p) {
  const _D3DVECTOR3 w = WorldPos(p);
  car->pos[0] = w.x;
  car->pos[1] = w.y;
  car->pos[2] = w.z;
  PlaceAngles(car, p.pitch, p.yaw, p.roll, p.on_course ? 0 : 1);
  car->steer_disp = car->steer_angle = p.steer;
  car->brake = p.brake;
  if (p.crash_value > 0.0f) PlaceCrash(car, p.crash_value, p.crash_ofs, p.crash_ang);
  else car->crash_left = 0.0f;
}

// The decode steps of one frame of a slot whose record is on the player's stage.
void StepDecode(GhostCarPlaySlot& s, uint32_t frame, bool on_stage) {
  if (frame == 0) Restart(s);
  // Follows the same choice as Play: the eighth frames decode, the frames between them only
  // interpolate. Off the player's stage or after the end, it advances on every frame.
  if (!(on_stage && !s.ended && frame % 8 != 0)) Advance(s);
}

// Places the car for one frame of its slot and returns 1 on every path, so the result says nothing
// about success. `coast` decides what happens after the last sample: with it the car keeps its
// last movement, without it the car stands at that sample.
int32_t Play(tagEVWORK_CAR* car, int32_t slot, int32_t frame, bool coast) {
  if (slot < 0 || slot >= kGhostSlots) return 1;
  GhostCarGameInfo& g = gcar_game_info;
  GhostCarPlaySlot& s = g.slot[slot];
  GhostCarStageData* r = s.rec;
  // 1.
  if (!HasMagic(r) || r->stream_len == 0 || r->stream_len > kGhostStreamMax) return 1;
  const tagEVWORK_CAR* player = Player();
  const int32_t player_stage = player ? int32_t(player->place.stage) : int32_t(r->stage);
  // 2.
  if (!s.whole_run && int32_t(r->stage) != player_stage && GetStageClearFlag()) {
    Unbind(slot);
    return 1;
  }
  // 3.
  if (s.whole_run && g.fastest_state != 1) return 1;
  if (frame == 0) Restart(s);
  const float old_pos[3] = {car->pos[0], car->pos[1], car->pos[2]};
  std::memcpy(car->old_pos, car->pos, sizeof car->old_pos);
  // Takes the player's fork bits and leaves the ghost's other branch flags alone, including the
  // crash flag set further down.
  if (player) car->branch_flags = uint8_t((car->branch_flags & ~(kCarForkMask >> 24)) | (player->branch_flags & (kCarForkMask >> 24)));
  // The fraction of the way to the next sample: frame 20 gives 4/8 = 0.5. The unsigned remainder
  // keeps it in the range 0 to 0.875.
  const float t = float(uint32_t(frame) % 8u) / 8.0f;
  const bool coasting = coast && s.ended;
  if (coasting) {
    // Past the end of the stream the car runs on by its last move per frame, angles held.
    for (int i = 0; i < 3; ++i) car->pos[i] += car->move[i];
  } else if (int32_t(r->stage) == player_stage && !s.ended && t > 0.0f) {
    // 4.
    Interpolate(car, s, t);
  } else {
    // 5.
    Advance(s);
    PlaceAtSample(car, s.now);
  }
  if (!coasting) {
    // Skipped while coasting, so the movement of the last driven frame is repeated unchanged.
    for (int i = 0; i < 3; ++i) car->move[i] = car->pos[i] - old_pos[i];
  }
  car->place.road = s.now.on_course ? 0 : 1;
  car->place.stage = r->stage;
  // 6.
  const float dx = car->pos[0] - old_pos[0], dy = car->pos[1] - old_pos[1], dz = car->pos[2] - old_pos[2];
  const float moved = Sqrtf(dx * dx + dy * dy + dz * dz);
  const tagOthcarInfo* info = GetOthcarInfoTable(car->kind);
  if (info && info->tyre_radius > 0.0f) {
    // Distance over tyre radius is the angle rolled in radians, scaled to 65536 units per turn: a
    // move of one radius adds about 10430 units. The 16-bit sum wraps at a full turn.
    const uint32_t d = uint32_t(Float2Long(moved / info->tyre_radius * 32768.0f / kPi));
    for (uint16_t& w : car->wheel_spin) w = uint16_t(w + d);
  }
  if (car->crash_left > 0.0f) car->branch_flags |= uint8_t(kCarCrashRan >> 24);
  else car->branch_flags &= uint8_t(~(kCarCrashRan >> 24));
  const _D3DVECTOR3 at = {car->pos[0], car->pos[1], car->pos[2]};
  const int32_t cslen = GetCsLenByPos(&at);
  car->place.cslen = int16_t(cslen);
  car->old_total_cslen = car->total_cslen;
  // The player's offset is added so that this total can be compared directly with the player's
  // own, as GameGhostCar_Ctrl does.
  car->total_cslen = uint16_t(cslen + (player ? player->cslen_offset : 0));
  // Advances only after the car has been placed. The early returns above leave the counter alone,
  // so a whole-run ghost still waiting begins at its stream's start.
  if (s.whole_run) s.frame += 1;
  return 1;
}

}  // namespace

int32_t PlayGhostCar(tagEVWORK_CAR* car, int32_t slot, int32_t frame) { return Play(car, slot, frame, false); }

int32_t PlayGhostCarAuto(tagEVWORK_CAR* car, int32_t slot, int32_t frame) { return Play(car, slot, frame, true); }

float GhostTransparencyStep(float now, bool playing, int32_t ahead) {
  constexpr float kStep = 0.006644518f;
  const float target = !playing ? 0.25f : (ahead < 3 ? 0.4f : 0.8f);
  if (now < target) return now + kStep >= target ? target : now + kStep;
  return now - kStep <= target ? target : now - kStep;
}

// ---- 6. behaviour 83 ------------------------------------------------------------------------------

void GameGhostCar_Init(void* work) {
  tagEVWORK_CAR* car = static_cast<tagEVWORK_CAR*>(work);
  CarInit(car);
  othcarInitializeCommonWork(car);
  car->othcar_ctrl.ai_flags2 |= kOthAi2GhostShown;
  // Clears bits 0, 1 and 5 and sets bits 6 and 7. The display code reads bit 5 as rival, 6 as
  // ghost and 7 as in view, so a ghost is drawn as one and gets no driver figure.
  car->flags = uint8_t((car->flags & 0xDC) | 0xC0);
  // Written after the common initialisation, so that cannot overwrite these values. Rows are taken
  // in the order they were queued, so the ghosts have to be initialised in the order they were
  // opened.
  if (ghost_init_read < ghost_init_write) {
    const TAG_Car_Initial_Value_TaBLe& row = ghost_init_tbl[ghost_init_read++];
    car->event_id = row.event_id;
    car->node = row.node;
    car->kind = int8_t(row.kind);
    car->colour = row.colour;
  } else {
    car->event_id = GetNowEventId();  // opened without a start record: the slot it runs in
  }
  ChangeDispScene(car->event_id, 64);
  ChangeShadowFunc(car->event_id, nullptr);
}

// Hides the ghost until the countdown reaches 60, then places it, builds its matrices and fades it
// by its distance from the player.
void GameGhostCar_Ctrl(void* work) {
  tagEVWORK_CAR* car = static_cast<tagEVWORK_CAR*>(work);
  if (GetCurrentMode() != MODE_GAME || GetGameMode() != 0) return;
  const int16_t countdown = GetStartUpTimer();
  if (countdown > 60) {
    car->othcar_ctrl.ai_flags2 &= uint8_t(~kOthAi2GhostShown);
    car->othcar_ctrl.ghost_alpha = 0.0f;
    return;
  }
  // Only at exactly 60, so a later toggle by the start switch is not undone on the next frame.
  if (countdown == 60) car->othcar_ctrl.ai_flags2 |= kOthAi2GhostShown;
  const int32_t slot = car->event_id - kGhostFirst;
  PlayGhostCar(car, slot, int32_t(GhostCarGetFrameNo(slot)));
  // Follows the playback because the display matrix has to be built from the position and angles
  // just set.
  CalcDispMatrix(car);
  // The other-car display draws the body through the vibration matrix, which nothing else sets
  // for a ghost: unit, as the attract ghosts have it.
  mxGetUnitMatrix(&car->vibrate_matrix);
  const tagEVWORK_CAR* player = Player();
  const bool playing = GetGhostCarPlayStat(slot) == 2;
  // The 16-bit difference survives a wrap of the totals: ghost at 2 and player at 65534 gives 4
  // ahead.
  const int32_t ahead = player ? int32_t(int16_t(uint16_t(car->total_cslen - player->total_cslen))) : 0;
  car->othcar_ctrl.ghost_alpha = GhostTransparencyStep(car->othcar_ctrl.ghost_alpha, playing, ahead);
}

// A player's car driven by the record of play slot 0 (no behaviour uses it).
void GameGhostPlCar_Ctrl(void* work) {
  tagEVWORK_CAR* car = static_cast<tagEVWORK_CAR*>(work);
  PlayGhostCar(car, 0, int32_t(GhostCarGetFrameNo(0)));
  CalcDispMatrix(car);
}
