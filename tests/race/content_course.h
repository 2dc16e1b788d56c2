// The headless race's short course in heart mode with place 0 (and the race's start) showing
// `content` of course set 0 instead of the sample course's own: that content's traffic files and
// its area files (the sample course's, under the area's names) written beside the course table.
#pragma once

#include <cstdint>
#include <string>

#include "course/course.h"
#include "testsupport/boot_tree.h"
#include "testsupport/course_table_writer.h"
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
