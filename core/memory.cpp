// Handle heap.
//
//  1. heap table and master records
//  2. start-up
//  3. allocation, resize, free
//  4. flags, size, owner hand-over
//  5. compaction and bulk free
#include "core/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pool_poison.h"

// Under the address sanitizer every pool byte outside the bytes a block asked for is poisoned, so a
// write past a block's requested size that stays inside the pool is reported like one past a
// malloc'ed block.

namespace {

// ---- 1. heap table and master records ---------------------------------------------------------

constexpr uint32_t kMainRecords = 451;
// Record 0 of each table is taken by the anchor, so a heap holds one block fewer than its count:
// at most 360 for CS and 60 for BR.
constexpr uint32_t kCsRecords = 361;
constexpr uint32_t kBrRecords = 61;
constexpr uint32_t kTempRecords = 10001;
constexpr uint32_t kObjRecords = 101;

hmmMasterRecord master_main[kMainRecords];
hmmMasterRecord master_cs[kCsRecords];
hmmMasterRecord master_br[kBrRecords];
hmmMasterRecord master_temp[kTempRecords];
hmmMasterRecord master_obj[kObjRecords];

uint8_t* pool_main;
uint8_t* pool_cs;
uint8_t* pool_br;
uint8_t* pool_temp;
uint8_t* pool_obj;
// Each last_ pointer is the address of the pool's final byte, not one past it; hmmInitInternal
// measures the range on that basis.
uint8_t *first_main, *last_main, *first_cs, *last_cs, *first_br, *last_br, *first_temp,
    *last_temp, *first_obj, *last_obj;

// What the system heap gave (unaligned), so a second hmmInit reuses the pools instead of taking more.
void* raw_pool[HMM_HEAP_NUM];

struct HeapRow {
  hmmMasterRecord* records;
  uint32_t count;
  uint32_t pool_size;
  uint8_t** pool;
  uint8_t** first;
  uint8_t** last;
  const char* name;
  bool shares_pool;
};

// Indexed directly by hmmHeapType, so the rows must stay in enum order. The SEL row repeats the CS
// pointers, and its shares_pool flag keeps loops over all heaps from setting up or freeing the CS
// pool twice.
HeapRow master_pointer_table[HMM_HEAP_NUM] = {
    {master_main, kMainRecords, 8388608u, &pool_main, &first_main, &last_main, "MAIN", false},
    {master_cs, kCsRecords, 25165824u, &pool_cs, &first_cs, &last_cs, "CS", false},
    {master_br, kBrRecords, 4194304u, &pool_br, &first_br, &last_br, "BR", false},
    {master_temp, kTempRecords, 25165824u, &pool_temp, &first_temp, &last_temp, "TEMP", false},
    {master_cs, kCsRecords, 25165824u, &pool_cs, &first_cs, &last_cs, "SEL", true},
    {master_obj, kObjRecords, 262144u, &pool_obj, &first_obj, &last_obj, "OBJ", false},
};

bool ValidType(hmmHeapType t) { return t >= 0 && t < HMM_HEAP_NUM; }

// Block ends are multiples of 16, which leaves the low three bits free for flags: an end of 0x1040
// that is used and locked is stored as 0x1043.
uint8_t* EndOf(const hmmMasterRecord& r) {
  return reinterpret_cast<uint8_t*>(r.end_flags & ~HMM_FLAG_MASK);
}
void SetEnd(hmmMasterRecord& r, const uint8_t* end) {
  r.end_flags = reinterpret_cast<uintptr_t>(end) | (r.end_flags & HMM_FLAG_MASK);
}
bool InUse(const hmmMasterRecord& r) { return (r.end_flags & HMM_FLAG_USED) != 0; }

// Rounds up to whole units: 1 and 16 bytes take one unit, 17 take two, and zero or a negative size
// takes none. The sum is done in 64 bits so a size near the int32_t limit cannot wrap.
uint32_t UnitsFor(int64_t size) {
  if (size <= 0) return 0;
  return static_cast<uint32_t>((static_cast<uint64_t>(size) + kHmmUnit - 1) / kHmmUnit);
}

void ClearRecord(hmmMasterRecord& r, hmmHeapType heap) {
  r.addr = nullptr;
  r.end_flags = 0;
  r.size = 0;
  r.free_units = 0;
  r.prev = kHmmNoLink;
  r.next = kHmmNoLink;
  r.units = 0;
  r.owner = nullptr;
  r.heap = heap;
}

// Gives a block's space to the block in front, unlinks it and marks the record free. The owner
// variable is not touched here.
void FreeRecord(HeapRow& row, uint32_t index) {
  hmmMasterRecord& r = row.records[index];
  PoolPoison(r.addr, static_cast<size_t>(r.units) * kHmmUnit);
  if (r.prev != kHmmNoLink) {
    hmmMasterRecord& front = row.records[r.prev];
    // The front block inherits both the freed units and the gap behind them: a 4-unit block with a
    // gap of 3, freed behind a block with no gap, leaves that block a gap of 7. Neighbouring gaps
    // therefore merge without a separate pass.
    front.free_units += static_cast<int32_t>(r.units) + r.free_units;
    front.next = r.next;
  }
  if (r.next != kHmmNoLink) row.records[r.next].prev = r.prev;
  // Must come last, because it wipes the links and unit counts used above.
  ClearRecord(r, r.heap);
}

// The heap row and index of a handle that names a master record in use, or false.
bool Locate(void** handle, HeapRow** row_out, uint32_t* index_out) {
  if (!handle) return false;
  // The handle is judged by its address alone and never dereferenced, so a stale or foreign value
  // can be tested. It must fall exactly on the start of a record, as addr is the record's first
  // field.
  const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
  for (HeapRow& row : master_pointer_table) {
    // Handles allocated through SEL lie in the CS table, so they resolve to the CS row.
    if (row.shares_pool) continue;
    const uintptr_t lo = reinterpret_cast<uintptr_t>(row.records);
    const uintptr_t hi = lo + sizeof(hmmMasterRecord) * row.count;
    if (h < lo || h >= hi) continue;
    if ((h - lo) % sizeof(hmmMasterRecord) != 0) return false;
    const uint32_t index = static_cast<uint32_t>((h - lo) / sizeof(hmmMasterRecord));
    if (index == 0 || !InUse(row.records[index])) return false;  // the anchor is never a handle
    *row_out = &row;
    *index_out = index;
    return true;
  }
  return false;
}

}  // namespace

