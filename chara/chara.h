// Characters: the character works of slots 362 to 382, motion files, skeletons, and the race
// voice lines.
//
// Sections:
//   1. character works
//   2. motion system and data tables
//   3. behaviours
#pragma once

#include <cstdint>

#include "core/memory.h"
#include "render/dx_math.h"

// ---------------------------------------------------------------------------------------------
// 1. Character works
// ---------------------------------------------------------------------------------------------

struct tagEvWorkRobot {
  int32_t number;  // its place among slots 362 to 382
  uint8_t robot_private[1020];
};

extern tagEvWorkRobot evwork_rob[21];

void Rob_Init(void* work);
void robGetBonePos(_D3DVECTOR3* out, tagEvWorkRobot* robot, int32_t bone);

// ---------------------------------------------------------------------------------------------
// 2. Motion system and data tables
// ---------------------------------------------------------------------------------------------

void MakeRobDataTable2();
int32_t GetCharXmtset(int32_t n);
void InitMotionSystem();
void ReadMotionDataRequestOpen(int32_t motion_file, hmmHeapType heap);
int32_t ReadMotionDataRequestIsDoneAll();
int32_t ReadMotionDataRequesExecServer();
void FreeMotionData(int32_t n);
void FreeMotionDataAll();
void InitReadSkeltonData();
int32_t ReadSkeletonData();

// ---------------------------------------------------------------------------------------------
// 3. Behaviours
// ---------------------------------------------------------------------------------------------

void RobDriver_Init(void* work);
void RobDriver_Ctrl(void* work);
void RobDriver_Disp(void* work);
void RobDriver_Dest(void* work);
void RobPasDriver_Ctrl(void* work);
void RobHeroine_Init(void* work);
void RobHeroine_Ctrl(void* work);
void RobHeroine_Disp(void* work);
void RobHeroine_Dest(void* work);
void RobPasHeroine_Ctrl(void* work);
void RobFlagMan_Init(void* work);
void RobFlagMan_Ctrl(void* work);
void RobFlagMan_Disp(void* work);
void RobFlagMan_Dest(void* work);
void VoiceFight_Init(void* work);
void VoiceFight_Ctrl(void* work);
void VoiceFight_Disp(void* work);
void VoiceFight_Dest(void* work);
void Rob_Ctrl(void* work);
void Rob_Disp(void* work);
void Rob_Shadow_Disp(void* work);
void Rob_Dest(void* work);
