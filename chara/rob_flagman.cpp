// The flag man at the start line (behaviour 57): he waves the checkered flag through his motion list
// and runs away from a car that comes at him once the countdown is over.
#include <cmath>

#include "car/car_work.h"
#include "chara/chara.h"
#include "chara/cloth.h"
#include "chara/rob_motion.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "render/dx_matrix.h"

FLAGMAN_WORK flagman_work;

// These tables are all indexed by the work's course_set. Sets 1 and 4 pair character 3 with hand
// bone 17 and the 0x17xxxx motions, the others character 4 with bone 26 and the 0x21xxxx motions,
// so the three must change together.
const int32_t flagman_chrset_tbl[kFlagManCourseSets] = {4, 3, 4, 4, 3};
const int32_t flagman_hand_bone_tbl[kFlagManCourseSets] = {26, 17, 26, 26, 17};
const int32_t flagman_hatafuri_mot_list_tbl[kFlagManCourseSets] = {0x210005, 0x170004, 0x210005, 0x210005,
                                                                   0x170004};
const int32_t flagman_mot_list_tbl[kFlagManCourseSets][6] = {
    {0x210001, 0x210004, 0x210001, 0x210006, 0x210001, 0x210000},
    {0x170001, 0x170005, 0x170001, 0x170003, 0x170001, 0x170005},
    {0x210001, 0x210004, 0x210001, 0x210006, 0x210001, 0x210000},
    {0x210001, 0x210004, 0x210001, 0x210006, 0x210001, 0x210000},
    {0x170001, 0x170005, 0x170001, 0x170003, 0x170001, 0x170005}};
// From the waiting pose, and from his other motions.
const int32_t flagman_runaway_mot_list_tbl[2][kFlagManCourseSets] = {
    {0x210003, 0x170002, 0x210003, 0x210003, 0x170002}, {0x210002, 0x170002, 0x210002, 0x210002, 0x170002}};
// He stands here during the waiting motion; RobFlagMan_Ctrl swaps this for the normal position
// when the first list motion starts.
const _D3DVECTOR3 flagman_init_pos_tbl[kFlagManCourseSets] = {{4.776123f, 0.0f, -20.584229f},
                                                             {-4.5f, 0.0f, -21.0f},
                                                             {4.776123f, 0.0f, -20.584229f},
                                                             {4.776123f, 0.0f, -20.584229f},
                                                             {-4.5f, 0.0f, -21.0f}};
const _D3DVECTOR3 flagman_normal_pos_tbl[kFlagManCourseSets] = {
    {4.5f, 0.0f, -21.0f}, {-4.5f, 0.0f, -21.0f}, {4.5f, 0.0f, -21.0f}, {4.5f, 0.0f, -21.0f}, {-4.5f, 0.0f, -21.0f}};
// Sets 1 and 4 stand at negative x, so they are turned half a circle about Y.
const _D3DVECTOR3 flagman_ang_tbl[kFlagManCourseSets] = {{0.0f, 0.0f, 0.0f},
                                                        {0.0f, 3.14159265f, 0.0f},
                                                        {0.0f, 0.0f, 0.0f},
                                                        {0.0f, 0.0f, 0.0f},
                                                        {0.0f, 3.14159265f, 0.0f}};

namespace {

// Has to equal the second dimension of flagman_mot_list_tbl, since the counter wraps on it.
constexpr int kListLength = 6;

using vec::Dot;
using vec::Length;
using vec::Sub;

// Treats the point as a row vector with w = 1: the translation is the matrix's fourth row, and no
// divide follows.
_D3DVECTOR3 Transform(const _D3DMATRIX& m, float x, float y, float z) {
  return {x * m._11 + y * m._21 + z * m._31 + m._41, x * m._12 + y * m._22 + z * m._32 + m._42,
          x * m._13 + y * m._23 + z * m._33 + m._43};
}

void BaseMatrix(tagEvWorkRobot* robot) {
  const FLAGMAN_WORK& w = flagman_work;
  mxPushUnitMatrix();
  mxTranslate(w.pos.x, w.pos.y, w.pos.z);
  mxRotateZ(w.ang.z);
  mxRotateY(w.ang.y);
  mxRotateX(w.ang.x);
  mxGetMatrix(&robot->base_mat);
  mxPopMatrix();
}

// The flag man's place in the world.
_D3DVECTOR3 Where(const tagEvWorkRobot* robot) {
  // This is the translation as of the last BaseMatrix call, so callers that run before it see the
  // previous frame's place.
  return {robot->base_mat._41, robot->base_mat._42, robot->base_mat._43};
}

}  // namespace

// Returns 1 when any active car is near enough and heading at him. It reads robot slot 2 directly,
// so the answer is about whichever robot sits in that slot.
int32_t check_flagman_runaway() {
  const _D3DVECTOR3 man = Where(&evwork_rob[2]);
  for (EventID ev = EV_CAR01; ev <= EV_CAR01 + 3; ++ev) {
    if (CheckEventOpen(ev) != 2) continue;
    const tagEVWORK_CAR& car = evwork_car[ev - EV_CAR01];
    const _D3DVECTOR3 pos{car.pos[0], car.pos[1], car.pos[2]};
    const float d = Length(Sub(man, pos));
    // A car already inside the width is skipped. This also keeps the square root's argument and
    // the divisor below above zero.
    if (!(d > flagman_runaway_width)) continue;
    // Cosine of the angle that a circle of radius flagman_runaway_width around him fills as seen
    // from distance d. With a width of 3 and a distance of 5 it would be sqrt(25 - 9) / 5 = 0.8,
    // about 37 degrees; the cone narrows as the car is farther off.
    const float c = std::sqrt(d * d - flagman_runaway_width * flagman_runaway_width) / d;
    const _D3DVECTOR3 tip = Transform(car.disp_matrix, 0.0f, 0.0f, -1.0f);
    const _D3DVECTOR3 origin = Transform(car.disp_matrix, 0.0f, 0.0f, 0.0f);
    const _D3DVECTOR3 dir = Sub(tip, origin);
    // The heading is the car's local -Z, so this point lies three units behind its origin.
    // Measuring the direction to him from there makes the angle change less abruptly at close
    // range.
    const _D3DVECTOR3 point = Transform(car.disp_matrix, 0.0f, 0.0f, 3.0f);
    const _D3DVECTOR3 to = Sub(man, point);
    const float len = Length(to);
    if (len <= 0.0f) continue;
    const _D3DVECTOR3 unit{to.x / len, to.y / len, to.z / len};
    // Comparing the dot product with a cosine relies on dir having unit length, that is, on a
    // display matrix without scale.
    if (Dot(unit, dir) > c && d < flagman_runaway_dist) return 1;
  }
  return 0;
}

