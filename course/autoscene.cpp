// The cut-scene player: the AUTOSCENE task (slot 6), the scene files it loads and checks, the
// tracks it evaluates each frame (camera, object hierarchies, characters, speed, filters, gold
// leaf), their timed commands, the drawing of the object hierarchies and the queries on them.
//
//  1. the scene table
//  2. checking and relocating a scene file
//  3. names, character sets
//  4. tracks
//  5. the task
//  6. operations
#include "course/autoscene.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "car/car.h"
#include "car/car_work.h"
#include "chara/chara.h"
#include "chara/osage.h"
#include "chara/rob_disp.h"
#include "chara/rob_motion.h"
#include "core/clock.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "course/course.h"
#include "race/race.h"
#include "render/draw_queue.h"
#include "render/dx_matrix.h"
#include "render/particle.h"
#include "render/xmtset.h"
#include "sound/sound.h"

// ---------------------------------------------------------------------------------------------
// 1. The scene table
// ---------------------------------------------------------------------------------------------

#define AS_ROW(name) {1, name, nullptr}
const AS_DATA_ROW autoscene_data_table[kAsScenes] = {
    {0, nullptr, nullptr},
    AS_ROW("as_end_5a_bin.gz"), AS_ROW("as_end_5b_bin.gz"), AS_ROW("as_end_barcelona_bin.gz"),
    AS_ROW("as_end_5d_bin.gz"), AS_ROW("as_end_roma_bin.gz"), AS_ROW("as_end_1st_bin.gz"),
    AS_ROW("as_end_2nd_bin.gz"), AS_ROW("as_end_3rd_bin.gz"),
    // One scene per car kind 0 to 9.
    AS_ROW("as_end_roadster_bin.gz"), AS_ROW("as_end_coupe_bin.gz"), AS_ROW("as_end_gt_bin.gz"),
    AS_ROW("as_end_spider_bin.gz"), AS_ROW("as_end_cabrio_bin.gz"), AS_ROW("as_end_berlinetta_bin.gz"),
    AS_ROW("as_end_targa_bin.gz"), AS_ROW("as_end_speedster_bin.gz"), AS_ROW("as_end_barchetta_bin.gz"),
    AS_ROW("as_end_classic_bin.gz"),
    AS_ROW("as_e_01_bin.gz"), AS_ROW("as_e_02_bin.gz"), AS_ROW("as_e_03_bin.gz"), AS_ROW("as_e_04_bin.gz"),
    AS_ROW("as_e_05_bin.gz"), AS_ROW("as_e_06_bin.gz"), AS_ROW("as_e_07_bin.gz"), AS_ROW("as_e_08_bin.gz"),
    AS_ROW("as_e_09_bin.gz"), AS_ROW("as_e_10_bin.gz"), AS_ROW("as_e_11_bin.gz"), AS_ROW("as_e_12_bin.gz"),
    AS_ROW("as_e_13_bin.gz"), AS_ROW("as_e_14_bin.gz"), AS_ROW("as_e_15_bin.gz"), AS_ROW("as_e_16_bin.gz"),
    AS_ROW("as_spe_s01_bin.gz"), AS_ROW("as_spe_s02_bin.gz"), AS_ROW("as_spe_s03_bin.gz"),
    AS_ROW("as_spe_s04_bin.gz"), AS_ROW("as_spe_s05_bin.gz"), AS_ROW("as_spe_s08_bin.gz"),
    AS_ROW("as_spe_s09_bin.gz"), AS_ROW("as_spe_s10_bin.gz"), AS_ROW("as_spe_s11_bin.gz"),
    AS_ROW("as_spe_s12_bin.gz"), AS_ROW("as_spe_s20_bin.gz"), AS_ROW("as_spe_s21_bin.gz"),
    AS_ROW("as_spe_s22_bin.gz"), AS_ROW("as_spe_s28_bin.gz"), AS_ROW("as_spe_s29_bin.gz"),
    AS_ROW("as_spe_m04_bin.gz"), AS_ROW("as_spe_m07_bin.gz"), AS_ROW("as_spe_m08_bin.gz"),
    AS_ROW("as_spe_m09_bin.gz"), AS_ROW("as_spe_m12_bin.gz"), AS_ROW("as_spe_m14_bin.gz"),
    AS_ROW("as_spe_m22_bin.gz"),
};
#undef AS_ROW

// ---------------------------------------------------------------------------------------------
// 2. Checking and relocating a scene file
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int kMaxNodeDepth = 64;
constexpr int kMaxNodeVisits = 1 << 16;

class SceneRelocator {
 public:
  SceneRelocator(uint8_t* base, size_t size) : base_(base), size_(size) {}

  bool Run() {
    if (!Has(0, sizeof(AS_HEADER))) return Fail("shorter than its header");
    uint32_t timing = 0, tracks = 0;
    if (!Field(4, 1, sizeof(AS_TIMING), &timing)) return false;
    if (timing == 0) return Fail("no timing block");
    const int32_t count = I32(8);
    if (count < 0 || count > 4096) return Fail("bad track count");
    if (!Field(12, uint64_t(count), sizeof(AS_TRACK_REC), &tracks)) return false;
    if (count > 0 && tracks == 0) return Fail("no track table");
    if (!Name(16)) return false;
    const float rate = F32(timing + 8);
    if (!(rate > 0.0f) || !std::isfinite(rate) || I32(timing + 4) < 0) return Fail("bad timing");
    for (int32_t i = 0; i < count; ++i) {
      if (!Track(tracks + uint32_t(i) * sizeof(AS_TRACK_REC))) return false;
    }
    return true;
  }
  const char* why() const { return why_; }

