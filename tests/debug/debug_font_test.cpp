// The debug text overlay: queue limits, the switch, and what a flush draws and leaves behind.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "debug/debug_font.h"
#include "tests/debug/overlay_fixture.h"

namespace {

using namespace overlayfx;

// These tests queue text lines in the global record dispFontMng, then look either at the record
// itself or at the frame a flush has drawn from it. Each entry takes a line slot and its text
// takes space in a shared pool, and either running out makes a line drop. The fixture initialises
// the record before and after each test, because it would otherwise carry lines and the switch
// from one to the next. The last tests put GL into an unusual state and compare snapshots taken
// around a flush.
class DebugFont : public ::testing::Test {
 protected:
  void SetUp() override { debug_fontInit(); }
  void TearDown() override { debug_fontInit(); }
};

TEST_F(DebugFont, InitClearsTheRecordAndSetsTheDefaultBackground) {
  // The switch, a line and some pool space are used first, so that each field checked below has
  // something to be cleared from.
  debug_fontSw(true);
  debug_fontPrintf(1, 1, 0xFFFFFFFF, "x");
  EXPECT_EQ(debug_fontInit(), 0);
  EXPECT_EQ(dispFontMng.sw, 0);
  EXPECT_EQ(dispFontMng.count, 0u);
  EXPECT_EQ(dispFontMng.pool_pos, dispFontMng.pool);
  EXPECT_EQ(dispFontMng.def_bg_color, 0xC0808080u);
}

TEST_F(DebugFont, LineEntryHoldsPositionColoursAndText) {
  debug_fontPrintf(2, 3, 0xFFFF0000, "%s %d", "HELLO", 7);
  ASSERT_EQ(dispFontMng.count, 1u);
  const DispFontLine& l = dispFontMng.line[0];
  EXPECT_EQ(l.x, 2);
  EXPECT_EQ(l.y, 3);
  EXPECT_EQ(l.color, 0xFFFF0000u);
  // The call passes no background, so the entry takes the default one set by init.
  EXPECT_EQ(l.bg_color, 0xC0808080u);
  EXPECT_STREQ(l.str, "HELLO 7");
  // "HELLO 7" is 7 characters, and its terminating zero makes 8 bytes of pool.
  EXPECT_EQ(dispFontMng.pool_pos, dispFontMng.pool + 8);
}

TEST_F(DebugFont, FormattedEntryQueuesOnlyOnceSwitchedOn) {
  // This entry point obeys the switch, which is off after init; debug_fontPrintf below queues
  // regardless of it.
  _debug_printf(1, 1, 0xFFFFFFFF, "off %d", 1);
  EXPECT_EQ(dispFontMng.count, 0u);
  debug_fontPrintf(1, 1, 0xFFFFFFFF, "always");
  EXPECT_EQ(dispFontMng.count, 1u);
  debug_fontSw(false);  // the argument is not looked at
  _debug_printf(1, 2, 0xFFFFFFFF, "on %d", 2);
  ASSERT_EQ(dispFontMng.count, 2u);
  EXPECT_STREQ(dispFontMng.line[1].str, "on 2");
  debug_fontInit();  // switches it off again
  // Init has also emptied the queue, so a count of 0 after this call means that the line was
  // refused.
  _debug_printf(1, 1, 0xFFFFFFFF, "off again");
  EXPECT_EQ(dispFontMng.count, 0u);
  debug_fontPrintf(1, 1, 0xFFFFFFFF, "still queued");
  EXPECT_EQ(dispFontMng.count, 1u);
}

TEST_F(DebugFont, LongTextIsStoredCutTo2047Characters) {
  const std::string long_text(3000, 'a');
  debug_fontPrintf(0, 1, 0xFFFFFFFF, "%s", long_text.c_str());
  debug_fontSw(true);
  _debug_printf(0, 2, 0xFFFFFFFF, "%s", long_text.c_str());
  ASSERT_EQ(dispFontMng.count, 2u);
  EXPECT_EQ(std::strlen(dispFontMng.line[0].str), 2047u);
  EXPECT_EQ(std::strlen(dispFontMng.line[1].str), 2047u);
  // The pool advances by what is stored, 2047 characters and a zero for each line, not by the 3000
  // characters that were asked for. Both entry points cut at the same length.
  EXPECT_EQ(dispFontMng.pool_pos, dispFontMng.pool + 2 * 2048);
}

TEST_F(DebugFont, The257thLineOfAFrameIsDropped) {
  for (int i = 0; i < 257; ++i) debug_fontPrintf(0, i, 0xFFFFFFFF, "line %d", i);
  EXPECT_EQ(dispFontMng.count, 256u);
  EXPECT_STREQ(dispFontMng.line[255].str, "line 255");
}

TEST_F(DebugFont, TextIsAcceptedOnlyWhileItAndItsZeroFitThePool) {
  debug_fontPrintf(0, 0, 0, "abc");  // 4 bytes, so the rest is not a multiple of 2048
  const std::string block(2047, 'b');
  // 63 blocks of 2047 characters and a zero take 129024 bytes. With the 4 of "abc" and the 2044
  // left over, the pool comes to 131072.
  for (int i = 0; i < 63; ++i) debug_fontPrintf(0, 0, 0, "%s", block.c_str());
  ASSERT_EQ(dispFontMng.count, 64u);
  const size_t rest = dispFontMng.pool + kDebugFontPoolSize - dispFontMng.pool_pos;
  ASSERT_EQ(rest, 2044u);
  // 2044 characters need 2045 bytes with the zero, so the line is refused whole and not cut to
  // fit.
  debug_fontPrintf(0, 0, 0, "%s", std::string(rest, 'c').c_str());  // one byte more
  EXPECT_EQ(dispFontMng.count, 64u);
  debug_fontPrintf(0, 0, 0, "%s", std::string(rest - 1, 'd').c_str());  // exactly fills it
  ASSERT_EQ(dispFontMng.count, 65u);
  EXPECT_EQ(dispFontMng.pool_pos, dispFontMng.pool + kDebugFontPoolSize);
  // The text has rest - 1 characters, so rest - 2 is the index of its last one, just before the
  // zero that ends the pool.
  EXPECT_EQ(dispFontMng.line[64].str[rest - 2], 'd');
  // Even an empty text needs a byte for its zero. Only 65 of the 256 slots are taken, so it is the
  // full pool that refuses it.
  debug_fontPrintf(0, 0, 0, "%s", "");
  EXPECT_EQ(dispFontMng.count, 65u);
}

// ---- drawing on the headless server -------------------------------------------------------------

struct BarCount {
  // A pixel that is neither clean background nor strong red counts as other, so blended edges or a
  // wrong colour are not hidden in the first two counts.
  int grey = 0, red = 0, other = 0;
};

// The right and bottom limits are exclusive, so the rectangle holds (x1 - x0) x (y1 - y0) pixels.
BarCount CountBar(const Frame& f, int x0, int y0, int x1, int y1) {
  BarCount c;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = f.At(x, y);
      // The default background is 0x80 grey with alpha 0xC0. Over black that gives 128 x 192 /
      // 255, about 96, and the margin of 2 allows for rounding.
      if (std::abs(p[0] - 96) <= 2 && std::abs(p[1] - 96) <= 2 && std::abs(p[2] - 96) <= 2)
        ++c.grey;
      else if (p[0] > 200 && p[1] < 40 && p[2] < 40)
        ++c.red;
      else
        ++c.other;
    }
  return c;
}

