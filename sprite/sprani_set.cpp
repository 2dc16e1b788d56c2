// Sprite-animation sets 32 to 81: names, paths, the per-frame loader and mounting.
#include <cstdio>
#include <cstring>

#include "cabinet/cabinet.h"
#include "core/file_load.h"
#include "sprite/sprani.h"
#include "sprite/sprset.h"

namespace {

// Loads sprite-animation sets through a small state machine with one row per set. A request marks
// the row, repeated server calls advance it one step at a time, and the finished block is mounted
// in place and handed out by the getters. The rows share one file request node, so the server
// finishes a set that is waiting on a file before it starts another. InitSpraniset has to run
// before the first request, because it builds the paths and puts the rows in the idle step.
// Freeing a set also ends the slots playing it.
const char* const ani_dirname[4] = {"data/", "data_us/", "data_ex/", "data/"};

// The part of both file names that names the set (row = set - 32); null: no file.
const char* const ani_name[kSpraniSetCount] = {
    "logo",             "logo_e",           "title_cvt",        "speedo_car1",
    "speedo_car2",      "speedo_car3",      "speedo_car4",      "speedo_car5",
    "speedo_car6",      "speedo_car7",      "speedo_car8",      "game_cvt",
    "etc_cvt",          "fight",            "selector_cvt",     "loading_cvt",
    "speedo_car9",      "speedo_car10",     "adv_cvt",          "common_cvt",
    "route_cvt",        "ending_cvt",       "name_cmn_cvt",     "name5a_cvt",
    "name5b_cvt",       "name5c_cvt",       "name5d_cvt",       "name5e_cvt",
    "efct_flor",        "ranking_cvt",      "loading_car1",     "loading_car2",
    "loading_car3",     "loading_car4",     "loading_car5",     "staffroll_cvt",
    "driverchange",     "selector_cvt_vkx", "for_playing",      "loading_vkx",
    "title_vkx",        "loading_car6",     "matchup_car6",     "selector_cvt_tower",
    "adv_driverchange", nullptr,            "test0",            "test1",
    "test2",            "test3",
};

// Model file names of the hierarchy-format rows; every row of the game is a layered set, so only
// fixtures name one (SetSpraniModelFile).
const char* mdl_filename[kSpraniSetCount] = {};

// Idle is step 4, with state 0 (nothing held) or 2 (mounted). State 1 goes with steps 0 to 3.
struct SpraniSet {
  int32_t state;  // 0 free, 1 requested or loading, 2 loaded
  int32_t step;   // 0 open model, 1 wait, 2 open animation, 3 wait, 4 idle
  // The two handles own the file blocks. mdlset and aniset point into those blocks and are cleared
  // when the handles are freed.
  void** model_handle;
  void** anim_handle;
  uint32_t* mdlset;
  uint32_t* aniset;
  uint32_t anim_count;
  uint32_t model_count;
  hmmHeapType load_heap;
  // Empty when the set has no file, which makes step 0 of the loader fail.
  char path[128];
};

SpraniSet s_set[kSpraniSetCount];
// Open request of whichever row is in step 1 or 3. It is nulled as soon as the request is closed,
// so that nothing closes it twice.
TAG_fld_node* spr_load_fld_mdl = nullptr;
uint32_t spr_load_size = 0;

// Maps a set number to its row, so set 33 is row 1. Numbers outside 32 to 81 give null, which the
// callers test.
SpraniSet* Row(long set) {
  if (set < kSpraniFirstSet || set >= kSpraniFirstSet + kSpraniSetCount) return nullptr;
  return &s_set[set - kSpraniFirstSet];
}

// Number of offset words before the 0 word, all inside the block; 0 when the table is not ended.
uint32_t TableCount(const uint8_t* block, size_t size) {
  // Only whole words inside the block are read: with size 10 the loop looks at words 0 and 1 and
  // stops. The words 16, 40, 0 give 2.
  for (uint32_t i = 0; size_t(i) * 4 + 4 <= size; ++i) {
    uint32_t w;
    std::memcpy(&w, block + 4 * i, 4);
    if (w == 0) return i;
  }
  return 0;
}

// Reports the reason and returns the row to free and idle, so a failed set counts as done. The
// path survives, so the set can be requested again.
void Fail(long set, SpraniSet& s, const char* why) {
  std::printf("LoadSpranisetSprite: set %ld \"%s\": %s\n", set, s.path, why);
  if (spr_load_fld_mdl) {
    FileLoadRequestClose(spr_load_fld_mdl);
    spr_load_fld_mdl = nullptr;
  }
  FreeSpraniData(set);
}

// Mounts a layered animation file: each scene once (a scene named twice is mounted once), then the
// set's index into every footage entry's sprite id.
bool MountLayered(long set, uint8_t* block, size_t size, uint32_t count, const char* file) {
  int32_t* table = reinterpret_cast<int32_t*>(block);
  for (uint32_t i = 0; i < count; ++i) {
    // The table and its 0 word take 4 * (count + 1) bytes, so with two scenes the lowest valid
    // offset is 12. Testing ofs > size first keeps size - ofs from wrapping round.
    uint32_t ofs = uint32_t(table[i]);
    if (ofs < 4 * (count + 1) || ofs > size || size - ofs < sizeof(AET_Scene)) return false;
  }
  if (!AET_checkScenes(block, size, reinterpret_cast<const uint32_t*>(table), count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    bool seen = false;
    for (uint32_t j = 0; j < i; ++j) seen = seen || table[j] == table[i];
    if (seen) continue;
    AET_Scene* scene = reinterpret_cast<AET_Scene*>(block + uint32_t(table[i]));
    if (!AET_convScene(scene, block, size, file)) return false;
    for (int32_t f = 0; f < scene->footage_count; ++f) {
      AET_Footage& ft = scene->footages[size_t(f)];
      // The low 16 bits keep the picture index and the high 16 receive the set: entry 5 of set 34
      // becomes 0x00220005.
      for (int32_t e = 0; e < ft.n; ++e)
        ft.entries[size_t(e)].sprite = (ft.entries[size_t(e)].sprite & 0xFFFF) | uint32_t(set) << 16;
    }
  }
  // The table keeps file offsets: GetSprAnimScene turns them into addresses.
  return true;
}

}  // namespace

// Null for a number out of range and also for set 77, whose row has no name.
const char* SpraniSetName(int32_t set) {
  if (set < kSpraniFirstSet || set >= kSpraniFirstSet + kSpraniSetCount) return nullptr;
  return ani_name[set - kSpraniFirstSet];
}

void InitSpraniset() { InitSpranisetCountry(asgGetCountryCode()); }

// Call it with no set loaded or loading: rows are overwritten, handles included, without freeing.
// A country outside 0 to 3 is taken as 0.
void InitSpranisetCountry(int32_t country) {
  if (country < 0 || country > 3) country = 0;
  for (int r = 0; r < kSpraniSetCount; ++r) {
    mdl_filename[r] = nullptr;
    SpraniSet& s = s_set[r];
    s = SpraniSet{};
    // A zeroed row would be at step 0, which the server takes for pending work, so idle has to be
    // set by hand.
    s.step = 4;
    s.load_heap = HMM_CS;
    // Country 1 and set 32 give "data_us/ani_sprani_logo.gz". A row without a name keeps the empty
    // path.
    if (ani_name[r])
      std::snprintf(s.path, sizeof s.path, "%sani_sprani_%s.gz", ani_dirname[country], ani_name[r]);
  }
  spr_load_fld_mdl = nullptr;
  spr_load_size = 0;
}

// Keeps the pointer, not a copy, so the text must outlive its use here. Call it after
// InitSpraniset, which clears these names.
void SetSpraniModelFile(int32_t set, const char* name) {
  if (Row(set)) mdl_filename[set - kSpraniFirstSet] = name;
}

const char* GetSpraniPath(int32_t set) {
  SpraniSet* s = Row(set);
  return s ? s->path : "";
}

// Accepted only for a free, idle row: a set already loading or loaded ignores the call and must be
// freed before it can load again. The heap serves both the model and the animation file.
void LoadSpraniRequestOpen(long set, hmmHeapType heap) {
  SpraniSet* s = Row(set);
  if (!s || s->state != 0 || s->step != 4) return;
  s->state = 1;
  s->step = 0;
  s->load_heap = heap;
}

// Done only means idle, so it also holds for a failed, never requested or unknown set.
// GetSprAnimData tells whether the data is there.
int32_t LoadSpraniRequestIsDone(long set) {
  SpraniSet* s = Row(set);
  return !s || s->step == 4;
}

int32_t LoadSpraniRequestIsDoneAll() {
  for (const SpraniSet& s : s_set)
    if (s.step != 4) return 0;
  return 1;
}

// 1 is the hierarchy format, 2 the layered one, 0 an unknown set. The answer follows the current
// model name, so changing that name on a loaded set changes which getters answer.
int32_t SPRANISET_IsAeauth(int32_t set) {
  if (set < kSpraniFirstSet || set >= kSpraniFirstSet + kSpraniSetCount) return 0;
  const char* m = mdl_filename[set - kSpraniFirstSet];
  return (m && m[0]) ? 1 : 2;
}

// Runs one step of the set. 1 means a file is still awaited or must be asked for again; 0 does not
// mean loaded, since it is also returned between steps and after a failure.
int32_t LoadSpranisetSprite(long set) {
  SpraniSet* sp = Row(set);
  if (!sp) return 0;
  SpraniSet& s = *sp;
  const char* model = mdl_filename[set - kSpraniFirstSet];
  switch (s.step) {
    case 0:
      s.model_handle = nullptr;
      s.anim_handle = nullptr;
      if (!s.path[0]) {
        Fail(set, s, "no file for this set");
        return 0;
      }
      if (model && model[0]) {
        spr_load_fld_mdl = FileLoadRequestOpen(model, s.load_heap);
        // With no request node the step stays 0, and the next call tries again.
        if (!spr_load_fld_mdl) return 1;
        s.step = 1;
        return 1;
      }
      s.step = 2;
      return 0;
    case 1: {
      if (!FileLoadRequestIsDone(spr_load_fld_mdl)) return 1;
      if (FileLoadRequestIsFailed(spr_load_fld_mdl)) {
        Fail(set, s, "model file cannot be read");
        return 0;
      }
      void* addr = nullptr;
      FileLoadRequestCloseGetBufAddr(spr_load_fld_mdl, &addr, &spr_load_size, &s.model_handle);
      spr_load_fld_mdl = nullptr;
      if (!s.model_handle) {
        Fail(set, s, "no model data");
        return 0;
      }
      hmmLockH(s.model_handle);
      uint8_t* block = static_cast<uint8_t*>(*s.model_handle);
      if (!mdl_data_mount(block, spr_load_size, model)) {
        Fail(set, s, "broken model file");
        return 0;
      }
      s.mdlset = reinterpret_cast<uint32_t*>(block);
      s.model_count = TableCount(block, spr_load_size);
      // The animation is requested in the same call. If no node is given, step 2 stays set and
      // repeats the request next time.
      s.step = 2;
      spr_load_fld_mdl = FileLoadRequestOpen(s.path, s.load_heap);
      if (spr_load_fld_mdl) s.step = 3;
      return 0;
    }
    case 2:
      spr_load_fld_mdl = FileLoadRequestOpen(s.path, s.load_heap);
      if (!spr_load_fld_mdl) return 1;
      s.step = 3;
      return 1;
    case 3: {
      if (!FileLoadRequestIsDone(spr_load_fld_mdl)) return 1;
      if (FileLoadRequestIsFailed(spr_load_fld_mdl)) {
        Fail(set, s, "cannot be read");
        return 0;
      }
      void* addr = nullptr;
      // This closes the request and passes the buffer to anim_handle, so a later failure has to
      // free the handle rather than the request.
      FileLoadRequestCloseGetBufAddr(spr_load_fld_mdl, &addr, &spr_load_size, &s.anim_handle);
      spr_load_fld_mdl = nullptr;
      if (!s.anim_handle) {
        Fail(set, s, "no data");
        return 0;
      }
      hmmLockH(s.anim_handle);
      uint8_t* block = static_cast<uint8_t*>(*s.anim_handle);
      uint32_t count = TableCount(block, spr_load_size);
      bool ok = SPRANISET_IsAeauth(int32_t(set)) == 1 ? ani_data_mount(block, spr_load_size, s.path) != 0
                                                      : MountLayered(set, block, spr_load_size, count, s.path);
      if (!ok) {
        Fail(set, s, "broken animation file");
        return 0;
      }
      s.aniset = reinterpret_cast<uint32_t*>(block);
      s.anim_count = count;
      // The getters answer only in state 2, so it is set after mounting has succeeded and the
      // table and count are in place.
      s.state = 2;
      s.step = 4;
      return 0;
    }
    default:
      return 0;
  }
}

// Advances one set by one step per call, lowest set first when none is waiting. It returns 1 even
// when that step completed the last set; the 0 comes on the next call.
int32_t LoadSpraniRequesExecServer() {
  // A set waiting on the shared request node is finished first: starting a lower set requested
  // meanwhile would take the node over, losing the open request and failing the waiting set.
  for (int r = 0; r < kSpraniSetCount; ++r) {
    if (s_set[r].step == 1 || s_set[r].step == 3) {
      LoadSpranisetSprite(r + kSpraniFirstSet);
      return 1;
    }
  }
  for (int r = 0; r < kSpraniSetCount; ++r) {
    if (s_set[r].step != 4) {
      LoadSpranisetSprite(r + kSpraniFirstSet);
      return 1;
    }
  }
  return 0;
}

namespace {
// Slots playing a set hold addresses inside it: they go with it.
void DetachSlots(long set) {
  for (int p = 0; p < kSpraniPrio; ++p)
    for (int i = 0; i < kSpraniSlots; ++i) {
      TAG_sprani_node& n = sprani_list[p][i];
      // Slots are numbered through all priorities: slot i of priority p is p * kSpraniSlots + i.
      if (n.in_use && long(n.id >> 16) == set) sprani_delete_list(p * kSpraniSlots + i);
    }
}
}  // namespace

// Works in any state, including on a free row. Slots are detached first, while the blocks they
// point into still exist.
int32_t FreeSpraniData(long set) {
  SpraniSet* s = Row(set);
  if (!s) return 1;
  DetachSlots(set);
  // Freed while waiting for a file: the shared request is this set's, and goes with it.
  if ((s->step == 1 || s->step == 3) && spr_load_fld_mdl) {
    FileLoadRequestClose(spr_load_fld_mdl);
    spr_load_fld_mdl = nullptr;
  }
  if (s->model_handle) hmmFreeH(&s->model_handle);
  s->mdlset = nullptr;
  if (s->anim_handle) hmmFreeH(&s->anim_handle);
  s->aniset = nullptr;
  s->anim_count = s->model_count = 0;
  s->state = 0;
  s->step = 4;
  return 1;
}

void FreeSpraniDataAll() {
  for (long set = kSpraniFirstSet; set < kSpraniFirstSet + kSpraniSetCount; ++set)
    if (!IsResidentSpriteSet(set)) FreeSpraniData(set);
}

// Null for a layered set as well, since it has no model file.
uint32_t* GetSprModelData(long set) {
  SpraniSet* s = Row(set);
  return s && s->state == 2 ? s->mdlset : nullptr;
}

uint32_t* GetSprAnimData(long set) {
  SpraniSet* s = Row(set);
  return s && s->state == 2 ? s->aniset : nullptr;
}

uint32_t GetSprAnimCount(long set) {
  SpraniSet* s = Row(set);
  return s && s->state == 2 ? s->anim_count : 0;
}

// Adds the table's file offset to the block start on each call, so the result is valid only until
// the set is freed. A hierarchy-format set gives null.
AET_Scene* GetSprAnimScene(long set, uint32_t n) {
  SpraniSet* s = Row(set);
  if (!s || s->state != 2 || n >= s->anim_count || SPRANISET_IsAeauth(int32_t(set)) != 2)
    return nullptr;
  return reinterpret_cast<AET_Scene*>(reinterpret_cast<uint8_t*>(s->aniset) + s->aniset[n]);
}

AT_AnimData* GetSprAnimMotion(long set, uint32_t n) {
  SpraniSet* s = Row(set);
  if (!s || s->state != 2 || n >= s->anim_count || SPRANISET_IsAeauth(int32_t(set)) != 1)
    return nullptr;
  return reinterpret_cast<AT_AnimData*>(reinterpret_cast<uint8_t*>(s->aniset) + s->aniset[n]);
}

AT_ModelData* GetSprModel(long set, uint32_t n) {
  SpraniSet* s = Row(set);
  if (!s || s->state != 2 || !s->mdlset || n >= s->model_count) return nullptr;
  return reinterpret_cast<AT_ModelData*>(reinterpret_cast<uint8_t*>(s->mdlset) + s->mdlset[n]);
}
