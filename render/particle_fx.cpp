// The particle effects beside the tyre smoke: sparks where the body scrapes a wall (with a flash
// on the screen in the driver's view), gravel and grass thrown up by the tyres, water spray, the
// roadside puffs of one stage, backfire flames on up-shifts, and the flowers, confetti and gold
// leaf of the goal scenes and the ending (see render/particle.h).
//
//  1. constants and state
//  2. sparks
//  3. gravel and grass
//  4. water spray
//  5. roadside puffs
//  6. backfire
//  7. flowers, confetti and gold leaf
#include <algorithm>
#include <cmath>
#include <cstdlib>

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
#include "render/dx_matrix.h"
#include "render/particle.h"
#include "render/sysD3DDevice8.h"
#include "render/xmtset.h"
#include "render/xstBrg.h"
#include "sound/sound.h"
#include "sprite/sprani.h"

// ---------------------------------------------------------------------------------------------
// 1. Constants and state
// ---------------------------------------------------------------------------------------------

const float ptcl_gravity = 0.0027059994f;

// Calls of PtclSparkReq for which each tyre still throws sparks. A contact sets it to 15, so
// sparks trail on after the contact ends.
int32_t spark_counter[4];
// Sprite list handle of each tyre's screen flash; -1 means the tyre has none.
long spark_sprani[4] = {-1, -1, -1, -1};
// Velocity spread chosen when the contact was seen. It is stored because the remaining emission
// frames use it after the contact itself is gone.
float spark_vsd[4][3];
// One-shot requests from ParticleEfc_setHitSpark, cleared by the next PtclSparkReq.
int32_t spark_drvchghit[4];
// Bursts of spray a tyre has left after it was last on a wet surface.
int32_t water_counter[4];
// Maps a tyre index to the index of its corner in coli_box.slot[].corner_hit: tyre 0 looks at
// corner 2, tyre 3 at corner 0.
const int32_t corner_chg_tbl[4] = {2, 1, 3, 0};
int32_t deb_misc_flag = 1;

// Indexed by car.kind, then by exhaust 0 or 1, giving a point in the car's own space. The mirrored
// flames negate x, so each row serves four flames.
const float backfire_pos[kBackfireKinds][2][3] = {
    {{0.679f, 0.319f, 2.153f}, {0.768f, 0.319f, 2.153f}},
    {{0.373f, 0.282f, 2.073f}, {0.442f, 0.282f, 2.073f}},
    {{0.359f, 0.314f, 2.105f}, {0.439f, 0.314f, 2.105f}},
    {{0.351f, 0.298f, 2.210f}, {0.422f, 0.298f, 2.210f}},
    {{0.326f, 0.337f, 2.200f}, {0.425f, 0.337f, 2.200f}},
    {{0.776f, 0.381f, 2.146f}, {0.866f, 0.381f, 2.192f}},
    {{0.402f, 0.342f, 2.235f}, {0.473f, 0.342f, 2.235f}},
    {{0.625f, 0.399f, 2.130f}, {0.706f, 0.399f, 2.130f}},
    {{0.0f, 0.345f, 2.169f}, {0.085f, 0.345f, 2.169f}},
    {{0.441f, 0.333f, 2.089f}, {0.538f, 0.333f, 2.089f}},
};

// The three pointer tables are filled on the first active frame of their scene and set back to
// null when it is over. One non-null entry counts as filled, see TableFilled.
D3DTexture* flower_texadr_tbl[6];
D3DTexture* confetti_texadr_tbl[24];
D3DTexture* goldleaf_texadr_tbl[6];
const uint32_t flower_texid_tbl[6] = {0x1000000u, 0x1000001u, 0x1000002u, 0x1000003u, 0x1000004u, 0x1000005u};
// The order matters: efptl_ctrl_confetti cycles inside groups of six consecutive entries, so each
// run of six here has to be one complete animation.
const uint32_t confetti_texid_tbl[24] = {
    0xF7000Cu, 0xF7000Du, 0xF7000Eu, 0xF7000Fu, 0xF70010u, 0xF70011u, 0xF70000u, 0xF70001u,
    0xF70002u, 0xF70003u, 0xF70004u, 0xF70005u, 0xF70006u, 0xF70007u, 0xF70008u, 0xF70009u,
    0xF7000Au, 0xF7000Bu, 0xF70012u, 0xF70013u, 0xF70014u, 0xF70015u, 0xF70016u, 0xF70017u,
};
const uint32_t goldleaf_texid_tbl[6] = {0xD0001Bu, 0xD0001Cu, 0xD0001Du, 0xD0001Eu, 0xD0001Fu, 0xD00020u};

