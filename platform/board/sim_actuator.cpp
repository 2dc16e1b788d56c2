// The simulated motion actuator unit (see sim_actuator.h).
//
// Sections: answers, frames in and out, environment, the thread.
#include "platform/board/sim_actuator.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/board/sim_drive_board.h"
#include "platform/input_script.h"

// ---------------------------------------------------------------------------------------------
// Answers
// ---------------------------------------------------------------------------------------------

namespace {

constexpr uint8_t kStart = 0xFF;
constexpr uint8_t kGarbage[] = {0x12, 0x34, 0x56};
// Cuts an answer into bytes 0 to 6 and bytes 7 to 14, so the tower byte opens the second piece.
constexpr int kSplitAt = 7;

// Covers bytes 1 to 13, leaving out the start byte and the XOR byte itself, so the same sum checks
// a received frame and seals an answer.
uint8_t Xor(const uint8_t* f) {
  uint8_t x = 0;
  for (int i = 1; i < kSimAcuFrame - 1; ++i) x ^= f[i];
  return x;
}

// The game's start-up code (normal or operation mode), and the codes of the race's kinds.
bool StartUpCode(uint8_t code) { return (code & 0x7F) == 1; }
// Bit 7 is masked off, so 65 to 83 and 193 to 211 both count.
bool RaceCode(uint8_t code) { return code < 0xF0 && (code & 0x7F) >= 65 && (code & 0x7F) <= 83; }

// Mirrors the bit order: towers 0 and 2 (0x05) become 0x80 | 0x20 = 0xA0. Bits above 3 are
// ignored.
uint8_t TowerByte(uint32_t towers) {
  uint8_t b = 0;
  for (int t = 0; t < 4; ++t)
    if (towers & (1u << t)) b |= uint8_t(0x80 >> t);
  return b;
}

}  // namespace

std::vector<uint8_t> simAcuAnswer(SIM_ACU_UNIT* u, uint8_t code) {
  uint8_t status;
  // simAcuStep counts a frame before asking for its answer, so with initFrames 30 frames 1 to 30
  // get 17 and frame 31 is the first to get another status. The status faults stay hidden until
  // then.
  if (u->frameCount <= uint32_t(u->initFrames)) status = 17;
  else if (StartUpCode(code)) status = (u->faults & SIM_ACU_FAULT_INIT_ERROR) ? 19 : 18;
  else if (u->faults & SIM_ACU_FAULT_MOTION_ERROR) status = 22;
  else status = RaceCode(code) ? 21 : 20;
  const uint32_t towers = u->towers >= 0 ? uint32_t(u->towers) : platform::UnitTowers();
  const bool stop = u->motionStop >= 0 ? u->motionStop != 0 : platform::UnitMotionStop();
  std::vector<uint8_t> f(kSimAcuFrame, 0);
  f[0] = kStart;
  // A code or error byte of 0xFF goes out as 0, since the game would take it for the start of a
  // frame.
  f[1] = code == kStart ? 0 : code;
  f[2] = status;
  f[3] = stop ? 0x80 : 0;
  f[4] = u->acuError == kStart ? 0 : u->acuError;
  f[5] = u->ctrlError == kStart ? 0 : u->ctrlError;
  f[7] = TowerByte(towers);
  f[14] = Xor(f.data());
  // Byte 13 is not used: it keeps the XOR off 0xFF.
  if (f[14] == kStart) {
    // Byte 13 was 0 in the first sum, so setting it to 1 flips bit 0 and the new XOR is 0xFE.
    f[13] = 1;
    f[14] = Xor(f.data());
  }
  // Flipping bit 0 of 0xFE would give 0xFF, a false start byte, so bit 1 is flipped there instead,
  // giving 0xFC.
  if (u->faults & SIM_ACU_FAULT_BAD_XOR) f[14] = uint8_t(f[14] ^ (f[14] == 0xFE ? 0x02 : 0x01));
  return f;
}

// ---------------------------------------------------------------------------------------------
// Frames in and out
// ---------------------------------------------------------------------------------------------

void simAcuInit(SIM_ACU_UNIT* unit, int fd) {
  *unit = SIM_ACU_UNIT{};
  // The whole record has just gone back to its defaults, so faults, switches and the log must be
  // set after this call.
  unit->fd = fd;
}

namespace {

void Write(SIM_ACU_UNIT* u, const std::vector<uint8_t>& out) {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = write(u->fd, out.data() + done, out.size() - done);
    if (n <= 0) break;  // the game's side is gone or full: the bytes are lost, as on a wire
    done += size_t(n);
  }
  // Counts only the bytes that write accepted, not those lost.
  u->tally.said += done;
}

}  // namespace

