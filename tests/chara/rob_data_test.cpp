// Character tables and motion-file slots: the tables loaded at start-up, the request slots served
// by the file loader, motion ids, and files that are missing, broken or name paths they must not.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "render/xmt_format.h"
#include "tests/chara/chara_fixture.h"

using namespace testsupport;
using charatest::CharaFiles;
using charatest::UsedBlocks;

namespace {

// The tests write small tables and data files through the fixture, run the start-up code
// (`InitMotionSystem` or `MakeRobDataTable2`) and check the global tables it fills. A table must
// be written before that call, since the call is what reads it. Motion files take a further path:
// `ReadMotionDataRequestOpen` marks a slot, the frames run by `Frame` or `RunMotionLoads` carry it
// through the file loader, and the block appears in `mot_data`. The tests on `CharaBroken` start
// from a whole file, cut it or overwrite one value, and check both the printed line and how much
// of the data is refused.
std::string MotName(int file) { return "MOT_" + std::to_string(file) + ".BIN"; }
// Where the loader looks for the table entry made by `MotName`: in lower case and below `data/`,
// so "MOT_2.BIN" is read from "data/mot_2.bin". The two functions must stay in step, or the tests
// write files that no slot finds.
std::string MotPath(int file) { return "data/mot_" + std::to_string(file) + ".bin"; }

// A motion file of `count` headers, all sharing one short movement of bone 0.
std::vector<uint8_t> SmallMotionFile(int count) {
  MotionSpec m;
  m.channels = {{0, 0x004, {Curve({{0, 1, 0.0f}, {60, 1, 1.0f}})}}};
  std::vector<MotionSpec> all(size_t(count), m);
  // Every header after the first points at the first one's data, so a file with many headers stays
  // small.
  for (size_t i = 1; i < all.size(); ++i) all[i].share_with = 0;
  return MotionFile(all);
}

// Each file gets two motion names, so number 0 is "a" and number 1 is "b" in all of them.
std::vector<MotTableEntry> Files(int n) {
  std::vector<MotTableEntry> f;
  for (int i = 0; i < n; ++i) f.push_back({MotName(i), {"a", "b"}});
  return f;
}

// The counts have to agree with each other. The skinned parts use 4 + 1 = 5 bones, matching the
// five bone references. The strands have 3 and 2 joints: the second starts at collision entry 3,
// so together they use all five entries, while both read the three joint lengths from the start.
CharaFileSpec Character() {
  CharaFileSpec c;
  c.rigid = {{3, 10}, {0x8001, 11}};
  c.skin = {{{1, 2, 3, 4}, 12}, {{5}, 13}};
  c.bone_refs = {1, 2, 3, 4, 5};
  c.has_osage = true;
  StrandSpec s{34, 0, 3};
  StrandSpec t{21, 3, 2};
  c.osage.strands = {s, t};
  c.osage.joint_lengths = {0.1f, 0.2f, 0.3f};
  c.osage.coli_index = {0, 1, 2, 3, 4};
  return c;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Motion-file slots
// ---------------------------------------------------------------------------------------------

TEST_F(CharaFiles, AMotionTableOfThreeGivesThreeFilesAndARequestForTheFourthEndsIdle) {
  Write("media/motdata_table.bin", MotionTableFile(Files(3)));
  for (int f = 0; f < 3; ++f) Write(MotPath(f), SmallMotionFile(2));
  InitMotionSystem();
  EXPECT_EQ(mot_file_num, 3);
  // The number of blocks in use is the baseline that shows, further down, that the request left
  // nothing behind.
  const uint32_t used = UsedBlocks(HMM_MAIN);
  // The table names files 0 to 2, but a slot exists for file 3 as well. The request is accepted
  // and counts as pending until the slot has been served.
  ReadMotionDataRequestOpen(3, HMM_MAIN);
  EXPECT_EQ(ReadMotionDataRequestIsDone(3), 0);
  const std::string out = Printed([&] { EXPECT_TRUE(RunMotionLoads()); });
  // A slot without a table entry never reaches the loader, so nothing is printed, unlike for a
  // named file that is not on disk.
  EXPECT_EQ(out, "");
  EXPECT_EQ(mot_data[3], nullptr);
  EXPECT_EQ(UsedBlocks(HMM_MAIN), used);
  ReadMotionDataRequestOpen(2, HMM_MAIN);
  EXPECT_TRUE(RunMotionLoads());
  EXPECT_NE(mot_data[2], nullptr);
  // The loader hands over whole sectors: the block, and the size kept, cover the file.
  EXPECT_GE(mot_data_size[2], SmallMotionFile(2).size());
}

TEST_F(CharaFiles, AFileRequestedTwiceLoadsOnceAndARequestForALoadedFileKeepsItsBlock) {
  Write("media/motdata_table.bin", MotionTableFile(Files(6)));
  Write(MotPath(5), SmallMotionFile(4));
  InitMotionSystem();
  const uint32_t used = UsedBlocks(HMM_MAIN);
  ReadMotionDataRequestOpen(5, HMM_MAIN);
  // The second request comes while the first is still pending. It must neither move the slot to
  // the other heap nor start a second load, so the count below rises by exactly one.
  ReadMotionDataRequestOpen(5, HMM_CS);
  EXPECT_EQ(mot_data_info[5].heap, HMM_MAIN);
  EXPECT_TRUE(RunMotionLoads());
  ASSERT_NE(mot_data[5], nullptr);
  EXPECT_EQ(UsedBlocks(HMM_MAIN), used + 1);
  char* block = mot_data[5];
  ReadMotionDataRequestOpen(5, HMM_MAIN);
  EXPECT_TRUE(RunMotionLoads(2));
  // The address must stay the same: motion works hold pointers into the block, and a fresh load
  // would leave them pointing at the old one.
  EXPECT_EQ(mot_data[5], block);
  EXPECT_EQ(UsedBlocks(HMM_MAIN), used + 1);
  // The file's block stays put: works read it in place.
  EXPECT_NE(hmmGetRecord(mot_data_info[5].handle)->end_flags & HMM_FLAG_LOCK, 0u);
}

TEST_F(CharaFiles, MotionIdsNameTheirFileHeaderAndName) {
  std::vector<MotTableEntry> files = Files(7);
  files[6].names.clear();
  // The last name is number 0x23, which is 35 and so "name35".
  for (int n = 0; n < 0x24; ++n) files[6].names.push_back("name" + std::to_string(n));
  // The list is just long enough for number 0x8023 to be its last entry. "near" and "far" differ
  // only in bit 15 of their numbers, which shows whether that bit is kept in a name lookup.
  files[5].names.assign(0x8024, "short");
  files[5].names[0x8023] = "far";
  files[5].names[0x23] = "near";
  files[4].name_table = false;
  Write("media/motdata_table.bin", MotionTableFile(files));
  Write("data/mot_6.bin", SmallMotionFile(0x24));
  Write("data/mot_5.bin", SmallMotionFile(0x24));
  Write("data/mot_4.bin", SmallMotionFile(1));
  InitMotionSystem();
  // File 3 is in the table but is not requested, so its ids have a name and no address.
  for (int f : {4, 5, 6}) ReadMotionDataRequestOpen(f, HMM_MAIN);
  ASSERT_TRUE(RunMotionLoads());
  ASSERT_NE(mot_data[6], nullptr);
  // The high half of an id is the file, the low half the number. Bit 15 is dropped when a header
  // is looked up but kept for a name: 0x00058023 gives header 0x23 and name 0x8023. In file 6 the
  // same number has a header but lies past the 36 names, so its name is null. Files 0x40 and
  // 0xFFFF lie outside the slots and must give null and -1 throughout.
  const struct {
    uint32_t id;
    int file;
    int header;  // -1: none
    const char* name;
  } cases[] = {
      {0x00060023, 6, 0x23, "name35"}, {0x00068023, 6, 0x23, nullptr}, {0x00067FFF, 6, -1, nullptr},
      {0x00050023, 5, 0x23, "near"},   {0x00058023, 5, 0x23, "far"},   {0x00040000, 4, 0, nullptr},
      {0x00030000, 3, -1, "a"},    {0x00400000, -1, -1, nullptr},  {0xFFFF0001, -1, -1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id));
    EXPECT_EQ(get_motfile_address(c.id), c.file >= 0 ? mot_data[c.file] : nullptr);
    if (c.header >= 0) {
      // A header takes 24 bytes, so header 0x23 is 35 * 24 = 840 bytes into the block.
      EXPECT_EQ(reinterpret_cast<char*>(get_mot_address(c.id)), mot_data[c.file] + 24 * c.header);
      EXPECT_EQ(get_bone_id(c.id), 0);
    } else {
      EXPECT_EQ(get_mot_address(c.id), nullptr);
      EXPECT_EQ(get_bone_id(c.id), -1);
    }
    if (c.name)
      EXPECT_STREQ(get_mot_name(c.id), c.name);
    else
      EXPECT_EQ(get_mot_name(c.id), nullptr);
  }
}

TEST_F(CharaFiles, FreeingAllLeavesEverySlotIdleAndEveryAddressNull) {
  Write("media/motdata_table.bin", MotionTableFile(Files(4)));
  for (int f = 0; f < 4; ++f) Write(MotPath(f), SmallMotionFile(1));
  InitMotionSystem();
  const uint32_t used = UsedBlocks(HMM_MAIN), cs = UsedBlocks(HMM_CS);
  // File 0 goes to one heap and files 1 and 2 to the other, so the freeing is checked on both.
  for (int f = 0; f < 3; ++f) ReadMotionDataRequestOpen(f, f ? HMM_CS : HMM_MAIN);
  ASSERT_TRUE(RunMotionLoads());
  ReadMotionDataRequestOpen(3, HMM_MAIN);
  Frame();  // file 3 in flight
  FreeMotionDataAll();
  EXPECT_EQ(ReadMotionDataRequestIsDoneAll(), 1);
  for (const MOT_DATA_INFO& s : mot_data_info) {
    EXPECT_EQ(s.step, kMotStepIdle);
    EXPECT_EQ(s.heap, HMM_TEMP);
    EXPECT_EQ(s.handle, nullptr);
  }
  for (char* p : mot_data) EXPECT_EQ(p, nullptr);
  // The load that was under way gets a few frames to come to its end. A block it still handed over
  // after the freeing would show in the counts below.
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(UsedBlocks(HMM_MAIN), used);
  EXPECT_EQ(UsedBlocks(HMM_CS), cs);
}

TEST_F(CharaFiles, WithEveryLoaderRequestBusyAMotionStillLoadsOnceOneFrees) {
  Write("media/motdata_table.bin", MotionTableFile(Files(2)));
  Write(MotPath(1), SmallMotionFile(1));
  std::vector<std::string> names;
  // One name more than the loader has requests: the extra one is used to prove that the loader is
  // full.
  for (int i = 0; i <= kFileLoadNodes; ++i) {
    names.push_back("data/other" + std::to_string(i) + ".bin");
    Write(names.back(), std::vector<uint8_t>(64, 1));
  }
  InitMotionSystem();
  std::vector<TAG_fld_node*> held;
  for (int i = 0; i < kFileLoadNodes; ++i) held.push_back(FileLoadRequestOpen(names[i].c_str(), HMM_TEMP));
  ASSERT_EQ(FileLoadRequestOpen(names.back().c_str(), HMM_TEMP), nullptr);
  ReadMotionDataRequestOpen(1, HMM_MAIN);
  for (int i = 0; i < 20; ++i) Frame();
  // The slot keeps its request and goes on trying; it must not give up or report itself done while
  // the loader has no room.
  EXPECT_EQ(mot_data_info[1].step, kMotStepRequested);
  EXPECT_EQ(mot_data[1], nullptr);
  // Closing one request makes the room that the waiting slot needs.
  FileLoadRequestClose(held.back());
  held.pop_back();
  EXPECT_TRUE(RunMotionLoads());
  EXPECT_NE(mot_data[1], nullptr);
  for (TAG_fld_node* n : held) FileLoadRequestClose(n);
}

TEST_F(CharaFiles, ALoadCancelledUnderTheSlotEndsIdleAndTheFileCanBeAskedForAgain) {
  Write("media/motdata_table.bin", MotionTableFile(Files(2)));
  Write(MotPath(1), SmallMotionFile(1));
  InitMotionSystem();
  const uint32_t used = UsedBlocks(HMM_MAIN);
  ReadMotionDataRequestOpen(1, HMM_MAIN);
  // One frame takes the slot from requested to loading, the state in which the cancel has to hit
  // it.
  Frame();
  ASSERT_EQ(mot_data_info[1].step, kMotStepLoading);
  FileLoadRequestCancelAll();  // as a mode's end does
  // The slot must notice that its loader request is gone. Otherwise it would wait for ever and the
  // loads would never finish.
  EXPECT_TRUE(RunMotionLoads());
  EXPECT_EQ(mot_data[1], nullptr);
  EXPECT_EQ(UsedBlocks(HMM_MAIN), used);
  // A cancelled slot must be truly idle, or this request would be taken for a repeat of the old
  // one and ignored.
  ReadMotionDataRequestOpen(1, HMM_MAIN);
  EXPECT_TRUE(RunMotionLoads());
  EXPECT_NE(mot_data[1], nullptr);
}

TEST_F(CharaFiles, AMissingMotionFileIsNamedByTheLoaderAndEndsIdleWithoutABlock) {
  Write("media/motdata_table.bin", MotionTableFile(Files(3)));
  InitMotionSystem();
  ReadMotionDataRequestOpen(2, HMM_MAIN);
  const std::string out = Printed([&] { EXPECT_TRUE(RunMotionLoads()); });
  EXPECT_NE(out.find("FileLoad: data/mot_2.bin"), std::string::npos) << out;
  EXPECT_EQ(mot_data[2], nullptr);
  EXPECT_EQ(mot_data_info[2].handle, nullptr);
  // Id 0x20000 is number 0 of file 2, whose slot holds no block.
  EXPECT_EQ(get_mot_address(0x20000), nullptr);
}

TEST_F(CharaFiles, MotionFileNamesThatLeaveTheDataFolderAreRefused) {
  const std::string long_name(260, 'A');
  const std::vector<std::string> names = {"../secret.bin", "/etc/passwd", "a/../../b.bin", long_name, ""};
  std::vector<MotTableEntry> files;
  for (const std::string& n : names) files.push_back({n, {}});
  files.push_back({"Upper/MOT_X.BIN", {}});
  Write("media/motdata_table.bin", MotionTableFile(files));
  Write("data/upper/mot_x.bin", SmallMotionFile(1));
  InitMotionSystem();
  // A name that is refused does not cost the table: all six files are counted and keep their
  // numbers, and the refusal comes when the file is asked for.
  ASSERT_EQ(mot_file_num, int(files.size()));
  for (size_t f = 0; f < files.size(); ++f) ReadMotionDataRequestOpen(int(f), HMM_MAIN);
  const std::string out = Printed([&] { EXPECT_TRUE(RunMotionLoads()); });
  for (size_t f = 0; f < names.size(); ++f) {
    // The space after the number closes it, so that file 1 cannot be matched by a longer number
    // that starts with 1.
    EXPECT_NE(out.find("ReadMotionData: motion file " + std::to_string(f) + " "), std::string::npos) << out;
    EXPECT_EQ(mot_data[f], nullptr) << f;
  }
  // The names are turned down before the loader is asked, so it has no failure of its own to
  // print.
  EXPECT_EQ(out.find("FileLoad:"), std::string::npos) << out;
  EXPECT_NE(mot_data[names.size()], nullptr);  // lower-cased, below "data/"
}

// ---------------------------------------------------------------------------------------------
// Character sets
// ---------------------------------------------------------------------------------------------

TEST_F(CharaFiles, ACharacterSetTableOfThreeGivesThreeSetsWhosePartsCarryTheirModelSet) {
  Write("media/chrset.bin", ChrsetFile({{"c0.bin", 191}, {"c1.bin", 196}, {"c2.bin", 202}}));
  // All three sets have the same contents, so any difference between the ids below comes from the
  // model set in the table.
  for (int i = 0; i < 3; ++i) Write("media/c" + std::to_string(i) + ".bin", CharaFile(Character()));
  MakeRobDataTable2();
  ASSERT_EQ(chrset_num, 3);
  const uint32_t sets[] = {191, 196, 202};
  const CharaFileSpec spec = Character();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const ST_Rd_chara_tbl* t = rd_chara_tbl[i];
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(chrset_info[i].model_set, sets[i]);
    EXPECT_STREQ(chrset_info[i].name.Get(), ("c" + std::to_string(i) + ".bin").c_str());
    for (int p = 0; p < t->rigid_num; ++p) {
      uint32_t id;
      // The file stores an object number at byte 4 of a rigid part, and loading turns it into an
      // id that also carries the model set. It is copied out as raw bytes because the test
      // compares the whole 32-bit value.
      std::memcpy(&id, reinterpret_cast<const uint8_t*>(&t->rigid[p]) + 4, 4);
      EXPECT_EQ(id, xmtMakeId(sets[i], spec.rigid[p].object));
      EXPECT_EQ(t->rigid[p].bone, spec.rigid[p].bone);
    }
    for (int p = 0; p < t->skin_num; ++p) {
      uint32_t id;
      // In a skinned part the id is at byte 16.
      std::memcpy(&id, reinterpret_cast<const uint8_t*>(&t->skin[p]) + 16, 4);
      EXPECT_EQ(id, xmtMakeId(sets[i], spec.skin[p].object));
      EXPECT_EQ(t->skin[p].bone_num, int16_t(spec.skin[p].bones.size()));
    }
    for (int r = 0; r < t->bone_ref_num; ++r) {
      EXPECT_EQ(t->bone_ref[r], spec.bone_refs[r]);
      // Matrix r carries r in `_41`, so a matrix read from the wrong place would be noticed.
      EXPECT_EQ(t->inv_bind[r]._41, float(r));
    }
    const TAGosg_header* o = t->osage.Get();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->strand_num, 2u);
    EXPECT_EQ(o->root[1].bone, 21u);
    EXPECT_EQ(o->joint[2].length, 0.3f);
    EXPECT_EQ(o->coli_index[4], 4u);
  }
  // Entries past the end of the table stay null.
  EXPECT_EQ(rd_chara_tbl[3], nullptr);
}

