// Vertex-program choice per vertex format and material.
//
// Sections:
//   1. scene effects and the preset table
//   2. declarations
//   3. per-pair records and binding
//   4. start-up and the warm-up draw
#include "render/vs_select.h"
#include "render/warmup_target.h"

#include <cstdio>
#include <vector>

#include "core/build_settings.h"
#include "platform/gl/nvgl.h"
#include "render/glVertexShader.h"
#include "render/morph.h"
#include "render/ps_combiner.h"
#include "render/vs_combo.h"
#include "render/vs_const.h"
#include "render/xmt_format.h"
#include "render/xmtset.h"

// ---------------------------------------------------------------------------------------------
// 1. Scene effects and presets
// ---------------------------------------------------------------------------------------------

namespace {

// The effect in force for each kind of scene. Records built as non-static are checked against the
// dynamic value at selection; the static one has a say through StaticFlag.
VsSceneEffect static_scn_efc;
VsSceneEffect dynamic_scn_efc;
uint32_t s_uniq_code = 0;

// A program file and its GL handle. The handle is 0 until vsMakeMicroCodeShader has loaded the
// file.
struct MicroCode {
  const char* name;
  uint32_t program;
};
// Indexed by program id, so the rows must stay in the order of the VSID values. The first two ids
// have no file; loading starts at VSID_BUMPDOTMAP, which keeps their null names out of the path.
MicroCode microcode_info[VSID_COUNT] = {
    {nullptr, 0},
    {nullptr, 0},
    {"vs_bumpdotmap.vp", 0},
    {"vs_bumpcubemap.vp", 0},
    {"vs_sky.vp", 0},
    {"vs_cloud_mcol.vp", 0},
    {"vs_cloud_vcol.vp", 0},
    {"vs_cloud_tweening.vp", 0},
    {"vs_speed_plane.vp", 0},
    {"vs_speed_cube.vp", 0},
    {"vs_envsky.vp", 0},
    {"vs_test0.vp", 0},
    {"vs_test1.vp", 0},
    {"vs_test2.vp", 0},
    {"vs_test3.vp", 0},
};

// Bit 2 of the flags gives value 1 and bit 3 gives value 2, the latter winning when both are set:
// 4 gives 1, 8 gives 2 and 12 gives 2. An inactive effect is 0 whatever its flags say.
void SetEffect(VsSceneEffect* e, int active, uint32_t flags) {
  e->active = active;
  e->value = 0;
  if (active) {
    e->value = (flags >> 2) & 1;
    if (flags & 8) e->value = 2;
  }
}

}  // namespace

// Neither setter touches existing records. A non-static record notices a changed dynamic value
// when it is next selected.
void vsSetStaticSceneEffect(int active, uint32_t flags) { SetEffect(&static_scn_efc, active, flags); }
void vsSetDynamicSceneEffect(int active, uint32_t flags) { SetEffect(&dynamic_scn_efc, active, flags); }
VsSceneEffect* vsGetStaticSceneEffect() { return &static_scn_efc; }
VsSceneEffect* vsGetDynamicSceneEffect() { return &dynamic_scn_efc; }

const char* vsMicroCodeName(uint32_t id) { return id < VSID_COUNT ? microcode_info[id].name : nullptr; }
uint32_t vsMicroCodeProgram(uint32_t id) { return id < VSID_COUNT ? microcode_info[id].program : 0; }

void vkx_setObjectUniqCodeVp(uint32_t code) { s_uniq_code = code; }

// ---------------------------------------------------------------------------------------------
// 2. Declarations
// ---------------------------------------------------------------------------------------------

uint32_t* vkx_BumpDeclarator(uint32_t* c) {
  *c++ = vkxDeclStream(0);
  *c++ = vkxDeclReg(VKX_DECLTYPE_FLOAT3, 0);
  *c++ = vkxDeclReg(VKX_DECLTYPE_FLOAT3, 2);
  *c++ = vkxDeclReg(VKX_DECLTYPE_FLOAT2, 9);
  *c++ = vkxDeclReg(VKX_DECLTYPE_FLOAT2, 10);
  *c++ = vkxDeclReg(VKX_DECLTYPE_FLOAT3, 11);
  *c++ = VKX_DECL_END;
  // Seven tokens were written, the end token included, and the returned cursor stands just past
  // them.
  return c;
}

