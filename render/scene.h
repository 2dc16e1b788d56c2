// Scene passes, the off-screen target and the scene-environment task.
#pragma once

void InitSceneControl();
// All scene passes of the frame, the sprites, and the copy of the target to the screen.
void SceneControl();

// The scene-environment task (behaviour 49, slot 387 "SCN_ENV").
void ScnEnv_Init(void* work);
void ScnEnv_Ctrl(void* work);

// The scene pass being drawn (0-6).
int GetNowSceneId();
