// The course subsystem's part of the placeholders' test reset: course objects and petty autoscenes
// back to their start.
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


