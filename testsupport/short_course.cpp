#include "testsupport/short_course.h"

namespace testsupport {

CourseTableDesc ShortCourseTable(float length) {
  int32_t unique[15], branch[15];
  for (int p = 0; p < 15; ++p) unique[p] = branch[p] = kShortCourseContent[p < 4 ? p : 3];
  CourseTableDesc t = PlacesCourseTable(unique, branch, false);
  auto place = [length](StageEntryDesc* e) {
    e->stage_origin[2] = -length;   // the stage starts where the branch before it ends
    e->branch_origin[2] = -length;  // the branch starts where its stage ends
  };
  place(&t.initial);
  t.initial.stage_origin[2] = 0.0f;  // the first stage sits at the world origin
  for (auto& row : t.rows)
    for (StageEntryDesc& e : row) place(&e);
  return t;
}

}  // namespace testsupport
