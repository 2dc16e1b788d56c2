// A person's whole game of racer on the sample data tree, unpaced: a coin and the start button on
// INFO; every selection step (the two-seat cabinet's main driver and driver count, the first car,
// the transmission, time attack on the mode list, the assist, the music); the race driven to the
// goal with the accelerator held and the wheel straight; the goal screen, the ending and the route
// map (its start button goes on at once); the time ranking with a name entered (the accelerator
// takes the wheel's letter); the password (ended by its start button); the game over and back to
// INFO. Each screen is passed as soon as it lets a player pass it: the run takes about 12,700
// frames, 8,500 of them the race. The goal, the ending, the ranking, the password and the game over
// are checked on the game's own frames by the colours of the sample pictures each screen shows
// (labelled with what they stand for: "GOAL", "PASSWORD", "GAME OVER") and the letters of the lap
// table and the code; the ranking file holds the name, and the bookkeeping record counts the game
// and its goal. Along the race, pictures taken about every second show the sky in its own blue
// over the road, never washed out to white: not at the branches' middles, where the glow is
// strongest, nor at the stages' change-overs. The ending shows its reduced scene (an end stage's
// ground) for the whole of its scene; no file or sound the game asks for is missing.
// With RACER_KEEP_PICTURES set, the pictures that passed are kept there.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "select/select.h"
#include "tests/e2e/racer_run.h"
#include "testsupport/boot_tree.h"
#include "testsupport/frame_shot_client.h"
#include "testsupport/ppm_reader.h"
#include "testsupport/run_program.h"
#include "testsupport/sample_ending.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

using e2e::InOrder;
using e2e::ModeInits;

constexpr int kW = 800, kH = 480;
constexpr int kLeft = (kW - 640) / 2;  // the 640-unit design screen stands in the middle

bool Near(const uint8_t* p, uint32_t argb, int tol = 20) {
  return std::abs(int(p[0]) - int(argb >> 16 & 0xFF)) <= tol && std::abs(int(p[1]) - int(argb >> 8 & 0xFF)) <= tol &&
         std::abs(int(p[2]) - int(argb & 0xFF)) <= tol;
}
bool Dark(const uint8_t* p) { return p[0] < 60 && p[1] < 60 && p[2] < 60; }
// The lap table's letters: green, white or yellow, on whatever the race scene shows behind them.
bool LapTimeLetter(const uint8_t* p) {
  const bool green = p[1] > 200 && p[0] < 60 && p[2] < 60;
  const bool yellow = p[0] > 200 && p[1] > 200 && p[2] < 60;
  return green || yellow;
}

// Pixels of the labels of animations `first` to `last` of `set` (their background colours, as the
// animation sets' four bits a channel give them) in the rows from `top` to `bottom`. A blank screen,
// white or black, has none.
int LabelPixels(const testsupport::PpmImage& pic, int32_t set, int32_t first, int32_t last, int top = 0,
                int bottom = kH) {
  return testsupport::CountPixels(pic, 0, top, kW, bottom, [&](const uint8_t* p) {
    for (int32_t n = first; n <= last; ++n)
      if (Near(p, testsupport::BootSetColour(set, n), 12)) return true;
    return false;
  });
}

// Copies the picture at `path` to $RACER_KEEP_PICTURES/name (nothing when that is unset).
void Keep(const std::string& path, const std::string& name) {
  const char* keep = std::getenv("RACER_KEEP_PICTURES");
  if (!keep || !*keep) return;
  std::ifstream from(path, std::ios::binary);
  std::ofstream(std::string(keep) + "/" + name, std::ios::binary) << from.rdbuf();
}

// Pictures of the program's frames until one satisfies `shows`, or `until` appears in its output;
// true with that picture in *pic (kept as `name`).
bool AwaitPicture(testsupport::RunningProgram& racer, const std::string& path, const std::string& until,
                  const std::function<bool(const testsupport::PpmImage&)>& shows, testsupport::PpmImage* pic,
                  const std::string& name) {
  for (int shots = 0; shots < 300; ++shots) {
    const bool ended = racer.Output().find(until) != std::string::npos;
    if (!testsupport::ShootFrame(racer, path, pic)) return false;
    if (shows(*pic)) {
      Keep(path, name);
      return true;
    }
    if (ended) return false;
  }
  return false;
}

