// Model draw queues and culling.
//
// Sections:
//   1. tables, queues and module state
//   2. start-up and the detail level
//   3. culling (sphere test, level of detail, the walk, matrix sharing)
//   4. draw calls and batches
//   5. drawing queues and entries
//   6. bare geometry for visibility tests
//   7. object services
#include "render/draw_queue.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/prj_math.h"
#include "course/course.h"
#include "platform/gl/nvgl.h"
#include "render/dx_blend.h"
#include "render/dx_draw.h"
#include "render/dx_material.h"
#include "render/dx_matrix.h"
#include "render/glVertexShader.h"
#include "render/morph.h"
#include "render/vs_const.h"
#include "render/vs_select.h"
#include "render/xmt_format.h"
#include "render/xmtset.h"

// ---------------------------------------------------------------------------------------------
// 1. Tables, queues and module state
// ---------------------------------------------------------------------------------------------

const uint32_t primitiveType[10] = {GL_POINTS,         GL_LINES,          GL_LINE_LOOP, GL_LINE_STRIP,
                                    GL_TRIANGLES,      GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS,
                                    GL_QUAD_STRIP,     GL_POLYGON};
// Indexed by the low two bits of a declaration token's type. The index is also the shift for the
// component's size: 1 << 0 for a byte, 1 << 1 for a short, 1 << 2 for a float. The order must stay
// as it is.
const uint32_t vTypeTbl[4] = {GL_UNSIGNED_BYTE, GL_SHORT, GL_FLOAT, 0};
// From a declaration's register number to the vertex attribute. Register 8 goes to attribute 12
// and registers 9 to 12 move down by one. No two registers share an attribute, so one array cannot
// overwrite another's pointer.
const uint8_t convertRegNo[16] = {0, 1, 2, 3, 4, 5, 6, 7, 12, 8, 9, 10, 11, 13, 14, 15};

namespace {

// One changed material alpha: where it lives and what it was before DrawObjectAlpha_Internal wrote
// over it.
struct AlphaSave {
  float* address;
  float saved;
};

alignas(16) _D3DMATRIX s_ImmMatrices[kImmDrawCapacity];
alignas(16) _D3DMATRIX s_AftMatrices[kAftDrawCapacity];
TDrawEntry s_ImmEntries[kImmDrawCapacity];
TDrawEntry s_AftEntries[kAftDrawCapacity];
// Sorting moves these pointers, not the entries, so an entry keeps its address while it is queued.
TDrawEntry* s_ImmSort[kImmDrawCapacity];
TDrawEntry* s_AftSort[kAftDrawCapacity];

TDrawBuffer s_ImmDrawBuffer = {0, kImmDrawCapacity, s_ImmEntries, s_ImmSort, 0, kImmDrawCapacity, s_ImmMatrices};
TDrawBuffer s_AftDrawBuffer = {0, kAftDrawCapacity, s_AftEntries, s_AftSort, 0, kAftDrawCapacity, s_AftMatrices};

// A node is culled when its size level reaches this number. Each step halves the size: at 7, a
// sphere whose radius covers less than 1/64 of the half screen height is dropped.
int st_DetailCulling = 7;
int s_DetailStack[kDetailStackCapacity];
int s_DetailStackCount = 0;

// 1: each draw call flushes the immediate queue before it returns. 0: draws pile up until
// End_DrawObject.
int drawobj_single_mode = 1;
AlphaSave alpha_buff[kAlphaBuffCapacity];
int alpha_buff_count = 0;
float tweening_weight = 0;

// The buffer names last bound while a queue draws, so that binding the same one again costs no GL
// call.
GLuint st_VBOVtx = 0;
GLuint st_VBOIdx = 0;
bool st_attribArrayFlag[16];
// The pointer each attribute array was last given while a queue draws (buffer, components, type,
// stride, offset): a group whose arrays are where the last group's were sets none of them again.
// Forgotten at every queue's start and end, since other drawing sets pointers in between.
struct AttribPointer {
  GLuint buffer;
  GLint comps;
  GLenum type;
  GLsizei stride;
  uintptr_t offset;
  // False when the pointer GL holds is not known; the next group then sets it whatever the other
  // fields say.
  bool set;
};
AttribPointer st_attribPointer[16];

// Each overflow is told once; the draw that does not fit is dropped.
bool s_told_entries[2];
// One flag for each queue, picked by QueueNo, so a full immediate queue does not silence the
// message of the deferred one.
bool s_told_matrices[2];
bool s_told_alpha;
bool s_told_detail_push;
bool s_told_detail_pop;

int QueueNo(const TDrawBuffer* q) { return q == &s_ImmDrawBuffer ? 0 : 1; }
const char* QueueName(const TDrawBuffer* q) { return q == &s_ImmDrawBuffer ? "immediate" : "deferred"; }

void TellOnce(bool* told, const char* text, const TDrawBuffer* q, int capacity) {
  if (*told) return;
  *told = true;
  std::printf("## draw queue %s: %s full (%d), further models are dropped\n", QueueName(q), text, capacity);
}

}  // namespace

