// The two animation formats mounted from fixture files: curves, layer timing and transforms, masks,
// nesting limits, corrupt offsets; model hierarchies evaluated and drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/memory.h"
#include "render/dx_matrix.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"
#include "testsupport/sprani_writer.h"

namespace {

using testsupport::AetCompW;
using testsupport::AetFootageW;
using testsupport::AetLayerW;
using testsupport::AetSceneW;
using testsupport::AnimCurve;

// A mounted file in an aligned buffer of its own.
struct Mounted {
  std::vector<uint32_t> words;
  uint8_t* base() { return reinterpret_cast<uint8_t*>(words.data()); }
  size_t size = 0;
  explicit Mounted(const std::vector<uint8_t>& bytes) : words((bytes.size() + 3) / 4), size(bytes.size()) {
    std::memcpy(words.data(), bytes.data(), bytes.size());
  }
  AET_Scene* Scene(int n) { return reinterpret_cast<AET_Scene*>(base() + words[size_t(n)]); }
};

AetFootageW Footage(int n, int rate, uint32_t first_id) {
  AetFootageW f;
  f.w = 16, f.h = 16, f.rate = rate;
  for (int i = 0; i < n; ++i) f.entries.push_back({first_id + uint32_t(i), 0, 0, 16, 16});
  return f;
}

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

std::vector<const tLsNode*> Queued(int prio) {
  std::vector<const tLsNode*> out;
  if (!sprite_prio_root[prio]) return out;
  for (const tLsNode* e = sprite_prio_root[prio]->next; e; e = e->next) out.push_back(e);
  return out;
}

class AnimFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    hmmInit();
    mxInitMatrix();
    init_sprite();
    sprMaskClearPending();
    sprani_aeauth.depth = 0;
    sprani_aeauth.scale_x = sprani_aeauth.scale_y = 1.0f;
  }
  void TearDown() override { finish_sprite(); }
};

TEST_F(AnimFormat, CurvesLayerTimesAndFootageSequences) {
  AetSceneW s;
  s.footages = {Footage(5, 1, 0)};
  AetCompW c;
  c.w = 64, c.h = 64;
  AetLayerW l;
  l.name = "move";
  l.start = 10, l.end = 20;
  l.source = 0;
  l.curves[2] = {{0, 0}, {10, 100}};
  l.markers = 2;
  c.layers = {l};
  s.comps = {c};
  Mounted m(testsupport::BuildAetContent({s}));
  AET_Scene* sc = m.Scene(0);
  ASSERT_EQ(AET_convScene(sc, m.base(), m.size, "scene.bin"), 1);
  AET_Comp* root = AET_animGetRootComp(sc);
  ASSERT_NE(root, nullptr);
  AET_Layer* layer = AET_compFindLayer(root, "move");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(AET_compFindLayer(root, "none"), nullptr);
  EXPECT_EQ(AET_compFindLayer(nullptr, "move"), nullptr);
  EXPECT_FLOAT_EQ(AET_animCalcFcurve(&layer->curve[2], 5.0f), 50.0f);
  EXPECT_FLOAT_EQ(AET_animCalcFcurve(&layer->curve[2], -1.0f), 0.0f);
  EXPECT_FLOAT_EQ(AET_animCalcFcurve(&layer->curve[2], 11.0f), 100.0f);
  EXPECT_FLOAT_EQ(AET_animCalcFcurve(&layer->curve[0], 3.0f), 0.0f);  // no keys
  EXPECT_FLOAT_EQ(AET_animCalcFcurve(&layer->curve[4], 3.0f), 100.0f);  // one key
  EXPECT_TRUE(AET_animLayerIsVisible(layer, 10.0f));
  EXPECT_FALSE(AET_animLayerIsVisible(layer, 20.0f));
  EXPECT_FALSE(AET_animLayerIsVisible(layer, 9.99f));
  AET_Footage* f = layer->footage();
  ASSERT_NE(f, nullptr);
  struct {
    float t;
    uint32_t id;
  } seq[] = {{2.0f, 2}, {9.0f, 4}, {0.999f, 1}, {-3.0f, 0}};  // negative times show entry 0
  for (auto q : seq) {
    AET_animCalcFootage(f, q.t);
    EXPECT_EQ(f->current, q.id) << q.t;
  }
}

