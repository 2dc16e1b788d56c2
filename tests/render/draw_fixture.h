// A model set for drawing tests, loaded through the file loader onto OpenGL, and a fixed camera.
//
// Objects (each a 2 x 2 quad in the xy plane facing +z, one culling node of radius 1, emissive
// colour only so the lights do not matter):
//   0 opaque red            3 blended yellow, alpha 0.5
//   1 alpha-tested green    4 two levels of detail: magenta near, cyan far (offset_lod 3)
//   2 blended blue, alpha 0.5
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/build_settings.h"
#include "core/clock.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "platform/kit/adxf.h"
#include "render/draw_queue.h"
#include "render/dx_draw.h"
#include "render/dx_matrix.h"
#include "render/sysD3DDevice8.h"
#include "render/vs_const.h"
#include "render/xmtset.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/gl_env.h"
#include "testsupport/sound_boot.h"
#include "testsupport/temp_dir.h"
#include "testsupport/xmt_writer.h"

namespace drawfx {

using namespace testsupport;

constexpr int kSet = 40;
enum { kRed = 0, kGreenTested = 1, kBlue = 2, kYellow = 3, kLod = 4 };

inline XmtVertex QuadVtx(float x, float y, float u, float v, float alpha) {
  XmtVertex r;
  r.pos[0] = x;
  r.pos[1] = y;
  r.pos[2] = 0;
  r.normal[0] = 0;
  r.normal[1] = 0;
  r.normal[2] = 1;
  // Black: only the emissive colour lights the quad. The programs take the alpha of a vertex
  // colour from the vertex.
  r.diffuse = uint32_t(std::lround(alpha * 255)) << 24;
  r.tex[0][0] = u;
  r.tex[0][1] = v;
  return r;
}

inline XmtColor Emissive(float r, float g, float b, float a) { return EmissiveColor(r, g, b, a); }

// One quad object; `colors` gives one material per model (two models: two levels of detail).
inline XmtObject QuadObject(const char* name, bool transparent, const std::vector<XmtColor>& colors,
                            int texture = -1) {
  XmtObject o;
  o.name = name;
  XmtCullNode n;
  n.flags = transparent ? M_CA_TRANSPARENT : M_CA_OPAQUE;
  n.radius = 1;
  const int models = int(colors.size());
  if (models > 1) {
    n.flags |= M_CA_LOD;
    n.offset_lod = 3;
  }
  for (int l = 0; l < 4; ++l) n.index_model[l] = l < models ? l : models - 1;
  o.nodes = {n};
  XmtVertexFormat f;
  f.fvf = 0x152;
  const float a = colors[0].diffuse[3];
  f.streams = {{QuadVtx(-1, -1, 0, 1, a), QuadVtx(1, -1, 1, 1, a), QuadVtx(1, 1, 1, 0, a), QuadVtx(-1, 1, 0, 0, a)}};
  f.indices = {0, 1, 2, 0, 2, 3};
  o.formats = {f};
  XmtPrimitive p;
  p.primitive_type = 5;
  p.primitive_count = 2;
  p.polygon_count = 2;
  o.primitives = {p};
  const int pass = transparent ? 1 : 0;
  for (int m = 0; m < models; ++m) {
    XmtModelHead mh;
    mh.index_vtx_groups = m;
    mh.numof_vtx_groups = 1;
    o.models.push_back(mh);
    XmtVtxGroup g;
    g.index_mat_groups[pass] = m;
    g.numof_mat_groups[pass] = 1;
    o.vtx_groups.push_back(g);
    XmtMatGroup mg;
    mg.index_material = m;
    mg.index_primitives = 0;
    o.mat_groups.push_back(mg);
    XmtMaterial mat;
    mat.index_color = m;
    mat.attrib = PackMatAttrib(0, 4, 5, 0, 0, 0, 0);  // source alpha, inverse source alpha, add
    mat.tex[0].index = texture;
    // Nearest filter without mipmaps, clamped: the texels stay sharp.
    mat.tex[0].attrib = PackTexAttrib(0, 3, 3, 1, 0, 0, 0, 0);
    o.materials.push_back(mat);
    o.colors.push_back(colors[m]);
  }
  return o;
}

// 2 x 2 texels (a plain copy when swizzled): white, the left column transparent.
inline XprTextureDesc HalfTransparentTexture() {
  XprTextureDesc t;
  t.code = 6;
  t.log2_width = 1;
  t.log2_height = 1;
  t.levels = 1;
  const uint8_t clear[4] = {255, 255, 255, 0}, solid[4] = {255, 255, 255, 255};
  std::vector<uint8_t> px;
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 2; ++col) {
      const uint8_t* texel = col == 0 ? clear : solid;
      px.insert(px.end(), texel, texel + 4);
    }
  t.images = {{px}};
  return t;
}