// The reference points to static storage that is filled again on each call; an invalid type gets a
// shared entry named "?" with zero sizes.
const hmmHeapInfo& hmmGetHeapInfo(hmmHeapType type) {
  static hmmHeapInfo infos[HMM_HEAP_NUM];
  static hmmHeapInfo none{"?", 0, 0, false};
  if (!ValidType(type)) return none;
  const HeapRow& row = master_pointer_table[type];
  infos[type] = {row.name, row.pool_size, row.count, row.shares_pool};
  return infos[type];
}

hmmMasterRecord* hmmGetMasterRecords(hmmHeapType type, uint32_t* count) {
  if (!ValidType(type)) {
    if (count) *count = 0;
    return nullptr;
  }
  if (count) *count = master_pointer_table[type].count;
  return master_pointer_table[type].records;
}

hmmMasterRecord* hmmGetRecord(void** handle) {
  HeapRow* row;
  uint32_t index;
  if (!Locate(handle, &row, &index)) return nullptr;
  return &row->records[index];
}

// ---- 2. start-up ------------------------------------------------------------------------------

int hmmInitInternal(hmmHeapType type, void* first_v, void* last_v) {
  if (!ValidType(type)) return 0;
  HeapRow& row = master_pointer_table[type];
  const hmmHeapType owner_type = row.shares_pool ? HMM_CS : type;
  // Records are wiped before the range is checked, so a refused range leaves no anchor in use and
  // hmmAlloc finds no gap. All earlier handles of this heap stop resolving here.
  for (uint32_t i = 0; i < row.count; ++i) ClearRecord(row.records[i], owner_type);

  uint8_t* first = static_cast<uint8_t*>(first_v);
  uint8_t* last = static_cast<uint8_t*>(last_v);
  if (!first || !last || last < first) return 0;
  // Blocks start on 16-byte boundaries, so an unaligned first byte is moved up.
  const uintptr_t misalign = reinterpret_cast<uintptr_t>(first) % kHmmUnit;
  if (misalign) {
    if (static_cast<uintptr_t>(last - first) < kHmmUnit - misalign) return 0;
    first += kHmmUnit - misalign;
  }
  // The anchor is a zero-length block at the start of the pool whose gap is initially the whole
  // heap. It gives every real block something in front of it, so allocation and freeing need no
  // special case for the first block.
  hmmMasterRecord& anchor = row.records[0];
  anchor.addr = first;
  anchor.end_flags = reinterpret_cast<uintptr_t>(first) | HMM_FLAG_USED | HMM_FLAG_LOCK | HMM_FLAG_KEEP;
  anchor.units = 0;
  anchor.size = 0;
  const uint64_t span = static_cast<uint64_t>(last - first);
  // One unit is held back. For the 262144-byte OBJ pool the span is 262143, which rounds up to
  // 16384 units and leaves a gap of 16383.
  const int64_t units = static_cast<int64_t>((span + kHmmUnit - 1) / kHmmUnit) - 1;
  anchor.free_units = units > 0 ? static_cast<int32_t>(units) : 0;
  return 1;
}

