// The viewer program's pieces: the option scan, the keys (set changes and their lines, the
// pause with its trackball reset, the flags, the camera keys), the mouse drag, the key script,
// the pair it builds, and the cube map "room.bin" with its broken forms.
#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/memory.h"
#include "testsupport/gl_env.h"
#include "testsupport/plinth_xmt_writer.h"
#include "testsupport/room_cubemap_writer.h"
#include "testsupport/temp_dir.h"
#include "tests/tools/plinth/viewer_set.h"
#include "tools/plinth/shader.h"
#include "tools/plinth/viewer.h"
#include "tools/plinth/xmt_draw.h"
#include "tools/plinth/xmt_loader.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// One command line, the shader kind it must select and the exact text it must print.
struct Choice {
  std::vector<std::string> args;  // argv[0] first
  plinth::ShaderKind kind;
  std::string lines;
};

TEST(ViewerOptions, EveryArgumentScannedTheLastOneWins) {
  using plinth::ShaderKind;
  // Each recognised option prints its line even when a later one overrides it. Either case, `-` or
  // `/`, and longer words such as "-asm" are accepted. An unknown option changes nothing, and a
  // letter without its prefix or a prefix without a letter is ignored.
  const Choice cases[] = {
      {{"plinth"}, ShaderKind::kCg, ""},
      {{"plinth", "/A"}, ShaderKind::kAsm, "ASM(TEXT) shader\n"},
      {{"plinth", "-a"}, ShaderKind::kAsm, "ASM(TEXT) shader\n"},
      {{"plinth", "-x"}, ShaderKind::kCg, ""},
      {{"plinth", "-a", "-c"}, ShaderKind::kCg, "ASM(TEXT) shader\nCG shader\n"},
      {{"plinth", "/C", "-x", "-asm"}, ShaderKind::kAsm, "CG shader\nASM(TEXT) shader\n"},
      {{"plinth", "a", "c", "-", "/"}, ShaderKind::kCg, ""},
      // The program's own path is not an option.
      {{"/abc/plinth"}, ShaderKind::kCg, ""},
      {{"/cd/plinth", "-a"}, ShaderKind::kAsm, "ASM(TEXT) shader\n"},
  };
  for (const Choice& c : cases) {
    std::vector<char*> argv;
    // The pointers refer to strings held in `cases`, which outlives the call. No null entry closes
    // the array, so argc is the only bound.
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    CaptureStdout();
    const plinth::ShaderKind got = plinth::ChooseShader(int(argv.size()), argv.data());
    EXPECT_EQ(GetCapturedStdout(), c.lines) << c.args.back();
    EXPECT_EQ(got, c.kind) << c.args.back();
  }
}

TEST(ViewerKeyScript, KeysByFrameAndItsErrors) {
  std::vector<plinth::ScriptKey> keys;
  std::string error;
  // Comments and blank lines are skipped, and two keys may share a frame, as both keys of frame 5
  // do: frame numbers may repeat but not fall.
  ASSERT_TRUE(plinth::ParseKeyScript("# pause, then shade\n0 space\n\n5 s # shade\n5 pageup\n9 esc\n",
                                     &keys, &error))
      << error;
  // An assertion, because the lines below index up to keys[3].
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].frame, 0);
  EXPECT_EQ(keys[0].key, ' ');
  EXPECT_FALSE(keys[1].special);
  EXPECT_EQ(keys[1].key, 's');
  // The flag is needed because special key codes overlap characters: GLUT_KEY_PAGE_UP is 104,
  // which is also 'h'.
  EXPECT_TRUE(keys[2].special);
  EXPECT_EQ(keys[2].key, GLUT_KEY_PAGE_UP);
  EXPECT_EQ(keys[3].key, 27);
  const struct {
    const char* text;
    const char* error;
  } bad[] = {{"x s\n", "line 1: a frame number comes first"},
             {"1 s\n2\n", "line 2: one key follows the frame"},
             {"1 s t\n", "line 1: one key follows the frame"},
             {"1 shift\n", "line 1: unknown key name"},
             {"-1 s\n", "line 1: a frame number comes first"},
             {"5 s\n4 t\n", "line 2: frames run forward"}};
  for (const auto& b : bad) {
    // Starts from the four good keys, so the size check shows that a failed parse adds nothing,
    // even for "5 s\n4 t\n", whose first line is valid.
    std::vector<plinth::ScriptKey> kept = keys;
    EXPECT_FALSE(plinth::ParseKeyScript(b.text, &kept, &error)) << b.text;
    EXPECT_EQ(error, b.error) << b.text;
    EXPECT_EQ(kept.size(), keys.size()) << "nothing kept on a bad line";
  }
}

