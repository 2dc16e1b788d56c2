// Ghost records: the sample stream, the record files and the comparisons that decide which new
// records replace the stored ones.
//
// Sections:
//   1. sample encoder and decoder
//   2. file names
//   3. loading (every refusal names the file and the reason in one line)
//   4. saving (a temporary file renamed over the record, so a cut leaves the old or the new one)
//   5. results and the goal's saves
//   6. stored-record queries
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "car/car.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "platform/board_root.h"
#include "race/race.h"
#include "traffic/traffic.h"

// Turns a car's motion into a compact byte stream and back, keeps such streams in record files,
// and decides which new records replace stored ones. The encoder writes each sample as differences
// from the last one accepted, so decoding has to start at the first sample and hand each result on
// as the next call's previous. Records of the current run sit in ghost_car_rec_data by level;
// loaded ones are looked up in ghost_car_play_data by stage and fork. A slot counts as filled only
// when its magic matches. Saving writes files and leaves ghost_car_play_data as it was, so later
// comparisons still use the loaded times.
GhostCarStageData ghost_car_rec_data[kGhostStages];
GhostCarStageData ghost_car_play_data[kGhostStages][2];

namespace {

constexpr char kMagic[4] = {'Q', 'H', 'O', 'T'};
constexpr const char* kRankingDir = "/home/disk1/rankingdata";
constexpr float kNoPos = -99999.99f;
constexpr float kAngleToUnits = 32768.0f / 3.14159265358979f;
// Stands in for the lap time when no usable record is stored, so that a new lap below it wins.
constexpr int32_t kNoStoredLap = 268435455;

// The flag byte follows the three positions and tells the decoder which angle bytes come next.
// Pitch, yaw and roll need adjacent bits in that order, because both directions reach them by
// shifting kFlagPitchSame by the angle's index.
enum : uint8_t {
  kFlagCrash = 1u << 0,
  kFlagSteerSame = 1u << 1,
  kFlagPitchSame = 1u << 2,  // yaw bit 3, roll bit 4
  kFlagOnCourse = 1u << 5,
  kFlagBrake = 1u << 6,
};

bool HasMagic(const GhostCarStageData& r) { return std::memcmp(r.magic, kMagic, 4) == 0; }

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Value x 100 truncated, then / 100.
float CutHundredths(float v) {
  // Truncation goes towards zero: -1.239 becomes -123 and then -1.23. Dropping the finer digits
  // also lets a nearly still car repeat its position exactly and cost one byte per axis.
  const double c = std::trunc(double(v) * 100.0);
  // Keeps the int32_t cast below in range. A NaN fails the comparison too, so it is returned
  // uncut, as are huge values.
  if (!(std::fabs(c) < 2.0e9)) return v;
  return float(int32_t(c)) / 100.0f;
}

// A stored float whose first (low) byte is 0xFF would read back as "unchanged": the float one unit
// in the last place nearer zero is written instead (its low byte 0xFE).
float AvoidUnchangedMarker(float v) {
  const uint32_t u = FloatBits(v);
  return (u & 0xFFu) == 0xFFu ? BitsFloat(u - 1) : v;
}

void Put(uint8_t* out, uint32_t* at, const void* src, uint32_t n) {
  std::memcpy(out + *at, src, n);
  *at += n;
}

int16_t AngleUnits(float radians) {
  // The narrowing wraps modulo a full turn of 65536 units: three quarters of a turn, about 49152,
  // comes out as about -16384.
  return int16_t(uint16_t(uint32_t(Float2Long(radians * kAngleToUnits))));
}

}  // namespace

// ---- 1. sample encoder and decoder ------------------------------------------------------------------

void GhostCarEncodeReset(GhostCarEncodeState* st) {
  // Zero bytes is what marks the next sample as the first, which makes the encoder write every
  // field in full.
  st->bytes = 0;
  for (float& p : st->last_pos) p = kNoPos;
  std::memset(st->last_byte, 0, sizeof st->last_byte);
}