// The two `MODE_ADVERTISE` cases with game mode 1 differ only in the country, 1 and 2, and give
// sets 8 and 7: there the country decides. In `MODE_GAME` the set changes with the game mode, 9
// for mode 1 and 6 for mode 2 with the same country.
TEST_F(CharaFiles, TheHeroineSetFollowsTheModeTheGameModeAndTheCountry) {
  const struct {
    game_mode_t game;
    MainMode mode;
    int32_t country;
    int32_t set;
  } cases[] = {{1, MODE_GAME, 1, 9}, {2, MODE_GAME, 1, 6}, {3, MODE_GAME, 0, 5},
               {1, MODE_ADVERTISE, 1, 8}, {0, MODE_ADVERTISE, 0, 7}, {1, MODE_ADVERTISE, 2, 7}};
  // The configuration is shared with the other tests, so the country is saved here and put back at
  // the end.
  const int32_t country = px2_config.CountryCode;
  for (const auto& c : cases) {
    SetGameMode(c.game);
    EnterMode(c.mode);
    px2_config.CountryCode = c.country;
    EXPECT_EQ(get_load_heroine_chrset(), c.set) << c.game << " " << c.mode << " " << c.country;
  }
  px2_config.CountryCode = country;
}

TEST_F(CharaFiles, TheDriverAndHeroineModelSetsComeFromTheirSets) {
  std::vector<ChrsetEntry> sets;
  // Set i has model set 100 + i, so a result names the set it came from: 112 means set 12. All
  // sets can share one character file because only the model sets are compared.
  for (uint32_t i = 0; i < 13; ++i) sets.push_back({"c.bin", 100 + i});
  // No table: model set 0, which the start-up mode keeps loaded.
  MakeRobDataTable2();
  EXPECT_EQ(GetCharXmtset(0), 0);
  EXPECT_EQ(GetCharXmtset(1), 0);
  Write("media/chrset.bin", ChrsetFile(sets));
  Write("media/c.bin", CharaFile(Character()));
  MakeRobDataTable2();
  ASSERT_EQ(chrset_num, 13);
  const int32_t country = px2_config.CountryCode;
  px2_config.CountryCode = 0;
  SetGameMode(1);
  EnterMode(MODE_ADVERTISE);
  // Argument 0 asks for the driver and 1 for the heroine. In `MODE_ADVERTISE` the driver comes
  // from set 12 and the heroine, for country 0, from set 7.
  EXPECT_EQ(GetCharXmtset(0), 112);
  EXPECT_EQ(GetCharXmtset(1), 107);
  EnterMode(MODE_GAME);
  // In `MODE_GAME` with game mode 1 the driver comes from set 11 and the heroine from set 9.
  EXPECT_EQ(GetCharXmtset(0), 111);
  EXPECT_EQ(GetCharXmtset(1), 109);
  px2_config.CountryCode = country;
}

