#include "core/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

uint8_t* EndOf(const hmmMasterRecord& r) {
  return reinterpret_cast<uint8_t*>(r.end_flags & ~HMM_FLAG_MASK);
}
hmmMasterRecord* Rec(void** h) { return reinterpret_cast<hmmMasterRecord*>(h); }
int IndexOf(hmmHeapType t, void** h) {
  uint32_t n;
  hmmMasterRecord* recs = hmmGetMasterRecords(t, &n);
  return static_cast<int>(Rec(h) - recs);
}

// Walks the address-ordered list from the anchor and checks that blocks and gaps tile the pool.
void ExpectHeapConsistent(hmmHeapType t) {
  uint32_t n;
  hmmMasterRecord* recs = hmmGetMasterRecords(t, &n);
  uint32_t in_use = 0;
  for (uint32_t i = 0; i < n; ++i)
    if (recs[i].end_flags & HMM_FLAG_USED) ++in_use;
  uint32_t walked = 0;
  uint16_t i = 0;
  uint16_t prev = kHmmNoLink;
  while (i != kHmmNoLink) {
    const hmmMasterRecord& r = recs[i];
    ASSERT_TRUE(r.end_flags & HMM_FLAG_USED) << "record " << i;
    EXPECT_EQ(r.prev, prev) << "record " << i;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r.addr) % 16, 0u);
    EXPECT_EQ(EndOf(r), static_cast<uint8_t*>(r.addr) + 16 * r.units);
    EXPECT_GE(r.free_units, 0);
    if (r.next != kHmmNoLink) {
      EXPECT_EQ(static_cast<uint8_t*>(recs[r.next].addr), EndOf(r) + 16 * r.free_units)
          << "gap after record " << i;
    }
    ++walked;
    ASSERT_LE(walked, n);
    prev = i;
    i = r.next;
  }
  EXPECT_EQ(walked, in_use);
}

// A small pool for the "BR" heap (61 records) so gaps can be laid out by hand.
class SmallHeap : public ::testing::Test {
 protected:
  static constexpr hmmHeapType kType = HMM_BR;
  void SetUp() override { SetUnits(32); }
  void TearDown() override {
    ExpectHeapConsistent(kType);
    hmmInit();  // give the heap its own pool back
  }
  // A pool whose anchor leaves `units` free units.
  void SetUnits(int units) {
    pool_.assign(16 * (units + 1) + 16, 0);
    uint8_t* first = pool_.data() + (16 - reinterpret_cast<uintptr_t>(pool_.data()) % 16) % 16;
    first_ = first;
    ASSERT_EQ(hmmInitInternal(kType, first, first + 16 * (units + 1) - 1), 1);
    ASSERT_EQ(Rec0().free_units, units);
  }
  hmmMasterRecord& Rec0() { return hmmGetMasterRecords(kType, nullptr)[0]; }
  void** Alloc(void*** var, int32_t bytes) {
    hmmAlloc(kType, var, bytes);
    return *var;
  }
  std::vector<uint8_t> pool_;
  uint8_t* first_ = nullptr;
};

TEST_F(SmallHeap, SizesRoundUpToSixteenByteUnits) {
  struct Case {
    int32_t bytes;
    uint32_t units;
  } cases[] = {{16, 1}, {17, 2}, {1, 1}, {0, 0}, {-40, 0}, {32, 2}, {33, 3}};
  for (const Case& c : cases) {
    void** h = nullptr;
    void** before = nullptr;
    Alloc(&before, 16);
    ASSERT_NE(Alloc(&h, c.bytes), nullptr) << c.bytes;
    EXPECT_EQ(Rec(h)->units, c.units) << c.bytes;
    EXPECT_EQ(EndOf(*Rec(h)), static_cast<uint8_t*>(*h) + 16 * c.units);
    if (c.units == 0) {
      EXPECT_EQ(*h, static_cast<void*>(EndOf(*Rec(before))));
    }
    EXPECT_EQ(hmmGetSize(h), c.bytes > 0 ? static_cast<uint32_t>(c.bytes) : 0u);
    ExpectHeapConsistent(kType);
    hmmFreeH(&h);
    hmmFreeH(&before);
    EXPECT_EQ(Rec0().free_units, 32);
  }
}

