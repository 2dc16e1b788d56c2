// The car step: the ten-car list, the colour bar, the lit preview of the highlighted car drawn into
// a target of its own, the versus marks and requests, and the fixed cars of a versus race without
// car select.
//
// Sections:
//   1. menu and colour tables
//   2. step statics
//   3. the preview's light table
//   4. functions of the step
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/scnenv.h"
#include "select/sel_common.h"

// ---------------------------------------------------------------------------------------------
// 1. Menu and colour tables (sel::car_info, car_color_info_tbl: sel_common.h)
// ---------------------------------------------------------------------------------------------

constexpr int kSelCarKinds = 10;
// Menu id by car kind, and car kinds in menu order.
extern const int32_t PlCarKindToMenuId[kSelCarKinds];
extern const int32_t pre_load_car_list[kSelCars];
// Voice line (an entry of the selection's voice table) by menu id.
extern const int32_t sel_car_voice[kSelCars];
// The colour bar's animation by menu id.
extern const uint32_t car_color_ae_auth[kSelCars];
// Model colour by cabinet row (0 a single game, 1 to 4 the link id) and menu id.
constexpr int kSelColorRows = 5;
extern const int32_t car_sel_color_tbl[kSelColorRows][kSelCars];
// The decision animation of the car list by node id in a versus race.
extern const uint32_t vs_auth_decide_table[4];

// ---------------------------------------------------------------------------------------------
// 2. Step statics (car_color_num, car_sel_color_flg, sel_car_evt_init, sel_car_col_chg and
//    dispSelCarDelay: sel_common.h)
// ---------------------------------------------------------------------------------------------

extern int32_t car_sel_color_bar_flg;            // the bar is shown
extern const sel_color_info_t* car_col_info_p;   // the colour table in use
extern int32_t car_color_num_vs;                 // the colour a versus row asks for
extern int32_t sel_car_disp_mode;                // 0 to 4: the first frames
extern int32_t sel_car_main_mode;                // 0 to 3: the redisplay after a cursor move
extern int32_t pre_load_chk[kSelCars];           // 0 not requested, 1 loading, 2 loaded
extern int32_t now_load_cnt;                     // the next menu id to pre-load
extern int32_t pre_car_model_kind;               // the car on show
extern int32_t pre_car_model_color;
constexpr int32_t kSelCarPreviewDelay = 60;

// Fixed cars: one per entrant in entrant order, and the colour preferences of the four menu ids
// that have them.
struct sel_fixed_car_t {
  int32_t menu_id;
  int32_t colour_row;
};
extern sel_fixed_car_t fixedCarInfo[4];
struct sel_fixed_priority_t {
  int32_t menu_id;
  struct {
    int32_t row;
    int32_t bit;
  } pair[4];
};
extern const sel_fixed_priority_t fixedCarPriorityTbl[4];

// ---------------------------------------------------------------------------------------------
// 3. The preview's light table: sun-table records the scene environments 1 and 2 point at
// ---------------------------------------------------------------------------------------------

constexpr int kSelCarLights = 128;
extern ScnEnvTbl sel_car_lgt[kSelCarLights];
extern const char* const kSelCarLightFile;  // "./media/sel_dl_edit0.tgt"
// The first record's defaults (the other records are left as they are).
void sel_CarLightDefault();
// Takes whole records of `size` bytes over the table, at most 128; a record holding a non-finite
// number keeps what it held (a line names `name` and the record). Returns the records taken.
int32_t sel_CarLightTake(const uint8_t* data, size_t size, const char* name);
// Reads the file over the table when it is a plain file (anything else is ignored with a line and
// never waited for). Returns the records taken, -1 when the file was not read.
int32_t sel_CarLightRead(const char* path);

// ---------------------------------------------------------------------------------------------
// 4. Functions of the step (the behaviour: select.h)
// ---------------------------------------------------------------------------------------------

void Sel_Car_Anim_Ctrl(evwork_sel_t* work);
void Sel_Car_Check_IO(evwork_sel_t* work);
// 1 when the car was decided this frame.
int32_t Sel_Car_End_Check(evwork_sel_t* work);
void Sel_Car_End(evwork_sel_t* work);
void Sel_Car_Model_All_Load();
// The scene filter after pass 6: the preview as one sprite over the screen, once it may show.
void Sel_Car_Anti_Exec();
// 1 when the preview sprite is queued this frame (the conditions of Sel_Car_Anti_Exec).
int32_t sel_CarPreviewShown();
// Queues the preview sprite: the target's whole colour texture over the whole screen (nothing
// while the step is not open).
void sel_CarPutPreview();
// The preview target's textures (0 while the step is not open).
uint32_t sel_CarPreviewColour();
uint32_t sel_CarPreviewDepth();
// Versus without car select: fixes this cabinet's car. 1 when fixed, else 0.
int32_t SetFixedCar(evwork_sel_t* work);
// The menu position of a car kind from another cabinet: 0 for a kind outside 0 to 9.
int32_t sel_CarMenuPosition(int32_t kind);
// The hidden shortcut command of the car and main-driver steps: 1 when it fired.
int32_t _Sel_checkShortcut(evwork_sel_t* work);
