// Sprite animations beyond the ordinary case: a model-hierarchy set loaded and played through the
// player, slots freed during a scan, and corrupt files (looping node chains, links that miss their
// records, counts without arrays, records that overlap) refused or drawn to an end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "course/course.h"
#include "render/vs_const.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/sprani_writer.h"
#include "testsupport/sprset_writer.h"
#include "tests/sprite/sprite_fixture.h"

namespace {

using spritetest::SpriteFiles;
using testsupport::AnimCurve;

std::vector<const tLsNode*> QueuedAt(int prio) {
  std::vector<const tLsNode*> out;
  if (!sprite_prio_root[prio]) return out;
  for (const tLsNode* e = sprite_prio_root[prio]->next; e; e = e->next) out.push_back(e);
  return out;
}

// One model: a root with one 16 x 16 shape, then `extra` visible nodes chained after it. Its
// motion moves the root's x from 0 to 100 over one second at 60 frames a second, 60 frames long;
// the material's transparency is 0.25.
testsupport::HrcModelW Model(int extra = 0) {
  testsupport::HrcModelW md;
  md.nodes = {{0, 0, extra > 0 ? 1 : -1, -1}};
  for (int i = 0; i < extra; ++i) md.nodes.push_back({0, 0, i + 1 < extra ? i + 2 : -1, -1});
  testsupport::HrcShapeW sh;
  sh.points = {{{0, 0, 0}, {0, 16, 0}, {16, 0, 0}, {16, 16, 0}}};
  sh.uv = {{{1, 1}, {1, 0}, {0, 0}, {0, 1}}};
  md.shapes = {sh};
  md.materials = {{0x45, 0, 0}};
  md.textracks = {{0}};
  return md;
}

testsupport::HrcMotionW Motion() {
  testsupport::HrcMotionW mo;
  mo.start = 0, mo.end = 60, mo.fps = 60;
  std::vector<AnimCurve> node(10);
  node[0] = {{0.0f, 0.0f}, {1.0f, 100.0f}};
  node[9] = {{0.0f, 1.0f}};
  mo.node_packs = {node};
  std::vector<AnimCurve> mat(18);
  mat[16] = {{0.0f, 0.25f}};
  mo.material_packs = {mat};
  mo.texture_packs = {std::vector<AnimCurve>(8)};
  return mo;
}

// A block in an aligned buffer of its own, as the loader hands it over.
struct Block {
  std::vector<uint32_t> words;
  size_t size;
  explicit Block(const std::vector<uint8_t>& b) : words((b.size() + 3) / 4), size(b.size()) {
    std::memcpy(words.data(), b.data(), b.size());
  }
  uint8_t* base() { return reinterpret_cast<uint8_t*>(words.data()); }
  void Patch(size_t at, uint32_t v) { std::memcpy(base() + at, &v, 4); }
  uint32_t Word(size_t at) {
    uint32_t v;
    std::memcpy(&v, base() + at, 4);
    return v;
  }
};

class SpraniMend : public SpriteFiles {
 protected:
  void SetUp() override {
    SpriteFiles::SetUp();
    Sprani_Init(nullptr);
  }
};

TEST_F(SpraniMend, HierarchySetLoadsAndPlaysItsMotion) {
  const long set = 78;  // row "test0"
  SetSpraniModelFile(set, "mdl_test0.gz");
  ASSERT_EQ(SPRANISET_IsAeauth(set), 1);
  testsupport::SprsetDesc d;
  d.textures.push_back(testsupport::SolidTexture(4, 4, 0xFFFF0000));
  dir_.Write("data/spr_sprani_test0_xst.gz", testsupport::BuildXstFile(d));
  dir_.Write("mdl_test0.gz", testsupport::SizedGzip(testsupport::BuildHrcModelContent({Model()})));
  dir_.Write("data/ani_sprani_test0.gz",
             testsupport::SizedGzip(testsupport::BuildHrcMotionContent({Motion()})));
  LoadXstsetSpriteRequestOpen(int32_t(set), HMM_CS);
  LoadSpraniRequestOpen(set, HMM_CS);
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_NE(GetSprModelData(set), nullptr);
  ASSERT_NE(GetSprAnimData(set), nullptr);

  long l = sprani_add_list(uint32_t(set) << 16, 2, SPRANI_ONCE);
  ASSERT_GE(l, 0);
  EXPECT_EQ(sprani_get_end_frame(l), 60);  // the motion's end frame
  for (int i = 0; i < 30; ++i) Sprani_Ctrl(nullptr);  // 60 frames a second: one frame each
  EXPECT_NEAR(sprani_get_frame(l), 30.0f, 1e-3f);
  sprani_set_frame(l, 30);
  Sprani_Disp(nullptr);
  auto q = QueuedAt(2);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_FLOAT_EQ(q[0]->args2.matrix._41, 370.0f);  // 320 + x at half a second
  EXPECT_EQ(q[0]->args2.color >> 24, 191u);         // transparency 0.25
  EXPECT_NE(q[0]->args2.texture, nullptr);
  reset_sprite_buffer();

  for (int i = 0; i < 40; ++i) Sprani_Ctrl(nullptr);  // once play holds at the end
  EXPECT_FLOAT_EQ(sprani_get_frame(l), 60.0f);
  EXPECT_EQ(sprani_get_end_flag(l), 3);
  // The one-off draw evaluates the same model at its own frame; the layered-only 3D draw does not.
  put_sprani_frame(uint32_t(set) << 16, 4, nullptr, 0);
  q = QueuedAt(4);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_FLOAT_EQ(q[0]->args2.matrix._41, 320.0f);
  put_sprani3d_frame_sub(uint32_t(set) << 16, nullptr, 0, 1.0f, 1.0f, 0.0f);
  EXPECT_EQ(QueuedAt(0).size(), 0u);
}

TEST_F(SpraniMend, SlotsFreedDuringAScanDoNotHideTheNextSlot) {
  dir_.Write("data/ani_sprani_logo_e.gz", testsupport::BuildAetFile([] {
               testsupport::AetSceneW s;
               testsupport::AetFootageW f;
               f.w = 16, f.h = 16, f.rate = 1;
               f.entries = {{0, 0, 0, 16, 16}};
               s.footages = {f};
               testsupport::AetCompW c;
               c.w = 640, c.h = 480, c.end = 60, c.fps = 30;
               testsupport::AetLayerW ly;
               ly.source = 0;
               c.layers = {ly};
               s.comps = {c};
               return std::vector<testsupport::AetSceneW>{s};
             }()));
  LoadSpraniRequestOpen(33, HMM_CS);
  ASSERT_TRUE(RunUntilIdle());
  const unsigned long id = 0x210000;
  // Advance: the first slot's once-then-free play ends; the slot after it still advances.
  long ends = sprani_add_list(id, 7, SPRANI_ONCE_FREE);
  long next = sprani_add_list(id, 7, SPRANI_LOOP);
  ASSERT_EQ(next, ends + 1);
  sprani_set_frame(ends, 59);
  Sprani_Ctrl(nullptr);
  EXPECT_EQ(sprani_list_prio_count[7], 1);
  EXPECT_FLOAT_EQ(sprani_get_frame(next), 0.5f);
  // Draw: a draw-once slot frees itself; the slot after it is still drawn.
  sprani_delete_all();
  long once = sprani_add_list(id, 7, SPRANI_DRAW_FREE);
  long kept = sprani_add_list(id, 7, SPRANI_LOOP);
  ASSERT_EQ(kept, once + 1);
  Sprani_Disp(nullptr);
  EXPECT_EQ(QueuedAt(7).size(), 2u);
  EXPECT_EQ(sprani_list_prio_count[7], 1);
}

int OpenRequests() {
  int n = 0;
  for (const TAG_fld_node& r : request_vector_fld_work) n += r.in_use ? 1 : 0;
  return n;
}

TEST_F(SpraniMend, ALowerSetRequestedMidLoadWaitsItsTurn) {
  std::vector<testsupport::AetSceneW> one(1);
  one[0].comps.resize(1);
  dir_.Write("data/ani_sprani_title_vkx.gz", testsupport::BuildAetFile(one));    // set 72
  dir_.Write("data/ani_sprani_ranking_cvt.gz", testsupport::BuildAetFile(one));  // set 61
  LoadSpraniRequestOpen(72, HMM_CS);
  Frame();
  Frame();  // set 72 now waits on its file
  ASSERT_EQ(OpenRequests(), 1);
  LoadSpraniRequestOpen(61, HMM_CS);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_NE(GetSprAnimData(72), nullptr);
  EXPECT_NE(GetSprAnimData(61), nullptr);
  EXPECT_EQ(OpenRequests(), 0);

  // Freed while its file is being read: the request goes with it, and the next set loads.
  FreeSpraniDataAll();
  LoadSpraniRequestOpen(72, HMM_CS);
  Frame();
  Frame();
  ASSERT_EQ(OpenRequests(), 1);
  FreeSpraniData(72);
  EXPECT_EQ(OpenRequests(), 0);
  EXPECT_TRUE(LoadSpraniRequestIsDoneAll());
  LoadSpraniRequestOpen(61, HMM_CS);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_NE(GetSprAnimData(61), nullptr);
  EXPECT_EQ(GetSprAnimData(72), nullptr);
  EXPECT_EQ(OpenRequests(), 0);
}

TEST_F(SpraniMend, WorldPositionsPlaceAndScaleTheAnimation) {
  // A 640 x 480 root composition whose one layer sits at its centre.
  testsupport::AetSceneW s;
  testsupport::AetFootageW f;
  f.w = 16, f.h = 16, f.rate = 1;
  f.entries = {{0, 0, 0, 16, 16}};
  s.footages = {f};
  testsupport::AetCompW c;
  c.w = 640, c.h = 480, c.end = 60, c.fps = 30;
  testsupport::AetLayerW ly;
  ly.source = 0;
  ly.curves[2] = {{0, 320}};
  ly.curves[3] = {{0, 240}};
  c.layers = {ly};
  s.comps = {c};
  dir_.Write("data/ani_sprani_logo_e.gz", testsupport::BuildAetFile({s}));
  LoadSpraniRequestOpen(33, HMM_CS);
  ASSERT_TRUE(RunUntilIdle());

  const tgaEvWorkCamera saved = evwork_camera;
  D3DXMATRIX unit{};
  unit._11 = unit._22 = unit._33 = unit._44 = 1.0f;
  evwork_camera.view = unit;
  evwork_camera.proj_scale = 240.0f;
  evwork_camera.near_dist = 1.0f;
  D3DVECTOR3 pos{10.0f, 20.0f, -100.0f};  // seen at (24, 48), 100 units away

  sprani_play_ae_auth_3dpos_scale(0x210000, &pos, 6, 0, 2.0f);
  auto q = QueuedAt(6);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_FLOAT_EQ(q[0]->args2.matrix._41, 320.0f + 24.0f);
  EXPECT_FLOAT_EQ(q[0]->args2.matrix._42, 240.0f - 48.0f);
  EXPECT_FLOAT_EQ(q[0]->args2.scale_x, 2.0f);
  EXPECT_EQ(q[0]->args2.attr & SPR2_ATTR_DEPTH, 0u);
  reset_sprite_buffer();

  // Scaled by distance: 10 x 240 / 100 / 32; drawn at priority 0 and depth-tested.
  sprani_play_ae_auth_3dpos_pers(0x210000, &pos, 3, 0, 10.0f, 0.0f);
  q = QueuedAt(0);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_FLOAT_EQ(q[0]->args2.scale_x, 0.75f);
  EXPECT_FLOAT_EQ(q[0]->args2.matrix._41, 320.0f + 24.0f);
  EXPECT_FLOAT_EQ(q[0]->args2.matrix._43, 0.0f);
  EXPECT_NE(q[0]->args2.attr & SPR2_ATTR_DEPTH, 0u);
  EXPECT_EQ(sprani_aeauth.flag_3d, 0u);
  reset_sprite_buffer();

  // A negative depth argument: the depth is the biased projected z.
  vsSetTransform(1, &unit);
  sprani_play_ae_auth_3dpos_pers(0x210000, &pos, -1, 0, 10.0f, 0.5f);
  q = QueuedAt(0);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_FLOAT_EQ(q[0]->args2.matrix._43, -99.5f);
  reset_sprite_buffer();

  // Nearer than the camera's near distance: nothing.
  D3DVECTOR3 close{0.0f, 0.0f, -0.5f};
  sprani_play_ae_auth_3dpos_pers(0x210000, &close, 3, 0, 10.0f, 0.0f);
  EXPECT_EQ(QueuedAt(0).size(), 0u);
  evwork_camera = saved;
  vsResetMirror();
}

// ---------------------------------------------------------------------------------------------
// Corrupt hierarchy files
// ---------------------------------------------------------------------------------------------

class HierarchyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    hmmInit();
    mxInitMatrix();
    init_sprite();
  }
  void TearDown() override { finish_sprite(); }
};

