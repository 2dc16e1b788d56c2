/*
 * Simulates chains of point masses hung from skeleton bones and turns them into one matrix per
 * segment. Setting up a character hands its strands slots from one block of matrices and marks the
 * character for a reset; the next control step fills the collision lists and pull strengths, loads
 * the bone's matrix, lays the strand out if marked, then moves it. The strand methods work on the
 * current matrix, so the bone's matrix must be loaded before they are called. The collision
 * buffers are shared between characters and refilled at each control step, so they describe only
 * the character stepped last.
 */
#include "chara/osage.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "chara/cloth.h"
#include "render/draw_queue.h"
#include "render/dx_matrix.h"
#include "render/sysD3DDevice8.h"
#include "render/xmt_format.h"
#include "render/xmtset.h"

// ---------------------------------------------------------------------------------------------
// 1. Collision records and the strand
// ---------------------------------------------------------------------------------------------

float coma_step = 1.0f;
float deb_gravity = kOsageGravity;
float rob_osage_force = 0.002f;
int32_t osage_pos_init_cnt = 0;

// Build moves this cursor on by one per joint, so strands built in a row pack their matrices
// without gaps: strands of 3 and 4 joints take slots 0 to 2 and 3 to 6.
_D3DMATRIX* OSAGE::osage_matrix_ptr = nullptr;
_D3DMATRIX* OSAGE::osage_matrix_end = nullptr;

namespace {

using vec::Sub;

// The zero vector stays zero: a direction between coincident points adds nothing.
_D3DVECTOR3 Unit(const _D3DVECTOR3& v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Written as a negated test so that a NaN length also ends in the zero vector.
  if (!(len > 0.0f)) return {0, 0, 0};
  return {v.x / len, v.y / len, v.z / len};
}

}  // namespace

// Makes one node for the root and one per joint, so 3 joints give 4 nodes. The bone's matrix must
// already be current, because the closing PosInit places the nodes with it.
void OSAGE::Build(const TAGosg_root* r, const TAGosg_joint* j, const OSG_PARAM* params) {
  root = r;
  joint = j;
  ext_force = {0, 0, 0};
  node.clear();
  node.push_back(JOINT_NODE{0.0f, {0, 0, 0}, {0, 0, 0}, 0.0f, nullptr, 0.0f, nullptr});
  if (!root || !joint) return;
  for (uint32_t i = 1; i <= root->joint_num; ++i) {
    // Running out of slots shortens the strand instead of failing. The other methods therefore
    // loop over node.size(), not over joint_num.
    if (osage_matrix_end && osage_matrix_ptr >= osage_matrix_end) break;
    JOINT_NODE n{};
    n.length = joint[i - 1].length;
    n.next_length = i < root->joint_num ? joint[i].length : 0.0f;
    // Without a slot the joint still moves; CalcMatrix just skips storing its matrix.
    n.matrix = osage_matrix_ptr ? osage_matrix_ptr++ : nullptr;
    n.force = params ? params[i - 1].force : 0.0f;
    n.coli = params ? params[i - 1].coli : nullptr;
    node.push_back(n);
  }
  PosInit();
}

void OSAGE::Init(const TAGosg_root* r, const TAGosg_joint* j) { Build(r, j, nullptr); }

void OSAGE::Init(const TAGosg_root* r, const TAGosg_joint* j, const OSG_PARAM* params) { Build(r, j, params); }

void OSAGE::Init(const TAGosg_header* header) { Build(header->root.Get(), header->joint.Get(), nullptr); }

// The null root makes PosInit, Calc and CalcMatrix return at once and rob_osage_ctrl pass the
// strand over. The matrices it last wrote are left as they are.
void OSAGE::Dest() {
  root = nullptr;
  joint = nullptr;
  word = 0;
  node.clear();
}

void OSAGE::SetForce(float f) {
  for (size_t k = 1; k < node.size(); ++k) node[k].force = f;
}

void OSAGE::SetForce(const float* f) {
  for (size_t k = 1; k < node.size(); ++k) node[k].force = f ? f[k - 1] : 0.0f;
}

