// Vertex-program combinations: key derivation, the program map and its warm-ups.
//
// Sections:
//   1. key derivation
//   2. the program map
//   3. teapot warm-up
#include "render/vs_combo.h"

#include <GL/glu.h>
#include <GL/glut.h>

#include <cstdio>
#include <map>
#include <set>

#include "platform/gl/nvgl.h"
#include "render/glVertexShader.h"
#include "render/vs_select.h"
#include "render/warmup_target.h"
#include "render/xmt_format.h"

// ---------------------------------------------------------------------------------------------
// 1. Key derivation
// ---------------------------------------------------------------------------------------------

void vsDecideShaderTexSub(uint32_t shader_type, const MatTexInfo* texinfo, uint32_t* coords, uint32_t* transform) {
  *coords = VSUTC_NULL;
  *transform = VSUTT_NULL;
  if (!texinfo || texinfo->index < 0) return;
  const uint32_t f = texinfo->attrib.flags;
  if (f & (M_TA_ENVMAP_LIGHTING | M_TA_ENVMAP_SPHERE | M_TA_ENVMAP_CUBE | M_TA_FRESNEL)) {
    if (f & M_TA_FRESNEL) {
      *coords = VSUTC_FRESNEL;
      *transform = VSUTT_COUNT3;
    } else if (f & (M_TA_ENVMAP_LIGHTING | M_TA_ENVMAP_CUBE)) {
      *coords = VSUTC_REFLECTION;
      *transform = VSUTT_COUNT3;
    } else {
      *coords = VSUTC_NORMAL;
      *transform = VSUTT_COUNT2;
    }
    return;
  }
  const uint32_t ci = texinfo->attrib.coord_index;
  uint32_t c = ci <= 3 ? VSUTC_INDEX0 + ci : VSUTC_INDEX0;
  if (shader_type == VSTYPE_TWEENING) c += 4;
  *coords = c;
}

VsCombine vsDecideShaderCombination(const VtxFormatList* format, const MaterialList* material) {
  VsComboUnits u = {};
  const uint32_t fvf = format->vertex_format;
  const bool tweening = format->vertex_shader_type == VSTYPE_TWEENING;
  if (tweening) {
    u.position = VSUPO_TWEENING;
  } else {
    switch (fvf & D3DFVF_POSITION_MASK) {
      case D3DFVF_XYZB1: u.position = VSUPO_BLEND2; break;
      case D3DFVF_XYZB2: u.position = VSUPO_BLEND3; break;
      case D3DFVF_XYZB3: u.position = VSUPO_BLEND4; break;
      default: u.position = VSUPO_BASIS; break;
    }
  }
  if (fvf & D3DFVF_DIFFUSE) u.diffuse = tweening ? VSUDI_TWEENING : VSUDI_VERTEX;

  uint32_t tex_or = 0;
  for (const MatTexInfo& t : material->texture) tex_or |= t.attrib.word;
  bool specular = (material->attrib.flags & M_MA_SPECULAR) || (tex_or & M_TA_SPECULARMAP);
  if ((tex_or & M_TA_FRESNEL) && material->attrib.ftype == 3) specular = false;
  if (material->attrib.flags & M_MA_DOUBLESIDE_LIGHTING)
    u.lighting = specular ? VSULT_TWOSIDE_SPECULAR : VSULT_TWOSIDE_LAMBERT;
  else
    u.lighting = specular ? VSULT_DOUBLE_SPECULAR : VSULT_DOUBLE_LAMBERT;

  for (int s = 0; s < 3; ++s) vsDecideShaderTexSub(format->vertex_shader_type, &material->texture[s], &u.coords[s], &u.transform[s]);

  const VsSceneEffect* st = vsGetStaticSceneEffect();
  const VsSceneEffect* dy = vsGetDynamicSceneEffect();
  u.effect = static_cast<uint32_t>(st->active ? st->value : dy->value) & 3;
  return vsPackCombine(u);
}

// ---------------------------------------------------------------------------------------------
// 2. The program map
// ---------------------------------------------------------------------------------------------

namespace {

std::map<VsCombine, uint32_t> s_fixed_vs_map;
// Keys reported missing: they are told once and then answered with the fallback program, never
// with a marker standing in for a program name.
std::set<VsCombine> s_reported_missing;

constexpr VsCombine kFallbackKey = 0x08000200u;  // entry 1 of the table

}  // namespace

