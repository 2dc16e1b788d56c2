// Texture-stage blending as register-combiner words, and their translation into ARB fragment
// programs. Nothing here touches OpenGL, so the offline program generator links it alone.
//
// Sections:
//   1. texture operations and the combiner-word vocabulary
//   2. the program description (st_psd) and its hash
//   3. the operation tables (texture operation -> combiner words)
//   4. the compiler (description -> ARB fragment-program text)
//
// Texture modes (5 bits a stage in word 34) and what the compiled program samples for them:
//   0   nothing: the stage's texture register reads (0, 0, 0, 0)
//   1   2D texture at the stage's coordinates
//   3   cube map at the stage's coordinates (xyz)
//   7   bump environment map: 2D lookup at the stage's s,t moved by the expanded red and green
//       of the previous stage's texture (unit bump matrix)
//   12  dot-product reflection: the two stages before and this one hold the rows of a 3x3
//       matrix (s, t, r) and the eye vector (q of each); the expanded stage-0 texel is the
//       normal; the reflected eye vector looks up this stage's cube map
//   17  dot-product row: the dot product of the stage's s, t, r with the expanded stage-0 texel,
//       in all four channels
//   19  projected 2D lookup (s/q, t/q). Two variants: colour (a head-light pattern) and shadow
//       compare (a depth texture with compare mode, sampled through SHADOW2D), chosen by what is
//       bound to the stage when the program is built
//   any other value reads as mode 1.
// Constants arrive as local parameters 8 + n (C0 of combiner stage n) and 16 + n (C1) holding
// (B, G, R, A); the fog register is OpenGL's fog colour with the fog factor (fragment fog
// coordinate, 1 = no fog) as alpha.
#pragma once

#include "render/internal_only.h"

#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------------------------
// 1. Vocabulary
// ---------------------------------------------------------------------------------------------

enum _D3DTEXTUREOP : int {
  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1 = 2,
  D3DTOP_SELECTARG2 = 3,
  D3DTOP_MODULATE = 4,
  D3DTOP_MODULATE2X = 5,
  D3DTOP_MODULATE4X = 6,
  D3DTOP_ADD = 7,
  D3DTOP_ADDSIGNED = 8,
  D3DTOP_ADDSIGNED2X = 9,
  D3DTOP_SUBTRACT = 10,
  D3DTOP_ADDSMOOTH = 11,
  D3DTOP_BLENDDIFFUSEALPHA = 12,
  D3DTOP_BLENDCURRENTALPHA = 13,
  D3DTOP_BLENDTEXTUREALPHA = 14,
  D3DTOP_BLENDFACTORALPHA = 15,
  D3DTOP_BLENDTEXTUREALPHAPM = 16,
  D3DTOP_PREMODULATE = 17,
  D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
  D3DTOP_MODULATECOLOR_ADDALPHA = 19,
  D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20,
  D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21,
  D3DTOP_DOTPRODUCT3 = 22,
  D3DTOP_MULTIPLYADD = 23,
  D3DTOP_LERP = 24,
  D3DTOP_BUMPENVMAP = 25,
  D3DTOP_BUMPENVMAPLUMINANCE = 26,
};
// Stored as a stage's last operation for custom words, or to force the next setting.
constexpr int kPsOpCustom = 27;

enum PS_REGISTER : uint32_t {
  PS_REGISTER_ZERO = 0,
  PS_REGISTER_C0 = 1,
  PS_REGISTER_C1 = 2,
  PS_REGISTER_FOG = 3,
  PS_REGISTER_V0 = 4,
  PS_REGISTER_V1 = 5,
  PS_REGISTER_T0 = 8,
  PS_REGISTER_T1 = 9,
  PS_REGISTER_T2 = 10,
  PS_REGISTER_T3 = 11,
  PS_REGISTER_R0 = 12,
  PS_REGISTER_R1 = 13,
  PS_REGISTER_V1R0_SUM = 14,
  PS_REGISTER_EF_PROD = 15,
};
constexpr uint32_t PS_CHANNEL_ALPHA = 0x10;
enum PS_INPUTMAPPING : uint32_t {
  PS_INPUTMAPPING_UNSIGNED_IDENTITY = 0x00,
  PS_INPUTMAPPING_UNSIGNED_INVERT = 0x20,
  PS_INPUTMAPPING_EXPAND_NORMAL = 0x40,
  PS_INPUTMAPPING_EXPAND_NEGATE = 0x60,
  PS_INPUTMAPPING_HALFBIAS_NORMAL = 0x80,
  PS_INPUTMAPPING_HALFBIAS_NEGATE = 0xA0,
  PS_INPUTMAPPING_SIGNED_IDENTITY = 0xC0,
  PS_INPUTMAPPING_SIGNED_NEGATE = 0xE0,
};
// Output-word flags (the word's bits 12 and up).
enum PS_COMBINEROUTPUT : uint32_t {
  PS_COMBINEROUTPUT_CD_DOT_PRODUCT = 0x1,
  PS_COMBINEROUTPUT_AB_DOT_PRODUCT = 0x2,
  PS_COMBINEROUTPUT_AB_CD_MUX = 0x4,
  PS_COMBINEROUTPUT_BIAS = 0x8,
  PS_COMBINEROUTPUT_SHIFTLEFT_1 = 0x10,
  PS_COMBINEROUTPUT_SHIFTLEFT_1_BIAS = 0x18,
  PS_COMBINEROUTPUT_SHIFTLEFT_2 = 0x20,
  PS_COMBINEROUTPUT_SHIFTRIGHT_1 = 0x30,
};

