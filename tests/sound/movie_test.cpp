// Movies over the kit's movie player, a frame at a time (synchronous mode, the null output, the
// headless display): the attract movie's task and calls, its textures over sequences of starts and
// quits, the effect movie's calls with and without slot 359, and pictures of both: the full-screen
// attract movie red and then green, and the effect movie placed through a camera set by the test.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/event.h"
#include "core/memory.h"
#include "course/course.h"
#include "course/testing.h"
#include "platform/kit/adxf.h"
#include "platform/kit/cri_audio.h"
#include "render/dx_matrix.h"
#include "sound/sound.h"
#include "sound/testing.h"
#include "sprite/sprite.h"
#include "tests/sprite/sprite_fixture.h"
#include "testsupport/movie_writer.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr EvFuncID kEvMovie = 30, kEvEfctMovie = 35;

// The test tree's attract movie 0 (and 1): red for a second, then green; 640 x 448 at 30 frames a
// second, two seconds.
testsupport::MovieSpec RedThenGreen() {
  testsupport::MovieSpec m;
  m.width = 640;
  m.height = 448;
  m.seconds = 2;
  m.colours = {0xFF0000, 0x00FF00};
  m.name = "sky01";
  return m;
}

class MovieGame : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    dir_.Write(movie_filename[0], testsupport::WriteMovie(RedThenGreen()));
    for (const char* f : {movie_filename[2], movie_filename_fx[0], movie_filename_fx[1]})
      dir_.Write(f, testsupport::SampleMovie(f));
    setenv("RACER_AUDIO", "null", 1);
    kitfs::SetRootDir(dir_.path());
    kitfs::SetSyncMode(true);
    hmmInit();
    mxInitMatrix();
    init_sprite();
    InitEventControl();
    sound::SetHeapBytesForTest(8 << 20);
    ASSERT_EQ(InitSound(), 1);
    InitSofdec();
    kitau::ClearMessages();
    sound::ClearRecords();
    started_ = true;
  }
  void TearDown() override {
    if (!started_) return;
    EventCloseAll();
    Frame();
    FinishSofdec();
    FinishSound();
    sound::SetHeapBytesForTest(0);
    finish_sprite();
    kitmv::FailCreate(false);
    kitau::ClearMessages();
    kitfs::SetSyncMode(false);
    kitfs::SetRootDir(".");
    unsetenv("RACER_AUDIO");
  }

  // One frame as the game runs it: the tasks, then the kits' services.
  static void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      EventControl();
      SoundIdle();
      reset_sprite_buffer();
    }
  }
  // One frame whose display is drawn: the tasks queue their sprites and the pass draws them.
  static void DrawnFrame() {
    EventControl();
    SoundIdle();
    reset_sprite_buffer();
    EventDisplay(3, 0, kEventCount - 1);
    spritetest::DrawFrame();
  }
  static void OpenAttract() {
    EventOpen(EV_MOVIE, kEvMovie);
    Frame();
    ASSERT_EQ(CheckEventOpen(EV_MOVIE), 2);
    ASSERT_NE(movie.mwply, nullptr);
  }
  static size_t MessagesNaming(const std::string& what) {
    size_t n = 0;
    for (const std::string& m : kitau::Messages()) n += m.find(what) != std::string::npos;
    return n;
  }

  testsupport::TempDir dir_;
  bool started_ = false;
};

// A window pixel near 0xRRGGBB.
::testing::AssertionResult Shows(float x, float y, uint32_t rgb, int tol = 48) {
  const std::vector<uint8_t> p = spritetest::PixelAt(x, y);
  const int want[3] = {int(rgb >> 16 & 255), int(rgb >> 8 & 255), int(rgb & 255)};
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(p[size_t(c)]) - want[c]) > tol)
      return ::testing::AssertionFailure() << "design point " << x << "," << y << " shows " << int(p[0]) << ","
                                           << int(p[1]) << "," << int(p[2]);
  return ::testing::AssertionSuccess();
}