namespace {

bool s_precombine_held = false;
int s_next_fixed = 0;  // the next program a held load takes

void LoadFixedProgram(int i) {
  // A warm-up helper loads only the programs of its share (render/warmup_target.h).
  if (!WarmUpShareTakes(i)) return;
  char path[64];
  std::snprintf(path, sizeof(path), "./shader/vs/fixed_vs%03d.vp", i);
  const VsCombine key = pre_registration_tbl[i];
  auto it = s_fixed_vs_map.find(key);
  // A repeated key: the later file's program replaces the earlier one, which is deleted rather
  // than left without an owner.
  if (it != s_fixed_vs_map.end() && it->second != 0) glDeleteProgramsNV(1, &it->second);
  s_fixed_vs_map[key] = GlVertexShader_createFromAsmFile(path);
}

void PredrawFixedPrograms() {
  uint32_t programs[kVsFixedProgramCount];
  for (int i = 0; i < kVsFixedProgramCount; ++i)
    programs[i] = WarmUpShareTakes(i) ? getFixedVSHandle(pre_registration_tbl[i]) : 0;
  vsPredrawVertexShaders(programs, kVsFixedProgramCount);
}

void LoadFixedPrograms() {
  for (int i = 0; i < kVsFixedProgramCount; ++i) LoadFixedProgram(i);
  PredrawFixedPrograms();
}

}  // namespace

int vsPreCombineShader() {
  // While the warm-ups are held the game's first frame comes first: vsPreCombineHeldShader loads
  // the programs in a later one.
  if (WarmUpHeld()) {
    s_precombine_held = true;
    s_next_fixed = 0;
    return 1;
  }
  LoadFixedPrograms();
  return 1;
}

int vsPreCombineHeldShader(int most) {
  if (!s_precombine_held) return 0;
  int loaded = 0;
  for (; s_next_fixed < kVsFixedProgramCount && loaded < most; ++s_next_fixed, ++loaded) LoadFixedProgram(s_next_fixed);
  if (s_next_fixed == kVsFixedProgramCount) {
    s_precombine_held = false;
    PredrawFixedPrograms();  // their warm-up joins the held ones
  }
  return loaded;
}

uint32_t getFixedVSHandle(VsCombine key) {
  auto it = s_fixed_vs_map.find(key);
  if (it != s_fixed_vs_map.end() && it->second != 0) return it->second;
  // A key whose file failed to load was reported by the loader; a key outside the table is
  // reported here, once.
  if (it == s_fixed_vs_map.end() && !s_reported_missing.count(key)) {
    char text[1024];
    vsVertexShaderCodeToString(key, text, sizeof(text));
    std::printf("##NOT FOUND VERTEXSHADER (%08x)\n##%s\n", key, text);
    s_reported_missing.insert(key);
  }
  auto fb = s_fixed_vs_map.find(kFallbackKey);
  if (fb == s_fixed_vs_map.end()) fb = s_fixed_vs_map.emplace(kFallbackKey, 0u).first;
  return fb->second;
}

void vsReleasePreCombineShader() {
  for (auto& e : s_fixed_vs_map)
    if (e.second != 0) glDeleteProgramsNV(1, &e.second);
  s_fixed_vs_map.clear();
  s_reported_missing.clear();
}

// ---------------------------------------------------------------------------------------------
// 3. Teapot warm-up
// ---------------------------------------------------------------------------------------------

namespace {
void ReportGlError(int line) {
  const GLenum e = glGetError();
  if (e != GL_NO_ERROR)
    std::printf("## OpenGL Error %s(%04x)(%s:%d)\n", reinterpret_cast<const char*>(gluErrorString(e)), e,
                "preloadVertexShader", line);
}
}  // namespace

void preloadVertexShader() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glEnable(GL_VERTEX_PROGRAM_NV);
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  for (int i = 0; i < kVsFixedProgramCount; ++i) {
    glBindProgramNV(GL_VERTEX_PROGRAM_NV, getFixedVSHandle(pre_registration_tbl[i]));
    ReportGlError(1037);
    glutSolidTeapot(2.0);
    ReportGlError(1039);
  }
  glFinish();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}