// ---------------------------------------------------------------------------------------------
// 2. The description
// ---------------------------------------------------------------------------------------------

constexpr int kPsdWords = 60;
constexpr int kPsdHashedWords = 36;
constexpr int kPsMaxCombinerStages = 8;
enum : int {
  PSD_COLOR_IN = 0,
  PSD_COLOR_OUT = 8,
  PSD_ALPHA_IN = 16,
  PSD_ALPHA_OUT = 24,
  PSD_FINAL_ABCD = 32,
  PSD_FINAL_EFG = 33,
  PSD_TEXMODE = 34,
  PSD_STAGES = 35,
  PSD_C0 = 39,
  PSD_C1 = 47,
  PSD_FINAL_C0 = 55,
  PSD_FINAL_C1 = 56,
  PSD_FINAL_MAPPING = 59,
};
constexpr uint32_t kPsdStageFlags = 0x11100;
constexpr uint32_t kPsFinalABCDDefault = 0x130C0305;
constexpr uint32_t kPsFinalEFGDefault = 0x00001C80;

// 32-bit FNV-1 over words 0-35, one whole word a step.
uint32_t psHashDescription(const uint32_t* psd);
// A description with every word at its start-up value (no combiner stage).
void psDefaultDescription(uint32_t* psd);
// Texture mode of `stage` (0-3) in word 34.
inline uint32_t psTextureModeOf(const uint32_t* psd, int stage) { return (psd[PSD_TEXMODE] >> (5 * stage)) & 31; }
// True when some stage has mode 19 (the description has a shadow-compare variant).
bool psHasProjectedStage(const uint32_t* psd);

// The combiner units the description is flattened from: texture stages 0-3 and the HDR unit.
constexpr int kPsUnits = 5;
constexpr int kPsSlots = 8;
constexpr int kPsHdrUnit = 4;

struct PsCombinerSlot {
  uint32_t color_inputs;
  uint32_t color_output;
  uint32_t alpha_inputs;
  uint32_t alpha_output;
  uint32_t c0;
  uint32_t c1;
  uint32_t spare[2];  // 15 from start-up, never read
};

struct PsCombinerUnit {
  int color_count;
  int alpha_count;
  PsCombinerSlot slot[kPsSlots];
};

// Words 0-31, 34, 35 and 39-54 of `psd` from the units and the four stages' texture modes; a
// unit's missing colour or alpha stages pass R0 on. At most eight stages are taken.
void psFlattenUnits(const PsCombinerUnit* units, const uint32_t* modes, uint32_t* psd);

// ---------------------------------------------------------------------------------------------
// 3. Operation tables
// ---------------------------------------------------------------------------------------------

// Colour words of `op` on texture stage `unit` (0-3). Returns the stage count: 1, or 0 where the
// operation needs no stage (select argument 2 and unknown operations).
int psColorOpWords(int unit, int op, uint32_t* inputs, uint32_t* output);
// Alpha words of `op`. Returns 1 (words set), 0 (no stage) or -1 (words left as they were,
// count 1).
int psAlphaOpWords(int unit, int op, uint32_t* inputs, uint32_t* output);

// ---------------------------------------------------------------------------------------------
// 4. Compiler
// ---------------------------------------------------------------------------------------------

enum PsVariant : int {
  PS_VARIANT_COLOR = 0,   // mode-19 stages sample colour
  PS_VARIANT_SHADOW = 1,  // mode-19 stages compare depth
};

// Writes the ARB fragment program of the description into `out` (replacing its content). The
// stage count comes from word 35 (at most 8 are read).
void psCompileDescription(const uint32_t* psd, PsVariant variant, std::string* out);