TEST_F(DebugFont, LineDrawsItsBarBlendedAndItsTextInsideIt) {
  RACER_REQUIRE_GL();
  ClearBlack();
  debug_fontPrintf(2, 3, 0xFFFF0000, "HELLO");
  EXPECT_EQ(debug_fontFlush(), 0);
  const Frame f = ReadFrame();
  // A character cell is 9 x 15 pixels and rows count from 1. Column 2 starts at 18, five
  // characters end at 63, and row 3 covers 30 to 45.
  const BarCount c = CountBar(f, 18, 30, 63, 45);
  // The bar has 675 pixels, and more than half of them must still show the background around the
  // letters.
  EXPECT_GT(c.grey, 45 * 15 / 2) << "the grey 0xC0808080 over black";
  EXPECT_GT(c.red, 20) << "red text";
  EXPECT_EQ(c.other, 0);
  EXPECT_EQ(LitOutside(f, 18, 30, 63, 45), 0);
  EXPECT_EQ(dispFontMng.count, 0u) << "the flush empties the queue";
}

TEST_F(DebugFont, RowZeroLiesAboveTheScreen) {
  RACER_REQUIRE_GL();
  ClearBlack();
  // Every capital but Q, whose tail reaches below the baseline into the screen's top rows.
  debug_fontPrintf(0, 0, 0xFFFFFFFF, "ABCDEFGHIJKLMNOPRSTUVWXYZ");
  debug_fontFlush();
  // An empty rectangle excludes nothing, so the whole frame has to be black. Row 0 would cover y
  // from -15 to 0.
  EXPECT_EQ(LitOutside(ReadFrame(), 0, 0, 0, 0), 0);
}