 private:
  bool Fail(const char* why) {
    if (!why_) why_ = why;
    return false;
  }
  bool Has(uint64_t off, uint64_t bytes) const { return off <= size_ && bytes <= size_ - off; }
  int32_t I32(uint32_t off) const {
    int32_t v;
    std::memcpy(&v, base_ + off, 4);
    return v;
  }
  float F32(uint32_t off) const {
    float v;
    std::memcpy(&v, base_ + off, 4);
    return v;
  }

  // The offset field at `field`: checked (aligned, `count` x `elem` bytes inside the block) and
  // made self-relative once; *target gets the file offset it named (0 none). A field reached a
  // second time (data shared by two records) is read back instead of relocated again.
  bool Field(uint32_t field, uint64_t count, uint64_t elem, uint32_t* target) {
    if ((field & 3u) != 0 || !Has(field, 4)) return Fail("offset field outside the file");
    auto it = done_.find(field);
    if (it != done_.end()) {
      *target = 0;
      const int32_t rel = I32(field);
      if (rel != 0) *target = uint32_t(int64_t(field) + rel);
      BlockView v{base_, size_};
      if (rel != 0 && !v.Contains(*target, count, elem)) return Fail("shared data too short");
      return true;
    }
    const uint32_t raw = uint32_t(I32(field));
    *target = raw;
    done_.insert(field);
    if (raw == 0) return true;
    if ((raw & 3u) != 0) return Fail("misaligned offset");
    if (!RelocateOffset(base_, size_, reinterpret_cast<int32_t*>(base_ + field), count, elem))
      return Fail("offset past the end of the file");
    return true;
  }
  bool Name(uint32_t field) {
    if ((field & 3u) != 0 || !Has(field, 4)) return Fail("offset field outside the file");
    if (done_.count(field)) return true;
    const uint32_t raw = uint32_t(I32(field));
    if (raw != 0) {
      if (raw >= size_ || !std::memchr(base_ + raw, 0, size_ - raw)) return Fail("name not ended inside the file");
      // Names may sit at any byte.
      done_.insert(field);
      if (!RelocateOffset(base_, size_, reinterpret_cast<int32_t*>(base_ + field), 1, 1))
        return Fail("name offset past the end of the file");
      return true;
    }
    done_.insert(field);
    return true;
  }
  bool Curve(uint32_t fc) {
    if ((fc & 3u) != 0 || !Has(fc, sizeof(FCDATA))) return Fail("curve outside the file");
    if (done_.count(fc + 4)) return true;
    uint16_t num, pad;
    std::memcpy(&num, base_ + fc, 2);
    std::memcpy(&pad, base_ + fc + 2, 2);
    if (pad != 0) return Fail("bad key count");
    if (num == 0) {
      // A curve without keys names none.
      std::memset(base_ + fc + 4, 0, 4);
      done_.insert(fc + 4);
      return true;
    }
    uint32_t keys = 0;
    if (!Field(fc + 4, num, sizeof(FCKEY), &keys)) return false;
    if (keys == 0) return Fail("curve keys missing");
    return true;
  }
  bool Curves(uint32_t first, int n) {
    for (int i = 0; i < n; ++i)
      if (!Curve(first + uint32_t(i) * sizeof(FCDATA))) return false;
    return true;
  }
  bool Object(uint32_t node, int depth) {
    if (depth > kMaxNodeDepth) return Fail("object tree too deep");
    if (++visits_ > kMaxNodeVisits) return Fail("too many object nodes");
    if ((node & 3u) != 0 || !Has(node, sizeof(AS_OBJ_DAT))) return Fail("object node outside the file");
    if (!Name(node + offsetof(AS_OBJ_DAT, name))) return false;
    uint32_t curves = 0, children = 0;
    if (!Field(node + offsetof(AS_OBJ_DAT, curves), kAsNodeCurves, sizeof(FCDATA), &curves)) return false;
    if (curves && !Curves(curves, kAsNodeCurves)) return false;
    const int32_t count = I32(node + offsetof(AS_OBJ_DAT, child_count));
    if (count < 0) return Fail("bad child count");
    if (!Field(node + offsetof(AS_OBJ_DAT, children), uint64_t(count), sizeof(AS_OBJ_DAT), &children)) return false;
    if (count > 0 && children == 0) return Fail("children missing");
    for (int32_t i = 0; i < count; ++i)
      if (!Object(children + uint32_t(i) * sizeof(AS_OBJ_DAT), depth + 1)) return false;
    return true;
  }
  bool Chara(uint32_t data) {
    if (!Has(data, sizeof(AS_CHARA_DAT))) return Fail("character record outside the file");
    uint32_t extra = 0, node = 0;
    if (!Field(data + offsetof(AS_CHARA_DAT, extra), 1, 1, &extra)) return false;
    if (!Field(data + offsetof(AS_CHARA_DAT, first), 1, sizeof(AS_CHARA_NODE), &node)) return false;
    int n = 0;
    while (node != 0) {
      if (++n > 4096) return Fail("character nodes loop");
      uint32_t link = 0, curves = 0, next = 0;
      if (!Field(node + offsetof(AS_CHARA_NODE, link), 1, sizeof(AS_OBJ_DAT), &link)) return false;
      if (!Field(node + offsetof(AS_CHARA_NODE, curves), kAsNodeCurves, sizeof(FCDATA), &curves)) return false;
      if (curves && !Curves(curves, kAsNodeCurves)) return false;
      if (!Field(node + offsetof(AS_CHARA_NODE, next), 1, sizeof(AS_CHARA_NODE), &next)) return false;
      node = next;
    }
    return true;
  }
  bool Filter(uint32_t pos) {
    for (int n = 0;; ++n) {
      if (n > 4096 || !Has(pos, 4)) return Fail("filter list not ended inside the file");
      if (I32(pos) == -1) return true;
      if (!Has(pos, sizeof(AS_FILTER_ENT))) return Fail("filter list not ended inside the file");
      uint32_t block = 0;
      if (!Field(pos + 4, 2, sizeof(FCDATA), &block)) return false;
      if (block && !Curves(block, 2)) return false;
      pos += sizeof(AS_FILTER_ENT);
    }
  }
  // A command list: every entry inside the file and long enough for its code; a character's face
  // and hand names relocated (an argument whose upper 16 bits are 190 to 207 is a model id).
  bool Commands(uint32_t pos, uint32_t type) {
    for (;;) {
      if (!Has(pos, 4)) return Fail("command list not ended inside the file");
      if (I32(pos) == -1) return true;
      if (!Has(pos, sizeof(AS_SEQ))) return Fail("command list not ended inside the file");
      const int32_t code = I32(pos + 4), words = I32(pos + 8);
      int32_t need = 3;
      if (type == kAsTrackGoldLeaf) need = 5;
      if (code == 1) need = 8;
      if (code == 2 || code == 4) need = 4;
      if (code == 6 || code == 7) need = 5;
      if (words < need || words > (1 << 20) || !Has(pos, uint64_t(words) * 4)) return Fail("bad command size");
      if (type == kAsTrackChara && (code == 6 || code == 7)) {
        const uint32_t arg = uint32_t(I32(pos + 12));
        const uint32_t set = arg >> 16;
        if (!(set >= 190 && set <= 207) && !Name(pos + 12)) return false;
      }
      pos += uint32_t(words) * 4;
    }
  }
  bool Track(uint32_t rec) {
    const uint32_t type = uint32_t(I32(rec));
    uint32_t data = 0, seq = 0;
    uint64_t elem = 1;
    if (type == kAsTrackCamera) elem = sizeof(AS_CAM_DAT);
    if (type == kAsTrackObject) elem = sizeof(AS_OBJ_DAT);
    if (type == kAsTrackChara) elem = sizeof(AS_CHARA_DAT);
    if (type == kAsTrackSpeed) elem = sizeof(AS_SPEED_DAT);
    if (type == kAsTrackFilter) elem = 4;
    if (!Field(rec + 4, 1, elem, &data)) return false;
    if (!Field(rec + 8, 1, 4, &seq)) return false;
    if (seq && !Commands(seq, type)) return false;
    if (!data) return true;
    switch (type) {
      case kAsTrackCamera:
        return Curves(data + 4, 8);
      case kAsTrackObject:
        return Object(data, 0);
      case kAsTrackChara:
        return Chara(data);
      case kAsTrackSpeed:
        return Curves(data, 2);
      case kAsTrackFilter:
        return Filter(data);
      default:
        return true;
    }
  }

