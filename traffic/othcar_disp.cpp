// Drawing every car that is not this cabinet's own: the display and shadow callbacks of the other
// cars' behaviours, the five levels of detail, lamps, indicators, wheels, extra parts, trailer,
// driver and passenger figures, the paint by texture-change lists, ghosts and cars the camera is
// inside drawn transparent, and the floating quest figure of the heart mode.
//
//  1. tables: texture-change lists, figures
//  2. the draw of one model
//  3. the callbacks
//  4. levels of detail
//  5. parts of the body and the trailer
//  6. shadows
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "car/car.h"
#include "car/car_coli.h"
#include "cabinet/bookkeeping.h"
#include "core/event.h"
#include "core/mode.h"
#include "link/link.h"
#include "race/race.h"
#include "render/draw_queue.h"
#include "render/dx_blend.h"
#include "render/dx_draw.h"
#include "render/dx_matrix.h"
#include "render/shadow.h"
#include "traffic/traffic.h"

namespace {

// Draws the other cars from per-kind model records. GameOthCar_Disp decides whether a car is shown
// and loads its matrix; DispOthcar then settles how it is drawn, as normal, ghost or transparent,
// and picks the routine for its level of detail. These routines draw body, lamps, figures, wheels
// and trailer through DrawModel, which reads the ghost state from file-wide flags, so the flags
// must be set before the first model and reset after the last. Shadows have callbacks of their own
// that repeat the visibility checks they need and use the level 0 record.
constexpr float kPi = 3.14159265358979f;
// The smallest alpha handed out for a shadow, so a car thrown high never produces zero or a
// negative value.
constexpr float kEps = 1.1920929e-7f;
constexpr uint32_t kNone = kCarModelNone;
constexpr uint8_t kCarFlagCamera = 1u << 2, kCarFlagRival = 1u << 5, kCarFlagGhost = 1u << 6,
                  kCarFlagInView = 1u << 7;
// Marks the car whose place the floating figure takes; it has an effect only in the heart mode.
constexpr uint8_t kAi3QuestFigure = 1u << 3;
constexpr int32_t kHeartMode = 2, kVersus = 3;

// The cast to 16 bits wraps the angle first, so 16384 gives a quarter turn and 49152 the same as
// -16384.
float Rad(int32_t a) { return float(int16_t(a)) * kPi / 32768.0f; }
// Set number in the upper half, object or texture number in the lower: set 14, number 3 is
// 0x000E0003.
constexpr uint32_t Obj(uint32_t set, uint32_t object) { return set << 16 | object; }

// ---- 1. tables ------------------------------------------------------------------------------------

// Texture-change lists in the draw queue's form: rows {texture, its replacement for colour 1, 2,
// ...}, ended by a null row. A car's colour picks the column; colour 0 keeps the model's own
// textures. Every body of a set is painted through its texture 0.
constexpr uint32_t kTrafficSet = 14, kRivalSet = 324;
constexpr uint32_t T(uint32_t n) { return Obj(kTrafficSet, n); }
constexpr uint32_t kBan00[] = {T(0), T(1)};
constexpr uint32_t kBus00[] = {T(0), T(2)};
constexpr uint32_t kPick00[] = {T(0), T(3)};
constexpr uint32_t kSedan00[] = {T(0), T(4)};
constexpr uint32_t kSedan01[] = {T(0), T(5)};
constexpr uint32_t kSpt00[] = {T(0), T(1), T(6)};
constexpr uint32_t kSuv00[] = {T(0), T(7)};
constexpr uint32_t kTaxi00[] = {T(0), T(8)};
constexpr uint32_t kCamp00[] = {T(0), T(9), T(10), T(11)};
constexpr uint32_t kTrlr00[] = {T(0), T(2), T(4), T(9)};
constexpr uint32_t kTrlr01[] = {T(0), T(3), T(5), T(10)};
constexpr uint32_t kTrlr02[] = {T(0), T(7), T(11)};
constexpr uint32_t kRival[] = {Obj(kRivalSet, 0)};

// Wraps a single row in the null-terminated list form. A kind whose paint changes several textures
// would need further rows ahead of the null.
#define RACER_LIST(name, row) const uint32_t* const name[] = {row, nullptr}
RACER_LIST(oc_ban00_tex_chg_tbl, kBan00);
RACER_LIST(oc_bus00_tex_chg_tbl, kBus00);
RACER_LIST(oc_pick00_tex_chg_tbl, kPick00);
RACER_LIST(oc_sedan00_tex_chg_tbl, kSedan00);
RACER_LIST(oc_sedan01_tex_chg_tbl, kSedan01);
RACER_LIST(oc_spt00_tex_chg_tbl, kSpt00);
RACER_LIST(oc_suv00_tex_chg_tbl, kSuv00);
RACER_LIST(oc_taxi00_tex_chg_tbl, kTaxi00);
RACER_LIST(oc_camp00_tex_chg_tbl, kCamp00);
RACER_LIST(oc_trlr00_tex_chg_tbl, kTrlr00);
// Same row as the full list; the limit to two colours comes from this kind's entry in
// kTexChgRecords, not from the data.
RACER_LIST(oc_trlr00_a_tex_chg_tbl, kTrlr00);  // its first two records
RACER_LIST(oc_trlr01_tex_chg_tbl, kTrlr01);
RACER_LIST(oc_trlr01_a_tex_chg_tbl, kTrlr01);  // its first two records
RACER_LIST(oc_trlr02_tex_chg_tbl, kTrlr02);
RACER_LIST(oc_rival_tex_chg_tbl, kRival);
#undef RACER_LIST

// Records (colours) of each kind's list.
constexpr int32_t kTexChgRecords[kCarKinds] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 2, 2, 4, 4, 2, 4, 2, 3};

