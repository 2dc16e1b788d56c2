// Test seams of the course: states that tests put in place of ones driven to, and
// hooks they watch through. The game never calls them; they are defined beside the state they
// reach.
#pragma once

#include "course/course.h"
#include "course/petty_autoscene.h"
#include "platform/test_seam.h"

// Tests: place p's content answered as unique[p] (0 past `count`); null restores the tables.
RACER_TEST_SEAM void SetStageUniqueForTest(const int32_t* unique, int32_t count);
// Tests place collision sets: sets the stage (slot 0) or branch (other slots) display matrix;
// null restores the identity.
RACER_TEST_SEAM void SetAreaDispMatrixForTest(LoadColiType slot, const _D3DMATRIX* m);
// Tests: puts the branch machine in a state (a loading one holds cars off the branch road).
RACER_TEST_SEAM void SetBranchLoadStateForTest(int32_t state);
RACER_TEST_SEAM void SetStageLoadStateForTest(int32_t state);
// Tests: the current and previous stage entries that the sky and scene-effect queries answer from,
// as the area task holds them (null: none; both null: the task is not running).
RACER_TEST_SEAM void SetAreaStageEntriesForTest(const TAG_stage_table* current,
                                                const TAG_stage_table* previous);
// Test support: a rendition of row `type` chosen and loaded (it plays while the car is on the branch).
RACER_TEST_SEAM void SetAreaBranchRenditionForTest(int32_t type);
// Tests: a scene of list `list` running at `frame` without its commands or curves (-1 none runs).
RACER_TEST_SEAM void SetPettyAutoSceneForTest(int32_t list, int16_t frame);
