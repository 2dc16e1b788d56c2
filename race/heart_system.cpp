// The heart system's frame: the four entry points the head-up display task calls, the heart value
// and its shown value, the crash penalties while no quest runs, the voice ring, the heart-count
// tick, the quest work and its runner, and the start-up read of the quest line file.
//
// Sections:
//   1. state
//   2. line file
//   3. voices
//   4. quest work and scripts
//   5. the frame: HeartInit, HeartCtrl, HeartDisp, HeartDest
//   6. accessors
#include <cstdio>
#include <cstring>
#include <vector>

#include "car/car_work.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "race/heart_props.h"
#include "race/quest_traffic.h"
#include "race/race.h"
#include "render/sysD3DDevice8.h"
#include "sound/sound.h"

// ---------------------------------------------------------------------------------------------
// 1. State
// ---------------------------------------------------------------------------------------------

int32_t heart_value_calc = 0;
// The shown value, which HeartCtrl moves toward heart_value_calc a part at a time; points are
// added to and taken from heart_value_calc.
int32_t heart_value_disp = 0;
int32_t updown_flag = 0;
float plate_trans_cnt = 0.0f;
float plate_trans_val = 0.0f;
HeartVoiceEntry voice_buf[kHeartVoices] = {};
// Equal start and end mean that no voice is waiting.
int32_t voice_use_index_start = 0;
int32_t voice_use_index_end = 0;
int32_t voice_call_time = 0;
int32_t heart_se_count = 0;
HeartLineStruct heart_line[kQuestScripts][kHeartLineRows];
int32_t disp_temp_heart_point = 0;
int32_t now_disp_heart_drift_point = 0;
int32_t minus_temp_heart_flag = 0;
int32_t temp_heart_mode = 0;
int32_t rank_disp_count = 0;
int16_t rank_disp_rank = 0;
int32_t old_search_hukidasi_flip_table = 0;
int32_t heart_mode_count = 0;
int32_t othcar_pass_othcar_start = 0;
int32_t heart_drift_all_num = 0;
int32_t haert_result_disp_count = 0;
QuestInfoWork quest_work;