int simAcuStep(SIM_ACU_UNIT* u) {
  if (u->fd < 0) return 0;
  // The held pieces go out before any new answer, so the game receives the rest of an earlier
  // answer first.
  if (!u->held.empty()) {
    Write(u, u->held);
    u->held.clear();
  }
  uint8_t buf[512];
  // Reads until nothing is left. Only a result of 0 or less ends the loop, so a descriptor that
  // blocks would hold the step here.
  for (;;) {
    const ssize_t n = read(u->fd, buf, sizeof buf);
    if (n <= 0) break;
    u->pending.insert(u->pending.end(), buf, buf + n);
    u->tally.heard += uint64_t(n);
  }
  int taken = 0;
  std::vector<uint8_t> out;
  while (!u->pending.empty()) {
    if (u->pending[0] != kStart) {
      u->pending.erase(u->pending.begin());
      u->badFrames += 1;
      continue;
    }
    // An incomplete frame stays in `pending` and is completed by a later step's bytes.
    if (u->pending.size() < size_t(kSimAcuFrame)) break;
    const uint8_t* p = u->pending.data();
    if (Xor(p) != p[14]) {
      // Not a frame after all: look for the next start.
      u->pending.erase(u->pending.begin());
      // Only the start byte goes, because a real frame may begin among the other 14. A damaged
      // frame with no further 0xFF thus adds 15 to badFrames: 1 here and 14 as stray bytes.
      u->badFrames += 1;
      continue;
    }
    simSerialLog(u->log, '>', p, size_t(kSimAcuFrame));
    if (u->record) u->frames.emplace_back(p, p + kSimAcuFrame);
    // Copied out before the erase, which invalidates `p`.
    const uint8_t code = p[1];
    u->pending.erase(u->pending.begin(), u->pending.begin() + kSimAcuFrame);
    u->frameCount += 1;
    taken += 1;
    // A silent unit still logs, records and counts the frame, so its initialisation advances all
    // the same.
    if (u->faults & SIM_ACU_FAULT_SILENT) continue;
    const std::vector<uint8_t> answer = simAcuAnswer(u, code);
    simSerialLog(u->log, '<', answer.data(), answer.size());
    if (u->faults & SIM_ACU_FAULT_GARBAGE) out.insert(out.end(), kGarbage, kGarbage + sizeof kGarbage);
    if (u->faults & SIM_ACU_FAULT_SPLIT) {
      out.insert(out.end(), answer.begin(), answer.begin() + kSplitAt);
      u->held.insert(u->held.end(), answer.begin() + kSplitAt, answer.end());
    } else {
      out.insert(out.end(), answer.begin(), answer.end());
    }
  }
  Write(u, out);
  return taken;
}

void simAcuClose(SIM_ACU_UNIT* u) {
  if (u->fd >= 0) close(u->fd);
  if (u->log) std::fclose(u->log);
  u->fd = -1;
  u->log = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Environment
// ---------------------------------------------------------------------------------------------

bool simAcuParseFaults(SIM_ACU_UNIT* unit, const std::string& list, std::string* bad) {
  // Works on a copy, so a bad word late in the list leaves none of the earlier ones applied.
  SIM_ACU_UNIT u = *unit;
  std::stringstream words(list);
  std::string w;
  while (std::getline(words, w, ',')) {
    // %n stores how many characters were read without adding to sscanf's result; the check for
    // '\0' at that place refuses trailing text such as "actuator:33x".
    int v = 0, used = 0;
    if (w == "status:19") u.faults |= SIM_ACU_FAULT_INIT_ERROR;
    else if (w == "status:22") u.faults |= SIM_ACU_FAULT_MOTION_ERROR;
    else if (w == "split") u.faults |= SIM_ACU_FAULT_SPLIT;
    else if (w == "garbage") u.faults |= SIM_ACU_FAULT_GARBAGE;
    else if (w == "bad-xor") u.faults |= SIM_ACU_FAULT_BAD_XOR;
    else if (w == "silent") u.faults |= SIM_ACU_FAULT_SILENT;
    else if (std::sscanf(w.c_str(), "actuator:%d%n", &v, &used) == 1 && w[size_t(used)] == '\0' && v >= 1 && v < 0xFF)
      u.acuError = uint8_t(v);
    else if (std::sscanf(w.c_str(), "ctrl-board:%d%n", &v, &used) == 1 && w[size_t(used)] == '\0' && v >= 1 && v <= 3)
      u.ctrlError = uint8_t('0' + v);
    else {
      if (bad) *bad = w;
      return false;
    }
  }
  *unit = u;
  return true;
}

bool simAcuFromEnv(SIM_ACU_UNIT* u) {
  bool ok = true;
  const char* faults = std::getenv(kSimAcuFaultEnv);
  std::string bad;
  if (faults && *faults && !simAcuParseFaults(u, faults, &bad)) {
    std::printf("actuator unit: %s=%s: \"%s\" is not status:19, status:22, actuator:<1-254>, ctrl-board:<1-3>, "
                "split, garbage, bad-xor or silent\n",
                kSimAcuFaultEnv, faults, bad.c_str());
    ok = false;
  }
  // Runs even after a bad fault list, so one start can report both problems.
  if (!simSerialLogFromEnv(kSimAcuLogEnv, "actuator unit", &u->log)) ok = false;
  return ok;
}

// ---------------------------------------------------------------------------------------------
// The thread
// ---------------------------------------------------------------------------------------------

namespace {

// simAcuStop has only this number to name the thread by, so it must match the one simAcuRun uses.
constexpr int kSerialPort = 1;
// A split answer's second piece follows within about a frame.
constexpr int kIdleMs = 16;

// Adapts simAcuStep to the serial thread's untyped callback and hands back the running totals, not
// the step's share.
SIM_SERIAL_TALLY Step(void* unit) {
  SIM_ACU_UNIT* u = static_cast<SIM_ACU_UNIT*>(unit);
  simAcuStep(u);
  return u->tally;
}

}  // namespace

// The thread works on the caller's record, not a copy, so the record must outlive it.
void simAcuRun(SIM_ACU_UNIT* unit) { simSerialRun(kSerialPort, unit->fd, Step, unit, kIdleMs); }

void simAcuStop() { simSerialStop(kSerialPort); }
