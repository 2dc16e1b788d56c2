// Character works: the set-up of a new character, the interface of the cut scenes and the heart
// system, the generic control step and its end, and the display work's set-up and calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "car/car_work.h"
#include "chara/chara.h"
#include "chara/osage.h"
#include "chara/rob_disp.h"
#include "chara/rob_motion.h"
#include "core/event.h"
#include "core/mode.h"
#include "render/draw_queue.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/xmt_format.h"
#include "render/xmtset.h"
#include "tests/chara/chara_fixture.h"
#include "tests/chara/rob_fixture.h"

using namespace testsupport;
using namespace charatest;

namespace {

// Checks how a character is set up, stepped, drawn and closed through three parallel records found
// by the same slot index: the work in evwork_rob, the motion player in rob_motion and the display
// work in RobDispWork. Bound gives a slot a fresh work and a character set, after which a test
// calls one function and reads the records directly. The tests of opening and closing go through
// the event control instead. Figure files must be loaded before a set is bound, and slots unbound
// before the files are freed.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Tests compare the result with kNone where it matters that the name exists, since two names that
// are both missing would compare equal.
uint32_t Obj(const std::string& name) { return uint32_t(GetObjId_map(name.c_str())); }

class RobTest : public CharaFiles {
 protected:
  void SetUp() override {
    CharaFiles::SetUp();
    mxInitMatrix();
    WriteFigureFiles(dir_, {3, 4, 5, 9, 10, 11, 12, 13, 14, 15, 16});
    ASSERT_TRUE(LoadFigureTables());
    // Set 11 is bound by many of the tests, so a failed load is reported here and not as odd
    // values later.
    ASSERT_NE(rd_chara_tbl[11], nullptr);
    InitEventControl();
    saved_ver_ = GetGameVer();
  }
  void TearDown() override {
    // The players read the bone file and the motion files in place: unbind before they go.
    for (int i = 0; i < kRobWorks; ++i) Rob_Dest(&evwork_rob[i]);
    InitEventControl();
    // The blocks in files_ go away with the fixture, so no entry of the global table may still
    // point at them.
    for (int f : placed_) {
      mot_data[f] = nullptr;
      mot_data_size[f] = 0;
    }
    SetGameVer(saved_ver_);
    FreeObjectDataBase();
    CharaFiles::TearDown();
  }
  // Motion file `file` with `count` motions that bend the figure's arm, as if it had been loaded.
  void PlaceMotions(int file, int count) {
    // The target lies one arm segment straight out from the shoulder along x.
    const float to[3] = {kFigShoulder[0] + kFigArmSegment, kFigShoulder[1], 0};
    std::vector<MotionSpec> m(size_t(count), FigureArmBendMotion(to));
    // Motion 0 holds the data and the others refer to it, so a file of 0x40 motions has valid
    // indexes up to 0x3F without 64 copies.
    for (size_t i = 1; i < m.size(); ++i) m[i].share_with = 0;
    files_.push_back(std::make_unique<ExactBlock>(MotionFile(m)));
    mot_data[file] = files_.back()->chars();
    mot_data_size[file] = uint32_t(files_.back()->size);
    placed_.push_back(file);
  }
  tagEvWorkRobot* Bound(int index, int set) {
    // Rob_Init has to come first, because it returns the work to its defaults, and robSetChara
    // then binds the set to that clean work.
    tagEvWorkRobot* r = &evwork_rob[index];
    Rob_Init(r);
    robSetChara(r, static_cast<signed char>(set));
    return r;
  }

