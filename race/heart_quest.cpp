// The quest scripts' interpreter: the command rows, the quest lines, the dispatch of the quest
// kinds, the start of a quest and the finishes every kind shares, and the script accessors.
//
// Sections:
//   1. script sets
//   2. quest lines
//   3. commands
//   4. dispatch of the kinds
//   5. start and finishes
//   6. counts and accessors
#include <cmath>
#include <cstring>

#include "cabinet/bookkeeping.h"
#include "car/car.h"
#include "car/car_work.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "race/race.h"
#include "render/dx_math.h"
#include "traffic/traffic.h"

namespace {

// The kind stored in calc_mode between quests. Its row in heart_kind_table is empty, so a start
// with it does nothing and a finish with it falls through to HeartFinishGeneric.
constexpr int32_t kNoQuest = 3;
// Heart values are fixed point with 10000 units to a heart: 12 hearts are 120000.
constexpr int32_t kOneHeart = 10000;

tagEVWORK_CAR& Player() { return evwork_car[0]; }

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// 1. Script sets
// ---------------------------------------------------------------------------------------------

namespace {
// Replacement script sets. Null means that the built-in table is used.
const QuestCommand (*s_cvt_scripts)[kQuestRows] = nullptr;
const QuestCommand (*s_old_scripts)[kQuestRows] = nullptr;
}  // namespace

// Version 0 selects the first set and any other value the old one. The result is indexed by table
// number and then by row, and the table number is not checked here; CountStageQuestNum checks it
// before indexing.
const QuestCommand (*QuestScriptSet(int32_t game_ver))[kQuestRows] {
  if (game_ver == 0) return s_cvt_scripts ? s_cvt_scripts : quest_table;
  return s_old_scripts ? s_old_scripts : quest_table_old;
}

// The pointers are kept and the rows are not copied, so the arrays must outlive their use. Passing
// null brings back the built-in table for that set.
void SetQuestScriptSetsForTest(const QuestCommand (*cvt)[kQuestRows], const QuestCommand (*old)[kQuestRows]) {
  s_cvt_scripts = cvt;
  s_old_scripts = old;
}

// ---------------------------------------------------------------------------------------------
// 2. Quest lines
// ---------------------------------------------------------------------------------------------

namespace {

// Slots 0 and 1 are the start and end lines, 2 and 3 their twins on a second way. quest_work holds
// pointers into this array, so the entries are rewritten in place for each quest.
HeartLineStruct heart_line2[4];
bool heart_line2_cleared = false;

// Leaves len and searched as they are. QuestLines runs this once, before the first lines are
// placed.
void ClearLineWords(HeartLineStruct* l) {
  l->unused = 0;
  for (int i = 0; i < 3; ++i) l->pos[i] = l->ang[i] = l->ofs[i] = 0.0f;
  l->model = 0;
  std::memset(l->unread, 0, sizeof l->unread);
}

bool Unit(_D3DVECTOR3* v) {
  const float n = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  // Written as a negated comparison so that a NaN length is rejected along with a tiny one; the
  // second test catches infinity. On failure the vector keeps its old value.
  if (!(n > 1e-6f) || !std::isfinite(n)) return false;
  v->x /= n;
  v->y /= n;
  v->z /= n;
  return true;
}

_D3DVECTOR3 Mid(const float* a, const float* b) {
  return _D3DVECTOR3{(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f, (a[2] + b[2]) * 0.5f};
}

using vec::Sub;

}  // namespace

// Turns the four corner points of a road piece into Y-X-Z rotation angles. Writes *ang only on
// success, so a caller's angles survive degenerate corners.
int32_t CsRoadFrameYXZ(const CS_ROAD_INFO* info, _D3DVECTOR3* ang) {
  if (!info || !ang) return 0;
  // P0 and P2 on the edge of the first polygon, P1 and P3 on that of the last; P2 and P3 across
  // the road from each other.
  const float* p0 = info->front_left;
  const float* p1 = info->front_right;
  const float* p2 = info->back_left;
  const float* p3 = info->back_right;
  // The x axis runs between the midpoints of the two sides and the z axis between those of the two
  // ends. With corners front (-5,0,0) and (5,0,0), back (-5,0,10) and (5,0,10), x is (10,0,0) and
  // z is (0,0,10) before scaling to unit length.
  _D3DVECTOR3 x = Sub(Mid(p1, p3), Mid(p0, p2));
  _D3DVECTOR3 z = Sub(Mid(p2, p3), Mid(p0, p1));
  if (!Unit(&x) || !Unit(&z)) return 0;
  _D3DVECTOR3 y;
  mxOuterProduct(&y, &z, &x);
  // On a skewed piece x and z need not be at right angles, so their product must be scaled too. If
  // they are parallel it has no length and the call fails.
  if (!Unit(&y)) return 0;
  _D3DMATRIX m{};
  // The axes go into the rows of the matrix, the layout Direct3D uses for row vectors.
  m._11 = x.x, m._12 = x.y, m._13 = x.z;
  m._21 = y.x, m._22 = y.y, m._23 = y.z;
  m._31 = z.x, m._32 = z.y, m._33 = z.z;
  m._44 = 1.0f;
  _D3DVECTOR3 a{};
  SolveMatrixYXZ(&a, &m);
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z)) return 0;
  *ang = a;
  return 1;
}