// Appends one sample and returns its size, or 0 when it does not fit. The first sample takes 17
// bytes (three floats, flags, four angle bytes); one with nothing changed takes 4 (three markers
// and the flags). Crash data adds 13 to either.
int32_t GhostCarEncodeSample(uint8_t* stream, uint32_t limit, GhostCarEncodeState* st, const GhostCarSampleIn& s) {
  // The largest sample is 30 bytes: 12 for position, 1 for flags, 4 for angles and 13 for crash
  // data. A new field must keep the total within this buffer.
  uint8_t buf[32];
  uint32_t n = 0;
  const bool first = st->bytes == 0;
  float written[3];
  for (int i = 0; i < 3; ++i) {
    written[i] = AvoidUnchangedMarker(CutHundredths(s.pos[i]));
    // Compares the cut values as they go into the stream, not the raw input, so the encoder's idea
    // of the last position matches what the decoder rebuilds. Comparing bits also keeps 0.0 and
    // -0.0 apart.
    if (!first && FloatBits(written[i]) == FloatBits(st->last_pos[i])) {
      buf[n++] = 0xFF;
    } else {
      Put(buf, &n, &written[i], 4);
    }
  }
  // Only the high byte of each angle is kept, a step of 256 units or about 1.4 degrees. An angle
  // of 0x1234 is read back as 0x1200, and changes within one step count as unchanged.
  const uint8_t bytes[4] = {uint8_t(uint16_t(s.pitch) >> 8), uint8_t(uint16_t(s.yaw) >> 8),
                            uint8_t(uint16_t(s.roll) >> 8), uint8_t(uint16_t(s.steer) >> 8)};
  uint8_t flags = 0;
  if (s.crash) flags |= kFlagCrash;
  if (s.on_course) flags |= kFlagOnCourse;
  if (s.brake) flags |= kFlagBrake;
  bool same[4] = {false, false, false, false};
  if (!first) {
    for (int i = 0; i < 4; ++i) same[i] = bytes[i] == st->last_byte[i];
  }
  for (int i = 0; i < 3; ++i) {
    if (same[i]) flags |= uint8_t(kFlagPitchSame << i);
  }
  if (same[3]) flags |= kFlagSteerSame;
  buf[n++] = flags;
  for (int i = 0; i < 3; ++i) {
    if (!same[i]) buf[n++] = bytes[i];
  }
  // Steering is written after roll although its flag bit comes before pitch's; the decoder reads
  // the bytes in this order.
  if (!same[3]) buf[n++] = bytes[3];
  if (s.crash) {
    Put(buf, &n, &s.crash_value, 4);
    for (float o : s.crash_ofs) {
      // Fixed point with 12 fraction bits: 1.5 is stored as 6144. An int16_t limits the offset to
      // the range from -8 to just under 8.
      const int16_t v = int16_t(Float2Long(o * 4096.0f));
      Put(buf, &n, &v, 2);
    }
    for (float a : s.crash_ang) buf[n++] = uint8_t(uint16_t(AngleUnits(a)) >> 8);
  }
  // A sample that would exactly reach the limit is refused too: with 90 bytes used and a limit of
  // 100, 9 more fit but 10 do not. Returning before the state changes keeps the stream ending on a
  // whole sample.
  if (st->bytes + n >= limit) return 0;
  std::memcpy(stream + st->bytes, buf, n);
  st->bytes += n;
  std::memcpy(st->last_pos, written, sizeof written);
  std::memcpy(st->last_byte, bytes, sizeof bytes);
  return int32_t(n);
}

int32_t GetPosDataSub(const uint8_t* stream, uint32_t length, uint32_t offset, GhostCarPlayPosInfo* out,
                      const GhostCarPlayPosInfo* previous) {
  // Decodes the sample at offset and returns the bytes consumed, which the caller adds to reach
  // the next one. A return of 0 means the sample is cut short, and out is then untouched. Without
  // a previous sample, unchanged fields read as 0.
  uint32_t at = offset;
  // Testing at against length first keeps the unsigned subtraction from wrapping when the offset
  // already lies past the end.
  auto has = [&](uint32_t n) { return at <= length && n <= length - at; };
  GhostCarPlayPosInfo r{};
  for (int i = 0; i < 3; ++i) {
    if (!has(1)) return 0;
    // Floats are stored low byte first, and the encoder never lets that byte be 0xFF, so this one
    // byte tells a marker from a full value.
    if (stream[at] == 0xFF) {
      r.pos[i] = previous ? previous->pos[i] : 0.0f;
      at += 1;
    } else {
      if (!has(4)) return 0;
      std::memcpy(&r.pos[i], stream + at, 4);
      at += 4;
    }
  }
  if (!has(1)) return 0;
  const uint8_t flags = stream[at++];
  int16_t* angles[4] = {&r.pitch, &r.yaw, &r.roll, &r.steer};
  const int16_t* prev[4] = {previous ? &previous->pitch : nullptr, previous ? &previous->yaw : nullptr,
                            previous ? &previous->roll : nullptr, previous ? &previous->steer : nullptr};
  for (int i = 0; i < 4; ++i) {
    // Maps the reading order pitch, yaw, roll, steer to the flag bits, where steer stands apart
    // from the other three.
    const uint8_t same_bit = i < 3 ? uint8_t(kFlagPitchSame << i) : uint8_t(kFlagSteerSame);
    if (flags & same_bit) {
      *angles[i] = prev[i] ? *prev[i] : 0;
    } else {
      if (!has(1)) return 0;
      *angles[i] = int16_t(int8_t(stream[at++]) * 256);
    }
  }
  r.brake = (flags & kFlagBrake) ? 1 : 0;
  r.on_course = (flags & kFlagOnCourse) ? 1 : 0;
  if (flags & kFlagCrash) {
    // One check covers the whole crash block: a 4-byte value, three 2-byte offsets and three angle
    // bytes.
    if (!has(13)) return 0;
    std::memcpy(&r.crash_value, stream + at, 4);
    at += 4;
    for (float& o : r.crash_ofs) {
      int16_t v;
      std::memcpy(&v, stream + at, 2);
      at += 2;
      o = float(v) / 4096.0f;
    }
    for (int16_t& a : r.crash_ang) a = int16_t(int8_t(stream[at++]) * 256);
  }
  *out = r;
  return int32_t(at - offset);
}

