// Fragment-program selection, presets, run-time compiled programs, HDR post-process, the
// normalisation cube map and the warm-ups.
//
// Sections:
//   1. tables and state
//   2. loading the hash-keyed programs and the presets
//   3. looking a description up (file, else compiled now)
//   4. binding before a draw
//   5. HDR alpha post-process
//   6. normalisation cube map
//   7. warm-ups
#include "render/ps_select.h"
#include "render/warmup_target.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <GL/glu.h>

#include "core/build_settings.h"
#include "core/memory.h"
#include "platform/gl/nvgl.h"
#include "render/glFragmentShader.h"
#include "render/ps_combiner.h"
#include "render/render.h"
#include "render/scene_effect.h"
#include "render/vs_const.h"
#include "render/xstBrg.h"

// ---------------------------------------------------------------------------------------------
// 1. Tables and state
// ---------------------------------------------------------------------------------------------

namespace {

const char* const s_presetFragmentShaderPathTable[10] = {
    "tex0.fp", "tex1.fp", "tex2.fp", "tex3.fp", "tex4.fp", "ps_speedblur.fp", "test0.fp", "test1.fp", "test2.fp", "test3.fp",
};

struct FixedDesc {
  int id;
  uint32_t words[kPsdHashedWords];
};

// The bump presets' combiner descriptions (words 0-35).
uint32_t s_fixed_desc[6][kPsdWords];
bool s_fixed_desc_made;

void MakeFixedDescriptions() {
  if (s_fixed_desc_made) return;
  s_fixed_desc_made = true;
  for (auto& d : s_fixed_desc) std::memset(d, 0, sizeof d);
  uint32_t* d = s_fixed_desc[1];
  d[0] = 0x04390919;
  d[8] = 0xC00;
  d[16] = 0x14301010;
  d[24] = 0xC00;
  d[34] = 0xE1;
  d[35] = 1;
  d = s_fixed_desc[2];
  d[0] = 0x04090000;
  d[1] = 0x0C3A0A1A;
  d[8] = d[9] = 0xC00;
  d[16] = 0x14191010;
  d[24] = 0xC00;
  d[34] = 0x1C21;
  d[35] = 2;
  d = s_fixed_desc[3];
  d[0] = 0x04090000;
  d[1] = 0x0C0A0000;
  d[2] = 0x0C3B0B1B;
  d[8] = d[9] = d[10] = 0xC00;
  d[16] = 0x14191010;
  d[17] = 0x1C1A1010;
  d[24] = d[25] = 0xC00;
  d[34] = 0x38421;
  d[35] = 3;
  d = s_fixed_desc[5];
  d[0] = 0x043B0B1B;
  d[8] = 0xC00;
  d[16] = 0x14301010;
  d[24] = 0xC00;
  d[34] = 0x64621;
  d[35] = 1;
}

// Warm-up list: {hash, binding codes (5 bits a stage: 0 none, 1 2D, 2 cube)}. Only these entries
// are known; the others of the shipped list named files whose descriptions are not known.
const uint32_t ptcTbl[][2] = {
    {0x021A1D54, 0x8421}, {0x112AA76A, 0x8021}, {0x12D8318A, 0x8021}, {0x149C06D4, 0x8421},
    {0xCB16370E, 0x10001}, {0xE9F04BA4, 0x21},  {0xF649C02E, 0x421},  {0xFD2066D5, 0x8021},
    {0xFE5D7506, 0x8002}, {0xFFD293F7, 0x8421},
};
std::map<uint32_t, uint32_t> ptcMap;

std::map<uint32_t, unsigned> s_fixed_fs_map;   // hash -> program of "./shader/fs/psd/%08x.fp"
std::map<uint32_t, unsigned> s_shadow_fs_map;  // hash -> shadow-compare variant ("psd/shadow/")
std::map<uint64_t, unsigned> s_compiled;       // (hash, variant) -> program compiled at run time
int s_compile_count;

unsigned ps_handle[PS_PRESET_MAX];
int req_preset_ps;
int now_preset_ps;
PsHdrState s_HdrState;
float btofTbl[256];

std::string s_compile_text;

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Loading
// ---------------------------------------------------------------------------------------------

namespace {

// A program file of a hash-keyed folder, and the map it goes into.
struct HashFile {
  std::string path;
  uint32_t hash;
  std::map<uint32_t, unsigned>* map;
};

// Lists every "%08x.fp" of `dir` for `map` (a name of no hash is reported and left out).
bool ListHashDirectory(const char* dir, std::map<uint32_t, unsigned>* map, bool report_missing,
                       std::vector<HashFile>* files) {
  DIR* d = opendir(dir);
  if (!d) {
    if (report_missing) std::printf("##%s opendir() was failed\n", "CreatePresetPsdPixelShader");
    return false;
  }
  // Names are joined to the folder rather than entering it: the working directory stays put.
  while (struct dirent* e = readdir(d)) {
    std::string path = std::string(dir) + e->d_name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    unsigned hash = 0;
    if (std::sscanf(e->d_name, "%08x.fp", &hash) != 1) hash = 0;
    if (hash == 0) {
      std::printf("##%s (%s) ERROR hash zero\n", "CreatePresetPsdPixelShader", e->d_name);
      continue;
    }
    files->push_back({path, hash, map});
  }
  closedir(d);
  return true;
}

// Loads one listed file into its map (a later file of one hash replaces the earlier).
void LoadHashFile(const HashFile& f) {
  unsigned prog = GlFragmentShader_createShaderFromFile(f.path.c_str());
  if (prog == 0) {
    std::printf("##%s (%s) ERROR create failed.\n", "CreatePresetPsdPixelShader",
                f.path.substr(f.path.rfind('/') + 1).c_str());
    return;
  }
  auto it = f.map->find(f.hash);
  if (it != f.map->end()) glDeleteProgramsARB(1, &it->second);
  (*f.map)[f.hash] = prog;
}

// The files of the two hash-keyed folders; the shadow folder only when the first could be read.
std::vector<HashFile> ListHashKeyedFiles() {
  std::vector<HashFile> files;
  if (ListHashDirectory("./shader/fs/psd/", &s_fixed_fs_map, true, &files))
    ListHashDirectory("./shader/fs/psd/shadow/", &s_shadow_fs_map, false, &files);
  return files;
}

}  // namespace

void CreatePresetPsdPixelShader() {
  for (const HashFile& f : ListHashKeyedFiles()) LoadHashFile(f);
}

const uint32_t* psFixedDescription(int id) {
  MakeFixedDescriptions();
  return (id == 1 || id == 2 || id == 3 || id == 5) ? s_fixed_desc[id] : nullptr;
}

namespace {

bool s_hash_keyed_held = false;
bool s_hash_keyed_listed = false;
std::vector<HashFile> s_held_files;  // listed, still to load
size_t s_next_file = 0;

void SetHashKeyedPresets() {
  for (int id : {1, 2, 3, 5}) {
    const uint32_t h = psHashDescription(psFixedDescription(id));
    auto it = s_fixed_fs_map.find(h);
    ps_handle[id] = it != s_fixed_fs_map.end() ? it->second : 0;
  }
}

void LoadHashKeyedPrograms() {
  CreatePresetPsdPixelShader();
  SetHashKeyedPresets();
}

}  // namespace

namespace {
int s_held_place = 0;  // the next of the held fragment warm-ups (psPredrawHeldShaders)
}  // namespace

void psInitPixelShader() {
  s_held_place = 0;
  for (int i = 0; i < 256; ++i) btofTbl[i] = i / 255.0f;
  if (ptcMap.empty())
    for (const auto& p : ptcTbl) ptcMap[p[0]] = p[1];
  // While the warm-ups are held the game's first frame comes first: psLoadHeldPixelShaders loads
  // the hash-keyed programs in a later one.
  s_hash_keyed_held = WarmUpHeld();
  s_hash_keyed_listed = false;
  if (!s_hash_keyed_held) LoadHashKeyedPrograms();
  ps_handle[B_PS_BUMPDOTMAP] = GlFragmentShader_createShaderFromFile("./shader/fs/ps_bumpdotmap.fp");
  for (int i = 0; i < 10; ++i) {
    char path[64];
    std::snprintf(path, sizeof path, "./shader/fs/%s", s_presetFragmentShaderPathTable[i]);
    ps_handle[6 + i] = GlFragmentShader_createShaderFromFile(path);
  }
  psInitCombinerState();
  s_HdrState = PsHdrState{};
  req_preset_ps = 0;
  now_preset_ps = 0;
}

int psLoadHeldPixelShaders(int most) {
  if (!s_hash_keyed_held) return 0;
  if (!s_hash_keyed_listed) {
    s_held_files = ListHashKeyedFiles();
    s_next_file = 0;
    s_hash_keyed_listed = true;
  }
  int loaded = 0;
  for (; s_next_file < s_held_files.size() && loaded < most; ++s_next_file, ++loaded) LoadHashFile(s_held_files[s_next_file]);
  if (s_next_file == s_held_files.size()) {
    s_hash_keyed_held = false;
    std::vector<HashFile>().swap(s_held_files);
    SetHashKeyedPresets();
  }
  return loaded;
}

void psReleasePixelShaders() {
  auto drop = [](unsigned* p) {
    if (*p) glDeleteProgramsARB(1, p);
    *p = 0;
  };
  for (auto& e : s_fixed_fs_map) drop(&e.second);
  for (auto& e : s_shadow_fs_map) drop(&e.second);
  for (auto& e : s_compiled) drop(&e.second);
  s_fixed_fs_map.clear();
  s_shadow_fs_map.clear();
  s_compiled.clear();
  for (int id = 4; id < PS_PRESET_MAX; ++id)
    if (id == 4 || id >= 6) drop(&ps_handle[id]);
  for (unsigned& h : ps_handle) h = 0;
  s_compile_count = 0;
}

// ---------------------------------------------------------------------------------------------
// 3. Lookup
// ---------------------------------------------------------------------------------------------

namespace {

// True when the 2D texture bound to `unit` compares depth.
bool UnitCompares(int unit) {
  GLint active = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glActiveTexture(GL_TEXTURE0 + unit);
  GLint bound = 0, mode = GL_NONE;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  if (bound) glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &mode);
  glActiveTexture(active);
  return bound && mode != GL_NONE;
}

unsigned CompileNow(uint32_t hash, const uint32_t* psd, PsVariant variant) {
  psCompileDescription(psd, variant, &s_compile_text);
  GLuint name = 0;
  glGenProgramsARB(1, &name);
  glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, name);
  glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(s_compile_text.size()),
                     s_compile_text.data());
  ++s_compile_count;
  if (!nvglProgramCompiled(name)) {
    std::printf("##psLookupFragmentProgram (%08x) compile failed (position %d: %s)\n", hash,
                nvglProgramErrorPosition(), nvglProgramErrorString());
    glDeleteProgramsARB(1, &name);
    return 0;
  }
  return name;
}

}  // namespace