namespace {

_NLpart_rect particle_spark_buff[500];
_NLpart_base* particle_spark_buff_tbl[500];
// The two textures the sparks flicker between (odd and even life).
D3DTexture* spark_tex_odd = nullptr;
// efptl_ctrl_spark writes one of these two into the source on each update, so both must be looked
// up before the first spark is updated.
D3DTexture* spark_tex_even = nullptr;

const D3DCOLOR water_color = 0xFFFFFFFFu;
// Base grey of the puffs, multiplied by the sun's colour at birth: 0xC0 is 192, so a diffuse part
// of 0.5 gives 96.
const D3DCOLOR misc_kemu_color = 0xFFC0C0C0u;
const float misc_vsd[3] = {0.01f, 0.01f, 0.01f};
const float misc_spd[3] = {0.0f, 0.0f, 0.0f};
const D3DCOLOR backfire_color = 0xFFFFFFFFu;
const D3DCOLOR backfire_color_tbl[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

using vec::Dist;
using vec::Dot;

// rand() / 2^31, in [0, 1).
float Rnd() { return float(double(std::rand()) / 2147483648.0); }

// The sign of the distance from the tyre's position along its ground normal decides. Without a
// tyre the answer is false, so such a particle neither bounces nor dies on the ground.
bool BelowGround(const float* pos, const tagCarTireInfo* T) {
  if (!T) return false;
  const float rel[3] = {pos[0] - T->pos[0], pos[1] - T->pos[1], pos[2] - T->pos[2]};
  return Dot(rel, T->normal) < 0.0f;
}

// Gravel and sparks bounce off the ground plane of their tyre.
void GroundBounce(_NLpart_base* p, const tagCarTireInfo* T) {
  if (!BelowGround(p->pos, T)) return;
  // Mirrors the velocity in the plane, v - 2(v.n)n, which expects a normal of length 1. With the
  // normal straight up and a fall of -0.05, d is -0.1 and the particle leaves at +0.05, with no
  // speed lost.
  const float d = 2.0f * Dot(p->vero, T->normal);
  for (int k = 0; k < 3; ++k) p->vero[k] -= d * T->normal[k];
}

// The sun of scene environment 1 as a colour: alpha 0xFF, each channel its diffuse part.
D3DCOLOR SunColour() {
  const Light* L = GetLightWorkAddress(1, 0, 0);
  if (!L) return 0xFFFFFFFFu;
  uint32_t c = 0xFF000000u;
  // The clamp comes before the conversion, as a part above 1 would carry into the neighbouring
  // channel. Red (k = 0) lands in bits 16 to 23; a part of 0.5 becomes 127.
  for (int k = 0; k < 3; ++k) c |= uint32_t(std::min(1.0f, std::max(0.0f, L->diffuse[k])) * 255.0f) << (16 - 8 * k);
  return c;
}

// One cell of a 4 x 4 atlas, mirrored.
void AtlasCell(_NLpart_rect* p) {
  // Bits 13 and 14 are used, which exist even where rand() returns just 15 bits. A draw of 2 gives
  // tu1 = 0.5 and tu0 = 0.75.
  const int k1 = (std::rand() >> 13) & 3;
  p->tu1 = float(k1) * 0.25f;
  p->tu0 = p->tu1 + 0.25f;
  const int k2 = (std::rand() >> 13) & 3;
  p->tv1 = float(k2) * 0.25f;
  p->tv0 = p->tv1 + 0.25f;
}

const float* PlayerPos() { return evwork_car[0].pos; }

}  // namespace

// True for a point behind the eye, or farther than limit from the camera's target (not from the
// eye). The look vector needs no normalising because its sign test ignores length. Points off to
// the side of the view still count as inside.
bool PtclOutOfCamera(const float* pos, float limit) {
  const tgaEvWorkCamera& cam = evwork_camera;
  const float look[3] = {cam.look[0] - cam.eye[0], cam.look[1] - cam.eye[1], cam.look[2] - cam.eye[2]};
  const float rel[3] = {pos[0] - cam.eye[0], pos[1] - cam.eye[1], pos[2] - cam.eye[2]};
  if (Dot(look, rel) < 0.0f) return true;
  return Dist(pos, cam.target) > limit;
}

// ---------------------------------------------------------------------------------------------
// 2. Sparks
// ---------------------------------------------------------------------------------------------

void PtclSparkInit() {
  spark_tex_odd = get_model_texture(0x57005Cu);
  spark_tex_even = get_model_texture(0x57005Du);
  nlParticleSetTex(PTCL_SRC_SPARK, 0, 0, 0, spark_tex_odd);
  nlParticleSetTex(PTCL_SRC_SPARK, 0, 0, 0, spark_tex_even);
  nlParticleSetBuff(PTCL_SRC_SPARK, 500, NL_PART_DRAW_SPRITE, particle_spark_buff, sizeof(_NLpart_rect));
  nlParticleSetBuffTbl(PTCL_SRC_SPARK, particle_spark_buff_tbl);
  // efptl_init_spark sets up each newborn spark and hands it efptl_ctrl_spark as its update
  // function.
  nlParticleSetFunc(PTCL_SRC_SPARK, efptl_init_spark);
  // The size is taken from the texture, and left as it was if the texture is missing, the query
  // fails or the width is zero.
  _D3DSURFACE_DESC desc = {};
  if (spark_tex_even && spark_tex_even->GetLevelDesc(0, &desc) >= 0 && desc.Width > 0)
    nlParticleSetSize(PTCL_SRC_SPARK, float(desc.Width), float(desc.Height));
  nlParticleSetFreq(PTCL_SRC_SPARK, 1.0f);
  nlParticleSwitch(PTCL_SRC_SPARK, 1);
  // Additive blending: overlapping sparks add up to a brighter spot and need no sorting.
  nlParticleSetBlendMode(PTCL_SRC_SPARK, D3DBLEND_ONE, D3DBLEND_ONE);
  // Gives the bounce test a valid tyre before the first request has named one.
  nlParticleSetUserData(PTCL_SRC_SPARK, car_tire_info[0]);
  nlParticlePreDrawPointSprite(PTCL_SRC_SPARK);
  // The flash handles are forgotten here, not deleted. Flashes still on screen have to be removed
  // with particle_efcSparkDest before this runs.
  for (int i = 0; i < 4; ++i) {
    spark_counter[i] = 0;
    spark_sprani[i] = -1;
    spark_drvchghit[i] = 0;
  }
}

// Works in two passes over the player's tyres. The first looks for contacts, arms the counters and
// handles the screen flash; the second emits sparks for each counter still running.
void PtclSparkReq() {
  const tagEVWORK_CAR& car = evwork_car[0];
  const tgaEvWorkCamera& cam = evwork_camera;
  for (int i = 0; i < 4; ++i) {
    const tagCarTireInfo& T = car_tire_info[0][i];
    bool hit = false;
    const int j = corner_chg_tbl[i];
    // A scraping tyre takes precedence over a corner hit. It throws sparks steeply (wide vertical
    // spread), while a corner hit throws them flat, and it alone sets hit and so can raise a
    // flash.
    if (T.scrape && (car.wall_contact & 0x10F0020u)) {
      spark_counter[i] = 15;
      spark_vsd[i][0] = 0.02f;
      spark_vsd[i][1] = 0.06f;
      spark_vsd[i][2] = 0.02f;
      hit = true;
    } else if (car.coli_box.slot[0].corner_hit[j] || car.coli_box.slot[1].corner_hit[j] || spark_drvchghit[i]) {
      spark_counter[i] = 15;
      spark_vsd[i][0] = 0.06f;
      spark_vsd[i][1] = 0.02f;
      spark_vsd[i][2] = 0.06f;
    }
    if (spark_sprani[i] >= 0 && sprani_get_end_flag(spark_sprani[i]) != 1) {
      sprani_delete_list(spark_sprani[i]);
      spark_sprani[i] = -1;
    }
    // A flash needs a scrape in this frame, no flash already held for the tyre, a tyre that moved,
    // and camera view 2.
    if (hit && spark_sprani[i] < 0 && T.dist > 0.01f && cam.view_no == 2) {
      // The point is raised above the tyre, by 0.5 for tyres 0 and 1 and by 0.75 for tyres 2 and
      // 3.
      const _D3DVECTOR3 point = {T.pos[0], T.pos[1] + (i < 2 ? 0.5f : 0.75f), T.pos[2]};
      _D3DVECTOR3 screen;
      mxPushLoadMatrix(&cam.view);
      Calc3D2D(cam.proj_scale, &point, &screen);
      mxPopMatrix();
      // Points ahead of the camera have negative z, as in CelebrationBirths; for the others no
      // flash is made.
      if (screen.z < 0.0f) {
        const long l = sprani_add_list(0x2C0001u, 5, SPRANI_ONCE);
        // If no list could be added the handle stays -1, so a scrape that goes on tries again in
        // the next frame.
        if (l >= 0) {
          D3DXMATRIX m = {};
          m._11 = m._22 = m._33 = m._44 = 1.0f;
          m._41 = screen.x;
          m._42 = -screen.y;
          // The y axis of the sprite matrix runs opposite to that of the projected point.
          sprani_set_matrix(l, &m);
          spark_sprani[i] = l;
        }
      }
    }
    // Consumed whether or not it was the cause: the counter now carries the effect on.
    spark_drvchghit[i] = 0;
  }
  const float* move = car.move;
  for (int i = 0; i < 4; ++i) {
    if (spark_counter[i] <= 0) continue;
    // Counted down before the movement test, so a tyre that stands still uses up its time as well.
    --spark_counter[i];
    tagCarTireInfo& T = car_tire_info[0][i];
    if (T.dist < 0.01f) continue;
    // Sparks keep 90% of the car's motion and start with 0.03 upwards. Against ptcl_gravity that
    // alone lifts them for about 11 frames.
    const float v[3] = {move[0] * 0.9f, move[1] * 0.9f + 0.03f, move[2] * 0.9f};
    nlParticleSetVeroV(PTCL_SRC_SPARK, v, spark_vsd[i]);
    nlParticleSetColor(PTCL_SRC_SPARK, 0xFFFFFFFFu);
    // The tyre is stored in the source, not in the particle, so efptl_ctrl_spark reads one tyre
    // for the whole source.
    nlParticleSetUserData(PTCL_SRC_SPARK, &T);
    float s[3], p[3];
    for (int k = 0; k < 3; ++k) {
      // The 30 births are spread along the tyre's path since the last frame, so a fast car leaves
      // a continuous streak. A move of 1.5 units puts them 0.05 apart.
      s[k] = (T.pos[k] - T.old_pos[k]) / 30.0f;
      p[k] = T.old_pos[k];
    }
    p[1] += 0.7f;
    const float sd[3] = {0.01f, 0.01f, 0.01f};
    for (int n = 0; n < 30; ++n) {
      nlParticleSetPosV(PTCL_SRC_SPARK, p, sd);
      nlParticleBorn(nlParticleGetWork(PTCL_SRC_SPARK));
      for (int k = 0; k < 3; ++k) p[k] += s[k];
    }
  }
}

// Resetting each handle to -1 makes a repeated call harmless and lets PtclSparkReq raise new
// flashes.
void particle_efcSparkDest() {
  for (long& l : spark_sprani) {
    if (l >= 0) sprani_delete_list(l);
    l = -1;
  }
}

// Bit 0 picks the tyre pair: 0 and 1 when set, 2 and 3 when clear. Bits 2 and 3 then mark the
// first and second tyre of that pair, so flags 8 marks tyre 3 and flags 0xD marks tyres 0 and 1.
// The next PtclSparkReq treats the mark like a corner hit.
void ParticleEfc_setHitSpark(uint32_t flags) {
  const int first = (flags & 1u) ? 0 : 2;
  if (flags & 4u) spark_drvchghit[first] = 1;
  if (flags & 8u) spark_drvchghit[first + 1] = 1;
}

void efptl_init_spark(_NLpart_base* b, _NLpartsrc* src) {
  _NLpart_rect* p = static_cast<_NLpart_rect*>(b);
  p->flag = kNLPartOn;
  p->func = efptl_ctrl_spark;
  p->color = src->color;
  p->size = 1.0f;
  // Gives 10 to 60 frames; where rand() ends at 32767 the longest life is 34.
  p->work[kSparkLife].i = (std::rand() & 0xFFFF) * 50 / 65535 + 10;
}

void efptl_ctrl_spark(_NLpart_base* b, _NLpartsrc* src) {
  _NLpart_rect* p = static_cast<_NLpart_rect*>(b);
  for (int k = 0; k < 3; ++k) p->pos[k] += p->vero[k];
  // Only the horizontal speed is damped, 1% a frame; the vertical part is left to gravity and the
  // bounce.
  p->vero[0] *= 0.99f;
  p->vero[2] *= 0.99f;
  GroundBounce(p, static_cast<const tagCarTireInfo*>(src->user_data));
  p->vero[1] -= ptcl_gravity;
  // A local copy, because the texture choice below still needs the value after the particle may
  // have been released.
  const int32_t life = --p->work[kSparkLife].i;
  if (life < 1) nlParticleDead(p, src);
  // The last particle updated decides: the sparks flicker between the two textures.
  src->tex = (life & 1) ? spark_tex_odd : spark_tex_even;
}

// ---------------------------------------------------------------------------------------------
// 3. Gravel and grass
// ---------------------------------------------------------------------------------------------

void PtclGravelReq() {
  // Set on each call, so new gravel follows the sun's current colour; efptl_init_gravel copies it
  // into the particle.
  nlParticleSetColor(PTCL_SRC_GRAVEL, SunColour());
  for (int n = 0; n < 1; ++n) {
    for (int t = 2; t < 4; ++t) {
      tagCarTireInfo& T = car_tire_info[0][t];
      // Gravel comes from tyres 2 and 3, and just while the tyre is on a matching surface and
      // moving.
      if (!(T.kind & 0x200010u) || T.dist < 0.01f) continue;
      const float p[3] = {T.pos[0] - 0.5f * T.fwd[0], T.pos[1] - 0.5f * T.fwd[1] + 0.1f, T.pos[2] - 0.5f * T.fwd[2]};
      const float sd[3] = {0.15f, 0.01f, 0.15f};
      nlParticleSetPosV(PTCL_SRC_GRAVEL, p, sd);
      // The faster the tyre, the smaller the share of its speed the gravel keeps, so it falls
      // behind: 0.79 at a dist of 1, 0.66 at a dist of 2.
      const float k = 0.92f - 0.13f * T.dist;
      const float v[3] = {(T.pos[0] - T.old_pos[0]) * k, (T.pos[1] - T.old_pos[1]) * k, (T.pos[2] - T.old_pos[2]) * k};
      const float h = 0.5f * T.dist * 0.03f;
      // The vertical spread grows with speed (0.07 at a dist of 1), and the horizontal spread lies
      // along the tyre's forward direction.
      const float vsd[3] = {T.fwd[0] * h, 0.04f * T.dist + 0.03f, T.fwd[2] * h};
      nlParticleSetVeroV(PTCL_SRC_GRAVEL, v, vsd);
      nlParticleSetUserData(PTCL_SRC_GRAVEL, &T);
      nlParticleBorn(nlParticleGetWork(PTCL_SRC_GRAVEL));
    }
  }
}

void efptl_init_gravel(_NLpart_base* b, _NLpartsrc* src) {
  _NLpart_rect* p = static_cast<_NLpart_rect*>(b);
  p->flag = kNLPartOn;
  p->func = efptl_ctrl_gravel;
  p->color = src->color;
  p->size = 1.0f;
  // About 90 to 120 frames; gravel that strays from the player ends sooner in efptl_ctrl_gravel.
  p->work[kDebrisLife].i = int32_t(Rnd() * 30.0f) + 60 + 30;
  AtlasCell(p);
}

void efptl_ctrl_gravel(_NLpart_base* b, _NLpartsrc* src) {
  _NLpart_rect* p = static_cast<_NLpart_rect*>(b);
  for (int k = 0; k < 3; ++k) p->pos[k] += p->vero[k];
  GroundBounce(p, static_cast<const tagCarTireInfo*>(src->user_data));
  p->vero[1] -= ptcl_gravity;
  const int32_t life = --p->work[kDebrisLife].i;
  // More than 15 units from the player's car gravel is dropped early, which frees its slot for new
  // births.
  if (life <= 0 || Dist(p->pos, PlayerPos()) > 15.0f) nlParticleDead(p, src);
}

// Unlike gravel, grass comes from all four tyres, with up to four births each per call. The passes
// are the outer loop, so births alternate between the tyres.
void PtclGrassReq() {
  nlParticleSetColor(PTCL_SRC_GRASS, SunColour());
  const tagEVWORK_CAR& car = evwork_car[0];
  // judge_kemu_motion is asked only when bit 1 of the crash flags is set. Its answer swaps the
  // speed-dependent lift below for a fixed, strong one.
  const bool motion = (car.crash_flags & 2u) && judge_kemu_motion(&car);
  mxPushLoadMatrix(&car.disp_matrix);
  for (int n = 0; n < 4; ++n) {
    for (int t = 0; t < 4; ++t) {
      tagCarTireInfo& T = car_tire_info[0][t];
      if (T.dist < 0.01f || !(T.kind & 4u)) continue;
      // Births lie farther behind the tyre as it goes faster: a dist of 1.5 puts them 2 units
      // back.
      const float back = T.dist + 0.5f;
      const float p[3] = {T.pos[0] - back * T.fwd[0], T.pos[1] + 0.1f - back * T.fwd[1], T.pos[2] - back * T.fwd[2]};
      const float sd[3] = {0.03f, 0.0f, 0.03f};
      nlParticleSetPosV(PTCL_SRC_GRASS, p, sd);
      float v[3];
      for (int k = 0; k < 3; ++k) v[k] = (T.pos[k] - T.old_pos[k]) * 0.97f;
      // The lift must be added before vsd is built, because the vertical spread is 11% of the
      // finished v[1]. At a dist of 0.5 the normal lift is 0.075, against 0.13 in the crash
      // motion.
      v[1] += motion ? 0.13f : 0.12f * T.dist + 0.015f;
      const float vsd[3] = {0.11f * T.dist, 0.11f * v[1], 0.11f * T.dist};
      nlParticleSetVeroV(PTCL_SRC_GRASS, v, vsd);
      nlParticleSetUserData(PTCL_SRC_GRASS, &T);
      nlParticleBorn(nlParticleGetWork(PTCL_SRC_GRASS));
    }
  }
  mxPopMatrix();
}

void efptl_init_grass(_NLpart_base* b, _NLpartsrc* src) {
  _NLpart_rect* p = static_cast<_NLpart_rect*>(b);
  p->flag = kNLPartOn;
  p->func = efptl_ctrl_grass;
  p->color = src->color;
  p->size = 1.0f;
  p->work[kDebrisLife].i = int32_t(Rnd() * 30.0f) + 90;
  AtlasCell(p);
}

void efptl_ctrl_grass(_NLpart_base* b, _NLpartsrc* src) {
  _NLpart_rect* p = static_cast<_NLpart_rect*>(b);
  for (int k = 0; k < 3; ++k) p->pos[k] += p->vero[k];
  p->vero[1] -= ptcl_gravity;
  // Drag on all axes after gravity limits the fall: the vertical speed settles near -0.051 a
  // frame, 19 times ptcl_gravity, so grass floats down where gravel drops.
  for (float& v : p->vero) v *= 0.95f;
  // Below the height of the player's car a falling blade is turned upwards: -0.03 becomes about
  // +0.027.
  if (PlayerPos()[1] > p->pos[1]) p->vero[1] = std::fabs(p->vero[1]) - ptcl_gravity;
  // Grass ends when it reaches the tyre's ground plane or gets more than 10 units from the player.
  if (BelowGround(p->pos, static_cast<const tagCarTireInfo*>(src->user_data)) || Dist(p->pos, PlayerPos()) > 10.0f)
    nlParticleDead(p, src);
}

// ---------------------------------------------------------------------------------------------
// 4. Water spray
// ---------------------------------------------------------------------------------------------

void PtclWaterReq() {
  // Refreshed on each call, ahead of the timer test, so a short touch of water between two bursts
  // is not missed.
  for (int i = 0; i < 4; ++i)
    if (car_tire_info[0][i].kind & 0x400080u) water_counter[i] = 3;
  nlParticleSetColor(PTCL_SRC_WATER, water_color);
  nlParticleSetUserData(PTCL_SRC_WATER, &car_tire_info[0][2]);
  // Spray is born on every fourth tick only. The counters drop in the same rhythm, so a value of 3
  // means three more bursts, not three frames.
  if (GetPowerOnTimer() % 4 != 0) return;
  const float* move = evwork_car[0].move;
  for (int t = 2; t < 4; ++t) {
    const tagCarTireInfo& T = car_tire_info[0][t];
    if (T.dist < 0.01f || water_counter[t] <= 0) continue;
    const float d[3] = {T.pos[0] - T.old_pos[0], T.pos[1] - T.old_pos[1], T.pos[2] - T.old_pos[2]};
    // Cross product of the tyre's movement and the ground normal, which points sideways across the
    // direction of travel.
    float side[3] = {d[1] * T.normal[2] - d[2] * T.normal[1], d[2] * T.normal[0] - d[0] * T.normal[2],
                     d[0] * T.normal[1] - d[1] * T.normal[0]};
    const float len = std::sqrt(Dot(side, side));
    // Scales the side vector to 0.01, with opposite signs for tyres 2 and 3 so that they spray to
    // opposite sides. A length of zero would divide by zero, so the sideways part is dropped then.
    const float scale = len > 0.0f ? (t == 2 ? -0.01f : 0.01f) / len : 0.0f;
    for (float& s : side) s *= scale;
    const float v[3] = {side[0] + move[0] * 0.75f, side[1] + move[1] * 0.75f, side[2] + move[2] * 0.75f};
    const float vsd[3] = {0.01f, 0.01f, 0.01f};
    nlParticleSetVeroV(PTCL_SRC_WATER, v, vsd);
    float p[3] = {T.old_pos[0], T.old_pos[1] + 0.3f, T.old_pos[2]};
    const float sd[3] = {0.01f, 0.01f, 0.01f};
    for (int n = 0; n < 5; ++n) {
      nlParticleSetPosV(PTCL_SRC_WATER, p, sd);
      nlParticleBorn(nlParticleGetWork(PTCL_SRC_WATER));
      // The five births sit at fifths of the path from the old position, which closes the gaps
      // between frames.
      for (int k = 0; k < 3; ++k) p[k] += d[k] / 5.0f;
    }
    water_counter[t] = std::max(0, water_counter[t] - 1);
  }
}

void efptl_init_water(_NLpart_base* b, _NLpartsrc*) {
  _NLpart_quad* p = static_cast<_NLpart_quad*>(b);
  p->flag = kNLPartOn;
  p->func = efptl_ctrl_water;
  for (D3DCOLOR& c : p->color) c = 0xFFFFFFFFu;
  p->size = 0.1f;
  p->work[kWaterLife].i = int32_t(Rnd() * 30.0f) + 30;
  p->tu0 = p->tv0 = 1.0f;
  p->tu1 = p->tv1 = 0.0f;
}

void efptl_ctrl_water(_NLpart_base* b, _NLpartsrc* src) {
  _NLpart_quad* p = static_cast<_NLpart_quad*>(b);
  for (int k = 0; k < 3; ++k) p->pos[k] += p->vero[k];
  p->vero[0] *= 0.99f;
  p->vero[2] *= 0.99f;
  if (BelowGround(p->pos, static_cast<const tagCarTireInfo*>(src->user_data))) {
    nlParticleDead(p, src);
    // The particle has been released, so nothing below may touch it.
    return;
  }
  p->vero[1] -= ptcl_gravity;
  const int32_t life = --p->work[kWaterLife].i;
  // Growth follows the car's current speed, so the whole spray stops growing as soon as the car
  // stands still.
  p->size += 1.0f * evwork_car[0].speed;
  if (life <= 0) nlParticleDead(p, src);
}

// ---------------------------------------------------------------------------------------------
// 5. Roadside puffs
// ---------------------------------------------------------------------------------------------

void PtclMiscReq() {
  // Puffs belong to stage 7, and clearing deb_misc_flag turns them off.
  if (!deb_misc_flag || PtclUniqueStage() != 7) return;
  const tagEVWORK_CAR& car = evwork_car[0];
  const int32_t len = GetNowCourseLength(EV_CAR01);
  // Lets a puff through only on an even course length beyond the previous one, on road 0. A car
  // that stands or goes back makes none, and each even length reached gives at most one.
  if (len % 2 != 0 || int32_t(len & 0xFFFF) <= int32_t(car.old_place.cslen) || car.place.road != 0) return;
  // The puff is placed 20 length units ahead of the car; nothing is placed at or past the end of
  // the course.
  const int32_t L = (len + 20) & 0xFFFF;
  if (L >= GetMaxCsLen(0)) return;
  CS_ROAD_INFO i1 = {}, i0 = {};
  // Copying the car's place keeps its other fields, so the lookup differs only in the length. The
  // centres at L and L - 1 together give the road's direction there.
  OnRoadPlace at = car.place;
  at.cslen = int16_t(L);
  if (!GetCsRoadInfoByCsLen(&i1, &at, car.road_pnum)) return;
  at = car.place;
  at.cslen = int16_t(L - 1);
  if (!GetCsRoadInfoByCsLen(&i0, &at, car.road_pnum)) return;
  const _D3DVECTOR3 c1 = {i1.centre[0], i1.centre[1], i1.centre[2]};
  const _D3DVECTOR3 c0 = {i0.centre[0], i0.centre[1], i0.centre[2]};
  // Lifting p 10 units above the centre makes c1, p and c0 span a vertical plane along the road.
  // The normal of that plane is therefore horizontal and points across the road.
  _D3DVECTOR3 p = {c1.x, c1.y + 10.0f, c1.z};
  _D3DVECTOR3 side = {0.0f, 0.0f, 0.0f};
  mxUnitNormalVectorCCW(&side, &c1, &p, &c0);
  // From -20 up to just under 20 units to either side: a draw of 0 gives -20, a draw of 16384
  // lands on the centre line.
  const float r = (float(std::rand() & 0x7FFF) / 32768.0f - 0.5f) * 40.0f;
  p.x += side.x * r;
  p.y += side.y * r;
  p.z += side.z * r;
  const float pos[3] = {p.x, p.y, p.z};
  // Leaves before any source setting is changed when the point is out of view or no particle is
  // free.
  if (PtclOutOfCamera(pos, 3000.0f) || !nlParticleGetWork(PTCL_SRC_MISC)) return;
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  nlParticleSetPosV(PTCL_SRC_MISC, pos, zero);
  nlParticleSetVeroV(PTCL_SRC_MISC, misc_spd, misc_vsd);
  nlParticleSetFunc(PTCL_SRC_MISC, efptl_init_misc);
  nlParticleBorn(nlParticleGetWork(PTCL_SRC_MISC));
}

void efptl_init_misc(_NLpart_base* b, _NLpartsrc*) {
  _NLpart_quad* p = static_cast<_NLpart_quad*>(b);
  p->size = 15.0f;
  p->flag = kNLPartOn;
  p->func = efptl_ctrl_misc;
  p->work[kMiscLife].i = p->work[kMiscLife0].i = int32_t(Rnd() * 90.0f) + 6000;
  const Light* L = GetLightWorkAddress(1, 0, 0);
  D3DCOLOR c = 0xFF000000u;
  for (int k = 0; k < 3; ++k) {
    // Without a light the factor is 1 and the puff keeps its base grey.
    const float f = L ? std::min(1.0f, std::max(0.0f, L->diffuse[k])) : 1.0f;
    c |= uint32_t(float((misc_kemu_color >> (16 - 8 * k)) & 0xFF) * f) << (16 - 8 * k);
  }
  for (D3DCOLOR& col : p->color) col = c;
  p->tu0 = p->tv0 = 1.0f;
  p->tu1 = p->tv1 = 0.0f;
  for (int k = 0; k < 3; ++k) p->work[kMiscPos0 + k].f = p->pos[k];
  // The distance at birth is the zero point of the fade-in in efptl_ctrl_misc.
  p->work[kMiscDist0].f = Dist(p->pos, evwork_camera.eye);
}

void efptl_ctrl_misc(_NLpart_base* b, _NLpartsrc* src) {
  _NLpart_quad* p = static_cast<_NLpart_quad*>(b);
  p->size += 0.01f;
  for (int k = 0; k < 3; ++k) p->pos[k] += p->vero[k];
  const int32_t life = --p->work[kMiscLife].i;
  // A puff lives at least 6000 frames by its counter, but passing behind the camera ends it at
  // once.
  if (PtclOutOfCamera(p->pos, 3000.0f) || life <= 0) {
    nlParticleDead(p, src);
    return;
  }
  // The puff fades in as the camera nears and out again within 40 units. Born at 240, it has 0.1
  // at a distance of 220 and reaches the cap of 0.2 at 200; on the near side it drops below the
  // cap under 8 units.
  const float d = Dist(p->pos, evwork_camera.eye);
  const float dist0 = p->work[kMiscDist0].f;
  float a;
  if (d < 40.0f)
    a = d / 40.0f;
  else
    a = dist0 - 40.0f != 0.0f ? (dist0 - d) / (dist0 - 40.0f) : 0.0f;
  // Farther from the camera than at its birth the factor goes negative: the puff is hidden.
  const float alpha = std::max(0.0f, std::min(std::min(a * 1.0f, 0.2f), 1.0f));
  const uint32_t byte = uint32_t(alpha * 255.0f);
  // Replaces the alpha alone, so the sunlight tint from birth is kept.
  for (D3DCOLOR& c : p->color) c = (c & 0x00FFFFFFu) | (byte << 24);
}

// ---------------------------------------------------------------------------------------------
// 6. Backfire
// ---------------------------------------------------------------------------------------------

void PtclBackfireReq() {
  // No velocity is needed because efptl_ctrl_backfire places the flame anew in each frame.
  nlParticleSetVero(PTCL_SRC_BACKFIRE, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  nlParticleSetColor(PTCL_SRC_BACKFIRE, backfire_color);
  const tagEVWORK_CAR& car = evwork_car[0];
  const tagPtclCarInfo& ci = car_info[0];
  mxPushLoadMatrix(&car.disp_matrix);
  // Only the player car kinds have exhaust points.
  if (car.kind >= 0 && car.kind < kBackfireKinds && car.spec && ci.shift_state == 1 && ci.old_accel > 254 &&
      ci.rpm > int32_t(9.549296f * CarSpec(car.spec, 75)) - 1000) {
    // Two passes over four init functions make eight flames, two for each combination of exhaust
    // and side. Their random lives make the two of a pair flare at different moments.
    for (int n = 0; n < 2; ++n) {
      for (NLpartfunc f : {efptl_init_backfire, efptl_init_backfire2, efptl_init_backfire_nx, efptl_init_backfire2_nx}) {
        // The init function is a setting of the source, so it has to be switched before each
        // birth.
        nlParticleSetFunc(PTCL_SRC_BACKFIRE, f);
        nlParticleBorn(nlParticleGetWork(PTCL_SRC_BACKFIRE));
      }
    }
    SetSndQueue(0x10064u);
  }
  mxPopMatrix();
}

namespace {

// The flame stores which exhaust and side it belongs to, not a position, because the car moves on
// during its life.
void InitBackfire(_NLpart_base* b, int32_t exhaust, int32_t mirror) {
  _NLpart_quad* p = static_cast<_NLpart_quad*>(b);
  p->flag = kNLPartOn;
  p->func = efptl_ctrl_backfire;
  for (int c = 0; c < 4; ++c) p->color[c] = backfire_color_tbl[c];
  p->size = 0.5f;
  p->work[kBackfireExhaust].i = exhaust;
  p->work[kBackfireMirror].i = mirror;
  // Gives 8 to 17 frames. As just the last 8 are shown, a life of 17 delays the flame by nine
  // frames.
  p->work[kBackfireLife].i = int32_t(float(std::rand() & 0x7FFF) / 32768.0f * 10.0f) + 8;
}

}  // namespace

// An init function takes no extra arguments, so each pairing of exhaust (0 or 1) and side (plain
// or mirrored) needs a wrapper of its own.
void efptl_init_backfire(_NLpart_base* p, _NLpartsrc*) { InitBackfire(p, 0, 0); }
void efptl_init_backfire_nx(_NLpart_base* p, _NLpartsrc*) { InitBackfire(p, 0, 1); }
void efptl_init_backfire2(_NLpart_base* p, _NLpartsrc*) { InitBackfire(p, 1, 0); }
void efptl_init_backfire2_nx(_NLpart_base* p, _NLpartsrc*) { InitBackfire(p, 1, 1); }

void efptl_ctrl_backfire(_NLpart_base* b, _NLpartsrc* src) {
  _NLpart_quad* p = static_cast<_NLpart_quad*>(b);
  const tagEVWORK_CAR& car = evwork_car[0];
  const int32_t life = p->work[kBackfireLife].i;
  const int32_t exhaust = p->work[kBackfireExhaust].i;
  // Checked again on each update because the kind indexes backfire_pos and is read live, not
  // remembered from birth.
  if (car.kind < 0 || car.kind >= kBackfireKinds || exhaust < 0 || exhaust > 1) {
    nlParticleDead(p, src);
    return;
  }
  // The flame shows during its last 8 frames.
  if (life > 8)
    p->flag &= ~kNLPartOn;
  else
    p->flag |= kNLPartOn;
  const float* e = backfire_pos[car.kind][exhaust];
  const _D3DVECTOR3 local = {p->work[kBackfireMirror].i ? -e[0] : e[0], e[1], e[2]};
  _D3DVECTOR3 world;
  // Applying the vibration on top of the display matrix keeps the flame fixed to the shaking body.
  mxPushLoadMatrix(&car.disp_matrix);
  mxMultiMatrix(&car.vibrate_matrix);
  mxCalcPoint(&world, &local);
  mxPopMatrix();
  p->pos[0] = world.x;
  p->pos[1] = world.y;
  p->pos[2] = world.z;
  // An eight-frame strip played backwards.
  p->tu0 = float(life) / 8.0f;
  p->tv0 = 1.0f;
  // Life 8 shows the strip from 0.875 to 1, life 1 shows 0 to 0.125. Both edges use the life
  // before this frame's decrement.
  p->tu1 = float(life - 1) / 8.0f;
  p->tv1 = 0.0f;
  if (--p->work[kBackfireLife].i <= 0) nlParticleDead(p, src);
}

// ---------------------------------------------------------------------------------------------
// 7. Flowers, confetti and gold leaf
// ---------------------------------------------------------------------------------------------

namespace {

bool TableFilled(D3DTexture* const* tbl, int n) {
  for (int i = 0; i < n; ++i)
    if (tbl[i]) return true;
  return false;
}

void FillTable(int32_t src, D3DTexture** tbl, const uint32_t* ids, int n) {
  // Looks the textures up once per scene; if every lookup gave null, the next call tries again.
  if (TableFilled(tbl, n)) return;
  for (int i = 0; i < n; ++i) tbl[i] = get_model_texture(ids[i]);
  nlParticleSetTexTable(src, tbl, n);
}

// Twelve particles falling in front of the camera.
void CelebrationBirths(int32_t src, float z, float vy) {
  // Births are laid out in camera space and taken to the world by the inverse view, so they appear
  // before the camera wherever it looks.
  mxPushLoadMatrix(&evwork_camera.view_inv);
  for (int n = 0; n < 12; ++n) {
    // Heights run from 1.5 down to about -1 around the camera's axis; the width comes from the
    // position spread of 1 below.
    const _D3DVECTOR3 local = {0.0f, 1.5f - Rnd() * 2.5f, z};
    _D3DVECTOR3 world;
    mxCalcPoint(&world, &local);
    nlParticleSetPos(src, world.x, world.y, world.z, 1.0f, 0.0f, 1.0f);
    const _D3DVECTOR3 fall = {0.0f, vy, 0.0f};
    _D3DVECTOR3 v;
    // The fall is turned by the same matrix, so it runs down the screen even when the camera is
    // tilted.
    mxCalcVector(&v, &fall);
    nlParticleSetVero(src, v.x, v.y, v.z, 0.003f, 0.0f, 0.003f);
    nlParticleBorn(nlParticleGetWork(src));
  }
  mxPopMatrix();
}

// Called each frame with the scene test as on. When off it forgets the textures, so the next scene
// looks them up afresh; particles already born are left to finish on their own.
void Celebration(bool on, int32_t src, D3DTexture** tbl, const uint32_t* ids, int n, float z, float vy) {
  if (!on) {
    if (TableFilled(tbl, n)) std::fill(tbl, tbl + n, nullptr);
    return;
  }
  FillTable(src, tbl, ids, n);
  CelebrationBirths(src, z, vy);
}

// Falls below the player's car, or has lived its life.
bool CelebrationOver(_NLpart_texchg* p, _NLpartsrc* src) {
  const tagPtclCarInfo* ci = static_cast<const tagPtclCarInfo*>(src->user_data);
  // The life is counted down here, so each control function must call this exactly once per
  // update. The decrement comes first and is not skipped by the height test, which is left out
  // when the source has no car.
  return --p->life <= 0 || (ci && p->pos[1] < ci->pos[1]);
}

void InitTexchg(_NLpart_base* b, NLpartfunc ctrl, int32_t life, int32_t step, int32_t idx) {
  _NLpart_texchg* p = static_cast<_NLpart_texchg*>(b);
  p->flag = kNLPartOn;
  p->func = ctrl;
  p->life = life;
  p->step = int16_t(step);
  p->tex_idx = int16_t(idx);
}

}  // namespace

void PtclFlowerReq() {
  const bool on = PtclUniqueStage() == 27 && GetCurrentMode() == MODE_GOAL;
  Celebration(on, PTCL_SRC_FLOWER, flower_texadr_tbl, flower_texid_tbl, 6, -3.5f, -0.0075f);
}

void PtclConfettiReq() {
  const bool on = PtclUniqueStage() == 26 && GetCurrentMode() == MODE_GOAL;
  Celebration(on, PTCL_SRC_CONFETTI, confetti_texadr_tbl, confetti_texid_tbl, 24, -3.5f, -0.0075f);
}

void PtclGoldleafReq() {
  // Any other event state returns before Celebration, so the texture table is neither filled nor
  // cleared.
  if (CheckEventOpen(EV_PART_EFC) != 2) return;
  const bool on = GetCurrentMode() == MODE_ENDING;
  Celebration(on, PTCL_SRC_GOLDLEAF, goldleaf_texadr_tbl, goldleaf_texid_tbl, 6, -3.0f, -0.005f);
}

void efptl_init_flower(_NLpart_base* p, _NLpartsrc*) {
  const int32_t life = int32_t(Rnd() * 30.0f) + 100 + 30;
  // Frames per texture change, drawn anew for each flower so that they do not turn in step.
  const int32_t step = int32_t(Rnd() * 8.0f) + 1;
  InitTexchg(p, efptl_ctrl_flower, life, step, 0);
}

void efptl_init_confetti(_NLpart_base* p, _NLpartsrc*) {
  const int32_t life = int32_t(Rnd() * 30.0f) + 130;
  const int32_t step = int32_t(Rnd() * 8.0f) + 4;
  // Draws from 24 up fold back into 0 to 5 (30 becomes 0). The first group of six thus gets 18 of
  // 36 chances, the other three groups 6 each.
  const int32_t k = int32_t(Rnd() * 36.0f);
  InitTexchg(p, efptl_ctrl_confetti, life, step, k < 24 ? k : k % 6);
}

void efptl_init_goldleaf(_NLpart_base* p, _NLpartsrc*) {
  const int32_t life = int32_t(Rnd() * 30.0f) + 130;
  // Here step is how many textures to advance per frame, 1 or 2, not an interval as for flowers
  // and confetti.
  const int32_t step = int32_t(Rnd() * 6.0f / 3.0f) + 1;
  InitTexchg(p, efptl_ctrl_goldleaf, life, step, 0);
}

void efptl_ctrl_flower(_NLpart_base* b, _NLpartsrc* src) {
  _NLpart_texchg* p = static_cast<_NLpart_texchg*>(b);
  for (int k = 0; k < 3; ++k) p->pos[k] += p->vero[k];
  // The step test guards the modulo against zero. With step 4 the texture changes on every fourth
  // update and wraps from 5 to 0.
  if (p->step > 0 && p->life % p->step == 0 && ++p->tex_idx > 5) p->tex_idx = 0;
  if (CelebrationOver(p, src)) nlParticleDead(p, src);
}

// The index steps back by six when it reaches a multiple of six: 11 goes to 12 and returns to 6,
// 23 goes to 24 and returns to 18. It therefore stays inside its group and the table.
void efptl_ctrl_confetti(_NLpart_base* b, _NLpartsrc* src) {
  _NLpart_texchg* p = static_cast<_NLpart_texchg*>(b);
  for (int k = 0; k < 3; ++k) p->pos[k] += p->vero[k];
  // Each confetti cycles through its own group of six.
  if (p->step > 0 && p->life % p->step == 0 && ++p->tex_idx % 6 == 0) p->tex_idx = int16_t(p->tex_idx - 6);
  if (CelebrationOver(p, src)) nlParticleDead(p, src);
}

void efptl_ctrl_goldleaf(_NLpart_base* b, _NLpartsrc* src) {
  _NLpart_texchg* p = static_cast<_NLpart_texchg*>(b);
  for (int k = 0; k < 3; ++k) p->pos[k] += p->vero[k];
  // Subtracting six keeps the remainder: index 5 with step 2 goes to 7 and then to 1.
  p->tex_idx = int16_t(p->tex_idx + p->step);
  while (p->tex_idx > 5) p->tex_idx = int16_t(p->tex_idx - 6);
  if (CelebrationOver(p, src)) nlParticleDead(p, src);
}
