// The headless race's short course in heart mode with place 0 (and the race's start) showing
// `content` of course set 0 instead of the sample course's own: that content's traffic files and
// its area files (the sample course's, under the area's names) written beside the course table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/event.h"
#include "course/course.h"
#include "course/testing.h"
#include "race/quest_traffic.h"
#include "race/race.h"
#include "race/testing.h"
#include "testsupport/boot_tree.h"
#include "testsupport/coli_writer.h"
#include "testsupport/course_table_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/race_harness.h"
#include "testsupport/short_course.h"
#include "testsupport/traffic_writer.h"

inline testsupport::RaceSetup ContentCourseSetup(int32_t content, float length) {
  testsupport::CourseTableDesc table = testsupport::ShortCourseTable(length);
  table.initial.course = content;
  for (auto& row : table.rows)
    for (auto& e : row)
      if (e.place == 0) e.course = content;
  testsupport::RaceSetup s;
  s.game_mode = 2;
  s.short_course = true;
  s.short_course_length = length;
  s.files = testsupport::ContentTrafficFiles(content, length);
  const std::string coli = cs_info_tbl[content]->coli;  // "coli_cs_<area>_bin.gz"
  const std::string area = coli.substr(8, coli.size() - 8 - 7);
  for (const std::string& name : testsupport::SampleRaceFiles()) {
    const size_t at = name.find("_palm");
    if (at == std::string::npos || name.find("bk_") != std::string::npos) continue;
    std::string renamed = name;
    renamed.replace(at + 1, 4, area);
    s.files["data/" + renamed] = testsupport::SampleRaceFile(name, length);
  }
  s.files["media/csc_data_cvt.bin"] = testsupport::CourseTableBytes(table);
  return s;
}

// Heart mode on a writer-made straight of six lanes, `length` long, every stage place showing
// `content` of course set 0 (so that content's quest script runs), no traffic, the car at full
// throttle.
inline testsupport::RaceSetup StraightHeartSetup(float length, int32_t content) {
  testsupport::RaceSetup s;
  testsupport::RoadDesc r;
  r.lanes = 6;
  r.pieces = {{length, 0, 0}};
  s.course = testsupport::BuildRoad(r);
  s.game_mode = 2;
  s.stage_unique = content;
  s.traffic_appears = false;
  s.script = "0- 0 9=255\n";
  return s;
}

// The short course in heart mode, started on `place` by a warp, the car at full throttle.
inline testsupport::RaceSetup WarpedHeartSetup(int32_t place) {
  SetWarpDestStage(place);
  testsupport::RaceSetup s;
  s.game_mode = 2;
  s.short_course = true;
  s.short_course_length = 2600.0f;
  s.script = "0- 0 9=255\n";
  s.stage = place;
  return s;
}

// Opens the head-up display, which runs the heart system, and lets one frame run: whether it runs.
inline bool OpenHeartDisplay(testsupport::RaceHarness& race) {
  EventOpen(EV_NAVI_PUB, 20);
  race.Frame();
  return CheckEventOpen(EV_NAVI_PUB) == 2;
}

// Heart races whose icon calls and quest-traffic calls go to the call log; after each case the race
// stops and every setting a case may have changed is put back.
class HeartRaceTest : public testing::Test {
 protected:
  void SetUp() override {
    SetGameVer(0);
    SetIconCallRecorderForTest([](const char* line) { testsupport::LogCall("%s", line); });
    SetQuestTrafficRecorderForTest([](const char* line) { testsupport::LogCall("%s", line); });
  }
  void TearDown() override {
    SetIconCallRecorderForTest(nullptr);
    SetQuestTrafficRecorderForTest(nullptr);
    race_.Stop();
    SetWarpDestStage(0);
    SetQuestScriptSetsForTest(nullptr, nullptr);
    SetStageUniqueForTest(nullptr, 0);
    SetGameVer(0);
    testsupport::ResetGameForTest();
  }
  testsupport::RaceHarness race_;
};
