// NV vertex-program text to ARB text, without a display: register mapping, tracking, relative
// addressing, temporaries cleared before use, and the texts the NV driver refuses.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

#include "platform/gl/nv_vp.h"

namespace {

// Without a second argument no matrix is tracked, and c[n] reads plain env parameters.
nvvp::Result Tr(const std::string& text, const nvvp::Tracking& t = nvvp::Tracking()) {
  return nvvp::Translate(text.data(), text.size(), t);
}

// A program must write its position, so the tests put this line first to make a case depend on its
// own instruction alone.
const char kHpos[] = "MOV o[HPOS], v[OPOS];\n";

// Numbered and named attributes are the same registers: v[0] is OPOS, v[3] is COL0 and v[15] is
// TEX7. Those with a fitting ARB name get it, while WGHT, COL1, FOGC and v[7] go through
// vertex.attrib with their number.
TEST(NvVpTranslate, RegistersMapToTheArbNamesTheAliasingFeeds) {
  struct Case {
    const char* nv;
    const char* arb;
  } cases[] = {
      {"MOV o[TEX0], v[OPOS];", "MOV result.texcoord[0], vertex.position;"},
      {"MOV o[TEX0], v[0];", "MOV result.texcoord[0], vertex.position;"},
      {"MOV o[TEX1], v[WGHT];", "MOV result.texcoord[1], vertex.attrib[1];"},
      {"MOV o[COL0], v[NRML];", "MOV result.color, vertex.normal;"},
      {"MOV o[COL1], v[COL0];", "MOV result.color.secondary, vertex.color;"},
      {"MOV o[BFC0], v[COL1];", "MOV result.color.back, vertex.attrib[4];"},
      {"MOV o[BFC1], v[FOGC];", "MOV result.color.back.secondary, vertex.attrib[5];"},
      {"MOV o[FOGC].x, v[7].y;", "MOV result.fogcoord.x, vertex.attrib[7].y;"},
      {"MOV o[PSIZ].x, v[TEX0].x;", "MOV result.pointsize.x, vertex.texcoord[0].x;"},
      {"MOV o[TEX7], v[TEX7];", "MOV result.texcoord[7], vertex.texcoord[7];"},
      {"MOV o[TEX2], v[15].wzyx;", "MOV result.texcoord[2], vertex.texcoord[7].wzyx;"},
      {"MUL o[TEX0].xyw, -c[214], v[OPOS];", "MUL result.texcoord[0].xyw, -program.env[214], vertex.position;"},
      {"MAD R11.z, c[3].x, v[3], -c[3].y;", "MAD R11.z, program.env[3].x, vertex.color, -program.env[3].y;"},
  };
  for (const Case& c : cases) {
    std::string text = std::string("!!VP1.0\n") + kHpos + c.nv + "\nEND\n";
    nvvp::Result r = Tr(text);
    ASSERT_TRUE(r.ok) << c.nv << ": " << r.error;
    // Finds the instruction anywhere in the text, since declarations and other lines may stand
    // around it.
    EXPECT_NE(r.arb.find(c.arb), std::string::npos) << c.nv << "\n" << r.arb;
  }
}

TEST(NvVpTranslate, EveryInstructionOfBothVersionsIsAccepted) {
  // The operands keep to what one instruction may read, here v[0] and c[1]. ARL writes the address
  // register, and the scalar instructions name a single component.
  const char* v10[] = {"ARL A0.x, v[0].x;", "MOV R0, v[0];",          "LIT R0, v[0];",        "RCP R0, v[0].w;",
                       "RSQ R0.x, v[0].y;", "EXP R0, v[0].z;",        "LOG R0, v[0].x;",      "MUL R0, v[0], c[1];",
                       "ADD R0, v[0], c[1];", "DP3 R0, v[0], c[1];",   "DP4 R0, v[0], c[1];",  "DST R0, v[0], c[1];",
                       "MIN R0, v[0], c[1];", "MAX R0, v[0], c[1];",   "SLT R0, v[0], c[1];",  "SGE R0, v[0], c[1];",
                       "MAD R0, v[0], c[1], v[0];"};
  for (const char* in : v10) {
    nvvp::Result r = Tr(std::string("!!VP1.0\n") + kHpos + in + "\nEND");
    EXPECT_TRUE(r.ok) << in << ": " << r.error;
  }
  // Each of these must pass under the VP1.1 header and fail under VP1.0, so the header alone
  // decides. The error is not checked for its text here.
  const char* v11[] = {"ABS R0, -v[0];", "SUB R0, v[0], c[1];", "DPH R0, v[0], c[1];", "RCC R0.xy, v[0].x;"};
  for (const char* in : v11) {
    EXPECT_TRUE(Tr(std::string("!!VP1.1\n") + kHpos + in + "\nEND").ok) << in;
    nvvp::Result r = Tr(std::string("!!VP1.0\n") + kHpos + in + "\nEND");
    EXPECT_FALSE(r.ok) << in << " is not a VP1.0 instruction";
  }
}

TEST(NvVpTranslate, TrackedSlotsReadMatrixRowsAndTheRestEnvParameters) {
  nvvp::Tracking t;
  // A tracked slot covers four constants: slot 0 is c[0] to c[3] and slot 1 is c[4] to c[7]. So
  // c[5] reads row 1 of the second matrix, while c[8] lies in the untracked slot 2 and stays an
  // env parameter.
  t.binding[0] = nvvp::TrackBinding(GL_MODELVIEW_PROJECTION_NV, GL_IDENTITY_NV, 0);
  t.binding[1] = nvvp::TrackBinding(GL_MODELVIEW, GL_INVERSE_TRANSPOSE_NV, 0);
  nvvp::Result r = Tr("!!VP1.0\nDP4 o[HPOS].x, c[0], v[OPOS];\nDP4 o[HPOS].w, c[3], v[OPOS];\n"
                      "DP3 o[TEX0].x, c[5], v[NRML];\nMOV o[COL0], c[8];\nEND\n",
                      t);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NE(r.arb.find("state.matrix.mvp.row[0]"), std::string::npos);
  EXPECT_NE(r.arb.find("state.matrix.mvp.row[3]"), std::string::npos);
  EXPECT_NE(r.arb.find("state.matrix.modelview.invtrans.row[1]"), std::string::npos);
  EXPECT_NE(r.arb.find("program.env[8]"), std::string::npos);
  // One bit for each slot that is read, index / 4: c[0] and c[3] set bit 0, c[5] bit 1 and c[8]
  // bit 2. The untracked slot is reported as well.
  EXPECT_EQ(r.slots_read, (1u << 0) | (1u << 1) | (1u << 2));
  EXPECT_FALSE(r.relative);

  struct Case {
    unsigned matrix, transform;
    const char* binding;
  } bindings[] = {
      {GL_PROJECTION, GL_INVERSE_NV, "state.matrix.projection.inverse"},
      {GL_TEXTURE, GL_TRANSPOSE_NV, "state.matrix.texture[2]"},
      {GL_TEXTURE1, GL_IDENTITY_NV, "state.matrix.texture[1]"},
      {GL_MATRIX3_NV, GL_IDENTITY_NV, "state.matrix.program[3]"},
  };
  for (const Case& c : bindings)
    EXPECT_EQ(nvvp::TrackBinding(c.matrix, c.transform, 2).rfind(c.binding, 0), 0u) << c.binding;
  EXPECT_EQ(nvvp::TrackBinding(GL_COLOR, GL_IDENTITY_NV, 0), "");
  EXPECT_EQ(nvvp::TrackBinding(GL_MODELVIEW, GL_NONE, 0), "");
}

TEST(NvVpTranslate, RelativeAddressingDeclaresOneArrayOverEnvAndTrackedRows) {
  nvvp::Tracking t;
  // Slot 1 is tracked, so the matrix must take the place of c[4] to c[7] inside the array.
  t.binding[1] = "state.matrix.mvp";
  // The offsets 63 and -64 are the ends of the accepted range; 64 and -65 are refused in the table
  // of errors below.
  nvvp::Result r = Tr("!!VP1.0\nARL A0.x, v[OPOS].x;\nMOV o[HPOS], c[A0.x + 63];\nMOV o[TEX0], c[A0.x - 64];\n"
                      "MOV o[TEX1], c[A0.x];\nMOV o[TEX2], c[9];\nEND\n",
                      t);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.relative);
  EXPECT_NE(r.arb.find("ADDRESS A0;"), std::string::npos);
  // The parts add up to 4 + 4 + 248 = 256 entries, so each constant keeps its index and an address
  // computed at run time still reaches the right one.
  EXPECT_NE(r.arb.find("PARAM c[256] = { program.env[0..3], state.matrix.mvp, program.env[8..255] };"),
            std::string::npos)
      << r.arb;
  EXPECT_NE(r.arb.find("c[A0.x + 63]"), std::string::npos);
  EXPECT_NE(r.arb.find("c[A0.x - 64]"), std::string::npos);
  // Once the array exists, a fixed index is read from it too, and not as program.env[9].
  EXPECT_NE(r.arb.find("MOV result.texcoord[2], c[9];"), std::string::npos);
}

