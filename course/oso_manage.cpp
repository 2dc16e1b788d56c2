// Course objects: tables, slots, loaders, the common start, quest and rendition objects and the
// per-frame manager (see course/oso.h).
//
// Sections:
//   1. constant tables
//   2. slots and loaders (the dynamics file's check and relocation)
//   3. opening table objects and their common start
//   4. quest and rendition objects
//   5. the manager, visibility and detail level
#include "course/oso.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "render/dx_matrix.h"

// ---------------------------------------------------------------------------------------------
// 1. Constant tables
// ---------------------------------------------------------------------------------------------

const tagOsoEventInfo oso_event_info_tbl[OSO_LOAD_TYPES] = {{33, 250}, {283, 26}, {349, 10}};

// Indexed by a record's kind, after RecordFault has checked it; the value is the function number
// EventOpenOso hands to EventOpen. Kinds 0 and 11 both give 59. Functions 76, 88 and 92, which
// CtrlEntries handles, are not reached from this table.
const int32_t oso_func_tbl[kOsoKinds] = {59, 61, 87, 62, 63, 64, 89, 90, 91, 60, 93, 59, 78};

// Work size in bytes, indexed by a record's work_kind. InitOsoEventCommon treats it as a lower
// bound and raises it to what the behaviour needs.
const uint32_t oso_wk_tbl[kOsoWorkKinds] = {144, 1040, 224, 144, 160, 192, 208, 224, 192, 144, 144};

namespace {
// The set goes in the upper 16 bits and the object in the lower 16, so Model(87, 26) is 0x57001A.
// An object number of 65536 or more would spill into the set.
constexpr uint32_t Model(uint32_t set, uint32_t object) { return set << 16 | object; }
}  // namespace

// Indexed by a record's info field. FillHead copies both values into the work, and TestRange
// multiplies the radius by the object's scale for the visibility test, so a radius that is too
// small makes an object vanish while part of it is still in view.
const tagOsoObjInfo oso_obj_info_tbl[kOsoInfos] = {
    {Model(0, 0), 1},      {Model(0, 3), 1},      {Model(87, 26), 1},    {Model(98, 8), 25},
    {Model(87, 28), 1},    {Model(87, 31), 1},    {Model(87, 32), 1},    {Model(87, 31), 1},
    {Model(87, 31), 1},    {Model(87, 31), 1},    {Model(87, 29), 1},    {Model(87, 40), 3},
    {Model(87, 40), 1},    {Model(87, 40), 3},    {Model(87, 34), 1},    {Model(87, 36), 1},
    {Model(87, 40), 1},    {Model(87, 40), 2},    {Model(87, 46), 1},    {Model(87, 44), 1},
    {Model(87, 39), 1},    {Model(87, 38), 1},    {Model(87, 35), 1},    {Model(87, 40), 3},
    {Model(87, 40), 3},    {Model(256, 1), 3},    {Model(256, 2), 3},    {Model(256, 3), 3},
    {Model(256, 4), 3},    {Model(256, 5), 3},    {Model(256, 6), 3},    {Model(256, 7), 3},
    {Model(256, 8), 3},    {Model(256, 9), 3},    {Model(87, 29), 1},    {Model(310, 0), 2000},
    {Model(311, 0), 15.5f}, {Model(311, 1), 20},  {Model(311, 2), 20},   {Model(312, 0), 26.5f},
    {Model(313, 0), 33},   {Model(314, 0), 38},   {Model(314, 1), 38},   {Model(314, 2), 70},
    {Model(315, 0), 270},  {Model(315, 1), 270},  {Model(316, 0), 19},   {Model(317, 0), 9.5f},
    {Model(317, 1), 9.5f}, {Model(318, 0), 19},   {Model(318, 1), 19},   {Model(319, 0), 118},
    {Model(320, 0), 66},   {Model(321, 0), 3},    {Model(322, 0), 225},  {Model(323, 0), 10},
    {Model(257, 0), 1},    {Model(87, 30), 1},    {Model(323, 1), 10},   {Model(323, 2), 10},
};

