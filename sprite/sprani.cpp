// Sprite-animation player: 16 priorities of 64 slots, the SPRANI task, one-off draws.
//
//  1. slots: taking, adding, deleting
//  2. getters and setters
//  3. the task (advance and draw)
//  4. one-off draws and queries
#include <cmath>
#include <cstring>
#include <utility>

#include "core/prj_math.h"
#include "course/course.h"
#include "render/dx_matrix.h"
#include "render/render.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"

// Keeps sprite animations in a fixed table of priorities by slots and plays them in two passes:
// Sprani_Ctrl advances each live slot's frame and Sprani_Disp draws the visible ones, priority by
// priority. Callers hold a plain number, priority times slots per priority plus slot, which the
// adders return and the getters and setters turn back into a node. The put_ and play_ functions
// bypass the table and draw one frame of an animation at once. Both routes share the id lookup,
// the composition drawer and the current colour. Sprani_Init empties the table, so numbers handed
// out before it no longer name their animations.
TAG_sprani_node sprani_list[kSpraniPrio][kSpraniSlots];
// Equals the number of nodes with in_use set in that priority. Ctrl and Disp stop scanning once
// they have met this many, so a count that is too low would leave later slots frozen and undrawn.
int32_t sprani_list_prio_count[kSpraniPrio];
// Where the next search for a free slot starts: one past the slot last tried, or the slot last
// freed, which is therefore reused first.
int32_t sprani_list_last_find[kSpraniPrio];
// Shared by slots and one-off draws. Sprani_Disp overwrites it for each visible slot and does not
// put it back, so the last slot's colour stays in force until something sets another.
D3DCOLOR sprani_current_color = 0xFFFFFFFF;

namespace {

// Only _43 ever changes; it is rewritten with the caller's bias before each use, so nothing
// carries over between draws.
_D3DMATRIX z_bias_mat = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};

void Identity(_D3DMATRIX* m) {
  std::memset(m, 0, sizeof *m);
  m->_11 = m->_22 = m->_33 = m->_44 = 1.0f;
}

void TranslationMatrix(D3DXMATRIX* m, float x, float y, float z) {
  Identity(m);
  m->_41 = x;
  m->_42 = y;
  m->_43 = z;
}

// Splits a number into priority and slot: with 64 slots, 130 is priority 2, slot 2. Only the range
// is checked, so -1 from a failed add gives null, but the number of a freed slot still gives its
// node, which may by then hold another animation.
TAG_sprani_node* Node(long l) {
  if (l < 0 || l >= kSpraniPrio * kSpraniSlots) return nullptr;
  return &sprani_list[l / kSpraniSlots][l % kSpraniSlots];
}

// What an animation id leads to: its set's records and the animation's data.
struct AnimRef {
  tagXSTSET* set = nullptr;
  // Either model and motion are filled or scene and comp are, never both pairs. Later code picks
  // the drawing path by testing which pointers are set.
  AT_ModelData* model = nullptr;
  AT_AnimData* motion = nullptr;
  AET_Scene* scene = nullptr;
  AET_Comp* comp = nullptr;
};

// The high 16 bits of an id choose the set and the low 16 the animation in it: 0x00050003 is
// animation 3 of set 5. A true result guarantees a complete pair, model with motion or scene with
// root composition, so callers need test only one side.
bool Resolve(unsigned long id, AnimRef* r) {
  long set = long(id >> 16);
  uint32_t n = uint32_t(id & 0xFFFF);
  int fmt = SPRANISET_IsAeauth(int32_t(set));
  if (fmt == 0) return false;
  r->set = GetXstset(int32_t(set));
  if (fmt == 1) {
    r->motion = GetSprAnimMotion(set, n);
    r->model = GetSprModel(set, n);
    // A motion without a model of its own number plays on the set's model 0.
    if (!r->model) r->model = GetSprModel(set, 0);
    return r->motion && r->model;
  }
  r->scene = GetSprAnimScene(set, n);
  r->comp = AET_animGetRootComp(r->scene);
  return r->comp != nullptr;
}

// The animation's last frame: the motion's end, or the root composition's end truncated minus 1.
float LastFrame(const TAG_sprani_node& n) {
  if (n.motion) return float(AT_animGetEndFrame(n.motion));
  if (n.comp) return float(long(n.comp->end) - 1);
  return 0.0f;
}

