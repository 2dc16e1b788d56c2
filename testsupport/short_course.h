// The short course of the sample tree: the places of course set 0 with their branches, each
// stage and branch road starting where the one before it ends, and their roads' course-extension
// flags, which the referee turns into stage clears, forks and the streamer's load permissions.
#pragma once

#include <cstdint>
#include <vector>

#include "testsupport/coli_writer.h"
#include "testsupport/course_table_writer.h"
#include "testsupport/xmt_writer.h"

namespace testsupport {

// The contents (course records) the short course's places show, by level: place 0 (level 0) content
// 0; places 1 and 2 (level 1) contents 1 and 3; places 3 to 5 (level 2) content 6; places 6 to 9
// (level 3) content 8; places 10 to 14 (level 4) content 13, which drive onto the goal road of
// branch record kShortGoalBranch. Each place's branch is the branch record of its content's number.
// No two levels share a content, so two stages in a row never share a sky set: the sky of a stage
// whose set the stage before it holds shows only once the old one has faded.
constexpr int32_t kShortCourseContent[6] = {0, 1, 3, 6, 8, 13};
int32_t ShortPlaceContent(int32_t place);
constexpr int32_t kShortGoalBranch = 10;
// Every stage road and every branch road runs this far towards -z from its own frame's origin.
constexpr float kShortStageLength = 200.0f;
// The sample tree's roads: 480 course lengths, past the second sector line of every content the
// short course drives (course length 468 of content 0), so that a drive times all four sectors.
constexpr float kShortSampleLength = 1920.0f;

// Course-extension flags of the road polygons, by cross-section (course length) of a road of n
// cross-sections:
//  - a stage road: bit 4 (the stage line) on cross-sections 0 and 1, bit 7 (a load point: the next
//    branch may load) on the four from ShortStageLoadPoint(n);
//  - a branch road (and the goal road): the fork line on cross-section ShortForkLine(n), bit 10 on
//    the lanes of fork 0 (the left half) and bit 11 on those of fork 1, then bit 7 (the next stage
//    may load) on the four from ShortBranchLoadPoint(n).
constexpr uint16_t kShortStageLineFlag = 1u << 4;
constexpr uint16_t kShortLoadPointFlag = 1u << 7;
constexpr uint16_t kShortFork0Flag = 1u << 10;
constexpr uint16_t kShortFork1Flag = 1u << 11;
// Past course length 100, where a new stage's streaming ends (the branch's cannot start before).
int ShortStageLoadPoint(int sections);
int ShortForkLine(int sections);
int ShortBranchLoadPoint(int sections);
// Where a test that hurries a car along the short course's roads of `sections` course lengths
// puts it next, by its road (0 a course road, 1 a branch), course length and the stage streamer's
// state: on a course road to 94 (a new stage's streaming ends past 100), back to 100 when the
// load point comes before the stage is in, then to 4 before the road's end; on a branch, once
// the next stage loads (state above 9), from past the load point to 4 before its end. -1: leave
// it where it is.
int ShortCourseSkipTo(int32_t road, int cslen, int sections, int32_t stage_load_state);
// A straight road of `lanes` lanes and `length` units with those flags.
ColiSetDesc ShortStageRoad(float length, int lanes = 6);
ColiSetDesc ShortBranchRoad(float length, int lanes = 6);
// Its roads' lanes, 4 units each: course lanes 0 to 5.
constexpr int kShortCourseLanes = 6;

// The course table ("media/csc_data_cvt.bin") of the short course, its places showing
// ShortPlaceContent, the last level's places leading onto the goal road. Its fork-0 route runs
// through places 0, 1, 3, 6 and 10 (contents 0, 1, 6, 8 and 13).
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
// How strongly the scenery marks its pixels as glowing, which the glow filter takes all of at a
// branch's middle and quadruples: marked as strongly as most scenery, road, grass and sky would
// wash out to white there. The road's material intensity gives it the least mark there is. The sky
// box's mark is its texture's alpha: an opaque sky layer writes it as the mark, and a layer fading
// in or out (or the environment sky) that falls below the sky's alpha test leaves the one behind it
// showing.
constexpr float kShortGlowIntensity = -1.0f;
constexpr uint8_t kShortSkyGlowMark = 8;
// The texture colours (r, g, b), for picture tests.
constexpr uint8_t kShortRoadAsphalt[3] = {96, 96, 100};
constexpr uint8_t kShortRoadLine[3] = {240, 240, 240};
constexpr uint8_t kShortSkyBlue[3] = {110, 160, 225};
constexpr uint8_t kShortGrassGreen[3] = {60, 125, 50};

}  // namespace testsupport