namespace {

constexpr int32_t kOneHeart = 10000;
// The idle mode is 3, not 0, so clearing QuestInfoWork to zeros would not stand for no quest.
constexpr int32_t kNoQuest = 3;
constexpr uint32_t kSndHeartTick = 0x10045;
constexpr uint32_t kVoiceQuestStart = 0x4000F;
constexpr uint32_t kVoiceCrash = 0x30020;
constexpr uint32_t kVoiceCarCrash = 0x30024;
constexpr uint32_t kVoiceStruck = 0x30026;
constexpr float kPlateStep = 0.20943952f;  // a turn in 30 frames

tagEVWORK_CAR& Player() { return evwork_car[0]; }

// Every word of a line but `searched` and `len`.
void ClearLine(HeartLineStruct* l) {
  l->unused = 0;
  for (int i = 0; i < 3; ++i) l->pos[i] = l->ang[i] = l->ofs[i] = 0.0f;
  l->model = 0;
  std::memset(l->unread, 0, sizeof l->unread);
}

struct HeartStatics {
  HeartStatics() {
    for (auto& block : heart_line)
      for (HeartLineStruct& l : block) ClearLine(&l);
  }
};
const HeartStatics heart_statics;

bool LevelOk(int32_t level) { return level >= 0 && level < kHeartLevels; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Line file: 41 blocks of 10 records of 60 bytes, little-endian, decoded record by record.
// ---------------------------------------------------------------------------------------------

namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
float LeFloat(const uint8_t* p) {
  const uint32_t u = Le32(p);
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// Bytes 6, 7 and 48 to 59 are not read. A record whose first word is not 0 counts as already
// searched, and DrawPlate then uses its stored place as it stands.
void DecodeLine(const uint8_t* r, HeartLineStruct* l) {
  l->searched = int32_t(Le32(r));
  l->len = uint16_t(r[4] | r[5] << 8);
  for (int i = 0; i < 3; ++i) {
    l->pos[i] = LeFloat(r + 8 + 4 * i);
    l->ang[i] = LeFloat(r + 20 + 4 * i);
    l->ofs[i] = LeFloat(r + 32 + 4 * i);
  }
  l->model = Le32(r + 44);
}

}  // namespace

void HeartFileLoad() {
  for (auto& block : heart_line)
    for (HeartLineStruct& l : block) {
      l.searched = 0;
      l.len = 0;
      ClearLine(&l);
    }
  FILE* f = std::fopen(kHeartLineFile, "rb");
  if (!f) return;
  std::vector<uint8_t> bytes;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  // A wrong size is reported but not refused: the whole records it holds are still loaded.
  if (bytes.size() != kHeartLineFileBytes) {
    std::printf("heart lines: %s is %zu bytes, not %zu\n", kHeartLineFile, bytes.size(), kHeartLineFileBytes);
    std::fflush(stdout);
  }
  const size_t used = bytes.size() < kHeartLineFileBytes ? bytes.size() : kHeartLineFileBytes;
  // Extra bytes are ignored and a broken last record is dropped; with 10 rows a block, record 23
  // goes to block 2, row 3.
  const size_t records = used / kHeartLineRecordBytes;
  for (size_t i = 0; i < records; ++i)
    DecodeLine(bytes.data() + i * kHeartLineRecordBytes, &heart_line[i / kHeartLineRows][i % kHeartLineRows]);
}

// ---------------------------------------------------------------------------------------------
// 3. Voices: an 8-entry ring; the entry at the start index plays (or last played), the ones after
// it up to the end index wait.
// ---------------------------------------------------------------------------------------------

void callHeartVoice(unsigned long code, short wait, short priority) {
  const uint32_t now = GetPowerOnTimer();
  HeartVoiceEntry& p = voice_buf[voice_use_index_start & (kHeartVoices - 1)];
  // The unsigned difference stays right when the timer wraps. A wait of 60 is over once 61 ticks
  // have passed.
  if (now - uint32_t(voice_call_time) > uint32_t(p.wait)) {
    voice_call_time = int32_t(now);
    // Takes over the start slot, so voices already waiting now wait for this one's time too.
    p.priority = priority;
    p.wait = wait;
    // A code of all ones plays nothing but still holds its turn for its wait.
    if (uint32_t(code) != 0xFFFFFFFFu) SetSndQueue(uint32_t(code));
    return;
  }
  // Compared with the newest queued voice, or with the playing one when none waits; an equal
  // priority loses. So a crash voice of priority 5 is dropped while the quest start's voice,
  // priority 9, still has its 60 ticks to run.
  if (priority <= voice_buf[voice_use_index_end & (kHeartVoices - 1)].priority) return;
  // A full ring keeps its waiting voices: the newest one gives way.
  const int32_t next = (voice_use_index_end + 1) % kHeartVoices;
  if (next != voice_use_index_start) voice_use_index_end = next;
  voice_buf[voice_use_index_end] = HeartVoiceEntry{uint32_t(code), wait, priority};
}

namespace {

void ServeVoices() {
  if (voice_use_index_start == voice_use_index_end) return;
  const uint32_t now = GetPowerOnTimer();
  if (now - uint32_t(voice_call_time) <= uint32_t(voice_buf[voice_use_index_start].wait)) return;
  voice_call_time = int32_t(now);
  voice_use_index_start = (voice_use_index_start + 1) % kHeartVoices;
  const uint32_t code = voice_buf[voice_use_index_start].code;
  if (code != 0xFFFFFFFFu) SetSndQueue(code);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 4. Quest work and scripts
// ---------------------------------------------------------------------------------------------

void init_quest_work() {
  // Leaves min_speed, the speed sum and table_num alone; ctrl_quest_work sets those when a quest
  // starts.
  QuestInfoWork& q = quest_work;
  q.calc_mode = kNoQuest;
  q.command = nullptr;
  q.quest_start_len = -1;
  q.frame_count = 0;
  q.quest_index = 0;
  q.command_index = 0;
  q.goal_done = 0;
  q.start_line = q.end_line = q.dual_start_line = q.dual_end_line = nullptr;
  q.lost_heart = 0;
  q.fail_count = q.touch_count = q.car_hit_count = q.crash_count = 0;
  q.wheel_out_count = q.contact_count = q.wall_count = 0;
  for (int i = 0; i < kHeartLevels; ++i) q.stage_heart[i] = q.stage_heart_disp[i] = 0;
  q.level_stage[0] = 0;
  q.now_heart = q.now_heart_disp = q.heart_base = 0;
  q.extra_disp = nullptr;
  q.extra_ctrl = nullptr;
}

// Picks a stage's script by grade: grade 2 at place 8 gives 22 + 2 = 24, grade 3 at place 12 gives
// 38. A grade that has no script for the place falls back to the plain one, 0 to 14.
// isSpecialQuest reads the grade back from these ranges, so both must change together.
QuestCtrlTableNum getQuestTableByLevel(signed char grade, int32_t place) {
  const int32_t u = GetStageUniqueNum(place);
  if (u < 0 || u > 29) {
    std::printf("heart system: stage %d has unique number %d, no quest script\n", place, u);
    return kQuestTableNone;
  }
  // Unique numbers 15 to 29 share the plain scripts of 0 to 14: 17 uses script 2.
  const int32_t plain = u < 15 ? u : u - 15;
  switch (grade) {
    case 1:
      if (place >= 3 && place <= 9) return 15 + (place - 3);
      if (place >= 10 && place <= 14) return 26 + (place - 10);
      break;
    case 2:
      if (place >= 6 && place <= 9) return 22 + (place - 6);
      if (place >= 10 && place <= 14) return 31 + (place - 10);
      break;
    case 3:
      if (place >= 10 && place <= 14) return 36 + (place - 10);
      break;
    default:
      break;
  }
  return plain;
}

// A grade of -1 is still undecided and leaves the choice to getSpecialQuestCVT; otherwise the
// table is worked out again and kept in the record, so even a query such as isSpecialQuest writes
// there.
QuestCtrlTableNum GetLevelQuestTable(int32_t place) {
  const int32_t level = GetNowStageLevel(place);
  if (level < 0 || level >= kQuestRecords) return getQuestTableByLevel(0, place);
  QuestSpecialRecord& r = quest_special_record[level];
  if (r.grade == -1) return getSpecialQuestCVT(place);
  r.table_num = getQuestTableByLevel(r.grade, place);
  return r.table_num;
}

int32_t isSpecialQuest(int32_t place) {
  if (place < 0 || place > 14) return 0;  // no such stage place
  const QuestCtrlTableNum t = GetLevelQuestTable(place);
  if ((t >= 15 && t <= 21) || (t >= 26 && t <= 30)) return 1;
  if ((t >= 22 && t <= 25) || (t >= 31 && t <= 35)) return 2;
  if (t >= 36 && t <= 40) return 3;
  return 0;
}

void ctrl_quest_work() {
  QuestInfoWork& q = quest_work;
  // Taken once at the top, so a quest begun below is not tested for its end until the next frame,
  // and when one ends now the next quest row can start no earlier than that.
  const HeartCalcMode k0 = q.calc_mode;
  const tagEVWORK_CAR& car = Player();
  const short len = car.place.cslen;
  const int32_t place = int32_t(car.place.stage);
  if (GetStageClearFlag()) {
    HeartStageClearBooking();
  } else if (GetGoalFlag() && q.goal_done == 0) {
    HeartGoalBooking();
  }
  // Hearts since heart_base, taken from the shown value, so the count trails the true one.
  q.now_heart = heart_value_disp / kOneHeart - q.heart_base;

  // Rows fire only on the course road, one a frame; a quest row waits while a quest runs.
  if (car.place.road == 0) {
    const QuestCtrlTableNum table = GetLevelQuestTable(place);
    // A stage without a script, or past its last row, runs nothing.
    if (table >= 0 && table < kQuestScripts && q.command_index >= 0 && q.command_index < kQuestRows) {
      const QuestCommand* r = &QuestScriptSet(int32_t(GetGameVer()))[table][q.command_index];
      // A row that exec_command answers with 1 is used up at once; with another result it stays in
      // place to be tried again next frame, or starts a quest.
      if (exec_command(r, len, table) == 1) {
        q.command_index += 1;
      } else if (k0 == kNoQuest && r->start_len != 0 && r->start_len <= len && r->end_len > 0) {
        // A row starts a quest only with a start length other than 0 that the car has reached and
        // an end length above 0.
        q.quest_start_len = len;
        q.frame_count = 0;
        q.calc_mode = r->kind;
        q.lost_heart = 0;
        q.fail_count = q.touch_count = q.car_hit_count = q.crash_count = 0;
        q.wheel_out_count = q.contact_count = q.wall_count = 0;
        // Set high so that the first sample below it becomes the lowest speed.
        q.min_speed = 400.0f;
        // A row of the idle kind runs no quest but still uses up a quest slot, so the next quest
        // is numbered one later.
        if (r->kind == kNoQuest) {
          q.quest_index += 1;
          q.start_line = q.end_line = nullptr;
        }
        q.table_num = table;
        q.command = r;
        // Moves on at the start, so the end test uses q.command, which keeps pointing at this row.
        q.command_index += 1;
        q.heart_hold = 0;
        q.start_speed = car.meter_kmh;
        q.speed_sum = 0.0f;
        q.speed_samples = 0;
        callHeartVoice(kVoiceQuestStart, 60, 9);
        HeartQuestStartSetup(r);
        ArmIconSlide(10, 0, 1);
      }
    }
  }

  // A running quest ends, on either road, once the car reaches its end length.
  if (k0 != kNoQuest && q.command && q.command->end_len <= len) {
    FinishOthcarHAM();
    HeartQuestFinish(k0);
  }
  q.frame_count += 1;
}

// ---------------------------------------------------------------------------------------------
// 5. The frame
// ---------------------------------------------------------------------------------------------

namespace {

// The player's level record, or null outside the records.
QuestSpecialRecord* LevelRecord(int32_t level) {
  return level >= 0 && level < kQuestRecords ? &quest_special_record[level] : nullptr;
}

bool HeavyCrashKind(int32_t kind) {
  switch (kind) {
    case 1: case 2: case 5: case 6: case 12: case 13: case 14: return true;
    default: return false;
  }
}

void Penalise(QuestSpecialRecord* s, int32_t points, int32_t hearts, uint32_t voice) {
  // May take the value below zero; HeartCtrl sets both values to 0 once the shown one follows it
  // there. The callers keep points and hearts in step, 10000 to one.
  heart_value_calc -= points;
  if (s) s->free_heart -= hearts;
  callHeartVoice(voice, 60, 5);
}

}  // namespace

// The touched car of a car record: one of the car events 10 to 32, else none.
tagEVWORK_CAR* HeartTouchedCar(const tagEVWORK_CAR& car) {
  const int32_t id = car.car_id4;
  return id >= 10 && id <= 32 ? &evwork_car[id - EV_CAR01] : nullptr;
}

namespace {

void PenaltiesWithoutQuest(int32_t level) {
  const tagEVWORK_CAR& car = Player();
  QuestSpecialRecord* s = LevelRecord(level);
  const tagEVWORK_CAR* touched = HeartTouchedCar(car);
  // Turns the speed test round: without it the player pays for being the faster car, with it for
  // being the slower.
  const bool exchanged = (car.branch_flags & 0x04u) != 0;
  bool step2 = true;
  if ((car.coli_flags & 0x08u) || (car.crash_flags & 0x01u)) {
    // The kind is in bits 2 to 6: crash_flags 0x15 gives 5, a heavy one, with bit 0 set as well.
    const int32_t kind = (car.crash_flags >> 2) & 0x1F;
    if (HeavyCrashKind(kind)) {
      Penalise(s, 500000, 50, kVoiceCrash);
    } else if (kind == 3 || kind == 4 || kind == 7) {
      if (!touched) {
        step2 = false;
      } else if (exchanged ? touched->speed > car.speed : car.speed > touched->speed) {
        Penalise(s, 200000, 20, kVoiceCarCrash);
      }
    }
  }
  // Comes on top of the loss above: with the bit set, a faster touched car and kind 3 cost 20 and
  // then 10 hearts.
  if (step2 && touched && exchanged && touched->speed > car.speed) Penalise(s, 100000, 10, kVoiceStruck);
  if (quest_work.extra_ctrl) quest_work.extra_ctrl();
}

// Kinds whose controls are the penalties without a quest.
bool PlainKind(HeartCalcMode k) { return k == 3 || k == 4 || k == 5 || k == 10 || k == 12 || k == 13 || k > 28; }

// Moves a shown count toward its value: up by 3 a frame (down by 3 for a negative value), at
// once when it passes it.
void CountToward(int32_t* shown, int32_t value) {
  // For a value of 10, a shown 5 goes to 8, and the next 11 is cut to 10. A smaller value of the
  // same sign is reached in one step: from 10 toward 4, the 13 is past it and becomes 4.
  if (*shown == value) return;
  *shown += value < 0 ? -3 : 3;
  const int32_t a = *shown < 0 ? -*shown : *shown;
  const int32_t b = value < 0 ? -value : value;
  if (a > b) *shown = value;
}

}  // namespace

void HeartInit() {
  heart_value_calc = heart_value_disp = 0;
  old_search_hukidasi_flip_table = 0;
  heart_mode_count = 0;
  updown_flag = 0;
  InitHeartGetWork();
  plate_trans_cnt = plate_trans_val = 0.0f;
  InitIconWork();
  voice_use_index_start = voice_use_index_end = 0;
  rank_disp_count = 0;
  rank_disp_rank = 0;
  heart_se_count = 0;
  othcar_pass_othcar_start = 0;
  init_quest_work();
  minus_temp_heart_flag = disp_temp_heart_point = now_disp_heart_drift_point = temp_heart_mode = 0;
  InitHeartDriftRing();
  heart_drift_all_num = 0;
  HAM_InitSpecialBonus();
  InitHeartPickupWorks();
  InitHeartPropWorks();
  AdjustOSO();
  CountStageQuestNum();
  InitQuestTraffic();
  for (int lv = 0; lv < 15; ++lv) {
    QuestSpecialRecord& r = quest_special_record[lv];
    // -1 marks a grade not yet decided and, in rank, a slot without a rank; 0 would be read as a
    // real grade or rank.
    r.grade = -1;
    r.table_num = kQuestTableNone;
    for (int i = 0; i < kQuestSlots; ++i) {
      r.rank[i] = -1;
      r.heart[i] = 0;
    }
    r.rank_sum = 0;
    r.free_heart = 0;
    for (int8_t& c : r.rank_count) c = 0;
    r.quest_num = 0;
  }
  haert_result_disp_count = 0;
}

// The order matters: the quest's control or the plain penalties change the value first, then the
// shown value follows, then voices, ring and quest work run. ctrl_quest_work comes after the
// control, so the frame a quest ends on is still scored.
void HeartCtrl() {
  const tagEVWORK_CAR& car = Player();
  const int32_t level = GetNowStageLevel(int32_t(car.place.stage));
  // plate_trans_val swings between -1 and 1 once in 30 frames; DrawPlate adds it to the plate's y
  // offset.
  plate_trans_cnt = UnityRadian(plate_trans_cnt + kPlateStep);
  plate_trans_val = Sinf(plate_trans_cnt);
  if (GetStageClearFlag()) AdjustOSO();

  const HeartCalcMode kind = quest_work.calc_mode;
  if (PlainKind(kind)) {
    PenaltiesWithoutQuest(level);
  } else if (const HeartKindEntry* e = HeartKindEntryOf(kind)) {
    if (e->ctrl) e->ctrl();
  }

  updown_flag = heart_value_calc > heart_value_disp ? 1 : heart_value_calc < heart_value_disp ? -1 : 0;
  // Closes a 32nd of the gap a frame: a gap of 320000 moves by 10000. Below 20000 the value jumps
  // to its end, since the division gives 0 for gaps under 32 and would stall short of it.
  const int32_t e = int32_t((int64_t(heart_value_calc) - heart_value_disp) / 32);
  if ((e < 0 ? -int64_t(e) : int64_t(e)) * 32 >= 20000) {
    heart_value_disp += e;
  } else {
    heart_value_disp = heart_value_calc;
  }
  // Once the shown value falls below zero both go to 0, so a debt is not carried on.
  if (heart_value_disp < 0) {
    heart_value_calc = heart_value_disp = 0;
    updown_flag = -1;
  }

  ServeVoices();
  ctrlHeartDrift();
  calcHeartGet();
  if (heart_se_count > 0) {
    // Tested before the count goes down, so 20 ticks, 19 to 11 are silent, and 10 ticks again.
    if (heart_se_count % 10 == 0) SetSndQueue(kSndHeartTick);
    --heart_se_count;
  }
  ctrl_quest_work();
  ctrl_icon_work();

  // Read after ctrl_quest_work, so a quest is already sampled on the frame it starts.
  if (quest_work.calc_mode != kNoQuest) {
    const float s = car.meter_kmh;
    quest_work.speed_sum += s;
    quest_work.speed_samples += 1;
    if (s < quest_work.min_speed) quest_work.min_speed = s;
    quest_work.ave_speed = quest_work.speed_sum / float(quest_work.speed_samples);
  }
  HAM_CalcSpecialBonus();
  ExecOthcarHAM();

  CountToward(&quest_work.now_heart_disp, quest_work.now_heart);
  for (int32_t lv = 0; lv < level && lv < kHeartLevels; ++lv)
    if (quest_work.stage_heart[lv] != 0) CountToward(&quest_work.stage_heart_disp[lv], quest_work.stage_heart[lv]);
}

void HeartDisp() {
  if (quest_work.calc_mode == kNoQuest) {
    if (quest_work.extra_disp) quest_work.extra_disp();
  } else if (const HeartKindEntry* e = HeartKindEntryOf(quest_work.calc_mode)) {
    if (e->disp) e->disp();
  }
  // The result panel's frame count moves only when this runs, so its time stands still outside
  // game mode.
  if (GetCurrentMode() == MODE_GAME) {
    dispHeartDrift();
    dispHeartBKResult();
    draw_quest_section();
  }
  if (GetGameVer() != 0) {
    HeartDispLineSubOld();
  } else {
    HeartDispLineSubCvt();
  }
}

void HeartDest() {
  DestHeartGetWork();
  DestHeartDriftRing();
}

// ---------------------------------------------------------------------------------------------
// 6. Accessors
// ---------------------------------------------------------------------------------------------

HeartCalcMode GetNowHeartCalcMode() { return quest_work.calc_mode; }
int32_t GetTrueHeartValue() { return heart_value_calc; }
int32_t GetOneHeartPoint() { return kOneHeart; }
int32_t GetHeartValue() { return heart_value_disp; }
int32_t GetHeartUpDown() { return updown_flag; }
// Changes only the true value; the shown one and updown_flag follow in HeartCtrl.
void AddHeartPoint(long n) { heart_value_calc = int32_t(heart_value_calc + n); }
int32_t GetNowStageHeartNum() { return quest_work.now_heart_disp; }
int32_t GetStageHeartNum(int32_t level) { return LevelOk(level) ? quest_work.stage_heart[level] : 0; }
int32_t GetStageHeartDispNum(int32_t level) { return LevelOk(level) ? quest_work.stage_heart_disp[level] : 0; }
int32_t HamIsDrift(const tagEVWORK_CAR* car) { return car && car->drift_timer > 0 ? 1 : 0; }
int32_t GetQuestSpecialRecordNum(int32_t level) {
  return level >= 0 && level < kQuestRecords ? quest_special_record[level].quest_num : 0;
}

void SetNowHeartCalcModeForTest(HeartCalcMode mode) { quest_work.calc_mode = mode; }

void ResetHeartSystemForTest() {
  // HeartInit does not itself reset the voice entries or their time, nor the speed figures, so
  // they are cleared here.
  HeartInit();
  voice_call_time = 0;
  for (HeartVoiceEntry& v : voice_buf) v = HeartVoiceEntry{};
  quest_work.min_speed = 0.0f;
  quest_work.speed_sum = 0.0f;
  quest_work.speed_samples = 0;
  quest_work.ave_speed = 0.0f;
  quest_work.stage_quest_num = 0;
  ResetTrafficQuestsForTest();
  ResetRivalQuestForTest();
}