TEST_F(AnimFormat, StretchedLayerShowsItsSourceFrame) {
  AetSceneW s;
  s.footages = {Footage(20, 1, 100)};
  AetCompW inner;
  inner.w = 16, inner.h = 16, inner.end = 100;
  AetLayerW fl;
  fl.source = 0;
  inner.layers = {fl};
  AetCompW root;
  root.w = 640, root.h = 480;
  AetLayerW cl;
  cl.kind = 2, cl.source = 0, cl.start = 10, cl.stretch = 2, cl.offset = 5;
  root.layers = {cl};
  s.comps = {inner, root};
  Mounted m(testsupport::BuildAetContent({s}));
  AET_Scene* sc = m.Scene(0);
  ASSERT_EQ(AET_convScene(sc, m.base(), m.size, "scene.bin"), 1);
  AET_Comp* rc = AET_animGetRootComp(sc);
  drawLayer(&rc->layers[0], 12.0f, 1.0f, 3);
  EXPECT_EQ(sc->footages[0].current, 109u);  // (12 - 10) x 2 + 5 = 9
  auto q = Queued(3);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0]->kind, 1u);
  EXPECT_EQ(q[0]->args2.attr, 0x45u);
  EXPECT_EQ(q[0]->args2.color >> 24, 255u);
  EXPECT_EQ(info_stack.depth, 0);
}

TEST_F(AnimFormat, ParentRotationAddsToTheChildsOwn) {
  AetSceneW s;
  s.footages = {Footage(1, 1, 0)};
  AetCompW c;
  c.w = 100, c.h = 100;
  AetLayerW parent;
  parent.flags = 0;  // a pure parent, not drawn
  parent.curves[6] = {{0, 90}};
  AetLayerW child;
  child.source = 0, child.parent = 0;
  child.curves[6] = {{0, 30}};
  c.layers = {parent, child};
  s.comps = {c};
  Mounted m(testsupport::BuildAetContent({s}));
  AET_Scene* sc = m.Scene(0);
  ASSERT_EQ(AET_convScene(sc, m.base(), m.size, "scene.bin"), 1);
  drawLayer(&sc->comps[0].layers[1], 0.0f, 1.0f, 2);
  auto q = Queued(2);
  ASSERT_EQ(q.size(), 1u);
  const _D3DMATRIX& mx = q[0]->args2.matrix;
  float deg = std::atan2(mx._12, mx._11) * 57.29578f;
  EXPECT_NEAR(std::fabs(deg), 120.0f, 0.01f);
}

TEST_F(AnimFormat, MatteLayerMasksTheNextOne) {
  AetSceneW s;
  s.footages = {Footage(1, 1, 0), Footage(1, 1, 1)};
  AetCompW c;
  c.w = 64, c.h = 64;
  AetLayerW matte, shown;
  matte.source = 0, matte.matte = 1;
  shown.source = 1, shown.blend = 4;
  c.layers = {shown, matte};  // drawn last to first: the matte comes first
  s.comps = {c};
  Mounted m(testsupport::BuildAetContent({s}));
  AET_Scene* sc = m.Scene(0);
  ASSERT_EQ(AET_convScene(sc, m.base(), m.size, "scene.bin"), 1);
  AET_Comp* rc = AET_animGetRootComp(sc);
  for (int i = rc->layer_count - 1; i >= 0; --i) drawLayer(&rc->layers[size_t(i)], 0.0f, 1.0f, 6);
  auto q = Queued(6);
  ASSERT_EQ(q.size(), 1u);
  const tagSPRARGS2& r = q[0]->args2;
  EXPECT_EQ(r.attr, 0x41u | 0xC0000u);
  ASSERT_NE(r.next, nullptr);
  EXPECT_EQ(r.next->next, nullptr);
}

TEST_F(AnimFormat, NestingBeyondTheStateStackStopsCleanly) {
  // A composition whose only layer shows the composition itself.
  AetSceneW s;
  AetCompW c;
  c.w = 64, c.h = 64, c.end = 1000;
  AetLayerW self;
  self.kind = 2, self.source = 0;
  c.layers = {self};
  s.comps = {c};
  Mounted m(testsupport::BuildAetContent({s}));
  AET_Scene* sc = m.Scene(0);
  ASSERT_EQ(AET_convScene(sc, m.base(), m.size, "scene.bin"), 1);
  mxPushMatrix();
  int depth = info_stack.depth;
  drawLayer(&sc->comps[0].layers[0], 0.0f, 1.0f, 1);
  EXPECT_EQ(info_stack.depth, depth);
  EXPECT_EQ(sprani_aeauth.depth, 0);
  EXPECT_FLOAT_EQ(sprani_aeauth.scale_x, 1.0f);
  mxPopMatrix();
}

