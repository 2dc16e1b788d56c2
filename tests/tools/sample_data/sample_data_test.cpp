// The sample data builder: the same bytes on every run, only its own files written, a usage line
// for a wrong command line; and the self-check of the tree it writes: every file, in every country
// directory, loads through the game's own loader, as do the build's program files the tree links.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/file_load.h"
#include "car/coli.h"
#include "chara/chara.h"
#include "chara/rob_motion.h"
#include "core/memory.h"
#include "core/mode.h"
#include "course/autoscene.h"
#include "course/course.h"
#include "course/oso.h"
#include "testsupport/sample_quest_objects.h"
#include "race/race.h"
#include "sprite/sprani.h"
#include "platform/kit/adxf.h"
#include "platform/kit/adxt.h"
#include "platform/kit/cri_audio.h"
#include "render/glFragmentShader.h"
#include "render/glVertexShader.h"
#include "render/morph.h"
#include "render/dx_fog.h"
#include "render/dx_light.h"
#include "render/scene_effect.h"
#include "render/scnenv.h"
#include "render/xmt_format.h"
#include "render/xmtset.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"
#include "traffic/traffic.h"
#include "testsupport/adx_writer.h"
#include "testsupport/sample_quest_lines.h"
#include "testsupport/boot_tree.h"
#include "testsupport/sample_ending.h"
#include "testsupport/sample_heart_sprites.h"
#include "testsupport/sample_prop_quests.h"
#include "testsupport/plcar_xmt_writer.h"
#include "testsupport/sample_cars.h"
#include "testsupport/chara_figure_writer.h"
#include "testsupport/chara_writer.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/ghost_writer.h"
#include "testsupport/gl_env.h"
#include "testsupport/movie_writer.h"
#include "testsupport/run_program.h"
#include "testsupport/scene_effect_textures.h"
#include "testsupport/sound_boot.h"
#include "testsupport/sound_pack_writer.h"
#include "testsupport/temp_dir.h"
#include "testsupport/viewer_tree.h"
#include "testsupport/xmt_writer.h"
#include "tests/tools/plinth/viewer_set.h"
#include "tools/plinth/shader.h"
#include "tools/plinth/viewer.h"
#include "tools/plinth/xmt_loader.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace fs = std::filesystem;

namespace {

// The bound only stops a writer that hangs: the sanitizer build takes about a minute to write the tree
// on a busy two-core machine, as the whole-program tests allow it.
testsupport::ProgramRun MakeSampleData(const std::vector<std::string>& args, const std::string& log) {
  return testsupport::RunProgram(std::string(RACER_BIN_DIR) + "/make_sample_data", args, {}, log, 600000);
}

// Every regular file below `root` (links not followed), relative to it.
std::set<std::string> FilesBelow(const std::string& root) {
  std::set<std::string> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && !e.is_symlink()) files.insert(fs::relative(e.path(), root).string());
  return files;
}

TEST(SampleDataBuilder, TwoRunsWriteTheSameBytesAndLeaveEverythingElseAlone) {
  testsupport::TempDir dir;
  const std::string a = dir.path() + "/a", b = dir.path() + "/b/nested";
  const std::string mine = dir.Write("a/data/my_notes.txt", std::string("keep me"));
  ASSERT_EQ(MakeSampleData({a}, dir.File("a.log")).status, 0);
  ASSERT_EQ(MakeSampleData({b}, dir.File("b.log")).status, 0);
  ASSERT_EQ(MakeSampleData({a}, dir.File("a2.log")).status, 0);  // over its own earlier tree

  std::set<std::string> in_a = FilesBelow(a), in_b = FilesBelow(b);
  EXPECT_EQ(in_a.erase("data/my_notes.txt"), 1u);
  EXPECT_EQ(in_a, in_b);
  for (const std::string& f : in_b) EXPECT_EQ(testsupport::ReadFileBytes(a + "/" + f),
                                              testsupport::ReadFileBytes(b + "/" + f)) << f;
  EXPECT_EQ(testsupport::ReadFileBytes(mine), std::vector<uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
}

TEST(SampleDataBuilder, AWrongCommandLineGetsTheUsageAndWritesNothing) {
  testsupport::TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--help"}, {dir.path() + "/x", dir.path() + "/y"}}) {
    testsupport::ProgramRun r = MakeSampleData(args, dir.File("usage.log"));
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("usage: make_sample_data DIR"), std::string::npos) << r.out;
  }
  EXPECT_FALSE(testsupport::FileExists(dir.path() + "/x"));
  // A directory that cannot be made is said, not ignored.
  dir.Write("file", std::string("a file, not a directory"));
  testsupport::ProgramRun r = MakeSampleData({dir.path() + "/file/tree"}, dir.File("bad.log"));
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("cannot create"), std::string::npos) << r.out;
}

// The animation sets of the boot and of play.
std::vector<int32_t> AnimationSets() {
  std::vector<int32_t> sets = testsupport::BootAnimationSets();
  for (int32_t s : testsupport::SampleAnimationSets()) sets.push_back(s);
  return sets;
}

