// Sprite sets: the 82 load records, their paths, the per-frame load machine and the texture steps.
//
//  1. file names and paths
//  2. records and requests
//  3. mounting a pack
//  4. texture steps
//  5. the load machine and its server
//  6. freeing
#include "sprite/sprset.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "cabinet/cabinet.h"
#include "core/file_load.h"
#include "render/xstBrg.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"

// ---------------------------------------------------------------------------------------------
// 1. File names and paths
// ---------------------------------------------------------------------------------------------

namespace {

// Indexed by country code, but only the sets from 32 up use the country's row; sets 0 to 31 take
// row 0 whatever the country.
const char* const xstpack_dirname[4] = {"data/", "data_us/", "data_ex/", "data/"};

// The index is the set number. Entries 23 to 31 are null, so those sets keep an empty path, and a
// load request for one of them ends in FailSet at step 0.
const char* const xstpack_filename[32] = {
    "spr_font_xst.gz",         "spr_title_xst.gz",       "spr_filter_xst.gz",
    "spr_etc_xst.gz",          "spr_effect_xst.gz",      "spr_speedo_car1_xst.gz",
    "spr_speedo_car2_xst.gz",  "spr_speedo_car3_xst.gz", "spr_speedo_car4_xst.gz",
    "spr_speedo_car5_xst.gz",  "spr_speedo_car6_xst.gz", "spr_speedo_car7_xst.gz",
    "spr_speedo_car8_xst.gz",  "spr_speedo_car9_xst.gz", "spr_speedo_car10_xst.gz",
    "spr_speedo_car11_xst.gz", "spr_speedo_car12_xst.gz", "spr_speedo_car13_xst.gz",
    "spr_select_xst.gz",       "spr_warning_xst.gz",     "spr_name_entry_xst.gz",
    "spr_ranking_xst.gz",      "spr_loading_xst.gz",     nullptr,
    nullptr,                   nullptr,                  nullptr,
    nullptr,                   nullptr,                  nullptr,
    nullptr,                   nullptr,
};

char s_path[kXstsetCount][kXstsetPathMax];
// The open file request of each set. It is non-null only from the moment step 0 of
// LoadXstsetSprite gets a loader node until step 1 closes the request, or FailSet does.
TAG_fld_node* s_load_req[kXstsetCount];
int32_t s_tex_step = 0;
uint32_t s_sys_size = 0;
uint32_t s_video_size = 0;

}  // namespace

// Two fields drive each record. state is 0 free, 1 requested or loading, 2 ready to draw; step is
// 0 open the file, 1 wait for it and mount it, 2 build textures, 3 idle. Idle alone does not mean
// loaded: a set that is free, or whose load failed, also rests at step 3.
tagXSTSET xstset[kXstsetCount];

const char* SpraniSetName(int32_t set);  // sprani_set.cpp: the name shared by both files

// ---------------------------------------------------------------------------------------------
// 2. Records and requests
// ---------------------------------------------------------------------------------------------

void InitXstset() { InitXstsetCountry(asgGetCountryCode()); }

// Rebuilds all the records from nothing. Handles held by a record are overwritten, not freed, so
// sets that are loaded or loading must be freed before this is called.
void InitXstsetCountry(int32_t country) {
  if (country < 0 || country > 3) country = 0;
  for (int i = 0; i < kXstsetCount; ++i) {
    tagXSTSET& s = xstset[i];
    s = tagXSTSET{};
    s.state = 0;
    s.head = nullptr;
    // State 0 together with step 3 is the only combination LoadXstsetSpriteRequestOpen accepts.
    s.step = 3;
    s.heap = HMM_MAIN;
    s_load_req[i] = nullptr;
    s_path[i][0] = '\0';
    if (i < 32) {
      if (xstpack_filename[i])
        std::snprintf(s_path[i], kXstsetPathMax, "%s%s", xstpack_dirname[0], xstpack_filename[i]);
    } else {
      // For example, set 32 with country 1 gets "data_us/spr_sprani_", its name, then "_xst.gz". A
      // set without a name keeps the empty path written above.
      const char* name = SpraniSetName(i);
      if (name)
        std::snprintf(s_path[i], kXstsetPathMax, "%sspr_sprani_%s_xst.gz",
                      xstpack_dirname[country], name);
    }
  }
  s_tex_step = 0;
}

