// Character display: the body (rigid parts on one bone each, skinned parts blending up to four
// bone matrices) over the evaluated skeleton and strands, and the face, eyes, hands and hair as
// models of their own that the character tasks and the cut scenes may exchange while it plays.
//
//   robSetChara(robot, set);          // runs rob_disp_init
//   rob_disp_ctrl(robot);             // once a frame, from Rob_Ctrl
//   RobDispLit(robot);                // the draw callback: rob_disp_disp under the character light
//
// Model ids are the renderer's (model set << 16 | object), -1 none; names become ids through the
// object database.
#pragma once

#include <cstdint>

#include "chara/chara.h"
#include "chara/rob_motion.h"
#include "render/dx_math.h"

// One character's face, eye and hand models.
class ROBDISPWORK {
 public:
  void Init(const tagEvWorkRobot* robot);
  void Ctrl();
  void Disp(const tagEvWorkRobot* robot);
  void DispShadowModel(const tagEvWorkRobot* robot);
  void DispFace(RobMotion& motion);
  // Ignored unless `face` is of the previous face's model set.
  void SetFace(uint32_t face, uint32_t frames);
  void SetHand(uint32_t model, int right);
  void SetDefaultHand(int32_t set);
  void SetHandGu(int32_t set);
  void SetHandPa(int32_t set);
  void SetEyeAngle(const _D3DVECTOR3* angles, int right);
  // The morph weight of the current face against the previous one.
  float FaceWeight() const;

  uint32_t fixed_face;
  uint32_t face_blend_len;
  uint32_t face_blend_cnt;
  uint32_t face_bone;
  uint32_t face_id;
  uint32_t prev_face_id;
  uint32_t eye_id[2];  // left, right
  _D3DVECTOR3 eye_pos[2];
  _D3DVECTOR3 eye_ang[2];
  uint32_t hand_bone[2];
  uint32_t hand_id[2];
};

// Every character work has a display work (cut scenes may place a character on any slot).
extern ROBDISPWORK RobDispWork[kRobWorks];
// The hair model of each work (sets 9 and 10), -1 none.
extern uint32_t rob_hair_id[kRobWorks];
constexpr uint32_t kRobHairBone = 34;

// An option face: face bone, face and eye names, eye positions and angles.
struct ROB_OPTION_FACE {
  uint32_t face_bone;
  const char* face;
  const char* eye[2];
  float eye_pos[2][3];
  float eye_ang[2][3];
};
extern const ROB_OPTION_FACE option_face_mal, option_face_fal, option_face_gal, option_face_gal_usa;

void rob_disp_init(tagEvWorkRobot* robot);
void rob_disp_ctrl(tagEvWorkRobot* robot);
void rob_disp_disp(tagEvWorkRobot* robot);
void rob_disp_shadow(tagEvWorkRobot* robot);
void rob_disp_dest(tagEvWorkRobot* robot);
// The display work of a character, null outside the character works.
ROBDISPWORK* GetRobDispWork(const tagEvWorkRobot* robot);

void set_rob_face(tagEvWorkRobot* robot, uint32_t face, uint32_t frames);
void set_rob_hand(tagEvWorkRobot* robot, uint32_t model, int right);
void set_hand_gu(tagEvWorkRobot* robot);
void set_hand_pa(tagEvWorkRobot* robot);
void set_default_rob_hand(tagEvWorkRobot* robot);
void set_eye_angle(tagEvWorkRobot* robot, const _D3DVECTOR3* angles, int right);

// Bit 0x200 of the first culling node of every part model of a character file.
void rob_set_matsort_flag(const ST_Rd_chara_tbl* tbl);
void rob_reset_matsort_flag(const ST_Rd_chara_tbl* tbl);

// The body under the current matrix into the immediate queue. strands: the character's strand
// matrices (null: strand references use the unit matrix); textures: a replacement texture table
// or null; alpha 255 draws the materials' own alpha.
void disp_body_texchg(RobMotion* motion, const ST_Rd_chara_tbl* tbl, const _D3DMATRIX* strands,
                      const uint32_t* const* textures, uint32_t alpha);
// Test switches: the body through the deferred queue, or a stick per bone.
void disp_body(RobMotion* motion, const ST_Rd_chara_tbl* tbl, const _D3DMATRIX* strands);
void disp_body_yaji(RobMotion* motion);
extern int32_t rob_disp_body_switch;  // 0 disp_body_texchg, 1 disp_body, 2 disp_body_yaji

// The bone-to-palette maps of the last body drawn (-1: not referenced).
constexpr int kRobPaletteMap = 256;
extern int16_t pid_tbl[kRobPaletteMap];
extern int16_t pid_tbl_osg[kRobPaletteMap];

// The flag man's flat shadow: object 35 of the model set the course set asks for.
uint32_t FlagManShadowId();
