// The short course of the sample tree: places 0 to 3 of course set 0 with their branches, each
// stage and branch road starting where the one before it ends.
#pragma once

#include <cstdint>
#include <vector>

#include "testsupport/course_table_writer.h"
#include "testsupport/xmt_writer.h"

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

// The scenery the short course's stages and branches draw in the sample tree. Every objects set
// of its stages and branches holds the road its collision set describes as objects 0 to 2 (the
// stage's visibility tables name object 0's root node; a branch draws 0 and one of its forks, 1
// or 2): a strip of kShortCourseLanes lanes, level at y = 0, from its frame's origin `length`
// towards -z, textured as grey asphalt with solid white edge lines and a dashed white centre
// line (4 units on, 4 off). Every sky set holds a box round the camera as objects 0 to 2 (the
// sky layers and the environment sky): sky blue above the horizon, grass green below it. All
// of them are lit only by their emissive colour, so their textures show as they are.
XmtModelSet ShortCourseRoadModelSet(float length = kShortStageLength);
XmtModelSet ShortCourseSkyModelSet();
// The objects sets of the short course's stages and branches, and its stages' sky sets.
std::vector<int32_t> ShortCourseRoadSets();
std::vector<int32_t> ShortCourseSkySets();
// The texture colours (r, g, b), for picture tests.
constexpr uint8_t kShortRoadAsphalt[3] = {96, 96, 100};
constexpr uint8_t kShortRoadLine[3] = {240, 240, 240};
constexpr uint8_t kShortSkyBlue[3] = {110, 160, 225};
constexpr uint8_t kShortGrassGreen[3] = {60, 125, 50};

}  // namespace testsupport