void hmmInit() {
  for (int t = 0; t < HMM_HEAP_NUM; ++t) {
    HeapRow& row = master_pointer_table[t];
    if (row.shares_pool) continue;
    // The 15 extra bytes pay for rounding the start up to a 16-byte boundary, which moves it by 15
    // bytes at most.
    if (!raw_pool[t]) raw_pool[t] = std::malloc(static_cast<size_t>(row.pool_size) + 15);
    if (!raw_pool[t]) {
      std::printf("hmmInit: no memory for heap %s (%u bytes)\n", row.name, row.pool_size);
      *row.pool = *row.first = *row.last = nullptr;
      hmmInitInternal(static_cast<hmmHeapType>(t), nullptr, nullptr);
      continue;
    }
    const uintptr_t raw = reinterpret_cast<uintptr_t>(raw_pool[t]);
    uint8_t* aligned = reinterpret_cast<uint8_t*>((raw + 15) & ~static_cast<uintptr_t>(15));
    *row.pool = aligned;
    *row.first = aligned;
    *row.last = aligned + row.pool_size - 1;
    // The whole pool starts out poisoned, also on a repeated start-up; bytes become accessible
    // only as blocks are handed out, resized or moved.
    PoolPoison(aligned, row.pool_size);
    hmmInitInternal(static_cast<hmmHeapType>(t), *row.first, *row.last);
  }
}

// ---- 3. allocation, resize, free --------------------------------------------------------------

void hmmAlloc(hmmHeapType type, void*** owner, int32_t size) {
  if (!owner) return;
  if (!ValidType(type)) {
    *owner = nullptr;
    return;
  }
  HeapRow& row = master_pointer_table[type];
  hmmMasterRecord* recs = row.records;

  // Takes the lowest unused record. Record numbers say nothing about position in the pool; only
  // the prev and next links follow address order.
  uint32_t fresh = row.count;
  for (uint32_t i = 0; i < row.count; ++i) {
    if (!InUse(recs[i])) {
      fresh = i;
      break;
    }
  }
  const uint32_t units = UnitsFor(size);
  // Best fit: the smallest gap that is strictly larger than the request wins, and the lowest
  // record wins a tie. A gap of 4 units serves at most 3, so a new block always has at least one
  // free unit behind it. A request for zero bytes still uses up a record.
  uint32_t best = row.count;
  for (uint32_t i = 0; i < row.count; ++i) {
    if (!InUse(recs[i]) || recs[i].free_units <= 0) continue;
    if (static_cast<uint32_t>(recs[i].free_units) <= units) continue;
    if (best == row.count || recs[i].free_units < recs[best].free_units) best = i;
  }
  if (fresh == row.count || best == row.count) {
    // Handing out a block that overlaps another would corrupt both; the caller gets null instead.
    std::printf("hmmAlloc: heap %s cannot give %d bytes\n", row.name, size);
    *owner = nullptr;
    return;
  }

  hmmMasterRecord& chosen = recs[best];
  hmmMasterRecord& r = recs[fresh];
  uint8_t* start = EndOf(chosen);
  r.addr = start;
  r.end_flags = reinterpret_cast<uintptr_t>(start + static_cast<size_t>(units) * kHmmUnit) |
                HMM_FLAG_USED;
  r.size = size > 0 ? static_cast<uint32_t>(size) : 0;
  r.units = units;
  // The new block sits at the very start of the gap and takes over what remains: 3 units out of a
  // gap of 10 leave the chosen block with 0 and the new one with 7.
  r.free_units = chosen.free_units - static_cast<int32_t>(units);
  chosen.free_units = 0;
  r.prev = static_cast<uint16_t>(best);
  r.next = chosen.next;
  if (chosen.next != kHmmNoLink) recs[chosen.next].prev = static_cast<uint16_t>(fresh);
  chosen.next = static_cast<uint16_t>(fresh);
  // The variable's address is remembered, not just its content. If the variable already held a
  // handle, that older block stays in use until it is freed by compaction or bulk free.
  r.owner = owner;
  r.heap = row.shares_pool ? HMM_CS : type;
  *owner = &r.addr;
  PoolUnpoison(r.addr, r.size);
}