void RobFlagMan_Init(void* work) {
  auto* robot = static_cast<tagEvWorkRobot*>(work);
  Rob_Init(work);
  if (robot->index >= uint32_t(kRobMotionPlayers)) return;
  FLAGMAN_WORK& w = flagman_work;
  const game_ver_t ver = GetGameVer();
  // A course set outside the tables takes course set 0's entries.
  w.course_set = ver < game_ver_t(kFlagManCourseSets) ? int32_t(ver) : 0;
  robSetChara(robot, static_cast<signed char>(flagman_chrset_tbl[w.course_set]));
  w.runaway = 0;
  w.counter = 0;
  w.pos = flagman_init_pos_tbl[w.course_set];
  w.ang = flagman_ang_tbl[w.course_set];
  // Started with a loop count of 0 so that it can end, which is what moves RobFlagMan_Ctrl on to
  // the motion list.
  RobChangeMotion(robot, uint32_t(flagman_hatafuri_mot_list_tbl[w.course_set]), 0.0f, 0.0f, 0);
  BaseMatrix(robot);
  flagman_cloth_init();
}

void RobFlagMan_Ctrl(void* work) {
  auto* robot = static_cast<tagEvWorkRobot*>(work);
  if (robot->index >= uint32_t(kRobMotionPlayers)) return;
  FLAGMAN_WORK& w = flagman_work;
  RobMotion& m = rob_motion[robot->index];
  const int cs = w.course_set;

  const _D3DVECTOR3 eye{evwork_camera.eye[0], evwork_camera.eye[1], evwork_camera.eye[2]};
  const _D3DVECTOR3 look{evwork_camera.look[0], evwork_camera.look[1], evwork_camera.look[2]};
  const _D3DVECTOR3 to_man = Sub(Where(robot), eye);
  // Beyond the clip length he is hidden and the whole update is skipped, so motion, list and
  // runaway check stand still until the camera is near again.
  if (Length(to_man) > flagman_far_clip_length) {
    robot->flags &= ~kRobVisible;
    return;
  }
  robot->flags |= kRobVisible;
  // A negative dot product puts him behind the camera. The visible flag stays set, but nothing
  // below runs this frame.
  if (Dot(Sub(look, eye), to_man) < 0.0f) return;

  const int16_t countdown = GetStartUpTimer();
  // Rewinding every frame holds the current motion at its start until the timer drops below 120.
  if (countdown >= 120) m.SetFrame(0.0f);

  const uint32_t wait = uint32_t(flagman_hatafuri_mot_list_tbl[cs]);
  if (!w.runaway && m.IsMotionEnd()) {
    // No blend out of the waiting motion, because his position jumps to the normal spot in the
    // same step. When the counter has wrapped to 0 the motion before was a list entry, so that
    // change blends over 20 like the rest.
    const float blend = m.GetMotNum() == wait && w.counter == 0 ? 0.0f : 20.0f;
    RobChangeMotion(robot, uint32_t(flagman_mot_list_tbl[cs][w.counter]), 0.0f, blend, 0);
    if (++w.counter >= kListLength) w.counter = 0;
    w.pos = flagman_normal_pos_tbl[cs];
  }
  if (!w.runaway && countdown <= 0 && check_flagman_runaway()) {
    // Row 0 starts from the waiting pose, row 1 from a list motion. The runaway flag set below
    // then stops both the list and further checks.
    const int from_other = m.GetMotNum() == wait ? 0 : 1;
    RobChangeMotion(robot, uint32_t(flagman_runaway_mot_list_tbl[from_other][cs]), 0.0f, 4.0f, 0);
    w.runaway = 1;
  }

  BaseMatrix(robot);
  Rob_Ctrl(work);
  // Fetched after Rob_Ctrl. The cloth step runs with base matrix and hand bone combined on top of
  // the stack; without a bone matrix the cloth is not stepped this frame.
  if (const _D3DMATRIX* hand = m.get_matrix(int16_t(flagman_hand_bone_tbl[cs]))) {
    mxPushLoadMatrix(&robot->base_mat);
    mxMultiMatrix(hand);
    flagman_cloth_ctrl();
    mxPopMatrix();
  }
}

void RobFlagMan_Disp(void* work) {
  auto* robot = static_cast<tagEvWorkRobot*>(work);
  if (!(robot->flags & kRobVisible)) return;
  RobDispLit(robot);
  // The cloth is drawn under a unit world matrix, so neither his base matrix nor a bone is applied
  // again here.
  mxPushUnitMatrix();
  mxSetD3DTransform(D3DTS_WORLD);
  flagman_cloth_disp();
  mxPopMatrix();
}

void RobFlagMan_Dest(void* work) {
  Rob_Dest(work);
  flagman_cloth_dest();
}