class ViewerKeys : public ::testing::Test {
 protected:
  // The GL state is saved before any viewer code runs. KeptGlState calls OpenGL in its
  // constructor, so it is held by pointer and made here, after the GL check, rather than as a
  // plain member.
  void SetUp() override {
    RACER_REQUIRE_GL();
    hmmInit();
    kept_.reset(new viewertest::KeptGlState);
    plinth::ResetViewerState();
    // Only set 1 gets a file; choosing another set finds nothing to load.
    dir_.Write(viewertest::SetPath(1), testsupport::BuildXmtFile(testsupport::ViewerCarSet()));
  }
  // The viewer's state is global, so it is reset here as well as in SetUp, and the saved GL state
  // comes back last, after the viewer has let go of its objects.
  void TearDown() override {
    plinth::FreeObjectData(0);
    plinth::ResetViewerState();
    kept_.reset();
  }
  // Presses `key` in the fixture folder; what it printed.
  std::string Press(unsigned char key) {
    // The loader opens its files by relative path, so the fixture folder must be current while the
    // key is handled.
    viewertest::CurrentDir cwd(dir_.path());
    CaptureStdout();
    plinth::keyboard_func(key, 0, 0);
    return GetCapturedStdout();
  }

  testsupport::TempDir dir_;
  std::unique_ptr<viewertest::KeptGlState> kept_;
};

TEST_F(ViewerKeys, DigitsAndStepsChangeTheSetThroughSlotZero) {
  // A digit selects the set one above it, so '0' gives set 1 and '9' set 10, whatever the current
  // set. 'p' and 'n' step by one and wrap between 0 and 329.
  const struct {
    int from;
    unsigned char key;
    int to;
  } cases[] = {{1, '0', 1}, {1, '9', 10}, {5, '1', 2}, {0, 'p', 329},
               {329, 'n', 0}, {7, 'p', 6}, {7, 'n', 8}};
  for (const auto& c : cases) {
    plinth::xmtKind = c.from;
    const std::string out = Press(c.key);
    EXPECT_EQ(plinth::xmtKind, c.to) << c.key << " from " << c.from;
    // rfind with position 0 is a prefix test: freeing must come before reading, and whatever the
    // loader prints afterwards is left open. The first case selects the set already current and
    // still reloads it.
    EXPECT_EQ(out.rfind("FreeObjectData\nReadXmtset\n", 0), 0u) << out;
  }
  // "0" loads the car of set 1 from the working folder; a set without a file leaves the slot empty.
  Press('0');
  EXPECT_EQ(plinth::GetXmtset(0)->objnum, 28u);
  Press('9');
  EXPECT_EQ(plinth::GetXmtset(0)->objnum, 0u);
}