// Resizes in place only, so the block's address never changes. It can grow no further than the gap
// directly behind it: 4 units with a gap of 2 reach 96 bytes at most, and shrinking the same block
// to 1 unit leaves a gap of 5. On failure it returns 0 with the block untouched.
int hmmRealloc(void*** owner, int32_t size) {
  if (!owner) return 0;
  hmmMasterRecord* r = hmmGetRecord(*owner);
  if (!r) return 0;
  const uint32_t units = UnitsFor(size);
  if (static_cast<int64_t>(units) > static_cast<int64_t>(r->units) + r->free_units) return 0;
  // The whole old block is poisoned before the requested bytes are opened again, so the tail cut
  // off by shrinking becomes inaccessible.
  PoolPoison(r->addr, static_cast<size_t>(r->units) * kHmmUnit);
  r->size = size > 0 ? static_cast<uint32_t>(size) : 0;
  PoolUnpoison(r->addr, r->size);
  if (units != r->units) {
    r->free_units += static_cast<int32_t>(r->units) - static_cast<int32_t>(units);
    r->units = units;
    SetEnd(*r, static_cast<uint8_t*>(r->addr) + static_cast<size_t>(units) * kHmmUnit);
  }
  return 1;
}

void hmmFreeH(void*** owner) {
  if (!owner || !*owner) return;
  HeapRow* row;
  uint32_t index;
  // A handle that no longer names a block frees nothing, but the variable is still set to null, so
  // freeing through it twice is harmless.
  if (Locate(*owner, &row, &index)) FreeRecord(*row, index);
  *owner = nullptr;
}

// ---- 4. flags, size, owner hand-over ----------------------------------------------------------

void hmmLockH(void** handle) {
  // A lock only stops compaction from moving the block; it does not stop the block from being
  // freed, whether by hmmFreeH, bulk free or compaction finding its owner gone.
  if (hmmMasterRecord* r = hmmGetRecord(handle)) r->end_flags |= HMM_FLAG_LOCK;
}
void hmmUnlockH(void** handle) {
  if (hmmMasterRecord* r = hmmGetRecord(handle)) r->end_flags &= ~static_cast<uintptr_t>(HMM_FLAG_LOCK);
}
void hmmKeepH(void** handle) {
  // Keep only exempts the block from bulk free; compaction may still move it, or free it once its
  // owner no longer holds the handle.
  if (hmmMasterRecord* r = hmmGetRecord(handle)) r->end_flags |= HMM_FLAG_KEEP;
}
void hmmUnkeepH(void** handle) {
  if (hmmMasterRecord* r = hmmGetRecord(handle)) r->end_flags &= ~static_cast<uintptr_t>(HMM_FLAG_KEEP);
}

// Gives the bytes asked for, not the rounded block size. Zero can mean either an empty block or a
// handle that names none.
uint32_t hmmGetSize(void** handle) {
  hmmMasterRecord* r = hmmGetRecord(handle);
  return r ? r->size : 0;
}

