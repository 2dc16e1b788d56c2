// Course table files: the bytes read as the course table, then every query by place answered for
// places inside and outside the table, both start-up tables built (a warp to every place), and the
// start-up stage's file names.
// Input: one course table file.
#include <cstdint>

#include "course/course.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A refused file leaves the tables as they were: the queries then read the last good table.
  ReadStageTable(data, size);
  for (TAG_stage_name place = -2; place <= kStagePlaces + 1; ++place) {
    GetPlaceStageTable(place);
    GetStageName(place);
    GetStageUniqueName(GetStageUniqueNum(place));
    GetTotalCourseLength(place);
    GetMaxCsLenByTbl(place, 0);
    GetMaxCsLenByTbl(place, 1);
    for (int32_t mode = 0; mode < 3; ++mode) GetExtendedTime(mode, place, 2);
    for (int32_t fork = -1; fork <= 2; ++fork) GetStageTableEntry(place, fork);
  }
  InitNormalStartUpTable();
  for (int32_t kind = -1; kind <= 17; ++kind) GetStartUpStageFileName(kind);
  for (TAG_stage_name place = -1; place <= kStagePlaces; ++place) {
    SetWarpDestStage(place);
    InitWarpStartUpTable();
    GetStartUpStagePlaceNum();
    GetStartUpStageUniqueNum();
    for (int32_t kind = 0; kind < 17; ++kind) GetStartUpStageFileName(kind);
  }
  InitWarpDestStage();
  return 0;
}
