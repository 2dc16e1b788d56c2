// The race benchmark's heavy scene: on top of the stress stage's full object tables
// (testsupport/stress_stage.h), before every frame the load that a crowded race puts on the
// renderer at its limits:
//   - the stage's and the branch's course objects are opened (the play demo leaves them closed);
//   - every traffic slot (events 13 to 32) holds a car: a free slot gets a new car at once, on a
//     lane ahead of the player's car at its speed, so the cars are in view;
//   - the smoke, spark and spray sources are topped up to their buffers' limits around the
//     player's car;
//   - the three tyre-mark queues are full of marks on the road around it;
//   - the scene effects are on: cloud cover, lens flare and shadows (the glow, the sky and the
//     environment cube map run in every race frame).
// The top-ups run outside the measured frame; what the game then does with the cars, particles
// and marks is the frame's own work.
#pragma once

#include <cstdint>

#include "car/car.h"
#include "car/car_work.h"
#include "core/event.h"
#include "course/oso.h"
#include "render/particle.h"
#include "render/xmtset.h"
#include "render/scene_effect.h"
#include "testsupport/traffic_car.h"
#include "traffic/traffic.h"

namespace racestress {

constexpr int kTrafficSlots = 20;
// The traffic cars' model set: the attract demo loads only the rivals' (324).
constexpr int32_t kTrafficModelSet = 14;

// Asks for the traffic model set; TrafficModelsReady says when it is in.
inline void LoadTrafficModels() { LoadXmtsetObjectRequestOpen(kTrafficModelSet, HMM_MAIN); }
// The play demo loads the stage's and the branch's object tables but opens their objects only in
// the versus demos: here they are opened as those do.
inline void OpenCourseObjects() {
  EventOpenOso(0);
  EventOpenOso(1);
}
inline bool TrafficModelsReady() { return GetXmtLoadCondition(kTrafficModelSet) == 1; }
constexpr float kUnitsToKmh = 216.72f;

// A free traffic slot gets a car; cars take the six lanes in turn, from 4 to 30 course lengths
// ahead of the player's car. A car that fell out of that stretch (behind the player or far ahead)
// is closed, and its slot filled again once free.
inline void FillTraffic(const tagEVWORK_CAR& player) {
  static int next = 0;
  for (int slot = 0; slot < kTrafficSlots; ++slot) {
    const EventID ev = EventID(13 + slot);
    const int32_t open = CheckEventOpen(ev);
    if (open == 2) {
      const int32_t ahead = othcarCalcCsLenDiff(&evwork_car[ev - EV_CAR01].place, &player.place);
      if (ahead < -2 || ahead > 40) EventClose(ev);
    }
    if (open != 0) continue;
    testsupport::TrafficCarDesc d;
    d.kind = 10 + next % 14;
    d.colour = int8_t(next % 4);
    d.place = player.place;
    d.place.lane = int8_t(next % 6);
    d.place.cslen = int16_t(player.place.cslen + 4 + (next * 7) % 27);
    d.kmh = player.speed * kUnitsToKmh;
    ++next;
    testsupport::OpenTrafficCar(slot, d);
  }
}

// Births into source n until its buffer is full (or a few more tries than it has records), at
// `at` with a spread of `spread` units, moving at `vero` units a frame.
inline void FillSource(int32_t n, const float* at, float spread, const float* vero) {
  _NLpartsrc& s = nl_part_src[n];
  if (!(s.flag & kNLPartOn) || !s.buff || !s.func) return;
  const _NLpartsrc kept = s;
  nlParticleSetFreq(n, 1.0f);
  nlParticleSetPos(n, at[0], at[1] + 0.3f, at[2], spread, 0.2f, spread);
  nlParticleSetVero(n, vero[0], vero[1], vero[2], 0.02f, 0.02f, 0.02f);
  for (int32_t tries = 0; tries < s.num + 16; ++tries) {
    _NLpart_base* p = nlParticleGetWork(n);
    if (!p) break;
    nlParticleBorn(p);
  }
  s.freq = kept.freq;
  for (int k = 0; k < 3; ++k) {
    s.pos[k] = kept.pos[k];
    s.vero[k] = kept.vero[k];
    s.pos_sd[k] = kept.pos_sd[k];
    s.vero_sd[k] = kept.vero_sd[k];
  }
}

// Smoke and spray from the rear tyres, following the car at three quarters of its speed as the
// effects' own do; sparks from the front ones.
inline void FillParticles(const tagEVWORK_CAR& player) {
  if (!nl_part_src[PTCL_SRC_SMOKE].user_data) nlParticleSetUserData(PTCL_SRC_SMOKE, &car_tire_info[0][0]);
  if (!nl_part_src[PTCL_SRC_WATER].user_data) nlParticleSetUserData(PTCL_SRC_WATER, &car_tire_info[0][2]);
  const float follow[3] = {player.move[0] * 0.75f, player.move[1] * 0.75f + 0.01f, player.move[2] * 0.75f};
  const float spray[3] = {player.move[0] * 0.75f, 0.03f, player.move[2] * 0.75f};
  const float fly[3] = {player.move[0], 0.08f, player.move[2]};
  for (int t = 0; t < 4; ++t) {
    const float* at = car_tire_info[0][t].pos;
    if (t < 2) {
      FillSource(PTCL_SRC_SPARK, at, 0.3f, fly);
    } else {
      FillSource(PTCL_SRC_SMOKE, at, 0.4f, follow);
      FillSource(PTCL_SRC_WATER, at, 0.3f, spray);
    }
  }
}

// Eight strips of 32 marks a queue, two metres a mark, from the car forwards on the road.
inline void FillTyreMarks(const tagEVWORK_CAR& player) {
  const float ground = car_tire_info[0][0].pos[1];
  for (int q = 0; q < kTireMarkQueues; ++q)
    for (int i = 0; i < kTireMarkQuads; ++i) {
      const float x = player.pos[0] - 7.0f + 2.0f * float(i % 8) + 0.5f * float(q);
      const float z = player.pos[2] + 8.0f - 2.0f * float(i / 8);
      tEfcVtx quad[4];
      const float corner[4][2] = {{x, z}, {x + 0.3f, z}, {x + 0.3f, z - 2.0f}, {x, z - 2.0f}};
      for (int v = 0; v < 4; ++v) {
        quad[v].x = corner[v][0];
        quad[v].y = ground + tire_mark_offset;
        quad[v].z = corner[v][1];
        quad[v].color[3] = 128;
        quad[v].u = float(v == 1 || v == 2);
        quad[v].v = float(v >= 2);
      }
      tire_mark_set_quere(quad, q);
    }
}

// The traffic cars and the course objects (stage, branch and quest ranges) running now.
inline void Census(int* cars, int* objects) {
  *cars = *objects = 0;
  for (int e = 13; e < 13 + kTrafficSlots; ++e) *cars += CheckEventOpen(EventID(e)) == 2;
  for (int e = 33; e < 359; ++e) *objects += CheckEventOpen(EventID(e)) == 2;
}

inline void Apply() {
  const tagEVWORK_CAR& player = evwork_car[0];
  FillTraffic(player);
  FillParticles(player);
  FillTyreMarks(player);
  CloudCoverOn();
  RenderShadowOn();
  SetLensFlareSwitch(2);
}

}  // namespace racestress