  uint8_t* base_;
  size_t size_;
  std::set<uint32_t> done_;
  int visits_ = 0;
  const char* why_ = nullptr;
};

}  // namespace

bool RelocateAutoscene(uint8_t* data, size_t size, const char** why) {
  SceneRelocator r(data, size);
  const bool ok = data && r.Run();
  if (why) *why = ok ? nullptr : (r.why() ? r.why() : "no data");
  return ok;
}

// ---------------------------------------------------------------------------------------------
// 3. Names, character sets
// ---------------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kSceneSet = 189;
constexpr uint32_t Model(uint32_t obj) { return (kSceneSet << 16) | obj; }
constexpr uint32_t kSmokeMarker = 32;
constexpr int32_t kDriverSet = 16;

uint32_t s_part_visibility = 0;

}  // namespace

int32_t GetAutoSceneCarObjname(const char* name) {
  if (!name || !std::strstr(name, "CAR")) return -1;
  static const struct {
    const char* part;
    uint32_t obj;
  } kParts[] = {
      {"_BODY", 0},         {"_DOOR_L", 1},       {"_DOOR_R", 2},       {"_BRLP_OFF1", 3},    {"_BRLP_OFF2", 4},
      {"_BRLP_ON", 5},      {"_LIHT_ON", 6},      {"_RTRA", 26},        {"_BRCL_FL", 7},      {"_TIRE_FL", 8},
      {"_BRDC_OFF_FL", 9},  {"_BRDC_ON_FL", 10},  {"_BRCL_FR", 11},     {"_TIRE_FR", 12},     {"_BRDC_OFF_FR", 13},
      {"_BRDC_ON_FR", 14},  {"_BRCL_RL", 15},     {"_TIRE_RL", 16},     {"_BRDC_OFF_RL", 17}, {"_BRDC_ON_RL", 18},
      {"_BRCL_RR", 19},     {"_TIRE_RR", 20},     {"_BRDC_OFF_RR", 21}, {"_BRDC_ON_RR", 22},  {"_SHFT", 23},
      {"_STRG", 24},        {"_WING_U", 25},
  };
  for (const auto& p : kParts)
    if (std::strstr(name, p.part)) return int32_t(Model(p.obj));
  return -1;
}

int32_t GetAutoSceneCharEyeObjname(const char* name) {
  if (!name || !std::strstr(name, "EYE")) return -1;
  if (std::strstr(name, "_MAL_L")) return int32_t(Model(28));
  if (std::strstr(name, "_MAL_R")) return int32_t(Model(29));
  if (std::strstr(name, "_FAL_L") || std::strstr(name, "_GAL_L")) return int32_t(Model(30));
  if (std::strstr(name, "_FAL_R") || std::strstr(name, "_GAL_R")) return int32_t(Model(31));
  return -1;
}