// Only the pointers are kept, so the lists must stay alive until the last Calc that uses them.
void OSAGE::SetColi(const OSG_COLI* const* lists) {
  for (size_t k = 1; k < node.size(); ++k) node[k].coli = lists ? lists[k - 1] : nullptr;
}

// The root frame's +X axis under the current matrix.
_D3DVECTOR3 OSAGE::RestDirection() const {
  // The push and pop keep the root's rotation inside this method; the caller goes on using the
  // bone's matrix afterwards.
  mxPushMatrix();
  mxRotateZYX(root->rot[0], root->rot[1], root->rot[2]);
  const _D3DVECTOR3 x{1, 0, 0};
  _D3DVECTOR3 d;
  mxCalcVector(&d, &x);
  mxPopMatrix();
  return d;
}

// Lays the strand out straight and at rest, which discards any swing left from an earlier pose.
// Needed whenever the bone jumps, since Calc would take the jump as movement.
void OSAGE::PosInit() {
  if (!root || !joint || node.empty()) return;
  const _D3DVECTOR3 rp{root->pos[0], root->pos[1], root->pos[2]};
  mxCalcPoint(&node[0].pos, &rp);
  node[0].vel = {0, 0, 0};
  _D3DVECTOR3 d = RestDirection();
  // Tilts the line down by one step of gravity: a rest direction of (1, 0, 0) becomes (1,
  // -0.002722, 0) with the starting values. Normalising it again keeps the nodes exactly one
  // segment length apart.
  d.y -= coma_step * deb_gravity;
  d = Unit(d);
  for (size_t k = 1; k < node.size(); ++k) {
    const float l = node[k].length;
    node[k].pos = {node[k - 1].pos.x + d.x * l, node[k - 1].pos.y + d.y * l, node[k - 1].pos.z + d.z * l};
    node[k].vel = {0, 0, 0};
  }
  // Optional settling steps; with the starting count of 0 none run, and the matrices are first
  // written by the caller's next Calc.
  for (int i = 0; i < osage_pos_init_cnt; ++i) Calc();
}

// Moves the strand one step, from the root outwards. Joint k thus sees its upper neighbour already
// moved and its lower neighbour still where the last step left it, so reversing the loop would
// change the motion and break the length limit.
void OSAGE::Calc() {
  if (!root || !joint || node.empty()) return;
  const float g = coma_step * deb_gravity;
  const _D3DVECTOR3 rp{root->pos[0], root->pos[1], root->pos[2]};
  mxCalcPoint(&node[0].pos, &rp);
  const _D3DVECTOR3 D = RestDirection();
  const size_t last = node.size() - 1;
  for (size_t k = 1; k <= last; ++k) {
    JOINT_NODE& n = node[k];
    // Kept because the velocity is worked out at the end from the distance really covered.
    const _D3DVECTOR3 old = n.pos;
    _D3DVECTOR3 a{0, 0, 0};
    if (k != last) {
      const _D3DVECTOR3 u = Unit(Sub(n.pos, node[k + 1].pos));
      // Each adjoining segment adds gravity g plus g times the segment's slope along the segment.
      // In a strand hanging straight down a middle joint gets -4g and the last one, with a single
      // segment, -2g; in a level strand they get -2g and -g.
      a = {-g * u.y * u.x, -g - g * u.y * u.y, -g * u.y * u.z};
    }
    const _D3DVECTOR3 v = Unit(Sub(n.pos, node[k - 1].pos));
    a.x += -g * v.y * v.x;
    a.y += -g - g * v.y * v.y;
    a.z += -g * v.y * v.z;
    a.x += ext_force.x, a.y += ext_force.y, a.z += ext_force.z;
    // The pull is an acceleration along the rest direction, added at each step whatever the
    // joint's distance from its rest position.
    n.vel.x += a.x + D.x * n.force;
    n.vel.y += a.y + D.y * n.force;
    n.vel.z += a.z + D.z * n.force;
    n.pos.x += n.vel.x, n.pos.y += n.vel.y, n.pos.z += n.vel.z;
    // Collision comes before the length limit, so the length has the last word: a joint whose
    // segment is too short to clear a sphere stays partly inside it.
    osage_coli(&n.pos, n.coli, &D);
    length_limit(&n.pos, &node[k - 1].pos, n.length);
    // Taking the velocity from the corrected position keeps speed from building up against a
    // sphere or a taut segment, and carries the push of a moving sphere into the next step.
    n.vel = Sub(n.pos, old);
  }
  CalcMatrix();
}

