// The motion unit's texts as the SYSTEM mode and the frames show them over a boot tree: the
// start-up line by the unit's status, the error lines, and the blinking safety warning.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "cabinet/hardacu.h"
#include "platform/board/sim_actuator.h"
#include "tests/race/screen_fixture.h"

namespace {

class AcuScreen : public ScreenTest {
 protected:
  void TearDown() override {
    if (unit_.fd >= 0) simAcuClose(&unit_);
    ScreenTest::TearDown();
  }
  // SYSTEM over a boot tree, the unit of a tower cabinet on port 1's far end.
  void StartUnit(int init_frames) {
    Start(2);
    ASSERT_TRUE(serial_.Open(2));
    close(serial_.TakeFar(0));
    simAcuInit(&unit_, serial_.TakeFar(1));
    unit_.initFrames = init_frames;
    unit_.towers = 0;
    unit_.motionStop = 0;
    px2_config.CabinetType = 3;
    hardacuInit();
  }
  static void Wait(int fd) {
    pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, 200);
  }
  // One frame of the game with the unit answering first.
  void UnitFrame() {
    if (serve_) {
      if (acu.sent_frames != sent_) Wait(unit_.fd);
      sent_ = acu.sent_frames;
      const uint32_t before = unit_.frameCount;
      simAcuStep(&unit_);
      if (unit_.frameCount != before) Wait(scom_ctrl.fd[1]);
    }
    Frame();
    hardacuMain();
  }
  // The lines this frame printed with font 0 at priority 14.
  std::vector<PrintedLine> PrintFrame() {
    keep_queue_ = true;
    reset_sprite_buffer();
    UnitFrame();
    std::vector<PrintedLine> lines = Printed(14, 0);
    reset_sprite_buffer();
    keep_queue_ = false;
    return lines;
  }
  static bool Has(const std::vector<PrintedLine>& lines, const std::string& text, int column, int row) {
    for (const PrintedLine& l : lines)
      if (l.text == text && l.x == column * fonttbl[0].cell_w && l.y == row * fonttbl[0].cell_h) return true;
    return false;
  }
  static int Centre(const std::string& text) { return (54 - int(text.size())) / 2; }
  template <typename F>
  bool RunUntil(F done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      UnitFrame();
    }
    return done();
  }
  void Inject(const std::vector<uint8_t>& f) {
    ASSERT_EQ(write(unit_.fd, f.data(), f.size()), ssize_t(f.size()));
    Wait(scom_ctrl.fd[1]);
  }

  SIM_ACU_UNIT unit_;
  bool serve_ = true;
  uint32_t sent_ = 0;
};

std::vector<uint8_t> Answer(uint8_t status, uint8_t acu_error, uint8_t ctrl) {
  std::vector<uint8_t> f(15, 0);
  f[0] = 0xFF;
  f[2] = status;
  f[4] = acu_error;
  f[5] = ctrl;
  for (int i = 1; i < 14; ++i) f[14] ^= f[i];
  return f;
}

TEST_F(AcuScreen, TheStartUpLineFollowsTheUnitsStatusCentredOnItsRow) {
  StartUnit(20);
  ASSERT_TRUE(RunUntil([] { return acu.state == 1; }, 600));
  ASSERT_TRUE(RunUntil([this] { return unit_.frameCount >= 2; }, 10));
  std::vector<PrintedLine> lines = PrintFrame();
  EXPECT_TRUE(Has(lines, "ACTUATOR INITIALIZE", Centre("ACTUATOR INITIALIZE"), 19)) << lines.size();
  EXPECT_EQ(lines.size(), 1u);
  // Initialised: the line says so in the frame the start-up ends.
  bool ok = false;
  for (int i = 0; i < 40 && !ok; ++i) ok = Has(PrintFrame(), "ACTUATOR INITIALIZE OK", Centre("ACTUATOR INITIALIZE OK"), 19);
  EXPECT_TRUE(ok);
  ASSERT_TRUE(RunUntil([] { return GetCurrentMode() != MODE_SYSTEM; }, 40));

  // Tower 2 raises the safety warning: shown for counts 11 to 69 of every 120 frames.
  unit_.towers = 4;
  ASSERT_TRUE(RunUntil([] { return acu.safety == 1; }, 20)) << "tower byte " << int(acu.tower[2]);
  std::set<int> shown;
  for (int i = 0; i < 240; ++i) {
    const int count = acu.safety_count;
    if (Has(PrintFrame(), "SAFE GUARD", 42, 25)) shown.insert(count);
  }
  std::set<int> expected;
  for (int c = 11; c <= 69; ++c) expected.insert(c);
  EXPECT_EQ(shown, expected);
  unit_.towers = 0;
  ASSERT_TRUE(RunUntil([] { return acu.safety == 0; }, 20));
}

TEST_F(AcuScreen, AnInitialisationErrorAndTheUnitsErrorsStandOnTheirRows) {
  StartUnit(0);
  serve_ = false;
  ASSERT_TRUE(RunUntil([] { return acu.sent_frames == 1; }, 600));
  testing::internal::CaptureStdout();
  Inject(Answer(19, 0, 0));
  std::vector<PrintedLine> lines = PrintFrame();
  lines = PrintFrame();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("##$$## ENUM_HARDACU_ACU_STAT_INIT_ERR\n"), std::string::npos) << out;
  EXPECT_TRUE(Has(lines, "ACTUATOR INITIALIZE ERROR", Centre("ACTUATOR INITIALIZE ERROR"), 19));
  EXPECT_EQ(GetCurrentMode(), MODE_SYSTEM);

  // A motion-control error with an actuator and a control-board error: three lines from row 21,
  // and the start-up waits without a line of its own.
  Inject(Answer(22, 35, '3'));
  lines = PrintFrame();
  lines = PrintFrame();
  EXPECT_TRUE(Has(lines, "ACTUATOR L CCW LIMIT OVER", Centre("ACTUATOR L CCW LIMIT OVER"), 21));
  EXPECT_TRUE(Has(lines, "ACTUATOR CTRL BD SUM ERROR", Centre("ACTUATOR CTRL BD SUM ERROR"), 22));
  EXPECT_TRUE(Has(lines, "MOTION CTRL ERROR", 18, 23));
  EXPECT_EQ(lines.size(), 3u);
  // Codes the unit does not send show nothing; the motion-control line moves up.
  Inject(Answer(22, 41, '7'));
  lines = PrintFrame();
  lines = PrintFrame();
  EXPECT_TRUE(Has(lines, "MOTION CTRL ERROR", 18, 21));
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(GetCurrentMode(), MODE_SYSTEM);
}

}  // namespace
