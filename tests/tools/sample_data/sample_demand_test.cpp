// What the game asks of the sample tree, found by the game's own tables rather than by the tree's:
// the voice lines the heroine's tables name are cues of the sample packs; every ending a goal can
// choose (each game mode, course set, goal place, renewal and heart rank)
// names a scene, model sets, a motion file and the staff roll the tree holds, and they load
// through the game's loaders, every vertex program their materials ask for among the generated ones; every stage and branch of every course set's routes names files and
// model sets the tree holds, and the sets load. A file only one route, goal or rank asks for is
// caught here, before a player meets its "cannot open".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "chara/chara.h"
#include "core/clock.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "course/autoscene.h"
#include "course/course.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/scene_effect.h"
#include "render/vs_combo.h"
#include "render/vs_select.h"
#include "render/xmtset.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"
#include "testsupport/boot_tree.h"
#include "testsupport/gl_env.h"
#include "testsupport/sound_boot.h"
#include "testsupport/sound_pack_writer.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr int32_t kNoSet = 330;
constexpr int32_t kRollSet = 67;

class SampleDemand : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    ASSERT_TRUE(testsupport::BuildSampleTree(dir_.path()));
    // The game's vertex programs, from "./shader/vs/" of the build as the game reads them: a model
    // set whose materials ask for a program the generator did not write says so as it loads.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(RACER_BUILD_DIR), 0);
    vsInitVertexShader();
    ASSERT_EQ(chdir(cwd), 0);
    programs_ = true;
    testsupport::StartLoader(dir_.path());
    FileLoadRequestCancelAll();
    InitXmtset();
    init_sprite();
    started_ = true;
  }
  void TearDown() override {
    if (programs_) vsReleasePreCombineShader();
    if (!started_) return;
    FileLoadRequestCancelAll();
    ReadXmtsetCancelAll();
    FreeObjectDataAll();
    FreeMotionDataAll();
    FreeSpraniData(kRollSet);
    FreeSpriteData(kRollSet);
    FreeObjectDataBase();
    vsSetStaticSceneEffect(0, 0);
    ResetEndingForTest();
    finish_sprite();
    testsupport::StopLoader();
  }
  template <typename F>
  static bool StepUntil(F done) {
    for (int i = 0; i < 20000; ++i) {
      if (done()) return true;
      SetFrameStartCpuTime();
      FileLoad_Ctrl(nullptr);
    }
    return done();
  }
  bool Holds(const std::string& path) const {
    struct stat st;
    return stat((dir_.path() + "/" + path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  // Loads a model set through the set loader: "" when it loaded, else what the loader said.
  std::string LoadSet(int32_t set) {
    testing::internal::CaptureStdout();
    LoadXmtsetObjectRequestOpen(set, HMM_CS);
    const bool done = StepUntil([set] { return LoadXmtsetObjectRequestIsDone(set) != 0; });
    std::string said = testing::internal::GetCapturedStdout();
    const bool loaded = done && GetXmtLoadCondition(set) == 1;
    FreeObjectData(set);
    return loaded ? "" : said.empty() ? "not loaded" : said;
  }

  testsupport::TempDir dir_;
  bool started_ = false;
  bool programs_ = false;
};

// Every choice the goal can make: the three modes that end in an ending, every course set, every
// goal place of the last level, with and without a renewed record, every heart rank and country.
std::set<std::tuple<int32_t, int32_t, int32_t>> EveryEndingChoice() {
  std::set<std::tuple<int32_t, int32_t, int32_t>> choices;
  for (int32_t mode : {0, 1, 2})
    for (int32_t set = 0; StageTableFileName(set) != nullptr; ++set)
      for (int32_t place = 10; place < 15; ++place)
        for (bool renewed : {false, true})
          for (int32_t rank = 0; rank <= 8; ++rank)
            for (int32_t country : {0, 1, 2}) {
              EndingGoal g;
              g.mode = mode, g.course_set = set, g.place = place, g.renewed = renewed, g.heart_rank = rank,
              g.country = country;
              const EndingChoice c = ChooseEnding(g);
              choices.emplace(c.kind, c.stage, c.heroine);
            }
  return choices;
}

TEST_F(SampleDemand, EveryEndingAGoalCanChooseLoadsItsSetsMotionAndRollAndItsScenePlays) {
  const auto choices = EveryEndingChoice();
  std::set<int32_t> kinds;
  for (const auto& c : choices) kinds.insert(std::get<0>(c));
  EXPECT_GE(kinds.size(), 31u) << "the goal reaches most scene kinds";
  std::set<int32_t> stages;
  for (const auto& c : choices) stages.insert(std::get<1>(c));
  EXPECT_EQ(stages.size(), size_t(kEndStages));

  InitLoadObjectDataBase();
  ASSERT_TRUE(StepUntil([] { return LoadObjectDataBase() == 0; }));
  InitMotionSystem();
  evwork_car[0].kind = 0;
  for (const auto& c : choices) {
    const int32_t kind = std::get<0>(c), stage = std::get<1>(c), heroine = std::get<2>(c);
    SCOPED_TRACE(std::string(ending_aut_name[kind]) + " at end stage " + std::to_string(stage) + ", heroine " +
                 std::to_string(heroine));
    SetEndingForTest(kind, stage, heroine);
    testing::internal::CaptureStdout();
    RequestEndingLoads();
    const bool done = StepUntil([] {
      return LoadXmtsetObjectRequestIsDoneAll() && ReadMotionDataRequestIsDoneAll() && LoadXstsetSpriteRequestIsDoneAll() &&
             LoadSpraniRequestIsDoneAll();
    });
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done) << said;
    for (const char* complaint : {"cannot open", "FileLoad:", "LoadXmtsetObject:", "ReadMotionData:",
                                  "LoadXstsetSprite:", "LoadSpranisetSprite:", "##NOT FOUND VERTEXSHADER"})
      EXPECT_EQ(said.find(complaint), std::string::npos) << said;
    // Every model set it asked for is in place.
    for (int32_t set = 1; set < kXmtSetNum; ++set) {
      const XMTSET& x = XmtSetArray[set];
      if (x.state != 7) {
        EXPECT_EQ(GetXmtLoadCondition(set), 1) << "model set " << set << " " << GetXmtFileName(set);
      }
    }
    EXPECT_EQ(GetXmtLoadCondition(GetEndingStageXmtsetNum()), 1);
    EXPECT_GE(GetEndingStageObjname(), 0);
    EXPECT_EQ(GetEndingStageObjname() >> 16, GetEndingStageXmtsetNum()) << "the stage object is the stage set's";
    if (stage >= 5) {
      EXPECT_EQ(GetXmtLoadCondition(ending_aut_sky_tbl[stage].model_set), 1);
    }
    const int32_t motion = ending_aut_tbl[size_t(kind)].motion;
    EXPECT_NE(mot_data[motion], nullptr) << "motion file " << motion;
    EXPECT_EQ(GetXstset(kRollSet)->state, 2);
    int cells = 0;
    for (const uint32_t* t = GetSprAnimData(kRollSet); t && t[cells];) ++cells;
    EXPECT_GT(cells, int(ending_roll_sprani[kind] & 0xFFFF)) << "the staff roll's cell";
    FreeObjectDataAll();
    FreeMotionDataAll();
    FreeSpraniData(kRollSet);
    FreeSpriteData(kRollSet);
    vsSetStaticSceneEffect(0, 0);
    if (HasFatalFailure()) return;
  }
}

TEST_F(SampleDemand, EverySceneFileLoadsAndRelocates) {
  for (int32_t kind = 0; kind < kEndingKinds; ++kind) {
    const std::string path = std::string("data/") + autoscene_data_table[ending_aut_tbl[size_t(kind)].scene].name;
    SCOPED_TRACE(path);
    TAG_fld_node* node = FileLoadRequestOpen(path.c_str(), HMM_CS);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(StepUntil([node] { return FileLoadRequestIsDone(node) != 0; }));
    EXPECT_FALSE(FileLoadRequestIsFailed(node));
    void* addr = nullptr;
    uint32_t size = 0;
    void** handle = nullptr;
    FileLoadRequestCloseGetBufAddr(node, &addr, &size, &handle);
    const char* why = nullptr;
    EXPECT_TRUE(addr && RelocateAutoscene(static_cast<uint8_t*>(addr), size, &why)) << (why ? why : "no data");
    if (handle) hmmFreeH(&handle);
  }
}

// The files of one course or branch record, by the names the loaders put below "data/".
std::vector<std::string> RecordFiles(const TAG_model_info* r) {
  std::vector<std::string> files;
  for (const char* f : {r->coli, r->coli_left, r->coli_right, r->area_table, r->fog_table, r->sun_table,
                        r->point_table, r->oso_table, r->oso_dynamics, r->env_area_table, r->percent_table,
                        r->rvt_table})
    if (f) files.push_back(std::string("data/") + f);
  for (int g = 0; g < 4; ++g)
    for (const char* f : {r->heart_percent[g], r->heart_rvt[g]})
      if (f) files.push_back(std::string("data/") + f);
  return files;
}

TEST_F(SampleDemand, EveryStageAndBranchOfEveryCourseSetsRoutesFindsItsFilesAndSets) {
  std::set<const TAG_model_info*> records;
  int sets_read = 0;
  for (StageTableType type = 0; StageTableFileName(type) != nullptr; ++type) {
    MakeStageTable(type);
    ++sets_read;
    for (int32_t row = 0; row < kStagePlaces; ++row)
      for (int32_t fork = 0; fork < 2; ++fork) {
        const TAG_stage_table* e = GetStageTableEntry(row, fork);
        if (!e) continue;
        for (const TAG_model_info* r : {e->course, e->branch})
          if (r) records.insert(r);
      }
  }
  ASSERT_GT(sets_read, 1);
  ASSERT_FALSE(records.empty());
  std::set<std::string> files;
  std::set<int32_t> sets;
  for (const TAG_model_info* r : records) {
    for (const std::string& f : RecordFiles(r)) files.insert(f);
    for (uint32_t s : {r->objects_set, r->extra_set, r->env_set, r->sky_set, r->versus_set})
      if (s != uint32_t(kNoSet) && s < uint32_t(kXmtSetNum)) sets.insert(int32_t(s));
  }
  for (const std::string& f : files) EXPECT_TRUE(Holds(f)) << "a route asks for " << f;
  for (int32_t s : sets) {
    ASSERT_TRUE(GetXmtFileName(s)) << s;
    EXPECT_TRUE(Holds(GetXmtFileName(s))) << "a route asks for model set " << s;
    EXPECT_EQ(LoadSet(s), "") << "model set " << s << " " << GetXmtFileName(s);
  }
}

// The heroine's and the drivers' voice lines, by the game's own tables (code: cue in bits 0-15,
// pack in bits 16-23): each is a cue of its pack in the sample tree.
TEST(SampleVoices, EveryVoiceLineTheTablesNameIsACueOfItsPack) {
  std::vector<uint32_t> codes;
  auto add = [&codes](const auto& list) { codes.insert(codes.end(), std::begin(list), std::end(list)); };
  add(heroine_hit_voice_listG), add(heroine_hit_voice_listL), add(heroine_spin_voice_listG);
  add(heroine_spin_voice_listL), add(heroine_crush_voice_listG), add(heroine_crush_voice_listL);
  add(heroine_voice_tbl), add(collied_voice);
  for (const SpVoEntryBuf& e : sp_vo_extend) codes.push_back(e.code);
  for (const SpVoRoadRow& r : sp_vo_road) codes.push_back(r.entry.code);
  for (const SpVoEntryBuf& e : sp_vo_road_time) codes.push_back(e.code);
  int named = 0;
  for (uint32_t code : codes) {
    if (code == 0) continue;  // a table's end
    ++named;
    const int pack = int(code >> 16 & 0xFF), cue = int(code & 0xFFFF);
    EXPECT_GT(testsupport::SampleCueFrequency(pack, cue), 0.0) << std::hex << "cue 0x" << cue << " of pack " << pack;
  }
  EXPECT_GT(named, 30);
}

}  // namespace