// ---------------------------------------------------------------------------------------------
// Broken files
// ---------------------------------------------------------------------------------------------

class CharaBroken : public CharaFiles {
 public:
  // Public, so that `EveryTruncation`, a free function, can write files through the fixture.
  void WriteFile(const std::string& rel, const std::vector<uint8_t>& bytes) { Write(rel, bytes); }
  // Loads `rel` = `bytes` through `load` and returns what was printed.
  template <typename Load>
  std::string Loaded(const std::string& rel, const std::vector<uint8_t>& bytes, Load load) {
    // The file has to be on disk before the load is run, so that the captured text belongs to this
    // version of it.
    WriteFile(rel, bytes);
    return Printed(load);
  }
};

namespace {

// Each truncation of `whole` written as `rel`, loaded by `load`: either a line names the file, or
// `loaded` says it is whole.
template <typename Load, typename Whole>
void EveryTruncation(CharaBroken* t, const std::string& rel, const std::vector<uint8_t>& whole, Load load,
                     Whole loaded) {
  // The cuts run from an empty file to one byte short of the whole. `loaded` reads globals, so
  // each load must also clear what the previous round left there, or a refused cut would look
  // loaded.
  for (size_t n = 0; n < whole.size(); ++n) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
    t->WriteFile(rel, cut);
    testing::internal::CaptureStdout();
    load();
    const std::string out = testing::internal::GetCapturedStdout();
    const bool named = out.find(rel) != std::string::npos;
    // Some cuts may lose nothing that matters, such as padding at the end, and then the load may
    // succeed. What is not allowed is a cut that is neither reported nor loaded.
    EXPECT_TRUE(named || loaded()) << rel << " cut to " << n << ": " << out;
    // The reverse holds too: once a line names the file, its data must not count as loaded.
    if (named) {
      EXPECT_FALSE(loaded()) << rel << " cut to " << n;
    }
  }
}

}  // namespace


