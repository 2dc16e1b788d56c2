// Character works: their set-up, the interface of the cut scenes and the heart system, the
// generic control step and the versus-voice task.
#include <cstdio>
#include <set>

#include "car/car_work.h"
#include "chara/chara.h"
#include "chara/osage.h"
#include "chara/rob_disp.h"
#include "chara/rob_motion.h"
#include "core/event.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/scnenv.h"

tagEvWorkRobot evwork_rob[kRobWorks];

// Motions for which SetHandByMotion calls set_hand_gu; other motions get set_hand_pa. The order is
// free, since the numbers are looked up through a set.
const uint32_t hand_gu_pa_table[kHandGuPaMotions] = {
    0x60036,  0x6006C,  0x60070,  0x60022,  0x26000A, 0x260013, 0x260006, 0x250002, 0x250000,
    0x250001, 0x260003, 0x260008, 0x26000D, 0x260012, 0x250003, 0x25000B, 0x250006, 0x250005,
    0x25000D, 0x250009, 0x25000A, 0x26000E, 0x260001, 0x26000C, 0x60057,  0x60042,  0x6004F,
    0x6005D,  0x60015,  0x60021,  0x6002E,  0x6001C,  0x60027,  0x60031,
};

namespace {

// Built before the game starts, read while characters play.
const std::set<uint32_t> hand_gu_pa_map(std::begin(hand_gu_pa_table), std::end(hand_gu_pa_table));

// The character of an index, null outside the works.
tagEvWorkRobot* Robot(CharType ch) { return ch >= 0 && ch < kRobWorks ? &evwork_rob[ch] : nullptr; }

// The player of a character; null for a work that is not one of the character works.
RobMotion* Player(const tagEvWorkRobot* robot) {
  // There may be works without a player, so callers must handle null. The unsigned comparison
  // needs no test for negative values.
  if (!robot || robot->index >= uint32_t(kRobMotionPlayers)) return nullptr;
  return &rob_motion[robot->index];
}

// Wipes the whole work first, so the index must be written before Player can find the right
// player. The requests start at -1 rather than the 0 the wipe leaves.
void FreshWork(tagEvWorkRobot* robot, uint32_t index) {
  *robot = tagEvWorkRobot{};
  robot->index = index;
  robot->flags = kRobNewFlags;
  mxGetUnitMatrix(&robot->base_mat);
  robot->req_mot = robot->cur_req_mot = robot->req_multi = robot->cur_multi = -1;
  if (RobMotion* m = Player(robot)) m->SetSpeed(1.0f);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Set-up and binding
// ---------------------------------------------------------------------------------------------

void Rob_Init(void* work) {
  auto* robot = static_cast<tagEvWorkRobot*>(work);
  // The index is worked out from the work's place in the array, so a pointer outside it is
  // ignored. The third element, for example, gets index 2.
  if (robot < &evwork_rob[0] || robot >= &evwork_rob[kRobWorks]) return;
  FreshWork(robot, uint32_t(robot - evwork_rob));
}

// Several sets share one skeleton: 9 gives kind 2 and 14 gives kind 0. Sets not listed, negative
// ones included, fall back to kind 3.
int32_t RobSkeletonKind(int32_t set) {
  if (set == 3 || set == 4) return 4;
  if (set >= 5 && set <= 10) return 2;
  if (set == 11 || set == 12) return 3;
  if (set >= 13 && set <= 15) return 0;
  if (set == 16) return 5;
  return 3;
}

// The order matters: rob_osage_init picks its record and tables by the set number and reads bone
// matrices from the player, so both must be in place before it. The result is 1 even when there is
// no player and nothing is bound.
int32_t robSetChara(tagEvWorkRobot* robot, signed char set) {
  RobMotion* m = Player(robot);
  if (!m) return 1;
  robot->chara = set;
  m->SetBoneID(int32_t(robot->index));
  m->SetBone(get_bone_set(RobSkeletonKind(set)), bonedata, get_bone_file_size());
  rob_disp_init(robot);
  rob_osage_init(robot, *m);
  return 1;
}

void robSetBaseMatrix(tagEvWorkRobot* robot, const _D3DMATRIX* m) {
  if (!robot) return;
  if (m) robot->base_mat = *m;
  else mxGetMatrix(&robot->base_mat);
}

void robSetScreenClip(tagEvWorkRobot* robot, long on) {
  if (!robot) return;
  if (on) robot->flags |= kRobScreenClip;
  else robot->flags &= ~kRobScreenClip;
}

// Takes the translation row of the bone's matrix, which is in the character's frame, and moves it
// through the base matrix. On failure the output keeps its old value, so callers should fill it
// beforehand.
void robGetBonePos(_D3DVECTOR3* out, const tagEvWorkRobot* robot, int32_t bone) {
  RobMotion* m = Player(robot);
  if (!out || !m || bone < 0 || bone > 0x7FFF) return;
  const _D3DMATRIX* b = m->get_matrix(int16_t(bone));
  if (!b) return;
  const _D3DVECTOR3 t{b->_41, b->_42, b->_43};
  D3DXVec3TransformCoord(out, &t, &robot->base_mat);
}

void robSwitchChrset(long slot, long on) {
  if (slot < EV_ROB01 || slot > EV_ROB21) return;
  tagEvWorkRobot* robot = &evwork_rob[slot - EV_ROB01];
  // With on = 1 set 5 becomes 7, with on = 0 set 7 becomes 5; a set in no pair stays. Both sets of
  // a pair have the same RobSkeletonKind, which matters because only the set number changes here
  // and the bones are not bound again.
  static const int32_t kPairs[][2] = {{5, 7}, {6, 8}, {9, 10}, {11, 12}};
  if (on != 0 && on != 1) return;
  for (const auto& p : kPairs) {
    if (robot->chara == p[on ? 0 : 1]) {
      robot->chara = p[on ? 1 : 0];
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Requests and motion changes
// ---------------------------------------------------------------------------------------------

void SetRobMotion(CharType ch, long id) {
  if (tagEvWorkRobot* r = Robot(ch)) {
    r->req_mot = int32_t(id);
    r->multi_step = kRobMultiEnd;
  }
}

void SetRobMotionMulti(CharType ch, QuestMultiMotID id) {
  if (tagEvWorkRobot* r = Robot(ch)) {
    r->req_multi = id;
    r->multi_step = kRobMultiStart;
    r->multi_on = 1;
  }
}

void SetRobMotionMultiEnd(CharType ch) {
  // Clears only the switch; the step and the requested number stay as they were.
  if (tagEvWorkRobot* r = Robot(ch)) r->multi_on = 0;
}

int32_t IsRobMotionEnd(CharType ch) {
  // A character without a player reports 0, so code waiting for the end of its motion would wait
  // for good.
  return ch >= 0 && ch < kRobMotionPlayers ? rob_motion[ch].IsMotionEnd() : 0;
}

void SetMotionSpecificParam(const tagEvWorkRobot* robot, long id, long loops) {
  RobMotion* m = Player(robot);
  if (!m) return;
  m->SetMotionConnect(uint32_t(id), 0.0f, 10.0f);
  // The count is passed on as unsigned: -1 arrives as 0xFFFFFFFF.
  m->SetLoop(uint32_t(loops));
}

bool IsHandGuMotion(uint32_t id) { return hand_gu_pa_map.count(id) != 0; }

void SetHandByMotion(tagEvWorkRobot* robot) {
  RobMotion* m = Player(robot);
  if (!m) return;
  if (IsHandGuMotion(m->GetMotNum())) set_hand_gu(robot);
  else set_hand_pa(robot);
}

// ---------------------------------------------------------------------------------------------
// The generic step and the cut-scene character's callbacks
// ---------------------------------------------------------------------------------------------

void Rob_Ctrl(void* work) {
  auto* robot = static_cast<tagEvWorkRobot*>(work);
  RobMotion* m = Player(robot);
  // A held character is frozen as a whole: pose, strands and both recorded positions stay as they
  // are.
  if (!m || (robot->flags & kRobHeld)) return;
  m->Calc();
  robot->flags &= ~kRobFirstFrame;
  // Must follow the player's Calc, because the strands hang from the bone matrices of this frame.
  rob_osage_ctrl(robot, *m);
  // Saved before the new position is read, so that the difference of the two is the movement of
  // one step, as make_wind_force uses it.
  robot->old_pos = robot->pos;
  robot->pos = {robot->base_mat._41, robot->base_mat._42, robot->base_mat._43};
  rob_disp_ctrl(robot);
}

// Dims the shared sun light for this character only: the colour is saved, scaled, used for drawing
// and put back. A return between the scaling and the restoring would leave the sun dimmed, and the
// next character would scale it again.
void RobDispLit(tagEvWorkRobot* robot) {
  Light* sun = GetLightWorkAddress(2, LIGHT_SUN, LIGHT_ID_0);
  // Outside a race the player car's record holds a stale or never-set factor: full light then.
  float rate = 1.0f;
  if (GetEventState(EV_CAR01) & EVST_RUNNING) rate = static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01))->light_rate;
  float saved[3] = {};
  if (sun) {
    for (int i = 0; i < 3; ++i) {
      saved[i] = sun->diffuse[i];
      sun->diffuse[i] *= rate;
    }
  }
  SceneEnvironment(2);
  rob_disp_disp(robot);
  if (sun)
    for (int i = 0; i < 3; ++i) sun->diffuse[i] = saved[i];
  // Called again now that the sun has its own colour back, so later drawing does not go on with
  // the dimmed setting.
  SceneEnvironment(2);
}

void Rob_Disp(void* work) { RobDispLit(static_cast<tagEvWorkRobot*>(work)); }

void Rob_Shadow_Disp(void* work) { rob_disp_shadow(static_cast<tagEvWorkRobot*>(work)); }

// Releases what robSetChara bound: bones, strands and display data. The work's own fields stay
// until Rob_Init clears them.
void Rob_Dest(void* work) {
  auto* robot = static_cast<tagEvWorkRobot*>(work);
  RobMotion* m = Player(robot);
  if (!m) return;
  m->UnsetBone();
  rob_osage_dest(robot);
  rob_disp_dest(robot);
}

// ---------------------------------------------------------------------------------------------
// Versus voices: the task keeps a state that nothing reads and plays no voice
// ---------------------------------------------------------------------------------------------

namespace {
int32_t s_voice_fight_state;
}

void VoiceFight_Init(void*) { s_voice_fight_state = 0; }
void VoiceFight_Ctrl(void*) {}
void VoiceFight_Disp(void*) {}
void VoiceFight_Dest(void*) {}