// Finite keys can overflow on their way to the opacity: two slopes whose terms come out as
// opposite infinities, or opacities multiplied down a nesting into an infinity and that by an
// opacity of 0. An alpha that comes out not a number is taken as 0, the sprite queued transparent
// (it was cast to its byte as it was, which is undefined).
TEST_F(AnimFormat, AnOpacityThatComesOutNotANumberIsTransparent) {
  // The root composition's layers as a whole file drawn at frame t: the alpha of the one sprite.
  auto drawn_alpha = [](const AetSceneW& s, float t, int prio) -> int {
    Mounted m(testsupport::BuildAetContent({s}));
    AET_Scene* sc = m.Scene(0);
    if (AET_convScene(sc, m.base(), m.size, "scene.bin") != 1) return -1;
    AET_Comp* rc = AET_animGetRootComp(sc);
    for (int32_t i = rc->layer_count - 1; i >= 0; --i) drawLayer(&rc->layers[size_t(i)], t, 1.0f, prio);
    const auto q = Queued(prio);
    return q.size() == 1 ? int(q[0]->args2.color >> 24) : -2;
  };
  AetLayerW shown;
  shown.source = 0;
  AetCompW one;
  one.w = 16, one.h = 16;

  AetSceneW half;
  half.footages = {Footage(1, 1, 0)};
  half.comps = {one};
  half.comps[0].layers = {shown};
  half.comps[0].layers[0].curves[7] = {{0.0f, 50.0f}};
  EXPECT_EQ(drawn_alpha(half, 5.0f, 1), 127);

  // At frame 5 the slope terms are 1.25 x 3e38 each, one of either sign.
  AetSceneW slopes = half;
  slopes.comps[0].layers[0].curves[7] = {{0.0f, 100.0f, 0.0f, 3e38f}, {10.0f, 100.0f, 3e38f, 0.0f}};
  {
    Mounted m(testsupport::BuildAetContent({slopes}));
    ASSERT_EQ(AET_convScene(m.Scene(0), m.base(), m.size, "scene.bin"), 1);
    EXPECT_TRUE(std::isnan(AET_animCalcFcurve(&m.Scene(0)->comps[0].layers[0].curve[7], 5.0f)));
  }
  EXPECT_EQ(drawn_alpha(slopes, 5.0f, 2), 0);

  // Opacities of 1e38 % twice over a layer of opacity 0: 0.01 x 0 x (1e36 x 1e36).
  AetSceneW nested;
  nested.footages = {Footage(1, 1, 0)};
  AetLayerW clear = shown;
  clear.curves[7] = {{0.0f, 0.0f}};
  AetLayerW over;
  over.kind = 2;
  over.curves[7] = {{0.0f, 1e38f}};
  nested.comps = {one, one, one};
  nested.comps[0].layers = {clear};
  over.source = 0;
  nested.comps[1].layers = {over};
  over.source = 1;
  nested.comps[2].layers = {over};
  EXPECT_EQ(drawn_alpha(nested, 0.0f, 3), 0);
}

TEST_F(AnimFormat, OffsetsOutsideTheFileAreRefused) {
  AetSceneW s;
  s.footages = {Footage(3, 1, 0)};
  AetCompW c;
  c.w = 8, c.h = 8;
  AetLayerW l;
  l.source = 0;
  l.curves[2] = {{0, 0}, {5, 5}};
  c.layers = {l};
  s.comps = {c};
  std::vector<uint8_t> good = testsupport::BuildAetContent({s});
  uint32_t scene = 8;
  uint32_t comps, foots;
  std::memcpy(&comps, &good[scene + 4], 4);
  std::memcpy(&foots, &good[scene + 12], 4);
  uint32_t layers;
  std::memcpy(&layers, &good[comps + 36], 4);
  struct {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"footage entries", foots + 16, 0x00FFFFF0},
      {"footage count", foots + 12, 0x10000000},
      {"layer array", comps + 36, uint32_t(good.size() - 8)},
      {"layer count", comps + 32, 7},
      {"curve keys", layers + 76 + 16 + 4, uint32_t(good.size() - 4)},
      {"source not a footage record", layers + 24, foots + 4},
      {"parent not a layer", layers + 28, comps},
      {"composition count", scene, 0xFFFFFFFF},
      // Inside the file but off the word grid: the records would be read misaligned.
      {"compositions off the word grid", scene + 4, comps + 2},
      {"footage off the word grid", scene + 12, foots + 2},
      {"layers off the word grid", comps + 36, layers + 2},
      {"curve keys off the word grid", layers + 76 + 16 + 4, Word(good, layers + 76 + 16 + 4) + 2},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = good;
    std::memcpy(&bad[c.at], &c.value, 4);
    Mounted m(bad);
    testing::internal::CaptureStdout();
    EXPECT_EQ(AET_convScene(m.Scene(0), m.base(), m.size, "scene.bin"), 0) << c.what;
    testing::internal::GetCapturedStdout();
  }
  Mounted ok(good);
  EXPECT_EQ(AET_convScene(ok.Scene(0), ok.base(), ok.size, "scene.bin"), 1);
}

