// Writes the vertex programs the renderer loads at start-up: the fixed-function programs
// "fixed_vs%03d.vp" (one per key of the combination table), the preset programs and
// "vs_shadow.vp", as NV vertex-program text, into the folder given as the only argument.
//
// Sections:
//   1. what the programs read and the choices made where the key leaves it open
//   2. program text builder
//   3. fixed-function programs (position, normal, lighting, colour, texture coordinates, fog)
//   4. preset and shadow programs
//   5. main: write, check size and grammar
//
// Every file is checked before it is written: it must stay below 8191 bytes (the loader reads no
// more) and the NV translation must accept it (at most 128 instructions, one attribute and one
// parameter register per instruction, 12 temporaries). Any failure stops the build.

// ---------------------------------------------------------------------------------------------
// 1. Inputs, registers and choices
// ---------------------------------------------------------------------------------------------
//
// Vertex attributes, as the draw queue binds the declaration registers: v[0] position, v[1] blend
// weights, v[2] normal, v[3] diffuse colour (R, G, B, A), v[4] specular colour, texture sets 0-3
// in v[8]-v[11]; the second key shape of a morph: position v[13], normal v[14], colour v[15],
// texture sets 0-3 in v[5], v[6], v[7] and v[12].
//
// Constant registers: see render/vs_const.h. Matrices are transposed (one register per column),
// so a point is transformed with DPH (its w taken as 1) and a direction with DP3.
//
// Choices the key leaves to us (each is one decision for all programs):
//  - Lighting follows the fixed-function model: colour = emissive + material ambient x ambient +
//    material diffuse x sum(light diffuse x max(N.L, 0) x attenuation x spot), where ambient is the
//    hemisphere term c127 + c126 x N.y plus each local light's ambient x attenuation x spot. All
//    lighting is done in object space (the light vectors and the eye arrive there already).
//  - The primary colour's rgb is multiplied by c116 (1, or 0.5 while stage 0 doubles the modulate);
//    its alpha is the material diffuse alpha. Specular goes to the secondary colour unscaled.
//  - Specular: light specular x material specular x (N.H)^power with the half vector of the light
//    direction and the direction to the eye (a local viewer), computed with LIT, so it is zero
//    where N.L <= 0. Lambert programs write a black secondary colour.
//  - Diffuse source "material" reads c118; "vertex" the vertex colour; "tweening" the two key
//    shapes' colours blended by c107. The ambient material colour is always c119 and emissive c120.
//  - DOUBLE lighting is one-sided. TWOSIDE lighting also writes the back colours (N negated in
//    every N.L and N.H); the hemisphere ambient follows the front normal on both sides. The draw
//    path enables two-sided vertex-program colours.
//  - Lights: every program uses the directional light (slot 0, always set) and the hemisphere. The
//    head-light effect adds spot lights 0 and 1 (diffuse and ambient only: their specular would
//    not fit the instruction budget beside the sun's and is not missed on a road surface). NIGHT0
//    adds point light 0, NIGHT1 point lights 0 and 1 (the table asks for neither). A local light
//    beyond its range contributes nothing: a light switched off carries range 0.
//  - Spot cone: s = clamp(rho x c.x + c.y, 0, 1) ^ falloff, rho the cosine between the spot
//    direction and the direction from the light to the vertex.
//  - Blending: n matrices with n - 1 weights from v[1], the last weight 1 - the others; matrix 0 is
//    the world itself (identity in object space), matrices 1 to 3 are c28, c32, c36. Normals are
//    blended with the same weights and renormalised.
//  - Tweening: position, normal, colour and tweened texture sets = first shape x c107.x + second
//    shape x c107.y.
//  - Texture coordinates: INDEXn copies set n (with a transform count, the set times the stage's
//    matrix); NORMAL = (N, 1) x the stage matrix (the matrix already holds world x view);
//    POSITION = (P, 1) x the stage matrix; REFLECTION = (R, 1) x the stage matrix, R = 2 (N.V) N - V,
//    V the unit vector to the eye; FRESNEL = the same reflection in x, y, z and in w the factor
//    b x (1 - |N.V|) ^ a + c from c109 = (b, -, c, a).
//  - c110 (cube-map model constants) is read by the environment-sky preset only.
//  - Stage 2 without a unit of its own carries the cloud cover: (P, 1) x c20-c23 in x and y.
//  - Scene effects shadow receiver and head lights: stage 3 = (P, 1) x c24-c27, all four
//    coordinates (the matrices are projective).
//  - Fog is computed here because fixed fog is not applied under a fragment program: the distance
//    is the clip-space w (the eye depth under a perspective projection); the factor
//    f = c213 . (1, 2^(-log2e density d), 2^(-log2e (density d)^2), clamp((d - end) x c214.w, 0, 1))
//    goes to the fog coordinate, 1 meaning no fog. c215.x holds -log2(e) (written at start-up).

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gl/nv_vp.h"
#include "render/vs_combo.h"