// Places a line at its own len on the given polygon, so len must be set first. A failure clears
// model, which is why the caller must set the model before this call and not after it.
int32_t search_len2(HeartLineStruct* line, int32_t polygon) {
  if (!line) return 0;
  OnRoadPlace place{};
  place.road = 0;
  place.path_id = 0;
  place.cslen = int16_t(line->len);
  CS_ROAD_INFO info{};
  // Cleared before the lookup, so a line that can't be placed has zero angles and not those of the
  // last quest.
  for (int i = 0; i < 3; ++i) line->ang[i] = 0.0f;
  if (!GetLocalCsRoadInfoByCsLen(&info, &place, polygon)) {
    line->model = 0;
    return 0;
  }
  line->pos[0] = info.centre[0];
  // The line stands 4 units above the centre of the road.
  line->pos[1] = info.centre[1] + 4.0f;
  line->pos[2] = info.centre[2];
  _D3DVECTOR3 a{};
  if (!CsRoadFrameYXZ(&info, &a)) {
    // The position is already written here; the cleared model is what marks the line as not
    // placed.
    line->model = 0;
    return 0;
  }
  line->ang[0] = a.x;
  line->ang[1] = a.y;
  line->ang[2] = a.z;
  return 1;
}

HeartLineStruct* GetHeartLine2(int32_t i) { return i >= 0 && i < 4 ? &heart_line2[i] : nullptr; }

