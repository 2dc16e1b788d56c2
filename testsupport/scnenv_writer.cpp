/*
 * Builds binary tables of sun, fog and point-light settings. Sun and fog share BuildTable, which
 * lays out the three lists, their offsets and end records, and leaves the settings to a callback
 * that gets the start of each record. The Put helpers write at absolute positions and grow the
 * buffer when needed; point lights rely on that growth and have no offset header.
 */
#include "testsupport/scnenv_writer.h"

#include <cstring>

namespace testsupport {

namespace {

// A sun record fills this exactly: its end setting starts at 112 and takes 64 bytes. A fog record
// uses the first 104 bytes and leaves the rest zero.
constexpr size_t kRecord = 176;

void Put(std::vector<uint8_t>& out, size_t at, const void* p, size_t n) {
  // Growing fills any gap with zeros; bytes already there are overwritten, never shifted.
  if (out.size() < at + n) out.resize(at + n);
  std::memcpy(out.data() + at, p, n);
}

void PutF(std::vector<uint8_t>& out, size_t at, const float* f, size_t n) { Put(out, at, f, n * 4); }

void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v) { Put(out, at, &v, 2); }

void PutSun(std::vector<uint8_t>& out, size_t at, const SunSettingDesc& s) {
  PutF(out, at, s.diffuse, 3);
  PutF(out, at + 12, s.specular, 3);
  PutF(out, at + 24, s.ambient_up, 3);
  PutF(out, at + 36, s.ambient_down, 3);
  const float tail[4] = {s.pitch, s.yaw, s.distance, s.intensity};
  PutF(out, at + 48, tail, 4);
}

// A setting spans 28 bytes, hence 48 and 76 as its two places in a record. The words at 0 and 20
// and the byte at 27 are not written and stay zero.
void PutFog(std::vector<uint8_t>& out, size_t at, const FogSettingDesc& f) {
  Put(out, at + 4, &f.mode, 4);
  const float v[3] = {f.start, f.end, f.density};
  PutF(out, at + 8, v, 3);
  const uint8_t rgb[3] = {f.red, f.green, f.blue};
  Put(out, at + 24, rgb, 3);
}

// Record heads of one list; the settings are written by `body`.
template <typename Rec, typename Body>
std::vector<uint8_t> BuildTable(const std::vector<Rec> lists[3], Body body) {
  std::vector<uint8_t> out(12, 0);
  for (int e = 0; e < 3; ++e) {
    // Three empty lists give offsets 12, 188 and 364, as each still holds one end record.
    const uint32_t offset = uint32_t(out.size());
    Put(out, 4 * e, &offset, 4);
    for (const Rec& r : lists[e]) {
      const size_t at = out.size();
      out.resize(at + kRecord, 0);
      // This field also carries the markers, so a start_cslen of 0xFFFF would look like the end
      // record. A skipped record still gets its end length and settings.
      PutU16(out, at, r.skip ? 0xFFFE : r.start_cslen);
      PutU16(out, at + 16, r.end_cslen);
      body(out, at, r);
    }
    const size_t at = out.size();
    out.resize(at + kRecord, 0);
    PutU16(out, at, 0xFFFF);
  }
  return out;
}

}  // namespace

std::vector<uint8_t> BuildSunTable(const std::vector<SunRecordDesc> lists[3]) {
  return BuildTable(lists, [](std::vector<uint8_t>& out, size_t at, const SunRecordDesc& r) {
    PutSun(out, at + 48, r.start);
    PutSun(out, at + 112, r.end);
  });
}

std::vector<uint8_t> BuildFogTable(const std::vector<FogRecordDesc> lists[3]) {
  return BuildTable(lists, [](std::vector<uint8_t>& out, size_t at, const FogRecordDesc& r) {
    PutFog(out, at + 48, r.start);
    PutFog(out, at + 76, r.end);
  });
}

std::vector<uint8_t> BuildPointLightTable(const std::vector<PointLightDesc>& lights) {
  std::vector<uint8_t> out;
  for (const PointLightDesc& p : lights) {
    // The fields add up to 44 bytes, so the next light starts where this one ended.
    const size_t at = out.size();
    PutF(out, at, p.diffuse, 3);
    PutF(out, at + 12, &p.intensity, 1);
    PutF(out, at + 16, p.position, 3);
    PutF(out, at + 28, &p.range, 1);
    PutF(out, at + 32, p.attenuation, 3);
  }
  const size_t at = out.size();
  out.resize(at + 44, 0);
  const float end = -999.9f;
  PutF(out, at + 12, &end, 1);
  return out;
}

}  // namespace testsupport
