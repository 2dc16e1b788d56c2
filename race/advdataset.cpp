// The attract data set: one file of the twenty a stage place names, loaded through the file
// loader's server, and the cursor that walks its sections as the player car's course length
// passes each section's end.
//
// A file is a sized gzip of 68-byte sections (AdvDataSection); a section whose first word is
// negative ends the list. A set is kept locked in its block while it is loaded.
#include <cstdio>
#include <cstring>

#include "car/car_work.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "race/race.h"

// Brings in one data set at a time and steps a cursor through it. LoadADVRequestOpen only notes
// the wanted index; repeated calls of LoadADVRequesExecServer open the file and, once the loader
// is done, lock the block and publish adv_data. adv_data_ctrl then moves the cursor by car 0's
// course length, and the getters report the section and its two flags. A held set blocks a new
// request until FreeADVData or InitADVDataset releases it.
const char* const adv_filename[kAdvDataFiles] = {
    "adv_1a_bin.gz",     "adv_2a_bin.gz",     "adv_2b_bin.gz",     "adv_3a_bin.gz",
    "adv_3b_bin.gz",     "adv_3c_bin.gz",     "adv_4a_bin.gz",     "adv_4b_bin.gz",
    "adv_4c_bin.gz",     "adv_4d_bin.gz",     "adv_5a_bin.gz",     "adv_5b_bin.gz",
    "adv_5c_bin.gz",     "adv_5d_bin.gz",     "adv_5e_bin.gz",     "adv_END_5A_bin.gz",
    "adv_END_5B_bin.gz", "adv_END_5C_bin.gz", "adv_END_5D_bin.gz", "adv_END_5E_bin.gz",
};

namespace {

constexpr int32_t kNone = 15;
enum : int32_t { kRequested = 0, kLoading = 1, kIdle = 2 };

// The handle is non-null only in kLoading, so the cancel paths test the handle and not the state.
struct FileLoadProgress {
  int32_t request;
  int32_t state;
  TAG_fld_node* handle;
};

FileLoadProgress file_load_progress = {0, kIdle, nullptr};
void** adv_load_fld = nullptr;  // the block of the loaded set
uint32_t adv_load_size = 0;
const AdvDataSection* adv_data = nullptr;
int32_t load_index = kNone;
char adv_load_path[48];

// The change flag lives for one adv_data_ctrl call; the end flag stays set until adv_data_init
// clears it.
int32_t current_section = 0;
int32_t section_change_flag = 0;
int32_t section_end_flag = 0;

// Whole sections only: 200 bytes give 200 / 68 = 2, and the 64 bytes left over are not read. With
// no set the count is 0, which stops both the cursor and adv_get_adv_data.
uint32_t SectionCount() { return adv_data ? adv_load_size / uint32_t(sizeof(AdvDataSection)) : 0; }

void Release() {
  if (adv_load_fld) {
    hmmUnlockH(adv_load_fld);
    hmmFreeH(&adv_load_fld);
  }
  adv_load_fld = nullptr;
  adv_data = nullptr;
  adv_load_size = 0;
}

// A refused file also ends in kIdle, so LoadADVRequestIsDone answers 1 for it; only a null
// GetADVData tells failure from success.
void Refuse(const char* why) {
  std::printf("attract data \"%s\" refused: %s\n", adv_load_path, why);
  Release();
  file_load_progress.state = kIdle;
  load_index = kNone;
}

}  // namespace

void InitADVDataset() {
  if (file_load_progress.handle) FileLoadRequestCancel(file_load_progress.handle);
  file_load_progress = {0, kIdle, nullptr};
  Release();
  load_index = kNone;
  adv_data_init();
}

int32_t LoadADVRequestOpen(int32_t index) {
  if (index < 0 || index >= kAdvDataFiles) {
    std::printf("LoadADVRequestOpen: attract data %d out of range\n", index);
    return 0;
  }
  // A second load over a held set would overwrite adv_load_fld, the one reference through which
  // the locked block can be freed.
  if (file_load_progress.state != kIdle || adv_data) return 0;
  load_index = index;
  file_load_progress.request = index;
  file_load_progress.state = kRequested;
  return 1;
}

