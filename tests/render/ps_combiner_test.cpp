// Combiner state, flattening and the program key (no OpenGL needed: the lookup of a key is not
// reached without a draw).
#include <gtest/gtest.h>

#include <string>

#include "render/ps_combiner.h"
#include "render/ps_compile.h"
#include "render/ps_select.h"
#include "render/vs_const.h"

namespace {

// The key is a hash over the description, so a change to a fixed description or to the hash breaks
// the link between a description and its program file. Id 4 is a gap and has no description.
TEST(PsKey, FixedDescriptionsHashToTheirFileNames) {
  const struct {
    int id;
    uint32_t hash;
  } want[] = {{1, 0xE9F04BA4u}, {2, 0xF649C02Eu}, {3, 0x149C06D4u}, {5, 0xCB16370Eu}};
  for (const auto& w : want) {
    const uint32_t* d = psFixedDescription(w.id);
    ASSERT_NE(d, nullptr) << w.id;
    EXPECT_EQ(psHashDescription(d), w.hash) << "id " << w.id;
  }
  EXPECT_EQ(psFixedDescription(4), nullptr);
  // Only words 0-35 enter the key.
  uint32_t d[kPsdWords];
  // The fixed description is copied because the next lines change words on both sides of the key's
  // limit.
  std::copy(psFixedDescription(1), psFixedDescription(1) + kPsdWords, d);
  d[39] = 0x12345678;
  d[59] = 7;
  EXPECT_EQ(psHashDescription(d), 0xE9F04BA4u);
  // Word 35 is the last one in the key. Bit 0x100 lies outside its low four bits, which hold the
  // stage count, so the flags of that word count too.
  d[35] ^= 0x100;
  EXPECT_NE(psHashDescription(d), 0xE9F04BA4u);
}

// The combiner state is shared by the whole program, so each test of this fixture starts from a
// fresh one. The tests call the setters and then read either the units or the 60-odd description
// words that Flatten puts together from them.
class PsState : public ::testing::Test {
 protected:
  void SetUp() override {
    // The kind is set before the combiner state because it changes the words that a modulate
    // operation programs.
    vsSetIntensityKind(0);
    psInitCombinerState();
  }
  // A test may leave kind 1 behind, which would change the modulate words of tests outside this
  // fixture.
  void TearDown() override { vsSetIntensityKind(0); }
  // Flattens without looking a program up.
  const uint32_t* Flatten() {
    uint32_t modes[4];
    for (int s = 0; s < 4; ++s) modes[s] = psGetTextureState(s)->mode;
    PsCombinerUnit units[kPsUnits];
    for (int u = 0; u < kPsUnits; ++u) units[u] = *psGetCombinerUnit(u);
    // Starting from the live description keeps the final-combiner words in the result, and working
    // on a copy leaves the live one as it was. The returned pointer is to this one buffer, so the
    // next Flatten overwrites it.
    std::copy(psGetDescription(), psGetDescription() + kPsdWords, psd_);
    psFlattenUnits(units, modes, psd_);
    return psd_;
  }
  uint32_t psd_[kPsdWords];
};

TEST_F(PsState, StartUpState) {
  const uint32_t* d = psGetDescription();
  // The bytes are A, B, C and D of A x B + (1 - A) x C + D. 0x13 is the fog factor, 0x0C is R0,
  // 0x03 the fog colour and 0x05 V1: the fogged result plus specular.
  EXPECT_EQ(d[PSD_FINAL_ABCD], 0x130C0305u);
  EXPECT_EQ(d[PSD_FINAL_EFG], 0x00001C80u);
  EXPECT_EQ(d[PSD_FINAL_MAPPING], 0x1FFu);
  EXPECT_EQ(d[38], 0x00210000u);
  EXPECT_EQ(d[57], 0xFFFFFFFFu);
  EXPECT_EQ(d[58], 0xFFFFFFFFu);
  EXPECT_EQ(d[55], 0u);
  for (int u = 0; u < kPsUnits; ++u) {
    EXPECT_EQ(psGetCombinerUnit(u)->color_count, 0);
    EXPECT_EQ(psGetCombinerUnit(u)->slot[7].spare[1], 15u);
    EXPECT_EQ(psGetTextureColorOp(u), u < 4 ? D3DTOP_DISABLE : 0);
  }
  EXPECT_EQ(psGetTextureState(0)->input_texture, 0u);
  EXPECT_EQ(psGetTextureState(3)->input_texture, 2u);
  EXPECT_EQ(psGetConstructShader(), 0);
}

// Words 0-7 hold the colour inputs, 8-15 the colour outputs, 16-23 the alpha inputs and 24-31 the
// alpha outputs. 0x08040000 is T0 x V0 with C and D zero, 0xC0 sends A x B to R0, and the low
// digit of word 35 is the stage count.
TEST_F(PsState, UnitZeroModulateIsOneStage) {
  psSetTextureColorOp(0, D3DTOP_MODULATE);
  psSetTextureAlphaOp(0, D3DTOP_MODULATE);
  const uint32_t* d = Flatten();
  EXPECT_EQ(d[0], 0x08040000u);
  EXPECT_EQ(d[8], 0xC0u);
  EXPECT_EQ(d[16], 0x18141010u);
  EXPECT_EQ(d[24], 0xC0u);
  EXPECT_EQ(d[35], 0x11101u);
  for (int k = 1; k < 8; ++k) EXPECT_EQ(d[k] | d[8 + k] | d[16 + k] | d[24 + k], 0u) << k;
}

TEST_F(PsState, MissingAlphaStagesPassRZeroOnAndConstantsFollowTheUnit) {
  psSetTextureColorOp(0, D3DTOP_MODULATE);
  psSetTextureAlphaOp(0, D3DTOP_MODULATE);
  // Unit 1 gets two colour stages but one alpha stage. With unit 0 in front, that makes the three
  // stages counted in word 35.
  psSetCustomColorOp(1, 0x09040000, 0xC0);
  psAddCustomColorOp(1, 0x0C200000, 0x100C0);
  psSetCustomAlphaOp(1, 0x19141010, 0xC0);
  psSetLocalConstant(1, 0xAABBCCDD, 0x11223344);
  psSetTextureMode(0, 1);
  psSetTextureMode(1, 3);
  const uint32_t* d = Flatten();
  EXPECT_EQ(d[35], 0x11103u);
  EXPECT_EQ(d[1], 0x09040000u);
  EXPECT_EQ(d[2], 0x0C200000u);
  EXPECT_EQ(d[10], 0x100C0u);
  EXPECT_EQ(d[17], 0x19141010u);
  // 0x1C is R0 alpha and 0x30 is inverted zero, or one, so the alpha passes through unchanged.
  EXPECT_EQ(d[18], 0x1C301010u);  // the unit's second stage has no alpha words
  EXPECT_EQ(d[26], 0xC0u);
  // C0 words start at 39 and C1 words at 47, one per stage. Both stages of unit 1 get its
  // constant, while stage 0 keeps the zero of unit 0.
  EXPECT_EQ(d[40], 0xAABBCCDDu);
  EXPECT_EQ(d[41], 0xAABBCCDDu);
  EXPECT_EQ(d[48], 0x11223344u);
  EXPECT_EQ(d[39], 0u);
  // Five bits per stage: mode 1 for stage 0 and mode 3 for stage 1.
  EXPECT_EQ(d[34], 1u | 3u << 5);
  // A unit with more alpha stages than colour ones gets R0 passed on in colour.
  psAddCustomAlphaOp(2, 0x1A301010, 0xC0);
  d = Flatten();
  EXPECT_EQ(d[3], 0x0C200000u);
  EXPECT_EQ(d[11], 0xC0u);
  EXPECT_EQ(d[19], 0x1A301010u);
}

TEST_F(PsState, TableWordsForStageZeroAndLaterStages) {
  struct Row {
    int unit, op;
    uint32_t in, out;
    int count;
  };
  // The same operation differs by unit. SELECTARG2 is V0 x 1 on unit 0 but needs no stage on unit
  // 2, where R0 already holds the value. PREMODULATE takes the next texture, T1 x T2 on unit 1,
  // while unit 3 has no next one and uses T3 twice.
  const Row colour[] = {
      {0, D3DTOP_SELECTARG2, 0x04200000, 0xC0, 1},      {2, D3DTOP_SELECTARG2, 0, 0, 0},
      {2, D3DTOP_BLENDTEXTUREALPHA, 0x0A1A0C3A, 0xC00, 1}, {3, D3DTOP_PREMODULATE, 0x0B0B0000, 0xC0, 1},
      {1, D3DTOP_PREMODULATE, 0x090A0000, 0xC0, 1},     {1, D3DTOP_MODULATEINVCOLOR_ADDALPHA, 0x290C1920, 0xC00, 1},
      {2, D3DTOP_LERP, 0x010A210C, 0xC00, 1},           {0, D3DTOP_ADDSIGNED2X, 0x08200420, 0x18C00, 1},
      {1, D3DTOP_DOTPRODUCT3, 0x090C0000, 0x20C0, 1},   {0, D3DTOP_BUMPENVMAP, 0x04200000, 0xC0, 1},
  };
  for (const Row& r : colour) {
    uint32_t in = 0, out = 0;
    EXPECT_EQ(psColorOpWords(r.unit, r.op, &in, &out), r.count) << r.op;
    if (r.count) {
      EXPECT_EQ(in, r.in) << "colour op " << r.op << " unit " << r.unit;
      EXPECT_EQ(out, r.out) << "colour op " << r.op << " unit " << r.unit;
    }
  }
  // Count 0 means that no stage is needed, and -1 that the operation has no alpha words. ADDSMOOTH
  // reads as a + (1 - a) x b, with T1 alpha as a and R0 alpha as b.
  const Row alpha[] = {
      {0, D3DTOP_SELECTARG2, 0x14301010, 0xC0, 1},   {1, D3DTOP_SELECTARG2, 0, 0, 0},
      {1, D3DTOP_ADDSMOOTH, 0x19303900 | 0x1C, 0xC00, 1}, {2, D3DTOP_PREMODULATE, 0x1A1B1010, 0xC0, 1},
      {1, D3DTOP_MULTIPLYADD, 0x1130191C, 0xC00, 1}, {1, D3DTOP_DOTPRODUCT3, 0, 0, -1},
      {1, 0, 0, 0, -1},
  };
  for (const Row& r : alpha) {
    uint32_t in = 0, out = 0;
    EXPECT_EQ(psAlphaOpWords(r.unit, r.op, &in, &out), r.count) << r.op;
    if (r.count > 0) {
      EXPECT_EQ(in, r.in) << "alpha op " << r.op << " unit " << r.unit;
      EXPECT_EQ(out, r.out) << "alpha op " << r.op << " unit " << r.unit;
    }
  }
}

TEST_F(PsState, SameOperationTwiceAsksForOneRebuild) {
  psSetTextureColorOp(0, D3DTOP_ADD);
  EXPECT_EQ(psGetConstructShader(), 1);
  // Clearing the flag by hand lets the next line show whether a setter raises it again.
  psSetConstructShader(0);
  psSetTextureColorOp(0, D3DTOP_ADD);
  EXPECT_EQ(psGetConstructShader(), 0);
  psSetCustomColorOp(2, 0x0A200000, 0xC0);
  psSetConstructShader(0);
  psSetCustomColorOp(2, 0x0A200000, 0xC0);
  EXPECT_EQ(psGetConstructShader(), 0);
  // These three write the values that are already there since start-up, so no rebuild is asked
  // for.
  psSetLocalConstant(2, 0, 0);
  psSetTextureMode(2, 0);
  psSetFainalCombinerABCD(0x13, 0x0C, 0x03, 0x05);
  EXPECT_EQ(psGetConstructShader(), 0);
  psSetLocalConstant(2, 1, 0);  // new constants are uploaded with the next program
  EXPECT_EQ(psGetConstructShader(), 1);
}

TEST_F(PsState, DoubledModulateUnderACombinedFixedProgramKeepsTheStoredOperation) {
  vsSetIntensityKind(1);
  psSetTextureColorOp(0, D3DTOP_MODULATE);
  EXPECT_EQ(psGetTextureColorOp(0), D3DTOP_MODULATE);
  // The flag 0x10 above the output registers doubles the result: 0x100C0 against the plain 0xC0.
  EXPECT_EQ(psGetCombinerUnit(0)->slot[0].color_output, 0x100C0u);
  // The kind changes back: the reset programs the plain words again.
  vsSetIntensityKind(0);
  psSetConstructShader(0);
  // The reset derives the words again from the stored operation, which is why the stored one has
  // to stay MODULATE and not a doubled form.
  psResetTextureColorOp(0);
  EXPECT_EQ(psGetTextureColorOp(0), D3DTOP_MODULATE);
  EXPECT_EQ(psGetCombinerUnit(0)->slot[0].color_output, 0xC0u);
  EXPECT_EQ(psGetConstructShader(), 1);
  // A custom operation is not reset.
  psSetCustomColorOp(1, 0x09200000, 0xC0);
  psResetTextureColorOp(1);
  EXPECT_EQ(psGetTextureColorOp(1), kPsOpCustom);
}

TEST_F(PsState, SetterWordsAndBounds) {
  psSetConstantMappingFC(0x23, 0x4);
  // The low digits are packed as 4 << 4 | 3, and bit 0x100 is set as in the start-up word 0x1FF.
  EXPECT_EQ(psGetDescription()[PSD_FINAL_MAPPING], 0x143u);
  psSetFainalCombinerEFG(1, 2, 3, 4);
  EXPECT_EQ(psGetDescription()[PSD_FINAL_EFG], 0x01020304u);
  psSetLocalConstantFC(5, 6);
  EXPECT_EQ(psGetDescription()[55], 5u);
  EXPECT_EQ(psGetDescription()[56], 6u);
  // Out-of-range units and stages are ignored; a unit's slots never overflow.
  psSetTextureColorOp(5, D3DTOP_ADD);
  psSetTextureMode(4, 1);
  for (int i = 0; i < 12; ++i) psAddCustomColorOp(0, 0x08200000, 0xC0);
  EXPECT_EQ(psGetCombinerUnit(0)->color_count, kPsSlots);
  // Flattening takes at most eight stages in all.
  for (int i = 0; i < 8; ++i) psAddCustomAlphaOp(1, 0x19301010, 0xC0);
  EXPECT_EQ(Flatten()[35], 0x11108u);
}

TEST(PsCompileText, ConstantsAreReadInBgraOrderAndFogFromTheGlState) {
  uint32_t d[kPsdWords];
  psDefaultDescription(d);
  d[0] = 0x01020000;  // C0 x C1
  d[8] = 0xC0;
  d[16] = 0x11121010;
  d[24] = 0xC0;
  d[35] = 1 | kPsdStageFlags;
  std::string text;
  psCompileDescription(d, PS_VARIANT_COLOR, &text);
  // C0 of stage n is read from local parameter 8 + n and C1 from 16 + n. The swizzle zyxw puts the
  // stored B, G, R, A back in order, and an alpha input repeats w.
  EXPECT_NE(text.find("program.local[8].zyxw"), std::string::npos) << text;
  EXPECT_NE(text.find("program.local[16].wwww"), std::string::npos) << text;
  EXPECT_NE(text.find("state.fog.color"), std::string::npos);
  EXPECT_NE(text.find("fragment.fogcoord"), std::string::npos);
  EXPECT_EQ(text.rfind("!!ARBfp1.0", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 4), "END\n");
}

}  // namespace
