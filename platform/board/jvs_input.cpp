// Simulated I/O board inputs from the keyboard and the input script.
#include "platform/board/jvs_input.h"

#include <GL/freeglut.h>

#include <cstdlib>
#include <cstring>

namespace {

const platform::InputScript* g_script = nullptr;
bool g_scriptFromEnv = true;
uint32_t g_frame = 0;
// What the environment's script waits for before its frame 0 (RACER_INPUT_SCRIPT_FROM: "link" or
// "info"); nothing when empty.
const char* g_waitFor = "";

const char* ScriptWaitsFor() {
  const char* from = std::getenv("RACER_INPUT_SCRIPT_FROM");
  if (!from) return "";
  for (const char* event : {"link", "info"})
    if (std::strcmp(from, event) == 0) return event;
  return "";
}

// `event` happened: a script waiting for it starts at frame 0 with the next poll.
void ScriptEvent(const char* event) {
  if (std::strcmp(g_waitFor, event) != 0) return;
  g_waitFor = "";
  g_frame = 0;
}

// Where each bit of the game's switch word comes from on a cabinet's I/O board.
struct SwitchBit {
  uint32_t mask;
  int where;     // -1 system byte, else player * 2 + byte
  uint8_t bit;
};
constexpr SwitchBit kSwitchBits[] = {
    {0x4, -1, 0x80},                                            // TEST
    {0x8, 0, 0x40},                                             // player 1 service
    {0x10, 0, 0x80},        {0x20, 2, 0x80},                    // starts
    {0x100, 0, 0x02},       {0x200, 0, 0x01},                   // player 1 push 1, 2
    {0x400, 1, 0x80},       {0x800, 1, 0x40},  {0x1000, 1, 0x20},
    {0x2000, 1, 0x10},      {0x4000, 1, 0x08},                  // player 1 push 3-7
    {0x8000, 0, 0x10},      {0x10000, 0, 0x20},                 // player 1 down, up
    {0x20000, 0, 0x04},     {0x40000, 0, 0x08},                 // player 1 right, left
    {0x80000, 2, 0x02},     {0x100000, 2, 0x01},                // player 2 push 1, 2
    {0x200000, 3, 0x80},    {0x400000, 3, 0x40}, {0x800000, 3, 0x20},
    {0x1000000, 3, 0x10},   {0x2000000, 3, 0x08},               // player 2 push 3-7
    {0x4000000, 2, 0x10},   {0x8000000, 2, 0x20},               // player 2 down, up
    {0x10000000, 2, 0x04},  {0x20000000, 2, 0x08},              // player 2 right, left
};

constexpr int kSteerCentre = 128;
constexpr int kPedalRest = 72;
constexpr int kPedalFull = 177;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

void Feed(SIM_JVS_BOARD* board, void*) {
  platform::InputFrame in;
  if (!*g_waitFor) {
    const platform::InputScript* script = g_scriptFromEnv ? platform::InputScriptFromEnv() : g_script;
    if (script) in = script->At(g_frame);
    ++g_frame;
  }
  in.switches |= platform::KeyboardTakeSwitches();
  const uint32_t held = platform::KeyboardVolumeMask();
  for (int c = 0; c < platform::kInputChannels; ++c)
    if (held & (1u << c)) {
      in.volume[c] = platform::KeyboardVolume(c);
      in.channel_mask |= 1u << c;
    }
  for (int s = 0; s < platform::kInputCoinSlots; ++s) in.coins[s] += platform::KeyboardTakeCoins(s + 1);
  platform::SetUnitSwitches(in.towers | platform::KeyboardTowers(), in.motion_stop || platform::KeyboardMotionStop());
  simJvsInputApply(board, in);
}

}  // namespace

void simJvsInputAttach(SIM_JVS_BOARD* board, const platform::InputScript* script) {
  g_script = script;
  g_scriptFromEnv = script == nullptr;
  g_frame = 0;
  g_waitFor = g_scriptFromEnv ? ScriptWaitsFor() : "";
  if (!board) return;
  board->feed = Feed;
  board->feedCtx = nullptr;
}