// ---------------------------------------------------------------------------------------------
// Model hierarchies
// ---------------------------------------------------------------------------------------------

struct FakeSet {
  XSTHEAD head{};
  D3DTexture tex{};
  D3DTexture* table[1] = {&tex};
  tagXSTSET set{};
  FakeSet() {
    head.nb_tex = 1;
    tex.Common = 0x40001;
    tex.Format = 6u << 8 | 1u << 16 | 4u << 20 | 4u << 24;
    set.state = 2;
    set.head = &head;
    set.textures = table;
  }
};

struct Hierarchy {
  Mounted model, motion;
  Hierarchy(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) : model(a), motion(b) {}
  AT_ModelData* Model() { return reinterpret_cast<AT_ModelData*>(model.base() + model.words[0]); }
  AT_AnimData* Motion() { return reinterpret_cast<AT_AnimData*>(motion.base() + motion.words[0]); }
};

Hierarchy MakeHierarchy(float texture_index) {
  testsupport::HrcModelW md;
  md.nodes = {{0, 0, 1, -1}, {1, 0, 2, -1}, {0, 0, -1, -1}};  // root, a hidden node, one more
  testsupport::HrcShapeW sh;
  sh.points = {{{0, 0, 0}, {0, 16, 0}, {16, 0, 0}, {16, 16, 0}}};
  sh.uv = {{{1, 1}, {1, 0}, {0, 0}, {0, 1}}};
  md.shapes = {sh};
  md.materials = {{0x45, 0, 0}};
  md.textracks = {{0}};
  testsupport::HrcMotionW mo;
  mo.fps = 60;
  std::vector<AnimCurve> visible(10), hidden(10);
  visible[0] = {{0.0f, 0.0f}, {1.0f, 100.0f}};  // x over one second
  visible[9] = {{0.0f, 1.0f}};
  hidden[9] = {{0.0f, 0.4f}};
  mo.node_packs = {visible, hidden};
  std::vector<AnimCurve> mat(18);
  mat[16] = {{0.0f, 0.25f}};
  mo.material_packs = {mat};
  std::vector<AnimCurve> tex(8);
  tex[7] = {{0.0f, texture_index}};
  mo.texture_packs = {tex};
  return Hierarchy(testsupport::BuildHrcModelContent({md}), testsupport::BuildHrcMotionContent({mo}));
}

TEST_F(AnimFormat, HierarchyEvaluatesAndDraws) {
  EXPECT_EQ(AT_animGetEndFrame(nullptr), 100);
  EXPECT_EQ(AT_animGetStartFrame(nullptr), 1);
  EXPECT_FLOAT_EQ(AT_animGetFps(nullptr), 60.0f);
  Hierarchy h = MakeHierarchy(0.0f);
  ASSERT_EQ(mdl_data_mount(h.model.base(), h.model.size, "model.bin"), 1);
  ASSERT_EQ(ani_data_mount(h.motion.base(), h.motion.size, "motion.bin"), 1);
  AT_ModelData* md = h.Model();
  AT_AnimData* mo = h.Motion();
  EXPECT_EQ(AT_animGetEndFrame(mo), 60);
  AT_animCalc(md, mo, 30);  // half a second: the middle of the segment
  tagAT_Hrc* root = md->root.Get();
  EXPECT_FLOAT_EQ(root->val[0], 50.0f);
  EXPECT_EQ(root->visible, 1);
  EXPECT_EQ(root->next->visible, 0);  // 0.4 rounds down
  FakeSet fs;
  put_sprani_sub(&fs.set, 7, nullptr, root);
  auto q = Queued(7);
  ASSERT_EQ(q.size(), 1u);  // the hidden node stops its chain
  const tagSPRARGS2& r = q[0]->args2;
  EXPECT_EQ(r.color >> 24, 191u);
  EXPECT_EQ(r.texture, &fs.tex);
  EXPECT_FLOAT_EQ(r.matrix._41, 370.0f);  // 320 + x
  EXPECT_FLOAT_EQ(r.matrix._42, 240.0f);
}

