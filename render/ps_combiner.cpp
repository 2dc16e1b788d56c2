// Texture-combiner state and the program key.
//
// Sections:
//   1. state and start-up
//   2. texture operations and custom combiner words
//   3. constants, final combiner, texture stages
//   4. flattening into the description
//   5. fragment local parameters and read access
#include "render/ps_combiner.h"

#include <cstring>

#include "render/glFragmentShader.h"
#include "render/ps_select.h"
#include "render/vs_const.h"

// ---------------------------------------------------------------------------------------------
// 1. State
// ---------------------------------------------------------------------------------------------

namespace {

PsCombinerUnit s_CombinerUnit[kPsUnits];
PsTextureState s_TextureState[4];
// The operation last requested per unit, before any translation. kPsOpCustom marks a unit whose
// words were written directly, so that the next ordinary request is not taken for a repeat.
int texture_color_op[kPsUnits];
int texture_alpha_op[kPsUnits];
// The flat description that is hashed and looked up. The final combiner setters write into it
// directly; units and texture modes get there through psFlattenUnits.
uint32_t st_psd[kPsdWords];
// Non-zero once some state has changed. Building a program does not clear it; that is left to
// psSetConstructShader and psInitCombinerState.
int construct_shader;
uint32_t s_last_hash;

bool UnitOk(int unit) { return unit >= 0 && unit < kPsUnits; }
bool StageOk(int stage) { return stage >= 0 && stage < 4; }

}  // namespace

void psInitCombinerState() {
  for (PsCombinerUnit& u : s_CombinerUnit) {
    u.color_count = 0;
    u.alpha_count = 0;
    for (PsCombinerSlot& s : u.slot) {
      s = PsCombinerSlot{};
      s.spare[0] = s.spare[1] = 15;
    }
  }
  // Each stage takes its input from the one before it, so stages 0 to 3 get 0, 0, 1 and 2.
  for (int s = 0; s < 4; ++s) s_TextureState[s] = PsTextureState{0, 0, 0, static_cast<uint32_t>(s > 0 ? s - 1 : 0)};
  for (int u = 0; u < kPsUnits; ++u) {
    texture_color_op[u] = u < 4 ? D3DTOP_DISABLE : 0;
    texture_alpha_op[u] = u < 4 ? D3DTOP_DISABLE : 0;
  }
  // The clearing has to come before the single words and the setters below, which fill in their
  // defaults.
  std::memset(st_psd, 0, sizeof st_psd);
  st_psd[38] = 0x00210000;
  st_psd[57] = st_psd[58] = 0xFFFFFFFFu;
  st_psd[PSD_STAGES] = kPsdStageFlags;
  psSetLocalConstantFC(0, 0);
  psSetConstantMappingFC(15, 15);
  psSetFainalCombinerABCD(0x13, 0x0C, 0x03, 0x05);
  psSetFainalCombinerEFG(0x00, 0x00, 0x1C, 0x80);
  // Reset last, because the setters above raise the flag when they change a word.
  construct_shader = 0;
  s_last_hash = 0;
}

// ---------------------------------------------------------------------------------------------
// 2. Texture operations and custom words
// ---------------------------------------------------------------------------------------------

void psSetTextureColorOp(int unit, int op) {
  // A repeated request costs nothing, but it also skips the translation below;
  // psResetTextureColorOp forces that.
  if (!UnitOk(unit) || op == texture_color_op[unit]) return;
  texture_color_op[unit] = op;
  construct_shader = 1;
  // The operation actually built may differ from the one asked for. The cache holds the request,
  // so later comparisons are made against what callers pass.
  const int op2 = static_cast<int>(vsGetLightIntensityTextereOp(unit, static_cast<uint32_t>(op)));
  PsCombinerUnit& u = s_CombinerUnit[unit];
  uint32_t in = 0, out = 0;
  u.color_count = psColorOpWords(unit, op2, &in, &out);
  // With a count of 0 the old words stay in the slot, but the unit no longer counts it as used.
  if (u.color_count) {
    u.slot[0].color_inputs = in;
    u.slot[0].color_output = out;
  }
}

