// The stress stage: the sample tree with its course-object tables filled to what a table can hold,
// for the race benchmark's heavy scene (bench/race_bench.cpp). Every stage's table holds 250
// objects (the course slots' event range), every branch's 26: scenery, physics props, flags,
// billboards, wings and moving objects in rows along both road edges, so that a car on any part
// of the short course sees dozens of them.
//
//   testsupport::TempDir tree;
//   testsupport::BuildStressTree(tree.path());
#pragma once

#include <string>
#include <vector>

#include "testsupport/oso_writer.h"

namespace testsupport {

constexpr int kStressCourseObjects = 250;  // a course table's limit
constexpr int kStressBranchObjects = 26;   // a branch table's limit

// `count` objects over `length` units of a road (towards -z from the origin, 24 wide), in rows of
// five across: two just off each edge, one far out on the left; the kinds take turns.
std::vector<OsoRecordDesc> StressObjects(int count, float length);

// The sample tree (BuildSampleTree) with every course and branch object table replaced by a full
// one. False, with the path on standard error, when a file could not be written.
bool BuildStressTree(const std::string& root);

}  // namespace testsupport
