// The race picture tests' start: the headless race on the sample tree's short course, seen by the
// game camera and drawn every frame, with no traffic of its own and no input (the player's car
// stands unless a test gives it a script), in `game_mode` with the sample tree's `sprite_sets`
// loaded and the frames `shots` saved; the check of a screen pixel's colour, and the screen kept.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/gl_env.h"
#include "testsupport/race_harness.h"

namespace racepic {

constexpr int kScreenLeft = 80;  // design x 0 on the 800-wide screen
constexpr int kScreenW = 800, kScreenH = 480;

inline testsupport::RaceSetup ShortCoursePicture(int32_t game_mode, std::vector<int32_t> sprite_sets,
                                                 std::vector<int> shots = {}) {
  testsupport::RaceSetup s;
  s.short_course = true;
  s.camera = true;
  s.pictures = true;
  s.traffic_appears = false;
  s.game_mode = game_mode;
  s.script = "";
  s.shots = std::move(shots);
  s.sprite_sets = std::move(sprite_sets);
  return s;
}

// The last frame's pixel at design point (x, y), y counted down from the top.
inline testsupport::Rgb DesignPixel(const testsupport::RaceHarness& race, int x, int y) {
  return race.Pixel(kScreenLeft + x, kScreenH - 1 - y);
}

// `want` is 0xRRGGBB; each channel within 40.
inline void ExpectColour(const testsupport::Rgb& p, uint32_t want, const std::string& what) {
  EXPECT_NEAR(p.r, int((want >> 16) & 0xFF), 40) << what;
  EXPECT_NEAR(p.g, int((want >> 8) & 0xFF), 40) << what;
  EXPECT_NEAR(p.b, int(want & 0xFF), 40) << what;
}

// Saves the screen as `name` below $RACER_KEEP_PICTURES: its path, or "" when not kept.
inline std::string Keep(const std::string& name) {
  const char* keep = std::getenv("RACER_KEEP_PICTURES");
  if (!keep || !*keep) return "";
  const std::string path = std::string(keep) + "/" + name;
  testsupport::WritePPM(path, testsupport::ReadPixels(0, 0, kScreenW, kScreenH), kScreenW, kScreenH);
  return path;
}

}  // namespace racepic
