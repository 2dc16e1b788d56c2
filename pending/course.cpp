// Placeholder for the course subsystem's parts not built yet: the pickups (coins, rings, stars,
// bombs, nitro), the branch renditions and the route map stay idle.
#include "course/course.h"

#include <cstdio>
#include <cstring>

#include "core/event.h"
#include "pending/pending_test.h"

void pending::ResetCourseForTest() {
  InitOsoManage();
  StopPettyAutoScene();
  PettyAutoscene_Init(nullptr);
}

void LoadBranchRenditionObject() {}
int32_t GetBranchRenditionLoadState() { return pending::Settings().bro_load_state; }