void psSetTextureAlphaOp(int unit, int op) {
  if (!UnitOk(unit) || op == texture_alpha_op[unit]) return;
  texture_alpha_op[unit] = op;
  construct_shader = 1;
  PsCombinerUnit& u = s_CombinerUnit[unit];
  uint32_t in = 0, out = 0;
  const int r = psAlphaOpWords(unit, op, &in, &out);
  if (r > 0) {
    u.slot[0].alpha_inputs = in;
    u.slot[0].alpha_output = out;
  }
  // Zero switches the alpha part off. A negative result keeps one slot active with the words it
  // already had.
  u.alpha_count = r == 0 ? 0 : 1;
}

// Builds the same operation again, for when the result of vsGetLightIntensityTextereOp may have
// changed. Storing the custom mark first gets past the repeat test in psSetTextureColorOp. Custom
// units are left alone, as their words could not be rebuilt from an operation.
void psResetTextureColorOp(int unit) {
  if (!UnitOk(unit) || texture_color_op[unit] >= kPsOpCustom) return;
  const int op = texture_color_op[unit];
  texture_color_op[unit] = kPsOpCustom;
  psSetTextureColorOp(unit, op);
}

void psResetTextureAlphaOp(int unit) {
  if (!UnitOk(unit) || texture_alpha_op[unit] >= kPsOpCustom) return;
  const int op = texture_alpha_op[unit];
  texture_alpha_op[unit] = kPsOpCustom;
  psSetTextureAlphaOp(unit, op);
}

// Starts a new custom sequence: the count falls back to 1, and psAddCustomColorOp appends from
// there. Repeating the words of a unit with a single slot changes nothing and raises no flag.
void psSetCustomColorOp(int unit, uint32_t inputs, uint32_t output) {
  if (!UnitOk(unit)) return;
  PsCombinerUnit& u = s_CombinerUnit[unit];
  if (u.color_count == 1 && u.slot[0].color_inputs == inputs && u.slot[0].color_output == output) return;
  u.color_count = 1;
  u.slot[0].color_inputs = inputs;
  u.slot[0].color_output = output;
  texture_color_op[unit] = kPsOpCustom;
  construct_shader = 1;
}

// The current count is the index of the next free slot, so calls must come in the order the slots
// are to run. A full unit ignores the call.
void psAddCustomColorOp(int unit, uint32_t inputs, uint32_t output) {
  if (!UnitOk(unit)) return;
  PsCombinerUnit& u = s_CombinerUnit[unit];
  if (u.color_count >= kPsSlots) return;  // a unit has eight slots
  u.slot[u.color_count].color_inputs = inputs;
  u.slot[u.color_count].color_output = output;
  ++u.color_count;
  texture_color_op[unit] = kPsOpCustom;
  construct_shader = 1;
}

void psSetCustomAlphaOp(int unit, uint32_t inputs, uint32_t output) {
  if (!UnitOk(unit)) return;
  PsCombinerUnit& u = s_CombinerUnit[unit];
  if (u.alpha_count == 1 && u.slot[0].alpha_inputs == inputs && u.slot[0].alpha_output == output) return;
  u.alpha_count = 1;
  u.slot[0].alpha_inputs = inputs;
  u.slot[0].alpha_output = output;
  texture_alpha_op[unit] = kPsOpCustom;
  construct_shader = 1;
}

// Colour and alpha share the slots but have separate counts, so adding an alpha step leaves the
// colour steps as they are.
void psAddCustomAlphaOp(int unit, uint32_t inputs, uint32_t output) {
  if (!UnitOk(unit)) return;
  PsCombinerUnit& u = s_CombinerUnit[unit];
  if (u.alpha_count >= kPsSlots) return;
  u.slot[u.alpha_count].alpha_inputs = inputs;
  u.slot[u.alpha_count].alpha_output = output;
  ++u.alpha_count;
  texture_alpha_op[unit] = kPsOpCustom;
  construct_shader = 1;
}

// ---------------------------------------------------------------------------------------------
// 3. Constants, final combiner, texture stages
// ---------------------------------------------------------------------------------------------

namespace {
// Raises the flag only on a real change, so setting the same state again does not ask for a new
// program.
void SetWord(uint32_t* w, uint32_t v) {
  if (*w == v) return;
  *w = v;
  construct_shader = 1;
}
}  // namespace