unsigned int psLookupFragmentProgram(uint32_t hash, const uint32_t* psd) {
  PsVariant variant = PS_VARIANT_COLOR;
  if (psHasProjectedStage(psd)) {
    for (int s = 0; s < 4; ++s)
      if (psTextureModeOf(psd, s) == 19 && UnitCompares(s)) variant = PS_VARIANT_SHADOW;
  }
  const std::map<uint32_t, unsigned>& files = variant == PS_VARIANT_SHADOW ? s_shadow_fs_map : s_fixed_fs_map;
  auto f = files.find(hash);
  if (f != files.end()) return f->second;
  // No file for this description: compile it once and keep it, so the draw still has a program.
  const uint64_t key = static_cast<uint64_t>(hash) << 1 | static_cast<uint64_t>(variant);
  auto c = s_compiled.find(key);
  if (c != s_compiled.end()) return c->second;
  unsigned prog = CompileNow(hash, psd, variant);
  s_compiled[key] = prog;
  return prog;
}

unsigned int psGetHandle(int id) { return id >= 0 && id < PS_PRESET_MAX ? ps_handle[id] : 0; }
unsigned int psGetFileProgram(uint32_t hash) {
  auto it = s_fixed_fs_map.find(hash);
  return it != s_fixed_fs_map.end() ? it->second : 0;
}
unsigned int psGetShadowFileProgram(uint32_t hash) {
  auto it = s_shadow_fs_map.find(hash);
  return it != s_shadow_fs_map.end() ? it->second : 0;
}
int psGetRuntimeCompileCount() { return s_compile_count; }
int psGetNowPresetPs() { return now_preset_ps; }
int psGetReqPresetPs() { return req_preset_ps; }
const PsHdrState& psGetHdrState() { return s_HdrState; }