TEST_F(MovieGame, CheckMovieStaysOneWhilePausedAndTurnsZeroOnceTheMovieHasEnded) {
  OpenAttract();
  StartMovie(0, 1);
  EXPECT_EQ(CheckMovie(), 1);
  Frame(10);
  EXPECT_EQ(movie.stat, MWE_PLY_STAT_PLAYING);
  PauseMovie(1);
  Frame(2);
  const int32_t at = GetMovieDecFrame();
  for (int i = 0; i < 200; ++i) {
    Frame();
    ASSERT_EQ(CheckMovie(), 1) << i;
    ASSERT_EQ(GetMovieDecFrame(), at) << i;
  }
  PauseMovie(0);
  int frames = 0;
  while (CheckMovie() == 1 && frames < 300) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(CheckMovie(), 0);
  EXPECT_EQ(movie.stat, MWE_PLY_STAT_PLAYEND);
  EXPECT_LE(frames, 2 * (60 - at) + 4);
  EXPECT_EQ(GetMovieTexture(), nullptr);
  EXPECT_EQ(movie.flags & kMovieActive, 0u);
  EXPECT_GT(movie.time, 1.5f);
  QuitMovie();
  QuitMovie();  // the second quit finds no texture
  EXPECT_EQ(sound::MovieTextureCount(), 0);
  EXPECT_EQ(movie.flags, kMovieKit);
}

