// The car step: ten cars in a scrolling list, the highlighted one standing in 3D in the middle of
// the screen, lit by a light table of its own and drawn into a target of its own; the colour bar
// of a single game (brake held, shift levers); the other entrants' marks and the two versus
// requests of a linked race; the fixed cars of a versus race without car select; and the
// pre-loading of all ten car model sets while the player browses.
//
// Sections:
//   1. tables
//   2. statics and helpers
//   3. the light table
//   4. Init, Ctrl, Disp, Dest
//   5. input, decision and hand-over
//   6. the preview
//   7. fixed cars
#include "select/sel_car.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "cabinet/io.h"
#include "car/car.h"
#include "car/car_work.h"
#include "chara/chara.h"
#include "core/build_settings.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/mode.h"
#include "course/course.h"
#include "link/link.h"
#include "platform/gl/nvgl.h"
#include "render/dx_light.h"
#include "render/scene.h"
#include "render/sysD3DDevice8.h"
#include "render/xmtset.h"
#include "render/xstBrg.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "traffic/traffic.h"

// ---------------------------------------------------------------------------------------------
// 1. Tables
// ---------------------------------------------------------------------------------------------

namespace {

// The set goes in the upper 16 bits and the number in the lower 16, so Ani(46, 25) is 3014656 + 25
// = 3014681; n must stay below 65536 or it would run into the set.
constexpr uint32_t Ani(uint32_t set, uint32_t n) { return set * 65536u + n; }

// The row index is the menu position and the first column the car kind standing there.
// PlCarKindToMenuId is the inverse of that column and pre_load_car_list a copy of it, so a change
// of order has to be made in all three.
const int32_t kCarRows[kSelCars][9] = {
    {0, 37, 38, 39, 67, 77, 201, 202, 203}, {5, 40, 41, 42, 68, 78, 213, 214, 215},
    {7, 43, 44, 45, 69, 79, 204, 205, 206}, {8, 46, 47, 48, 70, 80, 216, 217, 218},
    {6, 49, 50, 51, 71, 81, 207, 208, 209}, {2, 52, 53, 54, 72, 82, 210, 211, 212},
    {3, 55, 56, 57, 73, 83, 219, 220, 221}, {1, 58, 59, 60, 74, 84, 195, 196, 197},
    {4, 61, 62, 63, 75, 85, 198, 199, 200}, {9, 64, 65, 66, 76, 86, 222, 223, 224},
};
// Words of a car row.
constexpr int kWordKind = 0, kWordBack = 1, kWordRest = 2, kWordForward = 3, kWordDecide = 4;

// A row holds the bar colour, a label and the model colour. kDD ends a table through its zero bar
// colour; its model colour of 1 is not a choice.
constexpr sel_color_info_t kRE = {0xFFFF0000u, "RE", 1}, kYE = {0xFFFFFF00u, "YE", 2},
                           kBK = {0xFF666666u, "BK", 3}, kWH = {0xFFFFFFFFu, "WH", 4},
                           kSL = {0xFFCFDCE8u, "SL", 5}, kGR = {0xFF004D0Du, "GR", 6},
                           kLB = {0xFF6EA9E6u, "LB", 7}, kBU = {0xFF0000E6u, "BU", 8},
                           kDD = {0, "DD", 1};
// The order of the rows is the order in which the levers step, and car_color_num is an index into
// them. The first row is the colour a car is shown in when it is opened in a single game.
const sel_color_info_t kColoursAll[] = {kRE, kYE, kBK, kWH, kSL, kGR, kLB, kBU, kDD};
// The cars using this table are kinds 3, 5, 6 and 9, the same ones HasNoColour4 lists, because it
// has no row with model colour 4.
const sel_color_info_t kColoursFour[] = {kRE, kYE, kBK, kSL, kDD};
const sel_color_info_t kColoursSilverFirst[] = {kSL, kGR, kLB, kBU, kRE, kYE, kBK, kWH, kDD};
const sel_color_info_t kColoursFive[] = {kRE, kYE, kBK, kWH, kLB, kDD};
const sel_color_info_t kColoursYellowFirst[] = {kYE, kBK, kWH, kSL, kLB, kRE, kDD};
const sel_color_info_t kColoursBlackFirst[] = {kBK, kWH, kSL, kLB, kRE, kYE, kDD};

}  // namespace

const int32_t* const sel::car_info[kSelCars] = {kCarRows[0], kCarRows[1], kCarRows[2], kCarRows[3],
                                                kCarRows[4], kCarRows[5], kCarRows[6], kCarRows[7],
                                                kCarRows[8], kCarRows[9]};
const sel_color_info_t* const car_color_info_tbl[kSelCars] = {
    kColoursAll,  kColoursFour, kColoursSilverFirst, kColoursAll,         kColoursFour,
    kColoursFive, kColoursFour, kColoursYellowFirst, kColoursBlackFirst, kColoursFour};
// From car kind to menu position: kind 7 gives position 2, and row 2 of kCarRows starts with 7.
const int32_t PlCarKindToMenuId[kSelCarKinds] = {0, 7, 5, 6, 8, 1, 4, 2, 3, 9};
// Must keep the menu order, because pre_load_chk is filled by position in this list but read by
// the menu position of the cursor.
const int32_t pre_load_car_list[kSelCars] = {0, 5, 7, 8, 6, 2, 3, 1, 4, 9};
const int32_t sel_car_voice[kSelCars] = {1, 7, 4, 2, 5, 8, 10, 3, 6, 9};
const uint32_t car_color_ae_auth[kSelCars] = {Ani(46, 10), Ani(46, 8), Ani(46, 3), Ani(46, 9), Ani(46, 11),
                                              Ani(46, 2),  Ani(46, 4), Ani(46, 7), Ani(46, 6), Ani(46, 1)};