// ---- 2. file names ----------------------------------------------------------------------------------

char* mkGhostFileName(char* out, size_t size, int32_t stage, long ability, signed char transmission,
                      signed char fork, unsigned char is_default) {
  // Course set 3, stage 10, ability 1, transmission 1 and fork 0 give
  // gc_default_cvt_tn1_m_10_0r.rec in the ranking directory. A default file ignores ability and
  // transmission and lies under media; an ability outside 0 to 2 falls back to nml.
  static const char* const kAbility[3] = {"nml", "tn1", "tn2"};
  const int32_t set = gcar_game_info.course_set;
  const char* course = (set == 0 || set == 3) ? "cvt" : "old";
  const char* ab = (is_default || ability < 0 || ability > 2) ? "nml" : kAbility[ability];
  const char* tm = is_default ? "" : (transmission == 1 ? "_m" : "_a");
  const char* ren = ((set == 3 || set == 4) && stage >= 10 && stage <= 14) ? "r" : "";
  const std::string dir = is_default ? std::string("media") : platform::BoardPath(kRankingDir);
  if (size > 0) {
    std::snprintf(out, size, "%s/gc_default_%s_%s%s_%02d_%d%s.rec", dir.c_str(), course, ab, tm, int(stage),
                  int(fork), ren);
  }
  return out;
}

// ---- 3. loading -------------------------------------------------------------------------------------