inline XmtModelSet FixtureSet() {
  XmtModelSet s;
  s.objects.push_back(QuadObject("RED", false, {Emissive(1, 0, 0, 1)}));
  s.objects.push_back(QuadObject("GREEN_TESTED", false, {Emissive(0, 1, 0, 1)}, 0));
  s.objects.push_back(QuadObject("BLUE", true, {Emissive(0, 0, 1, 0.5f)}));
  s.objects.push_back(QuadObject("YELLOW", true, {Emissive(1, 1, 0, 0.5f)}));
  s.objects.push_back(QuadObject("LOD", false, {Emissive(1, 0, 1, 1), Emissive(0, 1, 1, 1)}));
  s.textures.push_back(HalfTransparentTexture());
  s.texture_names.push_back("HALF");
  return s;
}

inline uint32_t Id(int object) { return xmtMakeId(kSet, object); }

// The file loader (synchronous, no time limit), the model-set store and the mode machine over the
// data folder `root`, as the drawing tests and benches start them before the renderer.
inline void StartDrawLoaders(const std::string& root) {
  testsupport::StartLoader(root);
  FileLoadSetNoTimeLimitBgFlag(1);
  InitXmtset();
  InitModeControl();
}

// A fixed camera at the origin looking down -z (50 degrees, 4:3, near 0.1, far 4000), fog off as a
// scene environment without fog sets it.
inline void SetFixedCamera() {
  mxPushMatrix();
  mxPerspective(50.0f * 3.14159265f / 180.0f, 4.0f / 3.0f, 0.1f, 4000.0f, 0, 0);
  mxSetTransform(D3DTS_PROJECTION);
  mxUnitMatrix();
  mxSetTransform(D3DTS_VIEW);
  mxPopMatrix();
  vsSetConstant(VSC_FOG_MODE, 1, 0, 0, 0);
}

// The renderer started on the test window, the fixture set loaded, a fixed camera at the origin
// looking down -z (50 degrees, 4:3, near 0.1, far 4000).
class DrawFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    StartDrawLoaders(dir_.path());
    FileLoadRequestCancelAll();
    // The renderer's start-up reads the generated programs from "./shader/" of the build.
#ifdef RACER_BUILD_DIR
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd))) old_cwd_ = cwd;
    ASSERT_EQ(chdir(RACER_BUILD_DIR), 0);
#endif
    InitDirectX();
    dir_.Write(GetXmtFileName(kSet), BuildXmtFile(FixtureSet()));
    LoadXmtsetObjectRequestOpen(kSet, HMM_CS);
    for (int i = 0; i < 2000 && !LoadXmtsetObjectRequestIsDoneAll(); ++i) {
      SetFrameStartCpuTime();
      FileLoad_Ctrl(nullptr);
    }
    ASSERT_EQ(GetXmtLoadCondition(kSet), 1);
    loaded_ = true;
    SetCamera();
  }
  void TearDown() override {
    if (!old_cwd_.empty()) {
      EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
    }
    if (!loaded_) return;
    ReadXmtsetCancelAll();
    FileLoadRequestCancelAll();
    FreeObjectData(kSet);
    FileLoadSetNoTimeLimitBgFlag(0);
    testsupport::StopLoader();
  }
  static void SetCamera() { SetFixedCamera(); }
  // Queues object `obj` with its centre at (x, y, z).
  static void DrawAt(int obj, float x, float y, float z, int immediate = 0) {
    mxPushMatrix();
    mxUnitMatrix();
    mxTranslate(x, y, z);
    DrawObject_Internal(Id(obj), immediate, nullptr, nullptr, 0, 0);
    mxPopMatrix();
  }
  // Window pixel of a view-space point under the fixed camera (origin bottom-left).
  static void Project(float x, float y, float z, int* px, int* py) {
    const float t = std::tan(25.0f * 3.14159265f / 180.0f);
    const float hw = kScreenWidth / 2.0f, hh = kScreenHeight / 2.0f;
    *px = int(std::lround(hw + x / -z / (t * 4.0f / 3.0f) * hw));
    *py = int(std::lround(hh + y / -z / t * hh));
  }
  TempDir dir_;
  std::string old_cwd_;
  bool loaded_ = false;
};

}  // namespace drawfx
