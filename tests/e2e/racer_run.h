// What the whole-program tests of racer on the sample data tree share: the tree written by the
// builder program with the build's program folder linked in, and readers of racer's log.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/plcar_xmt_writer.h"
#include "testsupport/run_program.h"
#include "testsupport/short_course.h"
#include "testsupport/temp_dir.h"

namespace e2e {

// Writes the sample tree into dir/sample-data, as scripts/run.sh prepares it, and returns its path.
inline std::string MakeSampleTree(testsupport::TempDir& dir) {
  const std::string data = dir.path() + "/sample-data";
  testsupport::ProgramRun made = testsupport::RunProgram(std::string(RACER_BIN_DIR) + "/make_sample_data", {data}, {},
                                                         dir.File("make.log"), testsupport::WholeProgramTimeLeftMs());
  EXPECT_EQ(made.status, 0) << made.out;
  EXPECT_EQ(symlink(RACER_BUILD_DIR "/shader", (data + "/shader").c_str()), 0);
  return data;
}

// A test of racer on the sample tree: the tree in data_, an empty board root in root_ (made), both
// below the test's own folder dir_.
class SampleTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
    data_ = MakeSampleTree(dir_);
    root_ = dir_.path() + "/root";
    mkdir(root_.c_str(), 0755);
  }
  testsupport::TempDir dir_;
  std::string data_, root_;
};

// Waits (up to five minutes) for racer's ERROR mode, then stops it: whether ERROR came, and all
// it printed.
inline bool StopInError(testsupport::RunningProgram& racer, std::string* out) {
  const bool in_error = racer.WaitForOutput("##MODE INIT## ERROR\n", testsupport::WholeProgramTimeLeftMs());
  racer.Signal(SIGTERM);
  racer.Wait(testsupport::WholeProgramTimeLeftMs());
  *out = racer.Output();
  return in_error;
}

// Script lines of a player at the car list, which decides on a press: the accelerator (channel
// 9) pressed for 10 frames in every 30 from frame `from` up to `to`, so that one press falls
// into the frames the list takes input whenever the loads before it end. Later lines of a script
// win over these where they overlap.
inline std::string CarChoicePresses(int from, int to) {
  std::string s;
  for (int f = from; f + 9 <= to; f += 30) s += std::to_string(f) + "-" + std::to_string(f + 9) + " 0 9=255\n";
  return s;
}

// Positions of the lines in order; npos for one missing or out of order.
inline std::vector<size_t> InOrder(const std::string& out, const std::vector<std::string>& lines) {
  std::vector<size_t> at;
  size_t from = 0;
  for (const std::string& l : lines) {
    size_t p = out.find(l, from);
    at.push_back(p);
    if (p == std::string::npos) break;
    from = p + l.size();
  }
  return at;
}

// The name of a stop signal as the programs' lines give it.
inline std::string SignalName(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "SIGHUP";
  }
}

// The line a program ends with after a stop signal, "HEAD in frame F: WHAT ends after frame G
// (status S)": HEAD the program's name and the signal's ("racer: SIGINT", "racer_test: NAME:
// SIGTERM", "race_start_bench: SIGHUP"), WHAT "the game", "the test" or "the benchmark". True, with
// F and G, when `out` holds it with status `status`.
inline bool StopLine(const std::string& out, const std::string& head, const std::string& what, int status,
                     long* in_frame, long* after_frame) {
  const std::string in = head + " in frame ", after = ": " + what + " ends after frame ",
                    tail = " (status " + std::to_string(status) + ")\n";
  for (size_t at = out.find(in); at != std::string::npos; at = out.find(in, at + 1)) {
    const char* p = out.c_str() + at + in.size();
    char* end = nullptr;
    const long f = std::strtol(p, &end, 10);
    if (end == p || out.compare(size_t(end - out.c_str()), after.size(), after) != 0) continue;
    p = end + after.size();
    const long g = std::strtol(p, &end, 10);
    if (end == p || out.compare(size_t(end - out.c_str()), tail.size(), tail) != 0) continue;
    *in_frame = f;
    *after_frame = g;
    return true;
  }
  return false;
}

inline std::vector<std::string> ModeInits(const std::vector<std::string>& modes) {
  std::vector<std::string> lines;
  for (const std::string& m : modes) lines.push_back("##MODE INIT## " + m + "\n");
  return lines;
}

// The first line a loader prints about a missing or refused file, or "", also the renderer's
// line for a model pair whose vertex program is missing (drawn with another pair's program) and
// the audio kit's for a sound the game asks of a cue sheet that lacks it.
inline std::string LoaderComplaint(const std::string& out) {
  static const char* const kComplaints[] = {
      "##NOT FOUND VERTEXSHADER",
      "FileLoad:",           "LoadXstsetSprite:", "LoadSpranisetSprite:", "LoadXmtsetObject:",
      "LoadObjectDataBase:", "LoadMorphData:",    "LoadTextures:",        "CreateVertexBuffers:",
      "ERROR:",              "GlVertexShader_createFromAsmFile",          "GlFragmentShader_",
      "collision: ",         "scene environment: ",                       "CtrlGameFileLoad:",
      "InitMotionSystem:",   "MakeRobDataTable2:", "ReadMotionData:",       "load_data_file:",
      "ZR4M_",               "traffic table: ",   "lane path: ",          "cannot open",
      "has no cue",          "asked of no cue sheet",                     "autoscene: ",
  };
  for (const char* c : kComplaints) {
    size_t at = out.find(c);
    if (at != std::string::npos) return out.substr(at, out.find('\n', at) - at);
  }
  return "";
}

// Colours of the sample tree on racer's screen.
// The race runs the stage's glow filter, which adds a blurred, brightened copy of the scene: the
// sample course's colours come out lighter by an amount the stage chooses. So each surface is told
// by its hue, never far from the colour it was painted in, and a screen washed out to white or left
// black matches none of them.
inline bool Lighter(const uint8_t* p, const uint8_t* painted) {
  for (int c = 0; c < 3; ++c)
    if (int(p[c]) < int(painted[c]) - 12 || int(p[c]) > int(painted[c]) + 48) return false;
  return true;
}
inline bool Asphalt(const uint8_t* p) {
  return Lighter(p, testsupport::kShortRoadAsphalt) && std::abs(int(p[0]) - int(p[1])) <= 8 &&
         int(p[2]) - int(p[1]) >= -4 && int(p[2]) - int(p[1]) <= 12;
}
inline bool Sky(const uint8_t* p) {
  return Lighter(p, testsupport::kShortSkyBlue) && p[2] > p[1] + 40 && p[1] > p[0] + 25;
}
inline bool Grass(const uint8_t* p) {
  return Lighter(p, testsupport::kShortGrassGreen) && p[1] > p[0] + 40 && p[1] > p[2] + 40;
}
// The painted lines, also where the texture's filtering blends them into the asphalt.
inline bool Line(const uint8_t* p) { return p[0] > 160 && p[1] > 160 && p[2] > 160; }
// A pixel of a car's body as the lights show it: the label's hue (testsupport/sample_cars.h),
// whatever the shade.
inline bool OfHue(const uint8_t* p, const testsupport::PlCarRgb& c) {
  const int top = std::max({int(p[0]), int(p[1]), int(p[2])});
  if (top < 60) return false;
  const int want[3] = {c.r, c.g, c.b};
  for (int i = 0; i < 3; ++i) {
    if (std::abs(int(p[i]) * 255 / top - want[i]) > 50) return false;
  }
  return true;
}

}  // namespace e2e