// Every record of a hierarchy file is read in place, so an offset off the word grid is refused,
// wherever it stands: the file's table, a model's arrays, a node's links, a motion's curves.
TEST_F(AnimFormat, HierarchyOffsetsOffTheWordGridAreRefused) {
  const Hierarchy good = MakeHierarchy(0.0f);
  auto model_word = [&](size_t at) { return good.model.words[at / 4]; };
  auto motion_word = [&](size_t at) { return good.motion.words[at / 4]; };
  const uint32_t md = model_word(0), mo = motion_word(0);
  const uint32_t node_pack = motion_word(mo + 16);
  const struct {
    const char* what;
    bool model;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"model table entry", true, 0, md + 2},
      {"shape array", true, md + 8, model_word(md + 8) + 2},
      {"root node", true, md, model_word(md) + 2},
      {"motion table entry", false, 0, mo + 2},
      {"pack array", false, mo + 16, node_pack + 2},
      {"curve keys", false, motion_word(node_pack + 8) + 4, motion_word(motion_word(node_pack + 8) + 4) + 2},
  };
  for (const auto& c : cases) {
    Hierarchy h = good;
    Mounted& m = c.model ? h.model : h.motion;
    std::memcpy(m.base() + c.at, &c.value, 4);
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.model ? mdl_data_mount(m.base(), m.size, "model.bin") : ani_data_mount(m.base(), m.size, "motion.bin"), 0) << c.what;
    testing::internal::GetCapturedStdout();
  }
  Hierarchy h = good;
  EXPECT_EQ(mdl_data_mount(h.model.base(), h.model.size, "model.bin"), 1);
  EXPECT_EQ(ani_data_mount(h.motion.base(), h.motion.size, "motion.bin"), 1);
}

uint32_t FloatBits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// The player steps a motion's frame by its rate and reads it back as a whole frame: a rate or an
// end that is no number, or lies beyond what a float counts frame by frame, is refused at mounting.
TEST_F(AnimFormat, MotionTimesAndRatesOutsideTheFramesAreRefused) {
  const Hierarchy good = MakeHierarchy(0.0f);
  const uint32_t mo = good.motion.words[0];
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    size_t at;  // 0 start, 4 end, 8 rate
    uint32_t word;
    int32_t mounted;
  } cases[] = {
      {8, FloatBits(nan), 0},          {8, FloatBits(inf), 0},          {8, FloatBits(-1e30f), 0},
      {8, FloatBits(16777216.0f), 1},  {8, FloatBits(-30.0f), 1},       {4, 0x7FFFFFFFu, 0},
      {0, 0x80000000u, 0},             {4, 16777216u, 1},
  };
  for (const auto& c : cases) {
    Hierarchy h = good;
    std::memcpy(h.motion.base() + mo + c.at, &c.word, 4);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ani_data_mount(h.motion.base(), h.motion.size, "motion.bin"), c.mounted) << c.at << " " << c.word;
    const std::string out = testing::internal::GetCapturedStdout();
    if (!c.mounted) {
      // One line, naming the file: the refusal says why and nothing after it blames an offset.
      EXPECT_EQ(out.rfind("ani_data_mount: motion.bin: a motion has start ", 0), 0u) << out;
      EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
      EXPECT_NE(out.find(" outside the frames\n"), std::string::npos) << out;
    }
  }
}

TEST_F(AnimFormat, HierarchyTextureIndexBeyondTheSetDrawsNothing) {
  Hierarchy h = MakeHierarchy(5.0f);
  ASSERT_EQ(mdl_data_mount(h.model.base(), h.model.size, "model.bin"), 1);
  ASSERT_EQ(ani_data_mount(h.motion.base(), h.motion.size, "motion.bin"), 1);
  AT_animCalc(h.Model(), h.Motion(), 0);
  FakeSet fs;
  put_sprani_sub(&fs.set, 7, nullptr, h.Model()->root.Get());
  auto q = Queued(7);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0]->args2.texture, nullptr);
  // A broken model file is refused.
  std::vector<uint8_t> bad(h.model.size);
  Hierarchy fresh = MakeHierarchy(0.0f);
  std::memcpy(bad.data(), fresh.model.base(), bad.size());
  uint32_t huge = 0x7FFFFFF0;
  std::memcpy(&bad[fresh.model.words[0] + 8], &huge, 4);  // shapes offset
  Mounted mb(bad);
  testing::internal::CaptureStdout();
  EXPECT_EQ(mdl_data_mount(mb.base(), mb.size, "model.bin"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "mdl_data_mount: model.bin: an offset lies outside the model file\n");
}

}  // namespace