// ---------------------------------------------------------------------------------------------
// 4. Binding
// ---------------------------------------------------------------------------------------------

void psSetPixelShaderRequest(int id) { req_preset_ps = id; }

void psSetConstructionRequest() { psSetConstructShader(1); }

namespace {
void ColorMaskOf(uint32_t mask) {
  glColorMask((mask & 0x10000) != 0, (mask & 0x100) != 0, (mask & 0x1) != 0, (mask & 0x1000000) != 0);
}
}  // namespace

void psSetPixelShader() {
  if (req_preset_ps != 0) {
    if (req_preset_ps == now_preset_ps) return;
    const int id = req_preset_ps >= 0 && req_preset_ps < PS_PRESET_MAX ? req_preset_ps : 0;
    glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, ps_handle[id]);
    vsSetLightIntensity(0);
    if ((now_preset_ps == 0 || now_preset_ps == kPsForceSelect) && s_HdrState.active) {
      // Presets leave the glow mask in the alpha channel alone.
      ColorMaskOf(s_HdrState.mask_no_alpha);
      glAlphaFunc(GL_GEQUAL, s_HdrState.ref / 255.0f);
    }
    psSetConstructShader(1);
    now_preset_ps = req_preset_ps;
    return;
  }
  if (!psGetConstructShader()) return;
  glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, ConstructPixelShaderProgram());
  const uint32_t* psd = psGetDescription();
  const int stages = static_cast<int>(psd[PSD_STAGES] & 15);
  for (int i = 0; i < stages && i < kPsMaxCombinerStages; ++i) {
    const uint32_t c0 = psd[PSD_C0 + i], c1 = psd[PSD_C1 + i];
    GlFragmentShader_setConstant4(8 + i, btofTbl[c0 & 0xFF], btofTbl[(c0 >> 8) & 0xFF], btofTbl[(c0 >> 16) & 0xFF],
                                  btofTbl[c0 >> 24]);
    GlFragmentShader_setConstant4(16 + i, btofTbl[c1 & 0xFF], btofTbl[(c1 >> 8) & 0xFF], btofTbl[(c1 >> 16) & 0xFF],
                                  btofTbl[c1 >> 24]);
  }
  vsSetLightIntensity(1);
  if (now_preset_ps != 0 && s_HdrState.active) {
    ColorMaskOf(s_HdrState.mask);
    glAlphaFunc(GL_GEQUAL, s_HdrState.built_ref / 255.0f);
  }
  now_preset_ps = 0;
  psSetConstructShader(0);
}

