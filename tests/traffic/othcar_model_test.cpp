// The car-model table's display records against the other cars' model sets: every model a record
// names is in its set, the polygon counts are the models' own, and the texture-change lists hold
// the colours the kinds are given.
#include <gtest/gtest.h>

#include <vector>

#include "car/car.h"
#include "testsupport/othcar_xmt_writer.h"
#include "traffic/traffic.h"

namespace {

using namespace testsupport;

constexpr uint32_t kNone = kCarModelNone;

// Collects the model ids in a kind's records over its detail levels, body first and then trailer.
// Empty slots stay in as kNone and repeated ids are kept, so the caller has to skip kNone before
// splitting an id.
std::vector<uint32_t> Named(int kind) {
  std::vector<uint32_t> ids;
  const OthcarLodRecord* lods = GetOthcarInfoTable(kind)->lod_models;
  for (int level = 0; level < kOthcarLods; ++level) {
    // A level without a body is passed over whole, its trailer included.
    if (!lods[level].body) continue;
    // The record pointer is untyped, so the level decides the type. Each level is read through the
    // Lod3 type for the shared fields, and levels 0 and 1 are read again below through the fuller
    // type, which relies on both types starting with the same layout.
    const auto* b = static_cast<const CarModelOthcarBodyLod3*>(lods[level].body);
    ids.insert(ids.end(), {b->body, b->shadow_decal, b->head_lamp, b->tail_lamp_off, b->tail_lamp_on, b->brake_lamp,
                           b->passing_lamp, b->winker_left, b->winker_right});
    if (level < 2) {
      const auto* full = static_cast<const CarModelOthcarBodyCmnLv1*>(lods[level].body);
      for (const OthcarModelPart& w : full->wheel) ids.push_back(w.model);
      ids.push_back(full->shadow_volume);
      // The extra list may be null; otherwise an entry whose model is kNone ends it, and that end
      // mark is not collected.
      for (int i = 0; full->extra && full->extra[i].model != kNone; ++i) ids.push_back(full->extra[i].model);
    }
    if (!lods[level].trailer) continue;
    const auto* t = static_cast<const CarModelOthcarContLod3*>(lods[level].trailer);
    ids.insert(ids.end(), {t->body, t->shadow_decal, t->tail_lamp_on, t->brake_lamp, t->winker_left, t->winker_right});
    if (level < 2) {
      const auto* full = static_cast<const CarModelOthcarContCmn*>(lods[level].trailer);
      for (const OthcarModelPart& w : full->wheel) ids.push_back(w.model);
      ids.push_back(full->shadow_volume);
      for (int i = 0; full->extra && full->extra[i].model != kNone; ++i) ids.push_back(full->extra[i].model);
    }
  }
  return ids;
}

TEST(OthcarModels, EveryModelARecordNamesIsInItsSet) {
  const XmtModelSet traffic = TrafficModelSet(), rival = RivalModelSet();
  for (int kind = 0; kind < kCarKinds; ++kind) {
    const int want = kind < kPlCarKinds ? kRivalModelSet : kTrafficModelSet;
    const XmtModelSet& set = kind < kPlCarKinds ? rival : traffic;
    for (uint32_t id : Named(kind)) {
      if (id == kNone) continue;
      // An id holds its set in the upper 16 bits and the object's index in the lower 16:
      // 0x00020005 would be object 5 of set 2.
      EXPECT_EQ(int(id >> 16), want) << "kind " << kind << " id " << std::hex << id;
      // This must stop the test on failure, because the next line indexes the objects with the
      // same value.
      ASSERT_LT(id & 0xFFFFu, set.objects.size()) << "kind " << kind << " id " << std::hex << id;
      EXPECT_NE(set.objects[id & 0xFFFFu].name, "UNUSED") << "kind " << kind << " id " << std::hex << id;
    }
  }
  // The cube map's places the traffic manager binds: texture 13 of the rivals', 12 of the traffic's.
  EXPECT_GT(rival.textures.size(), 13u);
  EXPECT_GT(traffic.textures.size(), 12u);
}

TEST(OthcarModels, ThePolygonCountsAreTheModelsOwn) {
  for (int kind = 0; kind < kCarKinds; ++kind) {
    const tagOthcarInfo* info = GetOthcarInfoTable(kind);
    for (int level = 0; level < kOthcarLods; ++level) {
      const bool drawn = info->lod_models[level].body != nullptr;
      EXPECT_EQ(GetOthcarLodPolygons(info, level, false), OthcarBodyTriangles(kind, level)) << kind << " " << level;
      // The flag adds the head lamps, so subtracting the count without it leaves the lamps alone.
      // A level with no body must gain 0.
      EXPECT_EQ(GetOthcarLodPolygons(info, level, true) - GetOthcarLodPolygons(info, level, false),
                drawn ? OthcarHeadLampTriangles(kind) : 0)
          << kind << " " << level;
    }
  }
}

TEST(OthcarModels, TheTextureChangeListsHoldEachKindsColours) {
  // Indexed by kind, so the order matters: kind 18 has 4 records, kind 20 has 2.
  const int records[kCarKinds] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 2, 2, 4, 4, 2, 4, 2, 3};
  for (int kind = 0; kind < kCarKinds; ++kind) {
    EXPECT_EQ(GetOthcarTexChgRecords(kind), records[kind]) << kind;
    const uint32_t* const* list = GetOthcarTexChgTbl(kind);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list[0], nullptr);
    // Each kind has exactly one list, closed by a null pointer.
    EXPECT_EQ(list[1], nullptr);
  }
  // The short trailer trucks take the first two records of their long trucks' lists.
  EXPECT_EQ(GetOthcarTexChgTbl(20)[0][1], GetOthcarTexChgTbl(19)[0][1]);
  EXPECT_EQ(GetOthcarTexChgTbl(22)[0][1], GetOthcarTexChgTbl(21)[0][1]);
  // Kinds run from 0 to 23, so 24 and -1 are the nearest values outside: no table, and a count of
  // 0.
  EXPECT_EQ(GetOthcarTexChgTbl(24), nullptr);
  EXPECT_EQ(GetOthcarTexChgTbl(-1), nullptr);
  EXPECT_EQ(GetOthcarTexChgRecords(24), 0);
}

}  // namespace
