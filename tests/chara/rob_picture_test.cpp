// Characters on the headless server: writer-made figures opened as the cut scenes open them, drawn
// in scene pass 5 from a fixed camera; the bent arm, the fist, the visibility bits, a character on
// a late slot, and a cut-scene run of three characters that leaves nothing behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chara/chara.h"
#include "chara/osage.h"
#include "chara/rob_disp.h"
#include "chara/rob_motion.h"
#include "core/event.h"
#include "core/memory.h"
#include "render/dx_matrix.h"
#include "render/xmtset.h"
#include "testsupport/gl_env.h"
#include "testsupport/scene_host.h"
#include "tests/chara/chara_fixture.h"
#include "tests/chara/rob_fixture.h"

using namespace testsupport;
using namespace charatest;

namespace {

// The shoulder reaches the target 0.2 to its right: the arm folds 60 degrees up at the shoulder
// and 120 degrees down at the elbow.
const float kBendTo[3] = {kFigShoulder[0] + kFigArmSegment, kFigShoulder[1], 0};
constexpr float kSin60 = 0.8660254f;

bool IsBody(const Rgb& c, const FigureColour& want) {
  auto near = [](int got, float w) { return std::abs(got - int(w * 255)) < 40; };
  return near(c.r, want.r) && near(c.g, want.g) && near(c.b, want.b);
}

std::string Text(const Rgb& c) { return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b); }

class RobPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    ASSERT_TRUE(host_.Start()) << host_.why();
    figures_ = WriteFigureFiles(host_.dir(), {11, 13, 14, 15});
    ASSERT_TRUE(LoadFigureTables());
    for (int set : {190, 201}) ASSERT_TRUE(host_.LoadModelSet(set, figures_.model_sets[set])) << host_.why();
    std::vector<MotionSpec> m(0x40, FigureArmBendMotion(kBendTo));
    for (size_t i = 1; i < m.size(); ++i) m[i].share_with = 0;
    motions_ = std::make_unique<ExactBlock>(MotionFile(m));
    mot_data[6] = motions_->chars();
    mot_data_size[6] = uint32_t(motions_->size);
    // Looking at the figure's chest from the front.
    host_.PlaceCamera({0.2f, 0.9f, 2.6f}, {0.2f, 0.9f, 0.0f}, 40);
  }
  void TearDown() override {
    for (int i = 0; i < kRobWorks; ++i) Rob_Dest(&evwork_rob[i]);
    mot_data[6] = nullptr;
    mot_data_size[6] = 0;
    FreeObjectDataBase();
    host_.Stop();
  }
  tagEvWorkRobot* Open(int set, float x = 0) {
    const EventID id = EventOpenRob();
    if (id == kEventNone) return nullptr;
    auto* r = static_cast<tagEvWorkRobot*>(GetEventWork(id));
    robSetChara(r, static_cast<signed char>(set));
    _D3DMATRIX at;
    mxGetUnitMatrix(&at);
    at._41 = x;
    robSetBaseMatrix(r, &at);
    return r;
  }
  Rgb At(float x, float y, float z) {
    int px = 0, py = 0;
    EXPECT_TRUE(host_.Project({x, y, z}, &px, &py));
    return host_.Pixel(px, py);
  }
  // World centre of a box that sits 0.03 along a bone's x (the hands).
  _D3DVECTOR3 HandCentre(const tagEvWorkRobot* r, uint16_t bone) {
    const _D3DMATRIX* m = rob_motion[r->index].get_matrix(int16_t(bone));
    EXPECT_NE(m, nullptr);
    if (!m) return {0, 0, 0};
    const _D3DVECTOR3 local{0.03f, 0, 0};
    _D3DVECTOR3 own, world;
    D3DXVec3TransformCoord(&own, &local, m);
    D3DXVec3TransformCoord(&world, &own, &r->base_mat);
    return world;
  }

  SceneHost host_;
  CharaFigures figures_;
  std::unique_ptr<ExactBlock> motions_;
};

TEST_F(RobPicture, TheArmBendsThroughItsChainAndAFistMotionShowsTheFist) {
  tagEvWorkRobot* r = Open(11);
  ASSERT_NE(r, nullptr);
  const FigureColour blue = FigureBodyColour(11);
  const float straight_x = kFigShoulder[0] + 1.5f * kFigArmSegment, y = kFigShoulder[1];
  host_.RunFrames(2);
  const std::string before = host_.SavePicture("rob_straight.ppm");
  EXPECT_TRUE(IsBody(At(straight_x, y, 0), blue)) << "the resting arm lies straight: " << Text(At(straight_x, y, 0))
                                                  << " " << before;
  EXPECT_TRUE(IsBody(At(0, 0.8f, 0.06f), blue)) << "torso";
  EXPECT_TRUE(IsBody(At(0, 0.25f, 0.05f), blue)) << "the skinned legs";

  ASSERT_EQ(rob_motion[r->index].SetMotion(0x60037), 1);
  SetHandByMotion(r);
  host_.RunFrames(40);
  const std::string bent = host_.SavePicture("rob_bent.ppm");
  // The elbow at 60 degrees up from the shoulder, the forearm back down to the target.
  const float ex = kFigShoulder[0] + kFigArmSegment * 0.5f, ey = y + kFigArmSegment * kSin60;
  const Rgb fore = At((ex + kBendTo[0]) / 2, (ey + kBendTo[1]) / 2, 0);
  EXPECT_TRUE(IsBody(fore, blue)) << "bent forearm: " << Text(fore) << " " << bent;
  const Rgb gone = At(straight_x, y, 0);
  EXPECT_FALSE(IsBody(gone, blue)) << "where the straight forearm was: " << Text(gone);
  uint16_t left = 0, right = 0;
  FigureHandBones(3, &left, &right);
  const _D3DVECTOR3 hand = HandCentre(r, left);
  EXPECT_TRUE(IsBody(At(hand.x, hand.y, hand.z + 0.03f), kFigHandColour)) << "open hand " << bent;

  // A motion of the fist list: the hand rule puts the fists on.
  ASSERT_EQ(rob_motion[r->index].SetMotion(0x60036), 1);
  SetHandByMotion(r);
  host_.RunFrames(3);
  const _D3DVECTOR3 fist = HandCentre(r, left);
  const Rgb c = At(fist.x, fist.y, fist.z + 0.035f);
  EXPECT_TRUE(IsBody(c, kFigFistColour)) << "fist: " << Text(c) << " " << host_.SavePicture("rob_fist.ppm");
}

