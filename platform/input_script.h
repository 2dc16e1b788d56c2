// Cabinet input from a script or the keyboard, for tests, demonstrations and a PC without the
// cabinet's I/O board.
//
// Input-script format (a text file; the game reads the one named by RACER_INPUT_SCRIPT):
//
//   # comment (a '#' starts a comment anywhere on a line; blank lines are skipped)
//   FRAMES  SWITCHES  [CHANNEL=VALUE ...]  [coinS=N ...]
//
//   FRAMES    a frame number "N", an inclusive range "N-M", or "N-" (from N to the end). Frame 0 is
//             the first frame whose inputs are read; with RACER_INPUT_SCRIPT_FROM=info the first
//             frame after the game's first INFO screen came up, with =link the first after a
//             linked cabinet's link came up (no input from the script before).
//   SWITCHES  the switch word held during those frames, decimal or 0x hexadecimal (16 the start
//             button, 0x44 the TEST switch, 0x8000000 shift up, 0x4000000 shift down).
//   CHANNEL=VALUE  an analog channel 0 to 15 and its value -32768 to 32767 during those frames
//             (8 steering -127..127, 9 accelerator 0..255, 10 brake 0..255).
//   coinS=N   N coins (1 to 255) dropped into coin slot S (1 or 2) on the range's first frame.
//   tower=N   the motion unit's entry-tower switches held during those frames, one bit a tower
//             (1 tower 0, 2 tower 1, 4 tower 2, 8 tower 3; 0 to 15).
//   mstop=N   the motion unit's motion-stop switch during those frames (1 on, 0 off).
//
// A frame that no line covers has switch word 0, every channel 0 and no unit switch on. Where ranges
// overlap the later line wins (for channels and unit switches: the later line that names them).
// Example:
//
//   0-119     0                  # boot
//   100       0      coin1=2       # two coins in slot 1
//   120-299   0x10   9=255       # start held, full throttle
//   300       0x44               # TEST: the game ends
//
// Sections:
//   1. frame inputs and the script
//   2. the script named by the environment
//   3. keyboard switches
//   4. the motion unit's switches
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// ---------------------------------------------------------------------------------------------
// 1. Frame inputs and the script
// ---------------------------------------------------------------------------------------------

constexpr int kInputChannels = 16;
constexpr uint32_t kInputFrameEnd = 0xFFFFFFFFu;  // "N-": open to the end

constexpr int kInputCoinSlots = 2;

struct InputFrame {
  uint32_t switches = 0;
  int32_t volume[kInputChannels] = {};
  uint32_t channel_mask = 0;            // channels a line sets for this frame
  int32_t coins[kInputCoinSlots] = {};  // coins dropped in this frame, per slot
  uint32_t towers = 0;                  // entry-tower switches held, bit t tower t
  bool motion_stop = false;
};

class InputScript {
 public:
  // Replaces the script by `text`. On a bad line nothing is kept, and `error` (when given) names
  // the line and what is wrong with it.
  bool Parse(const std::string& text, std::string* error);
  bool Load(const std::string& path, std::string* error);
  // Inputs of frame `frame`.
  InputFrame At(uint32_t frame) const;
  bool Empty() const { return lines_.empty(); }
  // The last frame any line names (kInputFrameEnd for an open range); 0 for an empty script.
  uint32_t LastFrame() const;

 private:
  struct Line {
    uint32_t first, last;
    uint32_t switches;
    uint32_t channel_mask;  // channels the line sets
    int32_t volume[kInputChannels];
    int32_t coins[kInputCoinSlots];
    int32_t towers;  // -1 when the line names none
    int32_t mstop;   // -1 when the line names none
  };
  std::vector<Line> lines_;
};

// ---------------------------------------------------------------------------------------------
// 2. The script named by RACER_INPUT_SCRIPT
// ---------------------------------------------------------------------------------------------

// Loaded on the first call; null when the variable is unset or the file is unusable (a line saying
// why is printed once). A script can count its frames from the game's first INFO screen or a
// linked cabinet's link coming up instead of the board's first poll (RACER_INPUT_SCRIPT_FROM,
// platform/board/jvs_input.h).
const InputScript* InputScriptFromEnv();
// Forgets the loaded script so the next call reads the variable again (tests).
void ResetInputScriptFromEnv();

// ---------------------------------------------------------------------------------------------
// 3. Keyboard switches: the window's key callbacks set and clear bits of one switch word.
// ---------------------------------------------------------------------------------------------

// A press counts until the board has taken it, even when the key is let go again before the
// next frame (a tap shorter than a frame: both events arrive in one batch of window events), and
// every press counts: several between two takes are taken one after another, each pressed for
// one take with a released take between them.
void KeyboardSetSwitch(uint32_t mask, bool down);
// The switches held or pressed since the last take.
uint32_t KeyboardSwitches();
// The same, once a frame for the board: a press that was let go is reported this once.
uint32_t KeyboardTakeSwitches();

// Keys that stand for analog controls hold a channel at a value while down (`held` false lets
// the channel go back to the script's value); a coin key drops one coin into a slot (1 or 2).
void KeyboardSetVolume(int channel, int32_t value, bool held);
// Channels the keyboard holds (bit per channel) and their values.
uint32_t KeyboardVolumeMask();
int32_t KeyboardVolume(int channel);
void KeyboardInsertCoin(int slot);
// Coins dropped since the last call, for one slot.
int32_t KeyboardTakeCoins(int slot);
// The motion unit's switches held on the keyboard: tower t (0 to 3), the motion stop.
void KeyboardSetTower(int tower, bool down);
void KeyboardSetMotionStop(bool down);
uint32_t KeyboardTowers();
bool KeyboardMotionStop();
// The window lost the keyboard: every key counts as released, and presses not yet taken go.
void KeyboardReleaseAll();

// ---------------------------------------------------------------------------------------------
// 4. The motion unit's switches of the current frame, from the script and the keyboard, for the
//    simulated unit (which may read them on a thread of its own).
// ---------------------------------------------------------------------------------------------

void SetUnitSwitches(uint32_t towers, bool motion_stop);
uint32_t UnitTowers();
bool UnitMotionStop();

}  // namespace platform