// Walks down the chain, turning X towards the next node and then moving along it by the segment's
// length. The node is first brought into the current frame, so each turn is relative to the
// segment before.
void OSAGE::CalcMatrix() {
  if (!root || !joint || node.empty()) return;
  mxPushMatrix();
  mxTranslate(root->pos[0], root->pos[1], root->pos[2]);
  mxRotateZYX(root->rot[0], root->rot[1], root->rot[2]);
  for (size_t k = 1; k < node.size(); ++k) {
    _D3DVECTOR3 p;
    mxCalcInvertPoint(&p, &node[k].pos);
    make_axis_matrix(1, &p);
    // Stored before the translation, so the matrix has its origin at the start of the segment, not
    // at the joint it points to.
    if (node[k].matrix) mxGetMatrix(node[k].matrix);
    mxTranslate(node[k].length, 0, 0);
  }
  mxPopMatrix();
}

// The second angle is measured against the length left in the plane of the first turn. With type
// 1, (0, 1, 0) gives 90 degrees about Z and 0 about Y, while (0, 0, 1) gives 0 about Z and -90
// about Y.
void make_axis_matrix(int type, const _D3DVECTOR3* v) {
  switch (type) {
    case 0:
      mxRotateY(std::atan2(-v->z, v->x));
      mxRotateZ(std::atan2(v->y, std::sqrt(v->x * v->x + v->z * v->z)));
      break;
    case 1:
      mxRotateZ(std::atan2(v->y, v->x));
      mxRotateY(std::atan2(-v->z, std::sqrt(v->x * v->x + v->y * v->y)));
      break;
    case 2:
      mxRotateY(std::atan2(-v->z, v->x));
      break;
    case 3:
      mxRotateZ(std::atan2(v->y, v->x));
      break;
    default:
      break;
  }
}

// Goes through the list once, each sphere acting on the point as moved by those before it, so a
// later push may bring it back into an earlier sphere. With radius 0.25 around the origin, (0.1,
// 0, 0) moves to (0.25, 0, 0).
void osage_coli(_D3DVECTOR3* p, const OSG_COLI* list, const _D3DVECTOR3* rest) {
  if (!list) return;
  for (; list->type != kOsgColiEnd; ++list) {
    if (list->type != kOsgColiSphere) continue;
    const _D3DVECTOR3 d = Sub(*p, list->centre);
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float r = list->radius;
    if (!(len < r)) continue;
    _D3DVECTOR3 dir;
    if (len > 0.0f) {
      dir = {d.x / len, d.y / len, d.z / len};
    } else {
      if (!rest) continue;
      // A zero rest direction stays zero here and leaves the point at the centre.
      dir = Unit(*rest);
    }
    *p = {list->centre.x + dir.x * r, list->centre.y + dir.y * r, list->centre.z + dir.z * r};
  }
}

// ---------------------------------------------------------------------------------------------
// 2. The game side: strands of the character works
// ---------------------------------------------------------------------------------------------

OSAGE rob_osage_info[kOsageCharas][kOsageStrands];
// One block per character, shared by all its strands; this is what limits the joints of a
// character to 32 in total.
_D3DMATRIX rob_osage_matrix[kOsageCharas][kOsageMatrices];
// The extra record in each list is room for the end mark after three spheres.
OSG_COLI osg_coli_buf[kOsageColiLists][kOsageColiSpheres + 1];
const OSG_COLI* osg_coli_tbl[kOsageColiLists];
// One bit per character index; the 21 characters fit in the 32 bits.
uint32_t osage_pos_init_flag = 0;
_D3DVECTOR3 osage_wind = {0, 0, 0};
_D3DVECTOR3 osage_wind2 = {0, 0, 1};
int32_t wind_flag = 0;
int32_t osage_debug_flag = 0;
int32_t osage_coli_disp_flag = 0;
float coli_ball_alpha = 0.3f;
int32_t osg_coli_num = 0;
const float wind_s_param[8] = {0.4f, 0.99f, 0.4f, 0.8f, 0.4f, 0.6f, 0.0f, 0.0f};
const float wind_c_param[8] = {0.4f, 0.99f, 0.2f, 0.4f, 0.4f, 0.4f, 0.0f, 0.0f};