namespace {

// Stream 0 of the FVF, then the second key shape in stream 1, ended. The record holds 20 tokens:
// the FVF part is at most 10 without its end, the second stream at most 9 with it.
uint32_t* TweeningDeclarator(uint32_t fvf, uint32_t* c) {
  // The last argument 0 leaves the list open, so that the second stream can follow; FvfDeclarator
  // passes 1 to have it closed.
  c = vkx_DeclaratorFromFVF(fvf, c, 0);
  *c++ = vkxDeclStream(1);
  *c++ = vkxDeclReg(VKX_DECLTYPE_FLOAT3, 13);
  *c++ = vkxDeclReg(VKX_DECLTYPE_FLOAT3, 14);
  // Tokens describe the stream's data in order, so the colour has to come between the normal and
  // the texture sets, and just when the format has one.
  if (fvf & D3DFVF_DIFFUSE) *c++ = vkxDeclReg(VKX_DECLTYPE_D3DCOLOR, 15);
  // The format holds the number of texture sets in a bit field. Two sets give registers 5 and 6.
  // The clamp keeps the token count within the room the record has.
  uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if (sets > kVkxMaxTexSets) sets = kVkxMaxTexSets;
  for (uint32_t i = 0; i < sets; ++i) *c++ = vkxDeclReg(VKX_DECLTYPE_FLOAT2, 5 + i);
  *c++ = VKX_DECL_END;
  return c;
}

uint32_t* FvfDeclarator(uint32_t fvf, uint32_t* c) { return vkx_DeclaratorFromFVF(fvf, c, 1); }

void SetPreset(VtxShaderInfo* info, uint32_t id) {
  // A preset has no combination key. Its all-ones mark would read as effect 3, which no scene
  // effect has, so is_static must be 1 to keep vsSelectVertexShaderInfo from rebuilding the record
  // at each selection.
  info->combine = 0xFFFFFFFFu;
  info->kind = id;
  info->is_static = 1;
  // The handle is copied, not looked up at draw time, so the preset files must be loaded before
  // the records are made.
  info->program = vsMicroCodeProgram(id);
}

}  // namespace

uint32_t* vkx_CustomDeclaratorFromFVF(const VtxFormatList* format, uint32_t* cursor) {
  // Makes the same choice of layout as vsCreateVertexShader does for a record, so the two switches
  // have to change together.
  switch (format->vertex_shader_type) {
    case VSTYPE_BUMPDOTMAP:
    case VSTYPE_BUMPCUBEMAP: return vkx_BumpDeclarator(cursor);
    case VSTYPE_TWEENING: return TweeningDeclarator(format->vertex_format, cursor);
    default: return FvfDeclarator(format->vertex_format, cursor);
  }
}

// ---------------------------------------------------------------------------------------------
// 3. Per-pair records
// ---------------------------------------------------------------------------------------------

namespace {
// A record counts as static when the static effect is active and the dynamic one isn't. Such a
// record keeps its program even if the dynamic effect changes later.
uint32_t StaticFlag() { return static_scn_efc.active && !dynamic_scn_efc.active ? 1u : 0u; }
}  // namespace

void vsCreateVertexShader(const VtxFormatList* format, const MaterialList* material, VtxShaderInfo* info) {
  if (!format || !material || !info) return;
  switch (format->vertex_shader_type) {
    case VSTYPE_BUMPDOTMAP:
      vkx_BumpDeclarator(info->decl);
      SetPreset(info, VSID_BUMPDOTMAP);
      return;
    case VSTYPE_BUMPCUBEMAP:
      vkx_BumpDeclarator(info->decl);
      SetPreset(info, VSID_BUMPCUBEMAP);
      return;
    case VSTYPE_TWEENING:
      vsCreate_CombineShaderTweening(format, material, info);
      return;
    default:
      FvfDeclarator(format->vertex_format, info->decl);
      // The key is decided first because the program is looked up by it. The key also stays in the
      // record, where selection reads the effect bits back.
      info->combine = vsDecideShaderCombination(format, material);
      info->kind = VSID_FIXED;
      info->is_static = StaticFlag();
      info->program = getFixedVSHandle(info->combine);
      return;
  }
}