  std::vector<std::unique_ptr<ExactBlock>> files_;
  std::vector<int> placed_;
  game_ver_t saved_ver_ = 0;
};

// Compares exactly, without a tolerance, because a unit matrix is assigned and not calculated.
bool IsUnit(const _D3DMATRIX& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Slots and the interface
// ---------------------------------------------------------------------------------------------

TEST_F(RobTest, ACharacterOpenedAfterEightOthersStartsFreshAndItsFirstStepClearsTheFirstFrameBit) {
  // What a character left on the slot before.
  tagEvWorkRobot& w = evwork_rob[8];
  // With each byte at 0x5A, a field that the opening fails to set shows up in the checks below.
  // The player's speed is spoiled as well, since it lives outside the work.
  std::memset(&w, 0x5A, sizeof w);
  rob_motion[8].SetSpeed(3.0f);
  // These eight take slots 0 to 7, so the next one must get slot 8, which is event 370.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(EventOpenRob(), EventID(EV_ROB01 + i));
  ASSERT_EQ(EventOpenRob(), 370);
  ASSERT_EQ(GetEventWork(370), &w);
  EXPECT_EQ(w.index, 8u);
  EXPECT_EQ(w.flags, 0x2800Cu);
  EXPECT_EQ(w.req_mot, -1);
  EXPECT_EQ(w.cur_req_mot, -1);
  EXPECT_EQ(w.req_multi, -1);
  EXPECT_EQ(w.cur_multi, -1);
  EXPECT_EQ(rob_motion[8].speed, 1.0f);
  EXPECT_TRUE(IsUnit(w.base_mat));
  EXPECT_EQ(w.chara, 0);
  // The fields are joined with OR, so the result is 0 only if each of them is 0.
  EXPECT_EQ(w.multi_step | w.multi_on | uint32_t(w.voice_wait) | w.voice_sel | w.voice_sel2, 0u);
  EXPECT_EQ(w.pos.x + w.pos.y + w.pos.z + w.old_pos.x + w.old_pos.y + w.old_pos.z, 0.0f);

  robSetChara(&w, 11);
  _D3DMATRIX at;
  mxGetUnitMatrix(&at);
  at._41 = 2.0f, at._42 = 0.5f, at._43 = -4.0f;
  robSetBaseMatrix(&w, &at);
  EventControl();
  // Compared with 0x2800C after the opening, just bit 0x20000 is gone, which is the first frame
  // bit.
  EXPECT_EQ(w.flags, 0x0800Cu);
  EXPECT_EQ(w.pos.x, 2.0f);
  EXPECT_EQ(w.pos.z, -4.0f);
  // The step takes pos from the base matrix, while old_pos keeps the position from before, still
  // 0.
  EXPECT_EQ(w.old_pos.x, 0.0f);
  // A held character's step does nothing.
  w.flags |= kRobHeld | kRobFirstFrame;
  at._41 = 7.0f;
  robSetBaseMatrix(&w, &at);
  EventControl();
  EXPECT_NE(w.flags & kRobFirstFrame, 0u);
  EXPECT_EQ(w.pos.x, 2.0f);
}

TEST_F(RobTest, BaseMatrixFromTheCurrentMatrixAndTheScreenClipBit) {
  tagEvWorkRobot* r = Bound(0, 11);
  mxPushUnitMatrix();
  mxTranslate(1, 2, 3);
  // Null means the current matrix of the stack, so the call has to come before the pop.
  robSetBaseMatrix(r, nullptr);
  mxPopMatrix();
  EXPECT_EQ(r->base_mat._42, 2.0f);
  // The two results differ only in bit 8, the screen clip bit. The value 5 shows that a nonzero
  // argument other than 1 also switches it on.
  robSetScreenClip(r, 0);
  EXPECT_EQ(r->flags, 0x28004u);
  robSetScreenClip(r, 5);
  EXPECT_EQ(r->flags, 0x2800Cu);
}

TEST_F(RobTest, SwitchingTheSetVariantMovesOnlyTheSetsOfThePairs) {
  // The pairs are 5 and 7, 6 and 8, 9 and 10, 11 and 12: 1 moves to the second of a pair and 0
  // back to the first. A set already on the wanted side stays, as do sets outside the pairs, and a
  // value of 2 changes nothing.
  const struct {
    int32_t set;
    long on;
    int32_t want;
  } cases[] = {
      {5, 1, 7},  {6, 1, 8},  {9, 1, 10}, {11, 1, 12}, {7, 0, 5},  {8, 0, 6},  {10, 0, 9}, {12, 0, 11},
      {3, 1, 3},  {13, 1, 13}, {3, 0, 3}, {13, 0, 13}, {5, 2, 5},  {7, 2, 7},  {7, 1, 7},  {5, 0, 5},
      {12, 1, 12}, {16, 1, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "set " << c.set << ", on " << c.on);
    tagEvWorkRobot& w = evwork_rob[1];
    Rob_Init(&w);
    w.chara = c.set;
    // A nonzero value in an unrelated field, so that a switch which set the work up afresh would
    // fail the comparison below.
    w.voice_wait = 17;
    tagEvWorkRobot before = w;
    robSwitchChrset(EV_ROB01 + 1, c.on);
    EXPECT_EQ(w.chara, c.want);
    before.chara = c.want;
    EXPECT_EQ(std::memcmp(&before, &w, sizeof w), 0) << "only the set changes";
  }
  // A slot outside the characters is no character's.
  evwork_rob[0].chara = 5;
  robSwitchChrset(EV_ROB01 - 1, 1);
  robSwitchChrset(EV_ROB21 + 1, 1);
  EXPECT_EQ(evwork_rob[0].chara, 5);
}

TEST_F(RobTest, TheHeartSystemsRequestsReachOnlyTheirCharacter) {
  for (int i = 0; i < 3; ++i) Rob_Init(&evwork_rob[i]);
  // Copies of both neighbours, compared at the end to show that a request for slot 1 does not
  // spill over.
  const tagEvWorkRobot w0 = evwork_rob[0], w2 = evwork_rob[2];
  // A single request leaves multi_step at 2. A multi request puts it back to 0 and switches
  // multi_on on.
  SetRobMotion(1, 0x270003);
  EXPECT_EQ(evwork_rob[1].req_mot, 0x270003);
  EXPECT_EQ(evwork_rob[1].multi_step, 2u);
  SetRobMotionMulti(1, 3);
  EXPECT_EQ(evwork_rob[1].req_multi, 3);
  EXPECT_EQ(evwork_rob[1].multi_step, 0u);
  EXPECT_EQ(evwork_rob[1].multi_on, 1u);
  // The end only switches multi_on off, and the requested number 3 stays in the work.
  SetRobMotionMultiEnd(1);
  EXPECT_EQ(evwork_rob[1].multi_on, 0u);
  EXPECT_EQ(evwork_rob[1].req_multi, 3);
  EXPECT_EQ(std::memcmp(&w0, &evwork_rob[0], sizeof w0), 0);
  EXPECT_EQ(std::memcmp(&w2, &evwork_rob[2], sizeof w2), 0);
  // Characters that do not exist take nothing.
  SetRobMotion(-1, 5);
  SetRobMotion(kRobWorks, 5);
  SetRobMotionMulti(kRobWorks, 5);
  SetRobMotionMultiEnd(-1);
  EXPECT_EQ(IsRobMotionEnd(kRobWorks), 0);

  // The answer comes from the end bit in the player of the same index, so the test can set that
  // bit without playing a motion.
  rob_motion[1].flag |= kRobMotEnd;
  EXPECT_EQ(IsRobMotionEnd(1), 1);
  rob_motion[1].flag &= uint8_t(~kRobMotEnd);
  EXPECT_EQ(IsRobMotionEnd(1), 0);
}

TEST_F(RobTest, SpecificParamBlendsIntoFrameZeroOverTenFramesWithTheLoopCount) {
  PlaceMotions(6, 0x40);
  tagEvWorkRobot* r = Bound(0, 11);
  RobMotion& m = rob_motion[0];
  ASSERT_EQ(m.SetMotion(0x60001), 1);
  // Moves the old motion away from frame 0, so that the 0 expected below must come from the new
  // one.
  m.SetFrame(20);
  m.Calc();
  SetMotionSpecificParam(r, 0x60005, 3);
  EXPECT_EQ(m.GetMotNum(), 0x60005u);
  EXPECT_NE(m.flag & kRobMotBlending, 0);
  EXPECT_EQ(m.connect_length, 10.0f);
  EXPECT_EQ(m.connect_start_frame, 0.0f);
  EXPECT_EQ(m.frame, 0.0f);
  EXPECT_EQ(m.loop, 3u);
  // Eleven steps are one more than the blend length of 10, so the blend must be over. The check
  // does not pin down the exact step.
  for (int i = 0; i < 11; ++i) m.Calc();
  EXPECT_EQ(m.flag & kRobMotBlending, 0) << "the blend lasts ten frames";
}

TEST_F(RobTest, TheHandRuleGivesFistsForItsMotionsAndOpenHandsOtherwise) {
  // A set drops repeats, so equal sizes show that no id stands in the table twice.
  EXPECT_EQ(std::set<uint32_t>(std::begin(hand_gu_pa_table), std::end(hand_gu_pa_table)).size(),
            size_t(kHandGuPaMotions));
  for (uint32_t id : hand_gu_pa_table) EXPECT_TRUE(IsHandGuMotion(id)) << std::hex << id;
  EXPECT_FALSE(IsHandGuMotion(0x60037));
  EXPECT_FALSE(IsHandGuMotion(0));

  tagEvWorkRobot* r = Bound(0, 11);
  ROBDISPWORK* d = GetRobDispWork(r);
  ASSERT_NE(Obj("TEL_DR_M00_GU"), kNone);
  // The id is written straight into the player, as the hand rule needs only the number and no
  // motion file is loaded here. 0x60036 is in the table and its neighbour 0x60037 is not.
  rob_motion[0].mot_id = 0x60036;
  SetHandByMotion(r);
  EXPECT_EQ(d->hand_id[0], Obj("TEL_DR_M00_GU"));
  EXPECT_EQ(d->hand_id[1], Obj("TER_DR_M00_GU"));
  rob_motion[0].mot_id = 0x60037;
  SetHandByMotion(r);
  EXPECT_EQ(d->hand_id[0], Obj("TEL_DR_M00_DF"));
  EXPECT_EQ(d->hand_id[1], Obj("TER_DR_M00_DF"));
}

TEST_F(RobTest, BonePositionIsTheBaseMatrixTimesTheBonesTranslation) {
  tagEvWorkRobot* r = Bound(0, 11);
  // Turned a quarter about Y, then moved to (1, 2, 3).
  _D3DMATRIX base;
  mxGetUnitMatrix(&base);
  // The first row sends the character's x to -z and the third sends its z to x. The shoulder's
  // 0.12 along x therefore ends at z = 3 - 0.12 = 2.88.
  base._11 = 0, base._13 = -1, base._31 = 1, base._33 = 0;
  base._41 = 1, base._42 = 2, base._43 = 3;
  robSetBaseMatrix(r, &base);
  Rob_Ctrl(r);
  _D3DVECTOR3 p{9, 9, 9};
  robGetBonePos(&p, r, kFigHead);
  EXPECT_NEAR(p.x, 1.0f, 1e-5f);
  EXPECT_NEAR(p.y, 2.0f + 1.05f, 1e-5f);
  EXPECT_NEAR(p.z, 3.0f, 1e-5f);
  // The shoulder lies 0.12 along the character's x, which the turn lays along -z.
  robGetBonePos(&p, r, kFigArmChain);
  EXPECT_NEAR(p.x, 1.0f, 1e-5f);
  EXPECT_NEAR(p.y, 2.0f + kFigShoulder[1], 1e-5f);
  EXPECT_NEAR(p.z, 3.0f - kFigShoulder[0], 1e-5f);
  // One below the range, one past the last bone, the head with the 0x8000 bit set, and a huge
  // value. The sum stays 9 + 9 + 9 = 27 only if nothing was written, so the 0x8000 bit must not be
  // masked off to reach the head.
  for (int bad : {-1, kFigureBones, 0x8000 | kFigHead, 100000}) {
    _D3DVECTOR3 q{9, 9, 9};
    robGetBonePos(&q, r, bad);
    EXPECT_EQ(q.x + q.y + q.z, 27.0f) << bad;
  }
  // Nothing bound: nothing written.
  Rob_Dest(r);
  _D3DVECTOR3 q{9, 9, 9};
  robGetBonePos(&q, r, 0);
  EXPECT_EQ(q.x, 9.0f);
}

TEST_F(RobTest, ClosingACharacterUnbindsItAndGivesTheHeapBack) {
  // Measured before the character is opened, so that the values at the end can be compared with an
  // untouched heap.
  const uint32_t used = UsedBlocks(HMM_MAIN), free_before = hmmMaxFreeSize(HMM_MAIN);
  const EventID id = EventOpenRob();
  ASSERT_EQ(id, EV_ROB01);
  tagEvWorkRobot* r = static_cast<tagEvWorkRobot*>(GetEventWork(id));
  robSetChara(r, 13);
  ASSERT_NE(rob_motion[0].bone_set, nullptr);
  // Shows that binding really takes blocks. Without it, the equal counts at the end would prove
  // nothing.
  EXPECT_GT(UsedBlocks(HMM_MAIN), used);
  EventControl();
  EventClose(id);
  // The close is carried out in this pass, so the bones and the heap are checked only after it.
  EventControl();
  EXPECT_EQ(rob_motion[0].bone_set, nullptr);
  for (const OSAGE& o : rob_osage_info[0]) EXPECT_TRUE(o.node.empty());
  EXPECT_EQ(UsedBlocks(HMM_MAIN), used);
  // An equal block count alone could hide a split heap. The largest free block must also be as big
  // as before.
  EXPECT_EQ(hmmMaxFreeSize(HMM_MAIN), free_before);
}

TEST_F(RobTest, TheVersusVoiceTaskRunsAndDrawsNothing) {
  EventOpen(395, 58);
  EventControl();
  EventClose(395);
  EventControl();
  EXPECT_EQ(CheckEventOpen(395), 0);
}

// ---------------------------------------------------------------------------------------------
// The display work
// ---------------------------------------------------------------------------------------------

TEST_F(RobTest, DisplaySetUpBySet) {
  // Sets 3 and 20 give the same values, and a null hand name stands for no hand object. Set 20 has
  // no figure file here, so the display set-up must manage without one.
  const struct {
    int set;
    uint32_t left, right, fixed;
    const char* face;
    const char* hand;
  } cases[] = {
      {3, 39, 56, 1, "FACE_MAL_DEFORUT_OP", nullptr},
      {5, 45, 29, 1, "FACE_MAL_DEFORUT_OP", "TEL_DR_G00_PA"},
      {10, 45, 29, 1, "FACE_MAL_DEFORUT_OP", "TEL_DR_LH00_PA"},
      {11, 21, 32, 1, "FACE_MAL_DEFORUT_OP", "TEL_DR_M00_DF"},
      {12, 21, 32, 1, "FACE_MAL_DEFORUT_OP", "TEL_DR_MH00_DF"},
      {13, 40, 56, 0, "FACE_FAL_DEFORUT_CL", "HAND_FAL_DEFORUT_L"},
      {14, 40, 56, 0, "FACE_GAL_DEFORUT_CL", "HAND_GAL_DEFORUT_L"},
      {15, 40, 56, 0, "FACE_GAL_DEFORUT_CL_USA", "HAND_GAL_DEFORUT_L_USA"},
      {16, 39, 56, 0, "FACE_MAL_DEFORUT_OP", "HAND_MAL_DEFORUT_L"},
      {20, 39, 56, 1, "FACE_MAL_DEFORUT_OP", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "set " << c.set);
    tagEvWorkRobot* r = Bound(4, c.set);
    const ROBDISPWORK& d = RobDispWork[4];
    EXPECT_EQ(d.hand_bone[0], c.left);
    EXPECT_EQ(d.hand_bone[1], c.right);
    EXPECT_EQ(d.fixed_face, c.fixed);
    EXPECT_EQ(d.face_bone, 25u);
    EXPECT_EQ(d.face_id, Obj(c.face));
    // With both faces equal and the counters at 0, a new character does not begin with a blend.
    EXPECT_EQ(d.prev_face_id, d.face_id);
    EXPECT_EQ(d.face_blend_len | d.face_blend_cnt, 0u);
    EXPECT_EQ(d.hand_id[0], c.hand ? Obj(c.hand) : kNone);
    Rob_Dest(r);
  }
  Bound(4, 13);
  EXPECT_NEAR(RobDispWork[4].eye_pos[1].y, -0.0295f, 1e-7f);
  EXPECT_NEAR(RobDispWork[4].eye_ang[0].x, 1.5707963f, 1e-6f);
  EXPECT_EQ(RobDispWork[4].eye_id[0], Obj("EYE_FAL_L"));
  Bound(4, 9);
  EXPECT_EQ(rob_hair_id[4], Obj("KAM_DR_L00"));
  // Bound over set 9 in the same slot, so the hair id has to be taken back to none and must not
  // survive from the earlier set.
  Bound(4, 11);
  EXPECT_EQ(rob_hair_id[4], kNone);
}

TEST_F(RobTest, AFaceOfTheSameModelSetBlendsInOverItsFramesAndAnotherSetsFaceIsIgnored) {
  tagEvWorkRobot* r = Bound(6, 13);
  ROBDISPWORK* d = GetRobDispWork(r);
  const uint32_t f1 = d->face_id, f2 = Obj(FigureSecondFace(13));
  ASSERT_NE(f2, kNone);
  set_rob_face(r, f2, 30);
  EXPECT_EQ(d->face_id, f2);
  EXPECT_EQ(d->prev_face_id, f1);
  Rob_Ctrl(r);
  // One step takes the counter from 30 to 29, so the weight is 1 - 29/30, about 0.033. The next 29
  // steps bring it to 1.
  EXPECT_FLOAT_EQ(d->FaceWeight(), 1.0f - 29.0f / 30.0f);
  for (int i = 0; i < 29; ++i) Rob_Ctrl(r);
  EXPECT_EQ(d->face_blend_cnt, 0u);
  EXPECT_FLOAT_EQ(d->FaceWeight(), 1.0f);
  Rob_Ctrl(r);
  EXPECT_EQ(d->face_blend_cnt, 0u) << "the counter stops at 0";
  // A face of another model set, and none at all, change nothing.
  set_rob_face(r, Obj("BODY_11_TORSO"), 10);
  set_rob_face(r, kNone, 10);
  EXPECT_EQ(d->face_id, f2);
  // Still 30 and not 10, so the refused calls did not touch the blend either.
  EXPECT_EQ(d->face_blend_len, 30u);
  // Length 0 switches at once.
  set_rob_face(r, f1, 0);
  EXPECT_EQ(d->face_id, f1);
  // A length of 0 must give full weight at once and must not end up as a division by 0.
  EXPECT_FLOAT_EQ(d->FaceWeight(), 1.0f);
}

TEST_F(RobTest, HandAndEyeCalls) {
  tagEvWorkRobot* r = Bound(7, 13);
  ROBDISPWORK* d = GetRobDispWork(r);
  // Set 13 has no fist or open hand objects, so both calls leave it with no hand, and only the
  // default call brings its own hands back. Set 5 below has both kinds.
  set_hand_gu(r);
  EXPECT_EQ(d->hand_id[0], kNone);
  EXPECT_EQ(d->hand_id[1], kNone);
  set_default_rob_hand(r);
  EXPECT_EQ(d->hand_id[1], Obj("HAND_FAL_DEFORUT_R"));
  set_hand_pa(r);
  EXPECT_EQ(d->hand_id[0], kNone);
  // The id is stored as given, without a check that such an object exists, and only on the side
  // asked for.
  set_rob_hand(r, 0x12345, 1);
  EXPECT_EQ(d->hand_id[1], 0x12345u);
  EXPECT_EQ(d->hand_id[0], kNone);
  const _D3DVECTOR3 a{0.5f, 9.0f, -0.25f};
  set_eye_angle(r, &a, 0);
  EXPECT_EQ(d->eye_ang[0].z, -0.25f);
  EXPECT_EQ(d->eye_ang[1].z, -1.5707963267948966f);

  tagEvWorkRobot* s = Bound(8, 5);
  set_hand_gu(s);
  EXPECT_EQ(GetRobDispWork(s)->hand_id[1], Obj("TER_DR_G00_GU"));
  set_hand_pa(s);
  EXPECT_EQ(GetRobDispWork(s)->hand_id[1], Obj("TER_DR_G00_PA"));
  // Every character work has a display work.
  Rob_Init(&evwork_rob[20]);
  EXPECT_EQ(GetRobDispWork(&evwork_rob[20]), &RobDispWork[20]);
}

TEST_F(RobTest, TheFlagMansShadowComesFromTheModelSetOfTheCourseSet) {
  // Course sets 1 and 4 share model set 195 and the others use 299. The object number within the
  // set is 35 in both.
  const struct {
    game_ver_t ver;
    uint32_t set;
  } cases[] = {{0, 299}, {1, 195}, {2, 299}, {3, 299}, {4, 195}};
  for (const auto& c : cases) {
    SetGameVer(c.ver);
    EXPECT_EQ(FlagManShadowId(), xmtMakeId(c.set, 35)) << "course set " << c.ver;
  }
}

TEST_F(RobTest, DrawingLeavesLightZeroAsItWas) {
  tagEvWorkRobot* r = Bound(0, 11);
  Light* sun = GetLightWorkAddress(2, LIGHT_SUN, LIGHT_ID_0);
  ASSERT_NE(sun, nullptr);
  // Three different values, so that a draw which put back some default light instead of these
  // would be noticed.
  sun->diffuse[0] = 0.7f, sun->diffuse[1] = 0.3f, sun->diffuse[2] = 0.9f;
  const Light before = *sun;
  // A rate other than 1, so that a draw which scaled the sun by it and left it scaled would fail
  // the comparison.
  static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01))->light_rate = 0.37f;
  EventCloseImmediate(EV_SCN_ENV);  // no renderer to hand the light to
  Rob_Disp(r);
  EXPECT_EQ(std::memcmp(&before, sun, sizeof before), 0);
}