TEST_F(SmallHeap, BestFitTakesOnlyGapsStrictlyLarger) {
  SetUnits(8);
  void **a = nullptr, **b = nullptr, **c = nullptr;
  Alloc(&a, 16);      // 1 unit
  Alloc(&b, 32);      // 2 units
  Alloc(&c, 16 * 3);  // 3 units; 2 units stay free behind c
  hmmFreeH(&b);       // a now has 2 free units behind it
  EXPECT_EQ(Rec(a)->free_units, 2);
  EXPECT_EQ(Rec(c)->free_units, 2);
  // Both gaps are exactly 2 units: neither is taken and nothing changes.
  void** d = reinterpret_cast<void**>(&d);
  hmmAlloc(kType, &d, 32);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(Rec(a)->free_units, 2);
  EXPECT_EQ(Rec(c)->free_units, 2);
  ExpectHeapConsistent(kType);
  // One unit fits into both; equal gaps go behind the lower master index (a, record 1).
  void** e = nullptr;
  Alloc(&e, 16);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Rec(e)->prev, IndexOf(kType, a));
  EXPECT_EQ(*e, static_cast<void*>(EndOf(*Rec(a))));
}

TEST_F(SmallHeap, BestFitPrefersSmallestGapOverLowerIndex) {
  void **a = nullptr, **b = nullptr, **c = nullptr, **d = nullptr;
  Alloc(&a, 16);
  Alloc(&b, 16 * 5);
  Alloc(&c, 16);
  Alloc(&d, 16 * 3);
  void** tail = nullptr;
  Alloc(&tail, 16);
  hmmFreeH(&b);  // gap of 5 behind a
  hmmFreeH(&d);  // gap of 3 behind c
  void** e = nullptr;
  Alloc(&e, 32);
  EXPECT_EQ(Rec(e)->prev, IndexOf(kType, c));
  EXPECT_EQ(Rec(e)->free_units, 1);
  EXPECT_EQ(Rec(c)->free_units, 0);
}

TEST_F(SmallHeap, FreeGivesSpaceToBlockInFrontAndSameSizeReusesIt) {
  void **a = nullptr, **b = nullptr, **c = nullptr, **d = nullptr;
  Alloc(&a, 100);  // 7 units
  Alloc(&b, 200);  // 13 units
  Alloc(&c, 50);   // 4 units
  Alloc(&d, 16);   // 1 unit, 7 free behind it
  void* b_addr = *b;
  hmmFreeH(&c);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(Rec(b)->free_units, 4);
  EXPECT_EQ(Rec(b)->next, IndexOf(kType, d));
  // b's own units and its trailing free units both go to a.
  hmmFreeH(&b);
  EXPECT_EQ(Rec(a)->free_units, 13 + 4);
  EXPECT_EQ(Rec(a)->next, IndexOf(kType, d));
  EXPECT_EQ(Rec(d)->prev, IndexOf(kType, a));
  void** again = nullptr;
  Alloc(&again, 200);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(*again, b_addr);
  EXPECT_EQ(Rec(again)->free_units, 4);
  hmmFreeH(&again);
  void** none = nullptr;
  hmmFreeH(&none);  // a null variable does nothing
  hmmFreeH(nullptr);
}

TEST_F(SmallHeap, ReallocGrowsOnlyIntoItsOwnGap) {
  void **a = nullptr, **b = nullptr;
  Alloc(&a, 64);  // 4 units
  Alloc(&b, 16);
  hmmFreeH(&b);  // a has all the rest behind it
  Alloc(&b, 16);
  hmmMasterRecord before = *Rec(a);
  // Shrinking always succeeds and hands the units to a's gap.
  EXPECT_EQ(hmmRealloc(&a, 20), 1);
  EXPECT_EQ(Rec(a)->units, 2u);
  EXPECT_EQ(Rec(a)->free_units, before.free_units + 2);
  EXPECT_EQ(hmmGetSize(a), 20u);
  // Growing within the freed units works; past them (b is right behind) it fails unchanged.
  EXPECT_EQ(hmmRealloc(&a, 64), 1);
  EXPECT_EQ(Rec(a)->free_units, 0);
  before = *Rec(a);
  EXPECT_EQ(hmmRealloc(&a, 65), 0);
  EXPECT_EQ(std::memcmp(&before, Rec(a), sizeof before), 0);
  // The same number of units only records the new size.
  EXPECT_EQ(hmmRealloc(&a, 50), 1);
  EXPECT_EQ(Rec(a)->units, 4u);
  EXPECT_EQ(hmmGetSize(a), 50u);
}