// Returns 1 while the request needs another call and 0 once it is finished, whether the set was
// accepted or refused. The index matters only in kRequested.
int32_t LoadADVData(int32_t index) {
  switch (file_load_progress.state) {
    case kRequested: {
      if (index < 0 || index >= kAdvDataFiles) {
        file_load_progress.state = kIdle;
        load_index = kNone;
        return 0;
      }
      std::snprintf(adv_load_path, sizeof adv_load_path, "data/%s", adv_filename[index]);
      file_load_progress.handle = FileLoadRequestOpen(adv_load_path, HMM_MAIN);
      if (!file_load_progress.handle) return 1;  // every loader node busy: again next frame
      file_load_progress.state = kLoading;
      return 1;
    }
    case kLoading: {
      TAG_fld_node* node = file_load_progress.handle;
      if (!FileLoadRequestIsDone(node)) return 1;
      // The state is copied before the close call, after which this request no longer uses the
      // node.
      const int32_t state = node->state;
      void* addr = nullptr;
      uint32_t size = 0;
      FileLoadRequestCloseGetBufAddr(node, &addr, &size, &adv_load_fld);
      file_load_progress.handle = nullptr;
      if (state == FLD_STATE_ERR_OPEN || state == FLD_STATE_ERR_READ) {
        Refuse("cannot be read");
      } else if (state < 0 || !adv_load_fld || !addr) {
        Refuse("not a sized gzip file");
      } else if (size < sizeof(AdvDataSection)) {
        Refuse("shorter than one section");
      } else {
        hmmLockH(adv_load_fld);
        adv_data = static_cast<const AdvDataSection*>(*adv_load_fld);
        adv_load_size = size;
        file_load_progress.state = kIdle;
      }
      return 0;
    }
    default:
      return 0;
  }
}

int32_t LoadADVRequesExecServer() {
  if (file_load_progress.state == kIdle) return 0;
  return LoadADVData(load_index);
}

int32_t LoadADVRequestIsDone() { return file_load_progress.state == kIdle ? 1 : 0; }
int32_t LoadADVRequestIsDoneAll() { return LoadADVRequestIsDone(); }

const AdvDataSection* GetADVData() { return adv_data; }
uint32_t GetADVDataSize() { return adv_data ? adv_load_size : 0; }

void FreeADVData() {
  if (file_load_progress.handle) FileLoadRequestCancel(file_load_progress.handle);
  file_load_progress.handle = nullptr;
  file_load_progress.state = kIdle;
  Release();
  load_index = kNone;
}

void FreeADVDataAll() { FreeADVData(); }

void adv_data_init() {
  current_section = 0;
  section_change_flag = 0;
  section_end_flag = 0;
}

// Moves at most one section a call. The end length itself still belongs to the section: with
// end_len 500, a course length of 500 stays and 501 steps on.
void adv_data_ctrl() {
  section_change_flag = 0;
  const uint32_t count = SectionCount();
  if (!count) return;
  // A list without its end marker ends at the block's end as if marked.
  if (uint32_t(current_section) >= count || adv_data[current_section].kind < 0) {
    current_section = 0;
    section_end_flag = 1;
    return;
  }
  const int16_t at = evwork_car[0].place.cslen;
  if (at <= adv_data[current_section].end_len) return;
  ++current_section;
  section_change_flag = 1;
  // Passing the last section leaves both flags set after the same call, with the cursor back at
  // section 0.
  if (uint32_t(current_section) >= count || adv_data[current_section].kind < 0) {
    current_section = 0;
    section_end_flag = 1;
  }
}

const AdvDataSection* adv_get_adv_data() {
  if (uint32_t(current_section) >= SectionCount()) return nullptr;
  return &adv_data[current_section];
}

int32_t get_adv_data_change_len() { return section_change_flag; }
int32_t get_adv_data_end() { return section_end_flag; }
int32_t get_adv_data_section() { return current_section; }