TEST_F(HierarchyFiles, ALoopingNodeChainStillEnds) {
  testsupport::HrcModelW md = Model(1);
  md.nodes[1].next = 0;  // root -> node 1 -> root ...
  Block model(testsupport::BuildHrcModelContent({md}));
  Block motion(testsupport::BuildHrcMotionContent({Motion()}));
  ASSERT_EQ(mdl_data_mount(model.base(), model.size, "model.bin"), 1);
  ASSERT_EQ(ani_data_mount(motion.base(), motion.size, "motion.bin"), 1);
  AT_ModelData* m = reinterpret_cast<AT_ModelData*>(model.base() + model.Word(0));
  AT_animCalc(m, reinterpret_cast<AT_AnimData*>(motion.base() + motion.Word(0)), 0);
  XSTHEAD head{};
  head.nb_tex = 1;
  D3DTexture* table[1] = {nullptr};
  tagXSTSET set{};
  set.state = 2, set.head = &head, set.textures = table;
  testing::internal::CaptureStdout();
  put_sprani_sub(&set, 5, nullptr, m->root.Get());  // must return
  testing::internal::GetCapturedStdout();
  EXPECT_GT(QueuedAt(5).size(), 1u);
}

TEST_F(HierarchyFiles, LinksMustLandOnTheirRecords) {
  const std::vector<uint8_t> good = testsupport::BuildHrcModelContent({Model(1)});
  Block probe(good);
  const size_t rec = probe.Word(0), nodes = rec + 28, shapes = nodes + 2 * 56,
               mats = shapes + 56, tracks = mats + 88;
  const size_t matref = probe.Word(shapes + 44);
  struct {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"node's shape inside a shape", nodes + 44, uint32_t(shapes + 8)},
      {"node's shape on a material", nodes + 44, uint32_t(mats)},
      {"shape's material on a shape", matref, uint32_t(shapes)},
      {"material's texture track inside the array", mats + 76, uint32_t(tracks + 4)},
      {"next node on the model record", nodes + 48, uint32_t(rec)},
      {"next node overlapping the shapes", nodes + 56 + 48, uint32_t(shapes + 16)},
      {"shape count without shapes", rec + 8, 0},
      {"material count without materials", rec + 16, 0},
  };
  for (const auto& c : cases) {
    Block bad(good);
    bad.Patch(c.at, c.value);
    testing::internal::CaptureStdout();
    EXPECT_EQ(mdl_data_mount(bad.base(), bad.size, "model.bin"), 0) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "mdl_data_mount: model.bin: an offset lies outside the model file\n")
        << c.what;
  }
  Block ok(good);
  EXPECT_EQ(mdl_data_mount(ok.base(), ok.size, "model.bin"), 1);

  // A motion whose pack table has a count but no packs.
  Block motion(testsupport::BuildHrcMotionContent({Motion()}));
  motion.Patch(motion.Word(0) + 16, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ani_data_mount(motion.base(), motion.size, "motion.bin"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ani_data_mount: motion.bin: an offset lies outside the motion file\n");
}

// ---------------------------------------------------------------------------------------------
// Layered files whose records overlap
// ---------------------------------------------------------------------------------------------

TEST(LayeredFiles, RecordsThatMountingRewritesMayNotOverlap) {
  testsupport::AetSceneW s;
  testsupport::AetFootageW f;
  f.w = 8, f.h = 8, f.rate = 1;
  f.entries = {{0, 0, 0, 8, 8}, {1, 0, 0, 8, 8}};
  s.footages = {f, f};
  testsupport::AetCompW c;
  c.w = 8, c.h = 8;
  testsupport::AetLayerW ly;
  ly.source = 0;
  ly.markers = 1;
  c.layers = {ly};
  s.comps = {c};
  const std::vector<uint8_t> good = testsupport::BuildAetContent({s, s});
  Block probe(good);
  const uint32_t s0 = probe.Word(0), s1 = probe.Word(4);
  const uint32_t comps0 = probe.Word(s0 + 4), foots0 = probe.Word(s0 + 12);
  const uint32_t layers0 = probe.Word(comps0 + 36), foots1 = probe.Word(s1 + 12);
  struct {
    const char* what;
    size_t at;
    uint32_t value;
    int32_t ok;
  } cases[] = {
      {"as written", 0, s0, 1},
      {"two scenes share a composition array", s1 + 4, comps0, 0},
      {"a layer array over the footage items", comps0 + 36, foots0, 0},
      {"markers inside a layer", layers0 + 36, layers0 + 44, 0},
      {"footage entries over the offset table", foots1 + 16, 0, 0},
      {"composition array inside another scene's layers", s1 + 4, layers0 + 40, 0},
      {"two footage items share their entries", foots0 + 24 + 16, probe.Word(foots0 + 16), 1},
  };
  for (const auto& k : cases) {
    Block b(good);
    b.Patch(k.at, k.value);
    uint32_t table[2] = {b.Word(0), b.Word(4)};
    EXPECT_EQ(AET_checkScenes(b.base(), b.size, table, 2), k.ok) << k.what;
  }
  // One scene named twice is checked (and mounted) once.
  Block b(good);
  uint32_t twice[2] = {s0, s0};
  EXPECT_EQ(AET_checkScenes(b.base(), b.size, twice, 2), 1);
  // A composition count with no array is refused when mounting.
  Block nocomp(good);
  nocomp.Patch(comps0 + 36, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(AET_convScene(reinterpret_cast<AET_Scene*>(nocomp.base() + s0), nocomp.base(),
                          nocomp.size, "scene.bin"),
            0);
  testing::internal::GetCapturedStdout();
}

TEST(LayeredFiles, NamesEndInsideTheFileAndHugeFramesStayInTheEntries) {
  testsupport::AetSceneW s;
  testsupport::AetFootageW f;
  f.w = 8, f.h = 8, f.rate = 1;
  f.entries = {{0, 0, 0, 8, 8}, {1, 0, 0, 8, 8}, {2, 0, 0, 8, 8}};
  s.footages = {f};
  testsupport::AetCompW c;
  testsupport::AetLayerW ly;
  ly.source = 0;
  c.layers = {ly};
  s.comps = {c};
  std::vector<uint8_t> bytes = testsupport::BuildAetContent({s});
  for (char ch : std::string("name")) bytes.push_back(uint8_t(ch));  // no zero after it
  Block probe(bytes);
  const uint32_t scene = probe.Word(0), layers = probe.Word(probe.Word(scene + 4) + 36);

  Block unended(bytes);
  unended.Patch(layers, uint32_t(bytes.size() - 4));
  testing::internal::CaptureStdout();
  EXPECT_EQ(AET_convScene(reinterpret_cast<AET_Scene*>(unended.base() + scene), unended.base(),
                          unended.size, "scene.bin"),
            0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "AET_convScene: scene.bin: layer 0 of composition 0 is broken\n");

  Block b(bytes);
  AET_Scene* sc = reinterpret_cast<AET_Scene*>(b.base() + scene);
  ASSERT_EQ(AET_convScene(sc, b.base(), b.size, "scene.bin"), 1);
  AET_Footage* ft = &sc->footages[0];
  const float inf = std::numeric_limits<float>::infinity();
  struct {
    float t;
    uint32_t id;
  } cases[] = {{1e30f, 2}, {inf, 2}, {-inf, 0}, {std::nanf(""), 0}, {1.5f, 1}};
  for (const auto& k : cases) {
    AET_animCalcFootage(ft, k.t);
    EXPECT_EQ(ft->current, k.id) << k.t;
  }
}

// A composition's start, end and rate must be frames the player can count: beyond 2^24 (or not a
// number) the file is refused with a line naming the file and the composition.
TEST(LayeredFiles, CompositionTimesAndRatesOutsideTheFramesAreRefused) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  struct {
    float start, end, fps;
    const char* says;  // after "AET_convScene: scene.bin: composition N"; empty: mounted
  } cases[] = {
      {0, 1e30f, 60, " has start 0, end 1e+30 and rate 60 outside the frames\n"},
      {0, inf, 60, " has start 0, end inf and rate 60 outside the frames\n"},
      {0, nan, 60, " has start 0, end nan and rate 60 outside the frames\n"},
      {-inf, 60, 60, " has start -inf, end 60 and rate 60 outside the frames\n"},
      {0, 16777218.0f, 60, " has start 0, end 1.67772e+07 and rate 60 outside the frames\n"},
      {0, 60, nan, " has start 0, end 60 and rate nan outside the frames\n"},
      {0, 60, -1e30f, " has start 0, end 60 and rate -1e+30 outside the frames\n"},
      {-16777216.0f, 16777216.0f, -16777216.0f, ""},
      {5, 60, 0, ""},
  };
  for (const auto& k : cases) {
    // The root (the second composition) and a sub-composition are checked alike.
    for (int which : {0, 1}) {
      testsupport::AetSceneW s;
      s.comps.resize(2);
      s.comps[size_t(which)].start = k.start;
      s.comps[size_t(which)].end = k.end;
      s.comps[size_t(which)].fps = k.fps;
      Block b(testsupport::BuildAetContent({s}));
      testing::internal::CaptureStdout();
      const int32_t ok = AET_convScene(reinterpret_cast<AET_Scene*>(b.base() + b.Word(0)), b.base(), b.size, "scene.bin");
      const std::string line = testing::internal::GetCapturedStdout();
      EXPECT_EQ(ok, *k.says ? 0 : 1) << k.says << which;
      EXPECT_EQ(line, *k.says ? "AET_convScene: scene.bin: composition " + std::to_string(which) + k.says : "");
    }
  }
}

// Every key of a layer's curves (its eight of place, scale, rotation and opacity, and its four
// extra ones) must be a number: a frame, value or slope that is not, or is infinite, refuses the
// file with the line of a broken layer. Huge finite keys are kept; drawing bounds what they become.
TEST(LayeredFiles, CurveKeysThatAreNotNumbersAreRefused) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  struct {
    const char* what;
    int curve;  // 0 to 7 the layer's own, 8 to 11 the extra ones
    int field;  // of the second key: frame, value, in slope, out slope
    float value;
    bool mounted;
  } cases[] = {
      {"an opacity that is not a number", 7, 1, nan, false},
      {"a place's frame at infinity", 2, 0, inf, false},
      {"a scale's in slope at minus infinity", 4, 2, -inf, false},
      {"a rotation's out slope that is not a number", 6, 3, nan, false},
      {"an extra curve's value at infinity", 8, 1, inf, false},
      {"an opacity of 3e38", 7, 1, 3e38f, true},
      {"an anchor's out slope of -3e38", 0, 3, -3e38f, true},
      {"an extra curve's frame of 1e30", 9, 0, 1e30f, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    testsupport::AetSceneW s;
    testsupport::AetCompW c;
    testsupport::AetLayerW ly;
    // The writer writes no extra curves: one goes in as the layer's curve 3, then moves.
    const size_t written = size_t(k.curve < 8 ? k.curve : 3);
    ly.curves[written] = {{0.0f, 50.0f}, {10.0f, 60.0f}};
    float* field[] = {&ly.curves[written][1].frame, &ly.curves[written][1].value,
                      &ly.curves[written][1].in_slope, &ly.curves[written][1].out_slope};
    *field[k.field] = k.value;
    c.layers = {ly};
    s.comps = {c};
    Block b(testsupport::BuildAetContent({s}));
    const uint32_t scene = b.Word(0), layer = b.Word(b.Word(scene + 4) + 36);
    if (k.curve >= 8) {
      const size_t from = layer + 76 + 8 * 3, to = layer + 156 + 8 * size_t(k.curve - 8);
      b.Patch(to, b.Word(from));
      b.Patch(to + 4, b.Word(from + 4));
      b.Patch(from, 0);
      b.Patch(from + 4, 0);
    }
    testing::internal::CaptureStdout();
    const int32_t ok = AET_convScene(reinterpret_cast<AET_Scene*>(b.base() + scene), b.base(), b.size, "scene.bin");
    const std::string line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, k.mounted ? 1 : 0);
    EXPECT_EQ(line, k.mounted ? "" : "AET_convScene: scene.bin: layer 0 of composition 0 is broken\n");
  }
}

TEST_F(HierarchyFiles, CurveValuesBeyondTheIntegersAreHeld) {
  testsupport::HrcMotionW mo = Motion();
  mo.texture_packs[0][7] = {{0.0f, 1e20f}};
  mo.texture_packs[0][5] = {{0.0f, -1e20f}};
  Block model(testsupport::BuildHrcModelContent({Model()}));
  Block motion(testsupport::BuildHrcMotionContent({mo}));
  ASSERT_EQ(mdl_data_mount(model.base(), model.size, "model.bin"), 1);
  ASSERT_EQ(ani_data_mount(motion.base(), motion.size, "motion.bin"), 1);
  AT_ModelData* m = reinterpret_cast<AT_ModelData*>(model.base() + model.Word(0));
  AT_animCalc(m, reinterpret_cast<AT_AnimData*>(motion.base() + motion.Word(0)), 0);
  const AT_TexData0* td = reinterpret_cast<const AT_TexData0*>(m->textracks[0].data.Get());
  EXPECT_EQ(td->texture, INT32_MAX);
  EXPECT_EQ(td->wrap, INT32_MIN);
}

}  // namespace