// Smallest work the given function can run in. InitOsoEventCommon uses it to enlarge an
// allocation, and CtrlEntries uses it to refuse a work that is too small. A behaviour that gains
// fields past the common block needs a case here.
uint32_t OsoBehaviourWorkSize(int32_t behaviour) {
  switch (behaviour) {
    case 62:
    case 76: return sizeof(tagOsoDynamicsWork);
    case 63: return 160;
    case 64: return 192;
    case 87:
    case 88: return kOsoPhysicsWorkSize;
    case 89: return oso_wk_tbl[6];
    // A star's fields run to byte 220: work kind 8 (192 bytes) is too small for it.
    case 90:
    case 91:
    case 92: return oso_wk_tbl[7];
    // A bomb keeps the pickups' shared fields, which end past the common block.
    case 93: return sizeof(tagOsoPickupWork);
    default: return kOsoCommonWorkSize;
  }
}

// ---------------------------------------------------------------------------------------------
// 2. Slots and loaders
// ---------------------------------------------------------------------------------------------

namespace {

// kDone means that loading has ended, with or without data; the handle tells which. Going back to
// kIdle takes ClearFile, so a failed load is not tried again until the slot is initialised or
// freed.
enum : int32_t { kIdle = 0, kLoading = 1, kDone = 3 };

// The node is held while a request is pending and the handle once a block has arrived. The path is
// kept after loading because later messages about the records name it.
struct OsoFile {
  void** handle = nullptr;
  TAG_fld_node* node = nullptr;
  int32_t state = kIdle;
  uint32_t size = 0;
  char path[256] = {};
};

// The motions pointer leads into the block owned by dyn.handle, so it has to be cleared whenever
// that block is freed.
struct OsoSlot {
  OsoFile table;
  OsoFile dyn;
  const OsoDynMotion* motions = nullptr;  // relocated in place; the block stays locked
  int32_t motion_count = 0;
};

OsoSlot s_slot[OSO_LOAD_TYPES];
// Copied into an entry when OpenEntry runs, so changing it later does not move objects that are
// already opened.
int32_t s_ham_load_type = 0;
int32_t s_coin_efx_wait = 0;

bool ValidType(int32_t type) { return type >= 0 && type < OSO_LOAD_TYPES; }

// Forgets the handle and the node without releasing them. A file that still holds either one must
// go through FreeFile instead.
void ClearFile(OsoFile* f) { *f = OsoFile{}; }

// Works in any state: a pending request is cancelled, a loaded block is freed, and an idle file
// passes through unchanged.
void FreeFile(OsoFile* f) {
  if (f->node) FileLoadRequestCancel(f->node);
  if (f->handle) hmmFreeH(&f->handle);
  ClearFile(f);
}

// Starts the load of "data/<name>"; false (the slot then done without data) when there is nothing
// to load or the request cannot be queued.
bool Request(OsoFile* f, const char* name, hmmHeapType heap) {
  // Set first so that each early return below leaves the slot finished; a request that was queued
  // moves it to kLoading at the end.
  f->state = kDone;
  if (!name) return false;
  const int n = std::snprintf(f->path, sizeof f->path, "data/%s", name);
  // snprintf answers the length it wanted to write, so a result of 256 or more means the path was
  // cut. With the five characters of "data/", a name of up to 250 characters fits.
  if (n < 0 || size_t(n) >= sizeof f->path) {
    std::printf("course objects: file name \"%.32s...\" is too long\n", name);
    f->path[0] = 0;
    return false;
  }
  f->node = FileLoadRequestOpen(f->path, heap);
  if (!f->node) {
    std::printf("course objects: \"%s\" cannot be queued\n", f->path);
    return false;
  }
  f->state = kLoading;
  return true;
}

// Takes a finished request's block; false (the slot done without data) when it brought none.
bool Take(OsoFile* f) {
  // Asked while the node is still held, because the close that follows ends its use.
  const bool failed = FileLoadRequestIsFailed(f->node);
  void* addr = nullptr;
  FileLoadRequestCloseGetBufAddr(f->node, &addr, &f->size, &f->handle);
  f->node = nullptr;
  f->state = kDone;
  if (failed || !f->handle || !addr) {
    std::printf("course objects: \"%s\" cannot be read\n", f->path);
    // A failed read can still have brought a block, which would be lost if it were not freed here.
    if (f->handle) hmmFreeH(&f->handle);
    f->handle = nullptr;
    f->size = 0;
    return false;
  }
  return true;
}

// Copies the bytes instead of casting the pointer, so the read is valid at any alignment.
// CheckDynamics needs that, since it reads fields of a file it has not yet accepted.
uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t ReadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Checks a dynamics file before anything in it is changed: the motion list ends inside the file,
// every curve block lies inside it, clear of the list and of other blocks (so each offset field is
// relocated once and no count is overwritten), and every track's keys lie inside it; blocks and keys
// are read in place as words, so they must start on 4-byte boundaries. Answers the motion count, or
// -1 with the reason.
int32_t CheckDynamics(const uint8_t* base, uint32_t size, const char** why) {
  const BlockView v{base, size};
  std::vector<uint32_t> blocks;
  uint32_t count = 0;
  // The list is made of 8-byte entries and ends at the first entry whose offset is 0. The index is
  // widened to 64 bits before the multiplication so that the position cannot wrap.
  for (;; ++count) {
    uint32_t off;
    if (!v.ReadU32(uint64_t(count) * 8, &off)) {
      *why = "its motion list has no end";
      return -1;
    }
    if (off == 0) break;
    // The end mark needs its 4-byte offset alone, but a real entry must fit whole, so the larger
    // check comes after the test for 0.
    if (!v.Contains(uint64_t(count) * 8, 1, sizeof(OsoDynMotion))) {
      *why = "its motion list has no end";
      return -1;
    }
    blocks.push_back(off);
  }
  // The end mark adds 4 bytes: with 3 motions the list ends at 3 * 8 + 4 = 28, and a curve block
  // may start there at the earliest.
  const uint64_t list_end = uint64_t(count) * 8 + 4;
  // Sorting lets the overlap test look at neighbours alone. Removing duplicates keeps motions that
  // share one block from being taken for an overlap.
  std::sort(blocks.begin(), blocks.end());
  blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
  for (size_t i = 0; i < blocks.size(); ++i) {
    const uint32_t b = blocks[i];
    if (!v.Contains(b, 1, sizeof(OsoDynCurves)) || b < list_end) {
      *why = "a curve block lies outside the file or over the motion list";
      return -1;
    }
    if (b % 4) {
      *why = "a curve block is not on a 4-byte boundary";
      return -1;
    }
    if (i + 1 < blocks.size() && uint64_t(b) + sizeof(OsoDynCurves) > blocks[i + 1]) {
      *why = "two curve blocks overlap";
      return -1;
    }
    for (int t = 0; t < kOsoDynTracks; ++t) {
      // A track takes 8 bytes: a 16-bit key count at 0 and the offset of its keys at 4.
      const uint8_t* track = base + b + 8 * t;
      const uint16_t keys = ReadU16(track);
      const uint32_t at = ReadU32(track + 4);
      // A track without keys may have offset 0. Keys with offset 0 are refused, and a nonzero
      // offset is checked against the file even when the count is 0.
      if ((keys != 0 && at == 0) || (at != 0 && !v.Contains(at, keys, sizeof(FCKEY)))) {
        *why = "a track's keys lie outside the file";
        return -1;
      }
      if (at % 4) {
        *why = "a track's keys are not on a 4-byte boundary";
        return -1;
      }
    }
  }
  return int32_t(count);
}

// Makes every offset of a checked dynamics file self-relative.
void RelocateDynamics(uint8_t* base, uint32_t size, int32_t count) {
  std::set<uint32_t> done;  // motions may share a curve block: its fields are relocated once
  for (int32_t m = 0; m < count; ++m) {
    int32_t* field = reinterpret_cast<int32_t*>(base + 8 * m);
    // Read before RelocateOffset rewrites the field; afterwards the file offset of the block is
    // gone.
    const uint32_t block = ReadU32(base + 8 * m);
    RelocateOffset(base, size, field, 1, sizeof(OsoDynCurves));
    // Each motion has its own offset field, relocated above, but the tracks inside a shared block
    // must not be relocated a second time.
    if (!done.insert(block).second) continue;
    for (int t = 0; t < kOsoDynTracks; ++t) {
      uint8_t* track = base + block + 8 * t;
      RelocateOffset(base, size, reinterpret_cast<int32_t*>(track + 4), ReadU16(track), sizeof(FCKEY));
    }
  }
}

hmmHeapType HeapOf(int32_t type) { return type == OSO_LOAD_COURSE ? HMM_CS : HMM_BR; }

}  // namespace