TEST_F(DebugFont, The256thLineIsDrawnThe257thNotAndTheNextFrameAcceptsLines) {
  RACER_REQUIRE_GL();
  ClearBlack();
  // Lines on row 0 use up 255 slots without leaving a mark, so what is seen comes from the two
  // lines queued after them.
  for (int i = 0; i < 255; ++i) debug_fontPrintf(0, 0, 0xFFFFFFFF, "hidden");  // above the screen
  debug_fontPrintf(0, 2, 0xFFFF0000, "M");  // the 256th
  debug_fontPrintf(0, 4, 0xFFFF0000, "M");  // the 257th
  debug_fontFlush();
  Frame f = ReadFrame();
  EXPECT_GT(CountBar(f, 0, 15, 9, 30).grey, 0);
  // Row 4 lies outside this rectangle, so a drawn 257th line would be counted here.
  EXPECT_EQ(LitOutside(f, 0, 15, 9, 30), 0);

  ClearBlack();
  // The same line that was refused before the flush is accepted now, because the flush gave the
  // slots back.
  debug_fontPrintf(0, 4, 0xFFFF0000, "M");
  debug_fontFlush();
  f = ReadFrame();
  EXPECT_GT(CountBar(f, 0, 45, 9, 60).grey, 0);
  EXPECT_EQ(LitOutside(f, 0, 45, 9, 60), 0);
}

TEST_F(DebugFont, BarCountsControlCharactersToo) {
  RACER_REQUIRE_GL();
  ClearBlack();
  debug_fontPrintf(1, 2, 0xFF00FF00, "a\tb");
  debug_fontFlush();
  const Frame f = ReadFrame();
  // Three characters from column 1 cover x from 9 to 36, the tab taking one cell like any other.
  EXPECT_EQ(LitOutside(f, 9, 15, 36, 30), 0);
  // x = 35 is the last pixel column of the third cell. It is black if the bar leaves the tab out
  // of its length.
  EXPECT_FALSE(f.Black(35, 20));
}

// What a flush must hand back: read once before and once after.
struct GLSnapshot {
  float projection[16], modelview[16];
  GLint matrix_mode, active_texture, blend_src, blend_dst, depth_func, program_vp;
  GLint textures[4];
  GLboolean enables[9], unit_tex2d[4], color_mask[4];

  static GLSnapshot Take() {
    GLSnapshot s;
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
    glGetIntegerv(GL_MATRIX_MODE, &s.matrix_mode);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.active_texture);
    glGetIntegerv(GL_BLEND_SRC, &s.blend_src);
    glGetIntegerv(GL_BLEND_DST, &s.blend_dst);
    glGetIntegerv(GL_DEPTH_FUNC, &s.depth_func);
    glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &s.program_vp);
    // The order of this list gives the number printed as "capability" on a mismatch; 7, for
    // example, is the vertex program switch.
    const GLenum caps[9] = {GL_BLEND,    GL_DEPTH_TEST, GL_LIGHTING,          GL_ALPHA_TEST,         GL_FOG,
                            GL_CULL_FACE, GL_TEXTURE_2D, GL_VERTEX_PROGRAM_ARB, GL_FRAGMENT_PROGRAM_ARB};
    for (int i = 0; i < 9; ++i) s.enables[i] = glIsEnabled(caps[i]);
    glGetBooleanv(GL_COLOR_WRITEMASK, s.color_mask);
    // Bindings and the 2D texture switch belong to the active unit, so the loop has to select each
    // unit in turn. The unit found here is selected again afterwards, or taking the snapshot would
    // itself change the state under test.
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int u = 0; u < 4; ++u) {
      glActiveTexture(GL_TEXTURE0 + u);
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.textures[u]);
      s.unit_tex2d[u] = glIsEnabled(GL_TEXTURE_2D);
    }
    glActiveTexture(static_cast<GLenum>(active));
    return s;
  }
};

