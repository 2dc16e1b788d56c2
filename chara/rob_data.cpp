// Character data tables and motion-file slots.
//
// Sections:
//   1. state and shared checks
//   2. plain loads and names
//   3. character sets and character files
//   4. the bone file and the motion table
//   5. motion-file slots
//   6. motion ids
//
// Every table is relocated in place once (core/reloc.h). Relocation rewrites the offset fields and
// the model-set words of the parts, so the ranges that are rewritten must not overlap one another:
// a field rewritten twice would point anywhere. Names are checked for their end after relocation,
// when nothing in the block changes any more.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "chara/chara.h"
#include "core/mode.h"
#include "platform/kit/adxf.h"
#include "render/xmtset.h"

ST_ChrsetRecord* chrset_info;
void** chrset_info_handle;
ST_Rd_chara_tbl* rd_chara_tbl[kChrsetMax];
void** rd_chara_tbl_handle[kChrsetMax];
int32_t chrset_num;
ST_BoneData* bonedata;
void** bonedata_handle;
ST_MotTableRecord* mot_file_table;
void** mot_file_table_handle;
int32_t mot_file_num;
char* mot_data[kMotFileMax];
uint32_t mot_data_size[kMotFileMax];
MOT_DATA_INFO mot_data_info[kMotSlots];

namespace {

// Every slot is idle, heap type 3, from the program's start.
const bool s_slots_idle = [] {
  for (MOT_DATA_INFO& s : mot_data_info) {
    s.step = kMotStepIdle;
    s.heap = HMM_TEMP;
  }
  return true;
}();

}  // namespace

// ---------------------------------------------------------------------------------------------
// 1. State and shared checks
// ---------------------------------------------------------------------------------------------