// Puts the slot back to idle so that LoadOsoTable can start a request. A slot that still holds a
// block or a request has to go through FreeOsoTable first.
void InitLoadOsoTable(int32_t type) {
  if (ValidType(type)) ClearFile(&s_slot[type].table);
}

void InitLoadOsoDynamics(int32_t type) {
  if (!ValidType(type)) return;
  ClearFile(&s_slot[type].dyn);
  s_slot[type].motions = nullptr;
  s_slot[type].motion_count = 0;
}

// Polled by the caller: 1 means call again, 0 means finished. A 0 does not promise data, as a bad
// type, a null name and a failed read answer 0 too; GetOsoTableTopAddress tells whether a table is
// there.
int32_t LoadOsoTable(const char* name, int32_t type) {
  if (!ValidType(type)) return 0;
  OsoFile& f = s_slot[type].table;
  switch (f.state) {
    case kIdle:
      if (!Request(&f, name, HeapOf(type))) return 0;
      // Runs once, when the request for a course table has been queued, and closes the quest
      // objects that are still open.
      if (type == OSO_LOAD_COURSE) OsoHamFinish();
      return 1;
    case kLoading:
      if (!FileLoadRequestIsDone(f.node)) return 1;
      // The table is always reached through its handle, so the heap may move it.
      if (Take(&f)) hmmUnlockH(f.handle);
      return 0;
    default:
      return 0;
  }
}

