// The particle-effect task (behaviour 33, slot 398 "PART_EFC"): the per-tyre records of the cars,
// the emitters of the current mode, the update of every source, and in scene pass 6 the tyre
// marks and the particles; and the tyre smoke of the player's car, of the other cars and of the
// ending (see render/particle.h).
//
//  1. tables and state
//  2. the car records
//  3. smoke tests
//  4. smoke of the player's car
//  5. smoke of the other cars
//  6. ending smoke
//  7. the task
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cabinet/bookkeeping.h"
#include "car/car.h"
#include "car/car_work.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "race/race.h"
#include "render/dx_blend.h"
#include "render/dx_light.h"
#include "render/dx_material.h"
#include "render/dx_matrix.h"
#include "render/glow_filter.h"
#include "render/particle.h"
#include "render/sysD3DDevice8.h"
#include "render/xmtset.h"
#include "render/xstBrg.h"

// ---------------------------------------------------------------------------------------------
// 1. Tables and state
// ---------------------------------------------------------------------------------------------

tagPtclCarInfo car_info[kTireInfoCars];

namespace {

// Corner colours are ARGB. Corner 0's alpha sets the starting opacity of the player's puffs, since
// the update later writes one alpha to all four corners: sand_kemu_color2 starts at 0x7F (127) and
// snow_kemu_color2 at 0x6F (111) although their other corners hold 0xFF.
const D3DCOLOR tire_kemu_color[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF808080u, 0xFF808080u};
const D3DCOLOR dirt_kemu_color[4] = {0x80AA9B7Cu, 0x80AA9B7Cu, 0x80221F18u, 0x80221F18u};
const D3DCOLOR sand_kemu_color[4] = {0x80ECDFCBu, 0x80ECDFCBu, 0x80ECDFCBu, 0x80ECDFCBu};
const D3DCOLOR sand_kemu_color2[4] = {0x7FECDFCBu, 0xFFECDFCBu, 0xFFECDFCBu, 0xFFECDFCBu};
const D3DCOLOR snow_kemu_color[4] = {0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu};
const D3DCOLOR snow_kemu_color2[4] = {0x6FFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

}  // namespace

// Indexed by smoke kind 0 to 5. SmokeColor and the kind packed into branch_flags both clamp to 5,
// so a kind added here needs those limits raised too.
const D3DCOLOR* const tire_kemu_color_tbl[kSmokeKinds] = {tire_kemu_color,  dirt_kemu_color, sand_kemu_color,
                                                          sand_kemu_color2, snow_kemu_color, snow_kemu_color2};
// Hand-over between a request and the birth callbacks: the request fills it, then each
// nlParticleBorn copies it into the new puff. It has to be filled before the first birth of a
// batch, because all smoke emitters share it.
D3DCOLOR kemu_color_tbl[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
// One bit per tyre, bit 0 for tyre 0. PcTireSmokeReq consumes it and clears it at its end, so a
// bit set elsewhere between two calls lasts for one call.
uint32_t smoke_req_flag = 0;
int32_t ptcl_exec_sw = 1;

// Lengths count particle updates, not seconds. KemuRatio is the growth of a player's puff per
// update, smoke_step is the distance a tyre must cover for each further puff, and part_kemu_min is
// the slip score above which a tyre smokes.
float KemuLength = 85.0f, KemuRatio = 0.05f, KemuSize = 0.5f, KemuFollow = 0.7f, KemuKemuYspd = 0.02f,
      smoke_air_gain = 0.96f, smoke_air_gain2 = 0.995f, smoke_against = 0.09f, smoke_step = 0.35f, rnd_scale = 1.0f,
      OcKemuLength = 60.0f, OcKemuMinSize = 0.2f, OcKemuMaxSize = 1.85f, OcKemuAlpha = 0.85f, part_kemu_min = 0.6f;
// Direction in the car's own space; PcTireSmokeReq_Sub turns it by the matrix on top of the stack
// and scales it by smoke_against.
float car_vec[3] = {0.0f, 0.0f, 1.0f};
float smoke_vsd[3] = {0.02f, 0.02f, 0.02f};
// Unit diagonals, one per tyre: 0 and 1 point to -z, 2 and 3 to +z, with even tyres on -x.
// MakePlcarParam dots them with the slip direction to get diag_cos.
const float tire_normal_vec[4][3] = {
    {-0.70710677f, 0.0f, -0.70710677f},
    {0.70710677f, 0.0f, -0.70710677f},
    {-0.70710677f, 0.0f, 0.70710677f},
    {0.70710677f, 0.0f, 0.70710677f},
};

namespace {

// The sources' records.
_NLpart_quad pc_tire_smoke_buff[512];
_NLpart_rect gravel_buff[512];
_NLpart_rect grass_buff[256];
_NLpart_quad water_buff[256];
_NLpart_quad misc_buff[64];
_NLpart_quad backfire_buff[8];
_NLpart_texchg flower_buff[1024];
// One pointer slot per record of flower_buff; both sizes must match the count given to
// SetUpSource, as for the confetti and gold leaf pairs below.
_NLpart_base* flower_buff_tbl[1024];
_NLpart_texchg confetti_buff[2048];
_NLpart_base* confetti_buff_tbl[2048];
_NLpart_texchg goldleaf_buff[1024];
_NLpart_base* goldleaf_buff_tbl[1024];

// The course-out has been counted for this excursion.
bool course_out_counted = false;

using vec::Dist;
using vec::Dot;

// rand() / 2^31, in [0, 1).
float Rnd() { return float(double(std::rand()) / 2147483648.0); }

// The smoke colour of a kind; a kind read from another cabinet's car may be anything.
const D3DCOLOR* SmokeColor(uint32_t kind) { return tire_kemu_color_tbl[std::min<uint32_t>(kind, 5u)]; }

// The corner colours of the next smoke particles: the smoke's own colours lit by the sun of
// scene environment 2 at brightness b (alpha kept).
void LightSmokeColours(const D3DCOLOR* smoke, float b) {
  // Without a light the factors stay 1 and the smoke keeps its own colours.
  const Light* L = GetLightWorkAddress(2, 0, 0);
  float factor[3] = {1.0f, 1.0f, 1.0f};
  // Capping the factor at 1 means light can darken a smoke colour but not brighten it: with b 0.5,
  // diffuse 0.8 and ambient 0.2 the factor is 0.6, and a channel of 128 becomes 76.
  if (L)
    for (int k = 0; k < 3; ++k) factor[k] = std::min(1.0f, b * L->diffuse[k] + L->ambient_up[k]);
  if (!smoke) smoke = tire_kemu_color;
  for (int c = 0; c < 4; ++c) {
    const D3DCOLOR C = smoke[c];
    const uint32_t r = uint32_t(float((C >> 16) & 0xFF) * factor[0]);
    const uint32_t g = uint32_t(float((C >> 8) & 0xFF) * factor[1]);
    const uint32_t bl = uint32_t(float(C & 0xFF) * factor[2]);
    kemu_color_tbl[c] = (C & 0xFF000000u) | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(bl, 255u);
  }
}

// alpha must already lie in 0 to 255: the shift drops higher bits, so 256 would come out as fully
// transparent. The callers clamp before they convert.
void SetAlphaByte(D3DCOLOR* colors, uint32_t alpha) {
  for (int c = 0; c < 4; ++c) colors[c] = (colors[c] & 0x00FFFFFFu) | (alpha << 24);
}

// buff must hold at least num records of stride bytes and outlive the source, which is why the
// buffers here are static. tbl is passed on just for the sources that have a pointer table.
void SetUpSource(int32_t n, int32_t num, uint32_t kind, void* buff, int32_t stride, _NLpart_base** tbl) {
  nlParticleSetBuff(n, num, kind, buff, stride);
  if (tbl) nlParticleSetBuffTbl(n, tbl);
  nlParticleSetFreq(n, 1.0f);
  nlParticleSwitch(n, 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. The car records
// ---------------------------------------------------------------------------------------------

bool GetOthcarTyrePoints(long kind, float out[4][3]) {
  // On false, out is left unwritten, so the caller must test the result before reading the points.
  const CarModelOthcarBodyCmnLv1* body = GetOthcarBodyRecord(kind);
  if (!body) return false;
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) out[i][k] = body->wheel[i].pos[k];
  return true;
}

// Refreshes the player's records from the car and its tyre work. It has to run before the
// emitters, which read dist, kind, slip and diag_cos from here. If the car's event is not in state
// 2, last frame's values stay.
void MakePlcarParam() {
  if (CheckEventOpen(EV_CAR01) != 2) return;
  tagEVWORK_CAR& car = evwork_car[0];
  tagPtclCarInfo& ci = car_info[0];
  ci.old_accel = ci.accel;
  for (int k = 0; k < 3; ++k) ci.pos[k] = car.pos[k];
  ci.accel = car.accel;
  ci.rpm = car.rpm;
  ci.shift_state = car.shift_state;

  tagCarTireInfo* tyres = car_tire_info[0];
  // This matrix stays pushed until after the diag_cos loop; the unit matrix further down nests
  // inside it, so the two pops must stay paired.
  mxPushLoadMatrix(&car.disp_matrix);
  for (int i = 0; i < 4; ++i) {
    const tagTIRE_WORK* w = car_work.tyre[i];
    // A tyre without work keeps its previous position and slip, but its kind is still refreshed by
    // the later loop.
    if (!w) continue;
    tagCarTireInfo& T = tyres[i];
    for (int k = 0; k < 3; ++k) T.old_pos[k] = T.pos[k];
    T.old_kind = T.kind;
    const _D3DVECTOR3 wp = {car.wheel_pos[i][0], car.wheel_pos[i][1], car.wheel_pos[i][2]};
    _D3DVECTOR3 q;
    mxCalcPoint(&q, &wp);
    T.pos[0] = q.x;
    // Height comes from the ground under the tyre, not from the transformed wheel, so marks and
    // smoke start on the road; the wheel's own height is kept in wheel_y.
    T.pos[1] = w->ground_y;
    T.pos[2] = q.z;
    T.wheel_y = q.y;
    // Ground covered since the previous call. The smoke requests compare it with their thresholds
    // and divide it into puffs.
    T.dist = Dist(T.old_pos, T.pos);
    T.normal[0] = w->normal.x;
    T.normal[1] = w->normal.y;
    T.normal[2] = w->normal.z;
    T.fwd[0] = w->fwd.x;
    T.fwd[1] = w->fwd.y;
    T.fwd[2] = w->fwd.z;
    T.slip_ratio = w->slip_ratio;
    T.circle_rate = w->circle_rate;
    T.slip_angle = w->slip_angle;
    // Tyre 0 reads bit 31 of coli_state, tyre 3 bit 28. The masked bit is stored as it is, so test
    // it for non-zero rather than for 1.
    T.scrape = car_work.coli_state & (1u << (31 - i));
  }
  // Fakes wheelspin on tyres 2 and 3 while the counter runs. With a circle rate of 1 and a counter
  // of 30, c is about 0.50 and the slip ratio 0.50; judge_kemu_drive then scores about 0.70, over
  // its 0.6 limit, so the tyres smoke. Both tyres take their value from tyre 2.
  if (car.overrev_sound > 0) {
    const float c = tyres[2].circle_rate - float(car.overrev_sound) / 60.2f;
    for (int i = 2; i < 4; ++i) {
      tyres[i].circle_rate = c;
      tyres[i].slip_ratio = 1.0f - c;
    }
  }
  // Must follow the loop above, which saves the old kind first; the goal override must in turn
  // follow this.
  for (int i = 0; i < 4; ++i) tyres[i].kind = car.wheel_kind[i];
  // After the goal the tyres are made to look like clean rolling: a circle rate of 1 makes
  // judge_kemu_drive fail whatever the slip.
  if (GetCurrentMode() == MODE_GOAL) {
    for (int i = 0; i < 4; ++i) {
      tyres[i].slip_angle = 0;
      tyres[i].slip_ratio = 0;
      tyres[i].circle_rate = 1.0f;
      tyres[i].kind = 2;
      tyres[i].scrape = 0;
    }
  }
  // Starts from a unit matrix so that the result depends on the slip yaw alone, not on the car's
  // heading. Angles are 16-bit style: 32768 is half a turn.
  mxPushUnitMatrix();
  mxRotateY(float(car.slip_yaw) * float(M_PI) / 32768.0f);
  const _D3DVECTOR3 ahead = {0.0f, 0.0f, -1.0f};
  _D3DVECTOR3 d;
  mxCalcVector(&d, &ahead);
  mxPopMatrix();
  const float dv[3] = {d.x, d.y, d.z};
  // At zero yaw the direction is (0, 0, -1), giving about 0.707 for tyres 0 and 1 and -0.707 for 2
  // and 3. Any yaw brings one diagonal closer than 45 degrees, and PcTireSmokeReq mutes that tyre.
  for (int i = 0; i < 4; ++i) tyres[i].diag_cos = Dot(dv, tire_normal_vec[i]);
  mxPopMatrix();

  if (GetCurrentMode() == MODE_GAME) {
    bool on_ground = false;
    // One tyre on a surface in the mask is enough; an excursion needs all four off it.
    for (int i = 0; i < 4; ++i)
      if (tyres[i].kind & 0xF03F02u) on_ground = true;
    if (on_ground) {
      // Re-arms the count, so each excursion is booked once however many frames it lasts.
      course_out_counted = false;
    } else if (!course_out_counted) {
      // Progress is a whole percentage of the road's length: position 500 of 2000 books 25. A
      // length of 0 or less books 0 instead of dividing.
      const int32_t max = GetMaxCsLen(LoadColiType(car.place.road));
      const int32_t progress = max > 0 ? int32_t(float(car.place.cslen) / float(max) * 100.0f) : 0;
      Book_inc_cource_out(GetGameMode(), int32_t(GetGameVer()), int32_t(car.place.stage), car.place.road == 0 ? 1 : 0,
                          progress);
      course_out_counted = true;
    }
  }
}

// Fills the same records for cars 1 and up, which have no tyre work to copy: positions come from
// the body model, and slip is reduced to sliding or not.
void MakeOccarParam() {
  for (int k = 1; k < kTireInfoCars; ++k) {
    if (CheckEventOpen(EV_CAR01 + k) != 2) continue;
    const tagEVWORK_CAR& car = evwork_car[k];
    tagCarTireInfo* tyres = car_tire_info[k];
    // Saved even when no points follow. The position then equals the old one, dist becomes 0, and
    // the car seems to stand still.
    for (int t = 0; t < 4; ++t) {
      for (int c = 0; c < 3; ++c) tyres[t].old_pos[c] = tyres[t].pos[c];
      tyres[t].old_kind = tyres[t].kind;
    }
    // A kind without model records (traffic not loaded) has no tyre points: its records stay.
    float points[4][3];
    if (GetOthcarTyrePoints(car.kind, points)) {
      mxPushLoadMatrix(&car.disp_matrix);
      for (int t = 0; t < 4; ++t) {
        const _D3DVECTOR3 p = {points[t][0], points[t][1], points[t][2]};
        _D3DVECTOR3 q;
        mxCalcPoint(&q, &p);
        tyres[t].pos[0] = q.x;
        tyres[t].pos[1] = q.y;
        tyres[t].pos[2] = q.z;
      }
      mxPopMatrix();
    }
    // Slip yaw uses 32768 for 180 degrees, so the 10 degree limit is reached at 1821 units.
    const bool sliding = (car.info_c == 5 || car.info_c == 6) &&
                         std::fabs(float(car.slip_yaw_avg) * 180.0f / 32768.0f) >= 10.0f;
    for (int t = 0; t < 4; ++t) {
      tagCarTireInfo& T = tyres[t];
      T.wheel_y = T.pos[1];
      T.dist = Dist(T.old_pos, T.pos);
      T.slip_angle = 0;
      T.normal[0] = 0.0f;
      T.normal[1] = 1.0f;
      T.normal[2] = 0.0f;
      T.scrape = 0;
      T.fwd[0] = car.disp_matrix._31;
      T.fwd[1] = car.disp_matrix._32;
      T.fwd[2] = car.disp_matrix._33;
      // The pair is chosen for judge_kemu_drive: sliding scores 0.6 + 0.8 = 1.4 and smokes, while
      // a circle rate of 1 forces the score to 0.
      T.slip_ratio = sliding ? 1.0f : 0.0f;
      T.circle_rate = sliding ? 0.0f : 1.0f;
      // Bit 1 is in the 0xD02 mask that OcTireSmokeReq tests, so surface never stops these cars'
      // tyres from smoking.
      T.kind = 2;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// 3. Smoke tests
// ---------------------------------------------------------------------------------------------

bool judge_kemu_drive(const tagCarTireInfo* t) {
  // Negative slip counts far more than positive: -0.36 scores 0.6, while +0.36 scores 0.216.
  float s = t->slip_ratio < 0.0f ? std::sqrt(-t->slip_ratio) : 0.6f * t->slip_ratio;
  // A wheel turning at practically road speed cannot smoke, so the slip score is thrown away;
  // below that, each 0.1 of lost rate adds 0.08.
  if (t->circle_rate < 0.999f)
    s += (1.0f - t->circle_rate) * 0.8f;
  else
    s = 0.0f;
  return s > part_kemu_min;
}

bool judge_kemu_motion(const tagEVWORK_CAR* car) {
  // Bits 2 to 6 of crash_flags hold a motion number from 0 to 31; the listed ones are those that
  // raise smoke.
  switch ((car->crash_flags >> 2) & 0x1F) {
    case 2: case 5: case 12: case 13: case 15: case 17: case 18: case 19:
      return true;
    default:
      return false;
  }
}

// Turns the two scene bits into a tyre mask: bit 0 gives tyres 0 and 1, bit 1 gives tyres 2 and 3,
// so a value of 3 gives all four (15).
uint32_t judge_kemu_pas() {
  const int32_t d = GetPettyAutoSceneDrift();
  return ((d & 1) ? 3u : 0u) | ((d & 2) ? 12u : 0u);
}

// ---------------------------------------------------------------------------------------------
// 4. Smoke of the player's car
// ---------------------------------------------------------------------------------------------

void PcTireSmokeInit() {
  // One pool of 512 puffs serves the player, the other cars and the ending. The callback set here
  // is just a start value; every request sets its own before giving birth.
  SetUpSource(PTCL_SRC_SMOKE, 512, NL_PART_DRAW_QUAD, pc_tire_smoke_buff, sizeof(_NLpart_quad), nullptr);
  nlParticleSetFunc(PTCL_SRC_SMOKE, EFPTL_InitParticleCallBackPcKemu);
  nlParticleSetPos(PTCL_SRC_SMOKE, 0.0f, 1.0f, 0.0f, 0.01f, 0.01f, 0.01f);
  nlParticleSetVero(PTCL_SRC_SMOKE, 0.0f, 0.02f, 0.0f, 0.01f, 0.01f, 0.01f);
  nlParticleSetTex(PTCL_SRC_SMOKE, 0, 0, 0, get_model_texture(0x570062u));
  nlParticleSetBlendMode(PTCL_SRC_SMOKE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  nlParticleUseReduceBuff(PTCL_SRC_SMOKE, 1);
  smoke_req_flag = 0;
}

// Works in two passes: the first picks each tyre's smoke kind and marks the tyres that should
// smoke, the second emits for the marked ones. tire_mark_req runs later in the emitter list and
// can use the marks left in tiremark_req_flag.
void PcTireSmokeReq() {
  tagEVWORK_CAR& car = evwork_car[0];
  bool motion = judge_kemu_motion(&car);
  const float light = car.light_rate;
  // Alternates with the timer; branches that test it emit on every other count, which halves their
  // smoke.
  const bool odd = (GetPowerOnTimer() & 1u) != 0;
  const int32_t stage = PtclUniqueStage();
  // Lives across the tyre loop: a tyre that matches no branch takes over the kind of the tyre
  // before it, and the value after tyre 3 is the one packed into branch_flags.
  uint32_t kind = 0;
  // Needed until the second pass is over, since PcTireSmokeReq_Sub turns car_vec with it.
  mxPushLoadMatrix(&car.disp_matrix);
  const bool petty = GetPettyAutoSceneEnable() != 0;
  if (petty) {
    // Scene drift is merged with bits already requested for this call. If any tyre is set this
    // way, crash motion no longer adds its own marks.
    const uint32_t f = judge_kemu_pas() | smoke_req_flag;
    smoke_req_flag = tiremark_req_flag = f;
    if (f) motion = false;
  }
  // Copies the whole mask, not one bit, so a tyre already flagged for a tyre mark smokes as well.
  auto mark = [](int tyre) {
    tiremark_req_flag |= 1u << tyre;
    smoke_req_flag = tiremark_req_flag;
  };
  for (int i = 0; i < 4; ++i) {
    tagCarTireInfo& T = car_tire_info[0][i];
    auto distance_test = [&]() {
      if (T.dist > 0.15f) mark(i);
    };
    if (car.crash_flags & 2u) {
      if (motion) mark(i);
    } else if (T.kind & 0xD02u) {
      if (judge_kemu_drive(&T)) {
        kind = 0;
        // On even counts the request goes to the other tyre of the same pair: 0 and 1 swap, 2 and
        // 3 swap. A slipping tyre 2 thus marks itself on odd counts and tyre 3 on even ones.
        mark(odd ? i : ((i & 2) | (1 - (i & 1))));
      } else if (car.place.road == 0 && (stage == 9 || stage == 12)) {
        kind = 3;
        if (odd) distance_test();
      }
    } else if (T.kind & (1u << 23)) {
      // Slip changes just the kind here; whether smoke appears depends on the distance covered.
      kind = judge_kemu_drive(&T) ? 0 : 5;
      if (odd) distance_test();
    } else if (T.kind & (1u << 25)) {
      kind = 4;
      distance_test();
    } else if (T.kind & (1u << 4)) {
      kind = 1;
      distance_test();
    } else if (T.kind & (1u << 3)) {
      kind = 2;
      // On this stretch of stage 15, both ends included, the smoke is halved by emitting on odd
      // counts.
      if (stage == 15 && car.place.cslen >= 231 && car.place.cslen <= 374) {
        if (odd) distance_test();
      } else {
        distance_test();
      }
    }
    // Written for unmarked tyres too, because live puffs keep reading tyre 0's kind through the
    // source's user data.
    T.smoke_kind = kind;
    T.smoke_color = SmokeColor(kind);
  }
  car.branch_flags &= uint8_t(~8u);
  for (int i = 0; i < 4; ++i) {
    tagCarTireInfo& T = car_tire_info[0][i];
    // Drops the tyre whose diagonal lies within 45 degrees of the slip direction. The comparison
    // is strict, so driving straight, which gives exactly the limit, mutes none.
    if (T.diag_cos > 0.70710677f) smoke_req_flag &= ~(1u << i);
    if (!((smoke_req_flag >> i) & 1u)) continue;
    if (petty && GetPettyAutosceneSmokeKind() != 0)
      OcTireSmokeReq_Sub(&T, 1.0f);
    else
      PcTireSmokeReq_Sub(&T, light);
    // Bit 3 says the car smokes and bits 4 to 6 carry the kind: kind 5 gives 0x58. OcTireSmokeReq
    // unpacks the same layout, so change both together.
    car.branch_flags = uint8_t((car.branch_flags & ~0x70u) | 8u | (std::min<uint32_t>(kind, 5u) << 4));
  }
  smoke_req_flag = 0;
  mxPopMatrix();
}

// Expects the car's matrix on the stack and smoke_color set. Spawns one puff, or more when the
// tyre has moved further than smoke_step.
void PcTireSmokeReq_Sub(tagCarTireInfo* t, float light) {
  float sd[3] = {0.01f, 0.01f, 0.01f};
  int32_t n = 1;
  // Maps light 0 to 1 onto brightness 0.5 to 1, so smoke in the dark keeps half of the sun term.
  const float b = light + (1.0f - light) * 0.5f;
  // For a distance of 1.2, q is about 3.43: three puffs, with the position spread widened from
  // 0.01 to about 0.034.
  if (t->dist > smoke_step) {
    const float q = t->dist / smoke_step;
    for (float& v : sd) v *= q * rnd_scale;
    n = int32_t(q);
  }
  nlParticleSetFreq(PTCL_SRC_SMOKE, 1.0f);
  float s[3], p[3] = {t->old_pos[0], t->pos[1], t->old_pos[2]};
  // Points from the new position to the old one, so the first puff sits at the old point and the
  // others trail on behind it. n is at least 1, so the division holds.
  for (int k = 0; k < 3; ++k) s[k] = (t->old_pos[k] - t->pos[k]) / float(n);
  LightSmokeColours(t->smoke_color, b);
  nlParticleSetSize(PTCL_SRC_SMOKE, KemuSize, KemuSize);
  // Always tyre 0, whichever tyre smokes: the update takes both the smoke kind and the ground
  // plane from it.
  nlParticleSetUserData(PTCL_SRC_SMOKE, &car_tire_info[0][0]);
  const _D3DVECTOR3 cv = {car_vec[0], car_vec[1], car_vec[2]};
  _D3DVECTOR3 d;
  mxCalcVector(&d, &cv);
  const float* move = evwork_car[0].move;
  float v[3] = {d.x * smoke_against, d.y * smoke_against, d.z * smoke_against};
  // Kinds 0, 3 and 5 take 70% of the car's movement and fall behind; the others take all of it.
  // The update uses the same split to choose the drag, so keep the two lists equal.
  if (t->smoke_kind == 0 || t->smoke_kind == 3 || t->smoke_kind == 5) {
    v[0] += move[0] * KemuFollow;
    v[1] += move[1] * KemuFollow + KemuKemuYspd;
    v[2] += move[2] * KemuFollow;
  } else {
    v[0] += move[0];
    v[1] += move[1] + KemuKemuYspd;
    v[2] += move[2];
  }
  nlParticleSetVeroV(PTCL_SRC_SMOKE, v, smoke_vsd);
  for (int32_t i = 0; i < n; ++i) {
    nlParticleSetPosV(PTCL_SRC_SMOKE, p, sd);
    nlParticleSetFunc(PTCL_SRC_SMOKE, EFPTL_InitParticleCallBackPcKemu);
    nlParticleBorn(nlParticleGetWork(PTCL_SRC_SMOKE));
    for (int k = 0; k < 3; ++k) p[k] += s[k];
  }
}

void EFPTL_InitParticleCallBackPcKemu(_NLpart_base* b, _NLpartsrc*) {
  _NLpart_quad* p = static_cast<_NLpart_quad*>(b);
  p->flag = kNLPartOn;
  p->func = EFPTL_ParticleCallBackPcKemu;
  p->size = KemuSize;
  // Life runs from 5 to about 90 updates, so puffs born together do not vanish together.
  const int32_t life = int32_t(Rnd() * KemuLength) + 5;
  p->work[kKemuLife].i = p->work[kKemuLife0].i = life;
  p->work[kKemuAlpha0].i = int32_t(kemu_color_tbl[0] >> 24);
  for (int c = 0; c < 4; ++c) p->color[c] = kemu_color_tbl[c];
  p->tu0 = p->tv0 = 1.0f;
  p->tu1 = p->tv1 = 0.0f;
}

// Moves, slows, grows and fades one puff, and ends it when its life runs out or it leaves the
// view. After nlParticleDead the record must not be touched, hence the returns.
void EFPTL_ParticleCallBackPcKemu(_NLpart_base* b, _NLpartsrc* src) {
  _NLpart_quad* p = static_cast<_NLpart_quad*>(b);
  const tagCarTireInfo* T = static_cast<const tagCarTireInfo*>(src->user_data);
  for (int k = 0; k < 3; ++k) p->pos[k] += p->vero[k];
  const bool light_smoke = T && (T->smoke_kind == 0 || T->smoke_kind == 3 || T->smoke_kind == 5);
  const float gain = light_smoke ? smoke_air_gain : smoke_air_gain2;
  const int32_t life = --p->work[kKemuLife].i;
  // Height speed is left out of the drag, so a puff keeps rising while its sideways drift dies
  // away.
  p->vero[0] *= gain;
  p->vero[2] *= gain;
  p->size += KemuRatio;
  if (life <= 0) {
    nlParticleDead(p, src);
    return;
  }
  const int32_t life0 = p->work[kKemuLife0].i;
  // Linear fade: with a life of 50 and a start alpha of 128, 25 updates left give 64.
  const int32_t alpha = life0 > 0 ? std::min(255, life * p->work[kKemuAlpha0].i / life0) : 0;
  if (PtclOutOfCamera(p->pos, 30.0f)) {
    nlParticleDead(p, src);
    return;
  }
  if (T) {
    // Takes the puff's lowest point and lifts the puff if that lies under the plane through tyre
    // 0. On flat ground at 0, with size_x 0.5 and size 1, a centre at 0.1 has its bottom at -0.4
    // and is raised to 0.5.
    const float q[3] = {p->pos[0], p->pos[1] - src->size_x * p->size, p->pos[2]};
    const float rel[3] = {q[0] - T->pos[0], q[1] - T->pos[1], q[2] - T->pos[2]};
    if (Dot(rel, T->normal) < 0.0f) {
      const float len = std::sqrt(Dot(T->normal, T->normal));
      if (len > 0.0f) {
        const float push = std::fabs(Dot(T->normal, q) - Dot(T->normal, T->pos)) / len;
        for (int k = 0; k < 3; ++k) p->pos[k] += T->normal[k] * push;
      }
    }
  }
  SetAlphaByte(p->color, uint32_t(std::max(alpha, 0)));
}

// ---------------------------------------------------------------------------------------------
// 5. Smoke of the other cars
// ---------------------------------------------------------------------------------------------

void OcTireSmokeReq() {
  for (int k = 1; k < kTireInfoCars; ++k) {
    if (CheckEventOpen(EV_CAR01 + k) != 2) continue;
    const tagEVWORK_CAR& car = evwork_car[k];
    const bool motion = judge_kemu_motion(&car);
    mxPushLoadMatrix(&car.disp_matrix);
    // Tyres 2 and 3 alone smoke on these cars, which keeps their share of the common pool small.
    for (int t = 2; t < 4; ++t) {
      tagCarTireInfo& T = car_tire_info[k][t];
      uint32_t kind = 0;
      bool smoke = false;
      // The flag decides before any local test, so a car that brings its own smoke state is not
      // judged again.
      if (car.branch_flags & 8u) {
        smoke = true;
        // What link play carries of a linked cabinet's car: limited to the kinds there are.
        kind = std::min<uint32_t>((car.branch_flags >> 4) & 7u, 5u);
      } else if (!(car.crash_flags & 2u)) {
        smoke = (T.kind & 0xD02u) && judge_kemu_drive(&T);
      } else if (motion) {
        // Converts radians to 16-bit units, where 8192 is 45 degrees. At 0 both tyres smoke, at 90
        // degrees (16384) just tyre 2, and at -90 degrees just tyre 3.
        const int16_t a = int16_t(Float2Long(car.crash_ang[2] * 32768.0f / float(M_PI)));
        smoke = t == 2 ? !(a <= -8192 || a == 32767) : a <= 8192;
      }
      if (!smoke) continue;
      T.smoke_kind = kind;
      T.smoke_color = SmokeColor(kind);
      OcTireSmokeReq_Sub(&T, 1.0f);
    }
    mxPopMatrix();
  }
}

void OcTireSmokeReq_Sub(tagCarTireInfo* t, float light) {
  const float b = light + (1.0f - light) * 0.5f;
  float step = smoke_step;
  // A longer step thins the smoke: a distance of 1.2 gives 2 puffs instead of 3.
  if (GetPettyAutoSceneEnable() && GetPettyAutosceneSmokeKind() != 1) step = 0.5f;
  const float sd[3] = {0.0f, 0.0f, 0.0f};
  const int32_t n = t->dist > step ? int32_t(t->dist / step) : 1;
  nlParticleSetFreq(PTCL_SRC_SMOKE, 1.0f);
  float s[3], p[3] = {t->old_pos[0], t->pos[1], t->old_pos[2]};
  for (int k = 0; k < 3; ++k) s[k] = (t->old_pos[k] - t->pos[k]) / float(n);
  LightSmokeColours(t->smoke_color, b);
  // Clears the speed left in the shared source by the player's smoke. These puffs stay where they
  // are born, as their update does not move them.
  nlParticleSetVero(PTCL_SRC_SMOKE, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  for (int32_t i = 0; i < n; ++i) {
    nlParticleSetPosV(PTCL_SRC_SMOKE, p, sd);
    nlParticleSetFunc(PTCL_SRC_SMOKE, EFPTL_InitParticleCallBackOcKemu);
    nlParticleBorn(nlParticleGetWork(PTCL_SRC_SMOKE));
    for (int k = 0; k < 3; ++k) p[k] += s[k];
  }
}

void EFPTL_InitParticleCallBackOcKemu(_NLpart_base* b, _NLpartsrc*) {
  _NLpart_quad* p = static_cast<_NLpart_quad*>(b);
  p->flag = kNLPartOn;
  p->func = EFPTL_ParticleCallBackOcKemu;
  // Size starts between 0.2 and 1.0, and opacity follows from it: 0.2 starts at 0.85, 1.0 at about
  // 0.44.
  p->size = (Rnd() * 4.0f + 1.0f) * 0.2f;
  const float r = (p->size - OcKemuMinSize) / (OcKemuMaxSize - OcKemuMinSize);
  const float alpha = std::min(1.0f, (1.0f - r) * OcKemuAlpha);
  for (int c = 0; c < 4; ++c) p->color[c] = kemu_color_tbl[c];
  SetAlphaByte(p->color, uint32_t(std::max(0.0f, alpha) * 255.0f));
  p->tu0 = p->tv0 = 1.0f;
  p->tu1 = p->tv1 = 0.0f;
}

void EFPTL_ParticleCallBackOcKemu(_NLpart_base* b, _NLpartsrc* src) {
  _NLpart_quad* p = static_cast<_NLpart_quad*>(b);
  // Size doubles as age, so no life counter is needed: it grows 0.0275 per update, and a puff born
  // at 0.2 lasts about 60 updates, one born at 1.0 about 31.
  const float ratio = (OcKemuMaxSize - OcKemuMinSize) / OcKemuLength;
  p->size += ratio;
  const float alpha = std::min(1.0f, (1.0f - (p->size - OcKemuMinSize) / (OcKemuMaxSize - OcKemuMinSize)) * OcKemuAlpha);
  // Alpha drops below 0 once size passes OcKemuMaxSize. Testing it here also keeps a negative
  // value out of the unsigned conversion below.
  if (alpha < 0.0f || Dist(p->pos, evwork_camera.target) > 400.0f) {
    nlParticleDead(p, src);
    return;
  }
  SetAlphaByte(p->color, uint32_t(alpha * 255.0f));
}

// ---------------------------------------------------------------------------------------------
// 6. Ending smoke
// ---------------------------------------------------------------------------------------------

void EndingSmokeReq(int32_t count, const float* pos, D3DCOLOR color) {
  // The given colour is used as it is, without the sun lighting of the car smoke. Speed, position
  // and callback are set once, as the whole batch shares them; a count of 0 or less emits nothing.
  for (D3DCOLOR& c : kemu_color_tbl) c = color;
  nlParticleSetFreq(PTCL_SRC_SMOKE, 1.0f);
  nlParticleSetSize(PTCL_SRC_SMOKE, KemuSize, KemuSize);
  nlParticleSetVero(PTCL_SRC_SMOKE, 0.0f, 0.01f, 0.0f, 0.04f, 0.01f, 0.04f);
  const float sd[3] = {0.01f, 0.01f, 0.01f};
  nlParticleSetPosV(PTCL_SRC_SMOKE, pos, sd);
  nlParticleSetFunc(PTCL_SRC_SMOKE, EFPTL_InitParticleCallBack_EndingKemu);
  for (int32_t i = 0; i < count; ++i) nlParticleBorn(nlParticleGetWork(PTCL_SRC_SMOKE));
}

void EFPTL_InitParticleCallBack_EndingKemu(_NLpart_base* b, _NLpartsrc*) {
  _NLpart_quad* p = static_cast<_NLpart_quad*>(b);
  p->size = KemuSize;
  p->flag = kNLPartOn;
  p->func = EFPTL_ParticleCallBack_EndingKemu;
  const int32_t life = int32_t(Rnd() * 85.0f) + 5;
  p->work[kKemuLife].i = p->work[kKemuLife0].i = life;
  // Held as a float from 0 to 1, whereas the player's smoke keeps an integer from 0 to 255 in the
  // same slot. Birth and update callbacks must therefore stay paired.
  p->work[kKemuAlpha0].f = float(kemu_color_tbl[0] >> 24) / 255.0f;
  for (int c = 0; c < 4; ++c) p->color[c] = kemu_color_tbl[c];
  p->tu0 = p->tv0 = 1.0f;
  p->tu1 = p->tv1 = 0.0f;
}

void EFPTL_ParticleCallBack_EndingKemu(_NLpart_base* b, _NLpartsrc* src) {
  _NLpart_quad* p = static_cast<_NLpart_quad*>(b);
  for (int k = 0; k < 3; ++k) p->pos[k] += p->vero[k];
  const int32_t life = --p->work[kKemuLife].i;
  if (life < 1) {
    nlParticleDead(p, src);
    return;
  }
  const int32_t life0 = p->work[kKemuLife0].i;
  // Fades evenly over the life; unlike the car smoke, this puff neither grows nor slows.
  const float a = life0 > 0 ? float(life) * p->work[kKemuAlpha0].f / float(life0) : 0.0f;
  SetAlphaByte(p->color, uint32_t(std::max(0.0f, std::min(a, 1.0f)) * 255.0f));
}

// ---------------------------------------------------------------------------------------------
// 7. The task
// ---------------------------------------------------------------------------------------------

int32_t PtclUniqueStage() {
  // Numbers outside the table become -1, which matches none of the stage tests and must not be
  // used as an index.
  const int32_t s = GetStageUniqueNum(GetNowStageNum(EV_CAR01));
  return s >= 0 && s < kUniqueStages ? s : -1;
}

// Writes the emitters to run into out and returns their number. The longest list is the goal's, 2
// + 9 = 11, so out needs room for that many. The player's smoke must stay ahead of tire_mark_req,
// which follows up its marks.
int32_t ParticleEfcEmitters(int32_t mode, bool car_suspended, PtclEmitter* out) {
  int32_t n = 0;
  if (mode == MODE_ENDING) return 0;
  if (mode == MODE_ADVERTISE) {
    if (car_suspended) return 0;
    for (PtclEmitter e : {PcTireSmokeReq, OcTireSmokeReq, PtclSparkReq, PtclGravelReq, PtclGrassReq, PtclWaterReq,
                          tire_mark_req})
      out[n++] = e;
    return n;
  }
  if (mode == MODE_GOAL) {
    out[n++] = PtclFlowerReq;
    out[n++] = PtclConfettiReq;
  }
  // A suspended car stops the car effects, while the goal's flowers and confetti, added above, go
  // on.
  if (car_suspended) return n;
  for (PtclEmitter e : {PtclSparkReq, PtclGravelReq, PtclGrassReq, PtclWaterReq, PtclMiscReq, PtclBackfireReq,
                        PcTireSmokeReq, OcTireSmokeReq, tire_mark_req})
    out[n++] = e;
  return n;
}

// nlParticleInit comes first, as the sources are set up on top of it. The ending needs smoke and
// gold leaf alone and returns early; ParticleEfcEmitters gives no emitters in that mode, so the
// sources left out are not asked for particles.
void ParticleEfc_Init(void*) {
  nlParticleInit();
  tire_mark_init();
  PcTireSmokeInit();
  if (GetCurrentMode() == MODE_ENDING) {
    SetUpSource(PTCL_SRC_GOLDLEAF, 1024, NL_PART_DRAW_SPRITE2, goldleaf_buff, sizeof(_NLpart_texchg),
                goldleaf_buff_tbl);
    nlParticleSetSize(PTCL_SRC_GOLDLEAF, 32.0f, 32.0f);
    nlParticleSetFunc(PTCL_SRC_GOLDLEAF, efptl_init_goldleaf);
    nlParticleSetBlendMode(PTCL_SRC_GOLDLEAF, D3DBLEND_SRCALPHA, D3DBLEND_ONE);
    nlParticleSetUserData(PTCL_SRC_GOLDLEAF, car_info);
    nlParticleSetColor(PTCL_SRC_GOLDLEAF, 0xFFFFFFFFu);
    std::fill(goldleaf_texadr_tbl, goldleaf_texadr_tbl + 6, nullptr);
    return;
  }
  PtclSparkInit();

  SetUpSource(PTCL_SRC_GRAVEL, 256, NL_PART_DRAW_RECT, gravel_buff, sizeof(_NLpart_rect), nullptr);
  nlParticleSetSize(PTCL_SRC_GRAVEL, 0.05f, 0.05f);
  nlParticleSetFunc(PTCL_SRC_GRAVEL, efptl_init_gravel);
  nlParticleSetTex(PTCL_SRC_GRAVEL, 0, 0, 0, get_model_texture(0x57005Eu));
  nlParticleSetBlendMode(PTCL_SRC_GRAVEL, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  nlParticleSetColor(PTCL_SRC_GRAVEL, 0xFFFFFFFFu);

  SetUpSource(PTCL_SRC_GRASS, 256, NL_PART_DRAW_RECT, grass_buff, sizeof(_NLpart_rect), nullptr);
  nlParticleSetSize(PTCL_SRC_GRASS, 0.075f, 0.075f);
  nlParticleSetFunc(PTCL_SRC_GRASS, efptl_init_grass);
  nlParticleSetTex(PTCL_SRC_GRASS, 0, 0, 0, get_model_texture(0x57005Fu));
  nlParticleSetBlendMode(PTCL_SRC_GRASS, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  nlParticleSetColor(PTCL_SRC_GRASS, 0xFFFFFFFFu);

  SetUpSource(PTCL_SRC_WATER, 256, NL_PART_DRAW_QUAD, water_buff, sizeof(_NLpart_quad), nullptr);
  nlParticleSetSize(PTCL_SRC_WATER, 0.1f, 0.1f);
  nlParticleSetFunc(PTCL_SRC_WATER, efptl_init_water);
  nlParticleSetTex(PTCL_SRC_WATER, 0, 0, 0, get_model_texture(0x570061u));
  nlParticleSetUserData(PTCL_SRC_WATER, car_tire_info[0]);
  std::fill(water_counter, water_counter + 4, 0);

  SetUpSource(PTCL_SRC_MISC, 64, NL_PART_DRAW_QUAD, misc_buff, sizeof(_NLpart_quad), nullptr);
  nlParticleSetTex(PTCL_SRC_MISC, 0, 0, 0, get_model_texture(0x570062u));
  nlParticleSetBlendMode(PTCL_SRC_MISC, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  nlParticleUseZBuff(PTCL_SRC_MISC, 0);
  nlParticleUseReduceBuff(PTCL_SRC_MISC, 1);

  SetUpSource(PTCL_SRC_BACKFIRE, 8, NL_PART_DRAW_QUAD, backfire_buff, sizeof(_NLpart_quad), nullptr);
  nlParticleSetSize(PTCL_SRC_BACKFIRE, 0.5f, 0.5f);
  nlParticleSetFunc(PTCL_SRC_BACKFIRE, efptl_init_backfire);
  nlParticleSetTex(PTCL_SRC_BACKFIRE, 0, 0, 0, get_model_texture(0x570007u));
  nlParticleSetZOfs(PTCL_SRC_BACKFIRE, -0.01f);
  // Adds the flame to the picture without regard to alpha, so it can brighten what is behind it
  // but not darken it.
  nlParticleSetBlendMode(PTCL_SRC_BACKFIRE, D3DBLEND_ONE, D3DBLEND_ONE);

  SetUpSource(PTCL_SRC_FLOWER, 1024, NL_PART_DRAW_SPRITE2, flower_buff, sizeof(_NLpart_texchg), flower_buff_tbl);
  nlParticleSetSize(PTCL_SRC_FLOWER, 32.0f, 32.0f);
  nlParticleSetFunc(PTCL_SRC_FLOWER, efptl_init_flower);
  nlParticleSetBlendMode(PTCL_SRC_FLOWER, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  nlParticleSetUserData(PTCL_SRC_FLOWER, car_info);
  nlParticleSetColor(PTCL_SRC_FLOWER, 0xFFFFFFFFu);
  // Drops texture addresses left from an earlier run of the task.
  std::fill(flower_texadr_tbl, flower_texadr_tbl + 6, nullptr);

  SetUpSource(PTCL_SRC_CONFETTI, 2048, NL_PART_DRAW_SPRITE2, confetti_buff, sizeof(_NLpart_texchg),
              confetti_buff_tbl);
  nlParticleSetSize(PTCL_SRC_CONFETTI, 24.0f, 24.0f);
  nlParticleSetFunc(PTCL_SRC_CONFETTI, efptl_init_confetti);
  nlParticleSetBlendMode(PTCL_SRC_CONFETTI, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  nlParticleSetUserData(PTCL_SRC_CONFETTI, car_info);
  nlParticleSetColor(PTCL_SRC_CONFETTI, 0xFFFFFFFFu);
  std::fill(confetti_texadr_tbl, confetti_texadr_tbl + 24, nullptr);
}

// The order matters: car records first, then the emitters that read them, then nlParticleCtrl, so
// that this frame's births are in place before the sources are updated.
void ParticleEfc_Ctrl(void*) {
  MakePlcarParam();
  MakeOccarParam();
  PtclEmitter emitters[kPtclEmittersMax];
  const int32_t n = ParticleEfcEmitters(GetCurrentMode(), CheckEventSuspend(EV_CAR01) != 0, emitters);
  for (int32_t i = 0; i < n; ++i) emitters[i]();
  CtrlGlowColor();
  nlParticleCtrl();
}

void ParticleEfc_Disp(void*) {
  // The switch hides the effects without stopping them: emitting and updating go on in
  // ParticleEfc_Ctrl.
  if (ptcl_exec_sw) ParticleEfcDraw();
}

void ParticleEfcDraw() {
  SetDefaultRenderState();
  // Turns off texturing on all four units, so none left on by earlier drawing affects the marks
  // and particles; unit 0 is made active again afterwards because later texture calls act on the
  // active unit.
  for (int unit = 0; unit < 4; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
  }
  glActiveTexture(GL_TEXTURE0);
  tire_mark_disp();
  nlParticleDraw();
  // Puts the defaults back so that the particles' blend and depth settings do not reach what is
  // drawn next.
  SetDefaultRenderState();
}

// The particle records are static arrays and need no release; the tyre marks' queue is what is
// given back.
void ParticleEfc_Dest(void*) { tire_mark_free_quere(); }