namespace {

constexpr char kChrsetFile[] = "media/chrset.bin";
constexpr char kBoneFile[] = "media/bone.bin";
constexpr char kMotTableFile[] = "media/motdata_table.bin";

bool s_bone_kind_ok[kSkeletonKinds];
uint32_t s_bone_size;

struct Range {
  uint64_t at, bytes;
};

// True when no two of the ranges share a byte.
bool Disjoint(const std::vector<Range>& r) {
  for (size_t i = 0; i < r.size(); ++i)
    for (size_t j = i + 1; j < r.size(); ++j)
      if (r[i].bytes && r[j].bytes && r[i].at < r[j].at + r[j].bytes && r[j].at < r[i].at + r[i].bytes)
        return false;
  return true;
}

// A table of `count` records of `elem` bytes at `ofs`, aligned to `align`: inside the block, and
// present whenever it has records.
bool TableFits(uint32_t size, uint32_t ofs, uint64_t count, uint64_t elem, uint32_t align) {
  if (count == 0) return true;
  if (ofs == 0 || ofs % align) return false;
  return BlockView{nullptr, size}.Contains(ofs, count, elem);
}

// The string at `p` ends before `end`.
bool Terminated(const char* p, const uint8_t* end) {
  const uint8_t* q = reinterpret_cast<const uint8_t*>(p);
  return q < end && std::memchr(q, 0, static_cast<size_t>(end - q)) != nullptr;
}

uint32_t ReadU32(const uint8_t* b, uint64_t at) {
  uint32_t v;
  std::memcpy(&v, b + at, 4);
  return v;
}

// The 16-byte records of a table before its end record, the one whose word at `word` is 0: their
// number, at most `max` (the rest are ignored, with one line), or -1 when the file ends first.
int32_t CountRecords(const uint8_t* b, uint32_t size, uint32_t word, int32_t max, const char* who,
                     const char* file, const char* what, const char** why) {
  const uint32_t records = size / 16;
  uint32_t n = 0;
  while (n < records && ReadU32(b, uint64_t(n) * 16 + word) != 0) ++n;
  if (n == records) {
    *why = "it has no end record";
    return -1;
  }
  if (n > uint32_t(max)) {
    std::printf("%s: %s: more than %d %s; the rest are ignored\n", who, file, max, what);
    n = uint32_t(max);
  }
  return int32_t(n);
}

// Frees a block only while the heap still knows this variable as its owner: after the heap has
// been set up anew, an old handle may name someone else's block.
void FreeBlock(void*** handle) {
  if (*handle) {
    const hmmMasterRecord* r = hmmGetRecord(*handle);
    if (r && r->owner == handle) hmmFreeH(handle);
  }
  *handle = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Plain loads and names
// ---------------------------------------------------------------------------------------------

int32_t load_data_file(const char* path, void*** handle) {
  *handle = nullptr;
  const std::string full = kitfs::RootDir() + "/" + path;
  std::FILE* f = std::fopen(full.c_str(), "rb");
  if (!f) return 0;
  long bytes = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) bytes = std::ftell(f);
  std::rewind(f);
  if (bytes <= 0 || bytes > 0x7FFFFFFF) {
    std::fclose(f);
    std::printf("load_data_file: %s: %s\n", path, bytes == 0 ? "empty" : "cannot be sized");
    return 0;
  }
  hmmAlloc(HMM_MAIN, handle, static_cast<int32_t>(bytes));
  if (!*handle) {
    std::fclose(f);
    return 0;
  }
  const size_t got = std::fread(**handle, 1, static_cast<size_t>(bytes), f);
  std::fclose(f);
  if (got != static_cast<size_t>(bytes)) {
    std::printf("load_data_file: %s: read %zu of %ld bytes\n", path, got, bytes);
    hmmFreeH(handle);
    return 0;
  }
  // Tables are read in place through pointers kept elsewhere: the block never moves.
  hmmLockH(*handle);
  hmmKeepH(*handle);
  return 1;
}

namespace {

// Forms dir + name into `out` (kRobPathMax bytes), lower-cased when asked. The names come from
// data files: an absolute name, one that climbs with "..", or one too long for the buffer is
// refused with the reason.
const char* MakeDataPath(char* out, const char* dir, const char* name, bool lower) {
  if (name[0] == '\0') return "its name is empty";
  if (name[0] == '/' || name[0] == '\\') return "its name is absolute";
  if (std::strstr(name, "..")) return "its name contains \"..\"";
  const size_t d = std::strlen(dir), n = std::strlen(name);
  if (d + n + 1 > static_cast<size_t>(kRobPathMax)) return "its name is too long";
  std::memcpy(out, dir, d);
  for (size_t i = 0; i < n; ++i) {
    char c = name[i];
    if (lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out[d + i] = c;
  }
  out[d + n] = '\0';
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 3. Character sets and character files
// ---------------------------------------------------------------------------------------------

namespace {

const char* CheckOsage(const uint8_t* b, uint32_t size, uint32_t ofs, std::vector<Range>* rewritten) {
  if (ofs == 0) return nullptr;
  if (!TableFits(size, ofs, 1, sizeof(TAGosg_header), 4)) return "its swing record lies outside the file";
  const uint32_t strands = ReadU32(b, ofs);
  if (strands > kOsageStrandsMax) return "its swing record has more than 16 strands";
  const uint32_t roots = ReadU32(b, ofs + 8), joints = ReadU32(b, ofs + 12), coli = ReadU32(b, ofs + 16);
  if (!TableFits(size, roots, strands, sizeof(TAGosg_root), 4))
    return "its strand roots lie outside the file";
  uint64_t joint_need = 0, coli_need = 0;
  for (uint32_t s = 0; s < strands; ++s) {
    const uint64_t at = roots + uint64_t(s) * sizeof(TAGosg_root);
    const uint64_t n = ReadU32(b, at + 8), start = ReadU32(b, at + 4);
    if (n > joint_need) joint_need = n;
    if (start + n > coli_need) coli_need = start + n;
  }
  if (!TableFits(size, joints, joint_need, sizeof(TAGosg_joint), 4))
    return "its strand joints lie outside the file";
  if (!TableFits(size, coli, coli_need, 4, 4)) return "its strand collision list lies outside the file";
  rewritten->push_back({ofs, sizeof(TAGosg_header)});
  rewritten->push_back({roots, uint64_t(strands) * sizeof(TAGosg_root)});
  return nullptr;
}

}  // namespace

const char* add_offset_chara_tbl(ST_Rd_chara_tbl* tbl, uint32_t size, int32_t model_set) {
  uint8_t* b = reinterpret_cast<uint8_t*>(tbl);
  if (size < sizeof(ST_Rd_chara_tbl)) return "it is shorter than its header";
  ST_Rd_chara_tbl h;
  std::memcpy(&h, b, sizeof h);
  if (h.rigid_num < 0 || h.skin_num < 0 || h.bone_ref_num < 0) return "a count is negative";
  const uint32_t rigid = uint32_t(h.rigid.off), skin = uint32_t(h.skin.off);
  const uint32_t refs = uint32_t(h.bone_ref.off), inv = uint32_t(h.inv_bind.off);
  if (!TableFits(size, rigid, uint64_t(h.rigid_num), sizeof(ST_RobRigidPart), 2))
    return "its rigid parts lie outside the file";
  if (!TableFits(size, skin, uint64_t(h.skin_num), sizeof(ST_RobSkinPart), 2))
    return "its skinned parts lie outside the file";
  if (!TableFits(size, refs, uint64_t(h.bone_ref_num), 2, 2))
    return "its bone references lie outside the file";
  if (!TableFits(size, inv, uint64_t(h.bone_ref_num), sizeof(_D3DMATRIX), 4))
    return "its inverse bind matrices lie outside the file";
  if (uint32_t(h.unused20.off) >= size) return "an offset lies outside the file";
  for (int i = 0; i < h.skin_num; ++i) {
    int16_t n;
    std::memcpy(&n, b + skin + uint64_t(i) * sizeof(ST_RobSkinPart) + 2, 2);
    if (n < 0 || n > kSkinPartBonesMax) return "a skinned part has more than four bones";
  }
  std::vector<Range> rewritten = {{0, sizeof(ST_Rd_chara_tbl)},
                                  {rigid, uint64_t(h.rigid_num) * sizeof(ST_RobRigidPart)},
                                  {skin, uint64_t(h.skin_num) * sizeof(ST_RobSkinPart)}};
  if (const char* why = CheckOsage(b, size, uint32_t(h.osage.off), &rewritten)) return why;
  if (!Disjoint(rewritten)) return "its header, parts and swing record overlap";

  // Checked: relocate the header, then the swing record, then give the parts their model set. An
  // offset that names its own field cannot be told from none once relocated.
  bool ok = RelocateOffset(b, size, &tbl->rigid.off, uint64_t(h.rigid_num), sizeof(ST_RobRigidPart)) &&
            RelocateOffset(b, size, &tbl->skin.off, uint64_t(h.skin_num), sizeof(ST_RobSkinPart)) &&
            RelocateOffset(b, size, &tbl->bone_ref.off, uint64_t(h.bone_ref_num), 2) &&
            RelocateOffset(b, size, &tbl->unused20.off, 0) &&
            RelocateOffset(b, size, &tbl->inv_bind.off, uint64_t(h.bone_ref_num), sizeof(_D3DMATRIX)) &&
            RelocateOffset(b, size, &tbl->osage);
  if (TAGosg_header* o = ok ? tbl->osage.Get() : nullptr) {
    const uint32_t strands = o->strand_num;
    ok = RelocateOffset(b, size, &o->root.off, strands, sizeof(TAGosg_root)) &&
         RelocateOffset(b, size, &o->joint.off, 0) && RelocateOffset(b, size, &o->coli_index.off, 0);
  }
  if (!ok) return "an offset names its own field";
  const uint16_t set = static_cast<uint16_t>(model_set);
  for (int i = 0; i < tbl->rigid_num; ++i) tbl->rigid[i].model_set = set;
  for (int i = 0; i < tbl->skin_num; ++i) tbl->skin[i].model_set = set;
  return nullptr;
}

namespace {

void FreeCharacterTables() {
  for (int i = 0; i < kChrsetMax; ++i) {
    FreeBlock(&rd_chara_tbl_handle[i]);
    rd_chara_tbl[i] = nullptr;
  }
  FreeBlock(&chrset_info_handle);
  chrset_info = nullptr;
  chrset_num = 0;
}

// Checks and relocates "media/chrset.bin": the number of sets, or -1 with *why.
int32_t RelocateChrset(uint8_t* b, uint32_t size, const char** why) {
  const int32_t records = CountRecords(b, size, 12, kChrsetMax, "MakeRobDataTable2", kChrsetFile,
                                       "character sets", why);
  if (records < 0) return -1;
  const uint32_t n = uint32_t(records);
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t at = uint64_t(i) * 16;
    if (ReadU32(b, at) >= size || ReadU32(b, at) == 0 || ReadU32(b, at + 12) >= size) {
      *why = "an offset lies outside the file";
      return -1;
    }
  }
  auto* rec = reinterpret_cast<ST_ChrsetRecord*>(b);
  for (uint32_t i = 0; i < n; ++i) {
    if (!RelocateOffset(b, size, &rec[i].end.off, 0) || !RelocateOffset(b, size, &rec[i].name)) {
      *why = "an offset names its own field";
      return -1;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    if (!Terminated(rec[i].name.Get(), b + size)) {
      *why = "a name does not end inside the file";
      return -1;
    }
  }
  return static_cast<int32_t>(n);
}

}  // namespace

void MakeRobDataTable2() {
  FreeCharacterTables();
  if (!load_data_file(kChrsetFile, &chrset_info_handle)) return;
  uint8_t* b = static_cast<uint8_t*>(*chrset_info_handle);
  const uint32_t size = hmmGetSize(chrset_info_handle);
  const char* why = nullptr;
  const int32_t n = RelocateChrset(b, size, &why);
  if (n < 0) {
    std::printf("MakeRobDataTable2: %s: %s; no character set is usable\n", kChrsetFile, why);
    FreeBlock(&chrset_info_handle);
    return;
  }
  chrset_info = reinterpret_cast<ST_ChrsetRecord*>(b);
  chrset_num = n;
  for (int32_t i = 0; i < n; ++i) {
    char path[kRobPathMax];
    const char* name = chrset_info[i].name.Get();
    if (const char* bad = MakeDataPath(path, "media/", name, false)) {
      std::printf("MakeRobDataTable2: character set %d (%s): %s; the set is unusable\n", i, name, bad);
      continue;
    }
    const uint32_t model_set = chrset_info[i].model_set;
    if (model_set >= static_cast<uint32_t>(kXmtSetNum)) {
      std::printf("MakeRobDataTable2: character set %d: model set %u does not exist; the set is unusable\n",
                  i, model_set);
      continue;
    }
    if (!load_data_file(path, &rd_chara_tbl_handle[i])) continue;
    auto* tbl = static_cast<ST_Rd_chara_tbl*>(*rd_chara_tbl_handle[i]);
    if (const char* bad = add_offset_chara_tbl(tbl, hmmGetSize(rd_chara_tbl_handle[i]),
                                               static_cast<int32_t>(model_set))) {
      std::printf("MakeRobDataTable2: %s: %s; character set %d is unusable\n", path, bad, i);
      FreeBlock(&rd_chara_tbl_handle[i]);
      continue;
    }
    rd_chara_tbl[i] = tbl;
  }
}

int32_t get_load_heroine_chrset() {
  const bool attract = GetCurrentMode() == MODE_ADVERTISE;
  if (GetGameMode() == 1 && !attract) return 9;
  const bool country1 = asgGetCountryCode() == 1;
  if (attract) return country1 ? 8 : 7;
  return country1 ? 6 : 5;
}

int32_t GetCharXmtset(int32_t who) {
  const int32_t set = who == 0 ? (GetCurrentMode() == MODE_ADVERTISE ? 12 : 11) : get_load_heroine_chrset();
  // Without a usable table, model set 0: the start-up mode keeps it loaded, so a request for it
  // is answered at once.
  if (!chrset_info || set < 0 || set >= chrset_num) return 0;
  const uint32_t m = chrset_info[set].model_set;
  return m < static_cast<uint32_t>(kXmtSetNum) ? static_cast<int32_t>(m) : 0;
}

// ---------------------------------------------------------------------------------------------
// 4. The bone file and the motion table
// ---------------------------------------------------------------------------------------------

int32_t mottable_add_offset(uint8_t* b, uint32_t size, const char** why) {
  const int32_t records = CountRecords(b, size, 0, kMotFileMax, "InitMotionSystem", kMotTableFile,
                                       "motion files", why);
  if (records < 0) return -1;
  const uint32_t n = uint32_t(records);
  std::vector<Range> rewritten = {{0, uint64_t(n) * sizeof(ST_MotTableRecord)}};
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t at = uint64_t(i) * 16;
    const uint32_t names = ReadU32(b, at + 4), count = ReadU32(b, at + 8);
    if (ReadU32(b, at) >= size) {
      *why = "a file name lies outside the file";
      return -1;
    }
    if (names == 0) continue;
    if (!TableFits(size, names, count, 4, 4)) {
      *why = "a name table lies outside the file";
      return -1;
    }
    for (uint32_t k = 0; k < count; ++k) {
      if (ReadU32(b, names + uint64_t(k) * 4) >= size) {
        *why = "a motion name lies outside the file";
        return -1;
      }
    }
    rewritten.push_back({names, uint64_t(count) * 4});
  }
  if (!Disjoint(rewritten)) {
    *why = "its records and name tables overlap";
    return -1;
  }
  auto* rec = reinterpret_cast<ST_MotTableRecord*>(b);
  for (uint32_t i = 0; i < n; ++i) {
    bool ok = RelocateOffset(b, size, &rec[i].name);
    if (ok && !rec[i].names.IsNull()) {
      const uint32_t table = uint32_t(rec[i].names.off);
      ok = RelocateOffsetArray(b, size, reinterpret_cast<int32_t*>(b + table), rec[i].name_num) &&
           RelocateOffset(b, size, &rec[i].names, rec[i].name_num);
    }
    if (!ok) {
      *why = "an offset names its own field";
      return -1;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    if (!Terminated(rec[i].name.Get(), b + size)) {
      *why = "a file name does not end inside the file";
      return -1;
    }
    for (uint32_t k = 0; rec[i].names.Get() && k < rec[i].name_num; ++k) {
      const char* s = rec[i].names[k].Get();
      if (s && !Terminated(s, b + size)) {
        *why = "a motion name does not end inside the file";
        return -1;
      }
    }
  }
  return static_cast<int32_t>(n);
}

namespace {

void LoadBoneFile() {
  if (!load_data_file(kBoneFile, &bonedata_handle)) return;
  const uint8_t* b = static_cast<const uint8_t*>(*bonedata_handle);
  const uint32_t size = hmmGetSize(bonedata_handle);
  bool any = false;
  for (int k = 0; k < kSkeletonKinds; ++k) {
    const char* why = nullptr;
    const auto* set = reinterpret_cast<const ST_BoneData*>(b + 16 * k);
    s_bone_kind_ok[k] = size >= 16u * (k + 1) && ZR4M_CheckBoneSet(set, b, size, &why);
    if (!s_bone_kind_ok[k])
      std::printf("InitMotionSystem: %s: skeleton kind %d: %s; that skeleton is unusable\n", kBoneFile, k,
                  why ? why : "its header lies outside the file");
    any = any || s_bone_kind_ok[k];
  }
  if (!any) {
    FreeBlock(&bonedata_handle);
    return;
  }
  bonedata = static_cast<ST_BoneData*>(*bonedata_handle);
  s_bone_size = size;
}

void LoadMotionTable() {
  if (!load_data_file(kMotTableFile, &mot_file_table_handle)) return;
  const char* why = nullptr;
  const int32_t n = mottable_add_offset(static_cast<uint8_t*>(*mot_file_table_handle),
                                        hmmGetSize(mot_file_table_handle), &why);
  if (n < 0) {
    std::printf("InitMotionSystem: %s: %s; no motion file can be loaded\n", kMotTableFile, why);
    FreeBlock(&mot_file_table_handle);
    return;
  }
  mot_file_table = static_cast<ST_MotTableRecord*>(*mot_file_table_handle);
  mot_file_num = n;
}

}  // namespace

void InitMotionSystem() {
  FreeMotionDataAll();
  FreeBlock(&bonedata_handle);
  FreeBlock(&mot_file_table_handle);
  bonedata = nullptr;
  s_bone_size = 0;
  for (bool& ok : s_bone_kind_ok) ok = false;
  mot_file_table = nullptr;
  mot_file_num = 0;
  LoadBoneFile();
  LoadMotionTable();
}

const ST_BoneData* get_bone_set(int32_t kind) {
  if (!bonedata || kind < 0 || kind >= kSkeletonKinds || !s_bone_kind_ok[kind]) return nullptr;
  return &bonedata[kind];
}

uint32_t get_bone_file_size() { return bonedata ? s_bone_size : 0; }

void InitReadSkeltonData() {}
int32_t ReadSkeletonData() { return 0; }

// ---------------------------------------------------------------------------------------------
// 5. Motion-file slots
// ---------------------------------------------------------------------------------------------

namespace {

bool SlotInRange(int32_t file) { return file >= 0 && file < kMotSlots; }

// A mode's end may cancel every request without telling the slot; the node may then serve
// someone else's request.
bool StillOurs(const MOT_DATA_INFO& s) {
  return s.req && s.req->in_use && s.req->request_number == s.req_number;
}

void MakeIdle(MOT_DATA_INFO& s) {
  s.step = kMotStepIdle;
  s.req = nullptr;
  s.req_number = 0;
}

}  // namespace

void ReadMotionDataRequestOpen(int32_t file, hmmHeapType heap) {
  if (!SlotInRange(file) || mot_data_info[file].step != kMotStepIdle) return;
  mot_data_info[file].step = kMotStepRequested;
  mot_data_info[file].heap = heap;
}

int32_t ReadMotionData(int32_t file) {
  if (!SlotInRange(file)) return 0;
  MOT_DATA_INFO& s = mot_data_info[file];
  switch (s.step) {
    case kMotStepLoading: {
      if (!StillOurs(s)) {
        MakeIdle(s);
        return 0;
      }
      if (!FileLoadRequestIsDone(s.req)) return 1;
      TAG_fld_node* n = s.req;
      MakeIdle(s);
      // A file the loader could not read has been named by it; the slot ends without a block.
      if (FileLoadRequestIsFailed(n)) {
        FileLoadRequestClose(n);
        return 0;
      }
      void* addr = nullptr;
      uint32_t size = 0;
      FileLoadRequestCloseGetBufAddr(n, &addr, &size, &s.handle);
      if (!s.handle || !addr) return 0;
      // Motion works read the file in place.
      hmmLockH(s.handle);
      hmmKeepH(s.handle);
      mot_data[file] = static_cast<char*>(addr);
      mot_data_size[file] = size;
      return 0;
    }
    case kMotStepRequested: {
      if (file >= mot_file_num || mot_data[file]) {
        MakeIdle(s);
        return 0;
      }
      const char* name = mot_file_table[file].name.Get();
      if (const char* bad = MakeDataPath(s.path, "data/", name, true)) {
        std::printf("ReadMotionData: motion file %d (%s): %s\n", file, name, bad);
        MakeIdle(s);
        return 0;
      }
      TAG_fld_node* n = FileLoadRequestOpen(s.path, s.heap);
      // Every loader request busy: the slot stays requested and asks again next frame.
      if (!n) return 1;
      s.req = n;
      s.req_number = n->request_number;
      s.step = kMotStepLoading;
      return 1;
    }
    default:
      return 0;
  }
}

int32_t ReadMotionDataRequesExecServer() {
  for (int32_t i = 0; i < kMotSlots; ++i) {
    if (mot_data_info[i].step == kMotStepIdle) continue;
    ReadMotionData(i);
    return 1;
  }
  return 0;
}

int32_t ReadMotionDataRequestIsDone(int32_t file) {
  return !SlotInRange(file) || mot_data_info[file].step == kMotStepIdle;
}

int32_t ReadMotionDataRequestIsDoneAll() {
  for (const MOT_DATA_INFO& s : mot_data_info)
    if (s.step != kMotStepIdle) return 0;
  return 1;
}

void FreeMotionData(int32_t file) {
  if (!SlotInRange(file)) return;
  MOT_DATA_INFO& s = mot_data_info[file];
  // A load in flight would hand its block to nobody.
  if (s.step == kMotStepLoading && StillOurs(s)) FileLoadRequestCancel(s.req);
  FreeBlock(&s.handle);
  if (file < kMotFileMax) {
    mot_data[file] = nullptr;
    mot_data_size[file] = 0;
  }
  MakeIdle(s);
  s.heap = HMM_TEMP;
}

void FreeMotionDataAll() {
  for (int32_t i = 0; i < kMotSlots; ++i) FreeMotionData(i);
}

// ---------------------------------------------------------------------------------------------
// 6. Motion ids
// ---------------------------------------------------------------------------------------------

namespace {

int32_t FileOf(uint32_t id) { return static_cast<int32_t>(id >> 16); }

}  // namespace

char* get_motfile_address(uint32_t id) {
  const int32_t f = FileOf(id);
  return f < kMotFileMax ? mot_data[f] : nullptr;
}

uint32_t get_motfile_size(uint32_t id) {
  const int32_t f = FileOf(id);
  return f < kMotFileMax && mot_data[f] ? mot_data_size[f] : 0;
}

ST_MotionData* get_mot_address(uint32_t id) {
  char* file = get_motfile_address(id);
  const uint64_t at = uint64_t(id & 0x7FFF) * sizeof(ST_MotionData);
  if (!file || at + sizeof(ST_MotionData) > get_motfile_size(id)) return nullptr;
  return reinterpret_cast<ST_MotionData*>(file + at);
}

int32_t get_bone_id(uint32_t id) {
  const ST_MotionData* m = get_mot_address(id);
  return m ? m->bone_id : -1;
}

const char* get_mot_name(uint32_t id) {
  const int32_t f = FileOf(id);
  if (!mot_file_table || f >= mot_file_num) return nullptr;
  const ST_MotTableRecord& r = mot_file_table[f];
  const uint32_t k = id & 0xFFFF;
  // The name number may reach past a short table (0x8023 and the like): no name then.
  if (r.names.IsNull() || k >= r.name_num) return nullptr;
  return r.names[k].Get();
}