// Polled like LoadOsoTable, but the finished block is checked and then relocated in place. It is
// not unlocked, because the motions pointer and the relocated data are used by address.
int32_t LoadOsoDynamics(const char* name, int32_t type) {
  if (!ValidType(type)) return 0;
  OsoSlot& s = s_slot[type];
  OsoFile& f = s.dyn;
  switch (f.state) {
    case kIdle:
      Request(&f, name, HeapOf(type));
      return f.state == kLoading ? 1 : 0;
    case kLoading: {
      if (!FileLoadRequestIsDone(f.node)) return 1;
      if (!Take(&f)) return 0;
      uint8_t* base = static_cast<uint8_t*>(*f.handle);
      const char* why = "";
      const int32_t count = CheckDynamics(base, f.size, &why);
      // A refused file is freed and the slot stays done, so motions remains null and later calls
      // answer 0 without loading it again.
      if (count < 0) {
        std::printf("course objects: \"%s\" is refused: %s\n", f.path, why);
        hmmFreeH(&f.handle);
        f.handle = nullptr;
        f.size = 0;
        return 0;
      }
      RelocateDynamics(base, f.size, count);
      s.motions = reinterpret_cast<const OsoDynMotion*>(base);
      s.motion_count = count;
      return 0;
    }
    default:
      return 0;
  }
}

// Also hands the slot's whole event range to EventCloseSerialEv, whether or not a table was
// loaded, since the objects depend on the records. For the course slot the quest range follows.
void FreeOsoTable(int32_t type) {
  if (!ValidType(type)) return;
  FreeFile(&s_slot[type].table);
  EventCloseSerialEv(oso_event_info_tbl[type].first, oso_event_info_tbl[type].count);
  if (type == OSO_LOAD_COURSE) EventCloseSerialEv(kOsoHamFirst, kOsoHamCount);
}