namespace {

// Fills the line slots for a quest running from start to end and points quest_work at them. The
// start and end pointers are set even if a line can't be placed; such a line then has model 0.
void QuestLines(int16_t start, int16_t end) {
  if (!heart_line2_cleared) {
    for (HeartLineStruct& l : heart_line2) ClearLineWords(&l);
    heart_line2_cleared = true;
  }
  const TAG_stage_unique_name u = GetStageUniqueNum(TAG_stage_name(GetNowStageNum(EV_CAR01)));
  QuestInfoWork& q = quest_work;
  HeartLineStruct* lines = heart_line2;
  lines[0].len = uint16_t(start);
  lines[0].model = kHeartStartLineModel;
  lines[1].len = uint16_t(end);
  lines[1].model = kHeartEndLineModel;
  q.start_line = &lines[0];
  q.end_line = &lines[1];
  search_len2(&lines[0], -1);
  search_len2(&lines[1], -1);
  // Dropped first, since the loop sets a twin only where the course has a second way. One end of
  // the quest can have a twin while the other has none.
  q.dual_start_line = q.dual_end_line = nullptr;
  for (int i = 0; i < 2; ++i) {
    // A result of -1 means no second way at this length. Otherwise the twin takes the same length
    // and model and differs in the polygon it is placed on.
    const int32_t p = GetDualWayPolyNum(u, lines[i].len);
    if (p == -1) continue;
    HeartLineStruct& d = lines[2 + i];
    d.searched = 1;
    d.len = lines[i].len;
    d.model = i == 0 ? kHeartStartLineModel : kHeartEndLineModel;
    search_len2(&d, p);
    (i == 0 ? q.dual_start_line : q.dual_end_line) = &d;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 3. Commands
// ---------------------------------------------------------------------------------------------

namespace {

// The announcement voice of a quest kind, or 0 for a kind without one.
uint32_t AnnouncementVoice(int16_t kind, int16_t side) {
  switch (kind) {
    case 0: return 0x4000C;
    case 2: return 0x4000E;
    case 6: return 0x4000D;
    case 7: case 27: return 0x40010;
    // The only kinds whose voice depends on side: 1 picks one voice, any other value the other.
    case 8: case 26: return side == 1 ? 0x40012 : 0x40011;
    case 9: return 0x40031;
    case 11: return 0x40013;
    case 14: return 0x40036;
    case 15: return 0x40033;
    case 16: case 28: return 0x4003C;
    case 20: return 0x40034;
    case 23: return 0x4003D;
    case 25: return 0x40032;
    default: return 0;
  }
}

// The hook set here stays in quest_work until command -16 clears it or another row replaces it.
// Kinds other than 17 and 20 change nothing.
void BackgroundKind(const QuestCommand& r) {
  if (r.kind == 17) {
    SetSlalomWorkBackground(r.param1, r.param2);
    quest_work.extra_disp = HeartDisp_slalom;
  } else if (r.kind == 20) {
    SetStarWorkBackground(r.param1, r.param2);
    quest_work.extra_ctrl = HeartCtrl_star;
  }
}

}  // namespace

// Runs one script row if it is a command and the course length has reached it. Nothing records
// that a row has run, so calling again with the same row repeats its effect; the caller must move
// on after a 1.
int32_t exec_command(const QuestCommand* row, short len, QuestCtrlTableNum) {
  if (!row) return 0;
  const QuestCommand& r = *row;
  // A start_len of 0 marks an unused row, and an end_len of 0 or more a quest, not a command. A
  // row with start_len 300 and end_len -1 gives 0 at length 299, and at 300 calls
  // SetOthcarAppearFlag(0) and gives 1.
  if (r.start_len == 0 || len < r.start_len || r.end_len >= 0) return 0;
  // For commands end_len is the command code, and kind and param1 are its arguments. In command
  // -5, for example, kind is the length of the start line and param1 that of the end line.
  switch (r.end_len) {
    case -1: SetOthcarAppearFlag(0); break;
    case -2: SetOthcarAppearFlag(1); break;
    case -3: set_icon_work(0, r.kind, 2, 30, -1); break;
    case -4: set_icon_work(1, r.kind, 2, -1, 120); break;
    case -5: QuestLines(r.kind, r.param1); break;
    case -6:
      if (const uint32_t v = AnnouncementVoice(r.kind, r.param1)) callHeartVoice(v, 60, 10);
      break;
    case -10: OpenEventHamOso(r.kind, r.param1); break;
    case -11: SetHamOso(r.kind, r.param1); break;
    case -12: SetRivalcarHAM(r.kind, r.param1); break;
    case -13: CloseEventHamOso(r.kind, r.param1); break;
    case -14: SetOthcarHAM(r.kind); break;
    case -15: BackgroundKind(r); break;
    case -16: quest_work.extra_disp = nullptr, quest_work.extra_ctrl = nullptr; break;
    case -17: ActivateOthcarHAM(); break;
    case -18: ActivateRivalcar(); break;
    // The low byte is read as signed, so 255 is passed as -1.
    case -19: HAM_SetRivalCarMaxSpdType(int8_t(r.kind & 0xFF)); break;
    default: break;  // -7 to -9 and below -19: nothing
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// 4. Dispatch of the kinds
// ---------------------------------------------------------------------------------------------

namespace {

// These small wrappers unpack a row for setups that take plain values, so that every setup in the
// table has the same signature.
void SetupOthcar(const QuestCommand* r) { HeartInit_othcar(r->start_len, r->end_len, r->param1, r->param2); }
void SetupRivalcar(const QuestCommand* r) { HeartInit_rivalcar(r->start_len, r->end_len, r->param1); }
void SetupBump(const QuestCommand* r) { HeartInit_bump(r->start_len, r->end_len, r->param1, r->param2); }
void SetupCarHeart(const QuestCommand* r) {
  HeartSetup_car_heart(r);
  InitAttachHeart();
}

// The cut-line quest runs its traffic on a copy of the place's velocity row at 280 km/h.
constexpr int16_t kCutLineSpeed = 280;
void SetupCutLine(const QuestCommand* r) {
  HeartSetup_cut_line(r);
  tagRelativeVelocityTable& v = quest_work.velocity_tbl;
  // The copy is zeroed first, so when the place has no velocity row the other fields are 0 and the
  // cruise speeds are still 280.
  std::memset(&v, 0, sizeof v);
  if (const tagRelativeVelocityTable* row = GetVelocityTbl(&Player().place)) v = *row;
  for (int16_t& s : v.cruise_speed) s = kCutLineSpeed;
  // Stays in force until HeartFinishCommon passes null at the end of the quest.
  SetVelocityTbl(&v);
}

}  // namespace

// Indexed by quest kind; the columns are control, display, setup, finish and finish_work. Each
// filled row has exactly one of the two finishes, and HeartQuestFinish picks whichever is there.
// Kinds 25 to 28 repeat the rows of 2, 8, 7 and 16. The order is the index, so an unused kind must
// keep its empty row.
const HeartKindEntry heart_kind_table[kHeartKinds] = {
    /* 0 */ {HeartCtrl_drift2, nullptr, HeartSetup_drift2, HeartFinish_drift2, nullptr},
    /* 1 */ {},
    /* 2 */ {HeartCtrl_othcar, nullptr, SetupOthcar, HeartFinish_othcar, nullptr},
    /* 3 */ {},
    /* 4 */ {},
    /* 5 */ {},
    /* 6 */ {HeartCalc_no_hit_cvt, nullptr, HeartSetup_no_hit, HeartFinish_no_hit, nullptr},
    /* 7 */ {HeartCtrl_cone, nullptr, HeartSetup_cone, HeartFinish_cone, nullptr},
    /* 8 */ {HeartCtrl_line, nullptr, HeartSetup_line, nullptr, HeartFinish_line},
    /* 9 */ {HeartCtrl_cut_line, nullptr, SetupCutLine, HeartFinish_cut_line, nullptr},
    /* 10 */ {},
    /* 11 */ {HeartCtrl_car_heart, HeartDisp_car_heart, SetupCarHeart, HeartFinish_car_heart, nullptr},
    /* 12 */ {},
    /* 13 */ {},
    /* 14 */ {HeartCtrl_rivalcar, HeartDisp_rivalcar, SetupRivalcar, HeartFinish_rivalcar, nullptr},
    /* 15 */ {HeartCtrl_coin, nullptr, HeartSetup_coin, nullptr, HeartFinish_coin},
    /* 16 */ {HeartCtrl_ring, nullptr, HeartSetup_ring, nullptr, HeartFinish_ring},
    /* 17 */ {HeartCtrl_slalom, HeartDisp_slalom, HeartSetup_slalom, nullptr, HeartFinish_slalom},
    /* 18 */ {HeartCtrl_nos, nullptr, HeartSetup_nos, HeartFinish_nos, nullptr},
    /* 19 */ {HeartCtrl_sccr, nullptr, HeartSetup_sccr, nullptr, HeartFinish_sccr},
    /* 20 */ {HeartCtrl_star, nullptr, HeartSetup_star, nullptr, HeartFinish_star},
    /* 21 */ {HeartCtrl_bomb, nullptr, HeartSetup_bomb, nullptr, HeartFinish_bomb},
    /* 22 */ {HeartCtrl_bowl, HeartDisp_bowl, HeartSetup_bowl, nullptr, HeartFinish_bowl},
    /* 23 */ {HeartCtrl_bump, HeartDisp_bump, SetupBump, HeartFinish_bump, nullptr},
    /* 24 */ {HeartCtrl_avoidcone, nullptr, HeartSetup_avoidcone, HeartFinish_avoidcone, nullptr},
    /* 25 */ {HeartCtrl_othcar, nullptr, SetupOthcar, HeartFinish_othcar, nullptr},
    /* 26 */ {HeartCtrl_line, nullptr, HeartSetup_line, nullptr, HeartFinish_line},
    /* 27 */ {HeartCtrl_cone, nullptr, HeartSetup_cone, HeartFinish_cone, nullptr},
    /* 28 */ {HeartCtrl_ring, nullptr, HeartSetup_ring, nullptr, HeartFinish_ring},
};

namespace {
// Per-kind overrides; a null slot leaves the built-in row in use.
const HeartKindEntry* s_kind_entries_for_test[kHeartKinds] = {};
}  // namespace

// Null is returned for a kind outside the table and for nothing else. An unused kind yields an
// entry whose members are null, so callers must test the member as well.
const HeartKindEntry* HeartKindEntryOf(HeartCalcMode kind) {
  if (kind < 0 || kind >= kHeartKinds) return nullptr;
  return s_kind_entries_for_test[kind] ? s_kind_entries_for_test[kind] : &heart_kind_table[kind];
}

void SetHeartKindEntryForTest(HeartCalcMode kind, const HeartKindEntry* entry) {
  if (kind >= 0 && kind < kHeartKinds) s_kind_entries_for_test[kind] = entry;
}

// ---------------------------------------------------------------------------------------------
// 5. Start and finishes
// ---------------------------------------------------------------------------------------------

void HeartQuestStartSetup(const QuestCommand* row) {
  if (!row) return;
  const HeartKindEntry* e = HeartKindEntryOf(row->kind);
  if (!e || !e->setup) return;
  // For these kinds the temporary counters are left untouched here and the mode is set after
  // setup, replacing whatever setup put there. For the rest the reset comes first, so values
  // written by their setup survive.
  const bool own_init = row->kind == 2 || row->kind == 25 || row->kind == 14;
  if (!own_init) {
    disp_temp_heart_point = 0;
    now_disp_heart_drift_point = 0;
    minus_temp_heart_flag = 0;
    temp_heart_mode = 1;
  }
  e->setup(row);
  if (own_init) temp_heart_mode = 1;
}

// Closes a quest with rank r and h whole hearts. The crash counts are cleared here, so a finish
// that ranks through GetMaxRankByCrushRecordCVT must do so before calling this.
void HeartFinishCommon(HeartCalcMode kind, int32_t r, int32_t h) {
  QuestInfoWork& q = quest_work;
  const tagEVWORK_CAR& car = Player();
  const int32_t level = GetNowStageLevel(int32_t(car.place.stage));
  // The voice, motion and record tables have eight entries, one for each rank from 0 to 7.
  r = Clamp(r, 0, 7);
  ReleaseIconWork();
  ExecFinishVoiceSub(short(kind), r);
  ExecFinishMotionSub(short(kind), r);
  Book_inc_quest_result(int16_t(r));
  // Must come before quest_index is advanced, because the index is the slot the rank is stored in.
  BookQuestSpecialRecord(level, r, h);
  // With h = 12 this adds 120000.
  heart_value_calc += h * kOneHeart;
  set_icon_rank(r);
  rank_disp_rank = int16_t(r);
  q.calc_mode = kNoQuest;
  q.frame_count = 0;
  q.lost_heart = 0;
  q.min_speed = 400.0f;
  q.fail_count = q.touch_count = q.car_hit_count = q.crash_count = 0;
  q.wheel_out_count = q.contact_count = q.wall_count = 0;
  q.quest_index += 1;
  q.start_line = q.end_line = nullptr;
  temp_heart_mode = 2;
  EventOpenDriverChange(5);
  SetVelocityTbl(nullptr);
}

// Rank 0 without hearts. It is still booked as a played quest, so it moves quest_index and spoils
// the level for the special grade and the special bonus.
void HeartFinishGeneric() { HeartFinishCommon(quest_work.calc_mode, 0, 0); }

namespace {
// A negative total counts as 0 and part hearts are dropped: 79999 gives 7.
int32_t WholeTempHearts() { return (disp_temp_heart_point > 0 ? disp_temp_heart_point : 0) / kOneHeart; }
}  // namespace

// Eight hearts make one rank, so 40 give rank 5, and 56 or more give 7. The hearts argument is 0,
// so the common finish adds none to the total.
void HeartFinish_nos(long) {
  const int32_t n = WholeTempHearts();
  rank_disp_count = 120;
  heart_se_count = n * 20 / 7;
  HeartFinishCommon(quest_work.calc_mode, Clamp(n / 8, 0, 7), 0);
}

void HeartFinish_avoidcone(long) {
  const int32_t n = WholeTempHearts();
  const int32_t r0 = n / 8;
  // The rate takes the total in units, not whole hearts, so part hearts still count before the
  // last division. The rank is not yet clamped, which makes no difference as the rate only tests
  // whether it is above 4.
  const int32_t v = CalcHeartSpecialRateCVT(short(r0), disp_temp_heart_point > 0 ? disp_temp_heart_point : 0);
  rank_disp_count = 120;
  heart_se_count = n * 20 / 7;
  HeartFinishCommon(quest_work.calc_mode, Clamp(r0, 0, 7), v / kOneHeart);
}

// Ends the quest by the entry of kind, with stage and level taken from the player's place. The
// generic finish reads calc_mode and not this argument.
void HeartQuestFinish(HeartCalcMode kind) {
  const HeartKindEntry* e = HeartKindEntryOf(kind);
  const tagEVWORK_CAR& car = Player();
  const int32_t stage = int32_t(car.place.stage);
  const int32_t level = GetNowStageLevel(stage);
  if (e && e->finish) {
    e->finish(level);
  } else if (e && e->finish_work) {
    e->finish_work(&quest_work, stage, level, car.place.cslen);
  } else {
    HeartFinishGeneric();
  }
}

// ---------------------------------------------------------------------------------------------
// 6. Counts and accessors
// ---------------------------------------------------------------------------------------------

int32_t CountStageQuestNum() {
  const QuestCtrlTableNum t = GetLevelQuestTable(int32_t(Player().place.stage));
  int32_t n = 0;
  // A table number out of range leaves the count at 0.
  if (t >= 0 && t < kQuestScripts) {
    const QuestCommand* rows = QuestScriptSet(int32_t(GetGameVer()))[t];
    // The script ends at the first row whose start_len is not positive. Commands have a negative
    // end_len and are passed over, and the unsigned compare also drops negative kinds.
    for (int i = 0; i < kQuestRows && rows[i].start_len > 0; ++i)
      if (rows[i].end_len > 0 && uint16_t(rows[i].kind) <= 28) ++n;
  }
  // CalcHeartSpecialRateCVT picks its multiplier from this count, so it must be up to date before
  // a quest finishes.
  quest_work.stage_quest_num = n;
  return n;
}

int32_t GetNowHeartCalcModeStartLen() { return quest_work.command ? quest_work.command->start_len : 0; }
int32_t GetNowHeartCalcModeEndLen() { return quest_work.command ? quest_work.command->end_len : 0; }
// Null once a quest has finished, until QuestLines places the next lines.
HeartLineStruct* getCurrentHeartStartLineStruct() { return quest_work.start_line; }
HeartLineStruct* getCurrentHeartEndLineStruct() { return quest_work.end_line; }