// The tree the program writes, loaded through the game's loaders as the boot loads it.
class SampleDataLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    data_ = dir_.path() + "/sample-data";
    testsupport::ProgramRun made = MakeSampleData({data_}, dir_.File("make.log"));
    ASSERT_EQ(made.status, 0) << made.out;
    ASSERT_EQ(symlink(RACER_BUILD_DIR "/shader", (data_ + "/shader").c_str()), 0);
    testsupport::StartLoader(data_);
    FileLoadRequestCancelAll();
    InitXmtset();
    init_sprite();
    started_ = true;
  }
  void TearDown() override {
    if (!started_) return;
    FileLoadRequestCancelAll();
    ReadXmtsetCancelAll();
    FreeSets();
    FreeObjectData(0);
    FreeObjectData(testsupport::kEffectsSet);
    for (int32_t set : {testsupport::kFlowerSet, testsupport::kConfettiSet, testsupport::kGoldleafSet}) FreeObjectData(set);
    FreeObjectDataBase();
    FreeMorphData();
    finish_sprite();
    testsupport::StopLoader();
  }
  static void FreeSets() {
    for (int32_t s : AnimationSets()) FreeSpraniData(s);
    for (int i = 0; i < kXstsetCount; ++i) FreeSpriteData(i);
  }
  template <typename F>
  static bool StepUntil(F done) {
    for (int i = 0; i < 20000; ++i) {
      if (done()) return true;
      SetFrameStartCpuTime();  // the loader's time slice is counted from the frame's start
      FileLoad_Ctrl(nullptr);
    }
    return done();
  }

  testsupport::TempDir dir_;
  std::string data_;
  bool started_ = false;
};

// Animations in a mounted set's table (ended by 0).
int AnimationCount(long set) {
  const uint32_t* table = GetSprAnimData(set);
  int n = 0;
  while (table && table[n]) ++n;
  return n;
}

// What the loaders print while `load` runs; a load that does not finish is a failure.
template <typename F>
std::string Printed(F load) {
  CaptureStdout();
  const bool finished = load();
  const std::string out = GetCapturedStdout();
  EXPECT_TRUE(finished) << out;
  return out;
}

// The course lengths of every road of the sample course, a lane sample each.
constexpr int kSampleRoadLengths = int(testsupport::kShortSampleLength / 4.0f);

