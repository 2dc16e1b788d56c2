// Model sets for the debug texture window and the model viewer test, on the model-set writer:
//
//   set 0 (ModelTestCommonSet)     three boxes side by side, red at x -1.5, green at 0, blue at
//                                  1.5 (each 1 wide, from y 0.5 to 1.5, z -0.5 to 0.5), lit only
//                                  by their emissive colours; no textures
//   set 1                          the first player car's set (PlCarModelSet(0))
//   set kTextestCourseSet          one box and 20 textures: 0 to 18 flat, 64 x 64 texels of one
//                                  colour each (TextestColour), 19 a cube texture of 16 x 16 faces
//                                  in TextestFaceColour, faces +X, -X, +Y, -Y, +Z, -Z
//   every other set                absent
//
//   testsupport::WriteModelTestTree(dir.path());   // the files below a data tree's root
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "testsupport/xmt_writer.h"

namespace testsupport {

constexpr int kTextestCourseSet = 88;
constexpr int kTextestTextures = 20;
constexpr int kTextestCubeTexture = 19;

// 0xRRGGBB of flat texture i (0 to 18) and of cube face f (0 to 5); all distinct, none black,
// white or the game's clear colour.
uint32_t TextestColour(int i);
uint32_t TextestFaceColour(int f);
// The boxes' colours in set 0, by object.
uint32_t ModelTestBoxColour(int object);

XmtModelSet ModelTestCommonSet();
XmtModelSet TextestCourseSet();

// The vertex-program combination codes of every vertex format and material of every object of a
// set, as the renderer decides them from the records the set's file holds.
std::set<uint32_t> ModelSetCombinations(const XmtModelSet& set);

// Writes sets 0, 1 and kTextestCourseSet at their file names below `root`; false (with a line on
// stderr) when one cannot be written.
bool WriteModelTestTree(const std::string& root);

}  // namespace testsupport