void FreeOsoDynamics(int32_t type) {
  if (!ValidType(type)) return;
  FreeFile(&s_slot[type].dyn);
  s_slot[type].motions = nullptr;
  s_slot[type].motion_count = 0;
}

// The table is not locked, so the address holds until the heap moves the block. Fetch it again
// after anything that may allocate instead of keeping it.
const tgaOsoTable* GetOsoTableTopAddress(int32_t type) {
  if (!ValidType(type) || !s_slot[type].table.handle) return nullptr;
  return static_cast<const tgaOsoTable*>(*s_slot[type].table.handle);
}

// Counts up to the first record whose height lies below kOsoTableEnd. Without such a record the
// file size sets the limit, and the division drops a partial record at the end.
int32_t GetOsoTableRecordCount(int32_t type) {
  const tgaOsoTable* t = GetOsoTableTopAddress(type);
  if (!t) return 0;
  const int32_t whole = int32_t(s_slot[type].table.size / sizeof(tgaOsoTable));
  for (int32_t i = 0; i < whole; ++i)
    if (t[i].pos[1] < kOsoTableEnd) return i;
  return whole;
}

const OsoDynMotion* GetOsoDymanicsTopAddress(int32_t type) {
  return ValidType(type) ? s_slot[type].motions : nullptr;
}

int32_t GetOsoDynamicsMotionCount(int32_t type) { return ValidType(type) ? s_slot[type].motion_count : 0; }

// Either output may be null. An unknown type gives first 0 and count 0, so a loop over the range
// does nothing.
void GetOsoEventInfo(int32_t type, int32_t* first, int32_t* count) {
  const tagOsoEventInfo info = ValidType(type) ? oso_event_info_tbl[type] : tagOsoEventInfo{0, 0};
  if (first) *first = info.first;
  if (count) *count = info.count;
}

// Compares with the start of the branch range and has no upper bound, so numbers above it that
// belong to no slot answer 1 as well. SlotOfEvent makes the exact test.
int32_t GetLoadOsoType(int32_t event) { return event >= oso_event_info_tbl[OSO_LOAD_BRANCH].first ? 1 : 0; }

// ---------------------------------------------------------------------------------------------
// 3. Opening table objects and their common start
// ---------------------------------------------------------------------------------------------

namespace {

// Why a record cannot open an object; null when it can.
const char* RecordFault(const tgaOsoTable& r) {
  // These three fields index oso_func_tbl, oso_wk_tbl and oso_obj_info_tbl, so they must pass
  // before any of the tables is read.
  if (r.kind >= uint32_t(kOsoKinds)) return "object kind";
  if (r.work_kind >= uint32_t(kOsoWorkKinds)) return "work kind";
  if (r.info >= uint32_t(kOsoInfos)) return "model-info index";
  // Tested before the size limit because a NaN compares false with everything and would pass the
  // fabs test.
  for (float v : {r.pos[0], r.pos[1], r.pos[2], r.ang[0], r.ang[1], r.ang[2]})
    if (!std::isfinite(v)) return "position or angle";
  for (float v : {r.pos[0], r.pos[1], r.pos[2]})
    if (std::fabs(v) > kOsoPositionLimit) return "position";
  return nullptr;
}

// The slot whose event range holds `event`; -1 none.
int32_t SlotOfEvent(int32_t event) {
  // The ranges are 33 to 282, 283 to 308 and 349 to 358. Event 300 gives slot 1, while 320 falls
  // in the gap and gives -1.
  for (int32_t type = 0; type < OSO_LOAD_TYPES; ++type) {
    const tagOsoEventInfo& e = oso_event_info_tbl[type];
    if (event >= e.first && event < e.first + e.count) return type;
  }
  return -1;
}

_D3DMATRIX* DisplayMatrix(uint32_t slot) { return slot == 0 ? GetStageDispMatrix() : GetBranchDispMatrix(); }

// Fills the head from a record and places it through the slot's display matrix.
void FillHead(tagOsoWork* w, const tgaOsoTable& r, uint32_t slot, bool place) {
  w->pos = {r.pos[0], r.pos[1], r.pos[2]};
  w->ang = {r.ang[0], r.ang[1], r.ang[2]};
  w->slot = slot;
  w->scale = 1.0f;
  // Work kind 2 alone takes the record's parameter, stored as a raw word inside the work at
  // kOsoParamWord.
  if (r.work_kind == 2) reinterpret_cast<uint32_t*>(w)[kOsoParamWord] = r.param;
  if (place) {
    // The record's place is relative to the stage or branch, so it is combined with the display
    // matrix, and the world position is read back from the translation row.
    mxPushLoadMatrix(DisplayMatrix(slot));
    mxTranslateV(&w->pos);
    mxRotateZYX(w->ang.x, w->ang.y, w->ang.z);
    _D3DMATRIX m;
    mxGetMatrix(&m);
    w->pos = {m._41, m._42, m._43};
    // The angles are solved again from the combined matrix. The world matrix is then rebuilt from
    // the new position and angles in Y, X, Z order, so that the stored angles and matrix describe
    // the same pose.
    SolveMatrixYXZ(&w->ang, &m);
    mxUnitMatrix();
    mxTranslateV(&w->pos);
    mxRotateY(w->ang.y);
    mxRotateX(w->ang.x);
    mxRotateZ(w->ang.z);
    mxGetMatrix(&w->world);
    mxPopMatrix();
  }
  w->info = r.info;
  w->shadow = -1;
  w->model = oso_obj_info_tbl[r.info].model;
  w->radius = oso_obj_info_tbl[r.info].radius;
}

}  // namespace