TEST_F(SmallHeap, FailureLeavesNullHandleAndPoolsIntact) {
  void** a = nullptr;
  Alloc(&a, 16 * 10);
  const hmmMasterRecord anchor = Rec0();
  const hmmMasterRecord rec_a = *Rec(a);
  void** big = reinterpret_cast<void**>(&big);  // a stale value must not survive
  hmmAlloc(kType, &big, 16 * 40);
  EXPECT_EQ(big, nullptr);
  EXPECT_EQ(std::memcmp(&anchor, &Rec0(), sizeof anchor), 0);
  EXPECT_EQ(std::memcmp(&rec_a, Rec(a), sizeof rec_a), 0);
  // Running out of master records fails the same way: 60 blocks use every record but the anchor.
  std::vector<void**> vars(61, nullptr);
  SetUnits(200);
  for (int i = 0; i < 60; ++i) {
    hmmAlloc(kType, &vars[i], 16);
    ASSERT_NE(vars[i], nullptr) << i;
  }
  const uint32_t max_free = hmmMaxFreeSize(kType);
  hmmAlloc(kType, &vars[60], 16);
  EXPECT_EQ(vars[60], nullptr);
  EXPECT_EQ(hmmMaxFreeSize(kType), max_free);
  ExpectHeapConsistent(kType);
  hmmFreeH(&vars[7]);
  hmmAlloc(kType, &vars[60], 16);
  EXPECT_NE(vars[60], nullptr);
}