TEST(NvVpTranslate, TemporariesReadBeforeWrittenAreClearedFirst) {
  // The masked write leaves R1.w unset and the ADD reads it, so R1 is cleared. R2 and R3 are
  // written in full before they are read, and a clearing line for them would be waste.
  nvvp::Result r = Tr("!!VP1.0\nMOV R1.xyz, v[OPOS];\nMOV R2, v[OPOS];\nADD R3, R1, R2;\n"
                      "MOV o[HPOS], R2;\nMOV o[TEX0], R3;\nEND\n");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NE(r.arb.find("MOV R1, nvZero;"), std::string::npos) << r.arb;  // w read, never written
  EXPECT_EQ(r.arb.find("MOV R2, nvZero;"), std::string::npos);
  EXPECT_EQ(r.arb.find("MOV R3, nvZero;"), std::string::npos);
  EXPECT_NE(r.arb.find("TEMP R1;"), std::string::npos);
}

TEST(NvVpTranslate, PositionInvariantOptionCarriesOver) {
  // With this option the program writes no position and is still accepted; writing o[HPOS] under
  // it is an error, as the next test shows.
  nvvp::Result r = Tr("!!VP1.1\nOPTION NV_position_invariant;\nMOV o[COL0], v[COL0];\nEND\n");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NE(r.arb.find("OPTION ARB_position_invariant;"), std::string::npos);
}

