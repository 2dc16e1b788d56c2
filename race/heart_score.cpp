// Quest scoring: how a finishing quest turns its temporary heart points into a rank and hearts,
// and the penalty amounts each kind's control hands to the crash counting.
#include <cmath>

#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "render/dx_matrix.h"
#include "race/race.h"
#include "sound/sound.h"
#include "sprite/sprani.h"

namespace {
constexpr int32_t kOneHeart = 10000;
constexpr int64_t kFullScore = 800000;
}  // namespace

// Amounts in the order crash, car_crash, wall, touch, wheel_out, contact.
const tagFailPointInfo quest_fail_points[kQuestFailTables] = {
    {250000, 250000, 833, 150000, 83, 0},    // drift
    {150000, 150000, 333, 0, 333, 0},        // line
    {150000, 150000, 333, 0, 333, 0},        // cut line
    {150000, 150000, 333, 0, 333, 0},        // car heart
    {250000, 250000, 333, 150000, 83, 0},    // pass cars
    {250000, 250000, 666, 150000, 0, 666},   // pass cars, convoy
    {250000, 250000, 83, 150000, 0, 333},    // no hit
    {150000, 150000, 83, 0, 0, 0},           // rival car
    {150000, 150000, 333, 0, 333, 0},        // coins
    {150000, 150000, 333, 0, 333, 0},        // rings
    {150000, 0, 333, 0, 333, 0},             // stars
    {250000, 0, 833, 0, 333, 0},             // bump
};

int32_t GetHeartNumByRankCVT(long r) {
  static const int32_t hearts[8] = {0, 0, 12, 20, 30, 45, 60, 80};
  return r < 0 ? 0 : r > 7 ? hearts[7] : hearts[r];
}

// Turns the quest's points into a rank, then into the hearts returned. The rank is fixed from the
// hearts before any cut, bonus or special rate, so those change the amount but not the rank.
int32_t HeartValueQuest(HeartCalcMode kind, const QuestValuationRule& rule) {
  const int32_t p = disp_temp_heart_point > 0 ? disp_temp_heart_point : 0;
  int32_t h = p / kOneHeart;
  const int32_t r = GetRankByHeartNumCVT(h);
  int64_t v = rule.whole_hearts ? int64_t(h) * kOneHeart : p;
  // Takes hearts between two ranks back to the rank's own number: 50 hearts judged as rank 5
  // become 45.
  if (rule.cut_to_rank && h > GetHeartNumByRankCVT(r)) {
    h = GetHeartNumByRankCVT(r);
    v = int64_t(h) * kOneHeart;
  }
  if (r == 7) {
    v = (rule.rank7_from_full ? kFullScore : v) + rule.rank7_bonus;
    // Too late to change v: this h only sets how long the heart tick runs.
    if (rule.rank7_counts_80) h = 80;
  }
  v = CalcHeartSpecialRateCVT(short(r), long(v));
  const int32_t a = int32_t(v / kOneHeart);
  // HeartCtrl takes one off a frame and ticks on each multiple of ten: h = 80 gives 171 by rule b
  // and 228 otherwise, so 17 or 22 ticks.
  heart_se_count = rule.sound_rule_b ? (h + h / 2) * 10 / 7 : h * 20 / 7;
  const int32_t rc = r < 0 ? 0 : r > 7 ? 7 : r;
  // ctrlHeartDrift counts this down, and dispHeartDrift shows the stamp while it is above zero.
  rank_disp_count = 120;
  HeartFinishCommon(kind, rc, a);
  return a;
}


// ---------------------------------------------------------------------------------------------
// The heart ring and the rank stamp
// ---------------------------------------------------------------------------------------------

HeartDriftHeartStruct heart_drift_struct[kRingHearts];
float girl_head_pos[2];
const uint32_t rank_dsp[8] = {0x2C0087, 0x2C0087, 0x2C0086, 0x2C0085, 0x2C0084, 0x2C0081, 0x2C0082, 0x2C0083};
// One point for each of car kinds 0 to 9, in the car's own space; HeadPoint carries it to the
// screen through the car's matrix.
const float pos_tbl[10][3] = {
    {0.345f, 1.29f, 0.07f},  {0.324f, 1.284f, 0.187f}, {0.345f, 1.29f, 0.07f},  {0.363f, 1.269f, 0.177f},
    {0.345f, 1.376f, 0.446f}, {0.345f, 1.29f, 0.07f},   {0.345f, 1.29f, 0.125f}, {0.345f, 1.29f, 0.07f},
    {0.345f, 1.29f, 0.07f},  {0.345f, 1.29f, 0.07f},
};