TEST_F(ViewerKeys, PauseOffResetsTheTrackballButNotTheAutomaticAngle) {
  EXPECT_EQ(Press(' '), "");
  EXPECT_EQ(plinth::pauseFlag, 1);
  // The drag is measured from begin_x and begin_y, and each motion moves them to the pointer, so
  // the next step starts where this one ended.
  plinth::begin_x = 320;
  plinth::begin_y = 240;
  plinth::mouse_motion(400, 200);
  EXPECT_EQ(plinth::begin_x, 400);
  EXPECT_EQ(plinth::begin_y, 200);
  // The identity has w = 1, so a smaller w shows that the drag turned both the accumulated
  // rotation and the last step.
  EXPECT_LT(plinth::curr.w, 1.0f);
  EXPECT_LT(plinth::last.w, 1.0f);
  // An arbitrary angle that must survive the second space, which puts only the trackball back to
  // the identity. Exact comparison is fine because the value is merely stored.
  plinth::modelRot[1] = 42.3f;
  Press(' ');
  EXPECT_EQ(plinth::pauseFlag, 0);
  EXPECT_EQ(plinth::curr.w, 1.0f);
  EXPECT_EQ(plinth::curr.x, 0.0f);
  EXPECT_EQ(plinth::last.w, 1.0f);
  EXPECT_EQ(plinth::last.y, 0.0f);
  EXPECT_EQ(plinth::modelRot[1], 42.3f);
  // A drag begun with Shift only follows the pointer.
  plinth::scaling = true;
  // begin_x and begin_y still follow the pointer while scaling, but the orientation stays at the
  // identity.
  plinth::mouse_motion(10, 20);
  EXPECT_EQ(plinth::curr.w, 1.0f);
  EXPECT_EQ(plinth::begin_x, 10);
  EXPECT_EQ(plinth::begin_y, 20);
}

TEST_F(ViewerKeys, FlagsToggleAndTestSaysItsValue) {
  EXPECT_EQ(Press('s'), "");
  EXPECT_EQ(plinth::shadeFlag, 1);
  Press('s');
  EXPECT_EQ(plinth::shadeFlag, 0);
  // The flag starts at 1, so the first press prints 0. The line shows the value after the toggle.
  EXPECT_EQ(Press('t'), "test: 0\n");
  EXPECT_EQ(Press('t'), "test: 1\n");
  // A key without a meaning prints nothing and does not ask to quit.
  EXPECT_EQ(Press('x'), "");
  EXPECT_FALSE(plinth::QuitRequested());
  // Escape only records a request, and the handler returns, so the test can go on to read it.
  Press(27);
  EXPECT_TRUE(plinth::QuitRequested());
}

TEST_F(ViewerKeys, CameraKeysOneStepEachWithoutLimit) {
  const float step = 0.06283186f;
  plinth::special_func(GLUT_KEY_LEFT, 0, 0);
  EXPECT_FLOAT_EQ(plinth::rotY, step);
  plinth::special_func(GLUT_KEY_RIGHT, 0, 0);
  plinth::special_func(GLUT_KEY_RIGHT, 0, 0);
  // One step left and two right leave -step: left adds and right subtracts.
  EXPECT_FLOAT_EQ(plinth::rotY, -step);
  plinth::special_func(GLUT_KEY_UP, 0, 0);
  EXPECT_FLOAT_EQ(plinth::rotX, 0.2f + step);
  plinth::special_func(GLUT_KEY_DOWN, 0, 0);
  // A tolerance is used because adding and then subtracting the step in float need not give
  // exactly 0.2 again.
  EXPECT_NEAR(plinth::rotX, 0.2f, 1e-6f);
  // Page up and down move the camera and its target together: the eye's offset from the target
  // keeps its value.
  plinth::special_func(GLUT_KEY_PAGE_UP, 0, 0);
  // The height starts at 1.0 and moves by 0.1 a press: one up gives 1.1, then two down give 0.9.
  // The distance lenV stays at its starting 5.0.
  EXPECT_FLOAT_EQ(plinth::posY, 1.1f);
  EXPECT_FLOAT_EQ(plinth::lenV, 5.0f);
  plinth::special_func(GLUT_KEY_PAGE_DOWN, 0, 0);
  plinth::special_func(GLUT_KEY_PAGE_DOWN, 0, 0);
  EXPECT_NEAR(plinth::posY, 0.9f, 1e-6f);
  // Home and end change the distance only, through zero and behind the target.
  for (int i = 0; i < 12; ++i) plinth::special_func(GLUT_KEY_HOME, 0, 0);
  // Twelve presses of 0.5 take 6 from 5, giving -1. A clamp at zero would fail here.
  EXPECT_FLOAT_EQ(plinth::lenV, -1.0f);
  EXPECT_NEAR(plinth::posY, 0.9f, 1e-6f);
  plinth::special_func(GLUT_KEY_END, 0, 0);
  EXPECT_FLOAT_EQ(plinth::lenV, -0.5f);
  // A special key without a meaning leaves the camera alone.
  plinth::special_func(GLUT_KEY_F1, 0, 0);
  EXPECT_FLOAT_EQ(plinth::lenV, -0.5f);
}