TEST_F(SampleDataLoad, EveryFileOfTheTreeLoadsThroughTheGameLoaders) {
  std::set<std::string> loaded;
  std::string out;
  // The sets the boot keeps for the whole run share the "MAIN" heap with model set 0, as in the
  // game; the others go to "CS".
  const std::vector<int32_t> resident = {0, 3, 44, 51, 71};
  auto heap = [&](int32_t set) { return std::count(resident.begin(), resident.end(), set) ? HMM_MAIN : HMM_CS; };
  for (int32_t country = 0; country <= 3; ++country) {
    SCOPED_TRACE(country);
    InitXstsetCountry(country);
    InitSpranisetCountry(country);
    for (int32_t s : testsupport::BootSpriteSets()) LoadXstsetSpriteRequestOpen(s, heap(s));
    // The boot's sets, then those of play: the game never holds both at once, and together
    // their textures outrun the texture heap's records.
    for (const std::vector<int32_t>* round : {&testsupport::BootAnimationSets(), &testsupport::SampleAnimationSets()}) {
      for (int32_t s : *round) {
        LoadXstsetSpriteRequestOpen(s, heap(s));
        LoadSpraniRequestOpen(s, heap(s));
      }
      out += Printed([] { return StepUntil([] { return LoadXstsetSpriteRequestIsDoneAll() && LoadSpraniRequestIsDoneAll(); }); });
      for (int32_t s : testsupport::BootSpriteSets()) {
        if (round != &testsupport::BootAnimationSets()) break;
        EXPECT_EQ(GetXstset(s)->state, 2) << "sprite set " << s;
        loaded.insert(testsupport::BootSpriteSetPath(s, country));
      }
      for (int32_t s : *round) {
        EXPECT_EQ(GetXstset(s)->state, 2) << "sprite set " << s;
        EXPECT_EQ(AnimationCount(s), testsupport::BootSetAnimations(s)) << "animation set " << s;
        // The heart quests' pictures at their own size; the heart looks play frames up to 105.
        for (int32_t n = 0; n < AnimationCount(s); ++n) {
          if (!testsupport::SampleHeartPicture(s, n)) continue;
          int w = 0, h = 0;
          testsupport::SampleHeartSize(s, n, &w, &h);
          float hw = 0.0f, hh = 0.0f;
          ASSERT_EQ(sprani_get_size(uint32_t(s) << 16 | uint32_t(n), &hw, &hh), 0) << s << ":" << n;
          EXPECT_EQ(int(hw * 2.0f), w) << s << ":" << n;
          EXPECT_EQ(int(hh * 2.0f), h) << s << ":" << n;
          long first = -1, last = -1;
          sprani_get_frame_by_anidef(uint32_t(s) << 16 | uint32_t(n), &first, &last);
          EXPECT_EQ(last, s == 43 && n >= 15 && n <= 21 ? 105 : 59) << s << ":" << n;
        }
        // The slalom, soccer, bowling and bump quests' animations play their own frame counts.
        for (int32_t n = 0; n < AnimationCount(s); ++n) {
          if (!testsupport::SamplePropQuestPicture(s, n)) continue;
          long first = -1, last = -1;
          sprani_get_frame_by_anidef(uint32_t(s) << 16 | uint32_t(n), &first, &last);
          EXPECT_EQ(first, 0) << s << ":" << n;
          EXPECT_EQ(last, testsupport::SamplePropQuestFrames(s, n) - 1) << s << ":" << n;
        }
        loaded.insert(testsupport::BootSpriteSetPath(s, country));
        loaded.insert(testsupport::BootAnimationPath(s, country));
      }
      FreeSets();
    }
  }

  LoadXmtsetObjectRequestOpen(0, HMM_MAIN);
  out += Printed([] { return StepUntil([] { return LoadXmtsetObjectRequestIsDone(0) != 0; }); });
  EXPECT_EQ(GetXmtLoadCondition(0), 1);
  loaded.insert(GetXmtFileName(0));
  // The model sets of play, one at a time as a race holds only some of them.
  for (int32_t set : testsupport::SampleModelSets()) {
    LoadXmtsetObjectRequestOpen(set, HMM_CS);
    out += Printed([set] { return StepUntil([set] { return LoadXmtsetObjectRequestIsDone(set) != 0; }); });
    EXPECT_EQ(GetXmtLoadCondition(set), 1) << "model set " << set;
    // The quest lines painted on the roads are objects of their stages' sets.
    const auto painted = testsupport::SamplePaintedLines().find(set);
    if (painted != testsupport::SamplePaintedLines().end()) {
      EXPECT_GT(GetXmtset(set)->object_count, painted->second.rbegin()->first) << "model set " << set;
    }
    loaded.insert(GetXmtFileName(set));
    FreeObjectData(set);
  }
  // The course table; then the first course's collision set and scene environment, by the names
  // the race start asks for.
  // Every course set's table reads (the set last read stays in place, so type 0's goes last).
  for (StageTableType type = 10; type >= 0; --type) {
    out += Printed([type] {
      MakeStageTable(type);
      return true;
    });
    loaded.insert(StageTableFileName(type));
  }
  // The extension times read with the tables: the start time of every mode is the tree's own, not
  // the game's default.
  for (int32_t mode : {0, 1, 2})
    for (int32_t difficulty : {0, 2, 4}) EXPECT_EQ(GetExtendedTime(mode, 0, difficulty), testsupport::kSampleStartTime) << mode;
  loaded.insert("media/ext_time_tbl.tgt");
  InitNormalStartUpTable();
  EXPECT_STREQ(GetStartUpStageFileName(0), "coli_cs_palm_bin.gz");
  InitLoadCollision(0);
  out += Printed([] { return StepUntil([] { return LoadCollision(GetStartUpStageFileName(0), 0) == 0; }); });
  EXPECT_GT(GetMaxPnum(0), 0);
  FreeCollision(0);
  InitLoadScnEnvTable();
  out += Printed([] {
    return StepUntil([] {
      return LoadScnEnvTable(GetStartUpStageFileName(5), GetStartUpStageFileName(6), GetStartUpStageFileName(7)) == 0;
    });
  });
  for (int e = 0; e < kScnenvCount; ++e) {
    EXPECT_NE(*GetScnFogTblAdr(e), nullptr) << e;
    EXPECT_NE(*GetScnSunTblAdr(e), nullptr) << e;
  }
  // Their suns shine down on the cars (a negative pitch), with some light from the sky: a sun from
  // below the road (the light module's start-up direction) leaves every lit face black.
  for (int e = 1; e < kScnenvCount; ++e) {
    const ScnEnvTbl* first = *GetScnSunTblAdr(e);
    ASSERT_NE(first, nullptr) << e;
    for (const ScnSunSetting* sun : {first->SunStart(), first->SunEnd()}) {
      EXPECT_LT(sun->pitch, -30.0f) << e;
      EXPECT_GT(sun->ambient_up[0] + sun->ambient_up[1] + sun->ambient_up[2], 0.5f) << e;
    }
  }
  FreeScnEnvTable();
  for (const std::string& name : testsupport::SampleRaceFiles()) loaded.insert("data/" + name);
  // The traffic files of every stage and branch of the short course, by the names its records
  // give, through the traffic loaders: the tables (heart mode's too) and every lane, each on its
  // road.
  for (TAG_stage_name place : {0, 1, 2, 3, 6, 10}) {
    SCOPED_TRACE(place);
    const TAG_stage_table* entry = GetPlaceStageTable(place);
    ASSERT_NE(entry, nullptr);
    const TAG_model_info* c = entry->course;
    const TAG_model_info* b = entry->branch;
    std::vector<std::pair<const char*, int32_t>> tables = {{c->percent_table, 0}, {c->rvt_table, 2}, {b->percent_table, 1}};
    for (int g = 0; g < 4; ++g)
      tables.insert(tables.end(), {{c->heart_percent[g], 0}, {c->heart_rvt[g], 2}, {b->heart_percent[g], 1}});
    std::vector<uint8_t> closed;  // the course tables' closed lanes (their first row, in force all along)
    for (const auto& t : tables) {
      if (!t.first) continue;
      if (t.second == 2) {
        InitLoadOthcarRelativeVelocityTbl();
        out += Printed([&] { return StepUntil([&] { return LoadOthcarRelativeVelocityTbl(t.first) == 0; }); });
      } else {
        InitLoadOthcarPercentTbl(t.second);
        out += Printed([&] { return StepUntil([&] { return LoadOthcarPercentTbl(t.first, t.second) == 0; }); });
        if (t.second == 0 && GetOthcarPercentTable(0)) closed.push_back(GetOthcarPercentTable(0)->closed_lanes);
      }
      loaded.insert(std::string("data/") + t.first);
    }
    const int32_t unique = GetStageUniqueNum(place);
    InitLoadOthCar2Data(0);
    out += Printed([&] { return StepUntil([&] { return LoadOthCar2Data(0, unique) == 0; }); });
    char name[64];
    // Every car of the traffic tables is slower than the player: a car in a lane that touches the
    // centre line, where the player's car drives, would stop a player who keeps to the road
    // there. Those lanes take no traffic, in the main race's and heart mode's tables alike.
    uint8_t centre = 0;
    for (int32_t lane = 0; lane < 6; ++lane) {
      EXPECT_EQ(GetOthCar2SampleCount(0, lane), kSampleRoadLengths) << lane;
      OthCar2SmpData_t first{};
      if (GetOthCar2Data(0, 0, lane, 0, &first) && std::abs(first.x) < 4.0f) centre = uint8_t(centre | 1u << lane);
      ASSERT_NE(MakeOthcarPathFileName(name, sizeof name, 0, 0, unique, 0, lane), nullptr);
      loaded.insert(name);
    }
    EXPECT_NE(centre, 0) << "no lane along the centre line";
    EXPECT_FALSE(closed.empty());
    for (uint8_t c : closed) EXPECT_EQ(c & centre, centre) << "traffic on the centre line";
  }
  // The ordinary branch road and the last level's goal road.
  for (int32_t stage : {0, 10}) {
    InitLoadOthCar2Data(1);
    out += Printed([&] { return StepUntil([&] { return LoadOthCar2Data(1, stage) == 0; }); });
    char name[64];
    for (int32_t lane = 0; lane < 12; ++lane) {
      EXPECT_EQ(GetOthCar2SampleCount(1, lane), kSampleRoadLengths) << stage << " " << lane;
      ASSERT_NE(MakeOthcarPathFileName(name, sizeof name, 0, 1, stage, 0, lane), nullptr);
      loaded.insert(name);
    }
  }
  for (int32_t road : {0, 1}) InitLoadOthCar2Data(road);
  // The ghost records: every place's and fork's default through the stored-record loader (no
  // player's file below an empty board root, so the default is the one taken), the attract
  // replays' records by name.
  {
    viewertest::CurrentDir cwd(data_);
    testsupport::BoardRoot board;
    SetGameVer(0);
    InitGhostCarGameInfo();
    CaptureStdout();
    for (TAG_stage_name place = 0; place < 4; ++place) {
      for (int32_t fork = 0; fork < 2; ++fork) {
        GhostCarStageData rec;
        LoadGhostCarPlayDataOne(&rec, place, 0, 0, fork);
        EXPECT_EQ(std::string(rec.magic, 4), "QHOT") << place << " " << fork;
        EXPECT_EQ(rec.stage, place);
        EXPECT_EQ(rec.fork, fork);
        EXPECT_GT(rec.stream_len, 100u);
        char name[64];
        loaded.insert(mkGhostFileName(name, sizeof name, place, 0, 0, int8_t(fork), 1));
      }
    }
    for (const auto& file : testsupport::ShortCourseGhostFiles()) {
      if (file.first.rfind("media/gc_advctrl", 0) != 0) continue;
      GhostCarStageData rec;
      LoadGhostCarPlayDataFname(&rec, file.first.c_str());
      EXPECT_EQ(std::string(rec.magic, 4), "QHOT") << file.first;
      loaded.insert(file.first);
    }
    const std::string said = GetCapturedStdout();
    EXPECT_EQ(said.find("refused"), std::string::npos) << said;
  }
  // The course objects of every stage and of the branch, by the names their records give, through
  // the object loaders: every record opens, the dynamic object's motion is there. The last level's
  // goal road has none.
  for (TAG_stage_name place : {0, 1, 2, 3, 6, 10}) {
    SCOPED_TRACE(place);
    const TAG_stage_table* entry = GetPlaceStageTable(place);
    ASSERT_NE(entry, nullptr);
    if (place == 10) {
      EXPECT_EQ(entry->branch->oso_table, nullptr);
    }
    for (const TAG_model_info* rec : {entry->course, entry->branch}) {
      if (place == 10 && rec == entry->branch) continue;
      const int32_t slot = rec == entry->course ? 0 : 1;
      ASSERT_NE(rec->oso_table, nullptr);
      InitLoadOsoTable(slot);
      InitLoadOsoDynamics(slot);
      out += Printed([&] {
        return StepUntil([&] { return (LoadOsoTable(rec->oso_table, slot) | LoadOsoDynamics(rec->oso_dynamics, slot)) == 0; });
      });
      EXPECT_GT(GetOsoTableRecordCount(slot), 0) << rec->oso_table;
      EXPECT_EQ(GetOsoDynamicsMotionCount(slot), 1) << rec->oso_dynamics;
      loaded.insert(std::string("data/") + rec->oso_table);
      if (rec->oso_dynamics) loaded.insert(std::string("data/") + rec->oso_dynamics);
      FreeOsoTable(slot);
      FreeOsoDynamics(slot);
    }
  }
  // The quest objects of the special scripts through the course-object loader, every record
  // one that opens.
  for (const std::string& name : testsupport::SampleQuestObjectFiles()) {
    InitLoadOsoTable(0);
    out += Printed([&] { return StepUntil([&] { return LoadOsoTable(name.c_str(), 0) == 0; }); });
    const int32_t n = GetOsoTableRecordCount(0);
    EXPECT_GT(n, 0) << name;
    const tgaOsoTable* t = GetOsoTableTopAddress(0);
    for (int32_t i = 0; t && i < n; ++i) {
      EXPECT_LT(t[i].kind, uint32_t(kOsoKinds)) << name << " " << i;
      EXPECT_LT(t[i].info, uint32_t(kOsoInfos)) << name << " " << i;
    }
    loaded.insert("data/" + name);
    FreeOsoTable(0);
  }
  // The branch renditions: each show's model set with a model for every object, and its motions
  // (one per object) through the rendition slot's loader.
  for (int32_t row = 0; row < kBranchRends; ++row) {
    SCOPED_TRACE(row);
    const tagBranchRend& rend = brd_tbl[row];
    LoadXmtsetObjectRequestOpen(rend.model_set, HMM_BR);
    out += Printed([&] { return StepUntil([&] { return LoadXmtsetObjectRequestIsDone(rend.model_set) != 0; }); });
    EXPECT_EQ(GetXmtLoadCondition(rend.model_set), 1);
    for (int32_t k = 0; k < rend.count; ++k)
      EXPECT_NE(GetXmtObject(xmtMakeId(uint32_t(rend.model_set), uint32_t(k))), nullptr) << k;
    loaded.insert(GetXmtFileName(rend.model_set));
    FreeObjectData(rend.model_set);
    if (!rend.dynamics) continue;
    InitLoadOsoDynamics(OSO_LOAD_REND);
    out += Printed([&] { return StepUntil([&] { return LoadOsoDynamics(rend.dynamics, OSO_LOAD_REND) == 0; }); });
    EXPECT_EQ(GetOsoDynamicsMotionCount(OSO_LOAD_REND), rend.count) << rend.dynamics;
    loaded.insert(std::string("data/") + rend.dynamics);
    FreeOsoDynamics(OSO_LOAD_REND);
  }
  InitLoadObjectDataBase();
  out += Printed([] { return StepUntil([] { return LoadObjectDataBase() == 0; }); });
  const testsupport::XmtModelSet models = testsupport::SampleXmtModelSet();
  for (size_t i = 0; i < models.objects.size(); ++i)
    EXPECT_EQ(GetObjId(models.objects[i].name.c_str()), int32_t(i)) << models.objects[i].name;
  loaded.insert("data/object_db_bin.gz");
  out += Printed([] { return LoadMorphData() == 1; });
  EXPECT_GT(morph_data[0].key_count, 0u);
  loaded.insert("media/morph_var.dat");

  // The scene effects: the effects model set with the flare's objects, the cloud cover in sprite
  // set 4 beside the head lights' pattern in set 3, the flare's offsets.
  LoadXmtsetObjectRequestOpen(testsupport::kEffectsSet, HMM_CS);
  out += Printed([] { return StepUntil([] { return LoadXmtsetObjectRequestIsDone(testsupport::kEffectsSet) != 0; }); });
  EXPECT_EQ(GetXmtLoadCondition(testsupport::kEffectsSet), 1);
  for (const testsupport::FlareObjectLook& f : testsupport::kFlareObjects)
    EXPECT_NE(GetXmtObject(xmtMakeId(testsupport::kEffectsSet, uint32_t(f.object))), nullptr) << f.object;
  for (int object : {testsupport::kEffectsPylon, testsupport::kEffectsFlag, testsupport::kEffectsBillboard,
                     testsupport::kEffectsMovingSign, testsupport::kEffectsStartLine, testsupport::kEffectsEndLine})
    EXPECT_NE(GetXmtObject(xmtMakeId(testsupport::kEffectsSet, uint32_t(object))), nullptr) << object;
  // The prop quests' poles (model-info 14 and 22), pins (13, 23, 24) and ball (17): their
  // model-info entries name objects the set made for them, none of its plain stand-ins.
  const testsupport::XmtModelSet effects = testsupport::EffectsModelSet();
  for (int info : {13, 14, 17, 22, 23, 24}) {
    const uint32_t model = oso_obj_info_tbl[info].model;
    ASSERT_EQ(model >> 16, uint32_t(testsupport::kEffectsSet)) << info;
    const uint32_t object = model & 0xFFFFu;
    ASSERT_LT(object, effects.objects.size()) << info;
    EXPECT_NE(effects.objects[object].name.rfind("FX_", 0), 0u) << info << ": " << effects.objects[object].name;
    EXPECT_NE(GetXmtObject(xmtMakeId(testsupport::kEffectsSet, object)), nullptr) << info;
  }
  loaded.insert(GetXmtFileName(testsupport::kEffectsSet));
  // The particle effects' textures: the backfire's in the effects set, the celebration sets'.
  EXPECT_NE(get_model_texture(0x570007u), nullptr);
  for (int32_t set : {testsupport::kFlowerSet, testsupport::kConfettiSet, testsupport::kGoldleafSet}) {
    LoadXmtsetObjectRequestOpen(set, HMM_CS);
    out += Printed([set] { return StepUntil([set] { return LoadXmtsetObjectRequestIsDone(set) != 0; }); });
    EXPECT_EQ(GetXmtLoadCondition(set), 1) << set;
    loaded.insert(GetXmtFileName(set));
  }
  for (uint32_t id : {0x1000000u, 0x1000005u, 0xF70000u, 0xF70017u, 0xD0001Bu, 0xD00020u})
    EXPECT_NE(get_model_texture(id), nullptr) << std::hex << id;
  for (int32_t s : {testsupport::kCloudSet, testsupport::kHeadLightPatternSet}) LoadXstsetSpriteRequestOpen(s, HMM_CS);
  out += Printed([] { return StepUntil([] { return LoadXstsetSpriteRequestIsDoneAll() != 0; }); });
  EXPECT_NE(get_texture(testsupport::kCloudSet << 16 | testsupport::kCloudTexture), nullptr);
  EXPECT_NE(get_texture(testsupport::kHeadLightPatternSet << 16 | testsupport::kHeadLightPatternTexture), nullptr);
  loaded.insert(testsupport::BootSpriteSetPath(testsupport::kCloudSet, 0));
  const std::string offsets = data_ + "/media/lens_flare_offset.bin";
  const char* const game_path = lens_flare_offset_path;
  lens_flare_offset_path = offsets.c_str();
  out += Printed([] {
    LoadLensFlareOffset();
    return true;
  });
  lens_flare_offset_path = game_path;
  loaded.insert("media/lens_flare_offset.bin");
  // The ending at FLOR: its cut scene through the file loader and the scene reader, its model
  // sets one at a time, its staff roll in every country.
  for (const auto& file : testsupport::EndingFiles()) {
    const std::string& path = file.first;
    SCOPED_TRACE(path);
    if (path.rfind("data/as_", 0) == 0) {
      TAG_fld_node* node = FileLoadRequestOpen(path.c_str(), HMM_CS);
      ASSERT_NE(node, nullptr);
      out += Printed([node] { return StepUntil([node] { return FileLoadRequestIsDone(node) != 0; }); });
      ASSERT_FALSE(FileLoadRequestIsFailed(node));
      void* addr = nullptr;
      uint32_t size = 0;
      void** handle = nullptr;
      FileLoadRequestCloseGetBufAddr(node, &addr, &size, &handle);
      const char* why = nullptr;
      EXPECT_TRUE(addr && RelocateAutoscene(static_cast<uint8_t*>(addr), size, &why)) << (why ? why : "no data");
      if (handle) hmmFreeH(&handle);
      loaded.insert(path);
      continue;
    }
    for (int32_t set = 0; set < kXmtSetNum; ++set) {
      if (!GetXmtFileName(set) || path != GetXmtFileName(set)) continue;
      LoadXmtsetObjectRequestOpen(set, HMM_CS);
      out += Printed([set] { return StepUntil([set] { return LoadXmtsetObjectRequestIsDone(set) != 0; }); });
      EXPECT_EQ(GetXmtLoadCondition(set), 1) << "model set " << set;
      FreeObjectData(set);
      loaded.insert(path);
    }
  }
  for (int32_t country = 0; country < 3; ++country) {
    InitXstsetCountry(country);
    InitSpranisetCountry(country);
    LoadXstsetSpriteRequestOpen(testsupport::kEndingRollSet, HMM_CS);
    LoadSpraniRequestOpen(testsupport::kEndingRollSet, HMM_CS);
    out += Printed([] { return StepUntil([] { return LoadXstsetSpriteRequestIsDoneAll() && LoadSpraniRequestIsDoneAll(); }); });
    EXPECT_EQ(GetXstset(testsupport::kEndingRollSet)->state, 2) << country;
    EXPECT_GT(AnimationCount(testsupport::kEndingRollSet), 0) << country;
    loaded.insert(testsupport::BootSpriteSetPath(testsupport::kEndingRollSet, country));
    loaded.insert(testsupport::BootAnimationPath(testsupport::kEndingRollSet, country));
    FreeSpraniData(testsupport::kEndingRollSet);
    FreeSpriteData(testsupport::kEndingRollSet);
  }
  InitXstsetCountry(0);
  InitSpranisetCountry(0);
  // Heart mode's quest lines, read from the working directory as the start-up reads them.
  {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(data_.c_str()), 0);
    const std::string said = Printed([] {
      HeartFileLoad();
      return true;
    });
    EXPECT_EQ(chdir(cwd), 0);
    EXPECT_EQ(said, "");
    EXPECT_EQ(heart_line[0][0].len, 100);
    EXPECT_EQ(heart_line[40][9].model, 87u << 16 | 33u);
    out += said;
    HeartFileLoad();  // no file here: the table cleared again
  }
  loaded.insert(kHeartLineFile);

  // The skeletons, the motion table and every motion file it lists, with a header for each motion
  // the characters play; each motion binds to every skeleton.
  out += Printed([] {
    InitMotionSystem();
    return true;
  });
  ASSERT_EQ(mot_file_num, int32_t(testsupport::SampleMotionFiles().size()));
  for (int32_t f : testsupport::SampleMotionFiles()) ReadMotionDataRequestOpen(f, HMM_MAIN);
  out += Printed([] { return StepUntil([] { return ReadMotionDataRequestIsDoneAll() != 0; }); });
  // Each played by a character's motion player: at frame 30 the root has turned about Y.
  for (int kind = 0; kind < kSkeletonKinds; ++kind) {
    RobMotion player;
    ASSERT_EQ(player.SetBone(get_bone_set(kind), bonedata, get_bone_file_size()), 1) << kind;
    const ST_ZR4MWORK& work = *player.get_zr4mwork();
    EXPECT_EQ(work.bone_num, testsupport::kSampleSkeletonBones);
    for (int32_t f : testsupport::SampleMotionFiles()) {
      const uint32_t last = uint32_t(f) << 16 | uint32_t(testsupport::SampleMotionCount(f) - 1);
      ASSERT_EQ(player.SetMotion(last), 1) << f;
      EXPECT_EQ(work.chain[0].fcv[4].key_num, 3) << f;
      EXPECT_NE(player.GetMotName(), nullptr) << f;
      player.SetFrame(30);
      player.Calc();
      const float turn = work.chain[0].rot.y;
      EXPECT_NEAR(turn, 0.25f + 0.01f * float(f % 8), 1e-3f) << f;
      EXPECT_NEAR(player.get_matrix(0)->_13, -std::sin(turn), 1e-6f) << f;
      EXPECT_TRUE(std::isfinite(player.get_matrix(63)->_41)) << f;
      loaded.insert(testsupport::SampleMotionPath(f));
    }
  }
  FreeMotionDataAll();
  loaded.insert("media/bone.bin");
  loaded.insert("media/motdata_table.bin");
  // The characters: sets 3 to 16 each with a character file that relocates.
  out += Printed([] {
    MakeRobDataTable2();
    return true;
  });
  EXPECT_EQ(chrset_num, 17);
  for (int set = 3; set <= 16; ++set) {
    EXPECT_NE(rd_chara_tbl[set], nullptr) << set;
    loaded.insert("media/" + testsupport::CharaFigureFileName(set));
  }
  loaded.insert("media/chrset.bin");

  for (const char* complaint : {"LoadXstsetSprite:", "LoadSpranisetSprite:", "LoadXmtsetObject:", "FileLoad:",
                                "InitMotionSystem:", "ReadMotionData:", "MakeRobDataTable2:", "load_data_file:",
                                "LoadObjectDataBase:", "LoadMorphData:", "LoadTextures:", "LoadLensFlareOffset:", "ERROR:",
                                "collision: ", "scene environment: ", "traffic table: ", "lane path: "})
    EXPECT_EQ(out.find(complaint), std::string::npos) << out;
  // The nine cue-sheet packs, through the sound system's loader as the SYSTEM mode runs it, and the
  // music.
  {
    setenv("RACER_AUDIO", "null", 1);
    kitau::ClearMessages();
    ASSERT_EQ(InitSound(), 1);
    EXPECT_GE(testsupport::LoadSoundPacks(), 0);
    for (int pack = 0; pack < testsupport::kSamplePacks; ++pack) {
      EXPECT_TRUE(sound::PackLoaded(pack)) << testsupport::SamplePackFile(pack);
      loaded.insert(testsupport::SamplePackFile(pack));
    }
    EXPECT_TRUE(kitau::Messages().empty());
    // The 39 music files, each played once to its end on stream 0 as the music update serves it.
    for (int file = 0; file < kAdxFiles; ++file) {
      SCOPED_TRACE(adx_file_list[file]);
      adxPlay(0, file, 0);
      const int frames = int(testsupport::SampleMusicSeconds(file) * 60);
      int f = 0;
      for (; f < frames + 10 && adxCheckPlay(0); ++f) {
        SoundControl();
        SoundIdle();
      }
      EXPECT_EQ(f, frames + 1);  // heard from the first frame, stopped in the frame after its end
      EXPECT_NEAR(double(kitadx::FramesMixed(stream_info[0].handle)), frames * 800.0, 64.0);
      loaded.insert(adx_file_list[file]);
    }
    EXPECT_TRUE(kitau::Messages().empty()) << kitau::Messages()[0];
    // The four movies, each played through the kit to its end.
    InitSofdec();
    for (const std::string& file : testsupport::SampleMovieFiles()) {
      SCOPED_TRACE(file);
      MwsfdCrePrm prm{1, 12000000, 800, 480, 3, 1, nullptr, 0, 0, 0};
      std::vector<uint8_t> work(size_t(mwPlyCalcWorkCprmSfd(&prm)));
      prm.work = work.data();
      prm.wksize = int32_t(work.size());
      MWPLY p = mwPlyCreateSofdec(&prm);
      ASSERT_NE(p, nullptr);
      mwPlyStartFname(p, file.c_str());
      const int frames = int(testsupport::SampleMovieSpec(file).seconds * 60);
      int f = 0;
      for (; f < frames + 10 && mwPlyGetStat(p) != MWE_PLY_STAT_PLAYEND; ++f) {
        ASSERT_GE(mwPlyGetStat(p), MWE_PLY_STAT_PREP) << "frame " << f;
        SoundIdle();
      }
      EXPECT_EQ(mwPlyGetStat(p), MWE_PLY_STAT_PLAYEND);
      EXPECT_EQ(f, frames + 1);
      mwPlyDestroy(p);
      loaded.insert(file);
    }
    FinishSofdec();
    EXPECT_TRUE(kitau::Messages().empty()) << kitau::Messages()[0];
    FinishSound();
    unsetenv("RACER_AUDIO");
  }

  // The model viewer's files, through the viewer's own loaders with the tree as working folder.
  {
    viewertest::CurrentDir cwd(data_);
    CaptureStdout();
    // Set 1 is one file for both programs: the first player car's set, which the viewer shows.
    EXPECT_EQ(testsupport::ReadFileBytes(data_ + "/" + GetXmtFileName(1)),
              testsupport::BuildXmtFile(testsupport::LabelledPlCarModelSet(0)));
    EXPECT_EQ(plinth::ReadXmtset(1, 0), 1);
    EXPECT_EQ(plinth::GetXmtset(0)->objnum, testsupport::LabelledPlCarModelSet(0).objects.size());
    EXPECT_EQ(plinth::loadCubemapTexture("room.bin", 128, 128), 0);
    {
      ShaderAsmContext pair;
      EXPECT_TRUE(pair.loadVertexProgram("pppv.asm"));
      EXPECT_TRUE(pair.loadFragmentProgram("ppctf.asm"));
    }
    plinth::FreeObjectData(0);
    const std::string viewer = GetCapturedStdout();
    EXPECT_EQ(viewer.find("rror"), std::string::npos) << viewer;  // "error" and "ERROR"
    for (const std::string& f : testsupport::ViewerSampleFiles()) loaded.insert(f);
  }

  // Nothing in the tree that this check did not load, and nothing loaded that the tree lacks.
  const std::set<std::string> tree = FilesBelow(data_);
  for (const std::string& f : tree) EXPECT_TRUE(loaded.count(f)) << "in the tree, never loaded: " << f;
  for (const std::string& f : loaded) EXPECT_TRUE(tree.count(f)) << "loaded, not in the tree: " << f;
}

TEST_F(SampleDataLoad, EveryProgramFileTheTreeLinksLoads) {
  int vertex = 0, fragment = 0;
  CaptureStdout();  // no assertion may leave before the capture ends
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(data_ + "/shader/")) {
    if (!e.is_regular_file()) continue;
    const std::string path = e.path().string(), ext = e.path().extension().string();
    if (ext == ".vp") {
      EXPECT_NE(GlVertexShader_createFromAsmFile(path.c_str()), 0u) << path;
      ++vertex;
    } else if (ext == ".fp") {
      EXPECT_NE(GlFragmentShader_createShaderFromFile(path.c_str()), 0u) << path;
      ++fragment;
    }
  }
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(out, "");
  // The fixed-function set alone has 264 vertex programs; the presets and the glow programs are
  // fragment programs of "shader/fs/".
  EXPECT_GE(vertex, 264);
  EXPECT_GE(fragment, 16);
}

}  // namespace