namespace {

// A missing file is reported silently, while a refused one prints its reason. In both cases the
// buffer is left all zero, so it has no magic.
enum class ReadResult { kMissing, kAccepted, kRefused };

// Reads a record file into `buf` (cleared first) and checks what every record must satisfy before
// its fields index anything: size, stream length, CRC, stage, fork, car kind and colour, and, for
// a player file, the magic and version.
ReadResult ReadRecord(GhostCarStageData* buf, const char* path, bool player_file) {
  // Records may be stored without the unused end of the stream. The CRC below runs over the whole
  // structure, so the bytes a short file does not supply must be zero here.
  std::memset(buf, 0, sizeof *buf);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadResult::kMissing;
  uint8_t* dst = reinterpret_cast<uint8_t*>(buf);
  size_t got = 0;
  bool more = false;
  for (;;) {
    // With the buffer full, one more byte is tried, since otherwise an oversized file would look
    // like one of the right size.
    if (got == sizeof *buf) {
      uint8_t extra;
      ssize_t r;
      do r = read(fd, &extra, 1);
      while (r < 0 && errno == EINTR);
      more = r > 0;
      break;
    }
    const ssize_t r = read(fd, dst + got, sizeof *buf - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += size_t(r);
  }
  close(fd);
  const char* why = nullptr;
  const uint16_t stored_crc = buf->crc;
  // The order matters: stream_len is meaningful only once the whole header has been read, and the
  // CRC is computed only after the lengths hold.
  if (more) {
    why = "larger than a ghost record (9052 bytes)";
  } else if (got < offsetof(GhostCarStageData, stream)) {
    why = "shorter than the record's header";
  } else if (buf->stream_len > kGhostStreamMax) {
    why = "stream length above 8980";
  } else if (offsetof(GhostCarStageData, stream) + buf->stream_len > got) {
    why = "stream length past the end of the file";
  } else {
    // The CRC is taken with its own field set to 0xFFFF, as SaveGhostCarData does, and the stored
    // value is put back afterwards.
    buf->crc = 0xFFFF;
    const uint16_t crc = CalcCRC16(buf, int(sizeof *buf));
    buf->crc = stored_crc;
    if (crc != stored_crc) {
      why = "bad CRC";
    } else if (player_file && !HasMagic(*buf)) {
      why = "no QHOT mark";
    } else if (player_file && buf->version != kGhostVersion) {
      why = "not version 306";
    } else if (buf->stage >= kGhostStages) {
      why = "stage outside 0 to 14";
    } else if (buf->fork > 1) {
      why = "fork other than 0 or 1";
    } else if (buf->car_kind >= kPlCarKinds || buf->colour > kPlCarColours) {
      why = "car kind or colour outside the player cars'";
    }
  }
  if (!why) return ReadResult::kAccepted;
  std::printf("ghost record %s refused: %s\n", path, why);
  std::memset(buf, 0, sizeof *buf);
  return ReadResult::kRefused;
}

}  // namespace

void LoadGhostCarPlayDataOne(GhostCarStageData* buf, int32_t stage, int32_t ability, int32_t transmission,
                             int32_t fork) {
  char path[512];
  platform::MakeDirs(platform::BoardPath(kRankingDir));
  mkGhostFileName(path, sizeof path, stage, ability, int8_t(transmission), int8_t(fork), 0);
  // The player's own record comes first; if it is missing or refused, the default for the same
  // stage and fork takes its place.
  if (ReadRecord(buf, path, true) == ReadResult::kAccepted) return;
  mkGhostFileName(path, sizeof path, stage, 0, 0, int8_t(fork), 1);
  if (ReadRecord(buf, path, false) == ReadResult::kAccepted) return;
  std::memset(buf->magic, 0, sizeof buf->magic);
}

void LoadGhostCarPlayDataFname(GhostCarStageData* buf, const char* path) {
  // A null path skips the read, so only the magic is cleared and the other fields keep their old
  // contents. That is enough for the queries to treat the slot as empty.
  if (!path || ReadRecord(buf, path, false) != ReadResult::kAccepted) std::memset(buf->magic, 0, sizeof buf->magic);
}

// ---- 4. saving --------------------------------------------------------------------------------------

int32_t SaveGhostCarData(int32_t stage, signed char fork, GhostCarStageData* rec, long) {
  // A whole-run record takes its sector times from the last level, with the goal time in entry 2.
  // This has to come before the CRC, which covers these fields.
  if (rec->whole_run) {
    const int32_t last = GetLastLevel();
    for (int s = 0; s < 4; ++s) rec->sector_time[s] = GetSectorTime(last, s);
    rec->sector_time[2] = GetGoalTime();
  }
  rec->crc = 0xFFFF;
  rec->crc = CalcCRC16(rec, int(sizeof *rec));
  const std::string dir = platform::BoardPath(kRankingDir);
  char path[512];
  // The file name uses the ability and transmission of the current game, not anything held in the
  // record.
  mkGhostFileName(path, sizeof path, stage, gcar_game_info.ability, int8_t(gcar_game_info.transmission), fork, 0);
  const uint32_t len = rec->stream_len <= kGhostStreamMax ? rec->stream_len : kGhostStreamMax;
  int32_t r = platform::MakeDirs(dir) ? 0 : -1;
  if (r == 0) r = platform::WriteRecordFile(dir, path, reinterpret_cast<const uint8_t*>(rec), len + 64);
  if (r == -1) std::printf("****%s cannot be written!!!\n", path);
  return r == 0 ? 0 : -1;
}

// ---- 5. results and the goal's saves ----------------------------------------------------------------

int32_t CheckGhostCarResult(GhostCarResultWork* out) {
  const int32_t last = GetLastLevel();
  // A result of 2 means there was nothing to compare, 0 that the new lap is faster and 1 that it
  // is not. Levels beyond the last one reached stay at 2.
  for (int32_t l = 0; l < kGhostStages; ++l) out->result[l] = 2;
  for (int32_t l = 0; l <= last && l < kGhostStages; ++l) {
    const GhostCarStageData& r = ghost_car_rec_data[l];
    if (r.stream_len == 0 || !HasMagic(r) || r.stage >= kGhostStages || r.fork > 1) continue;
    const GhostCarStageData& stored = ghost_car_play_data[r.stage][r.fork];
    const int32_t stored_lap = HasMagic(stored) && stored.stage == r.stage ? stored.lap_time : kNoStoredLap;
    // Strictly less, so a tie keeps the stored record: 5000 against 5000 gives 1.
    out->result[l] = r.lap_time < stored_lap ? 0 : 1;
  }
  return last;
}

void SaveGhostCarGoalData(const char* name) {
  GhostCarResultWork res;
  const int32_t last = CheckGhostCarResult(&res);
  for (int32_t l = 0; l <= last && l < kGhostStages; ++l) {
    GhostCarStageData& r = ghost_car_rec_data[l];
    // The name goes in before saving so that the CRC covers it. strncpy adds no terminator when
    // the name fills the field, so readers must bound their copy as GetGhostCarName does.
    std::strncpy(r.name, name ? name : "", sizeof r.name);
    if (res.result[l] == 0) SaveGhostCarData(r.stage, int8_t(r.fork), &r, 0);
  }
  if (last >= 0 && last < kGhostStages && HasMagic(ghost_car_rec_data[last]) && ghost_car_rec_data[last].stream_len > 0) {
    SaveFastestGhostCar(0);
  }
}

void SaveFastestGhostCar(long) {
  const int32_t last = GetLastLevel();
  if (last < 0 || last >= kGhostStages) return;
  GhostCarStageData& r = ghost_car_rec_data[last];
  const int32_t goal = r.goal_time;
  if (goal <= 0 || r.stage >= kGhostStages) return;
  // Whole runs are compared with, and saved under, fork 1 whatever fork the record itself holds. A
  // stored record of another version does not count, so any positive goal time replaces it; an
  // equal time does not.
  const GhostCarStageData& stored = ghost_car_play_data[r.stage][1];
  if (HasMagic(stored) && stored.version == kGhostVersion && stored.goal_time <= goal) return;
  // Set only around the save, where it makes SaveGhostCarData fill in the run's times; clearing it
  // returns the record to being a single-stage one.
  r.whole_run = 1;
  SaveGhostCarData(r.stage, 1, &r, 0);
  r.whole_run = 0;
}

int32_t CheckGhostCarResultRenewal(int32_t course_set) {
  GhostCarResultWork res;
  CheckGhostCarResult(&res);
  // Course sets 3 and 4 look at all 15 results, the others only at the first 5.
  const int32_t levels = (course_set == 3 || course_set == 4) ? 15 : 5;
  for (int32_t l = 0; l < levels; ++l) {
    if (res.result[l] == 0) return 1;
  }
  return 0;
}

// ---- 6. stored-record queries -----------------------------------------------------------------------

namespace {

const GhostCarStageData* Stored(int32_t stage, int32_t fork) {
  // Bounds are checked before indexing, and a slot without the magic gives null, which the queries
  // turn into 0, -1 or an empty name.
  if (stage < 0 || stage >= kGhostStages || fork < 0 || fork > 1) return nullptr;
  const GhostCarStageData* r = &ghost_car_play_data[stage][fork];
  return HasMagic(*r) ? r : nullptr;
}

}  // namespace

int32_t GetGhostCarSectorTime(int32_t level, int32_t sector, int32_t fork) {
  if (level < 0 || level >= kGhostStages || sector < 0 || sector > 3) return 0;
  // The level is first turned into the stage that was driven there, because stored records are
  // indexed by stage.
  const GhostCarStageData* r = Stored(ghost_car_rec_data[level].stage, fork);
  return r ? r->sector_time[sector] : 0;
}

void GetGhostCarName(int32_t stage, int32_t fork, char* out, size_t size) {
  if (!out || size == 0) return;
  char name[5] = "";
  if (const GhostCarStageData* r = Stored(stage, fork)) {
    // A stored record without a name shows as dashes, while no record at all leaves the string
    // empty, so callers can tell the two apart.
    if (r->name[0] == 0) {
      std::strcpy(name, "----");
    } else {
      for (int i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(r->name[i]);
        // Bytes outside printable ASCII become spaces, including a terminator, so a two-letter
        // name comes out padded to four characters.
        name[i] = (c >= 0x20 && c < 0x7F) ? char(c) : ' ';
      }
      name[4] = 0;
    }
  }
  std::snprintf(out, size, "%s", name);
}

int32_t GetGhostCarType(int32_t stage, int32_t fork) {
  const GhostCarStageData* r = Stored(stage, fork);
  return r ? r->car_kind : -1;
}

int32_t GetGhostCarColor(int32_t stage, int32_t fork) {
  const GhostCarStageData* r = Stored(stage, fork);
  return r ? r->colour : -1;
}

int32_t LoadGhostCarData(const char* path) {
  if (!path) return -1;
  // Only tests that the file can be opened; nothing is read into the ghost tables.
  FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  std::fclose(f);
  return 0;
}

void ClearGhostCarGoalData() {}
int32_t GetNowGhostCarGoalTime(int32_t) { return 0; }
int32_t GetGhostPlCarLapTime() { return 0; }
long ghAbsI(long v) { return v < 0 ? -v : v; }
