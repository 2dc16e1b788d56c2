/*
 * Turns a described drive into the bytes of a ghost record file, intact or broken in one chosen
 * way. A descriptor becomes an in-memory record whose samples pass through the game's encoder, the
 * record is sealed with its CRC, and a prefix of it is what gets written. A broken form starts
 * from a sealed record; those that should fail for a field value rather than the CRC are sealed
 * again after the edit. The short course's files take the same path from generated drives.
 */
#include "testsupport/ghost_writer.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "core/prj_math.h"

namespace testsupport {

void SealGhostRecord(GhostCarStageData* r) {
  // The CRC runs over the whole struct, its own field included, so that field must hold the same
  // value before each calculation. Any later change to the record needs another call.
  r->crc = 0xFFFF;
  r->crc = CalcCRC16(r, int(sizeof *r));
}

GhostCarStageData BuildGhostRecord(const GhostRecordDesc& d) {
  GhostCarStageData r;
  // Clears padding and the unused tail of the stream as well, because the CRC covers every byte of
  // the struct.
  std::memset(&r, 0, sizeof r);
  std::memcpy(r.magic, "QHOT", 4);
  r.lap_time = d.lap_time;
  r.goal_time = d.goal_time;
  r.last_level_frame = d.last_level_frame;
  std::memcpy(r.sector_time, d.sector_time, sizeof r.sector_time);
  r.version = d.version;
  r.car_kind = d.car_kind;
  r.ability = d.ability;
  r.transmission = d.transmission;
  std::memcpy(r.name, d.name, 4);
  r.stage = d.stage;
  r.fork = d.fork;
  r.colour = d.colour;
  r.whole_run = d.whole_run;
  r.interval = 8;
  GhostCarEncodeState st;
  GhostCarEncodeReset(&st);
  for (const GhostSample& s : d.samples) {
    GhostCarSampleIn in{};
    std::memcpy(in.pos, s.pos, sizeof in.pos);
    in.pitch = s.pitch;
    in.yaw = s.yaw;
    in.roll = s.roll;
    in.steer = s.steer;
    in.on_course = s.on_course;
    in.brake = s.brake;
    in.crash = s.crash;
    in.crash_value = s.crash_value;
    std::memcpy(in.crash_ofs, s.crash_ofs, sizeof in.crash_ofs);
    std::memcpy(in.crash_ang, s.crash_ang, sizeof in.crash_ang);
    // A return of 0 ends the loop, so this sample and those after it are dropped and the record
    // keeps what was encoded so far.
    if (GhostCarEncodeSample(r.stream, kGhostStreamMax, &st, in) == 0) break;
  }
  r.stream_len = st.bytes;
  SealGhostRecord(&r);
  return r;
}

std::vector<uint8_t> GhostRecordFile(const GhostCarStageData& r) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
  // Only the used part of the stream goes to the file: a stream of 100 bytes gives 164. The cap
  // keeps a long stream from reading past the record.
  size_t n = size_t(r.stream_len) + 64;
  if (n > sizeof r) n = sizeof r;
  return std::vector<uint8_t>(p, p + n);
}

std::vector<uint8_t> GhostRecordFile(const GhostRecordDesc& d, GhostBreak b) {
  GhostCarStageData r = BuildGhostRecord(d);
  switch (b) {
    case GhostBreak::kNone:
      break;
    case GhostBreak::kBadCrc:
      // No new seal here: the XOR always changes the byte, while the stored CRC still belongs to
      // the old one.
      r.stream[0] ^= 0x5A;
      break;
    case GhostBreak::kVersion305:
      r.version = 305;
      SealGhostRecord(&r);
      break;
    case GhostBreak::kOversize: {
      std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(&r), reinterpret_cast<const uint8_t*>(&r) + sizeof r);
      bytes.push_back(0);
      return bytes;
    }
    case GhostBreak::kStreamAbove8980:
      r.stream_len = 8981;
      SealGhostRecord(&r);
      break;
    case GhostBreak::kStreamPastFile: {
      std::vector<uint8_t> bytes = GhostRecordFile(r);
      // With a stream of 100 bytes the 164-byte file shrinks to 102, while the header still
      // announces 100 stream bytes.
      bytes.resize(52 + r.stream_len / 2);
      return bytes;
    }
    case GhostBreak::kStageOutOfRange:
      r.stage = 15;
      SealGhostRecord(&r);
      break;
    case GhostBreak::kForkOutOfRange:
      r.fork = 2;
      SealGhostRecord(&r);
      break;
  }
  return GhostRecordFile(r);
}