const char* GetXstsetPath(TAG_xstset_index set) {
  if (set < 0 || set >= kXstsetCount) return "";
  return s_path[set];
}

tagXSTSET* GetXstset(TAG_xstset_index set) {
  if (set < 0 || set >= kXstsetCount) return nullptr;
  return &xstset[set];
}

// Hands out the address of the head field, not its value, because head changes: MakeTextures can
// move the pack and FreeXstset clears it. Callers should read through the pointer each time
// instead of keeping the head.
XSTHEAD** GetXstHead(TAG_xstset_index set) {
  if (set < 0 || set >= kXstsetCount) return nullptr;
  return &xstset[set].head;
}

// Only marks the record; the file is opened later, when LoadXstsetSpriteRequesExecServer reaches
// this set. Asking again for a set that is loading or already loaded does nothing, so its first
// heap choice stands.
void LoadXstsetSpriteRequestOpen(TAG_xstset_index set, hmmHeapType heap) {
  if (set < 0 || set >= kXstsetCount) return;
  tagXSTSET& s = xstset[set];
  if (s.state != 0 || s.step != 3) return;
  s.state = 1;
  s.step = 0;
  s.heap = heap;
}

// Tells that no work is pending, not that the set is usable: a failed load and a set never
// requested also count as done. A number out of range counts as done too, so a caller waiting on
// it does not wait forever.
int32_t LoadXstsetSpriteRequestIsDone(TAG_xstset_index set) {
  if (set < 0 || set >= kXstsetCount) return 1;
  return xstset[set].step == 3;
}

int32_t LoadXstsetSpriteRequestIsDoneAll() {
  for (const tagXSTSET& s : xstset)
    if (s.step != 3) return 0;
  return 1;
}

// Gives a texture only once the whole load has finished (state 2). The result can still be null
// for a valid index, when the bundle had too few headers or that texture could not be made.
D3DTexture* XstsetTexture(const tagXSTSET* set, uint32_t index) {
  if (!set || set->state != 2 || !set->head || !set->textures) return nullptr;
  if (index >= set->head->nb_tex) return nullptr;
  return set->textures[index];
}

// ---------------------------------------------------------------------------------------------
// 3. Mounting: the display and clip tables must lie in front of the texture bundle, which is all
// that stays of the pack once its pixels are uploaded.
// ---------------------------------------------------------------------------------------------