// Model colours by ColourRow and menu position. Row 0 repeats the first model colour of each car's
// own table, for example 5 at position 2, whose table starts with kSL; rows 1 to 4 give one colour
// to every car.
const int32_t car_sel_color_tbl[kSelColorRows][kSelCars] = {
    {1, 1, 5, 1, 1, 1, 1, 2, 3, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
};
// Each pair is a row of the car's colour table and the bit of that row's model colour as ColourBit
// gives it. For menu position 7, row 5 is kRE with model colour 1, hence bit 2. Reordering a
// colour table means changing the rows here too.
const sel_fixed_priority_t fixedCarPriorityTbl[4] = {
    {0, {{0, 2}, {1, 4}, {7, 256}, {4, 16}}},
    {7, {{0, 4}, {5, 2}, {1, 8}, {3, 16}}},
    {2, {{3, 256}, {4, 2}, {5, 4}, {0, 16}}},
    {6, {{3, 16}, {0, 2}, {1, 4}, {2, 8}}},
};

// ---------------------------------------------------------------------------------------------
// 2. Statics and helpers
// ---------------------------------------------------------------------------------------------

int32_t car_color_num = 0;
// Set once the colour bar has been opened or a fixed car taken, and cleared only when the step
// starts; car_sel_color_bar_flg follows the brake from frame to frame instead.
int32_t car_sel_color_flg = 0;
int32_t car_sel_color_bar_flg = 0;
const sel_color_info_t* car_col_info_p = kColoursAll;
// A model colour, unlike car_color_num, which is a row of the current colour table.
int32_t car_color_num_vs = 0;
// Start-up stage of Sel_Car_Ctrl: 0 requests the files, 1 waits for them, 2 opens the car, 3
// counts dispSelCarDelay down and 4 runs the step itself.
int32_t sel_car_disp_mode = 0;
// Stage of a change of car in Sel_Car_Check_IO: 0 while the car stands on show, 1 and 2 let a
// frame pass each, 3 waits for the new car's model set.
int32_t sel_car_main_mode = 0;
// Set once OpenShownCar has opened the car and the camera, cleared at the hand-over; until it is
// set, Sel_Car_Check_IO leaves the car on show alone.
int32_t sel_car_evt_init = 0;
// While set, the car on show takes the model colour of row car_color_num every frame. A change of
// car clears it, so the outgoing row is not applied until the new car is opened.
int32_t sel_car_col_chg = 0;
// Per menu position: 0 not asked for, 1 requested, 2 loaded. Only 2 lets a car be opened after a
// cursor move.
int32_t pre_load_chk[kSelCars] = {};
// Position in pre_load_car_list being loaded; it stays at kSelCars once all sets are in.
int32_t now_load_cnt = 0;
// Kind of the car opened last. The preview is drawn only while this equals the kind under the
// cursor, which hides the old car during a change.
int32_t pre_car_model_kind = -1;
int32_t pre_car_model_color = 0;
int32_t dispSelCarDelay = 0;
sel_fixed_car_t fixedCarInfo[4] = {};

namespace {

constexpr EvFuncID kCameraSelection = 19;
constexpr long kCarSlots = 24;
constexpr uint32_t kSoundEnter = 0x10024, kSoundMove = 0x10031, kSoundDecide = 0x10034;

// The list's first animation frame and the idle frames of an item.
constexpr float kListBase = 90.0f, kListIdle = 30.0f;

// The list animation has replaced the title (after the frame animation's first end).
int32_t list_started = 0;

bool Versus() { return GetGameMode() == 3; }
// Cars are fixed only in a versus race whose setting turns car select off; the cursor and the
// colour bar are then held.
bool Fixed() { return Versus() && asgGetVsCarSelect() == 0; }
// The cabinet's colour row, kept to the table's rows (0 a single game, 1 to 4 the link id).
int32_t ColourRow() { return car_sel_color >= 0 && car_sel_color < kSelColorRows ? car_sel_color : 0; }
// Any position outside the menu becomes 0, so the callers can index the ten-entry tables without
// checks of their own.
int32_t MenuOf(int32_t cursor) { return cursor >= 0 && cursor < kSelCars ? cursor : 0; }
int32_t KindOf(int32_t menu_id) { return sel::car_info[MenuOf(menu_id)][kWordKind]; }
bool HasNoColour4(int32_t kind) { return kind == 3 || kind == 5 || kind == 6 || kind == 9; }
// Colour 4 becomes 5 for cars whose table has no row for 4: in colour row 4, menu position 1 (kind
// 5) gets 5 while position 0 (kind 0) keeps 4.
int32_t VersusColour(int32_t menu_id) {
  int32_t c = car_sel_color_tbl[ColourRow()][MenuOf(menu_id)];
  if (c == 4 && HasNoColour4(KindOf(menu_id))) c = 5;
  return c;
}
// The fixed car of this cabinet's row (car_sel_color 1 to 4).
const sel_fixed_car_t& FixedOfThisCabinet() { return fixedCarInfo[ColourRow() > 0 ? ColourRow() - 1 : 0]; }

// This cabinet's node id, 0 to 3 (0 when the link gives another).
int32_t OwnNode() {
  const int32_t node = CommRace_GetNodeID(CommRace_GetPlayerCarID());
  return node >= 0 && node < 4 ? node : 0;
}
uint32_t ListAnimation() { return Versus() ? vs_auth_table[OwnNode()] : Ani(46, 25); }
uint32_t DecideAnimation() { return Versus() ? vs_auth_decide_table[OwnNode()] : Ani(46, 26); }

int32_t Entrants(const evwork_sel_t* work) { return work->entry_nodes; }

// The colour table of a car and its row count.
void TakeTable(int32_t menu_id) { car_col_info_p = car_color_info_tbl[MenuOf(menu_id)]; }
// Counts up to the closing row with bar colour 0, so kColoursFour gives 4. The limit of 16 stops
// the walk if a table has no closing row, and a null table gives 0.
int32_t RowsInUse() {
  int32_t n = 0;
  while (car_col_info_p && n < 16 && car_col_info_p[n].bar != 0) ++n;
  return n;
}

// Gives null while no car event is open, which is the case between the removal of one car and the
// opening of the next.
tagEVWORK_CAR* ShownCar() {
  if (!CheckEventOpen(EV_CAR01)) return nullptr;
  return static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01));
}

