// One frame of game logic: the first frame starts SYSTEM; a launch request (as link play makes it)
// ends the program at the end of that frame, and the request stays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/event.h"
#include "core/game_main.h"
#include "core/memory.h"
#include "core/mode.h"
#include "cabinet/cabinet.h"
#include "sound/sound.h"
#include "testsupport/gl_env.h"

namespace {

TEST(GameMainTest, FirstFrameStartsSystemAndALaunchRequestEndsTheFrameLoop) {
  RACER_REQUIRE_GL();
  hmmInit();
  setenv("RACER_AUDIO", "null", 1);
  ASSERT_EQ(InitSound(), 1);  // SYSTEM would otherwise raise error 1
  InitIO();
  InitModeControl();
  testing::internal::CaptureStdout();
  InitEventControl();
  EXPECT_EQ(game_main(), 0);
  EXPECT_EQ(game_main(), 0);
  std::string out = testing::internal::GetCapturedStdout();
  // SYSTEM's first frames already ask the file loader for the first sound pack, which this test's
  // folder does not hold: only the mode lines are this test's business.
  EXPECT_EQ(out.find("##MODE INIT## SYSTEM\n"), 0u) << out;
  EXPECT_EQ(out.find("##MODE INIT##", 1), std::string::npos) << out;
  EXPECT_EQ(GetCurrentMode(), MODE_SYSTEM);
  EXPECT_EQ(GetVsyncTimer(), 0u);  // only the frame loop counts swapped frames

  RequestLaunchProgram(12345);
  EXPECT_EQ(game_main(), 1);
  EXPECT_EQ(game_main(), 1);

  MeasureTime m;
  GetMeasurePerformance(&m);
  for (uint32_t w : m.words) EXPECT_EQ(w, 0u);
  FinishSound();
  unsetenv("RACER_AUDIO");
}

}  // namespace