// The frame: the background everywhere a set 20 without objects leaves.
TEST_F(ViewerKeys, FrameClearsToTheViewersBackground) {
  plinth::xmtKind = 20;
  const float before = plinth::modelRot[1];
  plinth::DrawFrame();
  // With the pause off, one drawn frame advances the automatic angle by 0.3.
  EXPECT_FLOAT_EQ(plinth::modelRot[1], before + 0.3f);
  // The pixel is taken from the back buffer, where the frame has been drawn.
  glReadBuffer(GL_BACK);
  const std::vector<uint8_t> px = testsupport::ReadPixels(10, 10, 1, 1);
  // 51, 102 and 153 are 0.2, 0.4 and 0.6 of 255; the tolerance of 1 allows for rounding in the
  // framebuffer.
  EXPECT_NEAR(px[0], 51, 1);
  EXPECT_NEAR(px[1], 102, 1);
  EXPECT_NEAR(px[2], 153, 1);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
}

TEST_F(ViewerKeys, AssemblyPairLoadsFromTheWorkingFolder) {
  // BuildShaderPair is given no path and looks in the working folder, so the two program files are
  // copied there from the source tree first.
  for (const char* f : {"pppv.asm", "ppctf.asm"})
    dir_.Write(f, testsupport::ReadFileBytes(std::string(RACER_SOURCE_DIR) + "/tools/plinth/" + f));
  viewertest::CurrentDir cwd(dir_.path());
  CaptureStdout();
  std::unique_ptr<ShaderBase> pair(plinth::BuildShaderPair(plinth::ShaderKind::kAsm));
  const std::string out = GetCapturedStdout();
  // The cast checks that the assembly kind was built, and it must succeed before the two members
  // are read. On failure the captured loader output becomes the message.
  auto* asmPair = dynamic_cast<ShaderAsmContext*>(pair.get());
  ASSERT_NE(asmPair, nullptr);
  EXPECT_NE(asmPair->m_vp.getGenID(), 0u) << out;
  EXPECT_NE(asmPair->m_fp.getGenID(), 0u) << out;
}

// --- the cube map ---------------------------------------------------------------------------

constexpr GLenum kFaceTargets[6] = {
    GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
    GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z};