void EventOpenOso(int32_t type) {
  const tgaOsoTable* t = GetOsoTableTopAddress(type);
  if (!t) return;
  const tagOsoEventInfo& e = oso_event_info_tbl[type];
  const int32_t records = GetOsoTableRecordCount(type);
  const char* path = s_slot[type].table.path;
  if (records > e.count)
    std::printf("course objects: \"%s\" holds %d records, the first %d are opened\n", path, records, e.count);
  for (int32_t i = 0; i < std::min(records, e.count); ++i) {
    if (const char* fault = RecordFault(t[i])) {
      std::printf("course objects: \"%s\" record %d: its %s is out of range, skipped\n", path, i, fault);
      continue;
    }
    // The event number carries the record index: record 5 of slot 0 opens event 38. A skipped
    // record leaves its number unused, so InitOsoEventCommon can still find the others by
    // subtraction.
    EventOpen(e.first + i, oso_func_tbl[t[i].kind]);
  }
}

// Must run inside the object's own event, since the current event number selects the record: event
// 290 is slot 1, record 7. Answers null when there is no slot, usable record or memory, and the
// caller then has no work to use.
tagOsoWork* InitOsoEventCommon() {
  const int32_t event = GetNowEventId();
  const int32_t slot = SlotOfEvent(event);
  if (slot < 0) return nullptr;
  const int32_t index = event - oso_event_info_tbl[slot].first;
  const tgaOsoTable* t = GetOsoTableTopAddress(slot);
  if (!t || index >= GetOsoTableRecordCount(slot) || RecordFault(t[index])) return nullptr;
  const tgaOsoTable r = t[index];  // the table may move while the work is allocated
  // A record's work kind need not match its object kind: the work is never smaller than the
  // behaviour's own fields.
  const uint32_t size = std::max(oso_wk_tbl[r.work_kind], OsoBehaviourWorkSize(oso_func_tbl[r.kind]));
  auto* w = static_cast<tagOsoWork*>(MallocNowEventWork(size, slot == 0 ? HMM_CS : HMM_BR));
  if (!w) return nullptr;
  // FillHead does not set every field, the flags for one, so the rest have to start at 0.
  std::memset(w, 0, size);
  // A record with kOsoInfoSelfPlaced keeps the table's own position and angles, and its world
  // matrix stays zero until its behaviour fills it.
  FillHead(w, r, uint32_t(slot), r.info != kOsoInfoSelfPlaced);
  return w;
}

// ---------------------------------------------------------------------------------------------
// 4. Quest and rendition objects
// ---------------------------------------------------------------------------------------------