namespace {

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  for (size_t i = 1; i < path.size(); ++i) {
    // Results are ignored because a parent that already exists also makes mkdir fail; a parent
    // that is really missing shows up when fopen fails.
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the expression so the file is closed even after a short write, and its
  // result counts because buffered bytes may only fail to reach the disk then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

bool WriteGhostRecordFile(const std::string& path, const GhostRecordDesc& d, GhostBreak b) {
  return WriteBytes(path, GhostRecordFile(d, b));
}

bool WriteGhostRecordFile(const std::string& path, const GhostCarStageData& r) {
  return WriteBytes(path, GhostRecordFile(r));
}

namespace {

// A drive of one stage and its branch in lane `lane` (0 to 5) at `kmh`.
GhostRecordDesc StageDrive(int stage, int fork, int lane, float kmh, float length, int kind, int colour) {
  GhostRecordDesc d;
  d.stage = uint8_t(stage);
  d.fork = uint8_t(fork);
  d.car_kind = uint8_t(kind);
  d.colour = uint8_t(colour);
  std::memcpy(d.name, "SMPL", 4);
  // 216.72 is 3.6 * 60.2, which turns km/h into metres per frame at 60.2 frames a second; 8 frames
  // pass per sample. At 180 km/h a sample advances about 6.64.
  const float per_sample = kmh / 216.72f * 8.0f;
  const float x = -10.0f + 4.0f * float(lane);
  int frames = 0;
  // The first pass drives the stage and the second the branch, with z starting again at -2. A
  // length of 4 or less gives no samples and a lap time of 0.
  for (bool course : {true, false}) {
    for (float z = -2.0f; z > -(length - 2.0f); z -= per_sample) {
      GhostSample s = GhostSample::At(x, 0.0f, z);
      s.on_course = course;
      d.samples.push_back(s);
      frames += 8;
    }
  }
  d.lap_time = int32_t(float(frames) * 1000.0f / 60.2f);
  // Sector times are running totals, not splits: a lap of 13289 ms gives 3322, 6644, 9966 and
  // 13289.
  for (int i = 0; i < 4; ++i) d.sector_time[i] = d.lap_time * (i + 1) / 4;
  return d;
}

}  // namespace

std::map<std::string, std::vector<uint8_t>> ShortCourseGhostFiles(float length) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (int stage = 0; stage < 4; ++stage) {
    for (int fork = 0; fork < 2; ++fork) {
      char name[64];
      std::snprintf(name, sizeof name, "media/gc_default_cvt_nml_%02d_%d.rec", stage, fork);
      // Fork 0 drives in lane 1 (x = -6) and fork 1 in lane 4 (x = 6); speed rises from 170 km/h
      // at stage 0 to 200 at stage 3.
      files[name] = GhostRecordFile(StageDrive(stage, fork, 1 + 3 * fork, 170.0f + 10.0f * float(stage), length, 1, 1 + fork));
    }
  }
  const struct {
    const char* name;
    int lane, kind, colour;
  } attract[] = {
      {"media/gc_advctrl.rec", 2, 1, 1},         {"media/gc_advctrl_tam_l.rec", 0, 2, 3},
      {"media/gc_advctrl_tam_r.rec", 5, 3, 4},   {"media/gc_advctrl_vs_01_0.rec", 1, 1, 1},
      {"media/gc_advctrl_vs_01_1.rec", 2, 2, 2}, {"media/gc_advctrl_vs_01_2.rec", 3, 3, 5},
      {"media/gc_advctrl_vs_01_3.rec", 4, 4, 6},
  };
  for (const auto& a : attract) files[a.name] = GhostRecordFile(StageDrive(0, 0, a.lane, 175.0f, length, a.kind, a.colour));
  return files;
}

}  // namespace testsupport