TEST(NvVpTranslate, TextsTheDriverRefusesFailAtTheirPosition) {
  struct Case {
    const char* text;
    // Searched from the front, so an entry is longer than the faulty token where that token also
    // appears earlier. "v[0];\nEND" picks the operand of RCP and not the v[0] of the line before.
    const char* at;  // the text where the error is reported
  } cases[] = {
      {"!!VP1.0\nMOV o[HPOS], v[0];\nFOO R0, v[0];\nEND", "FOO"},
      {"!!VP1.0\nMOV o[HPOS], v[0];\nABS R0, v[0];\nEND", "ABS"},
      {"!!VP1.0\nMOV o[HPOS], v[0];\nADD R0, v[0], v[1];\nEND", "v[1]"},
      {"!!VP1.0\nMOV o[HPOS], v[0];\nMAD R0, c[1], v[0], c[2];\nEND", "c[2]"},
      {"!!VP1.0\nARL A0.x, v[0].x;\nMOV o[HPOS], v[0];\nADD R0, c[A0.x + 1], c[1];\nEND", "c[1]"},
      {"!!VP1.0\nMOV o[HPOS], v[0];\nMOV c[1], v[0];\nEND", "c[1], v"},
      {"!!VP1.0\nMOV o[HPOS], v[0];\nMOV R0, o[TEX0];\nEND", "o[TEX0];"},
      {"!!VP1.0\nMOV o[HPOS], v[0];\nMOV R0, v[0].xy;\nEND", "xy;"},
      {"!!VP1.0\nMOV o[HPOS], v[0];\nMOV R0.yx, v[0];\nEND", "yx"},
      {"!!VP1.0\nMOV o[HPOS], v[0];\nRCP R0, v[0];\nEND", "v[0];\nEND"},
      {"!!VP1.0\nARL A0.x, v[0].x;\nMOV o[HPOS], c[A0.x + 64];\nEND", "64"},
      {"!!VP1.0\nARL A0.x, v[0].x;\nMOV o[HPOS], c[A0.x - 65];\nEND", "65"},
      {"!!VP1.0\nMOV o[HPOS], c[256];\nEND", "256"},
      {"!!VP1.0\nMOV o[HPOS], v[16];\nEND", "16"},
      {"!!VP1.0\nMOV o[HPOS], v[0];\nMOV R12, v[0];\nEND", "R12"},
      {"!!VP1.0\nMOV o[HPOS], v[0];\nMOV o[TEX8], v[0];\nEND", "TEX8"},
      {"!!VP1.0\nMOV o[HPOS], v[0];\nARL R0.x, v[0].x;\nEND", "R0.x, v"},
      {"!!VP1.0\nMOV o[HPOS], v[0]\nEND", "END"},
      {"!!VP1.0\nMOV o[HPOS], v[0];\n", ""},
      {"!!VP1.0\nMOV o[TEX0], v[0];\nEND", "END"},
      {"!!VP1.1\nOPTION NV_position_invariant;\nMOV o[HPOS], v[0];\nEND", "o[HPOS]"},
      {"!!VP1.1\nOPTION NV_fog;\nMOV o[HPOS], v[0];\nEND", "NV_fog"},
      {"!!VP2.0\nMOV o[HPOS], v[0];\nEND", "!!VP2.0"},
      {"!!VSP1.0\nMOV c[0], v[0];\nEND", "!!VSP1.0"},
  };
  // Tried with no tracking, so a refusal comes from the text itself.
  for (const Case& c : cases) {
    std::string text = c.text;
    nvvp::Result r = Tr(text);
    EXPECT_FALSE(r.ok) << text;
    EXPECT_FALSE(r.error.empty()) << text;
    // An empty `at` means the end of the text, where a missing END is noticed.
    size_t want = *c.at ? text.find(c.at) : text.size();
    EXPECT_EQ(r.error_pos, static_cast<int>(want)) << text << "\n" << r.error;
  }
}

