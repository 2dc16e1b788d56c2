// Combination keys of vertex formats and materials, the declarations that travel with the
// programs, scene-effect states and the rebuild of pairs that follow the dynamic effect.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "render/vkx_decl.h"
#include "render/vs_combo.h"
#include "render/vs_select.h"
#include "render/xmt_format.h"
#include "testsupport/gl_env.h"
#include "testsupport/model_test_tree.h"
#include "testsupport/xmt_writer.h"

namespace {

// Builds a minimal vertex format for one case. The tweening type gets two streams and other types
// one, so a case's stream count can't disagree with its type. The remaining fields are zeroed,
// which keeps stack garbage out of the key decision.
VtxFormatList Format(uint32_t fvf, uint32_t type = VSTYPE_FIXED_FUNCTION) {
  VtxFormatList f;
  std::memset(&f, 0, sizeof(f));
  f.numof_stream = type == VSTYPE_TWEENING ? 2 : 1;
  f.vertex_format = fvf;
  f.vertex_shader_type = type;
  return f;
}

// No flags; a texture on stage 0 only, coordinate set 0.
MaterialList Material() {
  MaterialList m;
  std::memset(&m, 0, sizeof(m));
  // After the memset index 0 would count as a texture on every stage, so stages 1 to 3 need an
  // explicit -1, the value that marks a stage without a texture.
  for (int s = 0; s < 4; ++s) m.texture[s].index = s == 0 ? 0 : -1;
  return m;
}

// The scene effects are global state that outlives a test, so tests that set them end with this
// call. Both states are cleared because either one can change a key.
void NoEffects() {
  vsSetStaticSceneEffect(0, 0);
  vsSetDynamicSceneEffect(0, 0);
}

// Each row starts from the same base material, lets its callbacks alter the material and the
// effects, and compares the whole key. The base key 0x208 is 0x200 for stage 0 with coordinate set
// 0 plus 0x008 for the vertex colour: the row without diffuse, 0x112 instead of 0x152, yields
// 0x200 alone.
TEST(VsCombination, KeysOfFormatsMaterialsAndEffects) {
  struct Case {
    const char* what;
    uint32_t fvf, type;
    // Plain function pointers suffice because the lambdas capture nothing; a row that needed a
    // capture would not convert.
    void (*material)(MaterialList*);
    void (*effects)();
    VsCombine want;
  };
  const Case cases[] = {
      {"xyz normal diffuse tex1", 0x152, 0, [](MaterialList*) {}, NoEffects, 0x00000208},
      {"static shadow", 0x152, 0, [](MaterialList*) {},
       [] {
         // Each effects callback sets both states, since the previous row's values are still in
         // force. An effect value lands at bit 27 of the key: 1 << 27 is 0x08000000 for the
         // shadow, 2 << 27 is 0x10000000 for the head lights.
         vsSetStaticSceneEffect(1, 4);
         vsSetDynamicSceneEffect(0, 0);
       },
       0x08000208},
      {"dynamic head lights", 0x152, 0, [](MaterialList*) {},
       [] {
         vsSetStaticSceneEffect(0, 0);
         vsSetDynamicSceneEffect(1, 8);
       },
       0x10000208},
      {"an active static state wins over the dynamic one", 0x152, 0, [](MaterialList*) {},
       [] {
         // With both states active the key must carry 0x08000000 from the static one; the dynamic
         // 0x10000000 is neither added nor merged in.
         vsSetStaticSceneEffect(1, 4);
         vsSetDynamicSceneEffect(1, 8);
       },
       0x08000208},
      {"no diffuse colour", 0x112, 0, [](MaterialList*) {}, NoEffects, 0x00000200},
      {"one blend weight: 2 matrices", 0x156, 0, [](MaterialList*) {}, NoEffects, 0x0000020A},
      {"two blend weights: 3 matrices", 0x158, 0, [](MaterialList*) {}, NoEffects, 0x0000020B},
      {"three blend weights: 4 matrices", 0x15A, 0, [](MaterialList*) {}, NoEffects, 0x0000020C},
      {"four blend weights: not a blend unit", 0x15C, 0, [](MaterialList*) {}, NoEffects, 0x00000208},
      {"tweening: position, colour and coordinates", 0x252, VSTYPE_TWEENING, [](MaterialList*) {}, NoEffects,
       0x00000A11},
      {"specular material", 0x152, 0, [](MaterialList* m) { m->attrib.flags = M_MA_SPECULAR; }, NoEffects,
       0x00000228},
      {"specular map on stage 1", 0x152, 0,
       [](MaterialList* m) {
         m->texture[1].index = 3;
         // The material itself has no specular flag here. The map alone turns on the specular bit
         // 0x20, and stage 1 adds 0x8000: 0x208 + 0x20 + 0x8000 = 0x8228.
         m->texture[1].attrib.flags = M_TA_SPECULARMAP;
       },
       NoEffects, 0x00008228},
      {"double-side lighting", 0x152, 0, [](MaterialList* m) { m->attrib.flags = M_MA_DOUBLESIDE_LIGHTING; },
       NoEffects, 0x00000248},
      {"double-side specular", 0x152, 0,
       [](MaterialList* m) { m->attrib.flags = M_MA_DOUBLESIDE_LIGHTING | M_MA_SPECULAR; }, NoEffects, 0x00000268},
      {"Fresnel with reflection kind 3 drops specular", 0x152, 0,
       [](MaterialList* m) {
         m->attrib.flags = M_MA_SPECULAR;
         // Both the kind and the stage's Fresnel flag are set here. The next row changes only the
         // kind to 2 and differs only in the specular bit: 0x5828 against 0x5808.
         m->attrib.ftype = 3;
         m->texture[0].attrib.flags = M_TA_FRESNEL;
       },
       NoEffects, 0x00005808},
      {"Fresnel with another kind keeps specular", 0x152, 0,
       [](MaterialList* m) {
         m->attrib.flags = M_MA_SPECULAR;
         m->attrib.ftype = 2;
         m->texture[0].attrib.flags = M_TA_FRESNEL;
       },
       NoEffects, 0x00005828},
      {"coordinate set 2 on stage 2", 0x352, 0,
       [](MaterialList* m) {
         // Stage 1 stays empty and adds nothing, so the gap must not shift stage 2 down. Set 2 is
         // stored as 3, and 3 << 21 gives the 0x00600000 in the expected key.
         m->texture[2].index = 1;
         m->texture[2].attrib.coord_index = 2;
       },
       NoEffects, 0x00600208},
  };
  for (const Case& c : cases) {
    VtxFormatList f = Format(c.fvf, c.type);
    MaterialList m = Material();
    c.material(&m);
    c.effects();
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the effect reset
    // below the loop is still reached.
    EXPECT_EQ(vsDecideShaderCombination(&f, &m), c.want) << c.what;
  }
  NoEffects();
}

TEST(VsCombination, TextureUnitsOfOneStage) {
  struct Case {
    uint32_t flags, coord_index, type;
    int32_t index;
    uint32_t coords, transform;
  };
  // The rows fix the precedence: Fresnel beats the sphere map when both flags are set, an
  // environment map ignores the coordinate set, and a set out of range such as 9 falls back to set
  // 0, in its tweening form for a tweening format. Index -1 overrides the flags and gives the null
  // units.
  const Case cases[] = {
      {M_TA_ENVMAP_SPHERE, 0, 0, 0, VSUTC_NORMAL, VSUTT_COUNT2},
      {M_TA_ENVMAP_SPHERE, 3, 0, 0, VSUTC_NORMAL, VSUTT_COUNT2},  // whatever its coordinate set
      {M_TA_ENVMAP_CUBE, 1, 0, 0, VSUTC_REFLECTION, VSUTT_COUNT3},
      {M_TA_ENVMAP_LIGHTING, 0, 0, 0, VSUTC_REFLECTION, VSUTT_COUNT3},
      {M_TA_FRESNEL | M_TA_ENVMAP_SPHERE, 0, 0, 0, VSUTC_FRESNEL, VSUTT_COUNT3},
      {0, 0, 0, 0, VSUTC_INDEX0, VSUTT_NULL},
      {0, 3, 0, 0, VSUTC_INDEX3, VSUTT_NULL},
      {0, 9, 0, 0, VSUTC_INDEX0, VSUTT_NULL},
      {0, 1, VSTYPE_TWEENING, 0, VSUTC_INDEX1_TWEENING, VSUTT_NULL},
      {0, 9, VSTYPE_TWEENING, 0, VSUTC_INDEX0_TWEENING, VSUTT_NULL},
      {M_TA_ENVMAP_SPHERE, 0, 0, -1, VSUTC_NULL, VSUTT_NULL},  // no texture
  };
  for (const Case& c : cases) {
    MatTexInfo t;
    std::memset(&t, 0, sizeof(t));
    t.attrib.flags = c.flags;
    t.attrib.coord_index = c.coord_index;
    t.index = c.index;
    // 99 is a marker that no row expects, so an output the function leaves unwritten fails the
    // comparison, even where the null units are wanted.
    uint32_t coords = 99, transform = 99;
    vsDecideShaderTexSub(c.type, &t, &coords, &transform);
    EXPECT_EQ(coords, c.coords) << "flags " << c.flags << " set " << c.coord_index;
    EXPECT_EQ(transform, c.transform) << "flags " << c.flags << " set " << c.coord_index;
  }
}

// The sample tree's common set, drawn at start-up and behind the selection and the race, holds a
// sphere-mapped material over vertex colours: its pairs' keys are in the table under no scene
// effect, the shadow and the head lights, so none falls back to another pair's program.
TEST(VsCombination, TheSampleCommonSetsKeysAreAllInTheTable) {
  const std::set<VsCombine> table(pre_registration_tbl, pre_registration_tbl + kVsFixedProgramCount);
  for (uint32_t flags : {0u, 4u, 8u}) {
    // Flags 0 doubles as the inactive case. The dynamic state has to be clear for that pass,
    // because it would decide the key once the static one is off; earlier tests reset it.
    vsSetStaticSceneEffect(flags != 0, flags);
    for (uint32_t key : testsupport::ModelSetCombinations(testsupport::SampleXmtModelSet()))
      EXPECT_EQ(table.count(key), 1u) << std::hex << key << " under effect flags " << flags;
  }
  NoEffects();
}

TEST(VsCombination, KeysPackAndUnpackAndNameTheirUnits) {
  // Every entry must survive unpacking and repacking unchanged, so a unit value too wide for its
  // bits, or one dropped on the way, shows up as a different key.
  for (int i = 0; i < kVsFixedProgramCount; ++i)
    EXPECT_EQ(vsPackCombine(vsUnpackCombine(pre_registration_tbl[i])), pre_registration_tbl[i]) << i;
  char text[1024];
  vsVertexShaderCodeToString(pre_registration_tbl[1], text, sizeof(text));
  // The text has the form of a table row, with braces and a trailing comma, so the comparison
  // covers punctuation and the order of the units as well as their names.
  EXPECT_STREQ(text,
               "{ VSUPO_BASIS, VSUDI_MATERIAL, VSULT_DOUBLE_LAMBERT, VSUTC_INDEX0, VSUTT_NULL, VSUTC_NULL, "
               "VSUTT_NULL, VSUTC_NULL, VSUTT_NULL, VSUE3_RENDERSHADOW },");
  // The repeated entries of the table.
  EXPECT_EQ(pre_registration_tbl[57], pre_registration_tbl[50]);
  EXPECT_EQ(pre_registration_tbl[59], pre_registration_tbl[49]);
  EXPECT_EQ(pre_registration_tbl[61], pre_registration_tbl[48]);
  EXPECT_EQ(pre_registration_tbl[90], pre_registration_tbl[51]);
}

// Flag 8 takes precedence over flag 4, so 12 yields 2, not a combination. Flags with neither bit,
// such as 3, yield 0 even while active, and an inactive state yields 0 whatever its flags. Both
// setters must follow the same mapping.
TEST(VsCombination, SceneEffectValuesFromTheFlags) {
  const struct {
    int active;
    uint32_t flags;
    int value;
  } cases[] = {{1, 4, 1}, {1, 8, 2}, {1, 12, 2}, {1, 3, 0}, {0, 12, 0}};
  for (const auto& c : cases) {
    vsSetDynamicSceneEffect(c.active, c.flags);
    EXPECT_EQ(vsGetDynamicSceneEffect()->active, c.active);
    EXPECT_EQ(vsGetDynamicSceneEffect()->value, c.value) << c.flags;
    vsSetStaticSceneEffect(c.active, c.flags);
    EXPECT_EQ(vsGetStaticSceneEffect()->value, c.value) << c.flags;
  }
  NoEffects();
}

std::vector<uint32_t> Decl(const VtxShaderInfo& info) {
  std::vector<uint32_t> v;
  for (uint32_t t : info.decl) {
    v.push_back(t);
    // The end token is kept in the result, so comparisons also check that the list is terminated
    // at the right place. Without a terminator the loop stops at the array's end and returns the
    // whole array.
    if (t == VKX_DECL_END) break;
  }
  return v;
}

TEST(VsSelect, DeclarationsAndRecordsOfThePairs) {
  NoEffects();
  // GoogleTest allows one stdout capture at a time, so this must be paired with the
  // GetCapturedStdout call at the end of the test.
  testing::internal::CaptureStdout();  // no programs are loaded here: the lookups report misses
  {
    VtxFormatList f = Format(0x152);
    MaterialList m = Material();
    VtxShaderInfo info;
    // The non-zero fill proves that the call writes the fields itself: is_static could otherwise
    // read as 0 by chance, and stale tokens would show in the declaration.
    std::memset(&info, 0xCD, sizeof(info));
    vsCreateVertexShader(&f, &m, &info);
    EXPECT_EQ(Decl(info), (std::vector<uint32_t>{0x20000000, 0x40320000, 0x40320002, 0x40400003, 0x40220009,
                                                 0xFFFFFFFF}));
    EXPECT_EQ(info.combine, 0x00000208u);
    EXPECT_EQ(info.kind, 1u);
    EXPECT_EQ(info.is_static, 0u);
  }
  {
    VtxFormatList f = Format(0x252, VSTYPE_TWEENING);
    MaterialList m = Material();
    VtxShaderInfo info;
    vsCreateVertexShader(&f, &m, &info);
    EXPECT_EQ(Decl(info), (std::vector<uint32_t>{0x20000000, 0x40320000, 0x40320002, 0x40400003, 0x40220009,
                                                 0x4022000A, 0x20000001, 0x4032000D, 0x4032000E, 0x4040000F,
                                                 0x40220005, 0x40220006, 0xFFFFFFFF}));
    EXPECT_EQ(info.kind, 1u);
    EXPECT_EQ(info.combine, 0x00000A11u);
  }
  // The bump types bypass the combination key: it is all ones, and the pair is static even with no
  // scene effect active. The format has a vertex colour, yet the colour token 0x40400003 of the
  // plain pair is absent from the declaration.
  for (uint32_t type : {VSTYPE_BUMPDOTMAP, VSTYPE_BUMPCUBEMAP}) {
    VtxFormatList f = Format(0x152, type);
    MaterialList m = Material();
    VtxShaderInfo info;
    vsCreateVertexShader(&f, &m, &info);
    EXPECT_EQ(Decl(info), (std::vector<uint32_t>{0x20000000, 0x40320000, 0x40320002, 0x40220009, 0x4022000A,
                                                 0x4032000B, 0xFFFFFFFF}));
    EXPECT_EQ(info.combine, 0xFFFFFFFFu);
    EXPECT_EQ(info.kind, type == VSTYPE_BUMPDOTMAP ? 2u : 3u);
    EXPECT_EQ(info.is_static, 1u);
  }
  {
    // Made while only the static effect is active: static.
    vsSetStaticSceneEffect(1, 4);
    VtxFormatList f = Format(0x152);
    MaterialList m = Material();
    VtxShaderInfo info;
    vsCreateVertexShader(&f, &m, &info);
    EXPECT_EQ(info.is_static, 1u);
    // The static effect stays on, so it still wins the key, but a pair made while the dynamic
    // effect is active too is no longer marked static.
    vsSetDynamicSceneEffect(1, 8);
    vsCreateVertexShader(&f, &m, &info);
    EXPECT_EQ(info.is_static, 0u) << "a dynamic effect active too";
    NoEffects();
  }
  {
    // The cloud program by the format's colour and type.
    MaterialList m = Material();
    // One record is reused for all four calls, so each call has to overwrite what the previous one
    // left.
    VtxShaderInfo info;
    VtxFormatList plain = Format(0x112), coloured = Format(0x152), tween = Format(0x252, VSTYPE_TWEENING);
    vsCreateVertexShaderSpecified(VSID_CLOUD_MCOL, &plain, &m, &info);
    EXPECT_EQ(info.kind, 5u);
    vsCreateVertexShaderSpecified(VSID_CLOUD_MCOL, &coloured, &m, &info);
    EXPECT_EQ(info.kind, 6u);
    vsCreateVertexShaderSpecified(VSID_CLOUD_MCOL, &tween, &m, &info);
    EXPECT_EQ(info.kind, 7u);
    // The size includes the end token: 13 for tweening, against 6 for the plain fixed-function
    // list.
    EXPECT_EQ(Decl(info).size(), 13u) << "the tweening declaration";
    vsCreateVertexShaderSpecified(VSID_SKY, &coloured, &m, &info);
    EXPECT_EQ(info.kind, 4u);
    EXPECT_EQ(info.combine, 0xFFFFFFFFu);
    EXPECT_EQ(info.is_static, 1u);
  }
  testing::internal::GetCapturedStdout();
}

TEST(VsSelect, PairsFollowingTheDynamicEffectAreRebuiltStaticOnesAreNot) {
  RACER_REQUIRE_GL();
  NoEffects();
  // Capture starts after the GL requirement, so a test ended there would leave no capture open.
  testing::internal::CaptureStdout();
  VtxFormatList f = Format(0x152);
  MaterialList m = Material();
  VtxShaderInfo follows, fixed;
  vsCreateVertexShader(&f, &m, &follows);
  vsSetStaticSceneEffect(1, 4);
  vsCreateVertexShader(&f, &m, &fixed);
  // The static effect must be off before the selections below. It wins over the dynamic one, so
  // leaving it on would give the rebuilt pair 0x08000208 instead of the head-light key.
  vsSetStaticSceneEffect(0, 0);
  EXPECT_EQ(follows.is_static, 0u);
  EXPECT_EQ(fixed.is_static, 1u);

  vsSetDynamicSceneEffect(1, 8);
  vsSelectVertexShaderInfo(&follows, &f, &m);
  // The static pair keeps its shadow key although the static effect that produced it has been
  // switched off: selection goes by the record's is_static mark, not by the current state.
  vsSelectVertexShaderInfo(&fixed, &f, &m);
  EXPECT_EQ(follows.combine, 0x10000208u) << "rebuilt with the head-light effect";
  EXPECT_EQ(fixed.combine, 0x08000208u) << "never rebuilt";
  // Switching the effect off must trigger a rebuild as well, bringing the key back from 0x10000208
  // to 0x00000208.
  vsSetDynamicSceneEffect(0, 0);
  vsSelectVertexShaderInfo(&follows, &f, &m);
  EXPECT_EQ(follows.combine, 0x00000208u);
  testing::internal::GetCapturedStdout();
}

}  // namespace