// Differs from the ordinary case in the declaration alone, which adds the second key shape. The
// pointers aren't checked here; vsCreateVertexShader has done that on its path.
void vsCreate_CombineShaderTweening(const VtxFormatList* format, const MaterialList* material, VtxShaderInfo* info) {
  TweeningDeclarator(format->vertex_format, info->decl);
  info->combine = vsDecideShaderCombination(format, material);
  info->kind = VSID_FIXED;
  info->is_static = StaticFlag();
  info->program = getFixedVSHandle(info->combine);
}

void vsCreate_FVFShaderTweening(uint32_t id, uint32_t fvf, VtxShaderInfo* info) {
  TweeningDeclarator(fvf, info->decl);
  SetPreset(info, id);
}

void vsCreateVertexShaderSpecified(uint32_t id, const VtxFormatList* format, const MaterialList* material,
                                   VtxShaderInfo* info) {
  if (!format || !material || !info) return;
  const uint32_t fvf = format->vertex_format;
  switch (id) {
    // Asking for VSID_FIXED gives the choice back to the format, which may still end in a bump
    // preset or a tweening record.
    case VSID_FIXED:
      vsCreateVertexShader(format, material, info);
      return;
    case VSID_BUMPDOTMAP:
    case VSID_BUMPCUBEMAP:
      vkx_BumpDeclarator(info->decl);
      SetPreset(info, id);
      return;
    // One id covers three programs. Without vertex colour the material-colour program stays; with
    // it, a tweening format gets the tweening program with two streams and any other format the
    // vertex-colour one. The record keeps the id finally chosen.
    case VSID_CLOUD_MCOL:
      if (!(fvf & D3DFVF_DIFFUSE)) {
        FvfDeclarator(fvf, info->decl);
        SetPreset(info, VSID_CLOUD_MCOL);
      } else if (format->vertex_shader_type == VSTYPE_TWEENING) {
        vsCreate_FVFShaderTweening(VSID_CLOUD_TWEENING, fvf, info);
      } else {
        FvfDeclarator(fvf, info->decl);
        SetPreset(info, VSID_CLOUD_VCOL);
      }
      return;
    default:
      FvfDeclarator(fvf, info->decl);
      SetPreset(info, id);
      return;
  }
}

namespace {
bool s_keep_bound = false;
// Says whether s_bound_program can be relied on. A handle alone couldn't tell, since 0 is also a
// possible program.
bool s_bound_known = false;
uint32_t s_bound_program = 0;

void BindVertexProgram(uint32_t program) {
  // The GL call is saved when keeping is on and the last bind made here was of the same program.
  // With keeping off each call binds.
  if (s_keep_bound && s_bound_known && program == s_bound_program) return;
  glBindProgramNV(GL_VERTEX_PROGRAM_NV, program);
  s_bound_known = s_keep_bound;
  s_bound_program = program;
}
}  // namespace

// Either way the remembered program is forgotten, so the next selection really binds. While
// keeping is on, the record holds just as long as vertex programs are bound through
// BindVertexProgram.
void vsKeepBoundProgram(bool on) {
  s_keep_bound = on;
  s_bound_known = false;
}