// The camera goes with the car because OpenShownCar opens both again.
void RemoveShownCar() {
  EventClose(EV_CAMERA);
  EventCloseSerialEv(EV_CAR01, kCarSlots);
}

// Environments 1 and 2 are given the address of sel_car_lgt, not a copy, so Sel_Car_Init can call
// this before it fills the table.
void PointSunTables() {
  for (int32_t env : {1, 2}) *GetScnSunTblAdr(env) = sel_car_lgt;
  SetScnEnvOwnTable(sel_car_lgt, kSelCarLights);
}

// Opens the car under the cursor: the versus row's colour, or the first row of its table.
void OpenShownCar(const evwork_sel_t* work) {
  const int32_t menu = MenuOf(work->cursor);
  const int32_t kind = KindOf(menu);
  int32_t colour;
  // With a link id the colour comes from the versus table and sel_car_col_chg is not raised here.
  // In a single game it is raised, so the bar can recolour the car from its first row on.
  if (ColourRow() != 0) {
    car_color_num_vs = VersusColour(menu);
    colour = car_color_num_vs;
  } else {
    colour = car_color_info_tbl[menu][0].model_colour;
    sel_car_col_chg = 1;
  }
  InitPlCarInitValTblPtr();
  EventOpenSelPlCar(kind, int8_t(colour));
  EventOpen(EV_CAMERA, kCameraSelection);
  pre_car_model_kind = kind;
  pre_car_model_color = colour;
  sel_car_evt_init = 1;
  std::printf("Sel_Car: car kind %d colour %d on show\n", kind, colour);
}

}  // namespace

int32_t sel_CarMenuPosition(int32_t kind) { return kind >= 0 && kind < kSelCarKinds ? PlCarKindToMenuId[kind] : 0; }

// ---------------------------------------------------------------------------------------------
// 3. The light table
// ---------------------------------------------------------------------------------------------

ScnEnvTbl sel_car_lgt[kSelCarLights];
const char* const kSelCarLightFile = "./media/sel_dl_edit0.tgt";

namespace {
constexpr size_t kLightRecord = sizeof(ScnEnvTbl);
// sel_CarLightDefault copies a record through 44 floats, and 44 x 4 is 176; another record size
// would make its copies and word numbers wrong.
static_assert(kLightRecord == 176, "light records are 176 bytes");
// 32-bit words of a record that hold numbers (words 0 and 4 hold the course-length pairs).
bool IsNumberWord(size_t w) { return w != 0 && w != 4; }
}  // namespace

// Only the first record gets defaults, and its words 0 to 11 are kept. The other records stay as
// they are unless the file replaces them.
void sel_CarLightDefault() {
  float words[44];
  std::memcpy(words, &sel_car_lgt[0], sizeof words);
  for (int w = 12; w <= 43; ++w) words[w] = 0.0f;
  // Words 12 to 27 and 28 to 43 are two blocks of the same layout, so each value is written twice,
  // 16 words apart: 12 with 28, 24 with 40.
  for (int w : {12, 13, 14, 28, 29, 30}) words[w] = 1.0f;
  for (int w : {24, 25, 40, 41}) words[w] = -45.0f;
  std::memcpy(&sel_car_lgt[0], words, sizeof words);
}

