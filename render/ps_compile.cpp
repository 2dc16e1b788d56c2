// Combiner words: hash, operation tables and the compiler to ARB fragment programs.
//
// Sections:
//   1. description and hash
//   2. operation tables
//   3. compiler: register reads and input mappings
//   4. compiler: texture modes
//   5. compiler: general combiner stages and the final combiner
//
// The compiled program follows register-combiner arithmetic: registers hold signed values in
// [-1, 1]; inputs are mapped per byte (unsigned mappings clamp at 0 first); a stage computes
// A x B (or A . B), C x D (or C . D) and their sum or their mux on R0 alpha, applies bias and
// shift to all three, clamps to [-1, 1] and writes them after both portions have read their
// inputs. The alpha portion reads blue where a byte does not ask for alpha. R0 starts with
// T0's alpha and no colour. The final combiner gives A x B + (1 - A) x C + D and G's alpha; a
// description whose final-combiner words are both 0 has none and gives R0.
#include "render/ps_compile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// 1. Description and hash
// ---------------------------------------------------------------------------------------------

uint32_t psHashDescription(const uint32_t* psd) {
  // Each step multiplies before it XORs. Only words 0-35 enter, so the constants in words 39-54
  // leave the hash alone: two descriptions that differ just in constants share one hash, which
  // fits because the compiled text reads constants from local parameters.
  uint32_t h = 0x811C9DC5u;
  for (int i = 0; i < kPsdHashedWords; ++i) h = (h * 0x01000193u) ^ psd[i];
  return h;
}

void psDefaultDescription(uint32_t* psd) {
  // The caller's array must hold all kPsdWords (60) entries. Clearing comes first, so the
  // assignments below are the only nonzero words; texture modes stay 0 and the stage count in word
  // 35 is 0.
  std::memset(psd, 0, sizeof(uint32_t) * kPsdWords);
  psd[PSD_FINAL_ABCD] = kPsFinalABCDDefault;
  psd[PSD_FINAL_EFG] = kPsFinalEFGDefault;
  psd[PSD_STAGES] = kPsdStageFlags;
  psd[38] = 0x00210000;
  psd[57] = 0xFFFFFFFFu;
  psd[58] = 0xFFFFFFFFu;
  psd[PSD_FINAL_MAPPING] = 0x1FF;
}

// Used by the compiler to decide whether the shadow variant differs from the colour one at all.
bool psHasProjectedStage(const uint32_t* psd) {
  for (int s = 0; s < 4; ++s)
    if (psTextureModeOf(psd, s) == 19) return true;
  return false;
}

// Concatenates the units' stages into one run: n counts output stages across units while l counts
// within a unit. A unit with one colour and two alpha stages takes two output stages, the second
// with a pass-through colour half.
void psFlattenUnits(const PsCombinerUnit* units, const uint32_t* modes, uint32_t* psd) {
  int n = 0;
  for (int unit = 0; unit < kPsUnits; ++unit) {
    const PsCombinerUnit& u = units[unit];
    const int levels = u.color_count > u.alpha_count ? u.color_count : u.alpha_count;
    // Once eight stages are filled, the remaining levels and units are dropped without any signal
    // to the caller.
    for (int l = 0; l < levels && n < kPsMaxCombinerStages; ++l, ++n) {
      const PsCombinerSlot& s = u.slot[l];
      const bool colour = l < u.color_count, alpha = l < u.alpha_count;
      // The filler multiplies R0 (byte 0x0C) by an inverted zero (0x20, which reads as 1) and
      // sends A x B back to R0 through output 0xC0. Its unsigned mapping turns a negative R0 into
      // 0.
      psd[PSD_COLOR_IN + n] = colour ? s.color_inputs : 0x0C200000u;
      psd[PSD_COLOR_OUT + n] = colour ? s.color_output : 0xC0u;
      // Alpha counterpart of the filler: 0x1C is R0 alpha, 0x30 is one, and both 0x10 bytes are
      // zero.
      psd[PSD_ALPHA_IN + n] = alpha ? s.alpha_inputs : 0x1C301010u;
      psd[PSD_ALPHA_OUT + n] = alpha ? s.alpha_output : 0xC0u;
      // All stages of a unit get the constants of its slot 0; c0 and c1 in the higher slots are
      // not consulted here.
      psd[PSD_C0 + n] = u.slot[0].c0;
      psd[PSD_C1 + n] = u.slot[0].c1;
    }
  }
  // Unused stages are zeroed so that words left from an earlier, longer setup cannot change the
  // hash. Constants of those stages may stay stale, since they are not hashed.
  for (int k = n; k < kPsMaxCombinerStages; ++k)
    psd[PSD_COLOR_IN + k] = psd[PSD_COLOR_OUT + k] = psd[PSD_ALPHA_IN + k] = psd[PSD_ALPHA_OUT + k] = 0;
  psd[PSD_STAGES] = static_cast<uint32_t>(n) | kPsdStageFlags;
  // Five bits a stage, stage 0 lowest: modes 1, 0, 0, 19 give 1 + (19 << 15) = 0x98001.
  psd[PSD_TEXMODE] = (modes[0] & 31) | (modes[1] & 31) << 5 | (modes[2] & 31) << 10 | (modes[3] & 31) << 15;
}