void hmmHandleMove(void*** new_owner, void*** old_owner) {
  if (!new_owner || !old_owner) return;
  *new_owner = *old_owner;
  // The registration must follow the handle, or compaction would look at the old variable and free
  // the block once that one changes. The old variable keeps its copy of the handle.
  if (hmmMasterRecord* r = hmmGetRecord(*old_owner)) r->owner = new_owner;
}

// Gives the widest gap in bytes, but hmmAlloc needs a gap larger than the request, so asking for
// exactly this size fails. With a gap of 10 units this returns 160, while the largest block
// available is 144 bytes.
uint32_t hmmMaxFreeSize(hmmHeapType type) {
  if (!ValidType(type)) return 0;
  const HeapRow& row = master_pointer_table[type];
  int32_t best = 0;
  for (uint32_t i = 0; i < row.count; ++i)
    if (InUse(row.records[i]) && row.records[i].free_units > best) best = row.records[i].free_units;
  return static_cast<uint32_t>(best) * kHmmUnit;
}

// ---- 5. compaction and bulk free --------------------------------------------------------------
//
// Both read (compaction) or write (bulk free) the owner variables registered with each block. An
// owner variable that lived on a stack or in a freed block is gone by then, so callers must only use
// these when every owner is a long-lived variable.

void hmmGarbInternal(hmmHeapType type) {
  if (!ValidType(type)) return;
  HeapRow& row = master_pointer_table[type];
  hmmMasterRecord* recs = row.records;
  // Abandoned blocks go first, locked or not, so that their space is part of the gaps closed by
  // the second loop.
  for (uint32_t i = 1; i < row.count; ++i) {
    hmmMasterRecord& r = recs[i];
    if (!InUse(r)) continue;
    if (!r.owner || *r.owner != &r.addr) FreeRecord(row, i);
  }
  // Runs in record order, not address order, so one call may leave gaps. If record 2 lies in front
  // of record 1, record 1 is skipped while record 2 has no gap; record 2 then slides down and
  // opens one that waits for the next call.
  for (uint32_t i = 0; i < row.count; ++i) {
    hmmMasterRecord& r = recs[i];
    if (!InUse(r) || (r.end_flags & HMM_FLAG_LOCK) || r.prev == kHmmNoLink) continue;
    hmmMasterRecord& front = recs[r.prev];
    if (front.free_units <= 0) continue;
    uint8_t* dest = EndOf(front);
    PoolUnpoison(dest, r.size);
    // A block may slide by less than its own length, so source and destination can overlap.
    std::memmove(dest, r.addr, r.size);
    PoolPoison(r.addr, static_cast<size_t>(r.units) * kHmmUnit);
    // Poisoning the old place may have covered part of the new one, so the new bytes are opened a
    // second time.
    PoolUnpoison(dest, r.size);
    // Handles point at this field and stay valid across the move; a block address read out of a
    // handle earlier does not, unless the block is locked.
    r.addr = dest;
    // The gap moves from in front of the block to behind it, where the next block in address order
    // can close it in turn.
    r.free_units += front.free_units;
    front.free_units = 0;
    SetEnd(r, dest + static_cast<size_t>(r.units) * kHmmUnit);
  }
}

void hmmGarb() { hmmGarbInternal(HMM_MAIN); }

void hmmFreeAllInternal(hmmHeapType type) {
  if (!ValidType(type)) return;
  HeapRow& row = master_pointer_table[type];
  for (uint32_t i = 1; i < row.count; ++i) {
    hmmMasterRecord& r = row.records[i];
    if (!InUse(r) || (r.end_flags & HMM_FLAG_KEEP)) continue;
    // A variable that has since been given another block keeps it.
    if (r.owner && *r.owner == &r.addr) *r.owner = nullptr;
    FreeRecord(row, i);
  }
}

// SEL is skipped because its blocks live in the CS table and go with that heap.
void hmmFreeAll() {
  for (int t = 0; t < HMM_HEAP_NUM; ++t)
    if (!master_pointer_table[t].shares_pool) hmmFreeAllInternal(static_cast<hmmHeapType>(t));
}
