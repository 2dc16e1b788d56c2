/*
 * Parses the line-based cue manifest into a SoundPack held by the caller. Each line is cut at "#",
 * split into words and handed by its first word to a cue, layer or curve handler. The handlers
 * share no state but the pack: a layer joins the last cue and a curve the last layer, so statement
 * order carries the structure. A handler reports failure as false plus a reason, to which the
 * parser adds the line number.
 */
#include "testsupport/sound_manifest.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/kit/csb_format.h"
#include "testsupport/wav_reader.h"

namespace testsupport {
namespace {

// The whole word must be consumed, so "12x" fails, as do infinities and NaN. "0x10" gives 16;
// other forms go through strtod. `*v` may be written even on failure.
bool Number(const std::string& s, double* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  *v = (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) ? static_cast<double>(std::strtoul(s.c_str(), &end, 16))
                                                                      : std::strtod(s.c_str(), &end);
  return end && *end == 0 && std::isfinite(*v);
}

// Indexing is unchecked, so handlers test size() first; word 0 exists because blank lines never
// get here.
class Line {
 public:
  explicit Line(const std::vector<std::string>& words) : w_(words) {}
  size_t size() const { return w_.size(); }
  const std::string& operator[](size_t i) const { return w_[i]; }
  // The number after keyword `key`, if the line has it; false with a reason when it is not a number.
  bool Option(const std::string& key, double* v, std::string* why) const {
    // The first match wins. An absent keyword leaves `*v` alone, so the caller's default stands:
    // without "gain", the gain stays 1.
    for (size_t i = 0; i + 1 < w_.size(); ++i)
      if (w_[i] == key) {
        if (Number(w_[i + 1], v)) return true;
        *why = key + " needs a number";
        return false;
      }
    return true;
  }

 private:
  std::vector<std::string> w_;
};

bool Layer(const Line& l, const std::string& dir, SoundPack* pack, std::string* why) {
  if (pack->cues.empty()) return (*why = "a layer before any cue", false);
  SoundLayer layer;
  double gain = 1;
  if (!l.Option("gain", &gain, why)) return false;
  layer.gain = static_cast<float>(gain);
  SoundWave wave;
  if (l[0] == "tone") {
    double hz, seconds, amplitude = 0.5, rate = 48000, channels = 1;
    if (l.size() < 3 || !Number(l[1], &hz) || !Number(l[2], &seconds)) return (*why = "tone HZ SECONDS", false);
    if (!l.Option("amplitude", &amplitude, why) || !l.Option("rate", &rate, why) || !l.Option("channels", &channels, why))
      return false;
    // These limits also keep the casts below in range and bound the memory: at most 600 x 192000
    // frames.
    if (hz <= 0 || seconds <= 0 || seconds > 600 || rate < 1000 || rate > 192000 || (channels != 1 && channels != 2))
      return (*why = "tone values out of range", false);
    wave = ToneWave(hz, seconds, amplitude, static_cast<uint32_t>(rate), static_cast<uint16_t>(channels));
  } else {
    if (l.size() < 2) return (*why = "wav PATH", false);
    const std::string path = l[1][0] == '/' ? l[1] : dir + "/" + l[1];
    WavData in;
    if (!ReadWav(path, &in, why)) return false;
    wave.rate = in.rate;
    wave.channels = in.channels;
    // Scales to 16 bits: 0.5 becomes 16384.
    for (float s : in.samples) wave.samples.push_back(static_cast<int16_t>(std::lround(s * 32768.0f)));
    for (size_t i = 0; i + 2 < l.size(); ++i)
      if (l[i] == "loop") {
        double a, b;
        if (!Number(l[i + 1], &a) || !Number(l[i + 2], &b)) return (*why = "loop START END", false);
        wave.loop_start = static_cast<uint32_t>(a);
        wave.loop_end = static_cast<uint32_t>(b);
      }
  }
  // The pack is first touched here, after the checks, so a rejected line adds nothing. Each layer
  // gets its own wave, even when two name the same path.
  pack->waves.push_back(wave);
  layer.wave = static_cast<uint32_t>(pack->waves.size() - 1);
  pack->cues.back().layers.push_back(layer);
  return true;
}

bool Curve(const Line& l, SoundPack* pack, std::string* why) {
  if (pack->cues.empty() || pack->cues.back().layers.empty()) return (*why = "a curve before any layer", false);
  // The keyword plus pairs makes an odd count: "gain-curve 0 1 600 0" is five words and two
  // points.
  if (l.size() < 3 || l.size() % 2 == 0) return (*why = l[0] + " needs pairs of control and value", false);
  std::vector<SoundPoint> points;
  for (size_t i = 1; i + 1 < l.size(); i += 2) {
    double c, v;
    if (!Number(l[i], &c) || !Number(l[i + 1], &v)) return (*why = l[0] + " needs numbers", false);
    points.push_back({static_cast<float>(c), static_cast<float>(v)});
  }
  // Assigning replaces the curve, so a second gain-curve for the same layer overrides the first.
  SoundLayer& layer = pack->cues.back().layers.back();
  (l[0] == "gain-curve" ? layer.gain_curve : layer.pitch_curve) = points;
  return true;
}

bool Cue(const Line& l, SoundPack* pack, std::string* why) {
  double number, volume = 1;
  if (l.size() < 3 || !Number(l[1], &number) || number < 0 || number > 0xFFFF)
    return (*why = "cue NUMBER KIND (number 0 to 0xFFFF)", false);
  // The position in this list is stored as the cue's kind, so the order must match csb::CueKind.
  const std::string kinds[] = {"oneshot", "loop", "interactive"};
  int kind = -1;
  for (int k = 0; k < 3; ++k)
    if (l[2] == kinds[k]) kind = k;
  if (kind < 0) return (*why = "kind is oneshot, loop or interactive", false);
  if (!l.Option("volume", &volume, why)) return false;
  for (const SoundCue& c : pack->cues)
    if (c.number == number) return (*why = "cue " + l[1] + " twice", false);
  SoundCue c;
  c.number = static_cast<uint16_t>(number);
  c.kind = static_cast<uint8_t>(kind);
  c.volume = static_cast<float>(volume);
  pack->cues.push_back(c);
  return true;
}

}  // namespace

// Stops at the first bad line; what earlier lines added stays in the pack.
bool ParseSoundManifest(const std::string& text, const std::string& dir, SoundPack* pack, std::string* why) {
  std::istringstream in(text);
  std::string raw;
  // Blank and comment lines count too, so the number matches the text.
  for (int n = 1; std::getline(in, raw); ++n) {
    const std::string body = raw.substr(0, raw.find('#'));
    std::istringstream words(body);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    const Line l(w);
    std::string what;
    bool ok;
    if (w[0] == "cue")
      ok = Cue(l, pack, &what);
    else if (w[0] == "tone" || w[0] == "wav")
      ok = Layer(l, dir, pack, &what);
    else if (w[0] == "gain-curve" || w[0] == "pitch-curve")
      ok = Curve(l, pack, &what);
    else
      ok = (what = "unknown statement " + w[0], false);
    if (!ok) {
      *why = std::to_string(n) + ": " + what;
      return false;
    }
  }
  // Layers follow their cue, so this can be checked only at the end. The message names the cue in
  // decimal: 0x10 is reported as 16.
  for (const SoundCue& c : pack->cues)
    if (c.layers.empty()) return (*why = "cue " + std::to_string(c.number) + " has no layer", false);
  return true;
}

}  // namespace testsupport