// ---------------------------------------------------------------------------------------------
// 2. Operation tables
// ---------------------------------------------------------------------------------------------

int psColorOpWords(int unit, int op, uint32_t* inputs, uint32_t* output) {
  // T is the register number of this unit's texture (8-11). Input words hold A, B, C, D from the
  // top byte down, so T << 24 puts the texture in A.
  const uint32_t T = 8u + static_cast<uint32_t>(unit);
  // Stage 0 has no earlier result, so its words take V0 (4) as the current value where later
  // stages take R0 (12).
  const bool first = unit == 0;
  // Output 0xC00 sends the sum A x B + C x D to R0; 0xC0 sends only A x B there. Operations that
  // need one product override the default.
  uint32_t in = 0, out = 0xC00;
  switch (op) {
    // Still a real stage: zero times zero goes to R0, so the colour becomes black rather than
    // passing through.
    case D3DTOP_DISABLE:
      in = 0;
      out = 0xC0;
      break;
    case D3DTOP_SELECTARG1:
      in = first ? 0x08200000u : (T << 24 | 0x200000u);
      out = 0xC0;
      break;
    // The three share inputs, texture times current, and differ in the output shift: 0x100C0
    // doubles and 0x200C0 quadruples the product before the clamp.
    case D3DTOP_MODULATE:
    case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X:
      in = first ? 0x08040000u : (T << 24 | 0x0C0000u);
      out = op == D3DTOP_MODULATE ? 0xC0u : op == D3DTOP_MODULATE2X ? 0x100C0u : 0x200C0u;
      break;
    // Both products have 0x20 (one) as a factor, so the sum is texture + current. Flag 0x8
    // subtracts 0.5 and 0x18 also doubles: 0.75 + 0.5 gives 0.75 for ADDSIGNED, and 1.5, clamped
    // to 1, for ADDSIGNED2X.
    case D3DTOP_ADD:
    case D3DTOP_ADDSIGNED:
    case D3DTOP_ADDSIGNED2X:
      in = first ? 0x08200420u : (T << 24 | 0x200C20u);
      out = op == D3DTOP_ADD ? 0xC00u : op == D3DTOP_ADDSIGNED ? 0x8C00u : 0x18C00u;
      break;
    // C is the current value under signed negate (0xE4 or 0xEC), so the sum comes out as texture -
    // current and may be negative in R0.
    case D3DTOP_SUBTRACT:
      in = first ? 0x0820E420u : (T << 24 | 0x20EC20u);
      break;
    // D is 0x20 | T, one minus the texture: the result is T + current x (1 - T), so 0.5 and 0.5
    // give 0.75.
    case D3DTOP_ADDSMOOTH:
      in = first ? 0x08200428u : (T << 24 | T | 0x200C20u);
      break;
    // The blend operations put the weight's alpha in B and the same alpha inverted in D: 0x14 and
    // 0x34 are V0 alpha and one minus it. The cases below change only the weight's register.
    case D3DTOP_BLENDDIFFUSEALPHA:
      in = first ? 0x08140434u : (T << 24 | 0x140C34u);
      break;
    case D3DTOP_BLENDCURRENTALPHA:
      in = first ? 0x08140434u : (T << 24 | 0x1C0C3Cu);
      break;
    case D3DTOP_BLENDTEXTUREALPHA:
      in = first ? 0x08180438u : (T << 24 | (T | 0x10) << 16 | 0xC30u | T);
      break;
    case D3DTOP_BLENDFACTORALPHA:
      in = first ? 0x08110431u : (T << 24 | 0x110C31u);
      break;
    // B is one instead of the texture's alpha, because the texture colour is taken as already
    // multiplied: T + current x (1 - T alpha).
    case D3DTOP_BLENDTEXTUREALPHAPM:
      in = first ? 0x08300438u : (T << 24 | T | 0x300C30u);
      break;
    // Multiplies this texture by the next stage's. Unit 3 multiplies T3 by itself, since T + 1
    // would be 12, which is R0 and not a texture register.
    case D3DTOP_PREMODULATE:
      in = first ? 0x08090000u : unit == 3 ? 0x0B0B0000u : (T << 24 | (T + 1) << 16);
      out = 0xC0;
      break;
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
      in = first ? 0x08200418u : (T << 24 | T | 0x200C10u);
      break;
    case D3DTOP_MODULATECOLOR_ADDALPHA:
      in = first ? 0x08042018u : (T << 24 | T | 0x0C2010u);
      break;
    // Here the inverted texture alpha multiplies the current value in A x B, and the plain texture
    // is added through C with D as one.
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
      in = first ? 0x38040820u : ((T | 0x30) << 24 | T << 8 | 0x0C0020u);
      break;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
      in = first ? 0x28041820u : ((T | 0x20) << 24 | (T | 0x10) << 8 | 0x0C0020u);
      break;
    // Flag 0x2 turns A x B into a dot product. Both inputs use the unsigned mapping, so they are
    // not expanded to [-1, 1] first.
    case D3DTOP_DOTPRODUCT3:
      in = first ? 0x08040000u : (T << 24 | 0x0C0000u);
      out = 0x20C0;
      break;
    // C0 is the addend: C0 x 1 + texture x current.
    case D3DTOP_MULTIPLYADD:
      in = first ? 0x01200804u : (T << 8 | 0x0120000Cu);
      break;
    // C0 is the weight: C0 x texture + (1 - C0) x current, with 0x21 as the inverted C0.
    case D3DTOP_LERP:
      in = first ? 0x01082104u : (T << 16 | 0x0100210Cu);
      break;
    default:  // select argument 2, 0 and the bump operations: the current value passes
      // Later stages already have the current value in R0, so no stage is needed and the caller's
      // words stay untouched. Stage 0 must still copy V0 into R0, which starts without colour.
      if (!first) return 0;
      in = 0x04200000u;
      out = 0xC0;
      break;
  }
  *inputs = in;
  *output = out;
  return 1;
}