// ---------------------------------------------------------------------------------------------
// 5. HDR alpha post-process
// ---------------------------------------------------------------------------------------------

void SetHDRPostProcessCombiner(uint32_t active, uint32_t channels, uint32_t ref) {
  s_HdrState.active = active;
  s_HdrState.mask_no_alpha = channels & 0xFEFFFFFFu;
  s_HdrState.mask = channels;
  s_HdrState.ref = static_cast<uint8_t>(ref & 0xFF);
  s_HdrState.built_ref = 1;
  s_HdrState.scale = GetGrowParamAlpha(1) * 4.0f;
  now_preset_ps = kPsForceSelect;
  if (active) {
    if ((ref & 0xFF) > 127)
      psSetCustomAlphaOp(kPsHdrUnit, 0x10101230, 0x4C00);
    else
      psSetCustomAlphaOp(kPsHdrUnit, 0x1C301010, 0xC0);
  } else {
    psSetTextureAlphaOp(kPsHdrUnit, D3DTOP_SELECTARG2);
  }
}

void SetHDRPostProcessConstant(float intensity) {
  const float f = (1.0f + intensity) * 0.25f * s_HdrState.scale * 255.0f;
  // Out-of-range intensities are held to the byte instead of wrapping into it.
  int v = !(f > 0.0f) ? 0 : f >= 256.0f ? 256 : static_cast<int>(f);
  if (v == 0) v = 1;
  if (v >= 256) v = 255;
  psSetLocalConstant(kPsHdrUnit, 0, static_cast<uint32_t>(v) << 24);
}

// ---------------------------------------------------------------------------------------------
// 6. Normalisation cube map
// ---------------------------------------------------------------------------------------------