TEST_F(SmallHeap, EmptyRangeGivesNoHeap) {
  EXPECT_EQ(hmmInitInternal(kType, first_ + 32, first_), 0);
  void** h = reinterpret_cast<void**>(&h);
  hmmAlloc(kType, &h, 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(hmmMaxFreeSize(kType), 0u);
  SetUnits(4);
}

TEST_F(SmallHeap, CompactionMovesFreeBlocksAndKeepsLockedOnes) {
  SetUnits(40);
  void **a = nullptr, **b = nullptr, **c = nullptr, **d = nullptr, **e = nullptr;
  Alloc(&a, 32);
  Alloc(&b, 32);
  Alloc(&c, 48);
  Alloc(&d, 32);
  Alloc(&e, 40);
  std::memset(*c, 0xC1, 48);
  std::memset(*d, 0xD1, 32);
  std::memset(*e, 0xE1, 40);
  hmmLockH(d);
  hmmKeepH(d);
  hmmFreeH(&b);  // gap behind a
  void* c_old = *c;
  void* d_old = *d;
  // The variable of a block that nobody holds any more: compaction frees it.
  void** lost = nullptr;
  Alloc(&lost, 16);
  void* lost_copy = lost;
  lost = nullptr;
  hmmGarbInternal(kType);
  // c slid down behind a, its handle variable reads the new address and the data came along.
  EXPECT_EQ(*c, static_cast<void*>(EndOf(*Rec(a))));
  EXPECT_NE(*c, c_old);
  EXPECT_EQ(static_cast<uint8_t*>(*c)[0], 0xC1);
  EXPECT_EQ(static_cast<uint8_t*>(*c)[47], 0xC1);
  EXPECT_EQ(Rec(c)->free_units, 2);
  // d is locked: it stays, the gap stays in front of it.
  EXPECT_EQ(*d, d_old);
  EXPECT_EQ(static_cast<uint8_t*>(*d)[31], 0xD1);
  EXPECT_TRUE(Rec(d)->end_flags & HMM_FLAG_LOCK);
  EXPECT_TRUE(Rec(d)->end_flags & HMM_FLAG_KEEP);
  EXPECT_EQ(static_cast<uint8_t*>(*e)[39], 0xE1);
  EXPECT_EQ(hmmGetRecord(static_cast<void**>(lost_copy)), nullptr);
  ExpectHeapConsistent(kType);
  // Unlocked, d follows on the next pass.
  hmmUnlockH(d);
  hmmGarbInternal(kType);
  EXPECT_EQ(*d, static_cast<void*>(EndOf(*Rec(c))));
  EXPECT_EQ(static_cast<uint8_t*>(*d)[0], 0xD1);
  EXPECT_EQ(static_cast<uint8_t*>(*e)[0], 0xE1);
}

TEST_F(SmallHeap, HandleMoveChangesOwnerThatCompactionTrusts) {
  void** old_var = nullptr;
  void** new_var = nullptr;
  Alloc(&old_var, 64);
  hmmHandleMove(&new_var, &old_var);
  EXPECT_EQ(new_var, old_var);  // the old variable keeps its value
  EXPECT_EQ(Rec(new_var)->owner, &new_var);
  old_var = nullptr;
  hmmGarbInternal(kType);
  EXPECT_NE(hmmGetRecord(new_var), nullptr);
  // Once the registered owner lets go, the block is an orphan.
  void** keep = new_var;
  new_var = nullptr;
  hmmGarbInternal(kType);
  EXPECT_EQ(hmmGetRecord(keep), nullptr);
}

TEST_F(SmallHeap, FreeAllSparesKeptBlocksOnly) {
  void **plain = nullptr, **locked = nullptr, **kept = nullptr, **both = nullptr;
  Alloc(&plain, 16);
  Alloc(&locked, 16);
  Alloc(&kept, 16);
  Alloc(&both, 16);
  hmmLockH(locked);
  hmmKeepH(kept);
  hmmLockH(both);
  hmmKeepH(both);
  hmmFreeAllInternal(kType);
  EXPECT_EQ(plain, nullptr);
  EXPECT_EQ(locked, nullptr);
  EXPECT_NE(hmmGetRecord(kept), nullptr);
  EXPECT_NE(hmmGetRecord(both), nullptr);
  hmmUnkeepH(kept);
  hmmFreeAllInternal(kType);
  EXPECT_EQ(kept, nullptr);
  EXPECT_NE(both, nullptr);
  // The anchor survives everything.
  EXPECT_TRUE(Rec0().end_flags & HMM_FLAG_USED);
}

TEST(HandleHeap, EveryTypeMapsToItsPool) {
  hmmInit();
  struct Case {
    hmmHeapType type;
    hmmHeapType pool_of;
    uint32_t pool;
    uint32_t records;
  } cases[] = {
      {HMM_MAIN, HMM_MAIN, 8388608u, 451},  {HMM_CS, HMM_CS, 25165824u, 361},
      {HMM_BR, HMM_BR, 4194304u, 61},       {HMM_TEMP, HMM_TEMP, 25165824u, 10001},
      {HMM_SEL, HMM_CS, 25165824u, 361},    {HMM_OBJ, HMM_OBJ, 262144u, 101},
  };
  for (const Case& c : cases) {
    uint32_t n;
    hmmMasterRecord* recs = hmmGetMasterRecords(c.type, &n);
    EXPECT_EQ(n, c.records);
    EXPECT_EQ(hmmGetHeapInfo(c.type).pool_size, c.pool);
    EXPECT_EQ(recs, hmmGetMasterRecords(c.pool_of, nullptr));
    uint8_t* first = static_cast<uint8_t*>(recs[0].addr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    void** h = nullptr;
    hmmAlloc(c.type, &h, 1000);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Rec(h)->heap, c.pool_of);
    uint8_t* p = static_cast<uint8_t*>(*h);
    EXPECT_GE(p, first);
    EXPECT_LE(p + 1000, first + c.pool);
    std::memset(p, 0x5A, 1000);
    // The largest block a fresh heap gives is the pool less the anchor's unit and one more unit
    // (gaps must be strictly larger than the request).
    hmmFreeH(&h);
    EXPECT_EQ(hmmMaxFreeSize(c.type), c.pool - 16);
    hmmAlloc(c.type, &h, static_cast<int32_t>(c.pool - 32));
    EXPECT_NE(h, nullptr);
    hmmFreeH(&h);
    hmmAlloc(c.type, &h, static_cast<int32_t>(c.pool - 16));
    EXPECT_EQ(h, nullptr);
  }
  // "SEL" blocks come out of the same pool as "CS" blocks and never overlap them.
  void **cs = nullptr, **sel = nullptr;
  hmmAlloc(HMM_CS, &cs, 4096);
  hmmAlloc(HMM_SEL, &sel, 4096);
  ASSERT_TRUE(cs && sel);
  EXPECT_EQ(*sel, static_cast<void*>(static_cast<uint8_t*>(*cs) + 4096));
  hmmFreeAll();
  EXPECT_EQ(cs, nullptr);
  EXPECT_EQ(sel, nullptr);
}

TEST(HandleHeap, InitAgainReusesPoolsAndClearsBlocks) {
  hmmInit();
  void* first = hmmGetMasterRecords(HMM_MAIN, nullptr)[0].addr;
  void** h = nullptr;
  hmmAlloc(HMM_MAIN, &h, 128);
  hmmInit();
  EXPECT_EQ(hmmGetMasterRecords(HMM_MAIN, nullptr)[0].addr, first);
  EXPECT_EQ(hmmGetRecord(h), nullptr);
  EXPECT_EQ(hmmMaxFreeSize(HMM_MAIN), 8388608u - 16);
}

}  // namespace