// Figures: the driver and passenger type 0 in set 188, passenger types 1 and 2 in sets 200 and
// 201. Their paints: texture 0 of the figure's set, replaced by texture c for colour c.
constexpr uint32_t kFigureSet = 188, kGalSet1 = 200, kGalSet2 = 201;
// Column 0 is the figure's own texture, so colour 0 leaves it unchanged. Each figure row needs
// kFigureRecords columns.
constexpr uint32_t kDriverPaint[] = {Obj(kFigureSet, 0), Obj(kFigureSet, 1), Obj(kFigureSet, 2), Obj(kFigureSet, 3),
                                     Obj(kFigureSet, 4)};
constexpr uint32_t kGalL00[] = {Obj(kFigureSet, 5), Obj(kFigureSet, 6), Obj(kFigureSet, 7), Obj(kFigureSet, 8),
                                Obj(kFigureSet, 9)};
constexpr uint32_t kGalG00[] = {Obj(kGalSet1, 0), Obj(kGalSet1, 1), Obj(kGalSet1, 2), Obj(kGalSet1, 3),
                                Obj(kGalSet1, 4)};
constexpr uint32_t kGalG00Usa[] = {Obj(kGalSet2, 0), Obj(kGalSet2, 1), Obj(kGalSet2, 2), Obj(kGalSet2, 3),
                                   Obj(kGalSet2, 4)};
constexpr int32_t kFigureRecords = 5;
const uint32_t* const driver_tex_chg_tbl[] = {kDriverPaint, nullptr};
const uint32_t* const gal_l00_tex_chg_tbl[] = {kGalL00, nullptr};
const uint32_t* const gal_g00_tex_chg_tbl[] = {kGalG00, nullptr};
const uint32_t* const gal_g00usa_tex_chg_tbl[] = {kGalG00Usa, nullptr};
const uint32_t* const* const gal_texture_change_table[3] = {gal_l00_tex_chg_tbl, gal_g00_tex_chg_tbl,
                                                            gal_g00usa_tex_chg_tbl};

#define D(n) Obj(kFigureSet, n)
// The row is the number of linked cabinets less one, the column the level of detail. From row 1
// on, each extra cabinet starts one model further along the sequence 5, 6, 7.
constexpr uint32_t driver_model_tbl[4][kOthcarLods] = {
    {D(0), D(0), D(0), D(0), D(0)}, {D(5), D(6), D(7), D(7), D(7)},
    {D(6), D(7), D(7), D(7), D(7)}, {D(7), D(7), D(7), D(7), D(7)}};
#undef D
#define G0 {Obj(kFigureSet, 2), Obj(kFigureSet, 3), Obj(kFigureSet, 4), Obj(kFigureSet, 4), Obj(kFigureSet, 4)}
#define G1 {Obj(kGalSet1, 0), Obj(kGalSet1, 1), Obj(kGalSet1, 2), Obj(kGalSet1, 2), Obj(kGalSet1, 2)}
#define G2 {Obj(kGalSet2, 0), Obj(kGalSet2, 1), Obj(kGalSet2, 2), Obj(kGalSet2, 2), Obj(kGalSet2, 2)}
// Only row 0 is read; the linked cabinets' rows repeat it.
constexpr uint32_t navi_model_tbl[4][3][kOthcarLods] = {{G0, G1, G2}, {G0, G1, G2}, {G0, G1, G2}, {G0, G1, G2}};
#undef G0
#undef G1
#undef G2
// Maps a figure number to a passenger type, which then indexes both the model table and
// gal_texture_change_table. DispOthcarBodyNavi reads entries 1 and 5.
constexpr uint8_t gal_type_tbl[8] = {0, 1, 1, 0, 0, 2, 2, 0};

