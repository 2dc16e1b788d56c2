// The model viewer run as its user runs it, on the sample data tree on the headless server: the
// car of set 1 on the viewer's background, each part where the camera puts it; shading on and off
// with the assembly pair and the Cg stand-in; Esc; a missing and a broken model set, a missing
// "room.bin".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "render/xmtset.h"
#include "testsupport/boot_tree.h"
#include "testsupport/plinth_xmt_writer.h"
#include "testsupport/ppm_reader.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"
#include "testsupport/viewer_tree.h"
#include "testsupport/xmt_writer.h"
#include "tools/plinth/car_model.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

using Picture = testsupport::PpmImage;

struct Vec3 {
  float x, y, z;
};
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 Unit(Vec3 a) {
  const float n = std::sqrt(Dot(a, a));
  return {a.x / n, a.y / n, a.z / n};
}

// Where the viewer's start camera (40 degrees, 4:3, rotX 0.2, rotY 0, posY 1, lenV 5) puts the
// world point p on the 640 x 480 picture (top-left origin), the model at the identity orientation.
void ToScreen(Vec3 p, int* sx, int* sy) {
  const float rotX = 0.2f, rotY = 0, posY = 1, lenV = 5;
  const Vec3 eye = {lenV * std::cos(rotX) * std::sin(rotY), lenV * std::sin(rotX) + posY,
                    lenV * std::cos(rotX) * std::cos(rotY)};
  const Vec3 f = Unit(Sub({0, posY, 0}, eye));
  const Vec3 s = Unit(Cross(f, {0, 1, 0}));
  const Vec3 u = Cross(s, f);
  const Vec3 d = Sub(p, eye);
  const float xv = Dot(s, d), yv = Dot(u, d), depth = Dot(f, d);
  const float k = 1 / std::tan(20 * 3.14159265f / 180);
  const float nx = k / (4.0f / 3.0f) * xv / depth, ny = k * yv / depth;
  *sx = int((nx + 1) * 320);
  *sy = 480 - 1 - int((ny + 1) * 240);
}

uint32_t Rgb(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

bool Near(uint32_t a, uint32_t b, int tol) {
  for (int shift : {16, 8, 0})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tol) return false;
  return true;
}

constexpr uint32_t kBackground = 0x336699;  // (0.2, 0.4, 0.6)

// A part's colour lit by the viewer's light 0 on a face whose normal is +z (facing the camera):
// global ambient 0.2 and the light's 0.4 on the material's ambient, the diffuse term by N.L.
uint32_t LitFront(uint32_t rgb) {
  const float nl = 10 / std::sqrt(15.0f * 15 + 20 * 20 + 10 * 10);
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    const float c = float((rgb >> shift) & 0xFF) * (0.6f + nl);
    out |= uint32_t(std::lround(std::fmin(c, 255.0f))) << shift;
  }
  return out;
}

class PlinthE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = new testsupport::TempDir;
    ASSERT_TRUE(testsupport::BuildSampleTree(tree_->path()));
    // Set 1 becomes the viewer's fixture car (stacked boxes in colours of their own) in place of
    // the first player car, so that the pictures find each part by its colour.
    ASSERT_TRUE(testsupport::WriteViewerSampleFiles(tree_->path()));
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }
  void SetUp() override {
    if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  }
  // Runs plinth in `work` (the sample tree when empty) with `args`, the key script `keys`, shots
  // of the given frames and a frame limit (none when negative).
  testsupport::ProgramRun Run(const std::vector<std::string>& args, const std::string& keys,
                              const std::vector<int>& shots, int frames, const std::string& work = "") {
    std::vector<std::string> env = {"RACER_UNPACED=1"};
    if (!keys.empty()) env.push_back("PLINTH_KEY_SCRIPT=" + dir_.Write("keys.txt", keys));
    std::string list;
    for (int f : shots) list += (list.empty() ? "" : ",") + std::to_string(f) + ":" + Shot(f);
    if (!list.empty()) env.push_back("PLINTH_SHOT=" + list);
    if (frames >= 0) env.push_back("PLINTH_FRAMES=" + std::to_string(frames));
    return testsupport::RunProgram(std::string(RACER_BIN_DIR) + "/plinth", args, env, dir_.File("out.txt"),
                                   WholeProgramTimeLeftMs(), work.empty() ? tree_->path() : work);
  }
  std::string Shot(int frame) { return dir_.File("frame" + std::to_string(frame) + ".ppm"); }
  Picture Pic(int frame) {
    Picture p;
    EXPECT_TRUE(testsupport::ReadPpm(Shot(frame), &p)) << frame;
    if (const char* dump = std::getenv("RACER_DUMP_DIR"))
      std::system(("cp " + Shot(frame) + " " + dump + "/plinth_" + std::to_string(frame) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ppm")
                      .c_str());
    return p;
  }

  static testsupport::TempDir* tree_;
  testsupport::TempDir dir_;
};

testsupport::TempDir* PlinthE2E::tree_ = nullptr;

// Pixels that differ between the two pictures: how many, and how many of them show the
// background in the first.
void Differences(const Picture& a, const Picture& b, int* changed, int* onBackground) {
  *changed = *onBackground = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) {
      if (Rgb(a.At(x, y)) == Rgb(b.At(x, y))) continue;
      ++*changed;
      if (Near(Rgb(a.At(x, y)), kBackground, 1)) ++*onBackground;
    }
}