TDrawBuffer* GetImmDrawBuffer() { return &s_ImmDrawBuffer; }
TDrawBuffer* GetAftDrawBuffer() { return &s_AftDrawBuffer; }
int GetDrawObjSingleMode() { return drawobj_single_mode; }

// ---------------------------------------------------------------------------------------------
// 2. Start-up and the detail level
// ---------------------------------------------------------------------------------------------

namespace {
// Wipes the storage as well as the counts, for start-up. Between draws EmptyQueue resets the
// counts alone.
void ClearQueue(TDrawBuffer* q) {
  std::memset(q->entries, 0, sizeof(TDrawEntry) * q->capacity);
  std::memset(q->sort, 0, sizeof(TDrawEntry*) * q->capacity);
  std::memset(q->matrices, 0, sizeof(_D3DMATRIX) * q->matrix_capacity);
  q->count = 0;
  q->matrix_count = 0;
}
}  // namespace

void InitRender() {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  glEnable(GL_COLOR_MATERIAL);
  glFrontFace(GL_CCW);
  glCullFace(GL_BACK);
  glEnable(GL_ALPHA_TEST);
  // Fragments with alpha 0 are thrown away and leave no depth either.
  glAlphaFunc(GL_GREATER, 0.0f);
  glDisable(GL_STENCIL_TEST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glEnable(GL_POLYGON_OFFSET_LINE);
  glEnable(GL_POLYGON_OFFSET_POINT);
  SetDefaultAlphaState();
  ApplyAlphaRenderState(AC_OPAQUE);
  glEnable(GL_VERTEX_PROGRAM_TWO_SIDE_ARB);
  vsInitVertexShader();
  ClearQueue(&s_ImmDrawBuffer);
  ClearQueue(&s_AftDrawBuffer);
  std::memset(alpha_buff, 0, sizeof(alpha_buff));
  alpha_buff_count = 0;
  drawobj_single_mode = 1;
  InitObjectMaterial();
  s_DetailStackCount = 0;
  InitShadowProjection();
  // Programs stay off outside a queue's drawing; DrawStoredModel_Internal and
  // PutVisibilityTestModel turn on what they need and turn it off again.
  glDisable(GL_VERTEX_PROGRAM_ARB);
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  st_VBOVtx = st_VBOIdx = 0;
  std::memset(st_attribArrayFlag, 0, sizeof(st_attribArrayFlag));
}

void SetDetailCulling(int level) { st_DetailCulling = level; }
int GetDetailCulling() { return st_DetailCulling; }

// Every push needs its pop. On a full stack the current level stays in force and nothing is
// stored.
void PushDetailCulling() {
  if (s_DetailStackCount >= kDetailStackCapacity) {
    if (!s_told_detail_push) std::printf("## detail-culling stack full (%d), level not saved\n", kDetailStackCapacity);
    s_told_detail_push = true;
    return;
  }
  s_DetailStack[s_DetailStackCount++] = st_DetailCulling;
}

void PopDetailCulling() {
  if (s_DetailStackCount <= 0) {
    if (!s_told_detail_pop) std::printf("## detail-culling stack empty, nothing restored\n");
    s_told_detail_pop = true;
    return;
  }
  st_DetailCulling = s_DetailStack[--s_DetailStackCount];
}

// ---------------------------------------------------------------------------------------------
// 3. Culling
// ---------------------------------------------------------------------------------------------

int CheckCulling(const CullingNode* node, _D3DVECTOR3* viewpos, int32_t* lod) {
  // Takes the node's bounding sphere through the current matrix and the view, then tests it
  // against the view volume and the detail level. Returns 0 when culled, and then leaves viewpos
  // and lod unwritten; returns 1 with both filled in.
  const _D3DMATRIX& c = *info_stack.current;
  _D3DVECTOR3 centre;
  float r;
  // With no rotation or scale the centre just moves by the translation and the radius holds. The
  // compare is exact, so a nearly identical matrix takes the full path below.
  const bool identity = c._11 == 1 && c._12 == 0 && c._13 == 0 && c._21 == 0 && c._22 == 1 && c._23 == 0 &&
                        c._31 == 0 && c._32 == 0 && c._33 == 1;
  if (identity) {
    centre = {node->center.x + c._41, node->center.y + c._42, node->center.z + c._43};
    r = node->radius;
  } else {
    // 1 over the square root of 3: v is the unit diagonal (1,1,1)/sqrt(3) after the matrix, and
    // its length is the scale given to the radius. With a uniform scale of 2 each part is 1.1547,
    // the length is 2, and a radius of 5 becomes 10.
    const float k = 0.57735026f;
    float v[3];
    for (int j = 0; j < 3; ++j) v[j] = k * (c.m[0][j] + c.m[1][j] + c.m[2][j]);
    r = node->radius * std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const _D3DVECTOR3& p = node->center;
    centre = {p.x * c._11 + p.y * c._21 + p.z * c._31 + c._41, p.x * c._12 + p.y * c._22 + p.z * c._32 + c._42,
              p.x * c._13 + p.y * c._23 + p.z * c._33 + c._43};
  }
  // From here on in view space, where the camera looks down -z: what lies ahead has a negative z.
  const _D3DMATRIX& v = *vsGetTransform(VSM_VIEW);
  const float x = centre.x * v._11 + centre.y * v._21 + centre.z * v._31 + v._41;
  const float y = centre.x * v._12 + centre.y * v._22 + centre.z * v._32 + v._42;
  const float z = centre.x * v._13 + centre.y * v._23 + centre.z * v._33 + v._43;

  const ViewingVolume* vv = getViewingVolume();
  // A sphere is dropped only when it lies wholly outside one plane; one that touches the volume is
  // kept. The side planes pass through the eye, so they have no constant term, and comparing with
  // r needs outward normals of unit length.
  if (z - r > -vv->znear) return 0;
  if (x * vv->plane_right.a + z * vv->plane_right.c > r) return 0;
  if (x * vv->plane_left.a + z * vv->plane_left.c > r) return 0;
  if (y * vv->plane_bottom.b + z * vv->plane_bottom.c > r) return 0;
  if (y * vv->plane_top.b + z * vv->plane_top.c > r) return 0;
  if (-vv->zfar > z + r) return 0;

  int level;
  if (z == 0) {
    // The centre lies in the eye's own plane, where the division below is impossible. The very low
    // level makes the sphere count as huge.
    level = -126;
  } else {
    // The radius as a share of the half screen height. Its float exponent gives the level without
    // a logarithm: r 1, znear 1, top 0.5 and z -100 make 0.02, whose stored exponent is 121, so
    // the level is 127 - 121 = 6. The mask drops the sign bit, so a centre behind the eye is
    // measured by its distance too.
    const float q = r * vv->znear / (-z) / vv->top;
    uint32_t bits;
    std::memcpy(&bits, &q, sizeof(bits));
    level = 127 - static_cast<int>((bits >> 23) & 0xFF);
  }
  if (level >= st_DetailCulling) return 0;
  int32_t l = 0;
  if (node->flags & M_CA_LOD) {
    // Smaller on screen means a higher index into index_model. With offset_lod 2, level 4 picks 1
    // and level 6 picks 3; the clamp keeps the index within 0 to 3.
    l = level - node->offset_lod - 1;
    if (l < 0) l = 0;
    if (l > 3) l = 3;
  }
  *lod = l;
  *viewpos = {x, y, z};
  return 1;
}

namespace {

// The matrix of the entry being queued: the current matrix, written once per change.
_D3DMATRIX* GetPutModelMatrix(DrawObjArg* arg) {
  TDrawBuffer* q = arg->queue;
  TDrawEntry& e = arg->entry;
  // Nodes under the same matrix share one slot, which saves matrix area and lets DrawEntry see
  // that the world has not changed.
  if (!arg->matrix_changed) return e.matrices;
  if (e.matrix_count > 1) {
    arg->matrix_changed = 0;
    std::memcpy(e.matrices, info_stack.current, sizeof(_D3DMATRIX));
    e.matrix_count = 1;
    return e.matrices;
  }
  // With no room the caller drops the model. matrix_changed stays set, so a later node cannot pick
  // up a slot that holds another matrix.
  if (q->matrix_count >= q->matrix_capacity) {
    TellOnce(&s_told_matrices[QueueNo(q)], "matrix area", q, q->matrix_capacity);
    return nullptr;
  }
  arg->matrix_changed = 0;
  _D3DMATRIX* slot = &q->matrices[q->matrix_count++];
  std::memcpy(slot, info_stack.current, sizeof(_D3DMATRIX));
  // arg->entry is the pattern the next entries are copied from, so they inherit this slot until
  // the matrix changes again.
  e.matrices = slot;
  return slot;
}

// Turns the current matrix about the vertical so that r points along the line from the look point
// to the eye, both flattened to the ground plane. The cross product gives the axis and sine, the
// dot product the cosine: r (0,0,1) and f (1,0,0) give axis (0,1,0), sine 1, cosine 0. Only f is
// normalized here, so r should have unit length on the ground plane.
void TurnToCamera(const _D3DVECTOR3& r_in) {
  _D3DVECTOR3 r = {r_in.x, 0, r_in.z};
  _D3DVECTOR3 f = {evwork_camera.eye[0] - evwork_camera.look[0], 0, evwork_camera.eye[2] - evwork_camera.look[2]};
  const float fl = std::sqrt(f.x * f.x + f.z * f.z);
  // A camera looking straight up or down has no heading; f stays zero and no turn is made.
  if (fl > 0) {
    f.x /= fl;
    f.z /= fl;
  }
  _D3DVECTOR3 axis = {r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x};
  const float a2 = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
  const float dot = r.x * f.x + r.y * f.y + r.z * f.z;
  // Nearly parallel vectors give no usable axis. If they point the same way nothing is needed; if
  // they are opposed, the branch below makes a half turn about the vertical.
  if (a2 >= 1.1920929e-7f) {
    const float a = std::sqrt(a2);
    _D3DVECTOR3 n = {axis.x / a, axis.y / a, axis.z / a};
    mxRotateAxeSC(&n, a, dot);
  } else if (dot < 0) {
    const _D3DVECTOR3 up = {0, 1, 0};
    mxRotateAxeSC(&up, 0, -1);
  }
}

// Walks the culling tree from one node: pushes its matrix, tests its sphere, queues the model for
// its level of detail, then goes into its children and on to its siblings. The children of a
// culled node are not visited, so a parent's sphere must enclose them.
void CalcCulling(DrawObjArg* arg, int32_t index, bool walk_siblings, int depth) {
  XMTOBJECT* obj = arg->entry.object;
  const int32_t num_nodes = xmtNumCullNodes(obj->header);
  const int32_t num_matrices = xmtNumMatrices(obj->header);
  // The mounted tree has its links checked; the depth bound only guards a cycle.
  for (int guard = 0; index >= 0 && index < num_nodes && guard < num_nodes && depth < 64; ++guard) {
    CullingNode* node = &obj->cull_nodes[index];
    // The level is saved around each node so that the M_CA_CULL_FAR setting reaches the node and
    // its children but not its siblings.
    PushDetailCulling();
    if (node->flags & M_CA_CULL_FAR) st_DetailCulling = 7;
    bool pushed = false;
    // A node without a matrix of its own stays under its parent's.
    if (node->index_matrix >= 0 && node->index_matrix < num_matrices && obj->matrices) {
      const _D3DMATRIX& c = *info_stack.current;
      // The parent's third row, copied before the push because current changes with it.
      const _D3DVECTOR3 r = {c._31, c._32, c._33};
      mxPushMultiMatrix(&obj->matrices[node->index_matrix]);
      pushed = true;
      arg->matrix_changed = 1;
      if (node->flags & M_CA_BILLBOARD) TurnToCamera(r);
    }
    _D3DVECTOR3 viewpos;
    int32_t lod = 0;
    if (CheckCulling(node, &viewpos, &lod)) {
      const int32_t model = node->index_model[lod];
      // -1 means there is nothing to draw at this level of detail; the children are still walked.
      if (model != -1) {
        TDrawBuffer* q = arg->queue;
        // Checked before the matrix is asked for, so a dropped model takes no matrix slot.
        if (q->count >= q->capacity) {
          TellOnce(&s_told_entries[QueueNo(q)], "entries", q, q->capacity);
        } else if (_D3DMATRIX* m = GetPutModelMatrix(arg)) {
          TDrawEntry* e = &q->entries[q->count];
          *e = arg->entry;
          e->node = node;
          e->model = &obj->models[model];
          // Smaller (more negative) is farther from the camera.
          e->sort_key = viewpos.z;
          e->matrices = m;
          q->sort[q->count++] = e;
        }
      }
      if (node->index_child >= 0) CalcCulling(arg, node->index_child, true, depth + 1);
    }
    if (pushed) {
      mxPopMatrix();
      // The pattern entry may still hold this node's slot; the next sibling is back under the
      // parent's matrix and needs it written afresh.
      arg->matrix_changed = 1;
    }
    PopDetailCulling();
    if (!walk_siblings) break;
    index = node->index_sibling;
  }
}

// Without a list the whole tree is walked from node 0. With one, each listed node is walked with
// its children but not its siblings, and straight under the current matrix: its parents' matrices
// are not applied.
void WalkObject(DrawObjArg* arg, const int32_t* nodes) {
  if (!nodes) {
    CalcCulling(arg, 0, true, 0);
    return;
  }
  const int32_t num_nodes = xmtNumCullNodes(arg->entry.object->header);
  // The list ends at -1. The bound stops a list that lacks its end mark: for 10 nodes at most 56
  // entries are read. Numbers outside the tree are skipped.
  for (int i = 0; i < num_nodes * 4 + 16 && nodes[i] != -1; ++i) {
    arg->node_index = i;
    if (nodes[i] >= 0 && nodes[i] < num_nodes) CalcCulling(arg, nodes[i], false, 0);
  }
}

// Fills the argument that the walk copies its entries from. On false, arg is left uninitialized
// and must not be used.
bool StartArg(DrawObjArg* arg, uint32_t id, int immediate, const uint32_t* const* textures, int32_t variant) {
  XMTSET* set = nullptr;
  XMTOBJECT* obj = GetXmtObject(id, &set);
  if (!obj || !obj->cull_nodes || xmtNumCullNodes(obj->header) <= 0) return false;
  std::memset(arg, 0, sizeof(*arg));
  arg->entry.set = set;
  arg->entry.object = obj;
  arg->entry.matrix_count = 1;
  arg->entry.textures = variant > 0 ? textures : nullptr;
  arg->entry.variant = variant;
  arg->entry.id = id;
  arg->queue = immediate ? &s_ImmDrawBuffer : &s_AftDrawBuffer;
  // Makes the first queued model write its matrix, since the pattern has no slot yet.
  arg->matrix_changed = 1;
  return true;
}

void EmptyQueue(TDrawBuffer* q) {
  q->count = 0;
  q->matrix_count = 0;
}

// Undone last to first, because one alpha may be saved twice in a batch. Saved as 1.0 and set to
// 0.5, then saved as 0.5 and set to 0.2, it goes back to 0.5 and finally to 1.0.
void RestoreAlphas() {
  while (alpha_buff_count > 0) {
    --alpha_buff_count;
    *alpha_buff[alpha_buff_count].address = alpha_buff[alpha_buff_count].saved;
  }
}

void FlushImmediate() {
  // Drawn before the alphas go back, since entries point at the object and its material colours
  // are not copied into them. This queue is not sorted; models stay in the order they were queued.
  DrawStoredModel_Internal(&s_ImmDrawBuffer);
  RestoreAlphas();
  EmptyQueue(&s_ImmDrawBuffer);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 4. Draw calls and batches
// ---------------------------------------------------------------------------------------------

void Begin_DrawObject() { drawobj_single_mode = 0; }

void End_DrawObject() {
  FlushImmediate();
  drawobj_single_mode = 1;
}

// Draws the batch without emptying it, so the same models can be drawn again. End_DrawObject draws
// them once more and clears them.
void Multiple_DrawObject() { DrawStoredModel_Internal(&s_ImmDrawBuffer); }

void SetTweeningWeight(float w) { tweening_weight = w; }

void DrawObject_Internal(uint32_t id, int immediate, const int32_t* nodes, const uint32_t* const* textures,
                         int32_t variant, int mirrored) {
  DrawObjArg arg;
  if (!StartArg(&arg, id, immediate, textures, variant)) return;
  // Bit 0 makes PutModel swap the front face, since mirroring reverses the winding.
  arg.entry.flags = mirrored ? 1u : 0u;
  arg.nodes = nodes;
  WalkObject(&arg, nodes);
  // Touches the immediate queue alone; deferred models wait for DrawStoredModel_Execute.
  if (drawobj_single_mode) FlushImmediate();
}

void DrawObjectTweening_Internal(uint32_t id, uint32_t id2, int immediate, const uint32_t* const* textures,
                                 int32_t variant) {
  XMTOBJECT* obj2 = GetXmtObject(id2);
  DrawObjArg arg;
  if (!obj2 || !StartArg(&arg, id, immediate, textures, variant)) return;
  arg.entry.object2 = obj2;
  // Copied into the entry, so a later SetTweeningWeight does not change models already queued.
  arg.entry.weight = tweening_weight;
  WalkObject(&arg, nullptr);
  if (drawobj_single_mode) FlushImmediate();
}

void DrawObjectVertexBlend_Internal(uint32_t id, int immediate, const uint32_t* const* textures, int32_t variant,
                                    const _D3DMATRIX* matrices, int32_t count) {
  DrawObjArg arg;
  if (count <= 0 || !matrices || !StartArg(&arg, id, immediate, textures, variant)) return;
  TDrawBuffer* q = arg.queue;
  // All the matrices fit or none is copied: DrawEntry reads them as one run from the entry's first
  // matrix.
  if (q->matrix_count + count > q->matrix_capacity) {
    TellOnce(&s_told_matrices[QueueNo(q)], "matrix area", q, q->matrix_capacity);
    return;
  }
  _D3DMATRIX* bones = &q->matrices[q->matrix_count];
  std::memcpy(bones, matrices, sizeof(_D3DMATRIX) * count);
  q->matrix_count += count;
  arg.entry.matrices = bones;
  arg.entry.matrix_count = count;
  // The entry already has its matrices, so GetPutModelMatrix hands out this run instead of taking
  // a new slot.
  arg.matrix_changed = 0;
  // Culling works on the current matrix, so the spheres are tested under the first bone.
  mxPushLoadMatrix(&bones[0]);
  WalkObject(&arg, nullptr);
  mxPopMatrix();
  if (drawobj_single_mode) FlushImmediate();
}

// Writes the alpha into the object's own material colours, which all its draws share, and saves
// the old values for RestoreAlphas. The draw is immediate because the alphas go back when that
// queue is flushed, which a deferred model might outlast.
void DrawObjectAlpha_Internal(uint32_t id, float alpha, const uint32_t* const* textures, int32_t variant) {
  XMTOBJECT* obj = GetXmtObject(id);
  if (!obj) return;
  for (int32_t i = 0; i < obj->header->numof_mat_colors; ++i) {
    if (alpha_buff_count >= kAlphaBuffCapacity) {
      // An alpha that cannot be saved is left as it is, so it never stays changed.
      if (!s_told_alpha) std::printf("## alpha buffer full (%d), further alphas are kept\n", kAlphaBuffCapacity);
      s_told_alpha = true;
      break;
    }
    float* a = &obj->mat_colors[i].diffuse[3];
    alpha_buff[alpha_buff_count++] = {a, *a};
    *a = alpha;
  }
  DrawObject_Internal(id, 1, nullptr, textures, variant, 0);
}

// ---------------------------------------------------------------------------------------------
// 5. Drawing
// ---------------------------------------------------------------------------------------------

namespace {

_D3DMATRIX s_last_world;
// Set at the start of a queue's drawing: its first entry hands its world over whatever it is.
// The emulation's world-view-projection registers, object-space eye and light vectors are made
// when a world is set, from the view and lights of that moment; a camera or light change since
// then leaves them stale, so an entry whose world merely equals the last one would be drawn from
// the old camera (an unmoved world at the origin vanished this way until some other world was set).
bool s_world_unset = true;
// The matrices last handed over for bones 1 to 3, as pointers into a queue's matrix area. They are
// cleared at each queue's start, since the slots are used again.
const _D3DMATRIX* s_bone_cache[4];

void BindArrayBuffer(GLuint name) {
  if (name != st_VBOVtx) {
    glBindBuffer(GL_ARRAY_BUFFER, name);
    st_VBOVtx = name;
  }
}

void BindIndexBuffer(GLuint name) {
  if (name != st_VBOIdx) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    st_VBOIdx = name;
  }
}

void DisableAttribArrays() {
  for (int i = 0; i < 16; ++i)
    if (st_attribArrayFlag[i]) {
      glDisableVertexAttribArrayARB(i);
      st_attribArrayFlag[i] = false;
    }
  for (AttribPointer& p : st_attribPointer) p.set = false;
}

// The buffer, array and vertex-program state of a queue's drawing is the queue's own from here
// on, until EndArrays.
void StartArrays() {
  // EndArrays leaves nothing bound, so 0 matches GL's state and the first real buffer name is
  // bound.
  st_VBOVtx = st_VBOIdx = 0;
  for (AttribPointer& p : st_attribPointer) p.set = false;
  vsKeepBoundProgram(true);
}

void EndArrays() {
  // With a buffer still bound, GL would take the client memory pointers of later drawing as
  // offsets into it.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  st_VBOVtx = st_VBOIdx = 0;
  DisableAttribArrays();
  vsKeepBoundProgram(false);
}

void DrawGroupPrimitives(const XMTOBJECT* obj, const MatGroupInfo* mg) {
  const PrimitiveList* prim = &obj->primitives[mg->index_primitives];
  // Types count from 1 in the data, the table from 0.
  if (prim->primitive_type < 1 || prim->primitive_type > 10) return;
  const uint32_t mode = primitiveType[prim->primitive_type - 1];
  const uint32_t count = calcIndexCountGL(mode, prim->primitive_count);
  if (count == 0) return;
  // Indices are 16 bits wide, so the byte offset is twice the start index: start 300 begins at
  // byte 600 of the bound index buffer.
  glDrawElements(mode, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                 reinterpret_cast<const void*>(static_cast<uintptr_t>(prim->start_index) * 2));
}

VtxShaderInfo* ProgramRecord(XMTOBJECT* obj, int32_t format, int32_t material) {
  if (!obj->program_records) return nullptr;
  // One row for each vertex format, one column for each material: with 5 materials, format 2 and
  // material 3 use record 13.
  return &obj->program_records[format * obj->header->numof_materials + material];
}

void DrawEntry(TDrawEntry* e) {
  if (s_world_unset || std::memcmp(e->matrices, &s_last_world, sizeof(_D3DMATRIX)) != 0) {
    s_world_unset = false;
    vsSetTransform(D3DTS_WORLD, e->matrices);
    std::memcpy(&s_last_world, e->matrices, sizeof(_D3DMATRIX));
    // Bones are handed over again after every change of world.
    for (auto& b : s_bone_cache) b = nullptr;
  }
  // At most four matrices reach the shader; number 0 is the world set above.
  const int bones = e->matrix_count < 4 ? e->matrix_count : 4;
  for (int k = 1; k < bones; ++k) {
    const _D3DMATRIX* m = &e->matrices[k];
    if (s_bone_cache[k] && (s_bone_cache[k] == m || std::memcmp(s_bone_cache[k], m, sizeof(_D3DMATRIX)) == 0))
      continue;
    vsSetTransform(D3DTS_WORLD + k, m);
    s_bone_cache[k] = m;
  }
  // A second object takes precedence over the node's own tweening factor.
  if (e->object2)
    GlVertexShader_setConstant4(VSC_TWEEN, e->weight, 1.0f - e->weight, 0, 0);
  else if (e->node->flags & M_CA_TWEENING)
    SetTweeningFactor(e->node->tweening_factor);
  PutModel(e);
}

}  // namespace

void DrawStoredModel_Execute(void*) {
  TDrawBuffer* q = &s_AftDrawBuffer;
  // The bounds are inclusive. The cast reads each entry as a SortKey, so the start of TDrawEntry
  // must match that type.
  if (q->count > 1) QuickSort(reinterpret_cast<SortKey**>(q->sort), 0, q->count - 1);
  DrawStoredModel_Internal(q);
  EmptyQueue(q);
}

// Draws a queue in two passes, opaque then transparent, and leaves its counts alone. A node with
// both flags is drawn in both, and the pass number picks which of its material groups are used. A
// pass is skipped when ApplyAlphaRenderState returns 0.
void DrawStoredModel_Internal(TDrawBuffer* queue) {
  if (queue->count <= 0) return;
  s_world_unset = true;
  for (auto& b : s_bone_cache) b = nullptr;
  Begin_MaterialProcessing();
  glEnable(GL_VERTEX_PROGRAM_ARB);
  nvglEnable(GL_FRAGMENT_PROGRAM_NV);
  StartArrays();

  if (ApplyAlphaRenderState(AC_OPAQUE)) {
    // Opaque models run from the end of the sort order, transparent ones from its start: with keys
    // rising from far to near, opaque goes near to far and transparent far to near, as blending
    // needs.
    for (int i = queue->count - 1; i >= 0; --i) {
      TDrawEntry* e = queue->sort[i];
      if (!(e->node->flags & M_CA_OPAQUE)) continue;
      e->pass = 0;
      DrawEntry(e);
    }
  }
  if (ApplyAlphaRenderState(AC_TRANSPARENT)) {
    for (int i = 0; i < queue->count; ++i) {
      TDrawEntry* e = queue->sort[i];
      if (!(e->node->flags & M_CA_TRANSPARENT)) continue;
      e->pass = 1;
      DrawEntry(e);
    }
  }

  EndArrays();
  glDisable(GL_VERTEX_PROGRAM_ARB);
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  End_MaterialProcessing();
}

void PutModel(TDrawEntry* e) {
  XMTOBJECT* obj = e->object;
  // Leaves before the front face is touched, so no path returns with it still swapped.
  if (!obj->buffer_table) return;
  if (e->flags & 1) glFrontFace(GL_CW);
  const ModelHeader* model = e->model;
  const int pass = e->pass;
  for (int32_t g = 0; g < model->numof_vtx_groups; ++g) {
    const VtxGroupInfo* vg = &obj->vtx_groups[model->index_vtx_groups + g];
    const int32_t f = vg->index_vtxfmt;
    const XMTVTXBUF* bt = &obj->buffer_table[f];
    const VtxFormatList* fmt = &obj->vtx_formats[f];
    uint32_t streams[4] = {bt->name[0], 0, 0, 0};
    if (e->object2) {
      // The second shape comes from the same vertex format number of the other object; a group
      // whose format does not exist there is skipped.
      if (!e->object2->buffer_table || f >= e->object2->header->numof_vtx_formats) continue;
      streams[1] = e->object2->buffer_table[f].name[0];
    } else if (fmt->numof_stream >= 2) {
      int32_t a = 0, b = 1;
      GetTweeningStreamIndex(fmt->numof_stream, &a, &b);
      // Stream numbers outside the four vertex buffers fall back to the first two.
      if (a < 0 || a > 3 || b < 0 || b > 3) a = 0, b = 1;
      streams[0] = bt->name[a];
      streams[1] = bt->name[b];
    }
    // Names 0 to 3 are vertex streams, name 4 is the index buffer.
    BindIndexBuffer(bt->name[4]);
    for (int32_t i = 0; i < vg->numof_mat_groups[pass]; ++i) {
      const MatGroupInfo* mg = &obj->mat_groups[vg->index_mat_groups[pass] + i];
      VtxShaderInfo* info = ProgramRecord(obj, f, mg->index_material);
      if (!info) continue;
      vsSelectVertexShaderInfo(info, fmt, &obj->materials[mg->index_material]);
      setGlStreamSourceDecl(info->decl, streams, bt->stride, mg->base_index, fmt->vertex_shader_type);
      SetMaterialStructure(e, mg->index_material);
      DrawGroupPrimitives(obj, mg);
    }
  }
  if (e->flags & 1) glFrontFace(GL_CCW);
}

// The arrays the declaration names are on, every other array the queue turned on is off; arrays
// already on stay on, and an array already pointing where the declaration says is not set again.
void setGlStreamSourceDecl(const uint32_t* declaration, const uint32_t* buffers, uint32_t stride,
                           uint32_t base_index, uint32_t) {
  // First scan: the attributes this declaration uses, so that leftovers from the last group are
  // turned off before the pointers are set.
  bool wanted[16] = {};
  for (int i = 0; i < kVtxShaderDeclWords; ++i) {
    const uint32_t token = declaration[i];
    if (token == VKX_DECL_END) break;
    if (token & 0x20000000u) continue;
    const uint32_t reg = token & 0x1F;
    if (reg < 16) wanted[convertRegNo[reg]] = true;
  }
  for (int a = 0; a < 16; ++a)
    if (st_attribArrayFlag[a] && !wanted[a]) {
      glDisableVertexAttribArrayARB(a);
      st_attribArrayFlag[a] = false;
    }
  uintptr_t offset = 0;
  for (int i = 0; i < kVtxShaderDeclWords; ++i) {
    const uint32_t token = declaration[i];
    if (token == VKX_DECL_END) break;
    // A token with this bit selects a stream by its low four bits; other tokens describe one
    // element, with the register in the low five bits and the type in bits 16 to 23.
    if (token & 0x20000000u) {
      const uint32_t stream = token & 15;
      if (stream < 4) BindArrayBuffer(buffers[stream]);
      // Each stream starts again at the group's first vertex: stride 32 and base index 100 give
      // byte 3200. The group's indices count from there.
      offset = static_cast<uintptr_t>(stride) * base_index;
      continue;
    }
    const uint32_t reg = token & 0x1F;
    const uint32_t type = (token >> 16) & 0xFF;
    if (reg >= 16) continue;
    const uint32_t attr = convertRegNo[reg];
    const GLenum gltype = vTypeTbl[type & 3];
    // The high four bits of the type are the component count: 0x32 is 3 components of type 2,
    // three floats.
    const GLint comps = static_cast<GLint>(type >> 4);
    if (!st_attribArrayFlag[attr]) {
      glEnableVertexAttribArrayARB(attr);
      st_attribArrayFlag[attr] = true;
    }
    AttribPointer& p = st_attribPointer[attr];
    // Taken after the stream's buffer is bound, since GL ties a pointer to the buffer bound when
    // it is set.
    const AttribPointer now = {st_VBOVtx, comps, gltype, static_cast<GLsizei>(stride), offset, true};
    if (!p.set || p.buffer != now.buffer || p.comps != now.comps || p.type != now.type || p.stride != now.stride ||
        p.offset != now.offset) {
      // Integer types are normalized, so an unsigned byte of 255 reaches the shader as 1.0; floats
      // go through unchanged.
      glVertexAttribPointerARB(attr, comps, gltype, gltype != GL_FLOAT, static_cast<GLsizei>(stride),
                               reinterpret_cast<const void*>(offset));
      p = now;
    }
    // Elements lie one after another within the vertex: three floats move on 3 << 2 = 12 bytes.
    offset += static_cast<uintptr_t>(comps) << (type & 3);
  }
}

// From a primitive count to the number of indices: 10 triangles as a list need 30, as a strip 12,
// and 10 quads as a strip 22. GL_POLYGON and unknown modes give 0, which DrawGroupPrimitives
// skips.
uint32_t calcIndexCountGL(uint32_t mode, uint32_t count) {
  switch (mode) {
    case GL_POINTS: return count;
    case GL_LINES: return 2 * count;
    case GL_LINE_LOOP: return count;
    case GL_LINE_STRIP: return count + 1;
    case GL_TRIANGLES: return 3 * count;
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN: return count + 2;
    case GL_QUADS: return 4 * count;
    case GL_QUAD_STRIP: return 2 * count + 2;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// 6. Bare geometry for visibility tests
// ---------------------------------------------------------------------------------------------

void PutVisibilityTestModel(XMTSET*, XMTOBJECT* obj, ModelHeader* model) {
  // Draws the model's shape without material set-up or a fragment program. No world matrix is set
  // here, so the caller must have set it.
  if (!obj || !model || !obj->buffer_table) return;
  glEnable(GL_VERTEX_PROGRAM_ARB);
  StartArrays();
  for (int32_t g = 0; g < model->numof_vtx_groups; ++g) {
    const VtxGroupInfo* vg = &obj->vtx_groups[model->index_vtx_groups + g];
    const int32_t f = vg->index_vtxfmt;
    const XMTVTXBUF* bt = &obj->buffer_table[f];
    const VtxFormatList* fmt = &obj->vtx_formats[f];
    const uint32_t streams[4] = {bt->name[0], 0, 0, 0};
    BindIndexBuffer(bt->name[4]);
    // Opaque and transparent groups alike, since both belong to the shape.
    for (int pass = 0; pass < 2; ++pass)
      for (int32_t i = 0; i < vg->numof_mat_groups[pass]; ++i) {
        const MatGroupInfo* mg = &obj->mat_groups[vg->index_mat_groups[pass] + i];
        VtxShaderInfo* info = ProgramRecord(obj, f, mg->index_material);
        if (!info) continue;
        vsSelectVertexShaderInfo(info, fmt, &obj->materials[mg->index_material]);
        setGlStreamSourceDecl(info->decl, streams, bt->stride, mg->base_index, fmt->vertex_shader_type);
        DrawGroupPrimitives(obj, mg);
      }
  }
  EndArrays();
  glDisable(GL_VERTEX_PROGRAM_ARB);
}

// ---------------------------------------------------------------------------------------------
// 7. Object services
// ---------------------------------------------------------------------------------------------

int32_t RewriteVertexShaderType(uint32_t id, uint32_t type) {
  XMTOBJECT* obj = GetXmtObject(id);
  if (!obj) return 0;
  // Changes the object itself, so models already queued use the new type too: PutModel reads it
  // when it draws.
  for (int32_t i = 0; i < obj->header->numof_vtx_formats; ++i) obj->vtx_formats[i].vertex_shader_type = type;
  return 1;
}

int32_t RewriteCullingNodeFlags(uint32_t id, uint32_t and_mask, uint32_t or_mask) {
  XMTOBJECT* obj = GetXmtObject(id);
  if (!obj || !obj->cull_nodes || xmtNumCullNodes(obj->header) <= 0) return 0;
  // Changes the root node alone. The and mask goes first, so a bit in both masks ends up set:
  // flags 5, and 4, or 2 give 6.
  obj->cull_nodes[0].flags = (obj->cull_nodes[0].flags & and_mask) | or_mask;
  return 1;
}

// Counts the nodes that have at least one bit of the mask. 0 can also mean that the object or its
// nodes are not there.
int32_t CheckCullingNodeFlags(uint32_t id, uint32_t mask) {
  XMTOBJECT* obj = GetXmtObject(id);
  if (!obj || !obj->cull_nodes) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < xmtNumCullNodes(obj->header); ++i)
    if (obj->cull_nodes[i].flags & mask) ++n;
  return n;
}