// Copies whole records into sel_car_lgt and returns how many were taken. In a table with room for
// three or more, 400 bytes give two records (352 bytes) and leave 48 that are reported and
// dropped.
int32_t sel_CarLightTake(const uint8_t* data, size_t size, const char* name) {
  if (!data) return 0;
  size_t records = size / kLightRecord;
  if (records > size_t(kSelCarLights)) records = kSelCarLights;
  // A leftover is reported only if it falls inside the table; bytes beyond the last slot are
  // ignored without a message.
  if (size % kLightRecord != 0 && size / kLightRecord < size_t(kSelCarLights))
    std::printf("Sel_Car: %s ends with %zu bytes of a record; they are not taken\n", name ? name : "light table",
                size % kLightRecord);
  int32_t taken = 0;
  for (size_t r = 0; r < records; ++r) {
    const uint8_t* rec = data + r * kLightRecord;
    bool finite = true;
    for (size_t w = 0; w < kLightRecord / 4 && finite; ++w) {
      if (!IsNumberWord(w)) continue;
      float f;
      // Copied rather than read through a float pointer, because the bytes come with no promise of
      // alignment.
      std::memcpy(&f, rec + w * 4, 4);
      finite = std::isfinite(f);
    }
    if (!finite) {
      std::printf("Sel_Car: %s record %zu holds a number that is not finite; the record is kept\n",
                  name ? name : "light table", r);
      // The record's slot keeps its former contents and later records still go to their own slots,
      // so one bad record does not shift the rest.
      continue;
    }
    std::memcpy(&sel_car_lgt[r], rec, kLightRecord);
    ++taken;
  }
  return taken;
}

// Returns the number of records taken, or -1 if the file can't be opened or is not a plain file.
// An empty file gives 0.
int32_t sel_CarLightRead(const char* path) {
  if (!path) return -1;
  // Never wait for a pipe or a device named like the file.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;  // no file: the defaults stand
  struct stat st {};
  // The check is made on the open descriptor, so it is about the very file that will be read, even
  // if the name is changed in between.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    std::printf("Sel_Car: %s is not a plain file; it is ignored\n", path);
    close(fd);
    return -1;
  }
  // The buffer is exactly one table long, so the rest of a longer file is never read.
  std::vector<uint8_t> bytes(kLightRecord * kSelCarLights);
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    // A read broken off by a signal is tried again. End of file or a real error ends the loop, and
    // the bytes read so far are still used.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fd);
  return sel_CarLightTake(bytes.data(), got, path);
}

// ---------------------------------------------------------------------------------------------
// 4. Init, Ctrl, Disp, Dest
// ---------------------------------------------------------------------------------------------

namespace {

// The preview target's textures and the sprite's texture record.
uint32_t preview_colour = 0, preview_depth = 0;
D3DTexture preview_texture{};

// The smallest power of two's exponent at least n (the record gives sizes as powers of two).
uint32_t Log2Ceil(uint32_t n) {
  // A width of 640 gives 10 (1024) and a height of 480 gives 9 (512); 0 and 1 give 0. The limit of
  // 15 also keeps the shift within range.
  uint32_t l = 0;
  while ((1u << l) < n && l < 15) ++l;
  return l;
}

void CreatePreviewTarget() {
  glGenTextures(1, &preview_colour);
  glBindTexture(GL_TEXTURE_2D, preview_colour);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // The null data pointer only reserves storage; the contents are undefined until something is
  // drawn into the target.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kScreenWidth, kScreenHeight, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
               nullptr);
  glGenTextures(1, &preview_depth);
  glBindTexture(GL_TEXTURE_2D, preview_depth);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8_EXT, kScreenWidth, kScreenHeight, 0, GL_DEPTH_STENCIL_EXT,
               GL_UNSIGNED_INT_24_8_EXT, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Both textures must exist by now, as their names are handed over here. DeletePreviewTarget
  // takes them back with zeros.
  SetSceneRenderTarget(124, preview_colour, preview_depth);
  // The sprite takes the texture's whole extent whatever its record's power-of-two size says.
  preview_texture = D3DTexture{};
  preview_texture.Common = kD3DCommonTypeTexture;
  // The record's Lock field carries the GL texture name, which links the sprite to the target; it
  // is reset to 0 when the texture is deleted.
  preview_texture.Lock = preview_colour;
  preview_texture.Format = 1u | Log2Ceil(uint32_t(kScreenWidth)) << kD3DFormatUSizeShift |
                           Log2Ceil(uint32_t(kScreenHeight)) << kD3DFormatVSizeShift;
  SetSceneFilterFunc(64, Sel_Car_Anti_Exec);
}

void DeletePreviewTarget() {
  // The filter function and the render target are withdrawn before the textures are deleted, so
  // the scene is not left with names that no longer exist.
  SetSceneFilterFunc(64, nullptr);
  SetSceneRenderTarget(124, 0, 0);
  if (preview_colour) glDeleteTextures(1, &preview_colour);
  if (preview_depth) glDeleteTextures(1, &preview_depth);
  preview_colour = preview_depth = 0;
  preview_texture.Lock = 0;
}

}  // namespace

uint32_t sel_CarPreviewColour() { return preview_colour; }
uint32_t sel_CarPreviewDepth() { return preview_depth; }