class ViewerCubeMap : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    kept_.reset(new viewertest::KeptGlState);
    // Name 0 is the default cube map, the one the loader fills. Its images are not part of the
    // state that glPushAttrib saves, so Blank has to clear what an earlier test loaded.
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    Blank();
  }
  void TearDown() override { kept_.reset(); }
  // Every face of the default cube map 1 x 1 and black, so a face that is not loaded shows.
  void Blank() {
    const uint8_t black[4] = {0, 0, 0, 0};
    for (GLenum t : kFaceTargets) glTexImage2D(t, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
  }
  // Writes `file` as room.bin in the fixture folder and loads it from there. Returns the loader's
  // result and puts what it printed into `out`.
  int Load(const std::vector<uint8_t>& file, std::string* out) {
    dir_.Write("room.bin", file);
    viewertest::CurrentDir cwd(dir_.path());
    CaptureStdout();
    const int r = plinth::loadCubemapTexture("room.bin", 128, 128);
    *out = GetCapturedStdout();
    return r;
  }
  // True when face `face` holds the 128 x 128 face of `file`.
  bool FaceLoaded(int face, const std::vector<uint8_t>& file) {
    GLint w = 0;
    glGetTexLevelParameteriv(kFaceTargets[face], 0, GL_TEXTURE_WIDTH, &w);
    // Blank leaves every face 1 texel wide, so a width of 128 can only come from the load.
    if (w != 128) return false;
    std::vector<uint8_t> px(128 * 128 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(kFaceTargets[face], 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // Nine samples at the corners, edge middles and centre are enough to catch a flipped, shifted
    // or swapped face.
    for (int y : {0, 64, 127})
      for (int x : {0, 64, 127}) {
        const uint8_t* p = &px[(size_t(y) * 128 + x) * 4];
        // Red goes in the high byte to match RoomFacePixel. Alpha is left out of the comparison.
        const uint32_t got = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        EXPECT_EQ(got, testsupport::RoomFacePixel(file, face, x, y, 128)) << face << " " << x << "," << y;
      }
    // The result speaks of the size only; a wrong texel has already been reported by the EXPECT
    // above.
    return true;
  }

  testsupport::TempDir dir_;
  std::unique_ptr<viewertest::KeptGlState> kept_;
};

TEST_F(ViewerCubeMap, SixFacesInTheirOrderIntoTheDefaultCubeMap) {
  const std::vector<uint8_t> file = testsupport::RoomCubeMapFile();
  std::string out;
  EXPECT_EQ(Load(file, &out), 0);
  EXPECT_EQ(out, "");
  for (int face = 0; face < 6; ++face) {
    EXPECT_TRUE(FaceLoaded(face, file)) << face;
    // Its name is written on it: white texels.
    int white = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) white += testsupport::RoomFacePixel(file, face, x, y, 128) == 0xFFFFFF;
    // Requiring more than 40 white texels makes sure that the fixture faces really carry their
    // lettering.
    EXPECT_GT(white, 40) << face;
  }
  // The default minifying filter needs mip levels, and a cube map with level 0 alone would be
  // incomplete under it, so the loader must set GL_LINEAR.
  GLint filter = 0;
  glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, &filter);
  EXPECT_EQ(filter, GL_LINEAR);
  glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, &filter);
  EXPECT_EQ(filter, GL_LINEAR);
}

TEST_F(ViewerCubeMap, MissingFileIsReported) {
  // Nothing has been written to the folder, so the open itself fails.
  viewertest::CurrentDir cwd(dir_.path());
  CaptureStdout();
  EXPECT_EQ(plinth::loadCubemapTexture("room.bin", 128, 128), -1);
  EXPECT_EQ(GetCapturedStdout(), "\"room.bin\" file open error.\n");
}

TEST_F(ViewerCubeMap, BrokenFilesLoadOnlyTheFacesInsideThem) {
  for (const testsupport::BrokenRoomFile& b : testsupport::BrokenRoomFiles()) {
    SCOPED_TRACE(b.name);
    // Without this, faces loaded from the previous file would stay in the cube map and count as
    // loaded from this one.
    Blank();
    std::string out;
    // A file that yields at least one face counts as success, even though others are missing; -1
    // is for a file that yields none.
    EXPECT_EQ(Load(b.bytes, &out), b.loaded.empty() ? -1 : 0);
    EXPECT_EQ(out, b.expect);
    for (int face = 0; face < 6; ++face) {
      // `loaded` lists the face indices that lie inside the broken file; each other face must
      // still be the 1 x 1 blank.
      const bool want = std::find(b.loaded.begin(), b.loaded.end(), face) != b.loaded.end();
      EXPECT_EQ(FaceLoaded(face, b.bytes), want) << face;
    }
  }
}

}  // namespace