namespace {

// Table rows not written out below are zero-filled, and type 0 is the end mark, so they read as
// empty lists.
constexpr tagROB_OSAGE_COLI kEnd = {0, kOsgColiEnd, 0, {0, 0, 0}, {0, 0}};

constexpr tagROB_OSAGE_COLI Sphere(int32_t bone, float r, float x, float y, float z) {
  return {bone, kOsgColiSphere, r, {x, y, z}, {0, 0}};
}

}  // namespace

// Two spheres and the end mark fill a row of three; a third sphere would leave no room for the
// mark.
#define GH_HEAD Sphere(34, 0.15f, 0.02f, 0.0f, 0.08f), Sphere(-1, 0.25f, 0.0f, 0.26f, 0.37f), kEnd
const tagROB_OSAGE_COLI osg_gh00_coli_tbl[kOsageTableEntries][3] = {
    {GH_HEAD},
    {GH_HEAD},
    {GH_HEAD},
    {Sphere(34, 0.2f, 0.02f, 0.0f, 0.08f), Sphere(-1, 0.25f, 0.0f, 0.26f, 0.37f), kEnd},
};
#undef GH_HEAD

const tagROB_OSAGE_COLI osg_fal_coli_tbl[kOsageTableEntries][3] = {
    {Sphere(25, 0.18f, 0.08f, 0.0f, 0.09f), kEnd},
    {Sphere(25, 0.18f, 0.06f, 0.0f, 0.08f), kEnd},
    {kEnd},
    {kEnd},
    {Sphere(25, 0.21f, -0.08f, -0.06f, 0.1f), kEnd},
    {Sphere(25, 0.21f, -0.08f, -0.06f, 0.1f), kEnd},
    {kEnd}, {kEnd}, {kEnd}, {kEnd}, {kEnd}, {kEnd},
    {Sphere(103, 0.32f, 0.2f, 0.0f, 0.0f), kEnd},
    {Sphere(103, 0.32f, 0.2f, 0.0f, 0.0f), kEnd},
    {Sphere(103, 0.32f, 0.2f, 0.0f, 0.0f), kEnd},
    {Sphere(103, 0.32f, 0.2f, 0.0f, 0.0f), kEnd},
    {Sphere(103, 0.32f, 0.2f, 0.0f, 0.0f), kEnd},
    {Sphere(103, 0.32f, 0.2f, 0.0f, 0.0f), kEnd},
};

const tagROB_OSAGE_COLI osg_gal_coli_tbl[kOsageTableEntries][3] = {
    {Sphere(25, 0.2f, 0.1f, 0.0f, 0.07f), kEnd},
    {Sphere(25, 0.2f, 0.1f, 0.0f, 0.07f), Sphere(21, 0.3f, 0.0f, -0.12f, 0.0f), kEnd},
    {Sphere(25, 0.2f, 0.1f, 0.0f, 0.07f), Sphere(21, 0.3f, 0.0f, -0.12f, 0.0f), kEnd},
    {Sphere(25, 0.18f, 0.03f, 0.0f, 0.07f), kEnd},
    {Sphere(25, 0.21f, -0.11f, 0.0f, 0.05f), kEnd},
    {Sphere(25, 0.21f, -0.11f, 0.0f, 0.05f), kEnd},
    {kEnd}, {kEnd}, {kEnd}, {kEnd},
    {Sphere(25, 0.22f, 0.1f, 0.0f, 0.07f), kEnd},
    {Sphere(25, 0.22f, 0.1f, 0.0f, 0.07f), kEnd},
};

