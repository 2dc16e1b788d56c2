// Ghost records for tests and the sample data tree: a header, samples put through the game's own
// encoder (so unchanged runs and crash blocks come out as the recorder writes them) and the CRC;
// and the broken forms a loader must refuse.
//
// Example: a two-sample record of stage 3, fork 1, written where the game looks for the default:
//   testsupport::GhostRecordDesc d;
//   d.stage = 3;
//   d.fork = 1;
//   d.samples = {testsupport::GhostSample::At(0, 0, -16), testsupport::GhostSample::At(0, 0, -10)};
//   testsupport::WriteGhostRecordFile(dir + "/media/gc_default_cvt_nml_03_1.rec", d);
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testsupport/short_course.h"
#include "traffic/traffic.h"

namespace testsupport {

struct GhostSample {
  float pos[3] = {0.0f, 0.0f, 0.0f};  // road-local
  int16_t pitch = 0, yaw = 0, roll = 0, steer = 0;
  bool on_course = true;
  bool brake = false;
  bool crash = false;
  float crash_value = 0.0f;
  float crash_ofs[3] = {0.0f, 0.0f, 0.0f};
  float crash_ang[3] = {0.0f, 0.0f, 0.0f};  // radians
  static GhostSample At(float x, float y, float z) {
    GhostSample s;
    s.pos[0] = x;
    s.pos[1] = y;
    s.pos[2] = z;
    return s;
  }
};

struct GhostRecordDesc {
  int32_t lap_time = 60000;
  int32_t goal_time = 0;
  int32_t last_level_frame = 0;
  int32_t sector_time[4] = {15000, 30000, 45000, 60000};
  uint16_t version = 306;
  uint8_t car_kind = 1;
  uint8_t ability = 0;
  uint8_t transmission = 0;
  char name[4] = {'T', 'E', 'S', 'T'};
  uint8_t stage = 0;
  uint8_t fork = 0;
  uint8_t colour = 1;
  uint8_t whole_run = 0;
  std::vector<GhostSample> samples;
};

// The broken forms of a record file.
enum class GhostBreak {
  kNone,
  kBadCrc,            // one stream byte changed after the CRC
  kVersion305,        // version 305 with a CRC that matches it
  kOversize,          // 9053 bytes
  kStreamAbove8980,   // stream length 8981 (CRC matching)
  kStreamPastFile,    // the file cut inside its stream
  kStageOutOfRange,   // stage 15 (CRC matching)
  kForkOutOfRange,    // fork 2 (CRC matching)
};

// The record in memory, CRC set. Samples that would pass the stream's limit are left out.
GhostCarStageData BuildGhostRecord(const GhostRecordDesc& d);
// Sets the CRC field of a record.
void SealGhostRecord(GhostCarStageData* r);
// The file's bytes: the first stream length + 64 bytes of the record, or a broken form of it.
std::vector<uint8_t> GhostRecordFile(const GhostRecordDesc& d, GhostBreak b = GhostBreak::kNone);
std::vector<uint8_t> GhostRecordFile(const GhostCarStageData& r);
// Writes the file (parents created); false when it cannot.
bool WriteGhostRecordFile(const std::string& path, const GhostRecordDesc& d, GhostBreak b = GhostBreak::kNone);
bool WriteGhostRecordFile(const std::string& path, const GhostCarStageData& r);

// The ghost records of the sample tree, by path below it: the default records of the short
// course's places 0 to 3 for both forks ("media/gc_default_cvt_nml_PP_F.rec") and the attract
// replays' records of place 0 ("media/gc_advctrl*.rec"). Each is a car driven through its stage
// at 180 km/h, sampled every 8 frames as the recorder samples: along a lane of the stage's road
// (road-local, facing -z), then on across its branch.
std::map<std::string, std::vector<uint8_t>> ShortCourseGhostFiles(float length = kShortStageLength);

}  // namespace testsupport