void psSetLocalConstant(int unit, uint32_t c0, uint32_t c1) {
  if (!UnitOk(unit)) return;
  // The constants go to slot 0 alone; the other slots of the unit keep theirs.
  SetWord(&s_CombinerUnit[unit].slot[0].c0, c0);
  SetWord(&s_CombinerUnit[unit].slot[0].c1, c1);
}

void psSetLocalConstantFC(uint32_t c0, uint32_t c1) {
  SetWord(&st_psd[PSD_FINAL_C0], c0);
  SetWord(&st_psd[PSD_FINAL_C1], c1);
}

void psSetConstantMappingFC(uint32_t a, uint32_t b) {
  // Two 4-bit fields under a fixed bit 8: the start-up values 15 and 15 give 0x1FF.
  SetWord(&st_psd[PSD_FINAL_MAPPING], (a & 15) | (b & 15) << 4 | 0x100);
}

void psSetFainalCombinerABCD(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  // Packs a into the top byte and d into the lowest; the start-up values give 0x130C0305. Nothing
  // is masked, so each argument must fit in 8 bits.
  SetWord(&st_psd[PSD_FINAL_ABCD], a << 24 | b << 16 | c << 8 | d);
}

void psSetFainalCombinerEFG(uint32_t e, uint32_t f, uint32_t g, uint32_t flags) {
  SetWord(&st_psd[PSD_FINAL_EFG], e << 24 | f << 16 | g << 8 | flags);
}

void psSetTextureMode(int stage, uint32_t mode) {
  if (StageOk(stage)) SetWord(&s_TextureState[stage].mode, mode);
}

void psSetDotMapping(int stage, uint32_t mapping) {
  if (StageOk(stage)) SetWord(&s_TextureState[stage].dot_mapping, mapping);
}

void psSetInputTexture(int stage, uint32_t input) {
  if (StageOk(stage)) SetWord(&s_TextureState[stage].input_texture, input);
}

// ---------------------------------------------------------------------------------------------
// 4. Flattening
// ---------------------------------------------------------------------------------------------

unsigned int ConstructPixelShaderProgram() {
  const uint32_t modes[4] = {s_TextureState[0].mode, s_TextureState[1].mode, s_TextureState[2].mode,
                             s_TextureState[3].mode};
  // The order is fixed: flattening completes st_psd, the hash is taken over the result, and the
  // lookup needs both.
  psFlattenUnits(s_CombinerUnit, modes, st_psd);
  s_last_hash = psHashDescription(st_psd);
  return psLookupFragmentProgram(s_last_hash, st_psd);
}

// ---------------------------------------------------------------------------------------------
// 5. Local parameters and read access
// ---------------------------------------------------------------------------------------------

void psSetMaterial(const float* diffuse, const float* ambient, const float* specular) {
  // These values go to the fragment shader's constants 0 to 2, outside the description, so a new
  // material does not call for another program. The fog colour uses constant 3 in the same way.
  GlFragmentShader_setConstant4(0, diffuse);
  GlFragmentShader_setConstant4(1, ambient);
  GlFragmentShader_setConstant4(2, specular);
}

void psSetFogColor(const float* colour) { GlFragmentShader_setConstant4(3, colour); }

// Points at the live array. Changes to units and texture modes show up in it after the next
// ConstructPixelShaderProgram, final combiner words at once.
const uint32_t* psGetDescription() { return st_psd; }
// A bad unit or stage gives null here, while the two operation getters below return 0.
const PsCombinerUnit* psGetCombinerUnit(int unit) { return UnitOk(unit) ? &s_CombinerUnit[unit] : nullptr; }
const PsTextureState* psGetTextureState(int stage) { return StageOk(stage) ? &s_TextureState[stage] : nullptr; }
int psGetTextureColorOp(int unit) { return UnitOk(unit) ? texture_color_op[unit] : 0; }
int psGetTextureAlphaOp(int unit) { return UnitOk(unit) ? texture_alpha_op[unit] : 0; }
int psGetConstructShader() { return construct_shader; }
void psSetConstructShader(int on) { construct_shader = on; }
uint32_t psGetLastHash() { return s_last_hash; }