int psCreateNormalCubeMap(int size, D3DTexture* texture) {
  if (!texture || size < 2) return 0;  // the texel spacing divides by size - 1
  GLuint name = 0;
  glGenTextures(1, &name);
  texture->Lock = name;
  glBindTexture(GL_TEXTURE_CUBE_MAP, name);
  texture->Format = (texture->Format & ~(0xFu << kD3DFormatLevelsShift) & ~kD3DFormatMadeMask) | kD3DFormatCubeMap |
                    1u << kD3DFormatLevelsShift | 1u;
  const size_t bytes = static_cast<size_t>(size) * size * 4;
  void** handle = nullptr;
  hmmAlloc(HMM_TEMP, &handle, static_cast<int32_t>(bytes));
  std::vector<uint8_t> spare;
  uint8_t* px;
  if (handle) {
    hmmLockH(handle);
    hmmKeepH(handle);
    px = static_cast<uint8_t*>(*handle);
  } else {
    spare.resize(bytes);  // the temporary heap is full or not set up: use ordinary memory
    px = spare.data();
  }
  for (int face = 0; face < 6; ++face) {
    for (int j = 0; j < size; ++j) {
      for (int i = 0; i < size; ++i) {
        const float s = 2.0f * i / (size - 1) - 1.0f, t = 2.0f * j / (size - 1) - 1.0f;
        float x, y, z;
        switch (face) {
          case 0: x = 1, y = -t, z = -s; break;
          case 1: x = -1, y = -t, z = s; break;
          case 2: x = s, y = 1, z = t; break;
          case 3: x = s, y = -1, z = -t; break;
          case 4: x = s, y = -t, z = 1; break;
          default: x = -s, y = -t, z = -1; break;
        }
        const float len = std::sqrt(x * x + y * y + z * z);
        x /= len, y /= len, z /= len;
        uint8_t* p = px + (static_cast<size_t>(j) * size + i) * 4;
        p[0] = static_cast<uint8_t>((z + 1.0f) * 0.5f * 255.0f);  // BGRA in memory
        p[1] = static_cast<uint8_t>((y + 1.0f) * 0.5f * 255.0f);
        p[2] = static_cast<uint8_t>((x + 1.0f) * 0.5f * 255.0f);
        p[3] = 255;
      }
    }
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, size, size, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, px);
  }
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  if (handle) hmmFreeH(&handle);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// 7. Warm-ups
// ---------------------------------------------------------------------------------------------


namespace {

// Binding codes by preset id; the test programs (12-15) use a colour texture on stage 0 at most.
constexpr uint32_t kPresetCodes[PS_PRESET_MAX] = {0, 0x61, 0xC21,  0x18421, 0x8421, 0x10001, 0, 0x1,
                                                  0x21, 0x421, 0x8421, 0x8400, 0, 0x1, 0x1, 0};

// The fragment programs' warm-ups in one order: the presets by id (places 0 to 14 for ids 1 to 15),
// then the hash-keyed programs of the combiner table. Draws those of places [first, end) that have a
// program, stopping after `most` programs; returns the place after the last it looked at.
int DrawFragmentPlaces(int first, int end, int most, int* drawn) {
  static const char kPreset[] = "psPredrawPresetShader", kPsd[] = "psPredrawPsdShader";
  ProgramWarmUp w;
  bool begun = false;
  int place = first;
  auto map_at = ptcMap.begin();
  const int presets = PS_PRESET_MAX - 1;
  if (place > presets) std::advance(map_at, std::min<long>(place - presets, static_cast<long>(ptcMap.size())));
  for (; place < end && *drawn < most; ++place) {
    // A warm-up helper draws only its share of the places (core/warm_up.cpp).
    if (!WarmUpShareTakes(place)) {
      if (place >= presets && map_at != ptcMap.end()) ++map_at;
      continue;
    }
    if (place < presets) {
      const int id = place + 1;
      if (!ps_handle[id]) continue;
      if (!begun) w.Begin(kPreset, 0, 1, 2), begun = true;
      glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, ps_handle[id]);
      PrintGlError(kPreset, 3);
      w.Bind(kPresetCodes[id], false);
      w.Draw(kPreset, 4);
    } else {
      if (map_at == ptcMap.end()) break;
      const auto e = *map_at++;
      auto it = s_fixed_fs_map.find(e.first);
      if (it == s_fixed_fs_map.end()) continue;  // nothing to prepare; drawing with none would fail
      if (!begun) w.Begin(kPsd, 0, 1, 2), begun = true;
      glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, it->second);
      PrintGlError(kPsd, 3);
      if (((e.second >> 15) & 31) == 1) {
        w.Bind(e.second, true);
        w.Draw(kPsd, 4);
      }
      w.Bind(e.second, false);
      w.Draw(kPsd, 5);
    }
    ++*drawn;
  }
  if (begun) w.End(first < presets ? kPreset : kPsd, 9);
  now_preset_ps = kPsForceSelect;
  return place;
}

int FragmentPlaces() { return PS_PRESET_MAX - 1 + static_cast<int>(ptcMap.size()); }

}  // namespace

void psPredrawPsdShader() {
  int drawn = 0;
  DrawFragmentPlaces(PS_PRESET_MAX - 1, FragmentPlaces(), 1 << 30, &drawn);
}

void psPredrawPresetShader() {
  int drawn = 0;
  DrawFragmentPlaces(0, PS_PRESET_MAX - 1, 1 << 30, &drawn);
}

int psPredrawHeldShaders(int most) {
  int drawn = 0;
  if (s_held_place < FragmentPlaces()) s_held_place = DrawFragmentPlaces(s_held_place, FragmentPlaces(), most, &drawn);
  return drawn;
}