tagOsoHamEntry oso_ham_tbl[kOsoHamCount];
// An entry's state is 0 when free, 1 when opened but not yet filled, and 2 once CtrlEntries has
// dealt with the running event.
tagOsoHamEntry oso_rend_tbl[kOsoRendCount];

namespace {

void OpenEntry(tagOsoHamEntry* tbl, int32_t first, int32_t count, int32_t event, int32_t func,
               const tgaOsoTable* record, const char* what) {
  if (event < first || event >= first + count || !record) {
    std::printf("%s: event %d is not one of its slots\n", what, event);
    return;
  }
  EventOpen(event, func);
  tagOsoHamEntry& e = tbl[event - first];
  // The record is copied, so the caller's own copy need not outlive the call.
  e.record = *record;
  e.state = 1;
  e.func = func;
  e.slot = s_ham_load_type;
}

// Opening and filling are separate steps, because the work can be filled only once the event is
// running. Until CheckEventOpen answers 2, an opened entry waits here from frame to frame.
void CtrlEntries(tagOsoHamEntry* tbl, int32_t first, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    tagOsoHamEntry& e = tbl[k];
    const int32_t event = first + k;
    const int32_t open = CheckEventOpen(event);
    if (e.state == 2) {
      if (open != 2) e.state = 0;
      continue;
    }
    if (e.state != 1) continue;
    if (open == 0) {  // closed before it ever ran
      e.state = 0;
      continue;
    }
    if (open != 2) continue;
    // Set before the checks, so an entry that cannot be filled is reported once and not on every
    // frame.
    e.state = 2;
    const uint32_t need = OsoBehaviourWorkSize(e.func);
    if (RecordFault(e.record) || GetEventWorkSize(event) < need) {
      std::printf("course objects: quest object %d cannot be filled (record or work)\n", event);
      continue;
    }
    // The common head comes first, since the behaviour's own start below works on a placed object.
    InitOsoHAMWork(event, &e.record, e.slot);
    void* w = GetEventWork(event);
    switch (e.func) {
      case 76: OsoDynamics_InitSub(static_cast<tagOsoDynamicsWork*>(w)); break;
      case 88: OsoPhysics_InitSub(static_cast<tagOsoPhysicsWork*>(w)); break;
      case 92:
        PlaceOsoHamStar(w);
        OsoStar_InitSub(w);
        break;
      default: break;
    }
  }
}

// Closes the events but leaves the entries alone; the next CtrlEntries pass sets them back to 0
// when it finds the events closed.
void FinishRange(int32_t first, int32_t count) {
  for (int32_t event = first; event < first + count; ++event)
    if (CheckEventOpen(event)) EventClose(event);
}

}  // namespace

void EventOpenOsoHam(int32_t event, int32_t func, tgaOsoTable* record) {
  OpenEntry(oso_ham_tbl, kOsoHamFirst, kOsoHamCount, event, func, record, "EventOpenOsoHam");
}

void EventOpenOsoRend(int32_t event, int32_t func, tgaOsoTable* record) {
  OpenEntry(oso_rend_tbl, kOsoRendFirst, kOsoRendCount, event, func, record, "EventOpenOsoRend");
}

// Fills a work that already exists, without clearing it or checking its size. CtrlEntries makes
// the size check before it calls this.
void InitOsoHAMWork(int32_t event, const tgaOsoTable* record, int32_t slot) {
  auto* w = static_cast<tagOsoWork*>(GetEventWork(event));
  if (!w || !record || RecordFault(*record)) return;
  FillHead(w, *record, uint32_t(slot), true);
  w->flags |= OSO_FLAG_VISIBLE;
}

// Answers the former value so that a caller can put it back after opening its objects.
int32_t SetHamLoadOsoType(int32_t type) {
  const int32_t old = s_ham_load_type;
  s_ham_load_type = type;
  return old;
}

int32_t GetHamLoadOsoType() { return s_ham_load_type; }