namespace {

constexpr size_t kMaxProgramBytes = 8191;

// ---------------------------------------------------------------------------------------------
// 2. Builder
// ---------------------------------------------------------------------------------------------

struct Prog {
  std::string text;
  int count = 0;

  explicit Prog(const std::string& header) { text = "!!VP1.1\n" + header; }
  void Note(const std::string& s) { text += "# " + s + "\n"; }
  void Op(const std::string& s) {
    text += s + ";\n";
    ++count;
  }
  std::string End() { return text + "END\n"; }
};

std::string C(int n) { return "c[" + std::to_string(n) + "]"; }
std::string V(int n) { return "v[" + std::to_string(n) + "]"; }

const int kTweenTexAttrib[4] = {5, 6, 7, 12};

// ---------------------------------------------------------------------------------------------
// 3. Fixed-function programs
// ---------------------------------------------------------------------------------------------
//
// Temporaries: R0 position, R1 normal, R2 front diffuse sum, R3 ambient sum, R4 front specular
// sum, R5 unit vector to the eye, R6 per-light factors, R7 back diffuse sum, R8 light or half
// vector, R9 and R10 scratch, R11 back specular sum.

void Position(Prog& p, const VsComboUnits& u) {
  if (u.position == VSUPO_TWEENING) {
    p.Note("position and normal: two key shapes weighted by c107");
    p.Op("MUL R0, v[0], c[107].x");
    p.Op("MAD R0, v[13], c[107].y, R0");
    p.Op("MUL R1, v[2], c[107].x");
    p.Op("MAD R1, v[14], c[107].y, R1");
    p.Op("DP3 R1.w, R1, R1");
    p.Op("RSQ R1.w, R1.w");
    p.Op("MUL R1.xyz, R1, R1.w");
    return;
  }
  if (u.position >= VSUPO_BLEND2 && u.position <= VSUPO_BLEND4) {
    const int n = static_cast<int>(u.position);  // matrices: 2, 3 or 4
    const char* comp = "xyzw";
    p.Note("vertex blend of " + std::to_string(n) + " matrices");
    p.Op("MOV R8, v[1]");
    const std::string last = std::string("R8.") + comp[n - 1];
    if (n == 2) {
      p.Op("ADD R8.y, c[212].x, -R8.x");
    } else if (n == 3) {
      p.Op("ADD R9.x, R8.x, R8.y");
      p.Op("ADD R8.z, c[212].x, -R9.x");
    } else {
      p.Op("DP3 R9.x, R8, c[212]");
      p.Op("ADD R8.w, c[212].x, -R9.x");
    }
    p.Op("MUL R0.xyz, v[0], R8.x");
    p.Op("MUL R1.xyz, v[2], R8.x");
    for (int i = 1; i < n; ++i) {
      const int m = 28 + 4 * (i - 1);
      const std::string w = std::string("R8.") + comp[i];
      p.Op("DPH R6.x, v[0], " + C(m));
      p.Op("DPH R6.y, v[0], " + C(m + 1));
      p.Op("DPH R6.z, v[0], " + C(m + 2));
      p.Op("MAD R0.xyz, R6, " + w + ", R0");
      p.Op("DP3 R6.x, v[2], " + C(m));
      p.Op("DP3 R6.y, v[2], " + C(m + 1));
      p.Op("DP3 R6.z, v[2], " + C(m + 2));
      p.Op("MAD R1.xyz, R6, " + w + ", R1");
    }
    p.Op("DP3 R1.w, R1, R1");
    p.Op("RSQ R1.w, R1.w");
    p.Op("MUL R1.xyz, R1, R1.w");
    return;
  }
  p.Note("position and unit normal");
  p.Op("MOV R0, v[0]");
  p.Op("DP3 R1.w, v[2], v[2]");
  p.Op("RSQ R1.w, R1.w");
  p.Op("MUL R1.xyz, v[2], R1.w");
}

bool NeedsEye(const VsComboUnits& u, bool specular) {
  if (specular) return true;
  for (int s = 0; s < 3; ++s)
    if (u.coords[s] == VSUTC_REFLECTION || u.coords[s] == VSUTC_FRESNEL) return true;
  return false;
}

// Specular of one light: R8 holds the unit vector to the light, R6.x/.y the front/back N.L
// (already scaled by the light's attenuation), `atten` the attenuation factor or "".
void Specular(Prog& p, int spec_reg, bool twoside, const std::string& atten) {
  p.Op("ADD R8, R8, R5");
  p.Op("DP3 R8.w, R8, R8");
  p.Op("RSQ R8.w, R8.w");
  p.Op("MUL R8.xyz, R8, R8.w");
  p.Op("DP3 R9.y, R1, R8");
  p.Op("MOV R9.x, R6.x");
  p.Op("MOV R9.w, " + C(spec_reg) + ".w");
  p.Op("LIT R10, R9");
  if (!atten.empty()) p.Op("MUL R10.z, R10.z, " + atten);
  p.Op("MAD R4, R10.z, " + C(spec_reg) + ", R4");
  if (twoside) {
    p.Op("ADD R9.y, c[210].x, -R9.y");
    p.Op("MOV R9.x, R6.y");
    p.Op("LIT R10, R9");
    if (!atten.empty()) p.Op("MUL R10.z, R10.z, " + atten);
    p.Op("MAD R11, R10.z, " + C(spec_reg) + ", R11");
  }
}

// A spot or point light of slot `slot` (1-4).
void LocalLight(Prog& p, int slot, bool spot, bool twoside) {
  p.Note(std::string(spot ? "spot" : "point") + " light, slot " + std::to_string(slot));
  const int pos = 139 + slot, att = 143 + slot, cone = 147 + slot, dir = 137 + slot;
  p.Op("ADD R8, " + C(pos) + ", -R0");
  p.Op("DP3 R8.w, R8, R8");
  p.Op("RSQ R9.w, R8.w");
  p.Op("MUL R8.xyz, R8, R9.w");
  p.Op("DST R9, R8.w, R9.w");  // (1, d, d^2, 1/d)
  p.Op("DP3 R6.z, R9, " + C(att));
  p.Op("RCP R6.z, R6.z");
  p.Op("SLT R6.w, R9.y, " + C(att) + ".w");
  p.Op("MUL R6.z, R6.z, R6.w");
  if (spot) {
    p.Op("DP3 R6.w, R8, -" + C(dir));
    p.Op("MAD R9.y, R6.w, " + C(cone) + ".x, " + C(cone) + ".y");
    p.Op("MIN R9.y, R9.y, c[212].x");
    p.Op("MOV R9.w, " + C(cone) + ".z");
    p.Op("LIT R9, R9");  // R9.x is 1 from DST: z = max(s, 0) ^ falloff
    p.Op("MUL R6.z, R6.z, R9.z");
  }
  p.Op("DP3 R6.x, R1, R8");
  if (twoside) p.Op("ADD R6.y, c[210].x, -R6.x");
  p.Op("MAX R6.xy, R6, c[210].x");
  p.Op("MAD R3, R6.z, " + C(127 + slot) + ", R3");
  p.Op("MUL R6.xy, R6, R6.z");
  p.Op("MAD R2, R6.x, " + C(121 + slot) + ", R2");
  if (twoside) p.Op("MAD R7, R6.y, " + C(121 + slot) + ", R7");
}

void Lighting(Prog& p, const VsComboUnits& u) {
  const uint32_t lt = u.lighting;
  const bool specular = lt == VSULT_DOUBLE_SPECULAR || lt == VSULT_TWOSIDE_SPECULAR ||
                        lt == VSULT_DOUBLE_SPECULAR_NIGHT0 || lt == VSULT_DOUBLE_SPECULAR_NIGHT1;
  const bool twoside = lt == VSULT_TWOSIDE_LAMBERT || lt == VSULT_TWOSIDE_SPECULAR;

  if (NeedsEye(u, specular)) {
    p.Note("unit vector to the eye");
    p.Op("ADD R5, c[117], -R0");
    p.Op("DP3 R5.w, R5, R5");
    p.Op("RSQ R5.w, R5.w");
    p.Op("MUL R5.xyz, R5, R5.w");
  }
  p.Note("hemisphere ambient");
  p.Op("MUL R3, R1.y, c[126]");
  p.Op("ADD R3, R3, c[127]");
  p.Note("directional light");
  p.Op("DP3 R6.x, R1, -c[137]");
  if (twoside) p.Op("ADD R6.y, c[210].x, -R6.x");
  p.Op("MAX R6.xy, R6, c[210].x");
  p.Op("MUL R2, R6.x, c[121]");
  if (twoside) p.Op("MUL R7, R6.y, c[121]");
  if (specular) {
    p.Op("MOV R4, c[210]");
    if (twoside) p.Op("MOV R11, c[210]");
    p.Op("MOV R8, -c[137]");
    Specular(p, 132, twoside, "");
  }
  if (u.effect == VSUE3_HEADLIGHT) {
    LocalLight(p, 1, true, twoside);
    LocalLight(p, 2, true, twoside);
  }
  if (lt >= VSULT_DOUBLE_LAMBERT_NIGHT0) LocalLight(p, 3, false, false);
  if (lt >= VSULT_DOUBLE_LAMBERT_NIGHT1) LocalLight(p, 4, false, false);

  p.Note("colours");
  std::string md;
  if (u.diffuse == VSUDI_VERTEX) {
    md = "v[3]";
  } else if (u.diffuse == VSUDI_TWEENING) {
    p.Op("MUL R10, v[3], c[107].x");
    p.Op("MAD R10, v[15], c[107].y, R10");
    md = "R10";
  } else {
    md = "c[118]";
  }
  p.Op("MUL R3, R3, c[119]");
  p.Op("ADD R3, R3, c[120]");
  p.Op("MAD R9, R2, " + md + ", R3");
  p.Op("MUL o[COL0].xyz, R9, c[116]");
  p.Op("MOV o[COL0].w, " + md + ".w");
  if (twoside) {
    p.Op("MAD R9, R7, " + md + ", R3");
    p.Op("MUL o[BFC0].xyz, R9, c[116]");
    p.Op("MOV o[BFC0].w, " + md + ".w");
  }
  if (specular) {
    p.Op("MOV o[COL1], R4");
    if (twoside) p.Op("MOV o[BFC1], R11");
  } else {
    p.Op("MOV o[COL1], c[210]");
    if (twoside) p.Op("MOV o[BFC1], c[210]");
  }
}

const char* kComp = "xyzw";

// `count` components of (src, 1) x the four registers from `reg`; the rest (0, 1) like a set.
void TransformTo(Prog& p, const std::string& out, const std::string& src, int reg, int count) {
  for (int i = 0; i < count; ++i) p.Op("DPH " + out + "." + kComp[i] + ", " + src + ", " + C(reg + i));
  if (count == 2) p.Op("MOV " + out + ".zw, c[100]");
  if (count == 3) p.Op("MOV " + out + ".w, c[212]");
}

int CountOf(uint32_t transform, int fallback) {
  switch (transform) {
    case VSUTT_COUNT2: return 2;
    case VSUTT_COUNT3: return 3;
    case VSUTT_COUNT4: return 4;
    default: return fallback;
  }
}

void TexCoords(Prog& p, const VsComboUnits& u) {
  for (int s = 0; s < 3; ++s) {
    const uint32_t c = u.coords[s];
    const std::string out = "o[TEX" + std::to_string(s) + "]";
    const int reg = 12 + 4 * s;
    if (c == VSUTC_NULL) {
      if (s == 2) {
        p.Note("stage 2: cloud cover, camera-space position");
        TransformTo(p, out, "R0", reg, 2);
      }
      continue;
    }
    p.Note(std::string("stage ") + std::to_string(s) + ": " + vsTexCoordName(c));
    if (c >= VSUTC_INDEX0 && c <= VSUTC_INDEX3_TWEENING) {
      const bool tween = c >= VSUTC_INDEX0_TWEENING;
      const int set = static_cast<int>(tween ? c - VSUTC_INDEX0_TWEENING : c - VSUTC_INDEX0);
      std::string src = V(8 + set);
      if (tween) {
        p.Op("MUL R9, " + src + ", c[107].x");
        p.Op("MAD R9, " + V(kTweenTexAttrib[set]) + ", c[107].y, R9");
        src = "R9";
      }
      if (u.transform[s] == VSUTT_NULL) {
        p.Op("MOV " + out + ", " + src);
      } else {
        // A set is (u, v, 0, 1) before its transform: its row 3 is the translation.
        if (!tween) p.Op("MOV R9, " + src);
        p.Op("MOV R9.zw, c[100]");
        for (int i = 0; i < CountOf(u.transform[s], 2); ++i)
          p.Op("DP4 " + out + "." + kComp[i] + ", R9, " + C(reg + i));
      }
    } else if (c == VSUTC_NORMAL) {
      TransformTo(p, out, "R1", reg, CountOf(u.transform[s], 2));
    } else if (c == VSUTC_POSITION) {
      TransformTo(p, out, "R0", reg, CountOf(u.transform[s], 4));
    } else if (c == VSUTC_REFLECTION || c == VSUTC_FRESNEL) {
      p.Op("DP3 R9.w, R1, R5");
      p.Op("ADD R9.w, R9.w, R9.w");
      p.Op("MAD R9.xyz, R1, R9.w, -R5");
      const int n = CountOf(u.transform[s], 3);
      for (int i = 0; i < n && i < 3; ++i) p.Op("DPH " + out + "." + kComp[i] + ", R9, " + C(reg + i));
      if (c == VSUTC_FRESNEL) {
        p.Op("DP3 R10.y, R1, R5");
        p.Op("ABS R10.y, R10.y");
        p.Op("ADD R10.y, c[212].x, -R10.y");
        p.Op("MOV R10.x, c[212].x");
        p.Op("MOV R10.w, c[109].w");
        p.Op("LIT R10, R10");
        p.Op("MAD " + out + ".w, R10.z, c[109].x, c[109].z");
      } else if (n == 4) {
        p.Op("DPH " + out + ".w, R9, " + C(reg + 3));
      } else {
        p.Op("MOV " + out + ".w, c[212]");
      }
    }
  }
  if (u.effect == VSUE3_RENDERSHADOW || u.effect == VSUE3_HEADLIGHT) {
    p.Note(u.effect == VSUE3_RENDERSHADOW ? "stage 3: shadow map, projective" : "stage 3: head-light pattern, projective");
    TransformTo(p, "o[TEX3]", "R0", 24, 4);
  }
}

void PositionOut(Prog& p) {
  p.Note("clip position");
  for (int i = 0; i < 4; ++i) p.Op(std::string("DPH o[HPOS].") + kComp[i] + ", R0, " + C(8 + i));
}

// Fog factor from the clip-space w of R0 (R9, R10 free).
void Fog(Prog& p) {
  p.Note("fog factor");
  p.Op("DPH R9.w, R0, c[11]");
  p.Op("MUL R9.x, R9.w, c[214].x");
  p.Op("MUL R9.y, R9.x, R9.x");
  p.Op("MUL R9.xy, R9, c[215].x");
  p.Op("EXP R10.z, R9.x");  // z of EXP is 2^x
  p.Op("MOV R10.y, R10.z");
  p.Op("EXP R10.z, R9.y");
  p.Op("ADD R10.w, R9.w, c[214].z");
  p.Op("MUL R10.w, R10.w, c[214].w");
  p.Op("MAX R10.w, R10.w, c[210].x");
  p.Op("MIN R10.w, R10.w, c[212].x");
  p.Op("MOV R10.x, c[212].x");
  p.Op("DP4 o[FOGC].x, R10, c[213]");
}

std::string FixedProgram(int index, VsCombine key, int* instructions) {
  const VsComboUnits u = vsUnpackCombine(key);
  char head[1100];
  char units[1024];
  vsVertexShaderCodeToString(key, units, sizeof(units));
  std::snprintf(head, sizeof(head), "# fixed_vs%03d: %08x\n# %s\n", index, key, units);
  Prog p(head);
  Position(p, u);
  PositionOut(p);
  Lighting(p, u);
  TexCoords(p, u);
  Fog(p);
  *instructions = p.count;
  return p.End();
}

// ---------------------------------------------------------------------------------------------
// 4. Presets and the shadow program
// ---------------------------------------------------------------------------------------------

struct Preset {
  const char* name;
  std::string text;
};

void BasicPosition(Prog& p) {
  p.Op("MOV R0, v[0]");
  PositionOut(p);
}

void NoFogNoSecondary(Prog& p) {
  p.Op("MOV o[COL1], c[210]");
  p.Op("MOV o[FOGC].x, c[212].x");
}

// Bump programs: position, unit normal v[2], sets 0 and 1 in v[8]/v[9], tangent v[10]; stage 2
// gets the direction to the sun and stage 3 the half vector, both in tangent space, for the
// normalisation cube map; the colour carries the material diffuse.
std::string BumpProgram(const char* name, bool cube) {
  Prog p(std::string("# ") + name + "\n");
  BasicPosition(p);
  p.Op("MOV R1, v[2]");
  p.Op("MOV R2, v[10]");
  p.Op("MUL R3, R1.zxyw, R2.yzxw");
  p.Op("MAD R3, R1.yzxw, R2.zxyw, -R3");  // binormal = N x T
  p.Op("MOV R4, -c[137]");
  p.Op("DP3 o[TEX2].x, R2, R4");
  p.Op("DP3 o[TEX2].y, R3, R4");
  p.Op("DP3 o[TEX2].z, R1, R4");
  p.Op("ADD R5, c[117], -R0");
  p.Op("DP3 R5.w, R5, R5");
  p.Op("RSQ R5.w, R5.w");
  p.Op("MAD R5, R5, R5.w, R4");
  p.Op("DP3 o[TEX3].x, R2, R5");
  p.Op("DP3 o[TEX3].y, R3, R5");
  p.Op("DP3 o[TEX3].z, R1, R5");
  p.Op("MOV o[TEX0], v[8]");
  if (cube) {
    // Reflection for the cube map through stage 1's matrix.
    p.Op("ADD R6, c[117], -R0");
    p.Op("DP3 R6.w, R6, R6");
    p.Op("RSQ R6.w, R6.w");
    p.Op("MUL R6.xyz, R6, R6.w");
    p.Op("DP3 R7.w, R1, R6");
    p.Op("ADD R7.w, R7.w, R7.w");
    p.Op("MAD R7.xyz, R1, R7.w, -R6");
    p.Op("DPH o[TEX1].x, R7, c[16]");
    p.Op("DPH o[TEX1].y, R7, c[17]");
    p.Op("DPH o[TEX1].z, R7, c[18]");
  } else {
    p.Op("MOV o[TEX1], v[9]");
  }
  p.Op("MOV o[COL0], c[118]");
  Fog(p);
  p.Op("MOV o[COL1], c[210]");
  return p.End();
}

std::string SimplePreset(const char* name, const char* colour, bool tween, bool cube_coords) {
  Prog p(std::string("# ") + name + "\n");
  if (tween) {
    p.Op("MUL R0, v[0], c[107].x");
    p.Op("MAD R0, v[13], c[107].y, R0");
    PositionOut(p);
    p.Op("MUL R1, v[3], c[107].x");
    p.Op("MAD o[COL0], v[15], c[107].y, R1");
    p.Op("MUL R2, v[8], c[107].x");
    p.Op("MAD o[TEX0], v[5], c[107].y, R2");
  } else {
    BasicPosition(p);
    p.Op(std::string("MOV o[COL0], ") + colour);
    if (cube_coords) p.Op("MOV o[TEX0], v[0]");
    else p.Op("MOV o[TEX0], v[8]");
  }
  NoFogNoSecondary(p);
  return p.End();
}

std::string EnvSkyPreset() {
  Prog p("# vs_envsky: the sky for the cube map, material diffuse x c110\n");
  BasicPosition(p);
  p.Op("MOV R1, c[118]");
  p.Op("MUL o[COL0], R1, c[110]");
  p.Op("MOV o[TEX0], v[8]");
  NoFogNoSecondary(p);
  return p.End();
}

std::string ShadowProgram() {
  Prog p("# vs_shadow: shadow-volume quads, world positions times world x view x projection\n");
  BasicPosition(p);
  p.Op("MOV o[COL0], c[100]");
  return p.End();
}

std::vector<Preset> Presets() {
  std::vector<Preset> v;
  v.push_back({"vs_bumpdotmap.vp", BumpProgram("vs_bumpdotmap", false)});
  v.push_back({"vs_bumpcubemap.vp", BumpProgram("vs_bumpcubemap", true)});
  v.push_back({"vs_sky.vp", SimplePreset("vs_sky: material colour, set 0", "c[118]", false, false)});
  v.push_back({"vs_cloud_mcol.vp", SimplePreset("vs_cloud_mcol: material colour, set 0", "c[118]", false, false)});
  v.push_back({"vs_cloud_vcol.vp", SimplePreset("vs_cloud_vcol: vertex colour, set 0", "v[3]", false, false)});
  v.push_back({"vs_cloud_tweening.vp", SimplePreset("vs_cloud_tweening: two key shapes", "v[3]", true, false)});
  v.push_back({"vs_speed_plane.vp", SimplePreset("vs_speed_plane: vertex colour, set 0", "v[3]", false, false)});
  v.push_back({"vs_speed_cube.vp", SimplePreset("vs_speed_cube: vertex colour, position as cube coordinates", "v[3]", false, true)});
  v.push_back({"vs_envsky.vp", EnvSkyPreset()});
  for (int i = 0; i < 4; ++i) {
    std::string name = "vs_test" + std::to_string(i);
    v.push_back({nullptr, SimplePreset((name + ": vertex colour, set 0").c_str(), "v[3]", false, false)});
    v.back().name = i == 0 ? "vs_test0.vp" : i == 1 ? "vs_test1.vp" : i == 2 ? "vs_test2.vp" : "vs_test3.vp";
  }
  v.push_back({"vs_shadow.vp", ShadowProgram()});
  return v;
}

// ---------------------------------------------------------------------------------------------
// 5. Main
// ---------------------------------------------------------------------------------------------

bool Check(const std::string& name, const std::string& text) {
  if (text.size() >= kMaxProgramBytes) {
    std::fprintf(stderr, "shadergen: %s is %zu bytes (the loader reads %zu)\n", name.c_str(), text.size(),
                 kMaxProgramBytes);
    return false;
  }
  nvvp::Tracking none;
  nvvp::Result r = nvvp::Translate(text.data(), text.size(), none);
  if (!r.ok) {
    std::fprintf(stderr, "shadergen: %s refused: %s\n", name.c_str(), r.error.c_str());
    return false;
  }
  return true;
}

bool Write(const std::string& dir, const std::string& name, const std::string& text) {
  const std::string path = dir + "/" + name;
  // Unchanged files are left alone, so a rebuild does not touch what tests may be reading.
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    std::string old;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), in)) > 0) old.append(buf, n);
    std::fclose(in);
    if (old == text) return true;
  }
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "shadergen: cannot write %s\n", tmp.c_str());
    return false;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "shadergen: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

void MakeDirs(const std::string& dir) {
  for (size_t i = 1; i <= dir.size(); ++i)
    if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0755);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: shadergen <output folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  MakeDirs(dir);
  bool ok = true;
  int most = 0;
  for (int i = 0; i < kVsFixedProgramCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "fixed_vs%03d.vp", i);
    int count = 0;
    const std::string text = FixedProgram(i, pre_registration_tbl[i], &count);
    if (count > most) most = count;
    if (!Check(name, text) || !Write(dir, name, text)) ok = false;
  }
  for (const Preset& p : Presets())
    if (!Check(p.name, p.text) || !Write(dir, p.name, p.text)) ok = false;
  if (!ok) return 1;
  std::printf("shadergen: %d fixed programs (at most %d instructions) and the presets in %s\n",
              kVsFixedProgramCount, most, dir.c_str());
  return 0;
}
