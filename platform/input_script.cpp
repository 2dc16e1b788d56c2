// Input scripts and keyboard switches.
#include "platform/input_script.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace platform {

namespace {

constexpr size_t kMaxLineLength = 4096;
constexpr size_t kMaxLines = 100000;
// Coins one slot may get on one frame, over every line that starts there: what the I/O board's
// coin counter holds.
constexpr int32_t kMaxCoinsPerFrame = 0x3FFF;

// Decimal, or hexadecimal after "0x"; a leading zero does not mean octal.
int BaseOf(const std::string& s) {
  // Skips a sign, so that "-0x10" is read in base 16 and "-010" as minus ten.
  size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  return (s.size() > i + 1 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) ? 16 : 10;
}

// Refuses signs itself because strtoull accepts "-1" and wraps it to a huge value. The whole word
// must be consumed, so "12abc" fails, and `out` is written only on success.
bool ParseUnsigned(const std::string& s, uint32_t* out) {
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = strtoull(s.c_str(), &end, BaseOf(s));
  if (errno != 0 || end == s.c_str() || *end != '\0' || v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

bool ParseSigned(const std::string& s, int32_t* out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = strtol(s.c_str(), &end, BaseOf(s));
  if (errno != 0 || end == s.c_str() || *end != '\0' || v < -32768 || v > 32767) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

std::string LineError(size_t number, const std::string& what) {
  return "input script line " + std::to_string(number) + ": " + what;
}

}  // namespace

// Parses into local containers and touches `lines_` only by the swap at the end, so a failure on a
// line leaves the script held before as it was.
bool InputScript::Parse(const std::string& text, std::string* error) {
  std::vector<Line> lines;
  std::map<uint32_t, std::array<int32_t, kInputCoinSlots>> frame_coins;  // by first frame, per slot
  std::istringstream in(text);
  std::string raw;
  size_t number = 0;
  auto fail = [&](const std::string& what) {
    if (error) *error = LineError(number, what);
    return false;
  };
  while (std::getline(in, raw)) {
    ++number;
    if (raw.size() > kMaxLineLength) return fail("line too long");
    size_t hash = raw.find('#');
    if (hash != std::string::npos) raw.resize(hash);
    std::istringstream words(raw);
    std::string frames;
    if (!(words >> frames)) continue;  // blank or comment
    if (lines.size() >= kMaxLines) return fail("too many lines");

    Line line{};
    // Zero is a real value for both, so -1 marks a switch the line does not name; At() then looks
    // to earlier lines for it.
    line.towers = line.mstop = -1;
    // The split is at the first dash: "120-299" gives 120 and 299, "300-" gives an empty end, and
    // "-5" gives an empty start that ParseUnsigned refuses.
    size_t dash = frames.find('-');
    if (dash == std::string::npos) {
      if (!ParseUnsigned(frames, &line.first)) return fail("bad frame \"" + frames + "\"");
      line.last = line.first;
    } else {
      std::string a = frames.substr(0, dash), b = frames.substr(dash + 1);
      if (!ParseUnsigned(a, &line.first)) return fail("bad frame range \"" + frames + "\"");
      if (b.empty()) {
        line.last = kInputFrameEnd;
      } else if (!ParseUnsigned(b, &line.last) || line.last < line.first) {
        return fail("bad frame range \"" + frames + "\"");
      }
    }

    std::string sw;
    if (!(words >> sw)) return fail("switch word missing");
    if (!ParseUnsigned(sw, &line.switches)) return fail("bad switch word \"" + sw + "\"");

    std::string vol;
    while (words >> vol) {
      // Coin and unit words are tried before channels, since they also hold a '='. For "coin1=2"
      // the '=' is at 5, so the slot is the one character at 4 and the count starts at 6.
      if (vol.compare(0, 4, "coin") == 0) {
        size_t eq = vol.find('=');
        uint32_t slot, count;
        if (eq == std::string::npos || !ParseUnsigned(vol.substr(4, eq - 4), &slot) ||
            !ParseUnsigned(vol.substr(eq + 1), &count) || slot < 1 ||
            slot > static_cast<uint32_t>(kInputCoinSlots) || count < 1 || count > 255) {
          return fail("bad coins \"" + vol + "\" (coin1=N or coin2=N, N 1-255)");
        }
        int32_t& sum = line.coins[slot - 1];
        // Repeats on one line add up, and the limit is checked before adding: 64 times coin1=255
        // makes 16320, and a 65th is refused because 16320 exceeds 16383 - 255 = 16128.
        if (sum > kMaxCoinsPerFrame - static_cast<int32_t>(count))
          return fail("more than " + std::to_string(kMaxCoinsPerFrame) + " coins in slot " + std::to_string(slot));
        sum += static_cast<int32_t>(count);
        continue;
      }
      if (vol.compare(0, 6, "tower=") == 0 || vol.compare(0, 6, "mstop=") == 0) {
        const bool tower = vol[0] == 't';
        uint32_t v;
        if (!ParseUnsigned(vol.substr(6), &v) || v > (tower ? 15u : 1u))
          return fail("bad unit switch \"" + vol + "\" (tower=0-15 or mstop=0-1)");
        (tower ? line.towers : line.mstop) = int32_t(v);
        continue;
      }
      size_t eq = vol.find('=');
      uint32_t channel;
      int32_t value;
      if (eq == std::string::npos || !ParseUnsigned(vol.substr(0, eq), &channel) ||
          !ParseSigned(vol.substr(eq + 1), &value)) {
        return fail("bad volume \"" + vol + "\" (CHANNEL=VALUE)");
      }
      if (channel >= static_cast<uint32_t>(kInputChannels)) {
        return fail("channel " + std::to_string(channel) + " out of range 0-15");
      }
      // The mask records that the channel was named, so an explicit 0 still overrides an earlier
      // line.
      line.channel_mask |= 1u << channel;
      line.volume[channel] = value;
    }
    // Coins of every line that starts on one frame are dropped together.
    std::array<int32_t, kInputCoinSlots>& coins = frame_coins[line.first];
    // At() adds the coins of every line starting on a frame, so the limit must hold for that sum
    // and not just within each line.
    for (int k = 0; k < kInputCoinSlots; ++k) {
      if (coins[k] > kMaxCoinsPerFrame - line.coins[k])
        return fail("more than " + std::to_string(kMaxCoinsPerFrame) + " coins in slot " + std::to_string(k + 1) +
                    " on frame " + std::to_string(line.first));
      coins[k] += line.coins[k];
    }
    lines.push_back(line);
  }
  lines_.swap(lines);
  return true;
}

bool InputScript::Load(const std::string& path, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = "input script " + path + ": cannot open";
    return false;
  }
  std::ostringstream text;
  text << f.rdbuf();
  std::string parse_error;
  if (!Parse(text.str(), &parse_error)) {
    if (error) *error = path + ": " + parse_error;
    return false;
  }
  return true;
}

// Walks the lines from last to first and takes each state from the first line met that covers the
// frame and names it. With "0-9 1 8=5" followed by "5-7 2 9=3", frame 5 gets switch word 2 and
// channel 9 at 3 from the second line, and channel 8 at 5 from the first.
InputFrame InputScript::At(uint32_t frame) const {
  InputFrame out;
  // Later lines win: the last covering line gives the switch word, and each channel comes from the
  // last covering line that sets it.
  bool switches_set = false, towers_set = false, mstop_set = false;
  uint32_t channels_set = 0;
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
    if (frame < it->first || frame > it->last) continue;
    if (!switches_set) {
      out.switches = it->switches;
      switches_set = true;
    }
    // Coins are events of the range's first frame, not states: every line starting here counts.
    if (frame == it->first) {
      for (int k = 0; k < kInputCoinSlots; ++k) out.coins[k] += it->coins[k];
    }
    if (!towers_set && it->towers >= 0) {
      out.towers = uint32_t(it->towers);
      towers_set = true;
    }
    if (!mstop_set && it->mstop >= 0) {
      out.motion_stop = it->mstop != 0;
      mstop_set = true;
    }
    // Only channels no later line has set: a line with mask 0x300, when 0x200 is already set,
    // supplies just 0x100, channel 8.
    uint32_t fresh = it->channel_mask & ~channels_set;
    for (int c = 0; c < kInputChannels; ++c) {
      if (fresh & (1u << c)) out.volume[c] = it->volume[c];
    }
    channels_set |= fresh;
  }
  out.channel_mask = channels_set;
  return out;
}

uint32_t InputScript::LastFrame() const {
  uint32_t last = 0;
  for (const Line& l : lines_) {
    if (l.last > last) last = l.last;
  }
  return last;
}

namespace {
bool s_env_loaded = false;
InputScript s_env_script;
bool s_env_ok = false;
// Switches held right now. This and the other keyboard state is neither locked nor atomic, so the
// setters and the takers must run on one thread.
uint32_t s_keyboard = 0;
// Presses not yet reported, per switch bit (a tap shorter than a poll, or several between two
// polls), and the word the board took last.
uint8_t s_keyboard_presses[32] = {};
uint32_t s_keyboard_taken = 0;
// Further presses of a switch with 16 already waiting are dropped, which bounds how long a burst
// goes on playing out.
constexpr uint8_t kKeyboardPressesMax = 16;

uint32_t KeyboardPendingPresses() {
  uint32_t bits = 0;
  for (int b = 0; b < 32; ++b)
    if (s_keyboard_presses[b]) bits |= 1u << b;
  return bits;
}
uint32_t s_keyboard_volume_mask = 0;
int32_t s_keyboard_volume[kInputChannels] = {};
int32_t s_keyboard_coins[kInputCoinSlots] = {};
uint32_t s_keyboard_towers = 0;
bool s_keyboard_mstop = false;
std::atomic<uint32_t> s_unit_switches{0};  // towers in bits 0-3, the motion stop in bit 4
}  // namespace

const InputScript* InputScriptFromEnv() {
  if (!s_env_loaded) {
    // Set before the load, so an unusable file is reported once and not tried again until
    // ResetInputScriptFromEnv().
    s_env_loaded = true;
    s_env_ok = false;
    const char* path = getenv("RACER_INPUT_SCRIPT");
    if (path && *path) {
      std::string error;
      s_env_ok = s_env_script.Load(path, &error);
      if (!s_env_ok) printf("%s\n", error.c_str());
    }
  }
  return s_env_ok ? &s_env_script : nullptr;
}

void ResetInputScriptFromEnv() {
  s_env_loaded = false;
  s_env_ok = false;
  s_env_script = InputScript();
}

void KeyboardSetSwitch(uint32_t mask, bool down) {
  if (down) {
    // Only a bit that was up counts as a press, so repeated down events of a held key add nothing.
    // `s_keyboard` must therefore be updated after this loop.
    for (int b = 0; b < 32; ++b)
      if ((mask & ~s_keyboard & (1u << b)) && s_keyboard_presses[b] < kKeyboardPressesMax) ++s_keyboard_presses[b];
    s_keyboard |= mask;
  } else {
    s_keyboard &= ~mask;
  }
}

uint32_t KeyboardSwitches() { return s_keyboard | KeyboardPendingPresses(); }

// A pending press reads as held for one take; a press that follows one the last take reported
// waits a take, released, so that each press is a press of its own.
uint32_t KeyboardTakeSwitches() {
  // Two taps before the first take leave a count of 2: the first take reports the bit, the second
  // skips it, the third reports it, the fourth finds nothing. A key still held keeps the bit set
  // once its presses are used up.
  uint32_t word = 0;
  for (int b = 0; b < 32; ++b) {
    const uint32_t bit = 1u << b;
    uint8_t& presses = s_keyboard_presses[b];
    if (presses && (s_keyboard_taken & bit)) continue;  // released in between
    if (presses) {
      --presses;
      word |= bit;
    } else if (s_keyboard & bit) {
      word |= bit;
    }
  }
  s_keyboard_taken = word;
  return word;
}

void KeyboardSetVolume(int channel, int32_t value, bool held) {
  if (channel < 0 || channel >= kInputChannels) return;
  if (held) {
    s_keyboard_volume_mask |= 1u << channel;
    s_keyboard_volume[channel] = value;
  } else {
    // The value goes to 0 too, so KeyboardVolume() gives 0 for a channel not held; the mask tells
    // that from a channel held at 0.
    s_keyboard_volume_mask &= ~(1u << channel);
    s_keyboard_volume[channel] = 0;
  }
}

uint32_t KeyboardVolumeMask() { return s_keyboard_volume_mask; }

int32_t KeyboardVolume(int channel) {
  return (channel >= 0 && channel < kInputChannels) ? s_keyboard_volume[channel] : 0;
}

void KeyboardInsertCoin(int slot) {
  if (slot >= 1 && slot <= kInputCoinSlots && s_keyboard_coins[slot - 1] < 255) ++s_keyboard_coins[slot - 1];
}

int32_t KeyboardTakeCoins(int slot) {
  if (slot < 1 || slot > kInputCoinSlots) return 0;
  int32_t n = s_keyboard_coins[slot - 1];
  s_keyboard_coins[slot - 1] = 0;
  return n;
}

void KeyboardSetTower(int tower, bool down) {
  if (tower < 0 || tower > 3) return;
  if (down) s_keyboard_towers |= 1u << tower;
  else s_keyboard_towers &= ~(1u << tower);
}
void KeyboardSetMotionStop(bool down) { s_keyboard_mstop = down; }
uint32_t KeyboardTowers() { return s_keyboard_towers; }
bool KeyboardMotionStop() { return s_keyboard_mstop; }
void SetUnitSwitches(uint32_t towers, bool motion_stop) {
  // Both go into one atomic store, so a reader on another thread never finds a half-written word.
  // Towers 5 with the motion stop on are stored as 0x15.
  s_unit_switches.store((towers & 0xFu) | (motion_stop ? 0x10u : 0u));
}
// A separate load from the one in UnitMotionStop(), so the two results can come from different
// frames.
uint32_t UnitTowers() { return s_unit_switches.load() & 0xFu; }
bool UnitMotionStop() { return (s_unit_switches.load() & 0x10u) != 0; }
// Coins already inserted stay for KeyboardTakeCoins(), and the unit switches keep their last
// published value until the next SetUnitSwitches().
void KeyboardReleaseAll() {
  s_keyboard_towers = 0;
  s_keyboard_mstop = false;
  s_keyboard = 0;
  for (uint8_t& n : s_keyboard_presses) n = 0;
  s_keyboard_taken = 0;
  s_keyboard_volume_mask = 0;
  for (int32_t& v : s_keyboard_volume) v = 0;
}

}  // namespace platform