TEST(NvVpTranslate, ErrorsNameTheirLine) {
  nvvp::Result r = Tr("!!VP1.0\n# comment\nMOV o[HPOS], v[0];\nFOO R0, v[0];\nEND");
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("line 4:", 0), 0u) << r.error;
}

TEST(NvVpTranslate, At128InstructionsTheTextStopsBeingAProgram) {
  std::string ok = "!!VP1.0\nMOV o[HPOS], v[0];\n";
  // With the MOV these 127 make 128 instructions, which still pass; one more is refused. R0 is
  // read before it is written, so the clearing line added for it must not count towards the limit.
  for (int i = 1; i < 128; ++i) ok += "ADD R0, R0, v[0];\n";
  EXPECT_TRUE(Tr(ok + "END\n").ok);
  nvvp::Result r = Tr(ok + "ADD R0, R0, v[0];\nEND\n");
  EXPECT_FALSE(r.ok);
}

TEST(NvVpTranslate, TextCutInsideTheBufferLengthIsReadOnlyThatFar) {
  std::string text = "!!VP1.0\nMOV o[HPOS], v[0];\nEND\n";
  EXPECT_TRUE(nvvp::Translate(text.data(), text.size(), nvvp::Tracking()).ok);
  EXPECT_FALSE(nvvp::Translate(text.data(), text.size() - 3, nvvp::Tracking()).ok);  // "E" left
  // Five bytes end inside the "!!VP1.0" header, so no program kind can be recognised.
  EXPECT_FALSE(nvvp::Translate(text.data(), 5, nvvp::Tracking()).ok);
  // No text at all must fail like any other bad text, without the null pointer being read.
  EXPECT_FALSE(nvvp::Translate(nullptr, 0, nvvp::Tracking()).ok);
}

}  // namespace