// Resets the bookkeeping and closes nothing; open events need OsoHamFinish.
void OsoHamInit() {
  for (tagOsoHamEntry& e : oso_ham_tbl) e = tagOsoHamEntry{};
  s_ham_load_type = 0;
}

void OsoRendInit() {
  for (tagOsoHamEntry& e : oso_rend_tbl) e = tagOsoHamEntry{};
}

void OsoHamCtrl() { CtrlEntries(oso_ham_tbl, kOsoHamFirst, kOsoHamCount); }
void OsoRendCtrl() { CtrlEntries(oso_rend_tbl, kOsoRendFirst, kOsoRendCount); }
void OsoHamFinish() { FinishRange(kOsoHamFirst, kOsoHamCount); }
void OsoRendFinish() { FinishRange(kOsoRendFirst, kOsoRendCount); }

// ---------------------------------------------------------------------------------------------
// 5. The manager, visibility and detail level
// ---------------------------------------------------------------------------------------------

void InitOsoManage() {
  OsoHamInit();
  OsoRendInit();
  s_coin_efx_wait = 0;
}

int32_t OsoGetCoinEfxWait() { return s_coin_efx_wait; }
void OsoSetCoinEfxWait(int32_t value) { s_coin_efx_wait = value; }

// The sphere must be in the space of the matrix loaded at the time, which OsoManage sets to the
// camera's view. The projected ball is written to out even when the answer is 0.
int32_t CheckDisp(const tgaEvWorkCamera* camera, const tagSphere* sphere, tagSphere* out) {
  tagSphere p;
  CalcBall3D2D(camera->proj_scale, sphere, &p);
  if (out) *out = p;
  const float radius = sphere->r;
  // Depth in front of the camera is -z. A ball at z -50 with radius 5 reaches from 45 to 55: it is
  // dropped when 55 is nearer than near_dist or 45 is beyond far_dist.
  if (radius - p.z < camera->near_dist) return 0;
  if (-p.z - radius > camera->far_dist) return 0;
  // Screen positions count from the centre. Adding or subtracting the projected radius keeps a
  // ball that still touches the edge.
  if (p.x + p.r < -400.0f || p.x - p.r > 400.0f) return 0;
  if (p.y + p.r < -240.0f || p.y - p.r > 240.0f) return 0;
  return 1;
}

int32_t CalcLod(const tgaEvWorkCamera* camera, const tagSphere* sphere) {
  tagSphere p;
  if (!CheckDisp(camera, sphere, &p)) return -1;
  // The level follows the projected area. A projected radius below about 9.9 gives 2, below about
  // 31.3 gives 1, and anything larger gives 0; -1 means out of view.
  const float a = p.r * p.r * kPrjPi / 307200.0f;
  if (a < 0.001f) return 2;
  if (a < 0.01f) return 1;
  return 0;
}

namespace {

void TestRange(int32_t first, int32_t count) {
  for (int32_t event = first; event < first + count; ++event) {
    if (CheckEventOpen(event) != 2) continue;
    auto* w = static_cast<tagOsoWork*>(GetEventWork(event));
    // A running event in the range may have no work, or one too small for the common head, so both
    // are checked before the fields are read.
    if (!w || GetEventWorkSize(event) < sizeof(tagOsoWork)) continue;
    const tagSphere s{w->pos.x, w->pos.y, w->pos.z, w->radius * w->scale};
    if (CheckDisp(&evwork_camera, &s, nullptr)) w->flags |= OSO_FLAG_VISIBLE;
    else w->flags &= ~OSO_FLAG_VISIBLE;
  }
}

}  // namespace

// Entries are filled before the visibility tests, so a quest object that starts this frame is
// tested in the same frame. Rendition objects are not tested here and keep the visible flag that
// InitOsoHAMWork gave them.
void OsoManage() {
  OsoHamCtrl();
  OsoRendCtrl();
  ++s_coin_efx_wait;
  mxPushLoadMatrix(&evwork_camera.view);
  for (const tagOsoEventInfo& e : oso_event_info_tbl) TestRange(e.first, e.count);
  TestRange(kOsoHamFirst, kOsoHamCount);
  mxPopMatrix();
}