const float osg_fal_force[kOsageTableEntries] = {0.005f, 0.005f, 0, 0, 0.005f, 0.005f};
// Read in a run from the strand's first collision entry: a strand of four joints starting at entry
// 4 gets 0.01, 0.01, 0.03 and 0.03.
const float osg_gal_force[kOsageTableEntries] = {0, 0, 0, 0, 0.01f, 0.01f, 0.03f, 0.03f, 0.01f, 0.01f, 0.01f, 0.01f};

namespace {

// Character index of a work, or -1 for a work outside the character slots.
int Index(const tagEvWorkRobot* robot) {
  if (!robot) return -1;
  const int i = int(robot->index);
  return i >= 0 && i < kOsageCharas ? i : -1;
}

// Expects a non-null robot, which callers make sure of through Index. Null means the set has
// nothing that swings.
const TAGosg_header* SwingRecord(const tagEvWorkRobot* robot) {
  const int set = robot->chara;
  if (set < 0 || set >= kChrsetMax || !rd_chara_tbl[set]) return nullptr;
  return rd_chara_tbl[set]->osage.Get();
}

std::string CharaFileName(int set) {
  const char* name = chrset_info && set >= 0 && set < chrset_num ? chrset_info[set].name.Get() : nullptr;
  return name ? std::string("media/") + name : "character set " + std::to_string(set);
}

// The pull table may be null while the collision table is set; such strands keep the even pull
// given at set-up.
struct Tables {
  const tagROB_OSAGE_COLI (*coli)[3];
  const float* pull;
};

Tables TablesOf(int set) {
  switch (set) {
    case 5: case 6: case 7: case 8: return {osg_gh00_coli_tbl, nullptr};
    case 13: return {osg_fal_coli_tbl, osg_fal_force};
    case 14: case 15: return {osg_gal_coli_tbl, osg_gal_force};
    default: return {nullptr, nullptr};
  }
}

// Bone numbers above 0x7FFF are refused because the narrowing to 16 bits would turn them into
// other bones. On failure the output is not touched.
bool BoneMatrix(RobMotion& motion, uint32_t bone, _D3DMATRIX* out) {
  const _D3DMATRIX* m = bone <= 0x7FFF ? motion.get_matrix(int16_t(bone)) : nullptr;
  if (!m) return false;
  *out = *m;
  return true;
}

// What of a swing record lies beyond the fixed storage, or "" when all of it fits.
std::string BeyondLimits(const TAGosg_header* h, const Tables& t) {
  std::string why;
  auto add = [&](const std::string& s) { why += (why.empty() ? "" : "; ") + s; };
  const uint32_t strands = h->strand_num;
  if (strands > uint32_t(kOsageStrands)) add(std::to_string(strands) + " strands, only 16 are built");
  uint64_t joints = 0;
  bool entry_out = false, pull_out = false;
  for (uint32_t s = 0; s < strands && s < uint32_t(kOsageStrands); ++s) {
    const TAGosg_root& r = h->root[s];
    joints += r.joint_num;
    if (!t.coli) continue;
    for (uint32_t j = 0; j < r.joint_num; ++j) {
      const uint32_t e = h->coli_index[r.coli_start + j];
      if (e >= uint32_t(kOsageTableEntries)) entry_out = true;
      // Pull entries follow on from the first joint's entry, so one test per strand is enough:
      // entry 30 with 3 joints reaches 32 and is reported. The 64-bit sum cannot wrap.
      if (t.pull && j == 0 && e + uint64_t(r.joint_num) - 1 >= uint64_t(kOsageTableEntries)) pull_out = true;
    }
  }
  // Each built joint takes one collision list, so capping the joints caps the lists.
  if (joints > uint64_t(kOsageMatrices)) add(std::to_string(joints) + " joints, only 32 are built");
  if (entry_out) add("a collision entry beyond the 32 of its table is not looked up");
  if (pull_out) add("a pull entry beyond the 32 of its table reads 0");
  return why;
}

}  // namespace