namespace {

// Flight styles of the dissolving hearts, and where they fly to.
const int32_t back_view_heart_move_type_list[3] = {1, 2, 3};
const _D3DVECTOR2 ep = {280.0f, 200.0f};

constexpr uint32_t kHeartLoss = 0x2B000E;
constexpr uint32_t kRingHeart = 0x2B0015;
constexpr uint32_t kSndHeartGain = 0x10048;
constexpr uint32_t kSndHeartAppear = 0x10049;

int16_t fail_heart_count = 0;
int32_t sound_wait_frame = 0;
float heart_pos[19][2];
int32_t init_flag = 0;

D3DXMATRIX At(float x, float y) {
  D3DXMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  m._41 = x;
  m._42 = y;
  return m;
}

void PlayPop(float x, float y) {
  const long l = sprani_add_list(kHeartLoss, 4, SPRANI_ONCE_FREE);
  sprani_set_play_rate(l, 2.5f);
  const D3DXMATRIX m = At(x, y);
  sprani_set_matrix(l, &m);
}

void Hide(HeartDriftHeartStruct& h) {
  h.shown = 0;
  sprani_delete_list(h.anim);
  h.anim = -1;
}

void HeadPoint() {
  const int32_t kind = GetSelCarKind();
  if (evwork_camera.view_no <= 1 || kind < 0 || kind > 9) {
    // A car kind outside the table (none chosen yet) takes the fixed point too.
    girl_head_pos[0] = 234.0f;
    girl_head_pos[1] = 108.0f;
    return;
  }
  const _D3DVECTOR3 local{pos_tbl[kind][0], pos_tbl[kind][1], pos_tbl[kind][2]};
  _D3DVECTOR3 world{}, out{};
  D3DXVec3TransformCoord(&world, &local, &evwork_car[0].disp_matrix);
  mxPushLoadMatrix(&evwork_camera.view);
  Calc3D2D(evwork_camera.proj_scale, &world, &out);
  mxPopMatrix();
  girl_head_pos[0] = out.x;
  // The projected y is turned over to match the sprites; RingRunning does the same with
  // icon_work.pos_y.
  girl_head_pos[1] = -out.y;
}

// The look repeats every seven hearts: all = 9 gives level 2. This replaces the animation, so the
// caller has to set its matrix again.
void SetBaseLook(HeartDriftHeartStruct& base, int32_t all) {
  base.level = int16_t(all % 7);
  sprani_delete_list(base.anim);
  base.anim = sprani_add_list_section(sprani_heart_level_tbl[base.level], 1, SPRANI_LOOP, 31, 60);
}

void RingRunning() {
  QuestInfoWork& q = quest_work;
  if (q.heart_hold > 0) q.heart_hold -= 1;
  sound_wait_frame -= 1;
  const int32_t p = disp_temp_heart_point;
  // The division cuts toward zero: -5000 points give e = 0 and all = 1, and all reaches 0 only
  // from -10000 down.
  const int32_t e = p / 10000;
  const int32_t d = now_disp_heart_drift_point;
  const int32_t all = e + 1 > 0 ? e + 1 : 0;

  D3DCOLOR colour = 0xFFFFFFFF;
  if (p < 0) {
    const int64_t m = -int64_t(p) < 280000 ? -int64_t(p) : 280000;
    // Fades red and green while blue stays full: -140000 gives 127 for both, and from -280000 down
    // the colour is pure blue.
    const uint32_t c = uint32_t(255.0 * (1.0 - double(m) / 280000.0));
    colour = 0xFF000000u | c << 16 | c << 8 | 0xFFu;
  }
  icon_work.color = colour;
  sprani_set_color(icon_work.balloon_anim, colour);
  // d had to be read first: the tests below compare this frame's points with the last frame's.
  now_disp_heart_drift_point = p;

  HeartDriftHeartStruct& base = heart_drift_struct[0];
  if (!base.shown) {
    base.shown = 1;
    base.level = 0;
    base.anim = sprani_add_list_section(sprani_heart_level_tbl[0], 1, SPRANI_LOOP, 31, 60);
  }
  base.x = girl_head_pos[0];
  base.y = girl_head_pos[1];
  const D3DXMATRIX bm = At(base.x, base.y);
  sprani_set_matrix(base.anim, &bm);

  if (e < d / 10000 || p < d) {
    // Points can fall for many frames running; the counter lets one pop through every 20 frames.
    if (fail_heart_count == 0) {
      PlayPop(base.x, base.y);
      fail_heart_count = 20;
    }
    SetBaseLook(base, all);
    sprani_set_matrix(base.anim, &bm);
  } else if (e > d / 10000) {
    base.level = int16_t(all % 7);
    const HeartCalcMode k = q.calc_mode;
    const bool holds = k == 0 || k == 6 || k == 8 || k == 26;
    // A gain during the hold changes the level but not the picture. It is not tried again on the
    // next frame, as the shown points have already moved on; the picture waits for a later gain or
    // loss.
    if (!(holds && q.heart_hold > 0)) {
      q.heart_hold = 20;
      SetBaseLook(base, all);
      sprani_set_matrix(base.anim, &bm);
      if (sound_wait_frame < 1) {
        SetSndQueue(kSndHeartGain);
        sound_wait_frame = 10;
        const _D3DVECTOR2 from{girl_head_pos[0], girl_head_pos[1]};
        const _D3DVECTOR2 to{icon_work.pos_x, -icon_work.pos_y};
        addHeartGet2(&from, &to, 2, e < -1 ? 1 : 5, 1.0f, 0);
      }
    }
  }

  // One ring heart for every four: 40 gives 10, and 76 or more fills all 19.
  int32_t n = int32_t(float(all) * 0.25f);
  if (n > 19) n = 19;
  if (q.fail_count > 0) {
    // Mistakes limit how full the ring can get: a touch alone leaves k = 5 and 13 hearts, a crash
    // alone k = 3 and 8 hearts, and all three kinds together take k to 0 and empty the ring.
    int32_t k = 7;
    if (q.touch_count > 0) k -= 2;
    if (q.car_hit_count > 0) k -= 3;
    if (q.crash_count > 0) k -= 4;
    if (k < 0) k = 0;
    const int32_t cap = int32_t(float(k) * 2.7142856f);
    if (n > cap) n = cap;
  }
  if (!init_flag) {
    for (int m = 0; m < 19; ++m) {
      heart_pos[m][0] = 64.0f * std::cos(float(m) * 0.3306939f);
      heart_pos[m][1] = -64.0f * std::sin(float(m) * 0.3306939f);
    }
    init_flag = 1;
  }
  bool appeared = false;
  for (int k = 1; k < kRingHearts; ++k) {
    HeartDriftHeartStruct& h = heart_drift_struct[k];
    const long prio = k > 9 ? 5 : 4;
    const float x = icon_work.pos_x + heart_pos[k - 1][0];
    const float y = heart_pos[k - 1][1] - icon_work.pos_y;
    if (h.shown) {
      if (k > n) {
        Hide(h);
        PlayPop(x, y);
        continue;
      }
      if (sprani_get_end_flag(h.anim) == 3) {
        sprani_delete_list(h.anim);
        h.anim = sprani_add_list_section(kRingHeart, prio, SPRANI_LOOP, 1, 59);
      }
    } else {
      // Shown hearts fill the slots from 1 without gaps, so the first hidden one past n ends the
      // work.
      if (k > n) break;
      h.shown = 1;
      h.level = 7;
      h.anim = sprani_add_list_section(kRingHeart, prio, SPRANI_ONCE, 61, 105);
      appeared = true;
    }
    h.x = x;
    h.y = y;
    const D3DXMATRIX m = At(x, y);
    sprani_set_matrix(h.anim, &m);
  }
  if (appeared) SetSndQueue(kSndHeartAppear);
  heart_drift_all_num = all;
}

// Runs for one frame, as it sets temp_heart_mode back to 0. With more than 6 hearts the shown ones
// fly off to ep, their float argument falling by 0.3 a slot from 6.5.
void RingFinished() {
  for (int i = 0; i < kRingHearts; ++i) {
    HeartDriftHeartStruct& h = heart_drift_struct[i];
    if (!h.shown) continue;
    Hide(h);
    if (heart_drift_all_num > 6) {
      const _D3DVECTOR2 from{h.x, h.y};
      // Hide leaves x, y and level in place, so they can still be read; level is wiped only
      // afterwards.
      addHeartGet2(&from, &ep, back_view_heart_move_type_list[i % 3], h.level,
                   float(20 - i) * 0.3f + 0.5f, 0);
    }
    h.level = -1;
  }
  heart_drift_all_num = 0;
  now_disp_heart_drift_point = 0;
  temp_heart_mode = 0;
}

}  // namespace