void Sel_Car_Init(void* w) {
  evwork_sel_t* work = static_cast<evwork_sel_t*>(w);
  sel_input_count = 0;
  car_color_num = 0;
  car_sel_color_flg = 0;
  car_sel_color_bar_flg = 0;
  sel_car_disp_mode = 0;
  sel_car_main_mode = 0;
  car_col_info_p = car_color_info_tbl[0];
  col_chk_bk = 12;
  work->timer = kSelLimitLong;
  work->post_wait = 60;
  work->flags &= uint8_t(~kSelFlagsStep);
  list_started = 0;

  if (CabinetCtrl_IsTwinSteer() || work->shortcut_allowed)
    sel_CurInit(work, kSelCars, kListBase, kListIdle, 0.0f, ListAnimation(), 7);

  work->entry_nodes = uint8_t(CommRace_GetEntryNodes());
  // Colour row 0 belongs to a single game and has no entry of its own in fixedCarInfo, so it is
  // left out.
  if (Fixed() && car_sel_color != 0) {
    const sel_fixed_car_t& f = FixedOfThisCabinet();
    work->cursor = int8_t(MenuOf(f.menu_id));
    sel_car_col_chg = 1;
    TakeTable(work->cursor);
    car_color_num = f.colour_row;
    car_sel_color_flg = 1;
    // Setting the position and the shown position together puts the list on the fixed car at once,
    // without a scroll. This has to follow sel_CurInit, which sets the cursor up.
    selcur.pos = selcur.disp_pos = sel_CurRest(work->cursor);
  }

  adxPlay(0, 16, 1);
  SetSndQueue(kSoundEnter);
  PointSunTables();
  // The defaults come first because the file replaces only the records it holds; with no file they
  // stand.
  sel_CarLightDefault();
  sel_CarLightRead(kSelCarLightFile);
  CreatePreviewTarget();
}

// Start-up takes one stage per call and returns early. From stage 4 on, each frame draws the list
// and the marks, then either carries on a decision already made or takes the time limit, the
// decision and the input, in that order.
void Sel_Car_Ctrl(void* w) {
  evwork_sel_t* work = static_cast<evwork_sel_t*>(w);
  switch (sel_car_disp_mode) {
    case 0: {
      SetBackgroundColor(0);
      SetWarpDestStage(TAG_stage_name(10));
      InitPlCarInitValTblPtr();
      InitWarpStartUpTable();
      InitStageStartUpDispMatrix();
      InitOthCarCtrlVariables();
      // The set of the car under the cursor is requested ahead of the others, so the first car can
      // be opened before the pre-loading has gone through the list. A negative number means there
      // is no set to ask for.
      const int32_t set = GetPlCarXmtset(KindOf(work->cursor));
      if (set >= 0) LoadXmtsetHoldObjectRequestOpen(set, HMM_MAIN);
      LoadXmtsetHoldObjectRequestOpen(kXmtVShadow, HMM_MAIN);
      LoadXmtsetHoldObjectRequestOpen(kXmtPcColor, HMM_MAIN);
      now_load_cnt = 0;
      for (int32_t& c : pre_load_chk) c = 0;
      sel_car_disp_mode = 1;
      return;
    }
    case 1:
      // Both the model sets and the motion data must be in before the car is opened in the next
      // stage.
      if (!LoadXmtsetObjectRequestIsDoneAll() || !ReadMotionDataRequestIsDoneAll()) return;
      sel_car_disp_mode = 2;
      return;
    case 2:
      OpenShownCar(work);
      sel_car_disp_mode = 3;
      return;
    case 3:
      // A delay of 3 holds this stage for two frames and passes on the third; 0 passes at once.
      if (dispSelCarDelay > 0) --dispSelCarDelay;
      if (dispSelCarDelay > 0) return;
      sel_car_disp_mode = 4;
      return;
    default:
      break;
  }

  // Read before Sel_Car_End_Check can set the flag, so the frame of a decision ends there and
  // Sel_Car_End first runs on the next one.
  const bool decided = (work->flags & kSelDecided) != 0;
  if (!decided) {
    Sel_Car_Anim_Ctrl(work);
    first_sel = 0;
  }
  calc_anim_background();
  sel_CalcGuide();

  // The list frame and, in a linked race, the other entrants' choices under it.
  const int32_t entrants = Entrants(work);
  sprani_play_ae_auth(entrants >= 2 ? Ani(44, 228) : Ani(46, 5), 0.0f, 0.0f, 10, 0);
  if (entrants >= 2) {
    const int32_t own = CommRace_GetPlayerCarID();
    const int32_t n = entrants > 4 ? 4 : entrants;
    for (int32_t i = 0; i < n; ++i) {
      if (i == own) continue;
      const int32_t node = CommRace_GetNodeID(i);
      if (node < 0 || node > 3) continue;
      // Counts the other entrants with a lower node id, whatever car they have chosen. That gives
      // each its own offset, so marks on the same car stand 19 units apart instead of covering
      // each other.
      int32_t before = 0;
      for (int32_t j = 0; j < n; ++j) {
        if (j == own || j == i) continue;
        const int32_t other = CommRace_GetNodeID(j);
        if (other >= 0 && other < node) ++before;
      }
      // An entrant on menu position 2 with one lower node before it stands at 35 + 114 + 19 = 168.
      const float x = 35.0f + 57.0f * float(sel_CarMenuPosition(CommRace_GetCarKind(i))) + 19.0f * float(before);
      sprani_play_ae_auth(Ani(46, 86), x, 385.0f, 10, node);
    }
  }

  if (decided) {
    Sel_Car_End(work);
    return;
  }
  sel_TimeLimit(work);
  if (Sel_Car_End_Check(work)) return;
  Sel_Car_Check_IO(work);
  // The hidden shortcut may have handed the step over during the input; the car kind is then left
  // as it is.
  if (work->flags & kSelHandOver) return;
  SetSelCarKind(KindOf(work->cursor));
}

