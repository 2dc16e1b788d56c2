// The player's tyre marks: per tyre a strip of quads laid on the ground while the tyre slides on
// the road (always on dirt and grass), into three ring queues of 256 quads by surface, the oldest
// overwritten; and the tyre records the effects share (see render/particle.h).
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>

#include "car/car.h"
#include "car/car_work.h"
#include "core/event.h"
#include "render/dx_matrix.h"
#include "render/particle.h"
#include "render/xmtset.h"
#include "render/xstBrg.h"

// Turns the movement of car 0's four tyres into textured quads and draws them. tire_mark_req reads
// each tyre's ground point from car_tire_info, compares it with the last edge kept in
// tire_mark_info, and sends a quad through tire_mark_req_sub to tire_mark_set_quere, which stores
// it in one of the tiremark_info rings. tire_mark_disp then draws the rings whole. tire_mark_init
// has to come first, with the textures loaded, because it fills the rings and looks their textures
// up.
tagCarTireInfo car_tire_info[kTireInfoCars][kTireInfoTyres];
// Bit i asks for a road mark under tyre i; it must be set again before each tire_mark_req, which
// clears it.
uint32_t tiremark_req_flag = 0;

tEfcVtx tire_mark_buff[kTireMarkVertices];
tEfcVtx tire_mark_buff_dirt[kTireMarkVertices];
tEfcVtx tire_mark_buff_grass[kTireMarkVertices];
tTireMarkQueue tiremark_info[kTireMarkQueues] = {
    {0, kTireMarkQuads, tire_mark_buff, nullptr},
    {0, kTireMarkQuads, tire_mark_buff_dirt, nullptr},
    {0, kTireMarkQuads, tire_mark_buff_grass, nullptr},
};
tTireMarkInfo tire_mark_info[kTireMarkStrips];

const float tire_mark_cont_min = 0.2f;
// Opacity of a full mark; as a vertex alpha, 0.5 * 255 = 127.5 is cut to 127.
const float tire_mark_trnsl = 0.5f;
// Lifts the quads above the ground so that the two do not compete at the same depth.
const float tire_mark_offset = 0.05f;

namespace {

const tEfcVtx tire_vtx_default[4];
const uint32_t kTireMarkTexture[kTireMarkQueues] = {0x570000u, 0x570001u, 0x570002u};
bool told_no_texture[kTireMarkQueues];

// Ground kinds: road (its strips follow the smoke's request), dirt and grass (always marked).
constexpr uint32_t kRoadKinds = 0xC02u, kDirtKinds = 0x8004u, kGrassKinds = 0x18u;

using vec::Dist;

// The tyre-mark width of tyre i from the car's specification (front or rear value); a car
// without one lays marks of no width.
float TyreWidth(const tagEVWORK_CAR& car, int i) {
  if (!car.spec) return 0.0f;
  return CarSpec(car.spec, i < 2 ? 40 : 41);
}

void PutVertex(tEfcVtx* v, const float* p, uint8_t alpha, float u, float tv) {
  v->x = p[0];
  v->y = p[1] + tire_mark_offset;
  v->z = p[2];
  v->color[0] = v->color[1] = v->color[2] = 255;
  v->color[3] = alpha;
  v->u = u;
  v->v = tv;
}

}  // namespace

void init_tiremark_buff() {}
void tire_mark_free_quere() {}

// The stored edges keep their old values: with drawing at 0, no quad is laid from them before
// tire_mark_req has replaced them.
void tire_mark_init() {
  tire_mark_init_quere();
  tiremark_req_flag = 0;
  for (tTireMarkInfo& r : tire_mark_info) {
    r.drawing = 0;
    r.v_carry = 0;
    r.alpha = 0;
    r.queue = 0;
  }
}