int32_t ReadXstsetSub(tagXSTSET* set) {
  if (!set || !set->head || !set->file_handle) return 0;
  uint8_t* base = reinterpret_cast<uint8_t*>(set->head);
  uint32_t size = hmmGetSize(set->file_handle);
  XSTHEAD* h = set->head;
  // The tables must fit between the header and tex_ofs. This also guarantees tex_ofs <= size, on
  // which the subtraction in step 0 of LoadSpriteTextures relies.
  if (size < sizeof(XSTHEAD) || h->tex_ofs < sizeof(XSTHEAD) || h->tex_ofs > size) return 0;
  size_t tables = h->tex_ofs;
  BlockView v{base, tables};
  uint32_t dsp_ofs = static_cast<uint32_t>(h->dsptbl.off);
  uint32_t scr_ofs = static_cast<uint32_t>(h->scrtbl.off);
  // Tables are read in place, so they (and the bundle) start on word boundaries, as the pack tool
  // writes them.
  if (h->tex_ofs % 4 != 0) return 0;
  // A table with entries must have a non-zero, aligned offset and lie wholly in front of the
  // bundle. With a count of 0 the offset is not checked, and is zeroed further down instead.
  if (h->nb_dsptbl && (dsp_ofs == 0 || dsp_ofs % 4 != 0 || !v.ContainsArray<DSPTBL>(dsp_ofs, h->nb_dsptbl))) return 0;
  if (h->nb_scrtbl && (scr_ofs == 0 || scr_ofs % 4 != 0 || !v.ContainsArray<SCRTBL>(scr_ofs, h->nb_scrtbl))) return 0;
  for (uint32_t i = 0; i < h->nb_dsptbl; ++i) {
    DSPTBL t;
    // Each row is 8 bytes, so row 2 is read at dsp_ofs + 16. Working on a copy keeps this pass
    // read-only: a bad row found late leaves no offset half relocated.
    std::memcpy(&t, base + dsp_ofs + 8 * i, sizeof t);
    uint32_t ofs = static_cast<uint32_t>(t.dspdata.off);
    if (t.nb_dspdata && (ofs == 0 || ofs % 4 != 0 || !v.ContainsArray<DSPDATA>(ofs, t.nb_dspdata))) return 0;
  }
  // Everything checked: relocate.
  if (h->nb_dsptbl) {
    DSPTBL* t = reinterpret_cast<DSPTBL*>(base + dsp_ofs);
    for (uint32_t i = 0; i < h->nb_dsptbl; ++i)
      if (t[i].nb_dspdata) RelocateOffset(base, tables, &t[i].dspdata, t[i].nb_dspdata);
      else t[i].dspdata.off = 0;
    RelocateOffset(base, tables, &h->dsptbl, h->nb_dsptbl);
  } else {
    h->dsptbl.off = 0;
  }
  if (h->nb_scrtbl) RelocateOffset(base, tables, &h->scrtbl, h->nb_scrtbl);
  else h->scrtbl.off = 0;
  set->textures = nullptr;
  set->video_data = nullptr;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// 4. Texture steps (one counter for all sets: only the lowest busy set is in its texture step)
// ---------------------------------------------------------------------------------------------

void InitLoadSpriteTextures() { s_tex_step = 0; }

namespace {

// Worked out from head at each call, so the result stays right after MakeTextures has moved the
// pack. A pointer kept across that move would not.
const XPR_HEADER* BundleOf(const tagXSTSET* set) {
  return reinterpret_cast<const XPR_HEADER*>(reinterpret_cast<const uint8_t*>(set->head) +
                                             set->head->tex_ofs);
}

// The zero fill matters: a null entry in the texture table means "no texture", and slots that
// WalkHeaders does not reach must read that way. An empty set still asks for 1 byte, so the
// requested size is never 0.
bool AllocTable(void*** handle, uint32_t bytes) {
  hmmAlloc(HMM_OBJ, handle, int32_t(bytes ? bytes : 1));
  if (!*handle) return false;
  hmmKeepH(*handle);
  std::memset(**handle, 0, bytes ? bytes : 1);
  return true;
}

// Walks the resource headers: only textures are entered, never more than the set counts, never
// past the header area. Returns 1 when the walk ended on a header of another type, 0 on size 0.
int WalkHeaders(tagXSTSET* set) {
  const XPR_HEADER* b = BundleOf(set);
  uint8_t* p = set->system_data;
  // dwHeaderSize is counted from the start of the bundle, its first 12 bytes included, while p
  // starts after those 12.
  uint8_t* end = reinterpret_cast<uint8_t*>(const_cast<XPR_HEADER*>(b)) + b->dwHeaderSize;
  uint32_t n = 0;
  uint16_t* w = static_cast<uint16_t*>(*set->width_table_handle);
  uint16_t* h = static_cast<uint16_t*>(*set->height_table_handle);
  for (int guard = 0; guard < 1024 && n < set->head->nb_tex; ++guard) {
    if (p + 4 > end) return 1;
    D3DResource* r = reinterpret_cast<D3DResource*>(p);
    uint32_t type = r->GetType();
    if (type != 0 && type != 4) return 1;
    uint32_t size = r->GetSize();
    // A size of 0 could not move p forward. Textures entered so far are kept, and the return of 0
    // makes the caller finish in step 8 on the next call.
    if (size == 0) return 0;
    if (p + size > end) return 1;
    D3DTexture* t = reinterpret_cast<D3DTexture*>(p);
    // Lock holds the OpenGL texture name from here on. The value read from the pack must go,
    // because FreeXstset deletes any non-zero Lock as a texture name.
    t->Lock = 0;
    _D3DSURFACE_DESC d{};
    t->GetLevelDesc(0, &d);
    set->textures[n] = t;
    w[n] = uint16_t(d.Width);
    h[n] = uint16_t(d.Height);
    ++n;
    p += size;
  }
  return 1;
}

void MakeTextures(tagXSTSET* set) {
  for (uint32_t i = 0; i < set->head->nb_tex; ++i) {
    D3DTexture* t = set->textures[i];
    if (!t) continue;  // fewer headers than the set counts: those indexes draw nothing
    GLuint name = 0;
    glGenTextures(1, &name);
    t->Lock = name;
    glBindTexture(GL_TEXTURE_2D, name);
    // One texture that cannot be made does not fail the set: its name is deleted, its slot becomes
    // null, and the loop goes on with the others.
    if (!xstBrg_makeTexture(set, int(i))) {
      glDeleteTextures(1, &name);
      t->Lock = 0;
      set->textures[i] = nullptr;
    }
  }
  // The pixels are uploaded by now, so the block is cut right after the bundle's headers. With
  // tex_ofs 4096 and dwHeaderSize 2048, 6144 bytes stay. The D3DTexture records lie in that kept
  // part, which is why the texture table remains usable.
  if (set->video_data) {
    hmmUnlockH(set->file_handle);
    hmmRealloc(&set->file_handle, int32_t(set->head->tex_ofs + BundleOf(set)->dwHeaderSize));
    hmmLockH(set->file_handle);
    uint8_t* moved = static_cast<uint8_t*>(*set->file_handle);
    uint8_t* old = reinterpret_cast<uint8_t*>(set->head);
    // Resizing may give the block a new address. Each pointer keeps its distance from the start: a
    // texture 0x140 bytes into the old block is looked up 0x140 bytes into the new one. head is
    // replaced last.
    if (moved != old) {  // the texture table points into the pack
      uint32_t nb = reinterpret_cast<XSTHEAD*>(moved)->nb_tex;
      for (uint32_t i = 0; i < nb; ++i)
        if (set->textures[i])
          set->textures[i] = reinterpret_cast<D3DTexture*>(
              moved + (reinterpret_cast<uint8_t*>(set->textures[i]) - old));
      set->system_data = moved + (set->system_data - old);
      set->head = reinterpret_cast<XSTHEAD*>(moved);
    }
    set->video_data = nullptr;
  }
}

}  // namespace

// Does one step per call. Returns 0 while steps remain, 1 when the textures are made, and -1 when
// the bundle cannot be used, upon which LoadXstsetSprite calls FailSet. The set must be an element
// of xstset, since its index is taken from its address.
int32_t LoadSpriteTextures(tagXSTSET* set) {
  if (!set || !set->head) return -1;
  switch (s_tex_step) {
    case 0: {
      if (set->state != 1) return -1;
      uint32_t size = hmmGetSize(set->file_handle);
      const uint8_t* bundle = reinterpret_cast<const uint8_t*>(set->head) + set->head->tex_ofs;
      if (!xprCheckBundle(bundle, size - set->head->tex_ofs, GetXstsetPath(int(set - xstset))))
        return -1;
      if (set->head->nb_tex > 1024) return -1;
      const XPR_HEADER* b = BundleOf(set);
      // The 12 bytes are the bundle's own header, which system_data skips. With dwHeaderSize 2048
      // this gives 2036, so video_data in step 4 lands at 12 + 2036 = 2048, just past the headers.
      s_sys_size = b->dwHeaderSize - 12;
      s_video_size = b->dwTotalSize - b->dwHeaderSize;
      // Cleared before the first allocation, so that a failure in steps 1 to 3 lets FreeXstset
      // free just the tables this load has made.
      set->video_data = nullptr;
      set->texture_table_handle = nullptr;
      set->width_table_handle = nullptr;
      set->height_table_handle = nullptr;
      s_tex_step = 1;
      return 0;
    }
    case 1:
      if (!AllocTable(&set->texture_table_handle, set->head->nb_tex * sizeof(D3DTexture*)))
        return -1;
      hmmLockH(set->texture_table_handle);
      set->textures = static_cast<D3DTexture**>(*set->texture_table_handle);
      s_tex_step = 2;
      return 0;
    case 2:
      if (!AllocTable(&set->width_table_handle, set->head->nb_tex * 2)) return -1;
      hmmLockH(set->width_table_handle);
      s_tex_step = 3;
      return 0;
    case 3:
      if (!AllocTable(&set->height_table_handle, set->head->nb_tex * 2)) return -1;
      hmmLockH(set->height_table_handle);
      s_tex_step = 4;
      return 0;
    case 4:
      set->system_data = reinterpret_cast<uint8_t*>(set->head) + set->head->tex_ofs + 12;
      set->video_data = set->system_data + s_sys_size;
      s_tex_step = 7;
      return 0;
    case 7:
      // Set before the walk, so a walk that returns 0 resumes at step 8 and the headers are not
      // walked twice. After success the counter stays at 8 until the next mount resets it.
      s_tex_step = 8;
      if (!WalkHeaders(set)) return 0;
      MakeTextures(set);
      return 1;
    case 8:
      MakeTextures(set);
      return 1;
    default:
      return -1;
  }
}

// ---------------------------------------------------------------------------------------------
// 5. The load machine
// ---------------------------------------------------------------------------------------------

namespace {

// A pack that cannot be used: said once, everything it holds freed, the set free and idle again.
void FailSet(TAG_xstset_index set, const char* why) {
  std::printf("LoadXstsetSprite: set %d \"%s\": %s\n", int(set), s_path[set], why);
  tagXSTSET& s = xstset[set];
  // Reached with a request still open only when the read itself failed; in the later failures step
  // 1 has already closed it and cleared the pointer.
  if (s_load_req[set]) {
    FileLoadRequestClose(s_load_req[set]);
    s_load_req[set] = nullptr;
  }
  s.state = 1;  // FreeXstset only frees a set that is not free
  FreeXstset(&s);
  InitLoadSpriteTextures();
}

}  // namespace

// Advances one set by one step. Returns 1 while it needs more calls and 0 once it is idle, whether
// it loaded, failed or had nothing to do; state 2 tells a success from the rest.
int32_t LoadXstsetSprite(TAG_xstset_index set) {
  if (set < 0 || set >= kXstsetCount) return 0;
  tagXSTSET& s = xstset[set];
  switch (s.step) {
    case 0:
      if (s_path[set][0] == '\0') {
        FailSet(set, "no file for this set");
        return 0;
      }
      s_load_req[set] = FileLoadRequestOpen(s_path[set], s.heap);
      if (!s_load_req[set]) return 1;  // every loader node busy: try again next frame
      s.step = 1;
      return 1;
    case 1: {
      if (!FileLoadRequestIsDone(s_load_req[set])) return 1;
      if (FileLoadRequestIsFailed(s_load_req[set])) {
        FailSet(set, "cannot be read");
        return 0;
      }
      void* addr = nullptr;
      uint32_t size = 0;
      // Closes the request and passes the buffer's handle to the record, which must free it from
      // now on. The request pointer is cleared next so that FailSet cannot close it a second time.
      FileLoadRequestCloseGetBufAddr(s_load_req[set], &addr, &size, &s.file_handle);
      s_load_req[set] = nullptr;
      if (!s.file_handle || !addr) {
        FailSet(set, "no data");
        return 0;
      }
      // head and the texture table are plain pointers into this block, so it is locked before its
      // address is taken.
      hmmLockH(s.file_handle);
      s.head = static_cast<XSTHEAD*>(*s.file_handle);
      if (!ReadXstsetSub(&s)) {
        FailSet(set, "tables lie outside the pack");
        return 0;
      }
      // The step counter is shared, so it must restart here; otherwise this set would begin
      // wherever the previous one stopped.
      InitLoadSpriteTextures();
      s.step = 2;
      return 1;
    }
    case 2: {
      int32_t r = LoadSpriteTextures(&s);
      if (r < 0) {
        FailSet(set, "broken texture bundle");
        return 0;
      }
      if (r == 0) return 1;
      // Set only after the last texture step, so XstsetTexture returns null for the whole time the
      // set is loading.
      s.state = 2;
      s.step = 3;
      return 0;
    }
    default:
      return 0;
  }
}

// Gives one step to the lowest-numbered busy set. If 5 and 40 are both requested, 40 does not
// start until 5 is idle again; a failed set goes idle as well and so does not hold up the queue.
// Returns 1 if a set was busy on entry, even when that step finished it.
int32_t LoadXstsetSpriteRequesExecServer() {
  for (int i = 0; i < kXstsetCount; ++i) {
    if (xstset[i].step != 3) {
      LoadXstsetSprite(i);
      return 1;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// 6. Freeing
// ---------------------------------------------------------------------------------------------

int32_t FreeXstset(tagXSTSET* s) {
  if (!s || s->state == 0) return 1;
  if (s->file_handle) {
    // Textures go before the pack, because the D3DTexture records holding their names lie inside
    // it.
    if (s->texture_table_handle && s->textures && s->head) {
      for (uint32_t i = 0; i < s->head->nb_tex; ++i) {
        D3DTexture* t = s->textures[i];
        // Requests already queued this frame may still point at this texture, whose record
        // disappears with the pack below.
        sprForgetTexture(t);
        if (t && t->Lock) {
          GLuint name = t->Lock;
          glDeleteTextures(1, &name);
        }
        s->textures[i] = nullptr;
      }
    }
    if (s->texture_table_handle) hmmFreeH(&s->texture_table_handle);
    s->textures = nullptr;
    hmmFreeH(&s->file_handle);
    s->head = nullptr;
  } else if (s->texture_table_handle) {
    hmmFreeH(&s->texture_table_handle);
    s->textures = nullptr;
  }
  if (s->width_table_handle) hmmFreeH(&s->width_table_handle);
  if (s->height_table_handle) hmmFreeH(&s->height_table_handle);
  s->system_data = nullptr;
  s->video_data = nullptr;
  s->state = 0;
  s->step = 3;
  return 1;
}

// Unlike FreeSpriteDataAll, this frees resident sets too when asked for one by number.
int32_t FreeSpriteData(TAG_xstset_index set) {
  if (set < 0 || set >= kXstsetCount) return 1;
  return FreeXstset(&xstset[set]);
}

// These sets survive FreeSpriteDataAll. Sets 0 and 3 are the font and etc packs of
// xstpack_filename; the other three belong to the range named by SpraniSetName.
bool IsResidentSpriteSet(long set) { return set == 0 || set == 3 || set == 44 || set == 51 || set == 71; }

void FreeSpriteDataAll() {
  for (int i = 0; i < kXstsetCount; ++i) {
    if (IsResidentSpriteSet(i)) continue;
    FreeXstset(&xstset[i]);
  }
}