void Sel_Car_Disp(void* w) {
  evwork_sel_t* work = static_cast<evwork_sel_t*>(w);
  if (Entrants(work) < 2 && car_sel_color_bar_flg) {
    // The mark moves 4.37 units right and 12 up for each row, along the slanted bar: row 3 stands
    // at x 606.11, y 370.
    sprani_play_ae_auth(Ani(46, 0), 593.0f + 4.37f * float(car_color_num), 406.0f - 12.0f * float(car_color_num),
                        10, 0);
    sprani_play_ae_auth(car_color_ae_auth[MenuOf(work->cursor)], 0.0f, 0.0f, 9, 0);
  }
  draw_selector_world(work);
}

void Sel_Car_Dest(void*) {
  SetSelCarEndFlag(1);
  DeletePreviewTarget();
  // Takes back the own light table set by PointSunTables.
  SetScnEnvOwnTable(nullptr, 0);
  SetBackgroundColor(D3DCOLOR(-1));
  // The car stood on a warped start-up stage: the race's files, pre-loaded from the next step on,
  // are those of the race's own first stage.
  InitNormalStartUpTable();
}

// ---------------------------------------------------------------------------------------------
// 5. Input, decision and hand-over
// ---------------------------------------------------------------------------------------------

void Sel_Car_Anim_Ctrl(evwork_sel_t* work) {
  const int32_t frame = sprani_idx_list[SEL_ANI_FRAME];
  // A running animation is left to finish, such as the move-out of the previous car; the rest
  // section of the current car starts only when there is none or its end flag is 3.
  if (frame != -1 && sprani_get_end_flag(frame) != 3) return;
  sel_PlaySection(SEL_ANI_FRAME, sel::car_info[MenuOf(work->cursor)][kWordRest], 3, SPRANI_LOOP);
  // The change from title to list happens once per visit. Until list_started is set,
  // Sel_Car_Check_IO gives the list no input.
  if (list_started) return;
  list_started = 1;
  sel_DeleteHandle(SEL_ANI_LIST);
  sprani_idx_list[SEL_ANI_LIST] =
      int32_t(sprani_add_list_section(selcur.id, 7, SPRANI_HOLD, long(selcur.base), long(selcur.end)));
  selcur.id_shown = selcur.id;
  // The new animation is moved straight to the cursor's frame, so the list appears at the current
  // car and not at its start.
  sprani_set_frame(sprani_idx_list[SEL_ANI_LIST], long(selcur.base + selcur.disp_pos));
}

// The order matters: the colour bar and the cursor are settled first, then a move resets the
// colour row, and the car on show is updated last from the results.
void Sel_Car_Check_IO(evwork_sel_t* work) {
  const bool shift = SwitchNow(SW_SHIFT_UP) || SwitchNow(SW_SHIFT_DOWN);
  const bool brake = GetVolume(10) > 128;
  // 1. The versus requests.
  if (work->game_mode == 3) {
    // The work's flag makes this a single request, although the lever and the brake stay held for
    // many frames.
    if (shift && brake && !work->player_only_asked) {
      SetPlayerOnlyMode(1);
      work->player_only_asked = 1;
    }
    if (shift && SwitchNow(SW_VIEW_CHANGE) && !work->no_handi_asked) {
      SetNoHandiMode(1);
      work->no_handi_asked = 1;
    }
  }
  // 2. The hidden shortcut.
  if (!CabinetCtrl_IsTwinSteer() && _Sel_checkShortcut(work)) return;

  // 3. The colour bar.
  car_sel_color_bar_flg = !Fixed() && brake && Entrants(work) < 2;
  if (car_sel_color_bar_flg) {
    car_sel_color_flg = 1;
    selcur.lever_latch = 1;
    TakeTable(work->cursor);
    const int32_t rows = RowsInUse();
    if (SwitchOn(SW_SHIFT_UP)) --car_color_num;
    else if (SwitchOn(SW_SHIFT_DOWN)) ++car_color_num;
    // The row wraps at both ends: with four rows, -1 becomes 3 and 4 becomes 0.
    if (car_color_num < 0) car_color_num = rows - 1;
    if (car_color_num >= rows) car_color_num = 0;
  }

  // 4. The cursor (the list is held at a fixed car).
  if (Fixed()) {
    // sel_CurMove normally reports moves; as it is not called for a fixed car, the flag is cleared
    // here so that no old move is acted on.
    work->cursor_moved = 0;
    if (selcur.move == 0.0f) selcur.disp_pos = sel_CurRest(MenuOf(work->cursor));
    if (list_started) sprani_set_frame(sprani_idx_list[SEL_ANI_LIST], long(selcur.base + selcur.disp_pos));
  } else if (list_started) {
    sel_CurMove(work, 0, 1);
  } else {
    work->cursor_moved = 0;  // the list takes no input until its title has played
  }

  // 5. A move to another car.
  if (work->cursor_moved == 1 || work->cursor_moved == 2) {
    sel_DeleteHandle(SEL_ANI_CAR_MARK0);
    sel_DeleteHandle(SEL_ANI_CAR_MARK1);
    sel_DeleteHandle(SEL_ANI_CAR_MARK2);
    // A row number means something else in another car's table, so the new car starts at its own
    // first row.
    car_color_num = 0;
    TakeTable(work->cursor);
    // The car left behind moves out: forward on its forward section, back on its back section
    // played in reverse.
    const int32_t* prev = sel::car_info[MenuOf(work->prev_cursor)];
    if (work->cursor_moved == 1) {
      sel_PlaySectionAs(SEL_ANI_FRAME, Ani(46, 23), prev[kWordForward], 3, SPRANI_ONCE);
    } else {
      const sel_section_t* s = sel_Section(prev[kWordBack]);
      sel_DeleteHandle(SEL_ANI_FRAME);
      if (s) {
        // The section is given from last to first frame to go with the play rate of -1, so it
        // starts at its end and runs to its beginning.
        sprani_idx_list[SEL_ANI_FRAME] =
            int32_t(sprani_add_list_section(Ani(46, 23), 3, SPRANI_ONCE, s->last, s->first));
        sprani_set_play_rate(sprani_idx_list[SEL_ANI_FRAME], -1.0f);
      }
    }
    SetSndQueue(kSoundMove);
  }

  // 6. Pre-loading.
  Sel_Car_Model_All_Load();

  // 7. The car on show.
  if (!sel_car_evt_init) return;
  // The row is checked against the table in use, since it is about to index it.
  if (sel_car_col_chg && car_color_num >= 0 && car_color_num < RowsInUse()) {
    if (tagEVWORK_CAR* car = ShownCar()) car->colour = car_col_info_p[car_color_num].model_colour;
  }
  if (work->cursor_moved == 1 || work->cursor_moved == 2) {
    // The old car goes at once and the new one follows in stage 3, two frames later at the
    // earliest. Another move in the meantime starts again from stage 1.
    RemoveShownCar();
    sel_car_main_mode = 1;
    sel_car_col_chg = 0;
  }
  switch (sel_car_main_mode) {
    case 1:
      sel_car_main_mode = 2;
      break;
    case 2:
      PointSunTables();
      sel_car_main_mode = 3;
      break;
    case 3:
      // Waits until the pre-loading has reached this car. A car far down the list can take a
      // while, and the preview stays hidden until then.
      if (pre_load_chk[MenuOf(work->cursor)] != 2) break;
      OpenShownCar(work);
      sel_car_main_mode = 0;
      break;
    default:
      break;
  }
}