// The race's pictures up to the goal, one about every second once the start is over (the start
// camera and its fade from white to the chase view take the race's first 300 frames): how many were
// taken, the frames of those whose sky (the rows between the head-up display's top line and the
// horizon) is not mostly the sample's blue, and the most frames between the blue pictures on either
// side of a run of such pictures.
struct RaceSky {
  int shots = 0;
  std::vector<long> washed;
  long longest_gap = 0;
};
RaceSky WatchTheSky(testsupport::RunningProgram& racer, const std::string& path) {
  RaceSky r;
  testsupport::PpmImage pic;
  long start = -1, last_blue = -1;
  while (racer.Output().find("##MODE INIT## GOAL\n") == std::string::npos &&
         racer.Output().find("##MODE INIT## TIMEUP\n") == std::string::npos) {
    if (!testsupport::ShootFrame(racer, path, &pic)) break;
    if (start < 0) start = pic.frame;
    if (pic.frame >= start + 300) {
      const bool blue = testsupport::CountPixels(pic, 0, 100, kW, kH / 2 - 20, e2e::Sky) > kW * (kH / 2 - 120) / 2;
      ++r.shots;
      if (last_blue < 0) last_blue = pic.frame;
      r.longest_gap = std::max(r.longest_gap, pic.frame - last_blue);
      if (blue) last_blue = pic.frame;
      else r.washed.push_back(pic.frame);
      Keep(path, "race_" + std::to_string(pic.frame) + ".ppm");
    }
    // The sampling interval: a picture costs the program a frame's read-back.
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return r;
}

// The ending's reduced picture (the left half of the design screen's middle rows): an end stage's
// ground (sample_ending.h) across its bottom.
bool EndingScene(const testsupport::PpmImage& p) {
  const int left = kLeft, right = kLeft + 320, bottom = 360;
  const int ground = testsupport::CountPixels(p, left, bottom - 20, right, bottom, [](const uint8_t* c) {
    for (int32_t s = 0; s < 10; ++s) {
      const testsupport::EndingColour g = testsupport::EndingStageColour(s);
      const uint32_t rgb = uint32_t(g.r * 255 + 0.5f) << 16 | uint32_t(g.g * 255 + 0.5f) << 8 | uint32_t(g.b * 255 + 0.5f);
      if (Near(c, rgb, 16)) return true;
    }
    return false;
  });
  return ground > 320 * 20 / 2;
}

// Pictures of the ENDING mode until the route map: the frame of the first, and of the last that
// showed the scene, and how many did; for a failure's message, how many were taken, the frame of
// the last and whether the watch ended on a picture that could not be had.
struct EndingWatch {
  long first = -1, last_scene = -1, last = -1;
  int scene_shots = 0, shots = 0;
  bool lost = false;
};
EndingWatch WatchTheEnding(testsupport::RunningProgram& racer, const std::string& path) {
  EndingWatch w;
  testsupport::PpmImage pic;
  while (racer.Output().find("##MODE INIT## ROUTEMAP\n") == std::string::npos) {
    if (!testsupport::ShootFrame(racer, path, &pic)) {
      w.lost = true;
      break;
    }
    if (w.first < 0) w.first = pic.frame;
    w.last = pic.frame;
    ++w.shots;
    if (!EndingScene(pic)) {
      if (w.shots == 20) Keep(path, "ending_without_scene.ppm");
      continue;
    }
    if (w.scene_shots++ == 2) Keep(path, "ending.ppm");
    w.last_scene = pic.frame;
  }
  return w;
}

// Frames of the script below: the accelerator let go now and then from kLetGo (the race is over by
// then), a start press on the route map and one on the password.
constexpr int kLetGo = 10200, kSkipRouteMap = 10950, kEndPassword = 12400;

// The script. A coin and the start button on INFO. Then presses of the accelerator, 5 frames in
// every 20, which decide each selection step as soon as it takes input, each on its highlighted
// choice: seat 0 the main driver, one driver, the first car, automatic, the course set; a pause
// with the wheel held to the right while the mode list comes up and takes input (its cursor stops
// at the last entry, time attack), then presses again on the mode list, the assist and the music.
// From then on the accelerator is held down with the wheel straight. Well after the goal it is let
// go 4 frames in every 40: the name entry takes each new press as the letter under its cursor
// ("A"), four of them, then the end mark. The start button skips the route map (once the ending has
// handed over to it) and ends the password once its picture has been taken; the goal, the ending,
// the ranking and the game over end by their own timers. The frames are the game's own (unpaced,
// loads clocked by frames): the selection takes input from frame 288, the mode list from about
// 710, the race starts near frame 1,420 and reaches the goal near 9,940, the ending plays its
// scene's 240 frames, the route map starts near 10,830 and the password near 11,870.
std::string WholeGameScript() {
  auto presses = [](int from, int to) {
    std::string s;
    for (int f = from; f < to; f += 20) s += std::to_string(f) + "-" + std::to_string(f + 4) + " 0 9=255\n";
    return s;
  };
  std::string s = "200 0 coin1=1\n220-300 0x10\n" + presses(320, 640) + "700-879 0 8=90\n" +
                  presses(920, 1500) + "1500-" + std::to_string(kLetGo - 1) + " 0 9=255\n";
  for (int f = kLetGo; f < 40000; f += 40) s += std::to_string(f) + "-" + std::to_string(f + 35) + " 0 9=255\n";
  for (int f : {kSkipRouteMap, kEndPassword}) s += std::to_string(f) + "-" + std::to_string(f + 5) + " 0x10\n";
  return s;
}

TEST(WholeGameE2E, ATimeAttackGameFromTheCoinToTheGoalTheRankingThePasswordAndBackToInfo) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  testsupport::BoardRoot root;
  ASSERT_TRUE(testsupport::WriteFileBytes(root.Path("/var/tmp/warning"), {}));  // straight to INFO
  const std::string script = dir.Write("game.txt", WholeGameScript());
  const std::string shot = dir.File("frame.ppm");
  testsupport::RunningProgram racer;
  ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {},
                          {"RACER_BOARD_ROOT=" + root.path(), "RACER_INPUT_SCRIPT=" + script, "RACER_UNPACED=1",
                           "RACER_AUDIO=null", "RACER_FRAME_SHOT=" + shot},
                          dir.File("game.log"), data));

  // The race: the sky stays blue all along, through every branch's middle, where the glow is
  // strongest, and every stage's change-over (each stage of the sample's route has a sky set of its
  // own). A glowing sign close to the camera may cover it in a picture now and then, for a moment;
  // a white-out spans far more (the glow's at a branch's middle lasted some 800 frames, a stage's
  // sky hidden at its change-over some 190, a lost sky set the rest of the race).
  ASSERT_TRUE(racer.WaitForOutput("##MODE INIT## GAME\n", WholeProgramTimeLeftMs())) << racer.Output();
  const RaceSky race = WatchTheSky(racer, shot);
  EXPECT_GT(race.shots, 20);
  std::string frames;
  for (long f : race.washed) frames += " " + std::to_string(f);
  EXPECT_LE(race.longest_gap, 150) << "washed-out pictures, frames" << frames;
  EXPECT_LE(race.washed.size(), 3u) << "washed-out pictures, frames" << frames;

  // The goal: the goal banner ("GOAL", 130 above the middle) over the race, and
  // the lap table's times and the goal time (green for a lap that beats the ghost, else white; the
  // goal time yellow) on its rows.
  ASSERT_TRUE(racer.WaitForOutput("##MODE INIT## GOAL\n", WholeProgramTimeLeftMs())) << racer.Output();
  testsupport::PpmImage pic;

  EXPECT_TRUE(AwaitPicture(racer, shot, "##MODE INIT## ENDING\n",
                           [](const testsupport::PpmImage& p) {
                             return LabelPixels(p, 44, 0x10, 0x10, kH / 2 - 130 - 40, kH / 2 - 130 + 40) > 3000;
                           },
                           &pic, "goal_banner.ppm"))
      << "no goal banner";
  EXPECT_TRUE(AwaitPicture(racer, shot, "##MODE INIT## ENDING\n",
                           [](const testsupport::PpmImage& p) {
                             return testsupport::CountPixels(p, kLeft + 338, 190, kLeft + 540, 410, LapTimeLetter) > 800;
                           },
                           &pic, "goal_laps.ppm"))
      << "no lap table";

  // The ending: the reduced picture of its scene, an end stage's ground, from its
  // start to the route map, at least as long as the scene's frames.
  ASSERT_TRUE(racer.WaitForOutput("##MODE INIT## ENDING\n", WholeProgramTimeLeftMs())) << racer.Output();
  const EndingWatch ending = WatchTheEnding(racer, shot);
  const std::string out = racer.Output();
  const size_t ending_from = out.find("##MODE INIT## ENDING\n");
  EXPECT_GT(ending.scene_shots, 3) << "no ending scene in " << ending.shots << " pictures, frames " << ending.first
                                    << " to " << ending.last << (ending.lost ? ", the last picture not had" : "")
                                    << "\nthe game's lines from the goal:\n"
                                    << out.substr(out.rfind("##MODE INIT## GOAL\n", ending_from),
                                                  out.find("##MODE INIT## ROUTEMAP\n", ending_from) + 200 -
                                                      out.rfind("##MODE INIT## GOAL\n", ending_from));
  EXPECT_GE(ending.last_scene - ending.first, testsupport::kEndingSceneFrames - 20)
      << "the ending's scene from frame " << ending.first << " to " << ending.last_scene;

  // The ranking, once the name is in: the ranking sets' labelled pictures with their words.
  ASSERT_TRUE(racer.WaitForOutput("##MODE INIT## T_RANKING\n", WholeProgramTimeLeftMs())) << racer.Output();
  const size_t ranking = racer.Output().find("##MODE INIT## T_RANKING\n");
  ASSERT_TRUE(racer.WaitForOutput("######################save_ranking_data\n", WholeProgramTimeLeftMs(), ranking))
      << racer.Output();
  EXPECT_TRUE(AwaitPicture(racer, shot, "##MODE INIT## PASSWORD\n",
                           [](const testsupport::PpmImage& p) {
                             return LabelPixels(p, 54, 0, 0) > 5000 && LabelPixels(p, 61, 0, 30) > 1000;
                           },
                           &pic, "ranking.ppm"))
      << "no ranking";

  // The password: its set's labelled window ("PASSWORD"), the mode and car icons, and
  // the code's letters, white with a black outline, on its two rows. (Its loading screen before it
  // has panels of grey and magenta, none of these colours.)
  ASSERT_TRUE(racer.WaitForOutput("##MODE INIT## PASSWORD\n", WholeProgramTimeLeftMs())) << racer.Output();
  EXPECT_TRUE(AwaitPicture(racer, shot, "##MODE INIT## GAMEOVER\n",
                           [](const testsupport::PpmImage& p) {
                             return LabelPixels(p, 53, 0, 2) > 3000 && LabelPixels(p, 53, 3, 3) > 1000 &&
                                    LabelPixels(p, 53, 7, 7) > 1000 &&
                                    testsupport::CountPixels(p, kLeft + 100, 300, kLeft + 540, 400, Dark) > 300 &&
                                    testsupport::CountPixels(p, kLeft + 100, 300, kLeft + 540, 400, Dark) < 440 * 100 / 2;
                           },
                           &pic, "password.ppm"))
      << "no password";

  // The game over: its banner ("GAME OVER") in the middle of the screen.
  ASSERT_TRUE(racer.WaitForOutput("##MODE INIT## GAMEOVER\n", WholeProgramTimeLeftMs())) << racer.Output();
  EXPECT_TRUE(AwaitPicture(racer, shot, "##MODE INIT## GAMEEXIT\n",
                           [](const testsupport::PpmImage& p) {
                             return LabelPixels(p, 44, 0x12, 0x12, kH / 2 - 60, kH / 2 + 60) > 3000;
                           },
                           &pic, "game_over.ppm"))
      << "no game-over banner";

  // Back to INFO. The game over has saved the bookkeeping and the ranking is on disk: the run is
  // stopped there.
  ASSERT_TRUE(racer.WaitForOutput("##MODE INIT## GAMEEXIT\n", WholeProgramTimeLeftMs())) << racer.Output();
  const size_t exit = racer.Output().find("##MODE INIT## GAMEEXIT\n");
  ASSERT_TRUE(racer.WaitForOutput("##MODE INIT## INFO\n", WholeProgramTimeLeftMs(), exit)) << racer.Output();
  const testsupport::ProgramRun run = racer.Wait(0);
  EXPECT_EQ(e2e::LoaderComplaint(run.out), "");
  const std::vector<size_t> at = InOrder(
      run.out, ModeInits({"INFO", "SELECTOR", "GAME", "GOAL", "ENDING", "ROUTEMAP", "T_RANKING", "PASSWORD",
                          "GAMEOVER", "GAMEEXIT", "INFO"}));
  ASSERT_EQ(at.size(), 11u) << run.out;
  EXPECT_NE(at.back(), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("##MODE INIT## TIMEUP\n"), std::string::npos) << "the race ran out of time";

  // The name went into the time ranking's file with the goal time.
  const std::vector<uint8_t> table =
      testsupport::ReadFileBytes(root.Path("/home/disk1/rankingdata/ranking_time_data.bin"));
  ASSERT_EQ(table.size(), 4 + 500 * sizeof(RankNode));
  int named = 0;
  for (size_t i = 0; i < 500; ++i) {
    RankNode n;
    std::memcpy(&n, table.data() + 4 + i * sizeof n, sizeof n);
    if (std::string(n.name, strnlen(n.name, sizeof n.name)) == "AAAA" && n.time > 0) ++named;
  }
  EXPECT_EQ(named, 1) << "the entered name in the ranking file";

  // The bookkeeping the game over saved (the first copy of the record in the board's SRAM): one
  // time-attack game on course set 0, and its goal.
  const std::vector<uint8_t> sram = testsupport::ReadFileBytes(root.Path("/var/basebd/backup_sram.bin"));
  BookkeepingData bk;
  ASSERT_GE(sram.size(), kBookkeepingAdr1 + sizeof bk);
  std::memcpy(&bk, sram.data() + kBookkeepingAdr1, sizeof bk);
  EXPECT_EQ(bk.Version[0].Play[0][0] + bk.Version[0].Play[0][1], 1u);
  EXPECT_EQ(bk.Version[0].GoalPlayer[0][0] + bk.Version[0].GoalPlayer[0][1], 1u);
}

}  // namespace