int32_t get_chrset(int32_t kind) {
  if (kind == 0) return kDriverSet;
  if (kind == 1 || kind == 2) {
    switch (GetEndingHeroineChoice()) {
      case 1: return 13;
      case 2: return 14;
      case 3: return 15;
      case 0: return kind == 1 ? 13 : (asgGetCountryCode() == 1 ? 15 : 14);
      default: return kind == 1 ? 13 : 14;
    }
  }
  const int32_t set = GetGameVer();
  return (set == 1 || set == 4) ? 3 : 4;
}

bool AsCharaPartName(const char* name, int32_t chrset, char* out, size_t size) {
  if (!name || !out || size == 0) return false;
  const size_t len = std::strlen(name);
  if (len + 1 > size) return false;
  std::memcpy(out, name, len + 1);
  if (chrset == kDriverSet) return true;
  static const char* const kHeroine[4] = {nullptr, "FAL", "GAL", "GAL"};
  const int32_t choice = GetEndingHeroineChoice();
  // The heroine's letters stand at characters 6 to 8; a shorter name has none to change.
  if (choice >= 1 && choice <= 3 && len >= 8) std::memcpy(out + 5, kHeroine[choice], 3);
  if (chrset == 15) {
    if (len + 4 + 1 > size) return false;
    std::memcpy(out + len, "_USA", 5);
  }
  return true;
}

uint32_t GetAutoscenePartVisibility() { return s_part_visibility; }

// ---------------------------------------------------------------------------------------------
// 4. Tracks
// ---------------------------------------------------------------------------------------------