// Works on one set at a time: the next is requested only in the call after the current one is
// done. Past the last car the function returns at once.
void Sel_Car_Model_All_Load() {
  if (now_load_cnt < 0 || now_load_cnt >= kSelCars) return;
  const int32_t set = GetPlCarXmtset(pre_load_car_list[now_load_cnt]);
  if (pre_load_chk[now_load_cnt] == 0) {
    if (set >= 0) LoadXmtsetHoldObjectRequestOpen(set, HMM_MAIN);
    pre_load_chk[now_load_cnt] = 1;
  }
  // A car without a set counts as loaded; otherwise the count would stop here and stage 3 would
  // wait for ever.
  if (set < 0 || LoadXmtsetObjectRequestIsDone(set)) {
    pre_load_chk[now_load_cnt] = 2;
    ++now_load_cnt;
  }
}

// Returns 1 in the frame the decision falls, by the start button, the pedal switch or the
// time-out. A time-out takes whatever car the cursor is on.
int32_t Sel_Car_End_Check(evwork_sel_t* work) {
  const bool timed_out = (work->flags & kSelTimeOut) != 0;
  if (!SwitchOn(SW_START) && !VolumeSwitch(9) && !timed_out) return 0;
  const int32_t menu = MenuOf(work->cursor);
  sel_QueueVoice(sel_car_voice[menu]);
  sel_DeleteHandle(SEL_ANI_LIST);
  sel_DeleteHandle(SEL_ANI_FRAME);
  sel_DeleteHandle(SEL_ANI_CAR_MARK0);
  sel_DeleteHandle(SEL_ANI_CAR_MARK1);
  sel_DeleteHandle(SEL_ANI_CAR_MARK2);
  // The decide animation takes over the list's handle, and Sel_Car_End waits on that same handle
  // before handing over.
  sel_PlaySectionAs(SEL_ANI_LIST, DecideAnimation(), sel::car_info[menu][kWordDecide], 7, SPRANI_ONCE);
  work->car = int8_t(menu);
  work->colour = int8_t(car_sel_color_tbl[ColourRow()][menu]);
  SetSelCarKind(KindOf(menu));
  work->timer = 0;
  work->flags |= kSelDecided;
  sel_EndGuide();
  SetSndQueue(kSoundDecide);
  return 1;
}

void Sel_Car_End(evwork_sel_t* work) {
  // Everything below frees data and must run only once, even if the step is called again after the
  // hand-over.
  if (work->flags & kSelHandOver) return;
  const int32_t list = sprani_idx_list[SEL_ANI_LIST];
  if (list != -1 && sprani_get_end_flag(list) != 3) return;
  sel_PlaySection(SEL_ANI_LIST, sel::car_info[MenuOf(work->car)][kWordRest], 7, SPRANI_HOLD);
  sel_HandOverSearch(work, SEL_MISSION);
  // The car and its camera are closed before the object and motion data they use is freed below.
  RemoveShownCar();
  sel_car_evt_init = 0;
  // Open requests are cancelled before the data is freed, so that a late load does not arrive
  // after the clean-up.
  FileLoadRequestCancelAll();
  ReadXmtsetCancelAll();
  FileLoadAnnounceMode(0);
  FreeObjectDataAll();
  FreeAreaTable();
  FreeScnEnvTable();
  FreeMotionDataAll();
  col_chk_bk = 12;
}

// ---------------------------------------------------------------------------------------------
// 6. The preview
// ---------------------------------------------------------------------------------------------