uint32_t simJvsInputFrame() { return g_frame; }

void simJvsInputLinkUp() { ScriptEvent("link"); }
void simJvsInputInfoShown() { ScriptEvent("info"); }

void simJvsKeyboard(int key, bool special, bool down) {
  // Both steering keys may be down; the one pressed last wins, and releasing it hands the wheel
  // back to the other.
  static int steerHeld = 0;  // bit 0 left, bit 1 right
  static int steerLast = 0;
  if (special) {
    switch (key) {
      case GLUT_KEY_LEFT:
      case GLUT_KEY_RIGHT: {
        const int bit = key == GLUT_KEY_LEFT ? 1 : 2;
        steerHeld = down ? (steerHeld | bit) : (steerHeld & ~bit);
        if (down) steerLast = bit;
        const int dir = (steerHeld & steerLast) ? steerLast : steerHeld;
        if (dir == 0)
          platform::KeyboardSetVolume(8, 0, false);
        else
          platform::KeyboardSetVolume(8, dir == 1 ? -127 : 127, true);
        break;
      }
      case GLUT_KEY_UP: platform::KeyboardSetVolume(9, 255, down); break;
      case GLUT_KEY_DOWN: platform::KeyboardSetVolume(10, 255, down); break;
      // The motion unit: F5 to F8 the entry tower's switches 0 to 3, F9 the motion stop.
      case GLUT_KEY_F5: case GLUT_KEY_F6: case GLUT_KEY_F7: case GLUT_KEY_F8:
        platform::KeyboardSetTower(key - GLUT_KEY_F5, down);
        break;
      case GLUT_KEY_F9: platform::KeyboardSetMotionStop(down); break;
      default: break;
    }
    return;
  }
  switch (key) {
    case 'v': case 'V': platform::KeyboardSetSwitch(0x8000, down); break;
    case 'a': case 'A': platform::KeyboardSetSwitch(0x8000000, down); break;
    case 'z': case 'Z': platform::KeyboardSetSwitch(0x4000000, down); break;
    case '9': platform::KeyboardSetSwitch(0x8, down); break;
    case '5': if (down) platform::KeyboardInsertCoin(1); break;
    case '6': if (down) platform::KeyboardInsertCoin(2); break;
    default: break;
  }
}

uint8_t simJvsInputRawAnalog(int physical, int32_t value) {
  if (physical == 0 || physical == 4) {
    // The inverse of the game's steering scale: |value| = (|d| - 5) * 255 / 166, truncated.
    const int v = Clamp(value, -127, 127);
    if (v == 0) return kSteerCentre;
    const int m = ((v < 0 ? -v : v) * 166 + 254) / 255;
    const int d = m + 5;
    return static_cast<uint8_t>(Clamp(kSteerCentre + (v < 0 ? -d : d), 0, 255));
  }
  const int v = Clamp(value, 0, 255);
  return static_cast<uint8_t>(kPedalRest + (v * (kPedalFull - kPedalRest) + 254) / 255);
}

void simJvsInputApply(SIM_JVS_BOARD* b, const platform::InputFrame& in) {
  b->system = 0;
  for (auto& player : b->sw)
    for (uint8_t& byte : player) byte = 0;
  for (const SwitchBit& s : kSwitchBits) {
    if (!(in.switches & s.mask)) continue;
    if (s.where < 0)
      b->system |= s.bit;
    else
      b->sw[s.where / 2][s.where % 2] |= s.bit;
  }
  for (int p = 0; p < kSimJvsAnalogMax; ++p) {
    const int logical = 8 + p;
    const int32_t v = (in.channel_mask & (1u << logical)) ? in.volume[logical] : in.volume[p];
    b->analog[p] = static_cast<uint16_t>(simJvsInputRawAnalog(p, v) << 8);
  }
  for (int s = 0; s < platform::kInputCoinSlots && s < kSimJvsCoinSlotsMax; ++s)
    if (in.coins[s] > 0) simJvsBoardInsertCoin(b, s + 1, in.coins[s]);
}