float Fps(const TAG_sprani_node& n) {
  if (n.motion) return AT_animGetFps(n.motion);
  if (n.comp) return n.comp->fps;
  return 0.0f;
}

long add_list(long prio) {
  if (prio < 0 || prio >= kSpraniPrio) return -1;  // the tables have 16 priorities
  if (sprani_list_prio_count[prio] >= kSpraniSlots) return -1;
  // Goes round the priority at most once from the cursor. The cursor moves on before the slot is
  // tested, so a slot just taken is the last to be tried next time.
  for (int tries = 0; tries < kSpraniSlots; ++tries) {
    int slot = sprani_list_last_find[prio];
    sprani_list_last_find[prio] = (slot + 1) % kSpraniSlots;
    TAG_sprani_node& n = sprani_list[prio][slot];
    if (!n.in_use) {
      n.in_use = 1;
      ++sprani_list_prio_count[prio];
      return prio * kSpraniSlots + slot;
    }
  }
  return -1;
}

void FreeSlot(int prio, int slot) {
  TAG_sprani_node& n = sprani_list[prio][slot];
  // The in_use test keeps the count right when a slot is freed twice.
  if (n.in_use && sprani_list_prio_count[prio] > 0) --sprani_list_prio_count[prio];
  n.in_use = 0;
  sprani_list_last_find[prio] = slot;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 1. Slots
// ---------------------------------------------------------------------------------------------

long sprani_add_list_section(unsigned long id, long prio, TAG_sprani_type type, long start,
                             long end) {
  AnimRef r;
  // The id is resolved before a slot is taken, so an unknown animation leaves the table as it was.
  // A full or out-of-range priority gives -1 as well.
  if (!Resolve(id, &r)) return -1;
  long l = add_list(prio);
  if (l < 0) return -1;
  TAG_sprani_node& n = *Node(l);
  n.visible = 1;
  n.id = uint32_t(id);
  n.type = uint32_t(type);
  n.prio = uint32_t(prio);
  n.model = r.model;
  n.motion = r.motion;
  n.set = r.set;
  n.scene = r.scene;
  n.comp = r.comp;
  // A negative start means frame 0 and a negative end means the animation's own end. Start may lie
  // above end; Sprani_Ctrl orders the two before it compares.
  n.start = start < 0 ? 0.0f : float(start);
  if (end >= 0) n.end = float(end);
  else n.end = r.motion ? float(AT_animGetEndFrame(r.motion)) : r.comp->end - 1.0f;
  n.frame = n.start;
  n.rate = 1.0f;
  // 1 means no limit has been reached yet; Sprani_Ctrl changes it to 2 when a loop wraps and 3
  // when a single play stops at a limit.
  n.end_flag = 1;
  n.color = 0xFFFFFFFF;
  Identity(&n.matrix);
  return l;
}

long sprani_add_list(unsigned long id, long prio, TAG_sprani_type type) {
  long l = sprani_add_list_section(id, prio, type, 0, -1);
  // Replaces the end the section call stored, which for a composition may have a fraction: an end
  // of 90.5 gives 89.5 there and 89 here. When the add failed, Node(-1) is null and the -1 is
  // passed on.
  if (TAG_sprani_node* n = Node(l)) n->end = LastFrame(*n);
  return l;
}

long sprani_add_list_LOOP(unsigned long id, long prio, long start, long end) {
  return sprani_add_list_section(id, prio, SPRANI_LOOP, start, end);
}

void sprani_delete_list(long l) {
  if (!Node(l)) return;
  FreeSlot(int(l / kSpraniSlots), int(l % kSpraniSlots));
}

void sprani_delete_all() {
  // A zeroed node is a free one, so clearing is enough. Counts and cursors have to be cleared
  // together with the nodes or the scans would go wrong.
  std::memset(sprani_list, 0, sizeof sprani_list);
  std::memset(sprani_list_prio_count, 0, sizeof sprani_list_prio_count);
  std::memset(sprani_list_last_find, 0, sizeof sprani_list_last_find);
}

// ---------------------------------------------------------------------------------------------
// 2. Getters and setters
// ---------------------------------------------------------------------------------------------

void sprani_set_visible_flag_all(long v) {
  for (auto& row : sprani_list)
    for (TAG_sprani_node& n : row)
      if (n.in_use) n.visible = uint32_t(v);
}
void sprani_set_visible_flag(long l, long v) {
  if (TAG_sprani_node* n = Node(l)) n->visible = uint32_t(v);
}
long sprani_get_visible_flag(long l) { return Node(l) ? long(Node(l)->visible) : 0; }
void sprani_set_play_type(long l, TAG_sprani_type t) {
  if (TAG_sprani_node* n = Node(l)) n->type = uint32_t(t);
}
long sprani_get_play_type(long l) { return Node(l) ? long(Node(l)->type) : -1; }
void sprani_set_matrix(long l, const D3DXMATRIX* m) {
  if (TAG_sprani_node* n = Node(l))
    if (m) n->matrix = *m;
}
D3DXMATRIX* sprani_get_matrix(long l) { return Node(l) ? &Node(l)->matrix : nullptr; }
void sprani_set_play_rate(long l, float rate) {
  if (TAG_sprani_node* n = Node(l)) n->rate = rate;
}
float sprani_get_play_rate(long l) { return Node(l) ? Node(l)->rate : 0.0f; }
void sprani_set_frame(long l, long f) {
  if (TAG_sprani_node* n = Node(l)) n->frame = float(f);
}
float sprani_get_frame(long l) { return Node(l) ? Node(l)->frame : 0.0f; }

// Position as a share of the whole animation, not of the section being played, so it is not the
// inverse of sprani_set_frame_rate. With a section 20 to 60 of an animation whose last frame is
// 80, setting 0.25 gives frame 30, and this returns 0.375.
float sprani_get_frame_rate(long l) {
  TAG_sprani_node* n = Node(l);
  if (!n) return 0.0f;
  float last = LastFrame(*n);
  return last != 0.0f ? n->frame / last : 0.0f;
}

void sprani_set_frame_rate(long l, float r) {
  TAG_sprani_node* n = Node(l);
  if (!n) return;
  float f = n->start + (n->end - n->start) * r;
  // Frame 0 is replaced by 1, so a share of 0 on an animation starting at 0 lands on frame 1. The
  // share itself is not clamped.
  n->frame = f == 0.0f ? 1.0f : f;
}

long sprani_get_end_frame(long l) { return Node(l) ? long(LastFrame(*Node(l))) : 0; }
long sprani_get_end_flag(long l) { return Node(l) ? long(Node(l)->end_flag) : 0; }
unsigned long sprani_get_sprani(long l) { return Node(l) ? Node(l)->id : 0; }
void sprani_set_color(long l, unsigned long c) {
  if (TAG_sprani_node* n = Node(l)) n->color = D3DCOLOR(c);
}

// ---------------------------------------------------------------------------------------------
// 3. The task
// ---------------------------------------------------------------------------------------------

void Sprani_Init(void*) {
  sprani_delete_all();
  sprani_current_color = 0xFFFFFFFF;
}

void Sprani_Ctrl(void*) {
  for (int p = 0; p < kSpraniPrio; ++p) {
    // The count is taken before the scan: a slot freed on the way still counts as visited, so the
    // slots after it are reached this frame.
    const int in_use = sprani_list_prio_count[p];
    int seen = 0;
    for (int i = 0; i < kSpraniSlots && seen < in_use; ++i) {
      TAG_sprani_node& n = sprani_list[p][i];
      if (!n.in_use) continue;
      // Counted before the type is looked at, so a held slot still uses up one of the in_use
      // visits.
      ++seen;
      if (n.type == SPRANI_HOLD) continue;
      // One call stands for a sixtieth of a second: an animation of 30 frames a second at rate 1
      // moves half a frame. A negative rate plays backwards. Visibility is not consulted, so
      // hidden animations keep advancing.
      n.frame += Fps(n) * n.rate * 0.016666668f;
      float lo = n.start, hi = n.end;
      if (lo > hi) std::swap(lo, hi);
      switch (n.type) {
        case SPRANI_LOOP:
          // The overshoot is dropped on a wrap: with limits 0 and 59, frame 59.5 becomes 0, not
          // 0.5. Both limits are tested so that backward play wraps too.
          if (n.frame > hi) n.frame = lo, n.end_flag = 2;
          else if (n.frame < lo) n.frame = hi, n.end_flag = 2;
          break;
        case SPRANI_ONCE:
          // The frame is held at the limit and the slot stays taken until it is deleted. end_flag
          // keeps its 3 even if the frame is set back later.
          if (n.frame > hi) n.frame = hi, n.end_flag = 3;
          else if (n.frame < lo) n.frame = lo, n.end_flag = 3;
          break;
        case SPRANI_ONCE_FREE:
          // The slot goes free in the same pass that crosses the limit, so Sprani_Disp no longer
          // finds it and its number can be handed out again.
          if (n.frame > hi || n.frame < lo) FreeSlot(p, i);
          break;
        default:
          break;
      }
    }
  }
}

namespace {

// Draws a root composition centred on the design screen's (320, 240). `slot` acts about the
// composition's centre; `m` acts last, in the design-screen frame.
void DrawComposition(AET_Comp* comp, float frame, float alpha, long prio, const _D3DMATRIX* slot,
                     float scale, float rot, const _D3DMATRIX* m) {
  float w = float(comp->w), h = float(comp->h);
  sprMaskClearPending();
  sprani_aeauth.depth = 0;
  mxPushMatrix();
  mxUnitMatrix();
  // Puts the composition's top-left corner where its centre falls on (320, 240): a 200 by 100 one
  // starts at (220, 190). The next translation moves the origin to that centre so the slot matrix,
  // or the rotation and scale, pivot there, and the one after them moves it back.
  mxTranslate(320.0f - w / 2, 240.0f - h / 2, 0.0f);
  mxTranslate(w / 2, h / 2, 0.0f);
  if (slot) {
    mxMultiMatrix(slot);
  } else {
    mxRotateZ(rot);
    mxScale(scale, scale, 1.0f);
  }
  mxTranslate(-w / 2, -h / 2, 0.0f);
  // Repeats the rotation and scale just applied in the shared drawing state. With a slot matrix
  // the scale and rot arguments are ignored, so neutral values go in instead of those left by an
  // earlier draw.
  sprani_aeauth.rot = slot ? 0.0f : rot;
  sprani_aeauth.scale_x = sprani_aeauth.scale_y = slot ? 1.0f : scale;
  if (m) mxMultiMatrixRevOrder(m);
  // Layers go from the highest index down to 0, so layer 0 is drawn last.
  if (AET_animCompIsVisible(comp, frame))
    for (int32_t i = comp->layer_count - 1; i >= 0; --i)
      drawLayer(&comp->layers[size_t(i)], frame, alpha, prio);
  mxPopMatrix();
}

}  // namespace

void Sprani_Disp(void*) {
  for (int p = 0; p < kSpraniPrio; ++p) {
    const int in_use = sprani_list_prio_count[p];  // as in Sprani_Ctrl: type-4 slots free here
    int seen = 0;
    for (int i = 0; i < kSpraniSlots && seen < in_use; ++i) {
      TAG_sprani_node& n = sprani_list[p][i];
      if (!n.in_use) continue;
      ++seen;
      if (!n.visible) continue;
      sprani_current_color = n.color;
      if (n.model && n.motion) {
        // The pose is calculated right before the draw because the node only points at its model,
        // which other slots may point at too. Motions take whole frames, while compositions below
        // receive the fraction as well.
        AT_animCalc(n.model, n.motion, int(n.frame));
        put_sprani_sub(n.set, long(n.prio), &n.matrix, n.model->root.Get());
      } else if (n.comp) {
        DrawComposition(n.comp, n.frame, 1.0f, long(n.prio), &n.matrix, 1.0f, 0.0f, nullptr);
      } else {
        continue;  // nothing to draw in this slot; later slots still draw
      }
      // Reached only after a real draw: a hidden slot of this type, or one with nothing to draw,
      // stays taken.
      if (n.type == SPRANI_DRAW_FREE) FreeSlot(p, i);
    }
  }
}

void Sprani_Dest(void*) {}

// ---------------------------------------------------------------------------------------------
// 4. One-off draws and queries
// ---------------------------------------------------------------------------------------------

namespace {
bool s_record_on = false;
std::vector<SpraniDrawRecord> s_recorded;
}  // namespace

// Clears the list when switching off as well as on, so read the records before stopping.
void sprani_record_draws(bool on) {
  s_record_on = on;
  s_recorded.clear();
}
const std::vector<SpraniDrawRecord>& sprani_recorded_draws() { return s_recorded; }
void sprani_clear_recorded_draws() { s_recorded.clear(); }

void put_sprani_frame_sub(unsigned long id, long prio, const D3DXMATRIX* m, long frame, float alpha,
                          float scale, float rot) {
  // Recorded and logged before the id is resolved, so a draw with an unknown id appears too. The
  // position is the matrix's translation, or 0, 0 without a matrix.
  if (s_record_on) s_recorded.push_back({id, prio, m ? m->_41 : 0.0f, m ? m->_42 : 0.0f, frame, alpha});
  sprLogDraw({uint32_t(id), 1, int32_t(frame), m ? m->_41 : 0.0f, m ? m->_42 : 0.0f, int32_t(prio),
              sprani_current_color, alpha, 0});
  AnimRef r;
  if (!Resolve(id, &r)) return;
  // This path does not use alpha, scale or rot; they affect compositions only.
  if (r.model && r.motion) {
    if (!r.model->root.Get()) return;
    AT_animCalc(r.model, r.motion, int(frame));
    put_sprani_sub(r.set, prio, m, r.model->root.Get());
    return;
  }
  DrawComposition(r.comp, float(frame), alpha, prio, nullptr, scale, rot, m);
}

void put_sprani(unsigned long id, long prio, const D3DXMATRIX* m) {
  put_sprani_frame(id, prio, m, 1);
}
void put_sprani_frame(unsigned long id, long prio, const D3DXMATRIX* m, long frame) {
  put_sprani_frame_sub(id, prio, m, frame, 1.0f, 1.0f, 0.0f);
}
void put_sprani_alpha(unsigned long id, long prio, const D3DXMATRIX* m, float alpha) {
  put_sprani_frame_sub(id, prio, m, 1, alpha, 1.0f, 0.0f);
}
void put_sprani_frame_alpha(unsigned long id, long prio, const D3DXMATRIX* m, long frame,
                            float alpha) {
  put_sprani_frame_sub(id, prio, m, frame, alpha, 1.0f, 0.0f);
}
void put_sprani_frame_scale(unsigned long id, long prio, const D3DXMATRIX* m, long frame,
                            float scale) {
  put_sprani_frame_sub(id, prio, m, frame, 1.0f, scale, 0.0f);
}
void put_sprani_frame_scale_rot(unsigned long id, long prio, const D3DXMATRIX* m, long frame,
                                float scale, float rot) {
  put_sprani_frame_sub(id, prio, m, frame, 1.0f, scale, rot);
}

void put_sprani3d_frame_sub(unsigned long id, const D3DXMATRIX* m, long frame, float alpha,
                            float scale, float rot) {
  AnimRef r;
  if (!Resolve(id, &r) || !r.comp) return;
  // Raised only for this draw. Both early returns come before it, so the flag cannot stay set and
  // turn later 2D draws into 3D ones.
  sprani_aeauth.flag_3d = 1;
  DrawComposition(r.comp, float(frame), alpha, 0, nullptr, scale, rot, m);
  sprani_aeauth.flag_3d = 0;
}

void put_sprani3d_frame_scale_rot(unsigned long id, const D3DXMATRIX* m, long frame, float scale,
                                  float rot) {
  put_sprani3d_frame_sub(id, m, frame, 1.0f, scale, rot);
}

void sprani_play_ae_auth(unsigned long id, float x, float y, long prio, long frame) {
  D3DXMATRIX t;
  TranslationMatrix(&t, x, y, 0.0f);
  put_sprani_frame(id, prio, &t, frame);
}

void sprani_play_ae_auth_alpha(unsigned long id, float x, float y, long prio, long frame,
                               float alpha) {
  D3DXMATRIX t;
  TranslationMatrix(&t, x, y, 0.0f);
  put_sprani_frame_alpha(id, prio, &t, frame, alpha);
}

namespace {
float CameraPoint(const D3DVECTOR3* pos, _D3DVECTOR3* out) {
  // The camera's view matrix has to be on top of the stack while Calc3D2D runs; the pop restores
  // the caller's matrix.
  mxPushLoadMatrix(&evwork_camera.view);
  float s = Calc3D2D(evwork_camera.proj_scale, pos, out);
  mxPopMatrix();
  return s;
}
}  // namespace

void sprani_play_ae_auth_3dpos_scale(unsigned long id, D3DVECTOR3* pos, long prio, long frame,
                                     float scale) {
  if (!pos) return;
  _D3DVECTOR3 q{};
  CameraPoint(pos, &q);
  D3DXMATRIX t;
  // The projected point is used as an offset from the screen centre, where compositions are
  // already placed. Its y is negated because it grows upward while the design screen's grows
  // downward. The scale is the caller's and does not change with distance.
  TranslationMatrix(&t, q.x, -q.y, 0.0f);
  put_sprani_frame_sub(id, prio, &t, frame, 1.0f, scale, 0.0f);
}

void sprani_play_ae_auth_3dpos_pers(unsigned long id, D3DVECTOR3* pos, long depth, long frame,
                                    float size, float bias) {
  if (!pos) return;
  _D3DVECTOR3 q{};
  CameraPoint(pos, &q);
  // Points in front of the camera have negative z, so -q.z is the distance; anything nearer than
  // the near plane is not drawn.
  if (evwork_camera.near_dist > -q.z) return;
  float d = evwork_camera.proj_scale;
  // Size shrinks with distance: size 1, a projection scale of 640 and a distance of 20 give 640 /
  // 20 / 32 = 1. The test avoids dividing by a z of practically zero.
  float scale = std::fabs(q.z) < 1.1920929e-07f ? 0.0f : size * d / -q.z * 0.03125f;
  float z = 0.0f;
  // A negative depth asks for a real depth value, so the scene can be compared with it; otherwise,
  // or when there is no projection matrix, z stays 0.
  if (depth < 0) {
    z_bias_mat._43 = bias;
    _D3DMATRIX pm;
    const _D3DMATRIX* proj = vsGetTransform(1);
    if (proj) {
      _D3DMATRIX mm;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          // Projection times bias matrix, for row vectors. The bias is multiplied by w and then
          // divided by it again in the transform, so it shifts the final depth by the same amount
          // at every distance.
          mm.m[i][j] = 0;
          for (int k = 0; k < 4; ++k) mm.m[i][j] += proj->m[i][k] * z_bias_mat.m[k][j];
        }
      pm = mm;
      _D3DVECTOR3 v = q, o;
      D3DXVec3TransformCoord(&o, &v, &pm);
      z = o.z;
    }
  }
  D3DXMATRIX t;
  TranslationMatrix(&t, q.x, -q.y, z);
  put_sprani3d_frame_sub(id, &t, frame, 1.0f, scale, 0.0f);
}

// Half the composition's width and height, the distance from its centre to its edges. Motion
// animations have no such size and give -1, with the outputs left untouched.
long sprani_get_size(unsigned long id, float* half_w, float* half_h) {
  AnimRef r;
  if (!Resolve(id, &r) || !r.comp) return -1;
  if (half_w) *half_w = r.comp->w * 0.5f;
  if (half_h) *half_h = r.comp->h * 0.5f;
  return 0;
}

// The stored end is exclusive: 0 and 60 come back as 0 and 59. For an unknown id or a motion
// animation nothing is written, so callers should set both values beforehand.
void sprani_get_frame_by_anidef(unsigned long id, long* start, long* end) {
  AnimRef r;
  if (!Resolve(id, &r) || !r.comp) return;
  if (start) *start = long(r.comp->start);
  if (end) *end = long(r.comp->end) - 1;
}

// Returns the previous colour so a caller can put it back after its own draws; the one-off draws
// here never change it themselves.
unsigned long sprani_set_current_color(unsigned long c) {
  unsigned long old = sprani_current_color;
  sprani_current_color = D3DCOLOR(c);
  return old;
}