// Forgets the handles without deleting anything; DestHeartDriftRing is the one that removes shown
// animations.
void InitHeartDriftRing() {
  for (HeartDriftHeartStruct& h : heart_drift_struct) h = HeartDriftHeartStruct{};
  fail_heart_count = 0;
  sound_wait_frame = 0;
}

void DestHeartDriftRing() {
  for (HeartDriftHeartStruct& h : heart_drift_struct) {
    if (h.shown) sprani_delete_list(h.anim);
    h = HeartDriftHeartStruct{};
  }
}

int32_t ctrlHeartDrift() {
  HeadPoint();
  if (temp_heart_mode == 1) {
    RingRunning();
  } else if (temp_heart_mode == 2) {
    RingFinished();
  } else {
    heart_drift_all_num = 0;
    now_disp_heart_drift_point = 0;
    fail_heart_count = 0;
  }
  if (fail_heart_count > 0) fail_heart_count -= 1;
  rank_disp_count -= 1;
  return fail_heart_count;
}

// The stamp slides in over 30 frames: -156 at count 120, 36 at 105, and 228 from 90 down.
int32_t RankStampX(int32_t count) {
  if (count > 90) return int32_t((1.0f - float(count - 90) * 0.03333333f) * 384.0f) - 156;
  return 228;
}

void dispHeartDrift() {
  if (rank_disp_count <= 0) return;
  const int32_t r = rank_disp_rank < 0 ? 0 : rank_disp_rank > 7 ? 7 : rank_disp_rank;
  const int32_t x = RankStampX(rank_disp_count);
  float w = 0.0f, h = 0.0f;
  sprani_get_size(rank_dsp[r], &w, &h);
  sprani_play_ae_auth(rank_dsp[r], float(x) - 320.0f + w, h - 147.0f, 9, 0);
}