int32_t sel_CarPreviewShown() {
  // The filter function stays registered for the whole step, so this test decides frame by frame
  // whether the target is put on the screen.
  if (GetCurrentMode() != MODE_SELECTOR || CheckEventOpen(EV_SEL) != 2 || evwork_sel.step_id != SEL_CAR) return 0;
  // Stage 3 is reached only after OpenShownCar has run, so there is no car to show in any earlier
  // stage.
  if (!preview_colour || dispSelCarDelay != 0 || sel_car_disp_mode < 3) return 0;
  // The car under the cursor stands on show once its model set has loaded.
  if (!sel_car_evt_init || sel_car_main_mode != 0 || pre_car_model_kind != KindOf(evwork_sel.cursor)) return 0;
  return 1;
}

void Sel_Car_Anti_Exec() {
  if (sel_CarPreviewShown()) sel_CarPutPreview();
}

void sel_CarPutPreview() {
  if (!preview_colour) return;
  tagSPRARGS a;
  init_sprargs(&a);
  poly_sprargs(&a, &preview_texture);
  // 800 x 480 units of the sprite layer (x from -80) are the whole screen in every build.
  a.attr = 0x500;
  a.x = -80.0f;
  a.y = 0.0f;
  // The scale stretches the record's width to 800 units: a width of 1024 gives 0.78125. The 1
  // stands in for a zero size to avoid a division by zero.
  a.scale_x = 800.0f / float(a.right > 0 ? a.right : 1);
  a.scale_y = 480.0f / float(a.bottom > 0 ? a.bottom : 1);
  put_sprite_ex(&a, 9.0f);
}

// ---------------------------------------------------------------------------------------------
// 7. Fixed cars
// ---------------------------------------------------------------------------------------------

int32_t SetFixedCar(evwork_sel_t* work) {
  // Does nothing and returns 0 unless the cars are fixed and this cabinet has a link id. Otherwise
  // it leaves the cursor, car, colour and end flag set without the player having browsed.
  if (!work || !Fixed() || car_sel_color == 0) return 0;
  const sel_fixed_car_t& f = FixedOfThisCabinet();
  const int32_t menu = MenuOf(f.menu_id);
  work->cursor = int8_t(menu);
  sel_car_col_chg = 1;
  car_sel_color_flg = 1;
  car_color_num = f.colour_row;
  TakeTable(menu);
  car_color_num_vs = car_sel_color_tbl[ColourRow()][menu];
  pre_car_model_kind = KindOf(menu);
  // This is the colour after the exchange of 4 for 5, so a car without colour 4 is given one its
  // table holds.
  pre_car_model_color = VersusColour(menu);
  work->car = int8_t(menu);
  work->colour = int8_t(pre_car_model_color);
  SetSelCarKind(KindOf(menu));
  SetSelCarEndFlag(1);
  return 1;
}

namespace {

// The bit a model colour takes among the entrants (silver and white share one: the cars without
// white take silver).
int32_t ColourBit(int32_t colour) { return colour == 4 || colour == 5 ? 16 : 1 << colour; }

}  // namespace

// Fills fixedCarInfo so that no two entrants get the same colour bit. The list ends at -1 or after
// four kinds, so four entrants need no closing -1; a null list leaves the table as it was.
void Sel_SetFixedCarTbl(const int32_t* kinds) {
  if (!kinds) return;
  struct Choice {
    int32_t row, bit;
  };
  std::vector<Choice> prefs[4];
  int32_t count = 0;
  for (; count < 4 && kinds[count] != -1; ++count) {
    int32_t kind = kinds[count];
    if (kind < 0 || kind >= kSelCarKinds) {
      std::printf("Sel_SetFixedCarTbl: entrant %d reports car kind %d, which is no car; menu id 0 taken\n", count,
                  kind);
      // An unknown kind is replaced, not skipped, so that the entrants behind it keep their places
      // in fixedCarInfo.
      kind = 0;
    }
    const int32_t menu = PlCarKindToMenuId[kind];
    fixedCarInfo[count].menu_id = menu;
    const sel_fixed_priority_t* row = nullptr;
    for (const sel_fixed_priority_t& p : fixedCarPriorityTbl)
      if (p.menu_id == menu) row = &p;
    if (row) {
      // The table's pairs are already in order of preference and carry their bits ready made.
      for (const auto& pair : row->pair) prefs[count].push_back({pair.row, pair.bit});
    } else {
      // A car without a preference row takes its table's rows in bar order.
      const sel_color_info_t* t = car_color_info_tbl[menu];
      for (int32_t r = 0; r < 16 && t[r].bar != 0; ++r) prefs[count].push_back({r, ColourBit(t[r].model_colour)});
    }
  }
  int32_t taken_bits = 0;
  bool placed[4] = {};
  // All first choices are dealt with before any second one. Two entrants of kind 0 both want row 0
  // (bit 2): the first gets it, and at the next level the second takes row 1 (bit 4).
  for (size_t level = 0; level < 16; ++level) {
    for (int32_t i = 0; i < count; ++i) {
      if (placed[i] || level >= prefs[i].size()) continue;
      const Choice& c = prefs[i][level];
      // Each preference list holds at least four different bits and the other entrants can have
      // taken at most three, so every one of the four finds a free colour.
      if (taken_bits & c.bit) continue;
      taken_bits |= c.bit;
      fixedCarInfo[i].colour_row = c.row;
      placed[i] = true;
    }
  }
}