void rob_osage_init(tagEvWorkRobot* robot, RobMotion& motion) {
  const int ci = Index(robot);
  if (ci < 0) return;
  const TAGosg_header* h = SwingRecord(robot);
  if (!h) return;
  // Clears the old strands first, since a new set with fewer strands would otherwise leave some of
  // them running.
  rob_osage_dest(robot);
  const std::string why = BeyondLimits(h, TablesOf(robot->chara));
  if (!why.empty()) std::printf("rob_osage_init: %s: %s\n", CharaFileName(robot->chara).c_str(), why.c_str());
  OSAGE::SetMatrixPtr(rob_osage_matrix[ci]);
  OSAGE::SetMatrixEnd(rob_osage_matrix[ci] + kOsageMatrices);
  mxPushMatrix();
  const uint32_t strands = h->strand_num < uint32_t(kOsageStrands) ? h->strand_num : uint32_t(kOsageStrands);
  for (uint32_t s = 0; s < strands; ++s) {
    if (OSAGE::osage_matrix_ptr >= OSAGE::osage_matrix_end) break;
    _D3DMATRIX m;
    // A strand whose bone is missing is still built, around the origin; rob_osage_ctrl leaves it
    // alone until the bone can be found.
    if (BoneMatrix(motion, h->root[s].bone, &m)) mxLoadMatrix(&m);
    else mxUnitMatrix();
    OSAGE& o = rob_osage_info[ci][s];
    o.Init(&h->root[s], h->joint.Get());
    o.SetForce(rob_osage_force);
  }
  mxPopMatrix();
  // Lifts the limit again so that it does not cut short strands built elsewhere with their own
  // slots.
  OSAGE::SetMatrixEnd(nullptr);
  rob_osage_reset(robot);
}

void rob_osage_ctrl(tagEvWorkRobot* robot, RobMotion& motion) {
  const int ci = Index(robot);
  if (ci < 0) return;
  const TAGosg_header* h = SwingRecord(robot);
  if (!h) return;
  // Leaves before the reset bit is cleared, so a reset asked for meanwhile waits until this
  // character is stepped again.
  if (osage_debug_flag != 0 && osage_debug_flag != ci + 1) return;
  const Tables t = TablesOf(robot->chara);
  const uint32_t bit = 1u << ci;
  mxPushMatrix();
  int c = 0;
  for (int s = 0; s < kOsageStrands; ++s) {
    OSAGE& o = rob_osage_info[ci][s];
    if (!o.root || o.node.size() < 2) continue;
    _D3DMATRIX m;
    if (!BoneMatrix(motion, o.root->bone, &m)) continue;
    const uint32_t n = uint32_t(o.node.size() - 1);
    if (t.coli) {
      const uint32_t* e = &h->coli_index[o.root->coli_start];
      if (t.pull) {
        // 32 elements are enough because each joint took a slot from a block of 32 when the strand
        // was built.
        float pull[kOsageMatrices] = {};
        for (uint32_t k = 0; k < n; ++k) {
          const uint64_t at = uint64_t(e[0]) + k;
          pull[k] = at < uint64_t(kOsageTableEntries) ? t.pull[at] : 0.0f;
        }
        o.SetForce(pull);
      }
      const OSG_COLI* lists[kOsageMatrices] = {};
      for (uint32_t j = 0; j < n; ++j) {
        if (c >= kOsageColiLists) break;
        // The counter runs on across the strands, giving each joint its own buffer. An entry
        // outside the table passes null and yields an empty list.
        make_coli_data(motion, e[j] < uint32_t(kOsageTableEntries) ? t.coli[e[j]] : nullptr, osg_coli_buf[c]);
        osg_coli_tbl[c] = osg_coli_buf[c];
        lists[j] = osg_coli_tbl[c];
        ++c;
      }
      o.SetColi(lists);
    } else {
      o.SetColi(nullptr);
    }
    mxLoadMatrix(&m);
    if (osage_pos_init_flag & bit) o.PosInit();
    o.SetExternalForce(&osage_wind);
    o.Calc();
  }
  osg_coli_num = c;
  osage_pos_init_flag &= ~bit;
  mxPopMatrix();
}

void rob_osage_disp(tagEvWorkRobot* robot, RobMotion& motion) {
  if (osage_debug_flag) rob_osage_ctrl(robot, motion);
  rob_osage_disp_line(robot);
}

