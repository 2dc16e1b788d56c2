// Visibility tests: test models drawn invisibly under occlusion queries, their pixel counts read
// back in later frames without waiting for the card.
#pragma once

#include <cstdint>

struct XMTSET;
struct XMTOBJECT;

enum : int {
  kVisibilityQueries = 16,
  kVisibilityTests = 16,
  kVisibilityResults = 16384,
};

void InitVisibilityTest();
// Registers a test of model `model_id` under the current matrix; a 17th in one frame is ignored.
void RegistVisibilityTest(uint32_t model_id, uint32_t query);
void ExecVisibilityTest();
// The last pixel count of a query (0 for queries above 15 and on the very first request).
uint32_t GetVisibilityTestResult(uint32_t query);
void PutVisibilityTestPoly(XMTSET* set, XMTOBJECT* object, int32_t node);

// Tests registered since the last run.
int GetVisibilityTestRegistNum();