void ExpectSame(const GLSnapshot& a, const GLSnapshot& b) {
  for (int i = 0; i < 16; ++i) {
    // Exact comparison of floats is meant: matrices that are saved and handed back keep their
    // bits, while ones computed anew might not.
    EXPECT_EQ(a.projection[i], b.projection[i]) << i;
    EXPECT_EQ(a.modelview[i], b.modelview[i]) << i;
  }
  EXPECT_EQ(a.matrix_mode, b.matrix_mode);
  EXPECT_EQ(a.active_texture, b.active_texture);
  EXPECT_EQ(a.blend_src, b.blend_src);
  EXPECT_EQ(a.blend_dst, b.blend_dst);
  EXPECT_EQ(a.depth_func, b.depth_func);
  EXPECT_EQ(a.program_vp, b.program_vp);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(a.enables[i], b.enables[i]) << "capability " << i;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a.color_mask[i], b.color_mask[i]);
    EXPECT_EQ(a.textures[i], b.textures[i]) << "unit " << i;
    EXPECT_EQ(a.unit_tex2d[i], b.unit_tex2d[i]) << "unit " << i;
  }
}

// A renderer-like state: its own matrices, depth and lighting on, textures bound on two units,
// a vertex program bound and on, colour writes partly off.
class DebugFontState : public DebugFont {
 protected:
  // Names stay zero until Dirty has run, and GL ignores zero names when deleting.
  GLuint tex_[2] = {0, 0};
  GLuint program_ = 0;

  void Dirty() {
    // The values chosen here differ from GL's defaults, so a flush that merely reset the state
    // would not match the snapshot.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, -5);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_CULL_FACE);
    glEnable(GL_FOG);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glGenTextures(2, tex_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex_[0]);
    glEnable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, tex_[1]);
    glEnable(GL_TEXTURE_2D);
    // The active unit is left at 1, which is neither the default nor one of the two units that
    // have a texture.
    glActiveTexture(GL_TEXTURE1);
    // The program passes positions straight to clip space. If it stayed on during the flush, the
    // matrices loaded for the overlay would have no effect.
    const char vp[] = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
    glGenProgramsARB(1, &program_);
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, program_);
    // The length leaves out the terminating zero, which is not part of the program text.
    glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, sizeof vp - 1, vp);
    glEnable(GL_VERTEX_PROGRAM_ARB);
    // Leaves an uncommon matrix mode current, so that a flush ending in model view or projection
    // mode is noticed.
    glMatrixMode(GL_TEXTURE);
  }

  // GL state belongs to the context and not to the fixture, so what Dirty set is undone by hand.
  // The override must also call the base version, which empties the font record.
  void TearDown() override {
    glDisable(GL_VERTEX_PROGRAM_ARB);
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
    glDeleteProgramsARB(1, &program_);
    for (int u = 0; u < 4; ++u) {
      glActiveTexture(GL_TEXTURE0 + u);
      glBindTexture(GL_TEXTURE_2D, 0);
      glDisable(GL_TEXTURE_2D);
    }
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(2, tex_);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    DebugFont::TearDown();
  }
};

TEST_F(DebugFontState, FlushHandsBackMatricesEnablesBlendTexturesAndPrograms) {
  RACER_REQUIRE_GL();
  ClearBlack();
  Dirty();
  const GLSnapshot before = GLSnapshot::Take();
  // The first flush has an empty queue and the second one a line to draw; both must leave the same
  // state behind.
  debug_fontFlush();
  ExpectSame(before, GLSnapshot::Take());
  debug_fontPrintf(2, 3, 0xFFFF0000, "HELLO");
  debug_fontFlush();
  ExpectSame(before, GLSnapshot::Take());
  // GL keeps an error flag until it is read, so this covers the setup, both flushes and the
  // snapshots together.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// With the renderer's program still on, the bar is drawn where the overlay puts it all the same.
TEST_F(DebugFontState, BarIsDrawnWhateverProgramTheRendererLeftOn) {
  RACER_REQUIRE_GL();
  ClearBlack();
  Dirty();
  debug_fontPrintf(2, 3, 0xFFFF0000, "HELLO");
  debug_fontFlush();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const Frame f = ReadFrame();
  // The rectangle is the one used for the same text under plain state. Lighting, fog, culling and
  // the depth test are on as well, and a bar tinted by any of them would not count as grey.
  EXPECT_GT(CountBar(f, 18, 30, 63, 45).grey, 45 * 15 / 2);
  EXPECT_EQ(LitOutside(f, 18, 30, 63, 45), 0);
}

}  // namespace