TEST_F(RobTest, ASetWithoutAUsableFileDrawsNothingAndSaysSoOncePerSet) {
  tagEvWorkRobot* r = Bound(2, 11);
  // Written straight into the work, so the slot stays bound to set 11 while the draw looks for a
  // set that has no file.
  r->chara = 40;
  std::string out = Printed([&] {
    rob_disp_disp(r);
    rob_disp_disp(r);
    rob_disp_shadow(r);
  });
  EXPECT_EQ(out, "rob_disp_disp: character set 40 has no usable character file; its characters are not drawn\n");
  // Set 40 has been reported by now. A second set must still get its own line, so the note is kept
  // per set.
  r->chara = 41;
  out = Printed([&] { rob_disp_disp(r); });
  EXPECT_NE(out.find("character set 41"), std::string::npos);
}

TEST_F(RobTest, BoneReferencesBeyondThePaletteMapsNeverEnterThem) {
  CharaFileSpec spec;
  // The position in this list is the value that goes into the maps: bone 5 is entry 0, 0x8000 | 3
  // is entry 2 in the osage map, and 255 is entry 5. Entries 1, 3 and 4 lie outside and must be
  // dropped.
  spec.bone_refs = {5, 300, int16_t(0x8000 | 3), int16_t(0x8000 | 400), -1, 255};
  spec.rigid = {{uint16_t(kFigureBones), 0}, {uint16_t(0x8000 | 40), 0}, {uint16_t(0x8000 | 5), 0}, {2, 0}};
  spec.skin = {{{5, 300, int16_t(0x8000 | 3), -1, 1234, 9999}, 0, 2}};
  ExactBlock block(CharaFile(spec));
  auto* tbl = reinterpret_cast<ST_Rd_chara_tbl*>(block.data.get());
  // Null is the success result. The table lies inside the block, which therefore has to outlive
  // the drawing below.
  ASSERT_EQ(add_offset_chara_tbl(tbl, uint32_t(block.size), 190), nullptr);
  Bound(0, 11);
  Begin_DrawObject();
  mxPushUnitMatrix();
  disp_body_texchg(&rob_motion[0], tbl, rob_osage_matrix[0], nullptr, 255);
  mxPopMatrix();
  End_DrawObject();
  EXPECT_EQ(pid_tbl[5], 0);
  EXPECT_EQ(pid_tbl_osg[3], 2);
  EXPECT_EQ(pid_tbl[255], 5);
  // Searches both maps for the dropped entries, since a reference that had been wrapped or cut
  // down could have landed in some other place.
  for (int i = 0; i < kRobPaletteMap; ++i) {
    EXPECT_NE(pid_tbl[i], 1) << i;
    EXPECT_NE(pid_tbl_osg[i], 3) << i;
    EXPECT_NE(pid_tbl[i], 4) << i;
  }
}

}  // namespace
