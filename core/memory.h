// Handle heap: fixed pools taken once at start-up, blocks reached through master records.
//
//  hmmHeapType        the six heap types over five pools
//  hmmMasterRecord    one block's bookkeeping; a handle is the address of its first field
//  hmmInit ...        start-up, allocation, free, lock/keep, compaction, bulk free
//
// Owners keep a handle in a variable of their own and pass that variable's address to hmmAlloc,
// hmmFreeH, hmmRealloc and hmmHandleMove; the heap remembers it, so compaction can tell live blocks
// from abandoned ones. Everything here runs on the main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

enum hmmHeapType : int32_t {
  HMM_MAIN = 0,
  HMM_CS = 1,
  HMM_BR = 2,
  HMM_TEMP = 3,
  HMM_SEL = 4,  // shares the "CS" pool and master records
  HMM_OBJ = 5,
  HMM_HEAP_NUM = 6,
};

// Flag bits kept in the low bits of a record's end address (blocks are 16-byte aligned).
enum : uintptr_t {
  HMM_FLAG_USED = 1,
  HMM_FLAG_LOCK = 2,
  HMM_FLAG_KEEP = 4,
  HMM_FLAG_MASK = 7,
};

constexpr uint16_t kHmmNoLink = 0xFFFF;
constexpr uint32_t kHmmUnit = 16;

struct hmmMasterRecord {
  void* addr;            // block's first byte; a handle points here
  uintptr_t end_flags;   // address just past the block's units | flag bits
  uint32_t size;         // bytes asked for
  int32_t free_units;    // free 16-byte units between this block's end and the next block
  uint16_t prev;         // block in front in address order, kHmmNoLink for none
  uint16_t next;         // block behind in address order, kHmmNoLink for none
  uint32_t units;        // block size in 16-byte units
  void*** owner;         // the variable that holds the handle
  hmmHeapType heap;      // heap whose master records these are
};

// Pools and master-record counts of the heaps that own a pool ("SEL" has none of its own).
struct hmmHeapInfo {
  const char* name;
  uint32_t pool_size;
  uint32_t records;
  bool shares_pool;
};
const hmmHeapInfo& hmmGetHeapInfo(hmmHeapType type);

void hmmInit();
// Sets up one heap over [first, last]; returns 0 when last is below first (the heap is then empty
// and every allocation from it fails).
int hmmInitInternal(hmmHeapType type, void* first, void* last);

// Allocates `size` bytes and stores the handle in *owner. When no master record is free or no gap is
// larger than the request, *owner becomes null, a line is printed and the heap is left as it was.
void hmmAlloc(hmmHeapType type, void*** owner, int32_t size);
int hmmRealloc(void*** owner, int32_t size);
void hmmFreeH(void*** owner);
void hmmLockH(void** handle);
void hmmUnlockH(void** handle);
void hmmKeepH(void** handle);
void hmmUnkeepH(void** handle);
uint32_t hmmGetSize(void** handle);
void hmmHandleMove(void*** new_owner, void*** old_owner);
uint32_t hmmMaxFreeSize(hmmHeapType type);
void hmmGarb();
void hmmGarbInternal(hmmHeapType type);
void hmmFreeAll();
void hmmFreeAllInternal(hmmHeapType type);

// The master record behind a handle, or null when the handle is not a block in use of any heap.
hmmMasterRecord* hmmGetRecord(void** handle);
// The master records of a heap ("SEL" gives those of "CS") and their count.
hmmMasterRecord* hmmGetMasterRecords(hmmHeapType type, uint32_t* count);