// The quest figure: objects 36 and 37 (in a crash motion) of set 87.
constexpr uint32_t kQuestFigure = 0x00570024u, kQuestFigureCrash = 0x00570025u;

// ---- 2. the draw of one model ---------------------------------------------------------------------

// Set at the start of each car's draw, read by every model of it.
bool is_ghost_car = false;
// Separate from is_ghost_car because a ghost whose alpha has reached 1.0 goes through the ordinary
// draw call instead of the alpha one.
bool ghost_transparent_flag = false;
float ghost_transparent_alpha = 1.0f;

bool Has(uint32_t id) { return id != kNone; }

// The one place where the ghost state chooses the draw call. Models drawn by calling the draw
// functions directly, such as the drop shadows, do not become transparent with the car.
void DrawModel(uint32_t id, const uint32_t* const* textures, int32_t colour) {
  if (!Has(id)) return;
  if (!is_ghost_car) {
    DrawObject_Internal(id, 0, nullptr, textures, colour, 0);
  } else if (!ghost_transparent_flag) {
    DrawObject_Internal(id, 1, nullptr, textures, colour, 0);
  } else {
    DrawObjectAlpha_Internal(id, ghost_transparent_alpha, textures, colour);
  }
}
// Null list and colour -1 stand for no texture change; lamps without paint and wheels go this way.
void DrawPlain(uint32_t id) { DrawModel(id, nullptr, -1); }

// The car's paint: its kind's list, and its colour when the list holds that many records (a colour
// from a ghost file or link data past the end takes the first record).
struct Paint {
  const uint32_t* const* table;
  int32_t colour;
};
// An unknown kind yields no list and colour -1. For a kind with two records, colour 1 is kept and
// colour 5 becomes 0, so the column read from the row stays inside it.
Paint PaintOf(const tagEVWORK_CAR* car) {
  const int32_t kind = car->kind;
  if (kind < 0 || kind >= kCarKinds) return {nullptr, -1};
  const int32_t colour = car->colour < kTexChgRecords[kind] ? car->colour : 0;
  return {GetOthcarTexChgTbl(kind), colour};
}
void DrawPainted(uint32_t id, const tagEVWORK_CAR* car) {
  const Paint p = PaintOf(car);
  DrawModel(id, p.table, p.colour);
}

// Moves to the part's place in the current matrix and restores that matrix afterwards, so parts do
// not add up their offsets.
void DrawAt(uint32_t id, const float* pos, const uint32_t* const* textures, int32_t colour) {
  if (!Has(id)) return;
  mxPushMatrix();
  mxTranslate(pos[0], pos[1], pos[2]);
  DrawModel(id, textures, colour);
  mxPopMatrix();
}

void DrawExtras(const OthcarModelPart* extra, const tagEVWORK_CAR* car, bool painted) {
  const Paint p = painted ? PaintOf(car) : Paint{nullptr, -1};
  // The list ends at the first entry without a model, and 64 bounds the loop should that end mark
  // not come. A null list draws nothing.
  for (int i = 0; extra && i < 64 && Has(extra[i].model); ++i) DrawAt(extra[i].model, extra[i].pos, p.table, p.colour);
}

// The drop shadow under a car or its trailer: faded by the crash motion's lift, never as a ghost.
void DrawDecal(const tagEVWORK_CAR* car, uint32_t decal, bool lift) {
  if (!Has(decal)) return;
  mxPushMatrix();
  if (lift) mxTranslate(0.0f, 0.1f, 0.0f);
  if (car->crash_flags & kCrushFlagActive) {
    // crash_ofs[1] is the height of the crash motion: at 0.4 the shadow has alpha 0.6, and from
    // 1.0 upwards it stays at the tiny minimum.
    DrawObjectAlpha_Internal(decal, std::max(1.0f - car->crash_ofs[1], kEps), nullptr, -1);
  } else {
    DrawObject_Internal(decal, 0, nullptr, nullptr, -1, 0);
  }
  mxPopMatrix();
}

// A body record of any level as its common first words.
CarModelOthcarBodyLod3 Head(const CarModelOthcarBodyCmnLv1& b) {
  return {b.body,        b.shadow_decal, b.head_lamp,
          b.tail_lamp_off, b.tail_lamp_on, b.brake_lamp,
          b.passing_lamp, b.winker_left,  b.winker_right,
          {b.driver[0], b.driver[1], b.driver[2]}, {b.navi[0], b.navi[1], b.navi[2]}};
}
// The trailer's counterpart, also filled by position. Wheels, extra parts and shadow volume are
// left out, as the levels using the short form do not draw them.
CarModelOthcarContLod3 Head(const CarModelOthcarContCmn& t) {
  return {t.body, {t.hitch[0], t.hitch[1], t.hitch[2]}, t.shadow_decal, t.tail_lamp_on, t.brake_lamp, t.unused,
          t.winker_left, t.winker_right};
}

