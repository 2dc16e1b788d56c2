// Road collision sets and the road queries over them.
//
//  1. prediction state and constants
//  2. slots
//  3. per-polygon accessors
//  4. ground lookup
//  5. cross-sections
//  6. neighbours
//  7. lanes
#include "car/coli.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "race/race.h"
#include "render/dx_matrix.h"

// ---------------------------------------------------------------------------------------------
// 1. Prediction state and constants
// ---------------------------------------------------------------------------------------------

int32_t ez_lct_Prediction_table[16];
// Ring cursor into the prediction table. It moves before the write, so it names the entry written
// last.
int32_t ez_lct_cnt;
// Result of the vote over the table: 1 makes GetYPositionProg start with slot 1, other values make
// it start with slot 0.
int32_t ez_lct_now;

namespace {

constexpr float kPi = 3.14159265358979f;

// 0 means no request has been made yet, 1 a request is pending, 3 the attempt is over. State 3
// covers failure as well as success, so whether the data can be used is decided by Loaded().
int32_t sel_coli_load_mode[kColiSlots];
TAG_fld_node* sel_coli_fld_node[kColiSlots];
uint8_t* sel_coli_header[kColiSlots];
// Owner of the block. The header pointer and the slot's own tables point inside it, so it stays
// locked from mounting until FreeCollision.
void** sel_coli_header_handle[kColiSlots];
const uint16_t* sel_coli_tbl[kColiSlots];
const uint16_t* sel_coli_list_tbl[kColiSlots];
const uint8_t* sel_coli_kind_tbl[kColiSlots];
const ColiPolygon* sel_coli_pol_tbl[kColiSlots];
const ColiNormals* sel_coli_nml_tbl[kColiSlots];
const uint8_t* sel_coli_flag_tbl[kColiSlots];
// Course length of each polygon. Road polygons come first in the set, and the searches rely on
// their lengths rising with the index, equal lengths lying side by side.
const uint16_t* sel_coli_leng_tbl[kColiSlots];
// For slots above 1 this is a borrowed copy of slot 1's pointer, not a table in the slot's own
// block.
const ColiRoadPaths* sel_coli_lane_origin[kColiSlots];
int32_t sel_coli_polygons[kColiSlots];
int32_t sel_coli_road_polygons[kColiSlots];
char sel_coli_name[kColiSlots][256];

bool ValidSlot(LoadColiType s) { return s >= 0 && s < kColiSlots; }
// The polygon table pointer doubles as the loaded flag: MountSlot sets it after its checks have
// passed and ClearTables resets it.
bool Loaded(LoadColiType s) { return ValidSlot(s) && sel_coli_pol_tbl[s] != nullptr; }
bool ValidPoly(LoadColiType s, int32_t p) { return Loaded(s) && p >= 0 && p < sel_coli_polygons[s]; }

// Loads the slot's display matrix onto a pushed stack; popped on leaving.
struct SlotFrame {
  explicit SlotFrame(LoadColiType slot) { mxPushLoadMatrix(GetAreaDispMatrix(slot)); }
  ~SlotFrame() { mxPopMatrix(); }
};

_D3DVECTOR3 V(const float* f) { return _D3DVECTOR3{f[0], f[1], f[2]}; }

// Copied bytewise, so the read does not depend on the alignment of the address.
uint32_t Word(const uint8_t* base, int i) {
  uint32_t w;
  std::memcpy(&w, base + 4 * i, 4);
  return w;
}

// Every offset, extent and index the queries follow, checked once against the block. Relocates
// the road-path table of slots 0 and 1 when all is well.
bool MountSlot(LoadColiType slot, uint8_t* base, uint32_t size) {
  BlockView v{base, size};
  if (size < kColiHeaderBytes) return false;
  const uint32_t n = Word(base, kColiHdrPolygons);
  const uint32_t road = Word(base, kColiHdrRoadPolygons);
  // Cell lists hold 16-bit polygon indices, so 65536 polygons, numbered 0 to 65535, are the most
  // that can be addressed. Road polygons are the leading part of the same array and cannot
  // outnumber it.
  if (n > 65536u || road > n) return false;
  const uint32_t grid = Word(base, kColiHdrGrid), lists = Word(base, kColiHdrLists),
                 kinds = Word(base, kColiHdrKinds), polys = Word(base, kColiHdrPolys),
                 nmls = Word(base, kColiHdrNormals), flags = Word(base, kColiHdrFlags),
                 lengs = Word(base, kColiHdrLengths), paths = Word(base, kColiHdrPaths);
  // Tables of 16-bit and 32-bit values must be aligned to them.
  if ((grid | lists | lengs) & 1u) return false;
  // A normals offset of 0 means the set has none; it passes this test and is sorted out further
  // down.
  if ((polys | nmls) & 3u) return false;
  if (!v.Contains(grid, kColiGridSide * kColiGridSide, 2)) return false;
  // The lists have no stored total, so just their start is tested here; the cell loop below proves
  // the extent of each list that a cell refers to.
  if (lists >= size || !v.Contains(kinds, n, 1) || !v.Contains(polys, n, sizeof(ColiPolygon)) ||
      !v.Contains(flags, n, 1) || !v.Contains(lengs, n, 2))
    return false;
  if (nmls != 0 && !v.Contains(nmls, n, sizeof(ColiNormals))) return false;
  const uint16_t* g = reinterpret_cast<const uint16_t*>(base + grid);
  const uint16_t* l = reinterpret_cast<const uint16_t*>(base + lists);
  const uint64_t list_words = (size - lists) / 2;
  if (list_words == 0) return false;
  // A cell holds the word position of its list: one count word, then that many polygon indices.
  // With 10 list words and a list at word 7, the count may be at most 10 - 7 - 1 = 2, using words
  // 8 and 9. Since this is proven here, GetRoadCond walks lists and indexes polygons without tests
  // of its own.
  for (int c = 0; c < kColiGridSide * kColiGridSide; ++c) {
    const uint64_t at = g[c];
    if (at >= list_words || l[at] > list_words - at - 1) return false;
    for (uint32_t k = 1; k <= l[at]; ++k)
      if (l[at + k] >= n) return false;
  }
  const ColiRoadPaths* table = nullptr;
  // An offset of 0xFFFFFFFF means no road paths. Slots above 1 skip these checks because they do
  // not use a table of their own.
  if (paths != 0xFFFFFFFFu && slot <= 1) {
    if ((paths & 3u) || !v.Contains(paths, 1, 4)) return false;
    int32_t count;
    std::memcpy(&count, base + paths, 4);
    if (count < 0 || !v.Contains(uint64_t(paths) + 4, uint32_t(count), 4)) return false;
    for (int32_t i = 0; i < count; ++i) {
      // Record offsets count from the start of the block, not from the path table. They have to be
      // checked before the relocation below, while they are still plain offsets.
      const uint32_t rec = Word(base + paths + 4, i);
      if ((rec & 3u) || !v.Contains(rec, 1, kRoadPathHeaderBytes)) return false;
      int32_t points;
      // The point count sits 48 bytes into the record header; the points follow directly after the
      // header.
      std::memcpy(&points, base + rec + 48, 4);
      if (points < 0 || !v.Contains(uint64_t(rec) + kRoadPathHeaderBytes, uint32_t(points), kRoadPathPointBytes))
        return false;
    }
    int32_t* first = reinterpret_cast<int32_t*>(base + paths + 4);
    if (count > 0 && !RelocateOffsetArray(base, size, first, uint32_t(count), kRoadPathHeaderBytes)) return false;
    table = reinterpret_cast<const ColiRoadPaths*>(base + paths);
  }
  // Nothing is stored in the slot before this point, so a block that fails a check leaves no
  // half-filled set of tables.
  sel_coli_tbl[slot] = g;
  sel_coli_list_tbl[slot] = l;
  sel_coli_kind_tbl[slot] = base + kinds;
  sel_coli_pol_tbl[slot] = reinterpret_cast<const ColiPolygon*>(base + polys);
  sel_coli_nml_tbl[slot] = nmls ? reinterpret_cast<const ColiNormals*>(base + nmls) : nullptr;
  sel_coli_flag_tbl[slot] = base + flags;
  sel_coli_leng_tbl[slot] = reinterpret_cast<const uint16_t*>(base + lengs);
  sel_coli_polygons[slot] = int32_t(n);
  sel_coli_road_polygons[slot] = int32_t(road);
  // A slot above 1 copies whatever slot 1 holds at this moment. Slot 1 must therefore be mounted
  // first, and stay mounted while the copy is in use; otherwise the slot simply gets null and has
  // no paths.
  if (paths == 0xFFFFFFFFu) sel_coli_lane_origin[slot] = nullptr;
  else if (slot <= 1) sel_coli_lane_origin[slot] = table;
  else sel_coli_lane_origin[slot] = sel_coli_lane_origin[1];
  return true;
}

// Makes the slot count as not loaded, so the accessors fall back to their defaults. The block
// handle and the load state are left alone; the callers deal with those.
void ClearTables(LoadColiType s) {
  sel_coli_tbl[s] = nullptr;
  sel_coli_list_tbl[s] = nullptr;
  sel_coli_kind_tbl[s] = nullptr;
  sel_coli_pol_tbl[s] = nullptr;
  sel_coli_nml_tbl[s] = nullptr;
  sel_coli_flag_tbl[s] = nullptr;
  sel_coli_leng_tbl[s] = nullptr;
  sel_coli_lane_origin[s] = nullptr;
  sel_coli_polygons[s] = 0;
  sel_coli_road_polygons[s] = 0;
}

// Clamped while still a double: a NaN or a coordinate past the int range has no int to become.
int CellIndex(double v) {
  const double d = v - kColiGridOrigin;
  // Written as a negated comparison so that NaN, for which every comparison is false, lands in
  // cell 0 together with coordinates below the grid.
  if (!(d >= 0.0)) return 0;
  if (d >= double(kColiGridSide) * kColiCellSize) return kColiGridSide - 1;
  // d is not negative here, so cutting off the fraction rounds down, and the result stays within 0
  // to kColiGridSide - 1.
  return int(d) / int(kColiCellSize);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Slots
// ---------------------------------------------------------------------------------------------

void InitLoadCollision(LoadColiType slot) {
  // Forgets the slot's pointers without releasing what they refer to. A slot that holds a block or
  // a pending request must go through FreeCollision, which releases both and then calls this.
  if (!ValidSlot(slot)) return;
  ClearTables(slot);
  sel_coli_header[slot] = nullptr;
  sel_coli_header_handle[slot] = nullptr;
  sel_coli_fld_node[slot] = nullptr;
  sel_coli_load_mode[slot] = 0;
  // Seeds the vote with this slot, so the prediction starts out unanimous instead of carrying over
  // answers from earlier data.
  for (int i = 0; i < 15; ++i) ez_lct_Prediction_table[i] = slot;
  ez_lct_now = slot;
  ez_lct_cnt = 0;
}

// Meant to be called repeatedly: it returns 1 while there is still work and 0 once the attempt is
// over. A 0 does not tell success from failure, since missing, unreadable and rejected files end
// the same way.
int32_t LoadCollision(const char* name, LoadColiType slot) {
  if (!ValidSlot(slot)) return 0;
  switch (sel_coli_load_mode[slot]) {
    case 0: {
      // No name means the slot is deliberately left empty; it goes straight to the finished state.
      if (!name) {
        sel_coli_load_mode[slot] = 3;
        return 0;
      }
      // snprintf returns the length it wanted, so 256 or more means the path was cut. With the 5
      // characters of "data/" and the closing zero, names of up to 250 characters fit.
      const int len = std::snprintf(sel_coli_name[slot], sizeof(sel_coli_name[slot]), "data/%s", name);
      if (len < 0 || len >= int(sizeof(sel_coli_name[slot]))) {
        std::printf("collision: file name \"%.32s...\" is too long\n", name);
        sel_coli_name[slot][0] = 0;
        sel_coli_load_mode[slot] = 3;
        return 0;
      }
      sel_coli_fld_node[slot] = FileLoadRequestOpen(sel_coli_name[slot], slot == 0 ? HMM_CS : HMM_BR);
      if (!sel_coli_fld_node[slot]) return 1;  // every loader node busy: ask again next frame
      sel_coli_load_mode[slot] = 1;
      return 1;
    }
    case 1: {
      if (!FileLoadRequestIsDone(sel_coli_fld_node[slot])) return 1;
      // Asked before the close below, which ends the request; after that the node is no longer
      // ours to query.
      const bool failed = FileLoadRequestIsFailed(sel_coli_fld_node[slot]);
      void* addr = nullptr;
      uint32_t size = 0;
      FileLoadRequestCloseGetBufAddr(sel_coli_fld_node[slot], &addr, &size, &sel_coli_header_handle[slot]);
      sel_coli_fld_node[slot] = nullptr;
      // Set ahead of the checks, so that each way out of this case leaves the slot finished and a
      // bad file is not requested again.
      sel_coli_load_mode[slot] = 3;
      if (failed || !sel_coli_header_handle[slot] || !addr) {
        std::printf("collision: \"%s\" cannot be read\n", sel_coli_name[slot]);
        // The block has not been locked yet on this path, so it is freed without an unlock.
        if (sel_coli_header_handle[slot]) hmmFreeH(&sel_coli_header_handle[slot]);
        return 0;
      }
      // The queries reach the tables by address: the block must not move.
      hmmLockH(sel_coli_header_handle[slot]);
      // The handle is followed after the lock, so this is the address the block will keep.
      uint8_t* base = static_cast<uint8_t*>(*sel_coli_header_handle[slot]);
      if (!MountSlot(slot, base, size)) {
        std::printf("collision: \"%s\" is broken\n", sel_coli_name[slot]);
        ClearTables(slot);
        hmmUnlockH(sel_coli_header_handle[slot]);
        hmmFreeH(&sel_coli_header_handle[slot]);
        return 0;
      }
      sel_coli_header[slot] = base;
      return 0;
    }
    // State 3 stays put: further calls do nothing until InitLoadCollision or FreeCollision returns
    // the slot to state 0.
    default:
      return 0;
  }
}

void FreeCollision(LoadColiType slot) {
  if (!ValidSlot(slot)) return;
  // A request still under way has not delivered a block yet, so it is cancelled rather than freed.
  if (sel_coli_fld_node[slot]) FileLoadRequestCancel(sel_coli_fld_node[slot]);
  if (sel_coli_header_handle[slot]) {
    hmmUnlockH(sel_coli_header_handle[slot]);
    hmmFreeH(&sel_coli_header_handle[slot]);
  }
  // Besides emptying the slot, this restarts the slot prediction with this slot as the first
  // guess.
  InitLoadCollision(slot);
}

int32_t GetCollisionLoadState(LoadColiType slot) { return ValidSlot(slot) ? sel_coli_load_mode[slot] : 0; }

// ---------------------------------------------------------------------------------------------
// 3. Per-polygon accessors
// ---------------------------------------------------------------------------------------------

int32_t CalcCollisionArea(float x, float z) { return CellIndex(double(z)) * kColiGridSide + CellIndex(double(x)); }

// The last road polygon stands for the largest length, which holds because lengths rise with the
// index.
int32_t GetMaxCsLen(LoadColiType slot) {
  if (!Loaded(slot) || sel_coli_road_polygons[slot] <= 0) return 0;
  return sel_coli_leng_tbl[slot][sel_coli_road_polygons[slot] - 1];
}
// This is the last valid index, not a count: a loaded set without road polygons gives -1, a slot
// that is not loaded gives 0.
int32_t GetMaxRoadPnum(LoadColiType slot) { return Loaded(slot) ? sel_coli_road_polygons[slot] - 1 : 0; }
int32_t GetMaxPnum(LoadColiType slot) { return Loaded(slot) ? sel_coli_polygons[slot] - 1 : 0; }

const ColiPolygon* GetPolfm(LoadColiType slot, int32_t pnum) {
  return ValidPoly(slot, pnum) ? &sel_coli_pol_tbl[slot][pnum] : nullptr;
}
uint16_t GetCourseExtFlag(LoadColiType slot, int32_t pnum) {
  return ValidPoly(slot, pnum) ? sel_coli_pol_tbl[slot][pnum].attr : 0;
}
uint8_t GetColiWallBits(LoadColiType slot, int32_t pnum) {
  return ValidPoly(slot, pnum) ? sel_coli_flag_tbl[slot][pnum] : 0;
}
uint16_t GetCourseLength(LoadColiType slot, int32_t pnum) {
  return ValidPoly(slot, pnum) ? sel_coli_leng_tbl[slot][pnum] : 0;
}
// The kind becomes a bit so that callers can test groups of kinds at once: kind 5 gives 0x20. The
// & 31 keeps the shift within 32 bits. An invalid polygon gives 1, the bit of kind 0, which is
// also what Miss reports.
uint32_t GetColiKindMask(LoadColiType slot, int32_t pnum) {
  return ValidPoly(slot, pnum) ? 1u << (sel_coli_kind_tbl[slot][pnum] & 31) : 1u;
}

// Outputs may be null. An invalid polygon yields a rate of 1.0 for the corners asked for.
void get_light_rate(int32_t pnum, LoadColiType slot, float* l0, float* l1, float* l2, float* l3) {
  float* out[4] = {l0, l1, l2, l3};
  const ColiPolygon* p = GetPolfm(slot, pnum);
  for (int i = 0; i < 4; ++i)
    if (out[i]) *out[i] = p ? p->light[i] : 1.0f;
}

// Gives the corners after the slot's display matrix. Null outputs are skipped, and an invalid
// polygon leaves the outputs as they were.
void CopColiPoint(int32_t pnum, LoadColiType slot, _D3DVECTOR3* p0, _D3DVECTOR3* p1, _D3DVECTOR3* p2,
                  _D3DVECTOR3* p3) {
  const ColiPolygon* p = GetPolfm(slot, pnum);
  if (!p) return;
  SlotFrame frame(slot);
  _D3DVECTOR3* out[4] = {p0, p1, p2, p3};
  for (int i = 0; i < 4; ++i) {
    if (!out[i]) continue;
    const _D3DVECTOR3 v = V(p->p[i]);
    mxCalcPoint(out[i], &v);
  }
}

void CopColiNormal(int32_t pnum, LoadColiType slot, _D3DVECTOR3* n0, _D3DVECTOR3* n1, _D3DVECTOR3* n2,
                   _D3DVECTOR3* n3) {
  if (!ValidPoly(slot, pnum)) return;
  SlotFrame frame(slot);
  _D3DVECTOR3* out[4] = {n0, n1, n2, n3};
  for (int i = 0; i < 4; ++i) {
    if (!out[i]) continue;
    // A set without normals uses straight up in the slot's own frame, which is then turned by the
    // matrix like a stored normal.
    const _D3DVECTOR3 v = sel_coli_nml_tbl[slot] ? V(sel_coli_nml_tbl[slot][pnum].n[i]) : _D3DVECTOR3{0, 1, 0};
    mxCalcVector(out[i], &v);
  }
}

void GetPolNormal(int32_t pnum, LoadColiType slot, _D3DVECTOR3* out) {
  if (!out) return;
  if (!ValidPoly(slot, pnum) || !sel_coli_nml_tbl[slot]) {
    *out = _D3DVECTOR3{0.0f, 1.0f, 0.0f};
    return;
  }
  const ColiNormals& n = sel_coli_nml_tbl[slot][pnum];
  // The four corner normals are summed without dividing by 4, since scaling to unit length removes
  // that factor anyway.
  _D3DVECTOR3 s{0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    s.x += n.n[i][0];
    s.y += n.n[i][1];
    s.z += n.n[i][2];
  }
  const float len = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
  // Normals that cancel out give a zero sum, which has no direction and cannot be divided by its
  // length, so up is used.
  if (len > 0.0f) s = _D3DVECTOR3{s.x / len, s.y / len, s.z / len};
  else s = _D3DVECTOR3{0.0f, 1.0f, 0.0f};
  SlotFrame frame(slot);
  mxCalcVector(out, &s);
}

// Angles here are 16-bit, 32768 being half a turn. The result is the polygon's stored direction
// plus the heading of its slot.
int16_t CopGetOfsDir(int32_t pnum, LoadColiType slot) {
  const ColiPolygon* p = GetPolfm(slot, pnum);
  if (!p) return 0;
  _D3DVECTOR3 w;
  {
    SlotFrame frame(slot);
    const _D3DVECTOR3 fwd{0.0f, 0.0f, -1.0f};
    mxCalcVector(&w, &fwd);
  }
  // The slot's heading is read from where its matrix sends (0, 0, -1). Left unturned, that gives
  // atan2(0, 1) = 0; turned to (-1, 0, 0), it gives atan2(1, 0), a quarter turn or 16384.
  const int32_t a = int32_t(std::atan2(-w.x, -w.z) * 32768.0f / kPi);
  // Added unsigned so that the sum wraps round the circle: 30000 + 16384 = 46384 comes out as
  // -19152, the same angle.
  return int16_t(uint16_t(uint32_t(p->dir) + uint32_t(a)));
}

const ColiRoadPaths* GetRoadPaths(LoadColiType slot) { return Loaded(slot) ? sel_coli_lane_origin[slot] : nullptr; }

namespace {
// Linear search; the first record with the id wins. Null covers an unloaded slot, a slot without
// paths and an unknown id.
const RoadPathRecord* FindPath(LoadColiType slot, RoadPathID id) {
  const ColiRoadPaths* t = GetRoadPaths(slot);
  if (!t) return nullptr;
  for (int32_t i = 0; i < t->count; ++i) {
    const RoadPathRecord* r = t->rec[i].Get();
    if (r && r->id == id) return r;
  }
  return nullptr;
}

// The index has two meanings. When the slot has the path, it is a point of that path; otherwise,
// on slot 0, it is taken as a course length and the centre of that cross-section stands in for the
// point.
int32_t LaneOrigin(_D3DVECTOR3* out, LoadColiType slot, RoadPathID path, int32_t index, bool world) {
  const RoadPathRecord* r = FindPath(slot, path);
  if (r) {
    if (index < 0 || index >= r->count) return 0;
    float pt[4];
    // Points lie packed behind the record header. Four floats are copied, of which the first three
    // are the position.
    std::memcpy(pt, reinterpret_cast<const uint8_t*>(r) + kRoadPathHeaderBytes + index * kRoadPathPointBytes,
                sizeof(pt));
    const _D3DVECTOR3 v{pt[0], pt[1], pt[2]};
    if (!world) {
      *out = v;
    } else {
      SlotFrame frame(slot);
      mxCalcPoint(out, &v);
    }
    return 1;
  }
  if (slot != 0) return 0;
  CS_ROAD_INFO info;
  // The zeroed place selects road 0, so the fallback reads the cross-sections of slot 0.
  OnRoadPlace place{};
  place.cslen = int16_t(index);
  const int32_t found = world ? GetCsRoadInfoByCsLen(&info, &place, -1) : GetLocalCsRoadInfoByCsLen(&info, &place, -1);
  if (found) *out = V(info.centre);
  return 1;
}
}  // namespace

const RoadPathRecord* GetRoadPathInfo(const OnRoadPlace* place) {
  if (!place || !ValidSlot(LoadColiType(place->road))) return nullptr;
  return FindPath(LoadColiType(place->road), place->path_id);
}

int32_t GetLaneOriginByPathPointIndex(_D3DVECTOR3* out, LoadColiType slot, RoadPathID path, int32_t index) {
  return out ? LaneOrigin(out, slot, path, index, true) : 0;
}
int32_t GetLocalLaneOriginByPathPointIndex(_D3DVECTOR3* out, LoadColiType slot, RoadPathID path,
                                           int32_t index) {
  return out ? LaneOrigin(out, slot, path, index, false) : 0;
}

// ---------------------------------------------------------------------------------------------
// 4. Ground lookup
// ---------------------------------------------------------------------------------------------

void Update_EasyLctPredictionTable(int32_t slot) {
  // The mask wraps the cursor from 15 back to 0, so the oldest answer is overwritten.
  ez_lct_cnt = (ez_lct_cnt + 1) & 15;
  ez_lct_Prediction_table[ez_lct_cnt] = slot;
  int count = 0;
  // Slots 2 and 3 count as well, so the vote is between slot 0 and the others. At least 8 of the
  // 15 entries must be non-zero to give 1. Starting from an all-zero table with the cursor at 0,
  // the eighth answer from slot 1 in a row turns the prediction, while a single stray answer does
  // not.
  for (int i = 0; i < 15; ++i) count += ez_lct_Prediction_table[i] != 0;
  ez_lct_now = count >= 8 ? 1 : 0;
}

namespace {

// Looks at the polygon from above and demands that the point lie on the inner side of each edge,
// which needs convex polygons with one fixed winding. For an edge from (0, 0) to (1, 0) in x and
// z, z = -1 gives 0 > -1 and is outside, z = 1 is inside. The strict comparison keeps points on an
// edge, so a point on a shared edge is in both neighbours and no gap opens between them.
bool Contains(const ColiPolygon& p, float x, float z) {
  const int corners = (p.attr & kColiAttrTriangle) ? 3 : 4;
  for (int i = 0; i < corners; ++i) {
    const float* a = p.p[i];
    const float* b = p.p[(i + 1) % corners];
    if ((b[2] - a[2]) * (x - a[0]) > (b[0] - a[0]) * (z - a[2])) return false;
  }
  return true;
}

// Height of the plane through corner a and normal (b - a) x (c - a); none when the plane is
// (nearly) vertical.
bool PlaneHeight(const float* a, const float* b, const float* c, float x, float z, float* y) {
  const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
  const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
  const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  // The normal is not scaled to unit length, so ny is twice the triangle's area seen from above;
  // very small triangles are refused too. As an example, a = (0, 0, 0), b = (2, 1, 0), c = (0, 0,
  // 2) give nx = 2, ny = -4, nz = 0, and at x = 1 the height is 0 - 2 / -4 = 0.5.
  if (std::fabs(ny) < 1e-6f) return false;
  *y = a[1] - ((x - a[0]) * nx + (z - a[2]) * nz) / ny;
  return true;
}

// Declared ahead of its definition because the smooth modes below need it, while it depends on the
// neighbour queries of section 6.
float SmoothHeight(LoadColiType slot, int32_t pnum, float x, float z);

// The polygon test over one cell list: best polygon and its height, or -1.
int32_t GetRoadCond(int32_t mode, LoadColiType slot, float x, float z, float ref, float* height) {
  const uint16_t* list = sel_coli_list_tbl[slot] + sel_coli_tbl[slot][CalcCollisionArea(x, z)];
  const int n = list[0];
  int32_t best = -1;
  // The largest float, so the first polygon that contains the point beats it.
  float best_y = 3.4028235e38f;
  for (int k = 1; k <= n; ++k) {
    const int32_t pn = list[k];
    const ColiPolygon& p = sel_coli_pol_tbl[slot][pn];
    if (!Contains(p, x, z)) continue;
    float y;
    if (mode == kYPosPlane) {
      const float* c0 = p.p[0];
      const float* c1 = p.p[1];
      const float* c2 = p.p[2];
      // Split along the diagonal 0-2: the triangle on the point's side of it (a point on corner 1's
      // side gives a negative cross product).
      if ((p.attr & kColiAttrDiagonal) && (c2[0] - c0[0]) * (z - c0[2]) - (c2[2] - c0[2]) * (x - c0[0]) > 0) {
        // With corner 0 at (0, 0) and corner 2 at (2, 2) in x and z, the point (0, 2) gives 2 * 2
        // - 2 * 0 = 4, so the triangle 0, 2, 3 is used.
        c1 = p.p[2];
        c2 = p.p[3];
      }
      if (!PlaneHeight(c0, c1, c2, x, z, &y)) continue;
    } else if (mode == kYPosSmooth || mode == kYPosSmooth2) {
      y = SmoothHeight(slot, pn, x, z);
    } else {
      // Remaining modes treat the polygon as flat at the height of its first corner.
      y = p.p[0][1];
    }
    // Such a polygon ends the search however far it is from the reference height, so the order of
    // the cell list matters.
    if (p.attr & kColiAttrTakeAtOnce) {
      *height = y;
      return pn;
    }
    // Where roads cross above each other, the surface nearest to the reference height wins: from
    // 1, a road at 0 beats a bridge at 6. On a tie the earlier polygon in the list stays.
    if (std::fabs(y - ref) < std::fabs(best_y - ref)) {
      best = pn;
      best_y = y;
    }
  }
  *height = best_y;
  return best;
}

// Tries one slot: the polygon found (or -1) and the local height.
int32_t TrySlot(int32_t mode, LoadColiType slot, const _D3DVECTOR3* pos, _D3DVECTOR3* local, float* y) {
  if (!Loaded(slot)) return -1;
  // Overwrites the top of the matrix stack without saving it; LookupIn has pushed a copy for that
  // purpose.
  mxLoadMatrix(GetAreaDispMatrix(slot));
  mxCalcInvertPoint(local, pos);
  // The point's own height, brought into the slot's frame, is the reference for choosing between
  // stacked surfaces.
  return GetRoadCond(mode, slot, local->x, local->z, local->y, y);
}

void Answer(LoadColiType slot, int32_t found, _D3DVECTOR3 local, float y, _D3DVECTOR3* pos, int32_t* pnum,
            int32_t* road_pnum, uint32_t* mask) {
  // Hits alone feed the prediction; a miss leaves the vote as it is.
  Update_EasyLctPredictionTable(slot);
  const uint32_t m = GetColiKindMask(slot, found);
  if (pnum) *pnum = found;
  if (mask) *mask = m;
  // Written for road kinds and otherwise left alone, so a caller who keeps the variable between
  // calls retains the last road polygon, also through a miss.
  if (road_pnum && (m & kColiRoadKindMask)) *road_pnum = found;
  local.y = y;
  _D3DVECTOR3 w;
  mxLoadMatrix(GetAreaDispMatrix(slot));
  mxCalcPoint(&w, &local);
  // The height goes back through the display matrix, but x and z of the caller's position are not
  // touched.
  pos->y = w.y;
}

void Miss(_D3DVECTOR3* pos, int32_t* pnum, uint32_t* mask) {
  pos->y = -0.1f;
  if (pnum) *pnum = -1;
  if (mask) *mask = 1;
}

}  // namespace

namespace {
// Tries the two slots in turn; the slot that answered, or -1 after writing the miss.
int32_t LookupIn(int32_t mode, const LoadColiType (&slots)[2], _D3DVECTOR3* pos, int32_t* pnum, int32_t* road_pnum,
                 uint32_t* mask) {
  // One push serves both tries and the answer, which load their matrices over it; both ways out
  // have to pop it.
  mxPushMatrix();
  for (LoadColiType s : slots) {
    _D3DVECTOR3 local;
    float y;
    const int32_t found = TrySlot(mode, s, pos, &local, &y);
    if (found >= 0) {
      Answer(s, found, local, y, pos, pnum, road_pnum, mask);
      mxPopMatrix();
      return s;
    }
  }
  Miss(pos, pnum, mask);
  mxPopMatrix();
  return -1;
}
}  // namespace

// pos->y is input and output: the reference height on entry, the ground height afterwards. The
// slot order affects which set answers where two overlap, and saves a search when the prediction
// is right.
int32_t GetYPositionProg(int32_t mode, _D3DVECTOR3* pos, int32_t* pnum, int32_t* road_pnum, uint32_t* mask) {
  if (!pos) return 0;
  const LoadColiType first = ez_lct_now == 1 ? 1 : 0;
  const LoadColiType slots[2] = {first, 1 - first};
  const int32_t s = LookupIn(mode, slots, pos, pnum, road_pnum, mask);
  // After a miss the second slot is returned, so the return value alone does not prove a hit; a
  // polygon number of -1 does show the miss.
  return s >= 0 ? s : slots[1];
}

int32_t GetYPositionProg_BK(int32_t mode, _D3DVECTOR3* pos, int32_t* pnum, int32_t* road_pnum,
                            uint32_t* mask) {
  if (!pos) return 0;
  const int32_t fork = GetBranchRecord(GetNowStageLevel(GetNowStageNum(9)));
  // The special slots are tried when the prediction is off slot 0, the game mode is 3 and the
  // branch record is not 2. In other cases this is the plain lookup.
  if (ez_lct_now == 0 || fork == 2 || GetGameMode() != 3) return GetYPositionProg(mode, pos, pnum, road_pnum, mask);
  // Slot 3 or 2 goes first, depending on the branch record, with slot 0 as the fallback. A hit in
  // 2 or 3 counts as non-zero in the vote and so keeps this route chosen.
  const LoadColiType slots[2] = {fork == 1 ? 3 : 2, 0};
  const int32_t s = LookupIn(mode, slots, pos, pnum, road_pnum, mask);
  return s >= 0 ? s : 0;
}

float GetBelowYpos(const _D3DVECTOR3* pos) {
  // Works on a copy, so the caller's position keeps its height. A miss returns the -0.1 that Miss
  // writes.
  _D3DVECTOR3 p = *pos;
  GetYPositionProg(kYPosPlane, &p, nullptr, nullptr, nullptr);
  return p.y;
}

int32_t GetPolyNumByPos(const _D3DVECTOR3* pos) {
  _D3DVECTOR3 p = *pos;
  int32_t pn = -1;
  GetYPositionProg(kYPosPlane, &p, &pn, nullptr, nullptr);
  return pn;
}

int32_t GetCsLenByPos(const _D3DVECTOR3* pos) {
  _D3DVECTOR3 p = *pos;
  int32_t pn = -1;
  // A polygon number means something just within its own slot, so the returned slot must go with
  // it. After a miss pn is -1 and the length comes out as 0.
  const int32_t slot = GetYPositionProg(kYPosPlane, &p, &pn, nullptr, nullptr);
  return GetCourseLength(slot, pn);
}

// ---------------------------------------------------------------------------------------------
// 5. Cross-sections
// ---------------------------------------------------------------------------------------------

namespace {

// Finds the run of road polygons with course length c. A valid hint starts a step-by-step search
// up or down from that polygon, cheap when the caller moves along the road; without one the search
// jumps from index c.
int32_t CourseRule(LoadColiType s, int32_t c, int32_t h, int32_t* first, int32_t* last) {
  const int32_t n = sel_coli_road_polygons[s];
  const uint16_t* L = sel_coli_leng_tbl[s];
  if (n <= 0 || c < 0) return 0;
  int32_t f, l;
  if (h >= 0 && h < n) {
    if (L[h] == c) {
      f = l = h;
    } else if (L[h] < c) {
      int32_t j = h + 1;
      while (j < n && L[j] != c) ++j;
      if (j >= n) return 0;
      f = l = j;
    } else {
      int32_t j = h;
      while (j >= 0 && L[j] != c) --j;
      if (j < 0) return 0;
      f = l = j;
    }
  } else {
    // Lengths rise by at most one per polygon, so at least c - L[j] more polygons must follow
    // before c is reached and the jump cannot pass its start. With lengths 0,0,1,1,2,2,3,3 and c =
    // 3, j goes 3, 5, 6 and stops at the first 3.
    int32_t j = c;
    // Stops at the last road polygon: a course length past the set's largest finds nothing.
    while (j < n && L[j] < c) j += c - L[j];
    if (j >= n || L[j] != c) return 0;
    // The search may have landed in the middle of a row; the loops below widen it to both ends, so
    // one hit at 7 in the example becomes 6 to 7, a count of 2.
    f = l = j;
  }
  while (f > 0 && L[f - 1] == c) --f;
  while (l + 1 < n && L[l + 1] == c) ++l;
  *first = f;
  *last = l;
  return l - f + 1;
}

int32_t BranchRule(LoadColiType s, int32_t c, RoadPathID path, int32_t* first, int32_t* last) {
  const int32_t n = sel_coli_road_polygons[s];
  const uint16_t* L = sel_coli_leng_tbl[s];
  const ColiPolygon* P = sel_coli_pol_tbl[s];
  // For these two path ids, marked runs of polygons are passed over; other ids see the whole set.
  const bool skip = path == 101 || path == 103;
  // Skips a run of the other path starting at j: the index of the polygon that ends it.
  auto skip_run = [&](int32_t j) {
    if (!skip || !(P[j].attr & kColiAttrRunStart)) return j;
    while (j < n && !(P[j].attr & kColiAttrRunEnd)) ++j;
    // The polygon that carries the end mark is returned, not the one behind it, so it is still
    // compared with c like an ordinary polygon.
    return j;
  };
  // Scans from the first polygon because a run can be recognised just by meeting its start mark;
  // jumping in as CourseRule does could land inside one. That is why no hint is taken.
  int32_t j = 0;
  for (;;) {
    if (j >= n) return 0;
    j = skip_run(j);
    if (j >= n) return 0;
    if (L[j] == c) break;
    ++j;
  }
  const int32_t f = j;
  int32_t l = j;
  // Extends the row while the length stays c, again passing over marked runs.
  for (int32_t k = j + 1; k < n;) {
    k = skip_run(k);
    if (k >= n || L[k] != c) break;
    l = k;
    ++k;
  }
  *first = f;
  *last = l;
  return l - f + 1;
}

}  // namespace

// Common entry of the row searches: slot 0 uses CourseRule with the hint, the others BranchRule
// with the path id. Returns the polygon count, or 0 with first and last left unwritten. A hint of
// -1 means none.
int32_t GetColiPnumByCsLen(int32_t* first, int32_t* last, const OnRoadPlace* place, int32_t hint) {
  int32_t f = 0, l = 0;
  int32_t count = 0;
  if (place && Loaded(LoadColiType(place->road))) {
    const LoadColiType s = LoadColiType(place->road);
    count = s == 0 ? CourseRule(s, place->cslen, hint, &f, &l) : BranchRule(s, place->cslen, place->path_id, &f, &l);
  }
  if (count > 0) {
    if (first) *first = f;
    if (last) *last = l;
  }
  return count;
}

int32_t GetColiSquareRowByCsLen(float* out12, const OnRoadPlace* place, int32_t* hint) {
  int32_t f, l;
  if (!GetColiPnumByCsLen(&f, &l, place, hint ? *hint : -1)) return 0;
  // The successful search above implies a place and a loaded slot, so the table is used without
  // another test.
  const ColiPolygon* P = sel_coli_pol_tbl[place->road];
  // A row runs from left to right: its left corners come from the first polygon, its right ones
  // from the last. The order is front left, front right, back right, back left, in the slot's own
  // coordinates.
  std::memcpy(out12 + 0, P[f].p[0], 12);
  std::memcpy(out12 + 3, P[l].p[1], 12);
  std::memcpy(out12 + 6, P[l].p[2], 12);
  std::memcpy(out12 + 9, P[f].p[3], 12);
  // Handing back the row's first polygon lets the next call start its search nearby.
  if (hint) *hint = f;
  return 1;
}

namespace {
using vec::Dist;

int32_t CsRoadInfo(CS_ROAD_INFO* info, OnRoadPlace* place, int32_t hint, bool world) {
  if (!info) return 0;
  // Cleared before the search, so a failed call still leaves a defined centre.
  info->centre[0] = info->centre[1] = info->centre[2] = 0.0f;
  int32_t f, l;
  if (!GetColiPnumByCsLen(&f, &l, place, hint)) return 0;
  const LoadColiType s = LoadColiType(place->road);
  const ColiPolygon* P = sel_coli_pol_tbl[s];
  info->first_polygon = f;
  info->last_polygon = l;
  // Ordered to match dst below, where back left comes before back right, unlike the corner order
  // of a polygon.
  const float* src[4] = {P[f].p[0], P[l].p[1], P[f].p[3], P[l].p[2]};
  float* dst[4] = {info->front_left, info->front_right, info->back_left, info->back_right};
  if (world) {
    SlotFrame frame(s);
    for (int i = 0; i < 4; ++i) {
      const _D3DVECTOR3 v = V(src[i]);
      _D3DVECTOR3 w;
      mxCalcPoint(&w, &v);
      dst[i][0] = w.x;
      dst[i][1] = w.y;
      dst[i][2] = w.z;
    }
  } else {
    for (int i = 0; i < 4; ++i) std::memcpy(dst[i], src[i], 12);
  }
  for (int a = 0; a < 3; ++a)
    info->centre[a] = (dst[0][a] + dst[1][a] + dst[2][a] + dst[3][a]) * 0.25f;
  // Measured along the back edge of the row; the lane counts are derived from it.
  info->width = Dist(info->back_left, info->back_right);
  // Direction and normal depend on the slot's matrix and are filled in for world queries; a local
  // query leaves both unset.
  if (world) {
    // From the 16-bit angle to radians: 16384 becomes half of pi.
    info->direction = float(CopGetOfsDir(f, s)) * kPi / 32768.0f;
    _D3DVECTOR3 n;
    GetPolNormal(f, s, &n);
    info->normal[0] = n.x;
    info->normal[1] = n.y;
    info->normal[2] = n.z;
  }
  return 1;
}
}  // namespace

int32_t GetCsRoadInfoByCsLen(CS_ROAD_INFO* info, OnRoadPlace* place, int32_t hint) {
  return CsRoadInfo(info, place, hint, true);
}
int32_t GetLocalCsRoadInfoByCsLen(CS_ROAD_INFO* info, OnRoadPlace* place, int32_t hint) {
  return CsRoadInfo(info, place, hint, false);
}

// ---------------------------------------------------------------------------------------------
// 6. Neighbours
// ---------------------------------------------------------------------------------------------

namespace {
// Neighbouring polygons need not share exact corners; a gap of up to half a unit still counts as
// joined.
bool Near(const float* a, const float* b) { return Dist(a, b) <= 0.5f; }

int32_t RowCount(LoadColiType s, int32_t c, int32_t hint) {
  OnRoadPlace place{};
  place.road = uint32_t(s);
  place.cslen = int16_t(c);
  int32_t f, l;
  return GetColiPnumByCsLen(&f, &l, &place, hint);
}

int32_t Neighbour(int32_t* out, int32_t pnum, LoadColiType slot, int dir) {
  // Preset to the polygon itself, so on failure the caller gets where it already was instead of an
  // undefined number.
  if (out) *out = pnum;
  if (slot == 1 || !ValidPoly(slot, pnum)) return 0;
  const int32_t c = sel_coli_leng_tbl[slot][pnum];
  const uint32_t m = GetColiKindMask(slot, pnum);
  const ColiPolygon* P = sel_coli_pol_tbl[slot];
  int32_t cand = -1;
  if (dir == 0 || dir == 1) {  // forward, back
    const int32_t step = dir == 0 ? 1 : -1;
    if (dir == 0 && c >= GetMaxCsLen(slot)) return 0;
    if (dir == 1 && c <= 0) return 0;
    if (m & kColiRoadKindMask) {
      const int32_t k = RowCount(slot, c, pnum);
      // Stepping by whole rows keeps the column, which works if both rows have the same number of
      // polygons. In rows of two, polygon 5 in row 4 to 5 leads forward to 7 in row 6 to 7.
      if (k == 0 || RowCount(slot, c + step, pnum) != k) return 0;
      cand = pnum + step * k;
    } else if (m & kColiChainKindMask) {
      // Chain kinds have one polygon per course length, so the neighbour is the next index,
      // provided its length also differs by exactly one.
      if (dir == 0 && pnum >= GetMaxPnum(slot)) return 0;
      if (dir == 1 && pnum == 0) return 0;
      cand = pnum + step;
      if (sel_coli_leng_tbl[slot][cand] != c + step) return 0;
    } else {
      return 0;
    }
    if (!ValidPoly(slot, cand)) return 0;
    const ColiPolygon& q = P[cand];
    const ColiPolygon& p = P[pnum];
    // Index arithmetic alone could join polygons that are not connected. Going forward, the
    // candidate's back corners 3 and 2 must meet this polygon's front corners 0 and 1; going back
    // it is the other way round.
    const bool ok = dir == 0 ? Near(q.p[3], p.p[0]) && Near(q.p[2], p.p[1]) : Near(q.p[0], p.p[3]) && Near(q.p[1], p.p[2]);
    if (!ok) return 0;
  } else {
    if (!(m & kColiRoadKindMask)) return 0;
    OnRoadPlace place{};
    place.road = uint32_t(slot);
    place.cslen = int16_t(c);
    int32_t f, l;
    if (GetColiPnumByCsLen(&f, &l, &place, pnum) <= 1) return 0;
    // The first polygon of a row has nothing to its left and the last nothing to its right, since
    // indices grow from left to right.
    if (dir == 2 && pnum == f) return 0;
    if (dir == 3 && pnum == l) return 0;
    cand = dir == 2 ? pnum - 1 : pnum + 1;
  }
  if (out) *out = cand;
  return 1;
}
}  // namespace

int32_t ColiGetForwardPolygonNumber(int32_t* out, int32_t pnum, LoadColiType slot) { return Neighbour(out, pnum, slot, 0); }
int32_t ColiGetBackPolygonNumber(int32_t* out, int32_t pnum, LoadColiType slot) { return Neighbour(out, pnum, slot, 1); }
int32_t ColiGetLeftPolygonNumber(int32_t* out, int32_t pnum, LoadColiType slot) { return Neighbour(out, pnum, slot, 2); }
int32_t ColiGetRightPolygonNumber(int32_t* out, int32_t pnum, LoadColiType slot) { return Neighbour(out, pnum, slot, 3); }

// ---------------------------------------------------------------------------------------------
// 7. Lanes
// ---------------------------------------------------------------------------------------------

namespace {
// Widths come from the set's corners: one past the int range truncates as the processor does.
int32_t LaneCount(float width) { return Float2Long(0.25f * width + 0.0005f); }
// The zeroed place means road 0, so the lane functions work on slot 0, in its own coordinates.
bool LocalRow(CS_ROAD_INFO* info, int32_t cslen, int32_t hint) {
  OnRoadPlace place{};
  place.cslen = int16_t(cslen);
  return GetLocalCsRoadInfoByCsLen(info, &place, hint) != 0;
}
}  // namespace

int32_t GetLaneNumByCsLen(int32_t cslen) {
  CS_ROAD_INFO info;
  if (!LocalRow(&info, cslen, -1)) return 0;
  // A lane is 4 units wide and part lanes are dropped: a width of 10 gives 2. The small addition
  // keeps rounding from losing a lane: 11.999 gives 2.99975 + 0.0005 and so 3.
  return LaneCount(info.width);
}

void GetPosByCsLenAndLane(_D3DVECTOR3* out, int32_t cslen, int32_t lane) {
  CS_ROAD_INFO info;
  if (!out || !LocalRow(&info, cslen, -1)) return;
  const int32_t w = Float2Long(info.width + 0.0005f);
  // A road narrower than one unit has no lanes to place a point on.
  const float t = w >= 1 ? 4.0f * float(lane) / float(w) : 0.0f;
  // Edge points halfway between the front and back of the row.
  float left[3], right[3];
  for (int a = 0; a < 3; ++a) {
    left[a] = (info.front_left[a] + info.back_left[a]) * 0.5f;
    right[a] = (info.front_right[a] + info.back_right[a]) * 0.5f;
  }
  // Blends from the left edge to the right: with a width of 16, lane 1 gives t = 0.25. The point
  // is on the lane's left boundary, not in its middle, and lane 0 is the road edge itself.
  out->x = (1 - t) * left[0] + t * right[0];
  out->y = (1 - t) * left[1] + t * right[1];
  out->z = (1 - t) * left[2] + t * right[2];
}

using vec::Add;
using vec::Cross;
using vec::Dot;
using vec::Scale;
using vec::Sub;
using vec::Unit;

int32_t GetLaneByPos(_D3DVECTOR3* pos) {
  if (!pos) return -1;
  int32_t hint = -1;
  // Replaces the caller's height with that of the ground, and collects a road polygon, if one is
  // hit, as the start for the row search.
  GetYPositionProg(kYPosPlane, pos, nullptr, &hint, nullptr);
  const int32_t c = GetCsLenByPos(pos);
  CS_ROAD_INFO info;
  if (!LocalRow(&info, c, hint)) return -1;
  const int32_t k = LaneCount(info.width);
  if (k <= 0) return -1;
  const _D3DVECTOR3 fl = V(info.front_left), fr = V(info.front_right), bl = V(info.back_left),
                    br = V(info.back_right);
  // across points from left to right and along from front to back, both between edge midpoints;
  // their cross product, in this order, points up from the road.
  const _D3DVECTOR3 across = Unit(Sub(Scale(Add(fr, br), 0.5f), Scale(Add(fl, bl), 0.5f)));
  const _D3DVECTOR3 along = Unit(Sub(Scale(Add(bl, br), 0.5f), Scale(Add(fl, fr), 0.5f)));
  const _D3DVECTOR3 up = Cross(along, across);
  // Boundaries 0..k; at most 64 lanes are told apart (a road of 256 units).
  constexpr int kMaxLanes = 64;
  const int32_t lanes = k > kMaxLanes ? kMaxLanes : k;
  _D3DVECTOR3 n[kMaxLanes + 1], P[kMaxLanes + 1];
  float t = 0.0f;
  // Spacing follows the real lane count k, not the capped one, so on a very wide road the first 64
  // lanes keep their proper place and points beyond them give -1.
  const float dt = 1.0f / float(k);
  for (int32_t i = 0; i <= lanes; ++i, t += dt) {
    const _D3DVECTOR3 p = Add(Scale(fl, 1 - t), Scale(fr, t));
    const _D3DVECTOR3 q = Add(Scale(bl, 1 - t), Scale(br, t));
    const _D3DVECTOR3 r = Add(p, up);
    // Normal of the upright plane through the boundary line from p to q. r lies above p and gives
    // the plane its second direction; the operand order makes the normal point to the right.
    n[i] = Cross(Unit(Sub(r, q)), Unit(Sub(q, p)));
    P[i] = p;
  }
  for (int32_t i = 0; i < lanes; ++i) {
    // Positive when the point is left of the boundary, negative when it is right of it. Only the
    // sign decides, so the normal need not have unit length.
    float d1 = Dot(n[i], P[i]) - Dot(n[i], *pos);
    float d2 = Dot(n[i + 1], P[i + 1]) - Dot(n[i + 1], *pos);
    // Treats a point within rounding distance as lying on the boundary. It then belongs to the
    // lane on the right, since d1 may be 0 but d2 must be above it, and no point falls between two
    // lanes. On the road's right edge the result is -1.
    if (std::fabs(d1) < 0.0005f) d1 = 0.0f;
    if (std::fabs(d2) < 0.0005f) d2 = 0.0f;
    if (d1 <= 0.0f && d2 > 0.0f) return i;
  }
  return -1;
}

namespace {
float SmoothHeight(LoadColiType slot, int32_t pnum, float x, float z) {
  const ColiPolygon* P = sel_coli_pol_tbl[slot];
  int32_t nb[4];
  const ColiPolygon* q[4];
  const int32_t has[4] = {ColiGetBackPolygonNumber(&nb[0], pnum, slot), ColiGetForwardPolygonNumber(&nb[1], pnum, slot),
                          ColiGetLeftPolygonNumber(&nb[2], pnum, slot), ColiGetRightPolygonNumber(&nb[3], pnum, slot)};
  // The neighbour queries fill nb even when they fail, with pnum itself, so the return value has
  // to decide; a missing neighbour is passed as null. The order back, forward, left, right must
  // match the arguments of CalcYPosSpl.
  for (int i = 0; i < 4; ++i) q[i] = has[i] ? &P[nb[i]] : nullptr;
  const ColiNormals* n = sel_coli_nml_tbl[slot] ? &sel_coli_nml_tbl[slot][pnum] : nullptr;
  return CalcYPosSpl(x, z, &P[pnum], n, q[0], q[1], q[2], q[3]);
}
}  // namespace