TEST_F(RobPicture, VisibilityBitsAndACharacterOnALateSlot) {
  tagEvWorkRobot* r = Open(11);
  ASSERT_NE(r, nullptr);
  const FigureColour blue = FigureBodyColour(11);
  const struct {
    uint32_t flags;
    bool drawn;
  } cases[] = {
      {kRobVisible | kRobScreenClip | kRobOnScreen, true},
      {kRobVisible | kRobScreenClip, false},
      {kRobVisible, true},
      {kRobVisible | kRobOnScreen, true},
      {kRobScreenClip | kRobOnScreen, false},
      {0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
    r->flags = c.flags;
    host_.RunFrames(1);
    EXPECT_EQ(IsBody(At(0, 0.8f, 0.06f), blue), c.drawn) << Text(At(0, 0.8f, 0.06f));
  }
  r->flags = kRobNewFlags;

  // Eight more characters (unbound ones draw nothing), then one on slot 370 to the left.
  for (int i = 0; i < 7; ++i) ASSERT_NE(EventOpenRob(), kEventNone);
  tagEvWorkRobot* late = Open(11, -0.5f);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(GetEventId(late), 370);
  testing::internal::CaptureStdout();
  host_.RunFrames(2);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(IsBody(At(-0.5f, 0.8f, 0.06f), blue)) << host_.SavePicture("rob_late.ppm");
  EXPECT_TRUE(IsBody(At(0, 0.8f, 0.06f), blue));
}

TEST_F(RobPicture, ACutSceneRunOfThreeCharactersLeavesNothingBound) {
  const uint32_t used = UsedBlocks(HMM_MAIN), free_before = hmmMaxFreeSize(HMM_MAIN);
  std::vector<tagEvWorkRobot*> cast;
  const float xs[3] = {-0.6f, 0.2f, 0.9f};
  for (int k = 0; k < 3; ++k) {
    tagEvWorkRobot* r = Open(13 + k);
    ASSERT_NE(r, nullptr);
    robSetScreenClip(r, 0);
    mxPushUnitMatrix();
    mxTranslate(xs[k], 0, 0);
    robSetBaseMatrix(r, nullptr);
    mxPopMatrix();
    cast.push_back(r);
  }
  // Faces, hands and eyes as the cut-scene player gives them.
  const uint32_t second = uint32_t(GetObjId_map(FigureSecondFace(13).c_str()));
  set_rob_face(cast[0], second, 0);
  set_rob_hand(cast[1], uint32_t(GetObjId_map("HAND_GAL_DEFORUT_R")), 0);
  const _D3DVECTOR3 look{1.2f, 0, -1.0f};
  set_eye_angle(cast[2], &look, 1);
  set_hand_gu(cast[2]);
  host_.RunFrames(3);
  const std::string picture = host_.SavePicture("rob_cut_scene.ppm");
  const FigureColour green = FigureBodyColour(13);
  for (int k = 0; k < 3; ++k)
    EXPECT_TRUE(IsBody(At(xs[k], 0.8f, 0.06f), green)) << "character " << k << " " << picture;
  // The first wears its second face, the others their own.
  EXPECT_TRUE(IsBody(At(xs[0], 1.13f, 0.09f), kFigFace2Colour)) << Text(At(xs[0], 1.13f, 0.09f)) << " " << picture;
  EXPECT_TRUE(IsBody(At(xs[1], 1.13f, 0.09f), kFigFaceColour)) << Text(At(xs[1], 1.13f, 0.09f));
  // Set 15 has no fist: no hands at all.
  const _D3DVECTOR3 hand = HandCentre(cast[2], 40);
  EXPECT_FALSE(IsBody(At(hand.x, hand.y, hand.z + 0.03f), kFigHandColour)) << picture;
  const _D3DVECTOR3 kept = HandCentre(cast[1], 40);
  EXPECT_TRUE(IsBody(At(kept.x, kept.y, kept.z + 0.03f), kFigHandColour)) << picture;

  for (tagEvWorkRobot* r : cast) EventClose(GetEventId(r));
  host_.RunFrames(1);
  for (tagEvWorkRobot* r : cast) {
    EXPECT_EQ(CheckEventOpen(GetEventId(r)), 0);
    EXPECT_EQ(rob_motion[r->index].bone_set, nullptr);
    for (const OSAGE& o : rob_osage_info[r->index]) EXPECT_TRUE(o.node.empty());
  }
  EXPECT_EQ(UsedBlocks(HMM_MAIN), used);
  EXPECT_EQ(hmmMaxFreeSize(HMM_MAIN), free_before);
}

}  // namespace
