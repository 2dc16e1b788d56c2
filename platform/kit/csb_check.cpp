// Checks a cue-sheet pack before the kit copies it: every offset, count and size against the block,
// records aligned and apart, values in range. After this the players read the copy without checks.
#include <zlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/kit/cri_internal.h"

namespace csb {
namespace {

// CheckPack settles the pack's real size and its CRC from the header, then hands one Checker to
// the wave and cue passes. Each pass claims a byte range before it reads the records there, so no
// record is read outside the pack. The claims pile up in the Checker, and a last step compares
// them for overlaps. The first failure ends the work and its text becomes the result.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* format, ...) {
  char line[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  return line;
}

// `end` is the first byte after the region, so two regions that only touch do not overlap.
struct Region {
  uint64_t start, end;
  std::string what;
};

class Checker {
 public:
  Checker(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // Claims [at, at + count x each) for `what`; false (with the reason) when it does not fit.
  bool Claim(uint64_t at, uint64_t count, uint64_t each, uint64_t align, const std::string& what) {
    // 64-bit operands keep this from wrapping: the largest 32-bit count times a 24-byte record
    // stays below 2^37.
    const uint64_t bytes = count * each;
    if (at % align) return Fail(Fmt("%s at 0x%llx is not %llu-byte aligned", what.c_str(), ULL(at), ULL(align)));
    // Testing `at` first keeps size_ - at from wrapping. In a 100-byte pack, 24 bytes at 76 pass,
    // and 24 at 80 fail because only 20 are left.
    if (at > size_ || bytes > size_ - at)
      return Fail(Fmt("%s at 0x%llx (%llu bytes) runs past the end of the pack (%zu bytes)", what.c_str(),
                      ULL(at), ULL(bytes), size_));
    if (bytes) regions_.push_back({at, at + bytes, what});
    return true;
  }

  // Once sorted by start, comparing neighbours is enough: if each region ends before the next
  // begins, no earlier one reaches a later one. Two layers that share one curve fail here, as its
  // bytes are claimed twice.
  bool Apart() {
    std::sort(regions_.begin(), regions_.end(),
              [](const Region& a, const Region& b) { return a.start < b.start; });
    for (size_t i = 1; i < regions_.size(); ++i)
      if (regions_[i].start < regions_[i - 1].end)
        return Fail(Fmt("%s at 0x%llx overlaps %s at 0x%llx", regions_[i].what.c_str(),
                        ULL(regions_[i].start), regions_[i - 1].what.c_str(), ULL(regions_[i - 1].start)));
    return true;
  }

  // Keeps only the first reason, and returns false so that a check can fail and leave in one
  // statement.
  bool Fail(const std::string& why) {
    if (why_.empty()) why_ = why;
    return false;
  }
  // Does no check of its own: the range must have been claimed first.
  template <typename T>
  const T* At(uint64_t off) const { return reinterpret_cast<const T*>(data_ + off); }
  const std::string& why() const { return why_; }
  size_t size() const { return size_; }

 private:
  static unsigned long long ULL(uint64_t v) { return v; }
  const uint8_t* data_;
  size_t size_;
  std::vector<Region> regions_;
  std::string why_;
};

// A curve of at most kMaxCurvePoints points in rising control order, its values within +-`limit`.
bool CheckCurve(Checker& c, uint32_t at, uint32_t count, float limit, const std::string& what) {
  if (count == 0) return true;
  if (count > kMaxCurvePoints) return c.Fail(Fmt("%s has %u points (at most %u)", what.c_str(), count, kMaxCurvePoints));
  if (!c.Claim(at, count, sizeof(CsbPoint), 4, what)) return false;
  const CsbPoint* p = c.At<CsbPoint>(at);
  for (uint32_t i = 0; i < count; ++i) {
    // The comparisons are negated so that NaN, which fails every comparison, is refused too. A
    // limit of FLT_MAX lets any finite value through.
    if (!(p[i].control >= 0 && p[i].control <= 1000) || !(std::fabs(p[i].value) <= limit))
      return c.Fail(Fmt("%s point %u is out of range", what.c_str(), i));
    // Equal controls are refused too, so every segment has a width above zero.
    if (i && !(p[i].control > p[i - 1].control))
      return c.Fail(Fmt("%s point %u is not after point %u", what.c_str(), i, i - 1));
  }
  return true;
}

bool CheckWaves(Checker& c, const CsbHeader& h) {
  if (!c.Claim(h.wave_table, h.wave_count, sizeof(CsbWave), 4, "wave table")) return false;
  const CsbWave* w = c.At<CsbWave>(h.wave_table);
  for (uint32_t i = 0; i < h.wave_count; ++i) {
    const std::string what = Fmt("wave %u", i);
    if (w[i].rate == 0 || w[i].rate > kMaxRate) return c.Fail(Fmt("%s has sample rate %u", what.c_str(), w[i].rate));
    if (w[i].channels != 1 && w[i].channels != 2)
      return c.Fail(Fmt("%s has %u channels", what.c_str(), w[i].channels));
    if (w[i].bits != 16) return c.Fail(Fmt("%s has %u-bit samples", what.c_str(), w[i].bits));
    if (w[i].frames == 0) return c.Fail(Fmt("%s has no samples", what.c_str()));
    // With 1000 frames and loop_end 0, end becomes 1000: loop_start 999 passes and 1000 fails, so
    // a loop holds at least one frame.
    const uint32_t end = w[i].loop_end ? w[i].loop_end : w[i].frames;
    if (end > w[i].frames || w[i].loop_start >= end)
      return c.Fail(Fmt("%s has loop points %u-%u outside its %u frames", what.c_str(), w[i].loop_start,
                        w[i].loop_end, w[i].frames));
    if (!c.Claim(w[i].data, w[i].frames, 2ull * w[i].channels, 2, what + " data")) return false;
  }
  return true;
}

bool CheckCues(Checker& c, const CsbHeader& h) {
  if (!c.Claim(h.cue_table, h.cue_count, sizeof(CsbCue), 4, "cue table")) return false;
  const CsbCue* cue = c.At<CsbCue>(h.cue_table);
  for (uint32_t i = 0; i < h.cue_count; ++i) {
    const std::string what = Fmt("cue %u (number 0x%X)", i, cue[i].number);
    if (i && cue[i].number <= cue[i - 1].number)
      return c.Fail(Fmt("%s is not after cue number 0x%X", what.c_str(), cue[i - 1].number));
    if (cue[i].kind > kInteractive) return c.Fail(Fmt("%s has kind %u", what.c_str(), cue[i].kind));
    if (cue[i].layer_count == 0 || cue[i].layer_count > kMaxLayers)
      return c.Fail(Fmt("%s has %u layers", what.c_str(), cue[i].layer_count));
    if (!std::isfinite(cue[i].volume) || cue[i].volume < 0)
      return c.Fail(Fmt("%s has volume %g", what.c_str(), cue[i].volume));
    if (!c.Claim(cue[i].layers, cue[i].layer_count, sizeof(CsbLayer), 4, what + " layers")) return false;
    const CsbLayer* layer = c.At<CsbLayer>(cue[i].layers);
    for (uint32_t l = 0; l < cue[i].layer_count; ++l) {
      const std::string lw = Fmt("%s layer %u", what.c_str(), l);
      // In a pack without waves every layer fails here, since no index is below a count of zero.
      if (layer[l].wave >= h.wave_count)
        return c.Fail(Fmt("%s names wave %u of %u", lw.c_str(), layer[l].wave, h.wave_count));
      if (!std::isfinite(layer[l].gain) || layer[l].gain < 0)
        return c.Fail(Fmt("%s has gain %g", lw.c_str(), layer[l].gain));
      if (!CheckCurve(c, layer[l].gain_curve, layer[l].gain_points, FLT_MAX, lw + " gain curve") ||
          !CheckCurve(c, layer[l].pitch_curve, layer[l].pitch_points, kMaxCurvePitch, lw + " pitch curve"))
        return false;
    }
  }
  return true;
}

}  // namespace

std::string CheckPack(const uint8_t* data, size_t size) {
  if (!data || size < sizeof(CsbHeader))
    return Fmt("the pack has %zu bytes, less than its %zu-byte header", size, sizeof(CsbHeader));
  // Offsets are checked for alignment from the pack's start, so they give aligned addresses only
  // when the start itself is aligned.
  if (reinterpret_cast<uintptr_t>(data) % 4) return "the pack is not 4-byte aligned in memory";
  CsbHeader h;
  std::memcpy(&h, data, sizeof h);
  if (std::memcmp(h.magic, kMagic, 4) != 0) return "bad magic at 0x0 (not a cue-sheet pack)";
  if (h.version != kVersion) return Fmt("version %u at 0x4, this kit reads version %u", h.version, kVersion);
  // A loader that reads whole sectors hands over a block longer than the pack: what follows the
  // pack's own size is no part of it.
  if (h.size > size || h.size < sizeof(CsbHeader))
    return Fmt("size %u at 0xC, the block has %zu bytes", h.size, size);
  size = h.size;
  // The size is at least the 32-byte header here, so the subtraction cannot wrap.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, data + kCrcStart, static_cast<uInt>(size - kCrcStart)));
  if (crc != h.crc) return Fmt("CRC 0x%08X at 0x8, the data gives 0x%08X", h.crc, crc);
  Checker c(data, size);
  // Cannot fail after the size check above; the claim is made so that a table placed over the
  // header shows up as an overlap.
  c.Claim(0, 1, sizeof(CsbHeader), 4, "header");
  // Apart comes last because it needs every claim the two passes make.
  if (!CheckWaves(c, h) || !CheckCues(c, h) || !c.Apart()) return c.why();
  return "";
}

}  // namespace csb