TEST_F(CharaBroken, CharacterSetTables) {
  const std::vector<uint8_t> whole = ChrsetFile({{"c.bin", 5}, {"d.bin", 6}});
  Write("media/c.bin", CharaFile(Character()));
  Write("media/d.bin", CharaFile(Character()));
  EveryTruncation(this, "media/chrset.bin", whole, [] { MakeRobDataTable2(); },
                  [] { return chrset_num == 2 && rd_chara_tbl[1] != nullptr; });
  // Each case overwrites one 32-bit value of the whole file. The last one stores 16 at byte 16, an
  // offset that points at the very field holding it.
  const struct {
    const char* what;
    size_t at;  // u32 patched
    uint32_t value;
    const char* says;
  } cases[] = {
      {"a name past the end", 16, 0x1000, "an offset lies outside the file"},
      {"the end word past the end", 12, 0xFFFFFFF0, "an offset lies outside the file"},
      {"no name", 0, 0, "an offset lies outside the file"},
      {"a name naming its own field", 16, 16, "an offset names its own field"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh copy, so a patch never meets the one before it.
    std::vector<uint8_t> f = whole;
    std::memcpy(&f[c.at], &c.value, 4);
    const std::string out = Loaded("media/chrset.bin", f, [] { MakeRobDataTable2(); });
    EXPECT_NE(out.find(std::string("media/chrset.bin: ") + c.says), std::string::npos) << c.what << ": " << out;
    // One bad offset refuses the whole table: no sets at all, and the model set falls back to 0,
    // as without a table.
    EXPECT_EQ(chrset_num, 0) << c.what;
    EXPECT_EQ(GetCharXmtset(0), 0) << c.what;
  }
  // An unterminated name: the file ends inside it.
  std::vector<uint8_t> f = whole;
  while (f.back() == 0) f.pop_back();
  EXPECT_NE(Loaded("media/chrset.bin", f, [] { MakeRobDataTable2(); }).find("does not end inside the file"),
            std::string::npos);
  // Names that leave the folder: those sets alone are unusable.
  const std::string out =
      Loaded("media/chrset.bin", ChrsetFile({{"../c.bin", 5}, {"/c.bin", 5}, {"d.bin", 6}, {"c.bin", 400}}),
             [] { MakeRobDataTable2(); });
  // A set that is refused keeps its place in the count, so the sets after it keep their numbers
  // and set 2 is still usable.
  EXPECT_EQ(chrset_num, 4);
  EXPECT_EQ(rd_chara_tbl[0], nullptr);
  EXPECT_EQ(rd_chara_tbl[1], nullptr);
  EXPECT_NE(rd_chara_tbl[2], nullptr);
  EXPECT_EQ(rd_chara_tbl[3], nullptr);
  for (const char* says : {"character set 0 (../c.bin): its name contains", "character set 1 (/c.bin): its name is absolute",
                           "character set 3: model set 400 does not exist"})
    EXPECT_NE(out.find(says), std::string::npos) << out;
  // More than 64 sets: the first 64 are kept, with one line.
  std::vector<ChrsetEntry> many(70, ChrsetEntry{"d.bin", 6});
  const std::string more = Loaded("media/chrset.bin", ChrsetFile(many), [] { MakeRobDataTable2(); });
  EXPECT_EQ(chrset_num, 64);
  EXPECT_NE(more.find("more than 64 character sets"), std::string::npos) << more;
  // Set 63 is the last of the 64 that are kept.
  EXPECT_NE(rd_chara_tbl[63], nullptr);
}

TEST_F(CharaBroken, CharacterFiles) {
  Write("media/chrset.bin", ChrsetFile({{"c.bin", 5}, {"d.bin", 6}}));
  Write("media/d.bin", CharaFile(Character()));
  CharaFileLayout l;
  // The layout reports where the writer put each part, so the cases can patch a field by its place
  // without fixed offsets into the swing record.
  const std::vector<uint8_t> whole = CharaFile(Character(), &l);
  EveryTruncation(this, "media/c.bin", whole, [] { MakeRobDataTable2(); },
                  [] { return rd_chara_tbl[0] != nullptr; });
  // Strand roots take 36 bytes, with the joint count at byte 8 and the first collision entry at
  // byte 4. Giving strand 0 a count of 100 overruns the three joint lengths, and starting strand 1
  // at entry 9 puts its two joints past the list of five. A 16-bit count of 0xFFFF reads as -1.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
    int bytes;  // 2 or 4
    const char* says;
  } cases[] = {
      {"rigid parts past the end", 8, 0x7FFFFF00, 4, "rigid parts lie outside"},
      {"too many rigid parts", 2, 0x7000, 2, "rigid parts lie outside"},
      {"a negative count", 4, 0xFFFF, 2, "a count is negative"},
      {"skinned parts past the end", 12, uint32_t(whole.size() - 10), 4, "skinned parts lie outside"},
      {"bone references at an odd offset", 16, 33, 4, "bone references lie outside"},
      {"too many bind matrices", 6, 0x0100, 2, "lie outside"},
      {"a five-bone skinned part", l.skin_ofs + 2, 5, 2, "a skinned part has more than four bones"},
      {"rigid parts over the header", 8, 8, 4, "overlap"},
      {"a swing record past the end", 28, uint32_t(whole.size() - 8), 4, "swing record lies outside"},
      {"seventeen strands", l.osage_ofs, 17, 4, "more than 16 strands"},
      {"strand roots past the end", l.osage_ofs + 8, uint32_t(whole.size() - 4), 4, "strand roots lie outside"},
      {"a strand longer than the joint table", l.roots_ofs + 8, 100, 4, "strand joints lie outside"},
      {"collision entries past the list", l.roots_ofs + 36 + 4, 9, 4, "collision list lies outside"},
      {"rigid parts over the swing record", 8, l.osage_ofs, 4, "overlap"},
      {"bind matrices naming their own field", 24, 24, 4, "an offset names its own field"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> f = whole;
    // Only the low bytes are copied for a 16-bit field, so the count next to it keeps its value.
    std::memcpy(&f[c.at], &c.value, size_t(c.bytes));
    const std::string out = Loaded("media/c.bin", f, [] { MakeRobDataTable2(); });
    EXPECT_NE(out.find("media/c.bin: "), std::string::npos) << c.what << ": " << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.what << ": " << out;
    EXPECT_EQ(rd_chara_tbl[0], nullptr) << c.what;
    // A broken character file costs its own set only; set 1 is loaded from a whole file every
    // time.
    EXPECT_NE(rd_chara_tbl[1], nullptr) << c.what;
  }
}

TEST_F(CharaBroken, BoneFiles) {
  std::vector<BoneSetSpec> kinds;
  for (uint16_t k = 0; k < kSkeletonKinds; ++k) kinds.push_back(TreeBoneSet(k, 4 + k));
  BoneFileLayout l;
  const std::vector<uint8_t> whole = BoneFile(kinds, &l);
  // The truncation check asks for every kind, since the file counts as whole only if no skeleton
  // was refused.
  auto all = [] {
    for (int k = 0; k < kSkeletonKinds; ++k)
      if (!get_bone_set(k)) return false;
    return true;
  };
  EveryTruncation(this, "media/bone.bin", whole, [] { InitMotionSystem(); }, all);
  EXPECT_EQ(Loaded("media/bone.bin", whole, [] { InitMotionSystem(); }), "");
  ASSERT_TRUE(all());
  EXPECT_EQ(get_bone_file_size(), whole.size());
  // Kinds past the end and below zero must give null instead of an address beside the table.
  EXPECT_EQ(get_bone_set(6), nullptr);
  EXPECT_EQ(get_bone_set(-1), nullptr);
  // All patches land in kind 2. Its entry starts at byte 16 * 2 = 32, with the bone count at byte
  // 2 and the offset of the bone records at byte 8. In a bone record the child count is at byte 48
  // and the offset of the child list at byte 52; 0x80 there is -128 as a signed byte.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
    int bytes;
    const char* says;
  } cases[] = {
      {"a child outside the set", l.children_ofs[2][0], 40, 2, "names a bone outside the set"},
      {"bone records past the end", 16 * 2 + 8, uint32_t(whole.size() - 8), 4, "bone records run past"},
      {"no bones", 16 * 2 + 2, 0, 2, "it has no bones"},
      {"a negative child count", l.bones_ofs[2] + 48, 0x80, 4, "a child count is negative"},
      {"a child list past the end", l.bones_ofs[2] + 52, uint32_t(whole.size() - 2), 4, "child list runs past"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> f = whole;
    std::memcpy(&f[c.at], &c.value, size_t(c.bytes));
    const std::string out = Loaded("media/bone.bin", f, [] { InitMotionSystem(); });
    EXPECT_NE(out.find("media/bone.bin: skeleton kind 2: "), std::string::npos) << c.what << ": " << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.what << ": " << out;
    // Unlike a character set table, a bone file is refused kind by kind, so kind 3 must still be
    // there.
    EXPECT_EQ(get_bone_set(2), nullptr) << c.what;
    EXPECT_NE(get_bone_set(3), nullptr) << c.what;
  }
}

TEST_F(CharaBroken, MotionTables) {
  std::vector<MotTableEntry> files = Files(3);
  // A file without a name table is valid, which lets the test tell it apart from a table that lies
  // outside the file.
  files[1].name_table = false;
  MotTableLayout l;
  const std::vector<uint8_t> whole = MotionTableFile(files, true, &l);
  for (int f = 0; f < 3; ++f) Write(MotPath(f), SmallMotionFile(2));
  EveryTruncation(this, "media/motdata_table.bin", whole, [] { InitMotionSystem(); },
                  [] { return mot_file_num == 3; });
  EXPECT_EQ(Loaded("media/motdata_table.bin", whole, [] { InitMotionSystem(); }), "");
  ASSERT_EQ(mot_file_num, 3);
  // Id 0x20001 is number 1 of file 2, so "b". File 1 has no names, hence the null below.
  EXPECT_STREQ(get_mot_name(0x20001), "b");
  EXPECT_EQ(get_mot_name(0x10000), nullptr);
  // A record takes 16 bytes: the offset of the file name, the offset of the name table at byte 4
  // and the number of names at byte 8. A count of 0x40000000 entries of 4 bytes is 2^32 bytes,
  // which wraps to 0 in 32 bits, so the size must not be worked out in that width. Putting 16 in
  // the first record's name table offset lays that table over record 1.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
    const char* says;
  } cases[] = {
      {"a file name past the end", 16 * 2, 0x10000, "a file name lies outside"},
      {"a name table past the end", 4, uint32_t(whole.size()), "a name table lies outside"},
      {"too many names", 8, 0x40000000, "a name table lies outside"},
      {"a motion name past the end", l.names_ofs[2] + 4, 0x7FFFFFFF, "a motion name lies outside"},
      {"two records sharing a name table", 16 * 2 + 4, l.names_ofs[0], "its records and name tables overlap"},
      {"a name table over the records", 4, 16, "its records and name tables overlap"},
      {"a motion name naming its own entry", l.names_ofs[0], l.names_ofs[0], "an offset names its own field"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> f = whole;
    std::memcpy(&f[c.at], &c.value, 4);
    const std::string out = Loaded("media/motdata_table.bin", f, [] { InitMotionSystem(); });
    EXPECT_NE(out.find(std::string("media/motdata_table.bin: ") + c.says), std::string::npos) << c.what << ": " << out;
    // The table is taken as a whole or not at all, so one bad name leaves no files.
    EXPECT_EQ(mot_file_num, 0) << c.what;
    // The game goes on: requests end idle without a load.
    ReadMotionDataRequestOpen(0, HMM_MAIN);
    EXPECT_TRUE(RunMotionLoads()) << c.what;
    EXPECT_EQ(mot_data[0], nullptr) << c.what;
  }
  // More than 63 files: the first 63 are kept, with one line.
  const std::string more = Loaded("media/motdata_table.bin", MotionTableFile(Files(70)), [] { InitMotionSystem(); });
  EXPECT_EQ(mot_file_num, kMotFileMax);
  EXPECT_NE(more.find("more than 63 motion files"), std::string::npos) << more;
}

TEST_F(CharaBroken, MotionFilesBindOnlyWhatLiesInside) {
  // A header whose channel table lies past the block binds rest values; a header number past the
  // block gives no header.
  Write("media/motdata_table.bin", MotionTableFile(Files(2)));
  Write("media/bone.bin", BoneFile(std::vector<BoneSetSpec>(kSkeletonKinds, TreeBoneSet(0, 4))));
  std::vector<uint8_t> f = SmallMotionFile(3);
  const uint32_t far = 0x100000;
  // Header 1 starts at byte 24, and the field at byte 12 of it is the offset of its channel table.
  // At 0x100000 it points far past this small file, while headers 0 and 2 stay as they were.
  std::memcpy(&f[24 + 12], &far, 4);
  Write(MotPath(1), f);
  InitMotionSystem();
  ReadMotionDataRequestOpen(1, HMM_MAIN);
  ASSERT_TRUE(RunMotionLoads());
  ASSERT_NE(mot_data[1], nullptr);
  // The header itself lies inside the block, so it still has an address; only its channel table is
  // out of reach.
  EXPECT_NE(get_mot_address(0x10001), nullptr);
  EXPECT_EQ(get_mot_address(0x17FFF), nullptr);
  ST_ZR4MWORK w{};
  ASSERT_EQ(ZR4M_InitMotionWorkExOfs(&w, 0, get_bone_set(0), bonedata, get_bone_file_size()), 1);
  // The size belongs to the file and not to a motion, so the one value serves for both headers
  // below.
  const uint32_t size = get_motfile_size(0x10001);
  // The intact header is bound first on purpose. It puts two keys in the curve, so the 0 expected
  // after the second call proves that a refused header clears the old curve and does not leave it
  // playing.
  EXPECT_EQ(ZR4M_InitMotionData(&w, get_mot_address(0x10000), get_motfile_address(0x10000), size), 1);
  EXPECT_EQ(w.chain[0].fcv[3].key_num, 2);
  EXPECT_EQ(ZR4M_InitMotionData(&w, get_mot_address(0x10001), get_motfile_address(0x10001), size), 0);
  EXPECT_EQ(w.chain[0].fcv[3].key_num, 0);
  // The work owns what its set-up allocated, so it is released before it goes out of scope.
  ZR4M_FreeMotionWork(&w);
}