void rob_osage_disp_line(tagEvWorkRobot* robot) {
  const int ci = Index(robot);
  if (ci < 0 || osage_coli_disp_flag != ci + 1) return;
  // The sphere centres are in the character's frame, so its base matrix is needed to draw them in
  // place.
  mxPushLoadMatrix(&robot->base_mat);
  for (int c = 0; c < osg_coli_num && c < kOsageColiLists; ++c) rob_osage_coli_disp(osg_coli_tbl[c]);
  mxPopMatrix();
}

void rob_osage_coli_disp(const OSG_COLI* list) {
  for (; list && list->type != kOsgColiEnd; ++list) {
    mxPushMatrix();
    mxTranslateV(&list->centre);
    mxScale(list->radius, list->radius, list->radius);
    DrawObjectAlpha_Internal(xmtMakeId(0, 3), coli_ball_alpha, nullptr, 0);
    mxPopMatrix();
  }
}

// Only marks the character; the strands are laid out in the next rob_osage_ctrl, when the bone
// matrices are at hand.
void rob_osage_reset(tagEvWorkRobot* robot) {
  const int ci = Index(robot);
  if (ci >= 0) osage_pos_init_flag |= 1u << ci;
}

void rob_osage_dest(tagEvWorkRobot* robot) {
  const int ci = Index(robot);
  if (ci < 0) return;
  for (OSAGE& o : rob_osage_info[ci]) o.Dest();
}

_D3DMATRIX* get_rob_osage_mat(tagEvWorkRobot* robot) {
  const int ci = Index(robot);
  return ci >= 0 ? rob_osage_matrix[ci] : nullptr;
}

// Brings the centres into the character's frame, the one the strands move in. The output must hold
// four records, three spheres and the end mark.
void make_coli_data(RobMotion& motion, const tagROB_OSAGE_COLI* src, OSG_COLI* out) {
  int n = 0;
  for (; src && src->type != kOsgColiEnd && n < kOsageColiSpheres; ++src) {
    OSG_COLI& o = out[n];
    if (src->bone == -1) {
      o.centre = src->centre;
    } else {
      const _D3DMATRIX* m = src->bone >= 0 && src->bone <= 0x7FFF ? motion.get_matrix(int16_t(src->bone)) : nullptr;
      // A missing bone drops this sphere and those after it; the end mark is still written behind
      // the ones already made.
      if (!m) break;
      D3DXVec3TransformCoord(&o.centre, &src->centre, m);
    }
    o.type = src->type;
    o.radius = src->radius;
    o.extra[0] = src->extra[0];
    o.extra[1] = src->extra[1];
    ++n;
  }
  out[n] = OSG_COLI{kOsgColiEnd, {0, 0, 0}, 0, {0, 0}};
}

void make_wind_force(tagEvWorkRobot* robot) {
  if (!robot) return;
  constexpr float kAngleUnit = 3.14159265358979f / 32768.0f;  // 16-bit angles
  // The angle wraps at 65536, so the wind pattern repeats every 64 timer counts.
  const uint32_t a = (GetPowerOnTimer() * 1024u) & 0xFFFFu;
  float sum = 0.0f;
  for (uint32_t i = 0; i < 8; ++i) {
    const float angle = float((a * (i + 1)) & 0xFFFFu) * kAngleUnit;
    // Sums eight harmonics, each raised by 0.26. At timer 0 the sines vanish and the sum is 2.08 +
    // 2.79 = 4.87, which makes the factor below about -0.01266.
    sum += std::sin(angle) * wind_s_param[i] + 0.26f + std::cos(angle) * wind_c_param[i];
  }
  const _D3DVECTOR3 moved = wind_flag ? osage_wind2 : Sub(robot->pos, robot->old_pos);
  mxPushLoadMatrix(&robot->base_mat);
  _D3DVECTOR3 local;
  mxCalcInvertVector(&local, &moved);
  mxPopMatrix();
  // The minus sign turns the force against the movement as long as the sum is positive.
  const float k = -sum * 0.0026f;
  osage_wind = {local.x * k, local.y * k, local.z * k};
}