// Follows the colour table's layout with the alpha bit (0x10) set in the bytes, because an alpha
// byte without it reads blue. Zero is therefore written 0x10 and one 0x30.
int psAlphaOpWords(int unit, int op, uint32_t* inputs, uint32_t* output) {
  const uint32_t T = 8u + static_cast<uint32_t>(unit);
  const bool first = unit == 0;
  uint32_t in = 0, out = 0xC00;
  switch (op) {
    case D3DTOP_DISABLE:
      in = 0x10101010u;
      out = 0xC0;
      break;
    case D3DTOP_SELECTARG1:
      in = first ? 0x18301010u : (T << 24 | 0x10301010u);
      out = 0xC0;
      break;
    case D3DTOP_SELECTARG2:
      // Needs no stage after the first, as R0 alpha is already the current value; the output
      // arguments are left alone.
      if (!first) return 0;
      in = 0x14301010u;
      out = 0xC0;
      break;
    case D3DTOP_MODULATE:
    case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X:
      in = first ? 0x18141010u : (T << 24 | 0x101C1010u);
      out = op == D3DTOP_MODULATE ? 0xC0u : op == D3DTOP_MODULATE2X ? 0x100C0u : 0x200C0u;
      break;
    case D3DTOP_ADD:
    case D3DTOP_ADDSIGNED:
    case D3DTOP_ADDSIGNED2X:
      in = first ? 0x18301430u : (T << 24 | 0x10301C30u);
      out = op == D3DTOP_ADD ? 0xC00u : op == D3DTOP_ADDSIGNED ? 0x8C00u : 0x18C00u;
      break;
    case D3DTOP_SUBTRACT:
      in = first ? 0x1830F430u : (T << 24 | 0x1030FC30u);
      break;
    // Same formula as the colour version with the factors of the second product swapped: C holds
    // the inverted texture alpha, D the current alpha.
    case D3DTOP_ADDSMOOTH:
      in = first ? 0x18303814u : ((T | 0x10) << 24 | (T | 0x30) << 8 | 0x30001Cu);
      break;
    case D3DTOP_BLENDDIFFUSEALPHA:
      in = first ? 0x18141434u : (T << 24 | 0x10141C34u);
      break;
    case D3DTOP_BLENDCURRENTALPHA:
      in = first ? 0x18141434u : (T << 24 | 0x101C1C3Cu);
      break;
    case D3DTOP_BLENDTEXTUREALPHA:
      in = first ? 0x18181438u : ((T | 0x10) << 24 | (T | 0x10) << 16 | 0x1C30u | T);
      break;
    case D3DTOP_BLENDFACTORALPHA:
      in = first ? 0x18111431u : (T << 24 | 0x10111C31u);
      break;
    case D3DTOP_BLENDTEXTUREALPHAPM:
      in = first ? 0x18301438u : ((T | 0x10) << 24 | T | 0x301C30u);
      break;
    case D3DTOP_PREMODULATE:
      in = first ? 0x18191010u : unit == 3 ? 0x1B1B1010u : ((T | 0x10) << 24 | ((T + 1) | 0x10) << 16 | 0x1010u);
      out = 0xC0;
      break;
    case D3DTOP_MULTIPLYADD:
      in = first ? 0x11301814u : (T << 8 | 0x1130101Cu);
      break;
    case D3DTOP_LERP:
      in = first ? 0x11183114u : (T << 16 | 0x1110311Cu);
      break;
    default:  // colour-only operations and unknown codes keep the words
      return -1;
  }
  *inputs = in;
  *output = out;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// 3. Compiler: register reads and input mappings
// ---------------------------------------------------------------------------------------------

namespace {

// Appends printf-style text.
void Emit(std::string* o, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Emit(std::string* o, const char* fmt, ...) {
  char line[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  // A formatting error appends nothing.
  if (n < 0) return;
  // vsnprintf returns the length without the terminator, so 1023 characters fit the buffer and
  // 1024 already need the second pass.
  if (static_cast<size_t>(n) < sizeof line) {
    o->append(line, static_cast<size_t>(n));
    return;
  }
  // Longer than the line buffer: format again into the string itself.
  const size_t at = o->size();
  // One extra byte leaves room for the terminator, which the last resize cuts off again.
  o->resize(at + static_cast<size_t>(n) + 1);
  // The first vsnprintf consumed the argument list, so it has to be started afresh.
  va_start(ap, fmt);
  std::vsnprintf(&(*o)[at], static_cast<size_t>(n) + 1, fmt, ap);
  va_end(ap);
  o->resize(at + static_cast<size_t>(n));
}

enum Select { kRgba, kAlpha, kBlue };

// Source operand for register `reg` read with `sel` in combiner stage `stage` (constants are
// B, G, R, A parameters). Registers 14 and 15 exist only in the final combiner (`final`).
void RegSource(char* dst, size_t cap, uint32_t reg, Select sel, int stage, bool final) {
  const char* rgba = sel == kRgba ? "xyzw" : sel == kAlpha ? "wwww" : "zzzz";
  // Undoes the constants' storage order: red sits in z and blue in x, so a blue read replicates x
  // here but z for the other registers.
  const char* bgra = sel == kRgba ? "zyxw" : sel == kAlpha ? "wwww" : "xxxx";
  switch (reg) {
    case PS_REGISTER_C0:
      std::snprintf(dst, cap, "program.local[%d].%s", 8 + stage, bgra);
      return;
    case PS_REGISTER_C1:
      std::snprintf(dst, cap, "program.local[%d].%s", 16 + stage, bgra);
      return;
    case PS_REGISTER_FOG:
      std::snprintf(dst, cap, "fogr.%s", rgba);
      return;
    case PS_REGISTER_V0:
      std::snprintf(dst, cap, "v0.%s", rgba);
      return;
    case PS_REGISTER_V1:
      std::snprintf(dst, cap, "v1.%s", rgba);
      return;
    case PS_REGISTER_T0:
    case PS_REGISTER_T1:
    case PS_REGISTER_T2:
    case PS_REGISTER_T3:
      std::snprintf(dst, cap, "t%u.%s", reg - 8, rgba);
      return;
    case PS_REGISTER_R0:
      std::snprintf(dst, cap, "r0.%s", rgba);
      return;
    case PS_REGISTER_R1:
      std::snprintf(dst, cap, "r1.%s", rgba);
      return;
    case PS_REGISTER_V1R0_SUM:
      std::snprintf(dst, cap, final ? "vr.%s" : "kz.%s", rgba);
      return;
    case PS_REGISTER_EF_PROD:
      std::snprintf(dst, cap, final ? "ef.%s" : "kz.%s", rgba);
      return;
    default:  // zero, and the unused numbers 6 and 7
      std::snprintf(dst, cap, "kz.%s", rgba);
      return;
  }
}

// Writes input byte `b`, mapped, into temp `tmp` under write mask `mask`.
void EmitInput(std::string* o, const char* tmp, const char* mask, uint32_t b, bool alpha_portion, int stage,
               bool final) {
  // A byte is register (low four bits), alpha select (0x10) and mapping (top three bits). For
  // example 0x34 is register 4, alpha, inverted: one minus V0 alpha.
  const uint32_t reg = b & 15;
  Select sel = (b & PS_CHANNEL_ALPHA) ? kAlpha : alpha_portion ? kBlue : kRgba;
  char src[48];
  RegSource(src, sizeof src, reg, sel, stage, final);
  switch (b & 0xE0) {
    case PS_INPUTMAPPING_UNSIGNED_IDENTITY:
      Emit(o, "MAX %s%s, %s, kz;\n", tmp, mask, src);
      break;
    case PS_INPUTMAPPING_UNSIGNED_INVERT:
      // Saturating before the subtraction keeps the result in [0, 1] even for registers outside
      // that range.
      Emit(o, "MOV_SAT %s%s, %s;\nSUB %s%s, kc.w, %s;\n", tmp, mask, src, tmp, mask, tmp);
      break;
    case PS_INPUTMAPPING_EXPAND_NORMAL:
      // Computes 2x - 1 after the clamp at zero: 0.75 becomes 0.5, and any negative value becomes
      // -1. The next case gives the negative of this.
      Emit(o, "MAX %s%s, %s, kz;\nMAD %s%s, %s, kc.x, kc.y;\n", tmp, mask, src, tmp, mask, tmp);
      break;
    case PS_INPUTMAPPING_EXPAND_NEGATE:
      Emit(o, "MAX %s%s, %s, kz;\nMAD %s%s, %s, -kc.x, kc.w;\n", tmp, mask, src, tmp, mask, tmp);
      break;
    case PS_INPUTMAPPING_HALFBIAS_NORMAL:
      Emit(o, "MAX %s%s, %s, kz;\nADD %s%s, %s, -kc.z;\n", tmp, mask, src, tmp, mask, tmp);
      break;
    case PS_INPUTMAPPING_HALFBIAS_NEGATE:
      Emit(o, "MAX %s%s, %s, kz;\nSUB %s%s, kc.z, %s;\n", tmp, mask, src, tmp, mask, tmp);
      break;
    case PS_INPUTMAPPING_SIGNED_IDENTITY:
      // The two signed mappings skip the clamp at zero, so they are the ones that let a register's
      // negative values through as they are.
      Emit(o, "MOV %s%s, %s;\n", tmp, mask, src);
      break;
    default:  // signed negate
      Emit(o, "MOV %s%s, -%s;\n", tmp, mask, src);
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// 4. Compiler: texture modes
// ---------------------------------------------------------------------------------------------

void EmitTexture(std::string* o, const uint32_t* psd, int s, PsVariant variant) {
  const uint32_t mode = psTextureModeOf(psd, s);
  switch (mode) {
    case 0:
      Emit(o, "MOV t%d, kz;\n", s);
      return;
    case 3:
      Emit(o, "TEX t%d, fragment.texcoord[%d], texture[%d], CUBE;\n", s, s, s);
      return;
    case 7:
      // Stage 0 has no previous texture to take offsets from and falls back to the plain 2D lookup
      // at the end.
      if (s == 0) break;
      // Red and green of the previous texel become offsets to s and t: (0.75, 0.5) moves the
      // lookup by (0.5, 0). That texel's register must already be written, which the caller's
      // ascending stage order provides.
      Emit(o,
           "MAD bm, t%d, kc.x, kc.y;\n"
           "MOV bc, fragment.texcoord[%d];\n"
           "ADD bc.xy, bc, bm;\n"
           "TEX t%d, bc, texture[%d], 2D;\n",
           s - 1, s, s, s);
      return;
    case 17:
      // DP3 without a write mask puts the dot product in all four channels.
      Emit(o, "MAD nrm, t0, kc.x, kc.y;\nDP3 t%d, fragment.texcoord[%d], nrm;\n", s, s);
      return;
    case 12:
      // The matrix needs two earlier stages' coordinates, so stages 0 and 1 do an ordinary cube
      // lookup.
      if (s < 2) {
        Emit(o, "TEX t%d, fragment.texcoord[%d], texture[%d], CUBE;\n", s, s, s);
        return;
      }
      // With rv the transformed normal and ev the eye vector, this computes 2 (rv . ev) / (rv .
      // rv) x rv - ev. The division makes normalising rv unnecessary: rv (0, 0, 2) and ev (0, 0.6,
      // 0.8) give (0, -0.6, 0.8).
      Emit(o,
           "MAD nrm, t0, kc.x, kc.y;\n"
           "DP3 rv.x, fragment.texcoord[%d], nrm;\n"
           "DP3 rv.y, fragment.texcoord[%d], nrm;\n"
           "DP3 rv.z, fragment.texcoord[%d], nrm;\n"
           "MOV ev.x, fragment.texcoord[%d].w;\n"
           "MOV ev.y, fragment.texcoord[%d].w;\n"
           "MOV ev.z, fragment.texcoord[%d].w;\n"
           "DP3 q.x, rv, ev;\n"
           "DP3 q.y, rv, rv;\n"
           "RCP q.y, q.y;\n"
           "MUL q.x, q.x, q.y;\n"
           "MUL q.x, q.x, kc.x;\n"
           "MAD rr, rv, q.x, -ev;\n"
           "TEX t%d, rr, texture[%d], CUBE;\n",
           s - 2, s - 1, s, s - 2, s - 1, s, s, s);
      return;
    case 19:
      // SHADOW2D is accepted only with the ARB_fragment_program_shadow option, which
      // psCompileDescription emits under the same condition that passes this variant.
      Emit(o, "TXP t%d, fragment.texcoord[%d], texture[%d], %s;\n", s, s, s,
           variant == PS_VARIANT_SHADOW ? "SHADOW2D" : "2D");
      return;
    default:
      break;
  }
  Emit(o, "TEX t%d, fragment.texcoord[%d], texture[%d], 2D;\n", s, s, s);
}

// ---------------------------------------------------------------------------------------------
// 5. Compiler: combiner stages and the final combiner
// ---------------------------------------------------------------------------------------------

// Scale and bias of an output word's flags: value = (x + bias) x scale.
void ShiftBias(uint32_t out, float* scale, float* bias) {
  const uint32_t f = out >> 12;
  *bias = (f & PS_COMBINEROUTPUT_BIAS) ? -0.5f : 0.0f;
  // The two bits form one code, not separate flags: 0x30 means one half, not a combination of x2
  // and x4.
  switch (f & 0x30) {
    case 0x10:
      *scale = 2.0f;
      break;
    case 0x20:
      *scale = 4.0f;
      break;
    case 0x30:
      *scale = 0.5f;
      break;
    default:
      *scale = 1.0f;
      break;
  }
}

const char* WritableRegister(uint32_t reg) {
  switch (reg) {
    case PS_REGISTER_V0:
      return "v0";
    case PS_REGISTER_V1:
      return "v1";
    case PS_REGISTER_T0:
      return "t0";
    case PS_REGISTER_T1:
      return "t1";
    case PS_REGISTER_T2:
      return "t2";
    case PS_REGISTER_T3:
      return "t3";
    case PS_REGISTER_R0:
      return "r0";
    case PS_REGISTER_R1:
      return "r1";
    default:
      return nullptr;  // discard, or a register the combiners cannot write
  }
}

// Colour travels in xyz and alpha in w of the same temporaries, so most instructions serve both
// portions at once. Inputs are copied to ia-id before any register is written.
void EmitStage(std::string* o, const uint32_t* psd, int n) {
  const uint32_t ci = psd[PSD_COLOR_IN + n], co = psd[PSD_COLOR_OUT + n];
  const uint32_t ai = psd[PSD_ALPHA_IN + n], ao = psd[PSD_ALPHA_OUT + n];
  Emit(o, "# stage %d\n", n);
  static const char* const kIn[4] = {"ia", "ib", "ic", "id"};
  for (int k = 0; k < 4; ++k) {
    const int shift = 24 - 8 * k;
    EmitInput(o, kIn[k], ".xyz", (ci >> shift) & 0xFF, false, n, false);
    EmitInput(o, kIn[k], ".w", (ai >> shift) & 0xFF, true, n, false);
  }
  const uint32_t cf = co >> 12, af = ao >> 12;
  // Only the colour word's dot flags are consulted. The dot product fills xyz, and w gets its own
  // multiply so that alpha keeps an ordinary product.
  if (cf & PS_COMBINEROUTPUT_AB_DOT_PRODUCT)
    Emit(o, "DP3 ab.xyz, ia, ib;\nMUL ab.w, ia, ib;\n");
  else
    Emit(o, "MUL ab, ia, ib;\n");
  if (cf & PS_COMBINEROUTPUT_CD_DOT_PRODUCT)
    Emit(o, "DP3 cd.xyz, ic, id;\nMUL cd.w, ic, id;\n");
  else
    Emit(o, "MUL cd, ic, id;\n");
  // Mux: C x D where R0 alpha (before this stage) is at least one half, else A x B.
  if ((cf | af) & PS_COMBINEROUTPUT_AB_CD_MUX) Emit(o, "SGE mx, r0.w, kc.z;\n");
  // mx is 0 or 1, so LRP picks cd or ab whole. Colour and alpha choose between mux and sum
  // independently.
  if (cf & PS_COMBINEROUTPUT_AB_CD_MUX)
    Emit(o, "LRP sm.xyz, mx, cd, ab;\n");
  else
    Emit(o, "ADD sm.xyz, ab, cd;\n");
  if (af & PS_COMBINEROUTPUT_AB_CD_MUX)
    Emit(o, "LRP sm.w, mx, cd, ab;\n");
  else
    Emit(o, "ADD sm.w, ab, cd;\n");

  float cs, cb, as, ab;
  ShiftBias(co, &cs, &cb);
  ShiftBias(ao, &as, &ab);
  // One MAD serves both portions; a portion without shift or bias gets scale 1 and bias 0 in it.
  const bool any_shift = cs != 1.0f || cb != 0.0f || as != 1.0f || ab != 0.0f;
  static const char* const kOut[3] = {"cd", "ab", "sm"};
  // Runs after sm is formed, because ab and cd are scaled and clamped in place. The sum thus uses
  // the raw products: 0.75 + 0.75 with bias gives 1, where clamping first would give 0.5.
  for (int k = 0; k < 3; ++k) {
    // Destination nibbles from the bottom are CD, AB and sum, matching kOut. Output 0xC00
    // therefore stores just the sum, in register 12, R0.
    const uint32_t cdst = (co >> (4 * k)) & 15, adst = (ao >> (4 * k)) & 15;
    if (!WritableRegister(cdst) && !WritableRegister(adst)) continue;
    if (any_shift)
      Emit(o, "MAD %s, %s, {%g, %g, %g, %g}, {%g, %g, %g, %g};\n", kOut[k], kOut[k], cs, cs, cs, as, cb * cs, cb * cs,
           cb * cs, ab * as);
    Emit(o, "MIN %s, %s, kc.w;\nMAX %s, %s, -kc.w;\n", kOut[k], kOut[k], kOut[k], kOut[k]);
  }
  // Writes in the order CD, AB, sum: a later one to the same register wins.
  for (int k = 0; k < 3; ++k) {
    const uint32_t cdst = (co >> (4 * k)) & 15, adst = (ao >> (4 * k)) & 15;
    // Separate write masks let the colour and alpha of one result go to different registers.
    if (const char* r = WritableRegister(cdst)) Emit(o, "MOV %s.xyz, %s;\n", r, kOut[k]);
    if (const char* r = WritableRegister(adst)) Emit(o, "MOV %s.w, %s;\n", r, kOut[k]);
  }
}

void EmitFinal(std::string* o, const uint32_t* psd, bool need_ef, bool need_vr) {
  const uint32_t abcd = psd[PSD_FINAL_ABCD], efg = psd[PSD_FINAL_EFG];
  if (abcd == 0 && efg == 0) {
    // No final combiner programmed (the bump presets' descriptions): R0 is the result.
    Emit(o, "MOV_SAT result.color, r0;\n");
    return;
  }
  Emit(o, "# final combiner\n");
  if (need_ef) {
    // Passing false for `final` makes registers 14 and 15 read as zero here, so the E x F product
    // cannot refer to itself or to the V1 + R0 sum.
    EmitInput(o, "ia", "", (efg >> 24) & 0xFF, false, 0, false);
    EmitInput(o, "ib", "", (efg >> 16) & 0xFF, false, 0, false);
    Emit(o, "MUL ef, ia, ib;\nMOV ef.w, kz;\n");
  }
  if (need_vr) {
    Emit(o, "ADD vr, r0, v1;\nMOV vr.w, kz;\n");
    // Flag 0x80 of the EFG word, set in the default, limits the sum to [0, 1] before any input
    // mapping sees it.
    if (efg & 0x80) Emit(o, "MOV_SAT vr, vr;\n");
  }
  static const char* const kIn[4] = {"ia", "ib", "ic", "id"};
  // With the default word 0x130C0305, A is the fog factor, B is R0, C the fog colour and D is V1.
  // A factor of 0.75 gives 0.75 x R0 + 0.25 x fog + V1.
  for (int k = 0; k < 4; ++k) {
    const uint32_t b = (abcd >> (24 - 8 * k)) & 0xFF;
    EmitInput(o, kIn[k], "", b, false, 0, true);
    // Unsigned mappings of clamped registers are in [0, 1] already.
    if ((b & 0xE0) > PS_INPUTMAPPING_UNSIGNED_INVERT || (b & 15) == PS_REGISTER_V1R0_SUM)
      Emit(o, "MOV_SAT %s, %s;\n", kIn[k], kIn[k]);
  }
  // G goes to sm.w before the colour is computed; the xyz masks below keep it intact.
  EmitInput(o, "sm", ".w", (efg >> 8) & 0xFF, true, 0, true);
  Emit(o,
       "LRP sm.xyz, ia, ib, ic;\n"
       "ADD sm.xyz, sm, id;\n"
       "MOV_SAT result.color, sm;\n");
}

}  // namespace

namespace {

// Which registers the stages and the final combiner read, so the program fetches and copies
// only those (fewer instructions make the driver's own compile shorter).
struct Usage {
  // Indexed by register number, 0-15.
  bool reads[16] = {};
  bool ef = false, vr = false;
};

Usage Analyse(const uint32_t* psd, int stages) {
  Usage u;
  // Counts every input byte, even one multiplied by zero, so a register may be copied needlessly
  // but a read one is not missed.
  for (int n = 0; n < stages; ++n)
    for (uint32_t w : {psd[PSD_COLOR_IN + n], psd[PSD_ALPHA_IN + n]})
      for (int k = 0; k < 4; ++k) u.reads[(w >> (8 * k)) & 15] = true;
  const uint32_t abcd = psd[PSD_FINAL_ABCD], efg = psd[PSD_FINAL_EFG];
  // Without a final combiner only R0 is output, and the compiler initialises R0 unconditionally.
  if (abcd == 0 && efg == 0) return u;
  // Kept apart from the stage reads because registers 14 and 15 have a value only in the final
  // combiner; a stage byte naming them reads zero and needs no ef or vr.
  bool fin[16] = {};
  for (int k = 0; k < 4; ++k) fin[(abcd >> (8 * k)) & 15] = true;
  fin[(efg >> 8) & 15] = true;
  u.ef = fin[PS_REGISTER_EF_PROD];
  u.vr = fin[PS_REGISTER_V1R0_SUM];
  // E and F count as reads only when their product is used. This follows the ef and vr tests, so a
  // 14 or 15 in these bytes does not request another computation.
  if (u.ef) fin[(efg >> 24) & 15] = fin[(efg >> 16) & 15] = true;
  if (u.vr) fin[PS_REGISTER_V1] = true;
  for (int r = 0; r < 16; ++r) u.reads[r] = u.reads[r] || fin[r];
  return u;
}

}  // namespace

void psCompileDescription(const uint32_t* psd, PsVariant variant, std::string* out) {
  std::string& o = *out;
  o.clear();
  o.reserve(4096);
  int stages = static_cast<int>(psd[PSD_STAGES] & 15);
  // The field can hold up to 15, but index 8 of one word group is already the start of the next.
  if (stages > kPsMaxCombinerStages) stages = kPsMaxCombinerStages;
  // Without a mode-19 stage the shadow variant yields the same text as the colour one.
  const bool shadow = variant == PS_VARIANT_SHADOW && psHasProjectedStage(psd);
  const Usage use = Analyse(psd, stages);
  Emit(&o, "!!ARBfp1.0\n# %08x\n", psHashDescription(psd));
  if (shadow) Emit(&o, "OPTION ARB_fragment_program_shadow;\n");
  // The order of kc matters to the emitters above: x is 2, y is -1, z is 0.5 and w is 1.
  Emit(&o,
       "PARAM kz = {0, 0, 0, 0};\n"
       "PARAM kc = {2, -1, 0.5, 1};\n"
       "TEMP t0, t1, t2, t3, r0, r1, v0, v1, fogr, ia, ib, ic, id, ab, cd, sm, mx, ef, vr;\n"
       "TEMP nrm, rv, ev, q, rr, bm, bc;\n");
  // Fragment attributes are read-only, while combiner stages may write V0 and V1, so the colours
  // are copied into temporaries.
  if (use.reads[PS_REGISTER_V0]) Emit(&o, "MOV v0, fragment.color.primary;\n");
  if (use.reads[PS_REGISTER_V1]) Emit(&o, "MOV v1, fragment.color.secondary;\n");
  if (use.reads[PS_REGISTER_FOG]) Emit(&o, "MOV fogr, state.fog.color;\nMOV_SAT fogr.w, fragment.fogcoord.x;\n");
  // Ascending order is required: mode 7 reads the previous stage's texel, and modes 12 and 17 read
  // stage 0's.
  for (int s = 0; s < 4; ++s) {
    // A stage without texture matters only where something reads it.
    bool needed = use.reads[PS_REGISTER_T0 + s] || (s < 3 && psTextureModeOf(psd, s + 1) == 7);
    // Modes 12 and 17 on a later stage take their normal from t0, so t0 must be written even when
    // stage 0 has no texture.
    for (int k = 1; k < 4 && s == 0; ++k) needed = needed || psTextureModeOf(psd, k) == 12 || psTextureModeOf(psd, k) == 17;
    if (psTextureModeOf(psd, s) == 0 && !needed) continue;
    EmitTexture(&o, psd, s, shadow ? PS_VARIANT_SHADOW : PS_VARIANT_COLOR);
  }
  Emit(&o, "MOV r0, kz;\n");
  // With mode 0 on stage 0, t0 may not have been written at all, so R0 alpha stays 0.
  if (psTextureModeOf(psd, 0) != 0) Emit(&o, "MOV r0.w, t0.w;\n");
  if (use.reads[PS_REGISTER_R1]) Emit(&o, "MOV r1, kz;\n");
  for (int n = 0; n < stages; ++n) EmitStage(&o, psd, n);
  EmitFinal(&o, psd, use.ef, use.vr);
  Emit(&o, "END\n");
}
