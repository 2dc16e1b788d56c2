// Model-set registry start-up, the deferred model queue's task and the visibility tests: what the
// game core calls of them.
#pragma once

void InitXmtset();
void InitVisibilityTest();
// Disp of the "EXEC_DRAW" task (behaviour 51): draws the depth-sorted model queue.
void DrawStoredModel_Execute(void* work);
// Fragment programs drawn once in advance at start-up.
void psPredrawPresetShader();
void psPredrawPsdShader();
