// The short course of the sample tree: places 0 to 3 of course set 0 with their branches, each
// stage and branch road starting where the one before it ends.
#pragma once

#include <cstdint>

#include "testsupport/course_table_writer.h"

namespace testsupport {

// The contents of places 0 to 3 (course records; each place's branch is the branch record of the
// same number).
constexpr int32_t kShortCourseContent[4] = {0, 1, 3, 6};
// Every stage road and every branch road runs this far towards -z from its own frame's origin.
constexpr float kShortStageLength = 200.0f;
// Its roads' lanes, 4 units each: course lanes 0 to 5.
constexpr int kShortCourseLanes = 6;

// The course table ("media/csc_data_cvt.bin") of the short course; the places past 3 repeat
// place 3's content.
CourseTableDesc ShortCourseTable(float length = kShortStageLength);

}  // namespace testsupport
