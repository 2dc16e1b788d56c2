// The quest lines painted on the road of some stages, as objects of their stages' course-object
// model sets: a flat stripe lying on the road (y = 0 of the stage's frame) from course length
// `from` to `to` (4 units a course length, towards -z), between x0 and x1, lit only by its
// emissive colour.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "testsupport/xmt_writer.h"

namespace testsupport {

struct PaintedLineDesc {
  float x0 = -0.4f, x1 = 0.4f;
  int from = 0, to = 0;
};
constexpr uint8_t kPaintedLineColour[3] = {250, 200, 30};

XmtObject PaintedLineObject(const PaintedLineDesc& d);
// `set` with the lines put at their object numbers (objects missing below them are small plain
// stand-ins).
XmtModelSet WithPaintedLines(XmtModelSet set, const std::map<int, PaintedLineDesc>& lines);

// The sample tree's painted lines, by model set: those the older course sets' script 15 draws on
// content 6 (set 94, objects 5 and 6), the short course's place 3.
const std::map<int32_t, std::map<int, PaintedLineDesc>>& SamplePaintedLines();

// The line quest's line of content 20 of course set 0 (object 4 of set 244): the middle of the
// road from course length 400 to 465, where its plain script's line quest runs.
constexpr int kContent20LineObject = 4;
PaintedLineDesc Content20Line();

}  // namespace testsupport
