// Sprite sets: the records of an XST pack and the load record of one set.
//
// The pack's offsets (display tables, their entries, clip cells) are turned into self-relative
// offsets when the pack is mounted; `tex_ofs` stays an offset from the pack's first byte.
#pragma once

#include <cstdint>

#include "core/memory.h"
#include "core/reloc.h"

struct D3DTexture;

struct DSPDATA {
  uint32_t scr_idx;  // clip cell of the same set
  uint16_t sx, sy;   // offset of the cell from the table's position
  uint16_t rot;      // not read
  uint16_t flip;     // bit 0 mirror left-right, bit 1 mirror top-bottom
  float scale;       // not read
};

struct DSPTBL {
  uint32_t nb_dspdata;
  RelOff<DSPDATA> dspdata;
};

struct SCRTBL {
  uint32_t spr_idx;          // texture index in the set
  float su, sv, eu, ev;      // not read
  uint16_t sx, sy, ex, ey;   // texel rectangle: left, top, right, bottom
};

struct XSTHEAD {
  uint32_t flag;
  uint32_t tex_ofs;  // offset of the "XPR0" bundle
  uint32_t nb_tex;
  uint32_t dummy;
  uint32_t nb_dsptbl;
  RelOff<DSPTBL> dsptbl;
  uint32_t nb_scrtbl;
  RelOff<SCRTBL> scrtbl;
};

static_assert(sizeof(DSPDATA) == 16, "DSPDATA is 16 bytes");
static_assert(sizeof(DSPTBL) == 8, "DSPTBL is 8 bytes");
static_assert(sizeof(SCRTBL) == 28, "SCRTBL is 28 bytes");
static_assert(sizeof(XSTHEAD) == 32, "XSTHEAD is 32 bytes");

// Load record of one sprite set.
struct tagXSTSET {
  int32_t state;             // 0 free, 1 requested or loading, 2 loaded
  XSTHEAD* head;             // the mounted pack (the file buffer), or null
  D3DTexture** textures;     // nb_tex texture header addresses, or null
  uint8_t* system_data;      // first resource header
  uint8_t* video_data;       // first byte of pixel data, or null
  int32_t step;              // 0 open, 1 wait for the file, 2 textures, 3 idle
  void** file_handle;        // the pack's buffer
  void** texture_table_handle;
  void** width_table_handle;   // u16 level-0 width per texture
  void** height_table_handle;  // u16 level-0 height per texture
  hmmHeapType heap;          // heap the pack is loaded into
};

typedef int32_t TAG_xstset_index;  // 0 to 81
constexpr int kXstsetCount = 82;

// Sprite sets (with their animations) the race's loads ask for by number; sets 32 on are the
// animation packs, "spr_sprani_<name>_xst.gz" and "ani_sprani_<name>.gz".
enum : int32_t {
  kXstGameCvt = 43,       // the race screens
  kXstFight = 45,         // versus
  kXstEfctFlor = 60,      // the flower effect of one stage
  kXstDriverChange = 68,  // the in-race driver change
  kXstMatchupCar6 = 74,   // versus
};
constexpr int kXstsetPathMax = 128;  // path text, terminator included

extern tagXSTSET xstset[kXstsetCount];

// Start-up: every set free and idle, paths from the cabinet's country code.
void InitXstset();
// The same for a given country code (codes outside 0-3 use the first directory).
void InitXstsetCountry(int32_t country);
// The path a set loads from; empty for sets without a file.
const char* GetXstsetPath(TAG_xstset_index set);

// The set's record, or null outside 0-81.
tagXSTSET* GetXstset(TAG_xstset_index set);
XSTHEAD** GetXstHead(TAG_xstset_index set);
void LoadXstsetSpriteRequestOpen(TAG_xstset_index set, hmmHeapType heap);
// The file loader's server for sprite sets: 1 when a set had work this frame, else 0.
int32_t LoadXstsetSpriteRequesExecServer();
int32_t LoadXstsetSprite(TAG_xstset_index set);
int32_t LoadXstsetSpriteRequestIsDone(TAG_xstset_index set);
int32_t LoadXstsetSpriteRequestIsDoneAll();
int32_t FreeSpriteData(TAG_xstset_index set);
void FreeSpriteDataAll();
// The sets the boot loads for the whole run (0, 3, 44, 51 and 71), which FreeSpriteDataAll and
// FreeSpraniDataAll keep.
bool IsResidentSpriteSet(long set);
int32_t FreeXstset(tagXSTSET* set);
void InitLoadSpriteTextures();
int32_t LoadSpriteTextures(tagXSTSET* set);
// Mounts a loaded pack (its size from the file block); 0, nothing changed, when a table lies
// outside the pack.
int32_t ReadXstsetSub(tagXSTSET* set);
// Texture `index` of a loaded set, or null (set not loaded, index beyond the set's textures).
D3DTexture* XstsetTexture(const tagXSTSET* set, uint32_t index);