bool VersusReplay() { return GetCurrentMode() == MODE_ADVERTISE && GetGameMode() == kVersus; }

// Null for an unknown kind, a kind without models or a level out of range. The record's body and
// trailer pointers are untyped, so the level decides what they may be cast to: the long form at 0
// and 1, the short form above.
const OthcarLodRecord* LodRecord(const tagEVWORK_CAR* car, int32_t level) {
  const tagOthcarInfo* info = GetOthcarInfoTable(car->kind);
  if (!info || !info->lod_models || level < 0 || level >= kOthcarLods) return nullptr;
  return &info->lod_models[level];
}

// A model kind outside the table draws nothing; it is told once.
void TellUnknownKind(const tagEVWORK_CAR* car) {
  static bool told = false;
  // One message for the whole run of the program, not one per kind, because this would otherwise
  // be printed on every frame.
  if (told) return;
  told = true;
  std::printf("## other car %d: model kind %d has no display records, not drawn\n", car->event_id, car->kind);
}

int32_t Level(const tagEVWORK_CAR* car) { return car->traffic_bytes[kTrafficByteLod]; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// 1. Tables
// ---------------------------------------------------------------------------------------------

const uint32_t* const* const othcar_texture_change_table[kCarKinds] = {
    oc_rival_tex_chg_tbl,    oc_rival_tex_chg_tbl,    oc_rival_tex_chg_tbl,   oc_rival_tex_chg_tbl,
    oc_rival_tex_chg_tbl,    oc_rival_tex_chg_tbl,    oc_rival_tex_chg_tbl,   oc_rival_tex_chg_tbl,
    oc_rival_tex_chg_tbl,    oc_rival_tex_chg_tbl,    oc_ban00_tex_chg_tbl,   oc_bus00_tex_chg_tbl,
    oc_pick00_tex_chg_tbl,   oc_sedan00_tex_chg_tbl,  oc_sedan01_tex_chg_tbl, oc_spt00_tex_chg_tbl,
    oc_suv00_tex_chg_tbl,    oc_taxi00_tex_chg_tbl,   oc_camp00_tex_chg_tbl,  oc_trlr00_tex_chg_tbl,
    oc_trlr00_a_tex_chg_tbl, oc_trlr01_tex_chg_tbl,   oc_trlr01_a_tex_chg_tbl, oc_trlr02_tex_chg_tbl};

// Returns null for a kind outside the table; PaintOf passes that on and the model is drawn with
// its own textures.
const uint32_t* const* GetOthcarTexChgTbl(int32_t kind) {
  return kind >= 0 && kind < kCarKinds ? othcar_texture_change_table[kind] : nullptr;
}

int32_t GetOthcarTexChgRecords(int32_t kind) { return kind >= 0 && kind < kCarKinds ? kTexChgRecords[kind] : 0; }

float GetGhostCar_Transparency(tagEVWORK_CAR* car) { return car->othcar_ctrl.ghost_alpha; }

// ---------------------------------------------------------------------------------------------
// 3. The callbacks
// ---------------------------------------------------------------------------------------------

void GameOthCar_Disp(void* work) {
  tagEVWORK_CAR* car = static_cast<tagEVWORK_CAR*>(work);
  const tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  // 1.
  if (GetGoalFlag()) return;
  const bool ghost = (car->flags & kCarFlagGhost) != 0;
  if (ghost && !(ai.ai_flags2 & kOthAi2GhostShown)) return;
  // 2.
  if (ai.blink_count & 1) return;
  if (ai.vanish_timer & 1) {
    // A car just hit stays solid for the first 30 frames of its crash motion although it is
    // vanishing. In versus mode this exception does not hold and it flickers at once.
    const bool hit_drift = ai.hit_flag && (car->crash_flags & kCrushFlagActive) && car->crash_frames < 30;
    if (GetGameMode() == kVersus || !hit_drift) return;
  }
  // 3.
  const tagEVWORK_CAR* pl = &evwork_car[0];
  if (!ghost && !VersusReplay()) {
    const int32_t d = othcarCalcCsLenDiff(&car->place, &pl->place);
    // Draws from 2 behind the player to 59 ahead; GameOthCar_Shadow uses the same limits, so car
    // and shadow appear and disappear together.
    if (d > 59 || d < -2) return;
  }
  // 4.
  mxPushLoadMatrix(&car->disp_matrix);
  PushDetailCulling();
  // The earlier culling setting is pushed before this and popped after the draw, so the value
  // reaches only this car.
  SetDetailCulling(9);
  DispOthcar(car);
  PopDetailCulling();
  mxPopMatrix();
}

// Draws one car into the matrix already loaded by the caller. It changes the car's flags and alpha
// while drawing and puts them back before returning.
void DispOthcar(tagEVWORK_CAR* car) {
  tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  // 1.
  if (GetGameMode() == kHeartMode && (ai.ai_flags3 & kAi3QuestFigure)) {
    mxPushMatrix();
    mxRotateY(Rad(ai.sway_angle));
    // The height swings between 2.5 and 3.5 over 100 frames: 3.5 at frame 25, back to 3.0 at 50
    // and 2.5 at 75.
    mxTranslate(0.0f, 3.0f + 0.5f * std::sin(2.0f * kPi * float(ai.sway_frames % 100) / 100.0f), 0.0f);
    PushDetailCulling();
    SetDetailCulling(8);
    DrawObject_Internal((car->crash_flags & kCrushFlagActive) ? kQuestFigureCrash : kQuestFigure, 0, nullptr, nullptr,
                        -1, 0);
    PopDetailCulling();
    mxPopMatrix();
    // The figure replaces the car entirely. Leaving here is harmless to the saved state, since
    // flags and alpha are not changed until further down.
    return;
  }
  const OthcarLodRecord* rec = LodRecord(car, Level(car));
  if (!GetOthcarInfoTable(car->kind)) {
    TellUnknownKind(car);
    return;
  }
  // 2.
  const uint8_t kept_flags = car->flags;
  const float kept_alpha = ai.ghost_alpha;
  // A car the camera is inside is treated as a ghost of alpha 0.5 for this draw only. It comes
  // after the visibility checks of GameOthCar_Disp, which therefore still see the real flags.
  if (car->flags & kCarFlagCamera) {
    car->flags |= kCarFlagGhost;
    ai.ghost_alpha = 0.5f;
  }
  // 3.
  is_ghost_car = (car->flags & kCarFlagGhost) != 0;
  ghost_transparent_flag = false;
  ghost_transparent_alpha = 1.0f;
  if (is_ghost_car) {
    // Has to follow the camera case, because the alpha may just have been replaced there.
    ghost_transparent_alpha = GetGhostCar_Transparency(car);
    if (ghost_transparent_alpha < 1.0f) ghost_transparent_flag = true;
  }
  // 4.
  Begin_DrawObject();
  const int32_t level = Level(car);
  if (rec && rec->body) {
    // Levels 0 and 1 have wheels and extra parts and fetch their record themselves. Levels 2 to 4
    // share one routine, which takes the already cast pointers.
    if (level == 0) {
      DispOthcarLod1(car);
    } else if (level == 1) {
      DispOthcarLod2(car);
    } else {
      DispOthcarLod345Sub(car, static_cast<const CarModelOthcarBodyLod3*>(rec->body),
                          static_cast<const CarModelOthcarContLod3*>(rec->trailer));
    }
  }
  // 5.
  const bool transparent = ghost_transparent_flag;
  // A transparent car takes two passes over what was drawn since Begin_DrawObject:
  // Multiple_DrawObject runs under the first pair of alpha states, End_DrawObject under the
  // second. The default states come back afterwards so the next car is not affected.
  if (transparent) {
    SetAlphaState(0, 0, 0, 8, 0x10000000);
    SetAlphaState(1, 0, 0, 8, 0);
    Multiple_DrawObject();
    SetAlphaState(0, 1, 0, 8, 0x10101);
    SetAlphaState(1, 1, 0, 8, 0x10101);
  }
  End_DrawObject();
  if (transparent) SetDefaultAlphaState();
  car->flags = kept_flags;
  ai.ghost_alpha = kept_alpha;
  // The flags are file-wide, so without this reset a model drawn outside DispOthcar would take on
  // the last car's ghost state.
  is_ghost_car = false;
  ghost_transparent_flag = false;
  ghost_transparent_alpha = 1.0f;
}

// ---------------------------------------------------------------------------------------------
// 4. Levels of detail
// ---------------------------------------------------------------------------------------------

namespace {

// Levels 0 and 1; `lift` raises the drop shadows by 0.1 (level 0).
void DispOthcarLod12(tagEVWORK_CAR* car, int32_t level, bool lift) {
  const OthcarLodRecord* rec = LodRecord(car, level);
  if (!rec || !rec->body) return;
  const auto* body = static_cast<const CarModelOthcarBodyCmnLv1*>(rec->body);
  const auto* trailer = static_cast<const CarModelOthcarContCmn*>(rec->trailer);
  const CarModelOthcarBodyLod3 head = Head(*body);
  // 1.
  mxPushMatrix();
  // Multiplied onto the car's display matrix. Code that places a car by itself has to set this
  // matrix too, as GameGhostCar_Ctrl does with a unit matrix.
  mxMultiMatrix(&car->vibrate_matrix);
  DrawPainted(body->body, car);
  DispOthcarBodyLight(car, &head);
  DispOthcarBodyWinker(car, &head);
  // The body's extra parts take the car's paint; the trailer's further down keep their own
  // textures.
  DrawExtras(body->extra, car, true);
  DispOthcarBodyDriver(car, &head);
  DispOthcarBodyNavi(car, &head);
  mxPopMatrix();
  // 2.
  DrawDecal(car, body->shadow_decal, lift);
  // 3.
  DispOthcarBodyTires(car, body);
  // 4.
  if (!trailer) return;
  const CarModelOthcarContLod3 t = Head(*trailer);
  mxPushMatrix();
  // Relative to the towing car's display matrix, not to its vibration, which has already been
  // popped.
  mxMultiMatrix(&car->trailer_matrix);
  DrawPainted(trailer->body, car);
  DispOthcarContainerLight(car, &t);
  DispOthcarContainerWinker(car, &t);
  DrawExtras(trailer->extra, car, false);
  DrawDecal(car, trailer->shadow_decal, lift);
  DispOthcarContainerTires(car, trailer);
  mxPopMatrix();
}

}  // namespace

// Lifts the drop shadow by 0.1 at the nearest level; the other levels leave it at its place.
void DispOthcarLod1(tagEVWORK_CAR* car) { DispOthcarLod12(car, 0, true); }

void DispOthcarLod2(tagEVWORK_CAR* car) { DispOthcarLod12(car, 1, false); }

// The far levels: the same sequence as DispOthcarLod12 but without wheels, extra parts and shadow
// lift, for which the short records have no use.
void DispOthcarLod345Sub(tagEVWORK_CAR* car, const CarModelOthcarBodyLod3* body, const CarModelOthcarContLod3* trailer) {
  if (!body) return;
  mxPushMatrix();
  mxMultiMatrix(&car->vibrate_matrix);
  DrawPainted(body->body, car);
  DispOthcarBodyLight(car, body);
  DispOthcarBodyWinker(car, body);
  DispOthcarBodyDriver(car, body);
  DispOthcarBodyNavi(car, body);
  mxPopMatrix();
  DrawDecal(car, body->shadow_decal, false);
  if (!trailer) return;
  mxPushMatrix();
  mxMultiMatrix(&car->trailer_matrix);
  DrawPainted(trailer->body, car);
  DispOthcarContainerLight(car, trailer);
  DispOthcarContainerWinker(car, trailer);
  DrawDecal(car, trailer->shadow_decal, false);
  mxPopMatrix();
}

// ---------------------------------------------------------------------------------------------
// 5. Parts
// ---------------------------------------------------------------------------------------------

void DispOthcarBodyLight(tagEVWORK_CAR* car, const CarModelOthcarBodyLod3* body) {
  const bool head = (car->light_flags & 1u) != 0;
  const bool lamps = (car->light_flags & 3u) != 0;
  // 1.
  if (head) DrawPainted(body->head_lamp, car);
  // 2.
  if (car->brake <= 0) {
    DrawPainted(lamps ? body->tail_lamp_on : body->tail_lamp_off, car);
  } else {
    DrawPainted(body->brake_lamp, car);
  }
  // 3.
  if (car->flash_button == 1 && car->flash_timer == 0) car->flash_timer = 30;
  if (car->flash_button == 1) {
    if (car->flash_timer >= 8 && car->flash_timer <= 22) DrawPainted(body->passing_lamp, car);
    // Counted in the draw routine, so the flashing pauses on frames in which the car is not drawn
    // or the button is up.
    if (car->flash_timer > 0) --car->flash_timer;
  }
}

namespace {

void Winkers(const tagEVWORK_CAR* car, uint32_t left, uint32_t right) {
  const uint8_t dir = car->othcar_ctrl.ai_flags2 & (kOthAi2ToLeft | kOthAi2ToRight);
  // Both models must exist; a record with only one of them shows no indicator on either side.
  if (!Has(left) || !Has(right) || !dir) return;
  // Dark for counts 0 to 15 and lit for 16 to 29, so each blink is 16 frames off and 14 on,
  // starting dark.
  if (car->othcar_ctrl.lane_change_count % 30 <= 15) return;
  if (dir & kOthAi2ToLeft) DrawPlain(left);
  if (dir & kOthAi2ToRight) DrawPlain(right);
}

// A wheel at its place, turned by `yaw` about y, then spun by `spin` about its axle.
void Wheel(const OthcarModelPart& w, float yaw, float spin) {
  if (!Has(w.model)) return;
  mxPushMatrix();
  mxTranslate(w.pos[0], w.pos[1], w.pos[2]);
  // The turn comes before the spin, so the axle is turned first and the wheel then rolls about it.
  // Swapping the two would make a steered wheel wobble.
  if (yaw != 0.0f) mxRotateY(yaw);
  mxRotateX(spin);
  DrawPlain(w.model);
  mxPopMatrix();
}

}  // namespace

void DispOthcarBodyWinker(tagEVWORK_CAR* car, const CarModelOthcarBodyLod3* body) {
  Winkers(car, body->winker_left, body->winker_right);
}

void DispOthcarContainerWinker(tagEVWORK_CAR* car, const CarModelOthcarContLod3* trailer) {
  Winkers(car, trailer->winker_left, trailer->winker_right);
}

// Unlike the body there is no model for unlit tail lamps, so a trailer neither braking nor lit
// draws nothing here. Braking again takes precedence.
void DispOthcarContainerLight(tagEVWORK_CAR* car, const CarModelOthcarContLod3* trailer) {
  if (car->brake > 0) {
    DrawPlain(trailer->brake_lamp);
  } else if (car->light_flags & 3u) {
    DrawPlain(trailer->tail_lamp_on);
  }
}

// Front wheels use spin 0 and the steering angle, rear wheels spin 2. Both sides of an axle share
// one spin value, so the counters of the other wheels are not read here.
void DispOthcarBodyTires(tagEVWORK_CAR* car, const CarModelOthcarBodyCmnLv1* body) {
  const float a = -Rad(car->wheel_spin[0]);
  const float r = -Rad(car->wheel_spin[2]);
  const float s = Rad(car->steer_angle);
  Wheel(body->wheel[0], s, a);
  // The wheel on the other side is turned half round to face outwards. That reverses its axle, so
  // the spin is negated to make both sides roll the same way.
  Wheel(body->wheel[1], s + kPi, -a);
  // Entries 2 and 4 are on one side, 3 and 5 on the other. Kinds with fewer axles leave entries
  // without a model, which Wheel skips.
  Wheel(body->wheel[2], 0.0f, r);
  Wheel(body->wheel[4], 0.0f, r);
  Wheel(body->wheel[3], kPi, -r);
  Wheel(body->wheel[5], kPi, -r);
}

// All trailer wheels follow spin 0, with the same half turn and negated spin for the odd entries.
void DispOthcarContainerTires(tagEVWORK_CAR* car, const CarModelOthcarContCmn* trailer) {
  const float a = -Rad(car->wheel_spin[0]);
  Wheel(trailer->wheel[0], 0.0f, a);
  Wheel(trailer->wheel[2], 0.0f, a);
  Wheel(trailer->wheel[1], kPi, -a);
  Wheel(trailer->wheel[3], kPi, -a);
}

void DispOthcarBodyDriver(tagEVWORK_CAR* car, const CarModelOthcarBodyLod3* body) {
  const bool replay = VersusReplay();
  // Only rivals carry a driver figure, except in the versus replay, where every car gets one.
  if (!(car->flags & kCarFlagRival) && !replay) return;
  const int32_t level = Level(car);
  if (level < 0 || level >= kOthcarLods) return;
  int32_t cabinets = CommRace_GetEntryNodes();
  // Keeps cabinets - 1 inside the four rows of the model table, even when the link reports no
  // nodes.
  cabinets = std::min(std::max(cabinets, 1), 4);
  uint32_t model;
  int32_t colour;
  if (GetGameMode() == kVersus || replay) {
    // Versus always takes the two-cabinet row and colour 1, whatever the link reports; other modes
    // follow the cabinet count and the car's own colour, with 0 for a colour beyond the figure's
    // records.
    model = driver_model_tbl[1][level];
    colour = 1;
  } else {
    model = driver_model_tbl[cabinets - 1][level];
    colour = car->colour < kFigureRecords ? car->colour : 0;
  }
  DrawAt(model, body->driver, driver_tex_chg_tbl, colour);
}

void DispOthcarBodyNavi(tagEVWORK_CAR* car, const CarModelOthcarBodyLod3* body) {
  const bool replay = VersusReplay();
  // The passenger is a versus figure: shown for rivals in that mode and for every car in its
  // replay.
  if (!replay && !(GetGameMode() == kVersus && (car->flags & kCarFlagRival))) return;
  const int32_t level = Level(car);
  if (level < 0 || level >= kOthcarLods) return;
  // Country code 1 gives type 2, any other code type 1. The type selects model and paint list
  // together, so the two always belong to the same texture set.
  const int32_t type = asgGetCountryCode() == 1 ? gal_type_tbl[5] : gal_type_tbl[1];
  DrawAt(navi_model_tbl[0][type][level], body->navi, gal_texture_change_table[type], 0);
}

// ---------------------------------------------------------------------------------------------
// 6. Shadows
// ---------------------------------------------------------------------------------------------

void GameOthCar_Shadow(void* work) {
  tagEVWORK_CAR* car = static_cast<tagEVWORK_CAR*>(work);
  const tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  // 1.
  if (!(car->flags & kCarFlagInView)) return;
  if (car->flags & kCarFlagGhost) {
    if (!(ai.ai_flags2 & kOthAi2GhostShown)) return;
  } else {
    const tagEVWORK_CAR* pl = &evwork_car[0];
    int32_t d;
    if (VersusReplay()) {
      // In the replay car 1 is the reference for the distance and is left out; the others are
      // measured by their total course length against it.
      if (car->event_id == EV_CAR01) return;
      d = int32_t(car->total_cslen) - int32_t(pl->total_cslen);
    } else {
      d = othcarCalcCsLenDiff(&car->place, &pl->place);
    }
    if (d > 59 || d < -2) return;
  }
  // 2.
  if (GetGameMode() == kHeartMode && (ai.ai_flags3 & kAi3QuestFigure)) return;
  // 3.
  mxPushLoadMatrix(&car->disp_matrix);
  // Enlarges the shadow volume by a tenth about the car's origin; the trailer's volume and its
  // offset grow with it, as its matrix is multiplied on top.
  mxScale(1.1f, 1.1f, 1.1f);
  OthcarShadow(car);
  mxPopMatrix();
}

void OthcarShadow(tagEVWORK_CAR* car) {
  // Takes level 0 whatever level the car is drawn at, since the shadow volumes are in the long
  // records and the far levels have none.
  const OthcarLodRecord* rec = LodRecord(car, 0);
  if (!rec || !rec->body) return;
  const auto* body = static_cast<const CarModelOthcarBodyCmnLv1*>(rec->body);
  if (Has(body->shadow_volume)) DrawObject_Internal(body->shadow_volume, 1, nullptr, nullptr, -1, 0);
  const auto* trailer = static_cast<const CarModelOthcarContCmn*>(rec->trailer);
  if (!trailer || !Has(trailer->shadow_volume)) return;
  // The trailer's volume needs its own matrix, as it swings separately from the body.
  mxPushMatrix();
  mxMultiMatrix(&car->trailer_matrix);
  DrawObject_Internal(trailer->shadow_volume, 1, nullptr, nullptr, -1, 0);
  mxPopMatrix();
}

// Passes the drop shadows of body and trailer to CalcPeraShadow with a matrix built here from the
// car's position, not from its display matrix.
void GameOthCar_PeraShadow(void* work) {
  tagEVWORK_CAR* car = static_cast<tagEVWORK_CAR*>(work);
  const OthcarLodRecord* rec = LodRecord(car, 0);
  if (!rec || !rec->body) return;
  const auto* body = static_cast<const CarModelOthcarBodyCmnLv1*>(rec->body);
  const auto* trailer = static_cast<const CarModelOthcarContCmn*>(rec->trailer);
  const bool crash = (car->crash_flags & kCrushFlagActive) != 0;
  // The same fade by crash height as DrawDecal uses, with full strength outside a crash.
  const float alpha = crash ? std::max(1.0f - car->crash_ofs[1], kEps) : 1.0f;
  const _D3DVECTOR3 base{0.0f, car->pos[1], 0.0f};
  mxPushUnitMatrix();
  mxTranslate(car->pos[0], car->pos[1], car->pos[2]);
  // Only yaw and the crash motion's turn about y are applied. Pitch and roll are left out, so the
  // shadow does not tilt with the body.
  mxRotateY(Rad(car->yaw));
  mxRotateY(car->crash_ang[1]);
  // Comes after the rotations, so the offset runs along the car's own length and not along the
  // world's z axis.
  mxTranslate(0.0f, 0.0f, car->disp_offset);
  if (Has(body->shadow_decal)) CalcPeraShadow(body->shadow_decal, &base, 0, alpha);
  if (trailer && Has(trailer->shadow_decal)) {
    mxPushMatrix();
    mxMultiMatrix(&car->trailer_matrix);
    CalcPeraShadow(trailer->shadow_decal, &base, 0, alpha);
    mxPopMatrix();
  }
  mxPopMatrix();
}