void vsSelectVertexShaderInfo(VtxShaderInfo* info, const VtxFormatList* format, const MaterialList* material) {
  if (!info) return;
  if (info->kind != 0) {
    // Bits 27 and 28 of the key hold the effect the program was made for. Key 0x08000200 gives 1,
    // so under a dynamic value of 2 the record is rebuilt. This comes before the bind, which must
    // see the new handle.
    if (!info->is_static && ((info->combine >> 27) & 3) != static_cast<uint32_t>(dynamic_scn_efc.value))
      vsCreateVertexShaderSpecified(info->kind, format, material, info);
    BindVertexProgram(info->program);
  } else {
    BindVertexProgram(info->program);
    vsResetLoadManagement();
  }
  // The doubled modulate of stage 0 depends on the kind, so a change of kind resets that stage's
  // colour operation. The new kind is stored first, so that it is already in place during the
  // reset.
  if (info->kind != vsGetIntensityState()->kind) {
    vsSetIntensityKind(info->kind);
    psResetTextureColorOp(0);
  }
}

void vsSelectVertexShader(XMTOBJECT* object, int f, int m) {
  if (!object || !object->header || !object->program_records) return;
  const int nf = object->header->numof_vtx_formats;
  const int nm = object->header->numof_materials;
  if (f < 0 || f >= nf || m < 0 || m >= nm) return;
  // Records lie row by row, one row per vertex format and one column per material. With 3
  // materials, format 2 and material 1 use record 2 x 3 + 1 = 7.
  vsSelectVertexShaderInfo(&object->program_records[f * nm + m], &object->vtx_formats[f], &object->materials[m]);
}

// Gives each format and material pair of the model the program asked for, and VSID_FIXED returns
// them to the ordinary choice. Returns 0 without changes when the model or its records aren't
// there, otherwise 1.
int vsRecreateVertexShader(uint32_t model_id, uint32_t id) {
  XMTOBJECT* object = GetXmtObject(model_id);
  if (!object || !object->header || !object->program_records) return 0;
  const int nf = object->header->numof_vtx_formats;
  const int nm = object->header->numof_materials;
  for (int f = 0; f < nf; ++f)
    for (int m = 0; m < nm; ++m)
      vsCreateVertexShaderSpecified(id, &object->vtx_formats[f], &object->materials[m],
                                    &object->program_records[f * nm + m]);
  return 1;
}

void vsDeleteVertexShader(VtxShaderInfo*) {}

// ---------------------------------------------------------------------------------------------
// 4. Start-up and the warm-up draw
// ---------------------------------------------------------------------------------------------

namespace {
// Handles put aside while the warm-up is held. vsPredrawVertexShaders appends to it and
// vsPredrawHeldVertexShaders takes from its end.
std::vector<uint32_t> s_held_programs;
}  // namespace

namespace {

// Draws a quad and a triangle with each program, so that the driver's work on it happens here and
// not at its first use in a scene.
void DrawVertexPrograms(const uint32_t* programs, int count) {
  WarmUpTarget target;
  WarmUpTargetBegin(&target, kScreenWidth, kScreenHeight);

  glEnable(GL_VERTEX_PROGRAM_NV);
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  glEnable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glEnable(GL_FOG);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_ALPHA_TEST);

  static const float kCorner[4][2] = {{-0.9f, -0.9f}, {0.9f, -0.9f}, {0.9f, 0.9f}, {-0.9f, 0.9f}};
  static const float kTex[4][4] = {{0, 0, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}, {0, 1, 1, 1}};
  // glVertex4f comes last because it emits the vertex with the attributes current at that moment.
  // The others are given values so that a program finds its colours, normal and four texture sets
  // defined.
  auto corner = [](int i) {
    glNormal3f(0.0f, 0.0f, 1.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glSecondaryColor3f(1.0f, 1.0f, 1.0f);
    for (int u = 0; u < 4; ++u) glMultiTexCoord4fv(GL_TEXTURE0 + u, kTex[i]);
    glVertex4f(kCorner[i][0], kCorner[i][1], 0.0f, 1.0f);
  };
  for (int p = 0; p < count; ++p) {
    // A program that failed to load has nothing to compile, and drawing with it is an error.
    if (programs[p] == 0 || !WarmUpShareTakes(p)) continue;
    glBindProgramNV(GL_VERTEX_PROGRAM_NV, programs[p]);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) corner(i);
    glEnd();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The flush sends the quad on its way before the same program is used again with triangles.
    glFlush();
    glBegin(GL_TRIANGLES);
    corner(0);
    corner(1);
    corner(3);
    glEnd();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glFlush();
  }

