// Vertex-program combinations: the 32-bit key of a fixed-function combination, the table of the
// precompiled programs, key derivation from a vertex format and a material, and the lookup.
//
// Sections:
//   1. key units and packing
//   2. the program table
//   3. derivation and lookup
//
// This header is also read by the program generator (tools/shadergen), so it needs nothing but
// the standard integer types.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// 1. Key units
// ---------------------------------------------------------------------------------------------

typedef uint32_t VsCombine;

enum : uint32_t {
  VSUPO_BASIS = 0,
  VSUPO_TWEENING = 1,
  VSUPO_BLEND2 = 2,
  VSUPO_BLEND3 = 3,
  VSUPO_BLEND4 = 4,
};

enum : uint32_t {
  VSUDI_MATERIAL = 0,
  VSUDI_VERTEX = 1,
  VSUDI_TWEENING = 2,
};

enum : uint32_t {
  VSULT_DOUBLE_LAMBERT = 0,
  VSULT_DOUBLE_SPECULAR = 1,
  VSULT_TWOSIDE_LAMBERT = 2,
  VSULT_TWOSIDE_SPECULAR = 3,
  VSULT_DOUBLE_LAMBERT_NIGHT0 = 4,
  VSULT_DOUBLE_SPECULAR_NIGHT0 = 5,
  VSULT_DOUBLE_LAMBERT_NIGHT1 = 6,
  VSULT_DOUBLE_SPECULAR_NIGHT1 = 7,
};

enum : uint32_t {
  VSUTC_NULL = 0,
  VSUTC_INDEX0 = 1,
  VSUTC_INDEX1 = 2,
  VSUTC_INDEX2 = 3,
  VSUTC_INDEX3 = 4,
  VSUTC_INDEX0_TWEENING = 5,
  VSUTC_INDEX1_TWEENING = 6,
  VSUTC_INDEX2_TWEENING = 7,
  VSUTC_INDEX3_TWEENING = 8,
  VSUTC_NORMAL = 9,
  VSUTC_POSITION = 10,
  VSUTC_REFLECTION = 11,
  VSUTC_FRESNEL = 12,
};

enum : uint32_t {
  VSUTT_NULL = 0,
  VSUTT_COUNT2 = 1,
  VSUTT_COUNT3 = 2,
  VSUTT_COUNT4 = 3,
};

enum : uint32_t {
  VSUE3_NULL = 0,
  VSUE3_RENDERSHADOW = 1,
  VSUE3_HEADLIGHT = 2,
};

// The units of one key.
struct VsComboUnits {
  uint32_t position;
  uint32_t diffuse;
  uint32_t lighting;
  uint32_t coords[3];
  uint32_t transform[3];
  uint32_t effect;
};

constexpr int kVsTexCoordShift[3] = {9, 15, 21};
constexpr int kVsTexTransformShift[3] = {13, 19, 25};

inline VsComboUnits vsUnpackCombine(VsCombine key) {
  VsComboUnits u;
  u.position = key & 7;
  u.diffuse = (key >> 3) & 3;
  u.lighting = (key >> 5) & 15;
  for (int s = 0; s < 3; ++s) {
    u.coords[s] = (key >> kVsTexCoordShift[s]) & 15;
    u.transform[s] = (key >> kVsTexTransformShift[s]) & 3;
  }
  u.effect = (key >> 27) & 3;
  return u;
}

inline VsCombine vsPackCombine(const VsComboUnits& u) {
  VsCombine key = (u.position & 7) | ((u.diffuse & 3) << 3) | ((u.lighting & 15) << 5) | ((u.effect & 3) << 27);
  for (int s = 0; s < 3; ++s) {
    key |= (u.coords[s] & 15) << kVsTexCoordShift[s];
    key |= (u.transform[s] & 3) << kVsTexTransformShift[s];
  }
  return key;
}

// ---------------------------------------------------------------------------------------------
// 2. The program table: program file "fixed_vs%03d.vp" number i implements key i. The first 264
//    keys are the combinations the board's data sets ask for; the entries after them are those
//    that this machine's data sets add (keep it so: a key missing here draws with another pair's
//    program, and the model viewer's "vs_table.txt" lists the keys the sets ask for).
// ---------------------------------------------------------------------------------------------

constexpr int kVsFixedProgramCount = 267;
extern const VsCombine pre_registration_tbl[kVsFixedProgramCount];

// Unit names as the not-found message prints them; "?" for a value outside the naming.
const char* vsPositionName(uint32_t v);
const char* vsDiffuseName(uint32_t v);
const char* vsLightingName(uint32_t v);
const char* vsTexCoordName(uint32_t v);
const char* vsTexTransformName(uint32_t v);
const char* vsEffectName(uint32_t v);

// "{ pos, diffuse, lighting, tc0, tt0, tc1, tt1, tc2, tt2, effect }," into buf (at most size
// bytes, always terminated). Returns buf.
char* vsVertexShaderCodeToString(VsCombine key, char* buf, int size);

// ---------------------------------------------------------------------------------------------
// 3. Derivation and lookup (the renderer only)
// ---------------------------------------------------------------------------------------------

struct VtxFormatList;
struct MaterialList;
struct MatTexInfo;

VsCombine vsDecideShaderCombination(const VtxFormatList* format, const MaterialList* material);
// Coordinate unit in *coords, transform unit in *transform.
void vsDecideShaderTexSub(uint32_t shader_type, const MatTexInfo* texinfo, uint32_t* coords,
                          uint32_t* transform);

// Loads the table's programs from "./shader/vs/fixed_vs%03d.vp", draws their warm-up; returns 1.
// While the warm-ups are held (render/warmup_target.h) it only notes that it was called, and
// vsPreCombineHeldShader does the loading later, at most `most` programs a call from where the
// last stopped, their warm-up joining the held ones once the last is loaded; it returns the
// programs loaded (0 once all are).
int vsPreCombineShader();
int vsPreCombineHeldShader(int most = 1 << 30);
// The program of a key; a key without a program of its own gets the program of key 0x08000200
// (reported once).
uint32_t getFixedVSHandle(VsCombine key);
void vsReleasePreCombineShader();
// Second warm-up: every fixed program draws a teapot.
void preloadVertexShader();