namespace {

AUTOSCN* Work() {
  if (CheckEventOpen(EV_AUTOSCENE) != 2) return nullptr;
  return static_cast<AUTOSCN*>(GetEventWork(EV_AUTOSCENE));
}

template <typename T>
T* Alloc(void*** handle, size_t bytes) {
  *handle = nullptr;
  hmmAlloc(HMM_MAIN, handle, int32_t(bytes));
  if (!*handle) return nullptr;
  hmmLockH(*handle);
  hmmKeepH(*handle);
  void* p = **handle;
  std::memset(p, 0, bytes);
  return static_cast<T*>(p);
}

float Eval(const FCDATA& fc, float t) { return CalcFcSpline(&fc, t); }

void CameraValues(AUTOSCN* as, float t) {
  const AS_CAM_DAT* cam = as->camera;
  if (!cam) return;
  for (int i = 0; i < 3; ++i) {
    as->eye[i] = Eval(cam->fc[i], t);
    as->look[i] = Eval(cam->fc[3 + i], t);
  }
  as->roll = Eval(cam->fc[6], t);
  as->fov = 2.0f * std::atan(0.5f * cam->aperture / (Eval(cam->fc[7], t) * 0.03937f));
}

void HandCamera(AUTOSCN* as) {
  // Without a camera track the lens stays as it is.
  SetCameraParam(as->eye, as->look, &as->roll, as->camera ? &as->fov : nullptr);
}

void CountSlots(AUTOSCN* as, AS_OBJ_DAT* node) {
  if (node->slot != kAsNoSlot) ++as->matrix_count;
  if (const char* name = node->name.Get()) {
    int32_t model = GetObjId_map(name);
    const int32_t car = GetAutoSceneCarObjname(name);
    if (car != -1) model = car;
    const int32_t eye = GetAutoSceneCharEyeObjname(name);
    if (eye != -1) model = eye;
    if (std::strstr(name, "KEM")) model = int32_t(Model(kSmokeMarker));
    node->model = uint32_t(model);
  }
  AS_OBJ_DAT* kids = node->children.Get();
  for (int32_t i = 0; kids && i < node->child_count; ++i) CountSlots(as, &kids[i]);
  node->flags |= kAsNodeVisible | kAsNodeStarted;
}

void InitCharaTrack(AS_TRACK* tr) {
  void** handle = nullptr;
  auto* block = Alloc<AS_CHARA_BLOCK>(&handle, sizeof(AS_CHARA_BLOCK));
  if (!block) return;
  tr->block_handle = handle;
  auto* data = reinterpret_cast<AS_CHARA_DAT*>(tr->file_data);
  block->data = data;
  block->chrset = get_chrset(data->kind);
  block->flags = 1u << 9;
  block->event = EventOpenRob();
  block->robot = nullptr;
  if (block->event != kEventNone) {
    block->robot = static_cast<tagEvWorkRobot*>(GetEventWork(block->event));
    if (block->robot) {
      robSetChara(block->robot, static_cast<signed char>(block->chrset));
      robSetScreenClip(block->robot, 0);
    }
  }
  tr->data = block;
}

AS_CHARA_BLOCK* Block(const AS_TRACK& tr) {
  return tr.type == kAsTrackChara && tr.block_handle ? static_cast<AS_CHARA_BLOCK*>(*tr.block_handle) : nullptr;
}

void TrackInit(AUTOSCN* as) {
  AS_HEADER* h = as->data;
  const int32_t count = h ? h->track_count : 0;
  as->track_count = count;
  as->tracks = nullptr;
  if (count > 0) as->tracks = Alloc<AS_TRACK>(&as->track_handle, sizeof(AS_TRACK) * size_t(count));
  if (!as->tracks) as->track_count = 0;
  const AS_TRACK_REC* recs = h ? h->tracks.Get() : nullptr;
  bool camera_handed = false;
  for (int32_t i = 0; i < as->track_count; ++i) {
    AS_TRACK& tr = as->tracks[i];
    const AS_TRACK_REC& rec = recs[i];
    tr.flags = kAsTrackActive;
    tr.index = i;
    tr.type = rec.type;
    tr.rec = &rec;
    tr.file_data = rec.data.Get();
    tr.data = tr.file_data;
    tr.seq = rec.seq.Get();
    tr.cmd = tr.seq;
    switch (rec.type) {
      case kAsTrackCamera:
        as->camera = reinterpret_cast<AS_CAM_DAT*>(tr.file_data);
        CameraValues(as, 0.0f);
        HandCamera(as);
        camera_handed = true;
        break;
      case kAsTrackObject:
        if (tr.file_data) CountSlots(as, reinterpret_cast<AS_OBJ_DAT*>(tr.file_data));
        break;
      case kAsTrackChara:
        tr.data = nullptr;
        if (tr.file_data) InitCharaTrack(&tr);
        break;
      case kAsTrackSpeed:
        as->speed_track = reinterpret_cast<AS_SPEED_DAT*>(tr.file_data);
        break;
      case kAsTrackFilter:
        tr.flags |= kAsTrackWhilePaused;
        break;
      default:
        break;
    }
  }
  if (!camera_handed) HandCamera(as);
  if (as->matrix_count > 0) {
    as->matrices = Alloc<_D3DMATRIX>(&as->matrix_handle, sizeof(_D3DMATRIX) * size_t(as->matrix_count));
    if (!as->matrices) as->matrix_count = 0;
  }
}

void TrackDest(AUTOSCN* as) {
  if (as->matrix_handle) hmmFreeH(&as->matrix_handle);
  as->matrices = nullptr;
  as->matrix_count = 0;
  for (int32_t i = 0; as->tracks && i < as->track_count; ++i) {
    AS_TRACK& tr = as->tracks[i];
    if (tr.type == kAsTrackChara && tr.block_handle) hmmFreeH(&tr.block_handle);
  }
  adxSetVolume(0, 0.0f, 60);
  if (as->track_handle) hmmFreeH(&as->track_handle);
  as->tracks = nullptr;
  as->track_count = 0;
}

// The events whose chains the playing scene rebuilt, in order; a new scene starts a new record.
std::vector<int32_t> s_chain_rebuilds;

void RunCommand(AUTOSCN* as, AS_TRACK& tr, const int32_t* e) {
  const int32_t code = e[1];
  const int32_t* arg = e + 3;
  AS_CHARA_BLOCK* block = Block(tr);
  tagEvWorkRobot* robot = block ? block->robot : nullptr;
  switch (code) {
    case 1: {
      if (!robot || robot->index >= uint32_t(kRobMotionPlayers)) break;
      RobMotion& m = rob_motion[robot->index];
      const uint32_t id = uint32_t(arg[0]);
      const float first = float(arg[1]), count = float(arg[2]);
      float loops, scale;
      std::memcpy(&loops, &arg[3], 4);
      std::memcpy(&scale, &arg[4], 4);
      const bool changed = block->motion != id;
      m.SetMotion(id);
      m.SetFrame(first - 1.0f);
      m.Calc();
      m.SetFrame(first - 1.0f);
      m.SetFrameLimit(first + count - 1.0f);
      m.SetSpeed(scale > 0.0f ? 1.0f / scale : 1.0f);
      m.SetLoop(std::isfinite(loops) && loops > 0.0f ? uint32_t(loops) : 0u);
      block->motion = id;
      if (changed || CheckCameraChange(as)) {
        rob_osage_init(robot, m);
        s_chain_rebuilds.push_back(block->event);
      }
      break;
    }
    case 2:
    case 4:
      SetSndQueue(uint32_t(arg[0]));
      break;
    case 6:
    case 7: {
      if (!robot) break;
      const uint32_t raw = uint32_t(arg[0]);
      const uint32_t set = raw >> 16;
      uint32_t model;
      if (set >= 190 && set <= 207) {
        model = raw;
      } else {
        const auto* name = reinterpret_cast<const RelOff<const char>*>(&arg[0])->Get();
        char buf[64];
        if (!AsCharaPartName(name, block->chrset, buf, sizeof buf)) break;
        model = uint32_t(GetObjId_map(buf));
      }
      if (code == 6)
        set_rob_face(robot, model, uint32_t(arg[1]));
      else
        set_rob_hand(robot, model, arg[1]);
      break;
    }
    case 8:
      SetSndQueue(0x10001);
      break;
    case 10:
      tr.flags &= ~kAsTrackActive;
      break;
    default:
      break;
  }
  if (as->cmd_func) as->cmd_func(as, code, arg);
}

void ExecuteSequenceCommand(AUTOSCN* as, AS_TRACK& tr) {
  while (tr.cmd && tr.cmd[0] != -1 && tr.cmd[0] <= as->frame) {
    const int32_t* e = tr.cmd;
    tr.cmd += e[2];
    RunCommand(as, tr, e);
  }
}

void EvalNode(FCDATA* curves, float t, float* pos, float* rot, float* spare, bool* visible) {
  if (!curves) return;
  float* fields[9] = {&pos[0], &pos[1], &pos[2], &rot[0], &rot[1], &rot[2], &spare[0], &spare[1], &spare[2]};
  for (int i = 0; i < 9; ++i)
    if (curves[i].num) *fields[i] = Eval(curves[i], t);
  if (curves[9].num) *visible = Eval(curves[9], t) > 0.5f;
}

void Place(const float* pos, const float* rot) {
  mxTranslate(pos[0], pos[1], pos[2]);
  const _D3DVECTOR3 r{rot[0], rot[1], rot[2]};
  mxRotateZYXV(&r);
}

void ExtractObjectAnimation(AUTOSCN* as, AS_OBJ_DAT* node) {
  bool visible = (node->flags & kAsNodeVisible) != 0;
  EvalNode(node->curves.Get(), as->time, node->pos, node->rot, node->spare, &visible);
  node->flags = visible ? (node->flags | kAsNodeVisible) : (node->flags & ~kAsNodeVisible);
  if (!visible) return;
  mxPushMatrix();
  Place(node->pos, node->rot);
  if (node->slot != kAsNoSlot && node->slot < uint32_t(as->matrix_count)) mxGetMatrix(&as->matrices[node->slot]);
  AS_OBJ_DAT* kids = node->children.Get();
  for (int32_t i = 0; kids && i < node->child_count; ++i) ExtractObjectAnimation(as, &kids[i]);
  mxPopMatrix();
}

void CtrlCharaTrack(AUTOSCN* as, AS_TRACK& tr) {
  AS_CHARA_BLOCK* block = Block(tr);
  if (!block || !block->data) return;
  block->flags |= 1u << 9;
  if (block->robot) block->robot->flags |= kRobVisible;
  mxPushUnitMatrix();
  for (AS_CHARA_NODE* n = block->data->first.Get(); n; n = n->next.Get()) {
    const AS_OBJ_DAT* link = n->link.Get();
    if (link && link->slot != kAsNoSlot && link->slot < uint32_t(as->matrix_count))
      mxLoadMatrix(&as->matrices[link->slot]);
    FCDATA* curves = n->curves.Get();
    if (curves) {
      bool visible = true;
      EvalNode(curves, as->time, n->pos, n->rot, n->spare, &visible);
      if (!visible) {
        block->flags &= ~(1u << 9);
        if (block->robot) block->robot->flags &= ~kRobVisible;
      }
    }
    if (curves || !link) Place(n->pos, n->rot);
  }
  mxGetMatrix(&block->base);
  if ((block->flags & (1u << 9)) && block->robot) robSetBaseMatrix(block->robot, &block->base);
  mxPopMatrix();
}

void GoldLeaf(AUTOSCN* as, const AS_TRACK& tr) {
  for (const int32_t* e = tr.seq; e && e[0] != -1; e += e[2]) {
    if (e[3] == 0 && as->frame > e[0] && int64_t(as->frame) < int64_t(e[0]) + e[4]) PtclGoldleafReq();
  }
}

void TrackCtrl(AUTOSCN* as) {
  const bool paused = (as->flags & kAsPaused) != 0;
  for (int32_t i = 0; i < as->track_count; ++i) {
    AS_TRACK& tr = as->tracks[i];
    if (!(tr.flags & kAsTrackActive)) continue;
    if (paused && !(tr.flags & kAsTrackWhilePaused)) continue;
    ExecuteSequenceCommand(as, tr);
    if (tr.type == kAsTrackObject && tr.data) {
      mxPushUnitMatrix();
      ExtractObjectAnimation(as, static_cast<AS_OBJ_DAT*>(tr.data));
      mxPopMatrix();
    } else if (tr.type == kAsTrackChara) {
      CtrlCharaTrack(as, tr);
    } else if (tr.type == kAsTrackGoldLeaf) {
      GoldLeaf(as, tr);
    }
  }
}

void ExecuteAutoscene(AUTOSCN* as) {
  if (const AS_SPEED_DAT* sp = as->speed_track) {
    if (sp->fc[0].num) as->speed = Eval(sp->fc[0], as->time);
    as->time_ratio = sp->fc[1].num ? Eval(sp->fc[1], as->time) : as->speed;
    SetGlobalTimeRatio(as->time_ratio);
  }
  const bool paused = (as->flags & kAsPaused) != 0;
  as->acc += paused ? 0.0f : as->speed;
  as->time = as->acc / 60.0f;
  as->frame = int32_t(as->acc);
  if (as->time > as->duration) {
    as->flags |= kAsEnd;
    as->time = as->duration;
  }
  if (as->camera) {
    CameraValues(as, as->time);
    HandCamera(as);
  }
  TrackCtrl(as);
  if (!paused) {
    if (as->ctrl_func) as->ctrl_func(as);
    as->flags &= ~kAsFirstFrame;
    if (as->flags & kAsEnd) as->state = (as->flags & kAsHoldAtEnd) ? kAsHeld : kAsFinishing;
  }
}

void SetUp(AUTOSCN* as) {
  as->flags |= kAsStarted | kAsVista;
  as->state = kAsPlaying;
  as->ctrl_func = reinterpret_cast<AsFunc>(FindAsFunc(as->scene, 0));
  as->disp_func = reinterpret_cast<AsFunc>(FindAsFunc(as->scene, 1));
  as->cmd_func = reinterpret_cast<AsCmdFunc>(FindAsFunc(as->scene, 2));
  as->time_ratio = as->speed = 1.0f;
  as->time = as->acc = 0.0f;
  as->frame = 0;
  as->speed_track = nullptr;
  as->camera = nullptr;
  as->matrix_count = 0;
  s_chain_rebuilds.clear();
  TrackInit(as);
  as->duration = 0.0f;
  if (as->data) {
    const AS_TIMING* t = as->data->timing.Get();
    as->duration = float(t->frames) / t->rate;
  }
  ExecuteAutoscene(as);
}

void FinishInternal(AUTOSCN* as) {
  if (as->node) {
    FileLoadRequestCancel(as->node);
    as->node = nullptr;
  }
  if (as->flags != 0) {
    if (as->data_handle) hmmFreeH(&as->data_handle);
    as->data = nullptr;
    TrackDest(as);
    SetGlobalTimeRatio(1.0f);
    as->flags = 0;
  }
  as->load_mode = 0;
}

const char* SceneFileName(AUTOSCN* as) {
  std::snprintf(as->path, sizeof as->path, "data/%s", autoscene_data_table[as->row].name);
  return as->path;
}

// 1 while loading, 0 done, -1 failed (said once).
int32_t LoadAutoscene(AUTOSCN* as) {
  const AS_DATA_ROW& row = autoscene_data_table[as->row];
  switch (as->load_mode) {
    case 0:
      if (!row.name) {
        as->load_mode = 3;
        return 0;
      }
      as->node = FileLoadRequestOpen(SceneFileName(as), HMM_CS);
      if (as->node) as->load_mode = 1;
      return 1;
    case 1: {
      if (!FileLoadRequestIsDone(as->node)) return 1;
      if (FileLoadRequestIsFailed(as->node)) {
        FileLoadRequestClose(as->node);
        as->node = nullptr;
        std::printf("autoscene: \"%s\" cannot be read\n", as->path);
        return -1;
      }
      void* addr = nullptr;
      uint32_t size = 0;
      FileLoadRequestCloseGetBufAddr(as->node, &addr, &size, &as->data_handle);
      as->node = nullptr;
      if (as->data_handle) hmmLockH(as->data_handle);
      const char* why = nullptr;
      if (!addr || !RelocateAutoscene(static_cast<uint8_t*>(addr), size, &why)) {
        std::printf("autoscene: \"%s\" cannot be played: %s\n", as->path, why ? why : "no data");
        if (as->data_handle) hmmFreeH(&as->data_handle);
        return -1;
      }
      as->data = static_cast<AS_HEADER*>(addr);
      as->data_size = size;
      as->load_mode = 3;
      return 0;
    }
    default:
      return 0;
  }
}

// One walk of the tree from the current matrix to the node `match` accepts; its matrix into out.
template <typename Match>
const AS_OBJ_DAT* FindNode(const AS_OBJ_DAT* node, const Match& match, _D3DMATRIX* out) {
  mxPushMatrix();
  Place(node->pos, node->rot);
  const AS_OBJ_DAT* found = nullptr;
  if (match(*node)) {
    if (out) mxGetMatrix(out);
    found = node;
  }
  const AS_OBJ_DAT* kids = node->children.Get();
  for (int32_t i = 0; !found && kids && i < node->child_count; ++i) found = FindNode(&kids[i], match, out);
  mxPopMatrix();
  return found;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 5. The task
// ---------------------------------------------------------------------------------------------

void Autoscene_Init(void*) {
  auto* as = static_cast<AUTOSCN*>(MallocNowEventWork(sizeof(AUTOSCN), HMM_MAIN));
  if (as) std::memset(static_cast<void*>(as), 0, sizeof *as);
}

void Autoscene_Ctrl(void* work) {
  auto* as = static_cast<AUTOSCN*>(work);
  if (!as) return;
  ++as->counter;
  switch (as->state) {
    case kAsStartRequested: {
      as->row = as->scene;
      if (autoscene_data_table[as->row].from_file) {
        as->state = kAsLoading;
        as->data_handle = nullptr;
        as->node = nullptr;
        as->load_mode = 0;
      } else {
        as->data = nullptr;
        SetUp(as);
      }
      break;
    }
    case kAsLoading: {
      const int32_t r = LoadAutoscene(as);
      if (r == 0) {
        SetUp(as);
      } else if (r < 0) {
        FinishInternal(as);
        as->state = kAsIdle;
      }
      break;
    }
    case kAsPlaying:
      ExecuteAutoscene(as);
      break;
    case kAsFinishing:
      FinishInternal(as);
      as->state = kAsIdle;
      break;
    default:
      break;
  }
}

namespace {

void DispObjectHierarchy(AUTOSCN* as, AS_OBJ_DAT* node) {
  const bool visible = (node->flags & kAsNodeVisible) != 0;
  mxPushMatrix();
  const char* name = node->name.Get();
  if (visible && name && std::strcmp(name, "HAKO_HUTA") == 0) mxTranslate(-0.045f, 0.0561f, 0.0f);
  Place(node->pos, node->rot);
  AS_OBJ_DAT* kids = node->children.Get();
  const uint32_t set = node->model >> 16, obj = node->model & 0xFFFFu;
  bool visit = visible;
  if (node->model != 0xFFFFFFFFu && set == kSceneSet && obj <= 27) {
    tagEVWORK_CAR* car = &evwork_car[0];
    if (visible)
      s_part_visibility |= obj;
    else
      s_part_visibility &= ~obj;
    const float k = 32768.0f / 3.1415927f;
    if (obj == 0) mxGetMatrix(&car->disp_matrix);
    if (obj == 1) car->door_angle[0] = int16_t(int32_t(node->rot[1] * k));
    if (obj == 2) car->door_angle[1] = int16_t(int32_t(node->rot[1] * k));
    if (obj == 7) car->steer_angle = int16_t(int32_t(node->rot[1] * k));
    if (obj == 8 || obj == 12 || obj == 16 || obj == 20)
      car->wheel_spin[(obj - 8) / 4] = uint16_t(int32_t(node->rot[0] * k));
    visit = true;
  } else if (node->model != 0xFFFFFFFFu && set == kSceneSet && obj >= 28 && obj <= 31) {
    if (visible) {
      tagEvWorkRobot* driver = nullptr;
      tagEvWorkRobot* other = nullptr;
      for (EventID ev : {EventID(EV_ROB01), EventID(EV_ROB02)}) {
        auto* r = static_cast<tagEvWorkRobot*>(GetEventWork(ev));
        if (!r) continue;
        if (r->chara == kDriverSet)
          driver = r;
        else
          other = r;
      }
      tagEvWorkRobot* who = obj <= 29 ? driver : other;
      const _D3DVECTOR3 a{node->rot[0], node->rot[1], node->rot[2]};
      if (who) set_eye_angle(who, &a, int(obj & 1));
    }
  } else if (node->model != 0xFFFFFFFFu && set == kSceneSet && obj == kSmokeMarker) {
    if (visible) EndingSmokeReq(96, node->pos, 0x80ECDFCBu);
  } else if (visible && node->model != 0xFFFFFFFFu) {
    DrawObject_Internal(node->model, 1, nullptr, nullptr, -1, 0);
  }
  for (int32_t i = 0; visit && kids && i < node->child_count; ++i) DispObjectHierarchy(as, &kids[i]);
  mxPopMatrix();
}

}  // namespace

void Autoscene_Disp(void* work) {
  auto* as = static_cast<AUTOSCN*>(work);
  if (!as || !(as->flags & kAsRunning)) return;
  mxPushUnitMatrix();
  as->phase = 0;
  for (int32_t i = 0; i < as->track_count; ++i) {
    AS_TRACK& tr = as->tracks[i];
    if (tr.type != kAsTrackObject || !(tr.flags & kAsTrackActive) || (tr.flags & kAsTrackPhase2) || !tr.data) continue;
    DispObjectHierarchy(as, static_cast<AS_OBJ_DAT*>(tr.data));
  }
  if (as->disp_func) as->disp_func(as);
  mxPopMatrix();
}

void Autoscene_Dest(void* work) {
  FileLoadRequestCancelAll();
  ReadXmtsetCancelAll();
  auto* as = static_cast<AUTOSCN*>(work);
  if (as) {
    as->node = nullptr;  // cancelled with the rest
    FinishInternal(as);
  }
  FreeNowEventWork();
}

// ---------------------------------------------------------------------------------------------
// 6. Operations
// ---------------------------------------------------------------------------------------------

AUTOSCN* GetAutosceneWork() { return Work(); }

void StartAutoscene(long scene) {
  AUTOSCN* as = Work();
  if (!as || scene <= 0 || scene >= kAsScenes || as->flags != 0) return;
  as->scene = int32_t(scene);
  as->flags = kAsRunning | kAsFirstFrame;
  as->state = kAsStartRequested;
  as->time = as->duration = as->acc = 0.0f;
  as->frame = as->counter = 0;
  as->speed_track = nullptr;
  as->time_ratio = as->speed = 1.0f;
}

void CancelAutoscene() {
  AUTOSCN* as = Work();
  if (as && as->flags != 0) as->state = kAsFinishing;
}

void ChangeAutoscene(long scene) {
  AUTOSCN* as = Work();
  if (!as || scene == 0) return;
  FinishInternal(as);
  as->state = kAsIdle;
  StartAutoscene(scene);
}

long CheckAutoscene() {
  AUTOSCN* as = Work();
  return as && as->flags != 0 ? as->scene : 0;
}

long GetAutosceneStatus() {
  AUTOSCN* as = Work();
  return as ? as->state : 0;
}

long GetAutosceneFrame() {
  AUTOSCN* as = Work();
  return as ? as->frame : 0;
}

long GetAutosceneMaxFrame() {
  AUTOSCN* as = Work();
  return as ? long(60.0f * as->duration) : 0;
}

const char* GetAutosceneName() {
  AUTOSCN* as = Work();
  return as && as->data ? as->data->name.Get() : nullptr;
}

long PauseAutoscene(long on) {
  AUTOSCN* as = Work();
  if (!as) return -1;
  as->flags = on ? (as->flags | kAsPaused) : (as->flags & ~kAsPaused);
  return 0;
}

void SetAutosceneEndStop(long on) {
  AUTOSCN* as = Work();
  if (as) as->flags = on ? (as->flags | kAsHoldAtEnd) : (as->flags & ~kAsHoldAtEnd);
}

const AS_OBJ_DAT* CalcObjectMatrix(const AS_OBJ_DAT* root, uint32_t id, _D3DMATRIX* out) {
  if (!root) return nullptr;
  mxPushUnitMatrix();
  const AS_OBJ_DAT* n = FindNode(root, [id](const AS_OBJ_DAT& x) { return x.id == id; }, out);
  mxPopMatrix();
  return n;
}

const AS_OBJ_DAT* CalcObjectMatrixByName(const AS_OBJ_DAT* root, const char* name, _D3DMATRIX* out) {
  if (!root || !name) return nullptr;
  mxPushUnitMatrix();
  const AS_OBJ_DAT* n = FindNode(
      root, [name](const AS_OBJ_DAT& x) { return x.name.Get() && std::strcmp(x.name.Get(), name) == 0; }, out);
  mxPopMatrix();
  return n;
}

const AS_OBJ_DAT* GetObjectMatrix(long track, uint32_t node, _D3DMATRIX* out) {
  AUTOSCN* as = Work();
  if (!as || track < 0 || track >= as->track_count) return nullptr;
  const AS_TRACK& tr = as->tracks[track];
  if (tr.type != kAsTrackObject) return nullptr;
  return CalcObjectMatrix(static_cast<const AS_OBJ_DAT*>(tr.data), node, out);
}

const AS_OBJ_DAT* GetObjectNodeMatrix(uint32_t packed, _D3DMATRIX* out) {
  return GetObjectMatrix(long(packed >> 16), packed & 0xFFFFu, out);
}

long CloseAutosceneTrack(long track) {
  AUTOSCN* as = Work();
  if (!as || track < 0 || track >= as->track_count) return 0;
  as->tracks[track].flags &= ~kAsTrackActive;
  return 1;
}

bool CheckCameraChange(const AUTOSCN* as) {
  if (!as || !as->camera) return false;
  const FCDATA& fc = as->camera->fc[0];
  const FCKEY* k = fc.keys.Get();
  for (int i = 0; k && i + 1 < fc.num; ++i) {
    const int32_t f0 = int32_t(k[i].time * 60.0f + 0.1f), f1 = int32_t(k[i + 1].time * 60.0f + 0.1f);
    if (f1 - f0 == 1 && f0 <= as->frame && as->frame <= f1) return true;
  }
  return false;
}

const std::vector<int32_t>& AutosceneChainRebuilds() { return s_chain_rebuilds; }
void ClearAutosceneChainRebuilds() { s_chain_rebuilds.clear(); }