void tire_mark_init_quere() {
  for (tTireMarkQueue& q : tiremark_info) {
    // tire_mark_disp draws used and unused slots alike, so the whole ring is reset. The write
    // position may stay where it was, as all slots now hold the same quad.
    for (int32_t v = 0; v < kTireMarkVertices; ++v) q.vtx[v] = tire_vtx_default[v & 3];
  }
  for (int q = 0; q < kTireMarkQueues; ++q) {
    D3DTexture* t = get_model_texture(kTireMarkTexture[q]);
    // Kept even when null: tire_mark_disp tests this pointer and does not look the texture up
    // again.
    tiremark_info[q].tex = t;
    if (!t) continue;
    glBindTexture(GL_TEXTURE_2D, t->Lock);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

void tire_mark_set_quere(const tEfcVtx* quad, int32_t queue) {
  if (queue < 0 || queue >= kTireMarkQueues) return;
  tTireMarkQueue& q = tiremark_info[queue];
  // A position outside the ring restarts at 0 before it is used as an index.
  if (q.next < 0 || q.next >= q.max) q.next = 0;
  for (int v = 0; v < 4; ++v) q.vtx[4 * q.next + v] = quad[v];
  // With 256 quads, slot 255 fills vertices 1020 to 1023 and the next quad goes to slot 0.
  if (++q.next >= q.max) q.next = 0;
}

float tire_mark_req_sub(const float (*new_edge)[3], const float (*old_edge)[3], float v_start, float alpha_new,
                        float alpha_old, int32_t queue) {
  const float len = Dist(new_edge[0], old_edge[0]);
  // The texture advances by one for every two units of length. From v_start 0.75, a quad of length
  // 1 ends at 1.25 and 0.25 is returned, so whole repeats do not pile up.
  const float v_end = v_start + len * 0.5f;
  const uint8_t a_new = uint8_t(int32_t(alpha_new * 255.0f)), a_old = uint8_t(int32_t(alpha_old * 255.0f));
  tEfcVtx quad[4];
  PutVertex(&quad[0], new_edge[0], a_new, 0.0f, v_start);
  PutVertex(&quad[1], new_edge[1], a_new, 1.0f, v_start);
  PutVertex(&quad[2], old_edge[1], a_old, 1.0f, v_end);
  PutVertex(&quad[3], old_edge[0], a_old, 0.0f, v_end);
  tire_mark_set_quere(quad, queue);
  return v_end - std::trunc(v_end);
}

void tire_mark_req() {
  const tagEVWORK_CAR& car = evwork_car[0];
  const bool body_shown = ((car.light_flags >> 6) & 3) != 0;
  for (int i = 0; i < 4; ++i) {
    const tagCarTireInfo& T = car_tire_info[0][i];
    tTireMarkInfo& R = tire_mark_info[i];
    const float d = Dist(R.left, T.pos);
    const float a[3] = {T.pos[0] - T.old_pos[0], T.pos[1] - T.old_pos[1], T.pos[2] - T.old_pos[2]};
    // Travel crossed with the ground normal points sideways along the ground. Moving along +z with
    // normal +y gives (-1, 0, 0), so a width of 0.2 puts edge[0] at x - 0.1 and edge[1] at x +
    // 0.1.
    float side[3] = {a[1] * T.normal[2] - a[2] * T.normal[1], a[2] * T.normal[0] - a[0] * T.normal[2],
                     a[0] * T.normal[1] - a[1] * T.normal[0]};
    // A tyre that has not moved has no direction: its edge collapses onto the ground point.
    const float side_len = std::sqrt(side[0] * side[0] + side[1] * side[1] + side[2] * side[2]);
    const float scale = side_len > 0 ? TyreWidth(car, i) * 0.5f / side_len : 0.0f;
    float edge[2][3];
    for (int k = 0; k < 3; ++k) {
      edge[0][k] = T.pos[k] + side[k] * scale;
      edge[1][k] = T.pos[k] - side[k] * scale;
    }
    // The record stays untouched here, so slow movement adds up over several calls until it is
    // long enough for a quad.
    if (d <= tire_mark_cont_min) continue;

    // A ground kind in none of the three groups keeps this queue with no request, which ends a
    // running strip.
    int32_t queue = TIRE_MARK_ROAD;
    bool request = false;
    if (T.kind & kRoadKinds) {
      request = (tiremark_req_flag >> i) & 1u;
    } else if (T.kind & 0xFFFFu & kDirtKinds) {
      queue = TIRE_MARK_DIRT;
      request = true;
    } else if (T.kind & kGrassKinds) {
      queue = TIRE_MARK_GRASS;
      request = true;
    }
    if (!body_shown) request = false;

    const float old_edge[2][3] = {{R.left[0], R.left[1], R.left[2]}, {R.right[0], R.right[1], R.right[2]}};
    float v_carry = d;
    // A change of surface counts as a stop: the old strip is closed in its own queue, and a new
    // one can start at the next step.
    if (request && queue == R.queue) {
      // The first step only records an edge. The quad after it runs from alpha 0 to 0.5, so the
      // strip fades in.
      if (!R.drawing) {
        R.alpha = 0;
        R.drawing = 1;
      } else {
        v_carry = tire_mark_req_sub(edge, old_edge, R.v_carry, tire_mark_trnsl, R.alpha, queue);
        R.alpha = tire_mark_trnsl;
      }
    } else {
      // The closing quad fades to 0 at the new edge and goes to R.queue, the surface the strip was
      // laid on.
      if (R.drawing) v_carry = tire_mark_req_sub(edge, old_edge, R.v_carry, 0.0f, R.alpha, R.queue);
      R.drawing = 0;
      R.alpha = 0;
    }
    for (int k = 0; k < 3; ++k) {
      R.left[k] = edge[0][k];
      R.right[k] = edge[1][k];
    }
    R.queue = queue;
    R.v_carry = v_carry;
  }
  // Cleared for skipped tyres too: a request made during too short a movement is dropped, not
  // saved.
  tiremark_req_flag = 0;
}

void tire_mark_disp() {
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Marks write no depth, so overlapping ones do not block each other through the depth buffer.
  glDepthMask(GL_FALSE);
  // With no buffer bound, the pointers below are read as memory addresses instead of buffer
  // offsets.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glClientActiveTexture(GL_TEXTURE0);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  PushParticleWorld();
  for (int q = 0; q < kTireMarkQueues; ++q) {
    const tTireMarkQueue& Q = tiremark_info[q];
    // Without its texture a queue would be drawn in plain white: it is left out.
    if (!Q.tex) {
      if (!told_no_texture[q])
        std::printf("tire_mark_disp: texture %06x is not loaded; its marks are not drawn\n", kTireMarkTexture[q]);
      told_no_texture[q] = true;
      continue;
    }
    glBindTexture(GL_TEXTURE_2D, Q.tex->Lock);
    glVertexPointer(3, GL_FLOAT, sizeof(tEfcVtx), &Q.vtx[0].x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(tEfcVtx), Q.vtx[0].color);
    glTexCoordPointer(2, GL_FLOAT, sizeof(tEfcVtx), &Q.vtx[0].u);
    glDrawArrays(GL_QUADS, 0, 4 * Q.max);
  }
  // Pairs with PushParticleWorld; both stay outside the loop so that a skipped queue cannot
  // unbalance the stack.
  mxPopMatrix();
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnable(GL_ALPHA_TEST);
}