TEST_F(MovieGame, SequencesOfStartsAndQuitsLeaveNoTextureBehind) {
  OpenAttract();
  struct Step {
    char what;  // 's' start once, 'l' start looped, 'q' quit, 'f' 40 frames, 'e' frames to the end
  };
  const struct {
    const char* name;
    std::string steps;
    int32_t last_stat;  // the status after the steps, before the closing quits
  } cases[] = {
      {"start, quit", "sfq", 0},
      {"loop, quit", "lfq", 0},
      {"start twice, quit", "sfsfq", 0},
      {"loop then start: plays once", "lfsfe", MWE_PLY_STAT_PLAYEND},
      {"start then loop: plays on", "sflfffff", MWE_PLY_STAT_PLAYING},
      {"quit with nothing started", "qq", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (char step : c.steps) {
      switch (step) {
        case 's': StartMovie(0, 1); break;
        case 'l': StartMovieLoop(0, 1); break;
        case 'q': QuitMovie(); break;
        case 'f': Frame(40); break;
        case 'e':
          for (int i = 0; i < 200 && CheckMovie(); ++i) Frame();
          break;
      }
      EXPECT_LE(sound::MovieTextureCount(), 1) << "one texture at most, step " << step;
    }
    EXPECT_EQ(movie.stat, c.last_stat);
    QuitMovie();
    QuitMovie();
    EXPECT_EQ(sound::MovieTextureCount(), 0);
    EXPECT_EQ(movie.texture, nullptr);
    EXPECT_EQ(movie.flags, kMovieKit);
  }
}

TEST_F(MovieGame, TheVolumeAndTheAudioSwitchReachThePlayer) {
  OpenAttract();
  const struct {
    float volume;
    int32_t level;
  } cases[] = {{0.5f, -480}, {1.0f, 0}, {0.0f, -960}, {0.25f, -720}};
  for (const auto& c : cases) {
    SetMovieVolume(c.volume);
    EXPECT_EQ(kitmv::OutVol(movie.mwply), c.level) << c.volume;
  }
  EXPECT_EQ(kitmv::AudioSw(movie.mwply), 1);
  SetMovieAudioSw(0);
  EXPECT_EQ(kitmv::AudioSw(movie.mwply), 0);
  SetMovieAudioSw(1);
  EXPECT_EQ(kitmv::AudioSw(movie.mwply), 1);
}

TEST_F(MovieGame, TheTextureIsGivenOnlyWhileTheMoviePlays) {
  EXPECT_EQ(GetMovieTexture(), nullptr);
  OpenAttract();
  StartMovie(0, 1);
  EXPECT_EQ(GetMovieTexture(), nullptr) << "started, not yet served";
  Frame();
  EXPECT_EQ(movie.stat, MWE_PLY_STAT_PREP);
  EXPECT_EQ(GetMovieTexture(), nullptr);
  Frame();
  ASSERT_EQ(movie.stat, MWE_PLY_STAT_PLAYING);
  ASSERT_NE(GetMovieTexture(), nullptr);
  EXPECT_EQ(GetMovieTexture(), &movie.header);
  EXPECT_NE(movie.header.Lock, 0u);
  EXPECT_EQ(movie.header.Format, 0u) << "the size fields stay cleared";
  PauseMovie(1);
  Frame();
  EXPECT_NE(GetMovieTexture(), nullptr) << "paused is still playing";
  QuitMovie();
  EXPECT_EQ(GetMovieTexture(), nullptr);
}

TEST_F(MovieGame, AMissingMovieIsNamedOnceAndTheAttractGoesOn) {
  dir_.Write(movie_filename[2], std::vector<uint8_t>{'n', 'o'});
  OpenAttract();
  StartMovie(2, 0);
  Frame(30);
  EXPECT_LT(movie.stat, 0);
  EXPECT_EQ(CheckMovie(), 0);
  EXPECT_EQ(GetMovieTexture(), nullptr);
  EXPECT_EQ(kitau::Messages().size(), 1u);
  EXPECT_EQ(MessagesNaming(movie_filename[2]), 1u);
  // The next movie plays.
  QuitMovie();
  StartMovie(0, 0);
  Frame(3);
  EXPECT_EQ(movie.stat, MWE_PLY_STAT_PLAYING);
  EXPECT_EQ(CheckMovie(), 1);
  EXPECT_EQ(kitau::Messages().size(), 1u);
  // A number outside the list names no file.
  QuitMovie();
  StartMovie(7, 0);
  Frame(2);
  EXPECT_EQ(CheckMovie(), 0);
  QuitMovie();
  EXPECT_EQ(sound::MovieTextureCount(), 0);
}

TEST_F(MovieGame, WithoutAPlayerTheTaskSaysSoEveryFrameAndDoesNothingElse) {
  kitmv::FailCreate(true);
  EventOpen(EV_MOVIE, kEvMovie);
  testing::internal::CaptureStdout();
  Frame();
  StartMovie(0, 0);
  Frame(2);
  const std::string out = testing::internal::GetCapturedStdout();
  size_t lines = 0;
  for (size_t at = out.find("MovieCtrlSub: mv->mwply == NULL "); at != std::string::npos;
       at = out.find("MovieCtrlSub: mv->mwply == NULL ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 3u);
  EXPECT_EQ(GetMovieTexture(), nullptr);
  EXPECT_EQ(sound::MovieTextureCount(), 0);
  QuitMovie();
}

TEST_F(MovieGame, TheEffectCallsDoNothingWhileSlot359IsNotRunning) {
  const float at[3] = {1, 2, 3};
  EfctMovieSetDispParam(at, 10, 10, 1, 0, 0);
  EfctMovieStartMovie(1, 0);
  EfctMoviePauseMovie(1);
  Frame(3);
  EXPECT_EQ(EfctMovieIsOpened(), 0);
  EXPECT_EQ(EfctMovieGetDecFrame(), -1);
  EXPECT_EQ(sound::EffectMovie(), nullptr);
  EXPECT_EQ(kitmv::PlayerCount(), 0);
  EXPECT_EQ(sound::MovieTextureCount(), 0);
  EfctMovieQuitMovie();
  // Open, the calls reach it; closed again, nothing is left.
  EventOpen(EV_EFCT_MOV, kEvEfctMovie);
  Frame();
  EXPECT_EQ(movie_play_mode, 2);
  EXPECT_EQ(EfctMovieGetDecFrame(), 0);
  EfctMovieStartMovie(1, 0);
  EXPECT_EQ(EfctMovieIsOpened(), 1);
  Frame(3);
  EXPECT_EQ(sound::EffectMovie()->stat, MWE_PLY_STAT_PLAYING);
  EXPECT_EQ(sound::MovieTextureCount(), 1);
  EventClose(EV_EFCT_MOV);
  Frame();
  EXPECT_EQ(movie_play_mode, 0);
  EXPECT_EQ(kitmv::PlayerCount(), 0);
  EXPECT_EQ(sound::MovieTextureCount(), 0) << "a close without a quit loses no texture";
  EXPECT_EQ(EfctMovieGetDecFrame(), -1);
}

// ---- pictures ---------------------------------------------------------------------------------

TEST_F(MovieGame, TheFullScreenMovieIsRedInItsFirstSecondAndGreenInItsSecond) {
  OpenAttract();
  StartMovie(0, 0);
  // Points of the 640 x 480 design screen the movie covers, away from its label (top left).
  const float inside[][2] = {{320, 240}, {630, 20}, {10, 470}, {630, 470}, {400, 100}};
  for (int frame = 1; frame <= 80; ++frame) {
    DrawnFrame();
    if (frame != 20 && frame != 75) continue;
    const uint32_t colour = frame < 60 ? 0xFF0000 : 0x00FF00;
    for (const auto& p : inside) EXPECT_TRUE(Shows(p[0], p[1], colour)) << "frame " << frame;
    // The label in white at the top left, and nothing right of the design screen.
    EXPECT_TRUE(Shows(700, 240, 0x000000, 8)) << "frame " << frame;
    EXPECT_TRUE(Shows(-40, 240, 0x000000, 8)) << "frame " << frame;
  }
  QuitMovie();
}

TEST_F(MovieGame, AMovieForTheTitleIsATextureAndNotAFullScreenSprite) {
  OpenAttract();
  StartMovieLoop(1, 1);
  for (int i = 0; i < 5; ++i) DrawnFrame();
  EXPECT_TRUE(Shows(320, 240, 0x000000, 8));
  D3DTexture* t = GetMovieTexture();
  ASSERT_NE(t, nullptr);
  // The texture holds the frame: 800 x 480, the picture's top at the top row.
  glBindTexture(GL_TEXTURE_2D, t->Lock);
  GLint w = 0, h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 480);
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  auto at = [&](int x, int row_from_top) { return &px[(size_t(h - 1 - row_from_top) * size_t(w) + size_t(x)) * 4]; };
  const uint8_t* red = at(600, 400);
  EXPECT_GT(red[0], 200);
  EXPECT_LT(red[1], 60);
  EXPECT_EQ(red[3], 255);
  EXPECT_EQ(at(700, 100)[3], 0) << "past the picture the texture is clear";
  EXPECT_EQ(at(100, 460)[3], 0) << "below the picture the texture is clear";
  QuitMovie();
}

TEST_F(MovieGame, TheEffectMovieStandsAtItsPointInFrontOfTheCamera) {
  // The camera at the origin looking down -z, 400 design pixels a unit at depth 1; the course's
  // display matrix the identity.
  mxPushUnitMatrix();
  mxGetMatrix(&evwork_camera.view);
  mxPopMatrix();
  evwork_camera.proj_scale = 400.0f;
  SetAreaDispMatrixForTest(0, nullptr);
  EventOpen(EV_EFCT_MOV, kEvEfctMovie);
  Frame();
  const struct {
    float point[3];
    float angle;
  } cases[] = {{{40, 30, -500}, 0.0f}, {{-100, -20, -400}, 0.0f}, {{0, 0, -800}, -1.5707964f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point[0]);
    EfctMovieSetDispParam(c.point, 320, 128, 16, c.angle, 0);
    EfctMovieStartMovie(1, 1);
    for (int i = 0; i < 3; ++i) DrawnFrame();
    const float d = 400.0f, z = -c.point[2];
    const float cx = 320.0f + c.point[0] * d / z, cy = 240.0f - c.point[1] * d / z;
    const float s = d * 16.0f / z / 32.0f;
    // A point of the movie (x right, y down from its centre, in its own pixels) on the design
    // screen, moved `out` pixels further along the direction (nx, ny) of the movie.
    const float cs = std::cos(c.angle), sn = std::sin(c.angle);
    auto screen = [&](float x, float y, float nx, float ny, float out, float* sx, float* sy) {
      const float lx = x * s + nx * out, ly = y * s + ny * out;
      *sx = cx + lx * cs - ly * sn;
      *sy = cy + lx * sn + ly * cs;
    };
    const uint32_t colour = testsupport::MovieFrameColour(testsupport::SampleMovieSpec(movie_filename_fx[1]), 0);
    EXPECT_TRUE(Shows(cx, cy, colour));
    // Each edge a pixel and a half inside and outside, away from the label at the top left.
    const struct {
      float x, y, nx, ny;
    } edges[] = {{160, 32, 1, 0}, {-160, 32, -1, 0}, {80, 64, 0, 1}, {80, -64, 0, -1}};
    for (const auto& e : edges) {
      float x, y;
      screen(e.x, e.y, e.nx, e.ny, -1.5f, &x, &y);
      EXPECT_TRUE(Shows(x, y, colour)) << "inside the edge " << e.nx << "," << e.ny;
      screen(e.x, e.y, e.nx, e.ny, 1.5f, &x, &y);
      EXPECT_TRUE(Shows(x, y, 0x000000, 8)) << "outside the edge " << e.nx << "," << e.ny;
    }
    EfctMovieQuitMovie();
  }
  EXPECT_EQ(sound::MovieTextureCount(), 0);
}

}  // namespace