  WarmUpTargetEnd(&target);
}

}  // namespace

void vsPredrawVertexShaders(const uint32_t* programs, int count) {
  if (WarmUpHeld()) {
    // The handles are copied, so the caller's array may go away at once; vsMakeMicroCodeShader
    // passes a local one.
    s_held_programs.insert(s_held_programs.end(), programs, programs + count);
    return;
  }
  DrawVertexPrograms(programs, count);
}

// Takes up to `most` handles, the latest held first, and returns how many it took. With 5, 0 and 7
// held and a limit of 2 it takes 7, drops the 0, takes 5 and returns 2. For a positive limit, 0
// means that nothing is left.
int vsPredrawHeldVertexShaders(int most) {
  // Programs that failed to load (0) have nothing to draw and are dropped on the way.
  std::vector<uint32_t> batch;
  while (!s_held_programs.empty() && static_cast<int>(batch.size()) < most) {
    if (s_held_programs.back() != 0) batch.push_back(s_held_programs.back());
    s_held_programs.pop_back();
  }
  if (!batch.empty()) DrawVertexPrograms(batch.data(), static_cast<int>(batch.size()));
  return static_cast<int>(batch.size());
}

// Stops at the first file that fails and returns 0: the programs after it keep their old handles
// and no warm-up is drawn. The paths are relative, so the working directory matters.
int vsMakeMicroCodeShader() {
  for (uint32_t id = VSID_BUMPDOTMAP; id < VSID_COUNT; ++id) {
    char path[128];
    std::snprintf(path, sizeof(path), "./shader/vs/%s", microcode_info[id].name);
    microcode_info[id].program = GlVertexShader_createFromAsmFile(path);
    if (microcode_info[id].program == 0) return 0;
  }
  uint32_t programs[VSID_COUNT - VSID_BUMPDOTMAP];
  // The table mixes names with handles, while the warm-up wants a plain run of handles, so they
  // are gathered with the first preset at index 0.
  for (uint32_t id = VSID_BUMPDOTMAP; id < VSID_COUNT; ++id) programs[id - VSID_BUMPDOTMAP] = microcode_info[id].program;
  vsPredrawVertexShaders(programs, VSID_COUNT - VSID_BUMPDOTMAP);
  return 1;
}

void vsSetStartUpConstants() {
  vsSetConstant(VSC_ZERO_ONE, 0.0f, 0.0f, 0.0f, 1.0f);
  vsSetConstant(VSC_HALF, 0.5f, 0.5f, 0.5f, 0.5f);
  vsSetConstant(VSC_CONST_ZERO, 0.0f, 0.0f, 0.0f, 0.0f);
  vsSetConstant(VSC_CONST_HALF, 0.5f, 0.5f, 0.5f, 0.5f);
  vsSetConstant(VSC_CONST_ONE, 1.0f, 1.0f, 1.0f, 1.0f);
  // Lets a base-2 exponential stand in for the natural one: 2 to the power of -1.4427 x d equals e
  // to the power of -d.
  vsSetConstant(VSC_FOG_LOG2E, -1.44269504f, 0.0f, 0.0f, 0.0f);
  // No fog until a scene environment sets one: an all-zero mode would fog every vertex fully.
  vsSetConstant(VSC_FOG_MODE, 1.0f, 0.0f, 0.0f, 0.0f);
}

// Sets the constants and empties the state before programs are loaded. Records copy their handles
// when they are made, so this has to run before the first model's records are built.
void vsInitVertexShader() {
  vsResetLoadManagement();
  InitTweening();
  vsSetStaticSceneEffect(0, 0);
  vsSetDynamicSceneEffect(0, 0);
  vsSetStartUpConstants();
  vsResetMirror();
  vsResetLight();
  vsPreCombineShader();
  vsMakeMicroCodeShader();
}
