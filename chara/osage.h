// Swinging joint chains: hair, ribbons and loose clothes hung from the skeleton's bones. Each
// strand (`OSAGE`) is a chain of point masses whose root follows a bone; the joints fall under a
// pull towards the strand's rest direction and gravity, are pushed out of spheres on bones and are
// held at their segment lengths. A strand gives one matrix a segment, used like a bone matrix.
//
//   rob_osage_init(robot, rob_motion[n]);   // when the character is bound to a set
//   rob_osage_ctrl(robot, rob_motion[n]);   // each frame, after the skeleton is evaluated
//   get_rob_osage_mat(robot)[k]             // segment matrices, in the character's frame
//
// Sections:
//   1. collision records and the strand
//   2. the game side: strands of the character works
#pragma once

#include <cstdint>
#include <vector>

#include "chara/chara.h"
#include "chara/rob_motion.h"
#include "render/dx_math.h"

// ---------------------------------------------------------------------------------------------
// 1. Collision records and the strand
// ---------------------------------------------------------------------------------------------

enum : uint32_t { kOsgColiEnd = 0, kOsgColiSphere = 1 };

// One sphere of a joint's collision list; lists end with type 0.
struct OSG_COLI {
  uint32_t type;
  _D3DVECTOR3 centre;
  float radius;
  uint32_t extra[2];  // copied along, not read
};

// A collision source of the program's tables; lists end with type 0.
struct tagROB_OSAGE_COLI {
  int32_t bone;  // -1: the centre is fixed in the character's frame
  uint32_t type;
  float radius;
  _D3DVECTOR3 centre;
  uint32_t extra[2];
};

// Pull strength and collision list of one joint, for the third `Init` form.
struct OSG_PARAM {
  float force;
  const OSG_COLI* coli;
};

// One point of a strand: node 0 is the root, nodes 1 to n the joints.
struct JOINT_NODE {
  float length;  // to the previous node; 0 for the root
  _D3DVECTOR3 pos;
  _D3DVECTOR3 vel;  // displacement of the last step
  float next_length;  // kept, not read
  _D3DMATRIX* matrix;  // output slot; none for the root
  float force;
  const OSG_COLI* coli;
};

class OSAGE {
 public:
  // The next free output slot; each joint takes one when a strand is built. Joints stop being
  // built when the slot reaches the end (null: no end).
  static _D3DMATRIX* osage_matrix_ptr;
  static _D3DMATRIX* osage_matrix_end;
  static void SetMatrixPtr(_D3DMATRIX* p) { osage_matrix_ptr = p; }
  static void SetMatrixEnd(_D3DMATRIX* p) { osage_matrix_end = p; }

  void Init(const TAGosg_root* root, const TAGosg_joint* joints);
  void Init(const TAGosg_root* root, const TAGosg_joint* joints, const OSG_PARAM* params);
  void Init(const TAGosg_header* header);
  void Dest();
  void SetForce(float f);
  // Joint k takes element k - 1; all 0 for null.
  void SetForce(const float* f);
  // Joint k takes list k - 1; none for null.
  void SetColi(const OSG_COLI* const* lists);
  void SetExternalForce(const _D3DVECTOR3* f) { ext_force = *f; }
  // These three work relative to the current matrix, the matrix of the bone the strand hangs from.
  void PosInit();
  void Calc();
  void CalcMatrix();

  const TAGosg_root* root = nullptr;
  const TAGosg_joint* joint = nullptr;
  std::vector<JOINT_NODE> node;
  std::vector<JOINT_NODE> unused_nodes;  // stays empty
  uint32_t word = 0;
  _D3DVECTOR3 ext_force{0, 0, 0};

 private:
  void Build(const TAGosg_root* r, const TAGosg_joint* j, const OSG_PARAM* params);
  _D3DVECTOR3 RestDirection() const;
};

// Turns the current matrix so that its X axis points along v: type 0 about Y then Z, type 1
// about Z then Y, type 2 about Y only, type 3 about Z only.
void make_axis_matrix(int type, const _D3DVECTOR3* v);
// Pushes p out of every sphere of the list it lies in. A point exactly at a centre goes out along
// `rest` (unmoved when none is given).
void osage_coli(_D3DVECTOR3* p, const OSG_COLI* list, const _D3DVECTOR3* rest = nullptr);

constexpr float kOsageGravity = 0.002722f;  // coma_step x deb_gravity
extern float coma_step;
extern float deb_gravity;
extern float rob_osage_force;
extern int32_t osage_pos_init_cnt;

// ---------------------------------------------------------------------------------------------
// 2. The game side: strands of the character works
// ---------------------------------------------------------------------------------------------

// Every character work has strand storage (cut scenes may put a character on any slot).
constexpr int kOsageCharas = 21;
constexpr int kOsageStrands = 16;
constexpr int kOsageMatrices = 32;
constexpr int kOsageColiLists = 32;
constexpr int kOsageColiSpheres = 3;
constexpr int kOsageTableEntries = 32;

extern OSAGE rob_osage_info[kOsageCharas][kOsageStrands];
extern _D3DMATRIX rob_osage_matrix[kOsageCharas][kOsageMatrices];
extern OSG_COLI osg_coli_buf[kOsageColiLists][kOsageColiSpheres + 1];
extern const OSG_COLI* osg_coli_tbl[kOsageColiLists];
extern uint32_t osage_pos_init_flag;
extern _D3DVECTOR3 osage_wind;
extern _D3DVECTOR3 osage_wind2;
// Debug aids, off in the game: osage_debug_flag = index + 1 steps only that character (and lets
// rob_osage_disp step it); osage_coli_disp_flag = index + 1 draws that character's spheres.
extern int32_t osage_debug_flag;
extern int32_t osage_coli_disp_flag;
extern float coli_ball_alpha;
extern int32_t osg_coli_num;  // lists built by the last step
extern int32_t wind_flag;
extern const float wind_s_param[8];
extern const float wind_c_param[8];

extern const tagROB_OSAGE_COLI osg_gh00_coli_tbl[kOsageTableEntries][3];
extern const tagROB_OSAGE_COLI osg_fal_coli_tbl[kOsageTableEntries][3];
extern const tagROB_OSAGE_COLI osg_gal_coli_tbl[kOsageTableEntries][3];
extern const float osg_fal_force[kOsageTableEntries];
extern const float osg_gal_force[kOsageTableEntries];

void rob_osage_init(tagEvWorkRobot* robot, RobMotion& motion);
void rob_osage_ctrl(tagEvWorkRobot* robot, RobMotion& motion);
void rob_osage_reset(tagEvWorkRobot* robot);
void rob_osage_dest(tagEvWorkRobot* robot);
_D3DMATRIX* get_rob_osage_mat(tagEvWorkRobot* robot);
// One source list into a collision list ended by type 0 (at most `kOsageColiSpheres` spheres).
void make_coli_data(RobMotion& motion, const tagROB_OSAGE_COLI* src, OSG_COLI* out);
void rob_osage_disp(tagEvWorkRobot* robot, RobMotion& motion);
void rob_osage_disp_line(tagEvWorkRobot* robot);
// One list as model object 3 of model set 0, scaled by each radius, at alpha coli_ball_alpha.
void rob_osage_coli_disp(const OSG_COLI* list);
// Not called by the game: sets `osage_wind` from the power-on timer and the character's movement
// since the last frame (or `osage_wind2` while `wind_flag` is set), in the character's frame.
void make_wind_force(tagEvWorkRobot* robot);