TEST_F(PlinthE2E, AssemblyPairShowsTheCarAndShadesOnlyTheCar) {
  // Paused at the identity from the first frame; shading on at frame 10.
  testsupport::ProgramRun r = Run({"-a"}, "0 space\n10 s\n", {5, 15}, 20);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("ASM(TEXT) shader\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("room.bin"), std::string::npos) << r.out;
  const Picture still = Pic(5), shaded = Pic(15);
  ASSERT_EQ(still.w, 640);
  ASSERT_EQ(still.h, 480);
  for (const auto& corner : {std::make_pair(2, 2), std::make_pair(637, 2), std::make_pair(2, 477),
                             std::make_pair(637, 477), std::make_pair(320, 40)})
    EXPECT_TRUE(Near(Rgb(still.At(corner.first, corner.second)), kBackground, 1)) << corner.first;

  // The parts at the origin, stacked ever smaller and higher, each seen on its front face just
  // above the top of the one below; the rear tyres in front of their wheels.
  const plinth::CarModel& car = *plinth::model_table[0];
  struct Place {
    const char* what;
    uint32_t part;
    Vec3 at;
  };
  const Place places[] = {
      {"body", car.body, {0, 0, 0.25f}},
      {"cockpit", car.cockpit, {0, 0.075f, 0.20f}},
      {"rear shadow", car.shadowU, {0, 0.125f, 0.15f}},
      {"head lamp", car.lamp.head, {0, 0.175f, 0.10f}},
      {"brake lamp", car.lamp.brake[0], {0, 0.225f, 0.05f}},
      {"left rear tyre", car.wheel[2].tire, {car.wheel[2].pos.x, car.wheel[2].pos.y - 0.04f, car.wheel[2].pos.z + 0.1f}},
      {"right rear tyre", car.wheel[3].tire, {car.wheel[3].pos.x, car.wheel[3].pos.y - 0.04f, car.wheel[3].pos.z + 0.1f}},
  };
  for (const Place& p : places) {
    int x, y;
    ToScreen(p.at, &x, &y);
    const uint32_t want = LitFront(testsupport::ViewerCarPartColour(int(p.part & 0xFFFF)));
    const uint32_t got = Rgb(still.At(x, y));
    EXPECT_TRUE(Near(got, want, 3)) << p.what << " at " << x << "," << y << std::hex << ": got " << got
                                    << " want " << want;
  }

  // Shading changes the car's lit faces and nothing of the background.
  int changed, onBackground;
  Differences(still, shaded, &changed, &onBackground);
  EXPECT_GT(changed, 200);
  EXPECT_EQ(onBackground, 0);
}

TEST_F(PlinthE2E, CgStandInLeavesThePairEmptyAndShadingChangesNothing) {
  testsupport::ProgramRun r = Run({}, "0 space\n10 s\n", {5, 15}, 20);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("VP40 not supported.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("FP40 not supported.\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(" OK\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ASM(TEXT)"), std::string::npos) << r.out;
  const Picture still = Pic(5), shaded = Pic(15);
  int changed, onBackground;
  Differences(still, shaded, &changed, &onBackground);
  EXPECT_EQ(changed, 0);
  // The car is there all the same.
  int x, y;
  ToScreen({0, 0, 0.25f}, &x, &y);
  EXPECT_FALSE(Near(Rgb(still.At(x, y)), kBackground, 8));
}

TEST_F(PlinthE2E, EscEndsTheViewerWithStatusZero) {
  testsupport::ProgramRun r = Run({"-a"}, "30 esc\n", {29}, -1);
  EXPECT_EQ(r.status, 0) << r.out;
  Picture turning = Pic(29);
  EXPECT_EQ(turning.w, 640);
}

TEST_F(PlinthE2E, MissingSetAndRoomLeaveTheBackgroundBrokenSetEndsWithItsLine) {
  testsupport::TempDir work;
  testsupport::ProgramRun r = Run({"-a"}, "", {3}, 5, work.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\"room.bin\" file open error.\n"), std::string::npos) << r.out;
  const Picture empty = Pic(3);
  int other = 0;
  for (int y = 0; y < empty.h; ++y)
    for (int x = 0; x < empty.w; ++x) other += !Near(Rgb(empty.At(x, y)), kBackground, 1);
  EXPECT_EQ(other, 0);

  // Corrupt set data: the loader's line, then the end of the program.
  const std::vector<testsupport::BrokenXmtFile> broken = testsupport::BrokenViewerXmtFiles();
  ASSERT_FALSE(broken.empty());
  work.Write(GetXmtFileName(1), broken[0].bytes);
  r = Run({"-a"}, "", {}, 5, work.path());
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(broken[0].expect), std::string::npos) << broken[0].name << "\n" << r.out;
  // By key: a missing set leaves the background and the viewer runs on; a broken one ends it.
  work.Write(GetXmtFileName(1), testsupport::BuildXmtFile(testsupport::ViewerCarSet()));
  work.Write(GetXmtFileName(2), broken[0].bytes);
  r = Run({"-a"}, "2 p\n", {1, 4}, 6, work.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("FreeObjectData\nReadXmtset\n"), std::string::npos) << r.out;
  int x, y;
  ToScreen({0, 0, 0.25f}, &x, &y);
  EXPECT_FALSE(Near(Rgb(Pic(1).At(x, y)), kBackground, 8)) << "the car before";
  EXPECT_TRUE(Near(Rgb(Pic(4).At(x, y)), kBackground, 1)) << "set 0 has no file here";
  r = Run({"-a"}, "2 1\n", {}, 10, work.path());
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(broken[0].expect), std::string::npos) << r.out;
}

}  // namespace
