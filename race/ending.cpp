// The ending: the scene chosen at the goal, its data requested while the goal screen runs, and the
// ENDING mode's frames: a cut scene on an ending stage with its own sky, lights and fog, drawn
// into two textures of the screen size and shown reduced beside the staff roll.
//
//  1. tables: scene rows, choice tables, stages, skies, lights, fog, staff rolls
//  2. state and its guards
//  3. the choice and the requests (request_ending_data)
//  4. the reduced picture: its target and filter
//  5. the mode's frames (EndingAS_Init, EndingAS_Ctrl, EndingAS_Dest)
//  6. accessors
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "cabinet/bookkeeping.h"
#include "cabinet/io.h"
#include "car/car.h"
#include "car/car_work.h"
#include "chara/chara.h"
#include "core/build_settings.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/mode.h"
#include "course/autoscene.h"
#include "course/course.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/dx_fog.h"
#include "render/dx_light.h"
#include "render/scene.h"
#include "render/scene_effect.h"
#include "render/sysD3DDevice8.h"
#include "render/vs_select.h"
#include "render/xmtset.h"
#include "render/xstBrg.h"
#include "select/select.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"
#include "traffic/traffic.h"

// ---------------------------------------------------------------------------------------------
// 1. Tables
// ---------------------------------------------------------------------------------------------

namespace {

// Picks an ending from the game's result, loads what it needs and plays it. request_ending_data
// stores a kind, an end stage and a character choice in file-level state, then opens the loads
// that depend on them. Those values later index the tables for scene, lights, fog, sky and staff
// roll. EndingAS_Init sets up the drawing target, EndingAS_Ctrl waits for the loads and moves
// progress from 0 to 7, and EndingAS_Dest detaches and frees what was set up. The request has to
// come before the mode starts, because the mode itself requests no data.
constexpr int32_t kNone = 330;      // a model-set word that names no set
constexpr int32_t kRollSet = 67;    // sprite set and sprite-animation set of the staff rolls
constexpr int32_t kFirstScene = 19; // scene of kind 0
// Kinds 0 to 15 are the E_ rows of ending_aut_name and kinds 16 to 37 the SPE_ rows; MotionOf and
// Row both split at this number.
constexpr int32_t kFirstSpecial = 16;
constexpr game_mode_t kTimeAttack = 0, kHeartMode = 2;

// Kinds below 16 count up from motion 7, so kind 15 gives 22. Later kinds use the list, where
// scenes may share a motion: kinds 23 and 26 both give 49. The list has 22 entries for kinds 16 to
// 37, so a new kind needs a new entry.
constexpr int32_t MotionOf(int32_t kind) {
  constexpr int32_t special[22] = {42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 49,
                                   50, 51, 47, 48, 42, 53, 54, 55, 57, 59, 57};
  return kind < kFirstSpecial ? 7 + kind : special[kind - kFirstSpecial];
}

// Builds one row from its kind alone. Kind 4 gets scene 23, motion 11 and model set 163; kind 5
// gets scene 24, motion 12 and no model set. The extra sets start as kNone.
constexpr EndingAutRow Row(int32_t kind) {
  EndingAutRow r{};
  r.scene = kFirstScene + kind;
  r.model_set = (kind == 4 || kind >= kFirstSpecial) ? 163 : kNone;
  for (int32_t& s : r.sets) s = kNone;
  r.motion = MotionOf(kind);
  r.show_car = 1;
  return r;
}

// Expands the index sequence 0, 1, 2 and so on into Row calls, so the row at position k is the one
// for kind k and the table's length follows kEndingKinds.
template <size_t... I>
constexpr std::array<EndingAutRow, sizeof...(I)> Rows(std::index_sequence<I...>) {
  return {{Row(int32_t(I))...}};
}

}  // namespace

const std::array<EndingAutRow, kEndingKinds> ending_aut_tbl = Rows(std::make_index_sequence<kEndingKinds>());

const char* const ending_aut_name[kEndingKinds] = {
    "E_01",    "E_02",    "E_03",    "E_04",    "E_05",    "E_06",    "E_07",    "E_08",
    "E_09",    "E_10",    "E_11",    "E_12",    "E_13",    "E_14",    "E_15",    "E_16",
    "SPE_S01", "SPE_S02", "SPE_S03", "SPE_S04", "SPE_S05", "SPE_S08", "SPE_S09", "SPE_S10",
    "SPE_S11", "SPE_S12", "SPE_S20", "SPE_S21", "SPE_S22", "SPE_S28", "SPE_S29", "SPE_M04",
    "SPE_M07", "SPE_M08", "SPE_M09", "SPE_M12", "SPE_M14", "SPE_M22"};

// The three kind tables are indexed by end stage: entries 0 to 4 belong to the older stages and 5
// to 9 to the newer ones. Stage 6 in this table gives kind 20.
const int32_t ending_scn_kind_tbl_PRALIX[kEndStages] = {4, 7, 8, 6, 10, 16, 20, 34, 18, 19};
const int32_t ending_scn_kind_tbl_QUEST[kEndStages] = {5, 3, 9, 13, 11, 23, 24, 25, 22, 35};
// ChooseEnding reads this table only for course sets 0 and 3, whose stages are 5 to 9; stage 7 at
// heart rank 7 gives kind 28.
const int32_t ending_scn_kind_tbl_QUEST_MAX[kEndStages] = {26, 27, 28, 30, 35, 26, 27, 28, 30, 37};
const int32_t ending_char_tbl[3] = {205, 206, 207};

// The first index is the end stage, the second stage_variant. Row 3 is 5E and row 4 is 5D, not
// alphabetical; the sky, light and fog tables follow the same order, so a row moved here has to
// move there too.
const EndingStage ending_aut_stg_tbl[kEndStages][2] = {
    {{168, "END_5A_STAGE"}, {168, "END_5A_STAGE"}},       {{169, "END_5B_STAGE"}, {169, "END_5B_STAGE"}},
    {{170, "END_5C_STAGE"}, {170, "END_5C_STAGE"}},       {{172, "END_5E_STAGE"}, {172, "END_5E_STAGE"}},
    {{171, "END_5D_STAGE"}, {171, "END_5D_STAGE"}},       {{327, "END_EAST_STAGE"}, {327, "END_EAST_STAGE"}},
    {{328, "END_MAYA_STAGE"}, {328, "END_MAYA_STAGE"}},   {{326, "END_PRIN_STAGE"}, {326, "END_PRIN_STAGE"}},
    {{325, "END_FLOR_STAGE"}, {325, "END_FLOR_STAGE"}},   {{329, "END_NEWY_STAGE"}, {329, "END_NEWY_STAGE"}},
};

// Each row holds the sky's model set, the model inside it, its position and its alpha. Only rows 5
// to 9 have their model set requested by RequestEndingLoads.
const EndingSky ending_aut_sky_tbl[kEndStages] = {
    {123, 2, {0.0f, -100.0f, 0.0f}, 1.0f}, {124, 2, {0.0f, -100.0f, 0.0f}, 1.0f},
    {125, 2, {0.0f, -100.0f, 0.0f}, 1.0f}, {127, 2, {0.0f, -100.0f, 0.0f}, 1.0f},
    {126, 2, {0.0f, -100.0f, 0.0f}, 1.0f}, {283, 2, {0.0f, -100.0f, 0.0f}, 1.0f},
    {275, 2, {0.0f, -100.0f, 0.0f}, 1.0f}, {281, 2, {0.0f, -100.0f, 0.0f}, 1.0f},
    {282, 2, {0.0f, -100.0f, 0.0f}, 0.9f}, {272, 2, {0.0f, -100.0f, 0.0f}, 1.0f},
};

namespace {

// Daylight in one colour for all three environments: the sun in `sun`, a sky-coloured upper
// ambient and a ground-coloured lower one.
constexpr EndingSunLight Sun(float r, float g, float b, float up, float down, float pitch, float yaw,
                             float intensity) {
  // The given colour serves as both diffuse and specular, and the two ambients are that colour
  // scaled. For 5A, up = 0.45 turns (1.0, 0.97, 0.90) into (0.45, 0.4365, 0.405). Pitch and yaw
  // stay in degrees here; SetSceneLights converts them.
  return EndingSunLight{{r, g, b},         {r, g, b},   {up * r, up * g, up * b}, {down * r, down * g, down * b},
                        {pitch, yaw}, 300.0f, intensity};
}
constexpr EndingLight Same(EndingSunLight s) { return EndingLight{{s, s, s}}; }

// The records. EAST is the measured one; the others are daylight in each end stage's colours.
constexpr EndingLight scn_env_sun_EAST =
    Same({{1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {-21.39f, 152.2f}, 300.0f,
          0.75f});
constexpr EndingLight scn_env_sun_end5A_E05 = Same(Sun(1.0f, 0.97f, 0.90f, 0.45f, 0.30f, -30.0f, 140.0f, 0.8f));
constexpr EndingLight scn_env_sun_end5B_E08 = Same(Sun(1.0f, 0.92f, 0.82f, 0.40f, 0.30f, -25.0f, 120.0f, 0.8f));
constexpr EndingLight scn_env_sun_end5C_E09 = Same(Sun(0.98f, 0.95f, 0.92f, 0.45f, 0.35f, -35.0f, 160.0f, 0.8f));
constexpr EndingLight scn_env_sun_end5E_E07 = Same(Sun(1.0f, 0.88f, 0.75f, 0.35f, 0.25f, -18.0f, 100.0f, 0.75f));
constexpr EndingLight scn_env_sun_end5D_E11 = Same(Sun(0.95f, 0.95f, 1.0f, 0.50f, 0.35f, -40.0f, 170.0f, 0.8f));
constexpr EndingLight scn_env_sun_end5C_E02 = Same(Sun(1.0f, 0.90f, 0.80f, 0.40f, 0.30f, -20.0f, 150.0f, 0.75f));
constexpr EndingLight scn_env_sun_end5C_E10 = Same(Sun(1.0f, 0.85f, 0.70f, 0.35f, 0.25f, -15.0f, 130.0f, 0.7f));
constexpr EndingLight scn_env_sun_MAYA = Same(Sun(1.0f, 0.95f, 0.85f, 0.45f, 0.35f, -28.0f, 135.0f, 0.8f));
constexpr EndingLight scn_env_sun_PRIN = Same(Sun(1.0f, 0.93f, 0.88f, 0.40f, 0.30f, -24.0f, 145.0f, 0.75f));
constexpr EndingLight scn_env_sun_FLOR = Same(Sun(1.0f, 0.96f, 0.86f, 0.45f, 0.30f, -32.0f, 150.0f, 0.8f));
constexpr EndingLight scn_env_sun_NEWY = Same(Sun(0.95f, 0.95f, 1.0f, 0.40f, 0.30f, -26.0f, 160.0f, 0.75f));
constexpr EndingLight scn_env_sun_edit1 = Same(Sun(1.0f, 0.90f, 0.80f, 0.40f, 0.30f, -20.0f, 145.0f, 0.75f));
constexpr EndingLight scn_env_sun_edit2 = Same(Sun(1.0f, 0.92f, 0.80f, 0.40f, 0.30f, -22.0f, 135.0f, 0.75f));
constexpr EndingLight scn_env_sun_edit3 = Same(Sun(1.0f, 0.97f, 0.92f, 0.45f, 0.35f, -21.0f, 152.0f, 0.75f));
constexpr EndingLight scn_env_sun_edit4 = Same(Sun(0.92f, 0.92f, 1.0f, 0.40f, 0.30f, -24.0f, 160.0f, 0.7f));
constexpr EndingLight scn_env_sun_edit5 = Same(Sun(1.0f, 0.94f, 0.84f, 0.45f, 0.30f, -30.0f, 150.0f, 0.8f));
constexpr EndingLight scn_env_sun_edit6 = Same(Sun(1.0f, 0.90f, 0.86f, 0.40f, 0.30f, -22.0f, 145.0f, 0.75f));
constexpr EndingLight scn_env_sun_edit7 = Same(Sun(1.0f, 0.93f, 0.82f, 0.45f, 0.35f, -26.0f, 135.0f, 0.8f));
constexpr EndingLight scn_env_sun_edit8 = Same(Sun(1.0f, 0.98f, 0.94f, 0.45f, 0.35f, -21.0f, 152.0f, 0.8f));
constexpr EndingLight scn_env_sun_edit9 = Same(Sun(1.0f, 0.88f, 0.76f, 0.35f, 0.25f, -16.0f, 150.0f, 0.7f));
constexpr EndingLight scn_env_sun_edit10 = Same(Sun(1.0f, 0.92f, 0.80f, 0.40f, 0.30f, -24.0f, 150.0f, 0.75f));
// Specials 33 and 36 have one record per newer end stage (EAST, MAYA, PRIN, FLOR, NEWY).
constexpr EndingLight scn_env_sun_edit11[5] = {
    Same(Sun(1.0f, 0.85f, 0.70f, 0.35f, 0.25f, -12.0f, 150.0f, 0.7f)),
    Same(Sun(1.0f, 0.86f, 0.72f, 0.35f, 0.25f, -12.0f, 135.0f, 0.7f)),
    Same(Sun(1.0f, 0.84f, 0.74f, 0.35f, 0.25f, -12.0f, 145.0f, 0.7f)),
    Same(Sun(1.0f, 0.86f, 0.70f, 0.35f, 0.25f, -12.0f, 150.0f, 0.7f)),
    Same(Sun(0.95f, 0.85f, 0.80f, 0.35f, 0.25f, -12.0f, 160.0f, 0.7f))};
// Read by kind 33, while kind 36 reads the array above. Both are indexed by stage - kEAST, so
// their entries have to stay in the order of the stage enum.
constexpr EndingLight scn_env_sun_edit12[5] = {
    Same(Sun(1.0f, 0.96f, 0.90f, 0.45f, 0.35f, -35.0f, 152.0f, 0.8f)),
    Same(Sun(1.0f, 0.96f, 0.88f, 0.45f, 0.35f, -35.0f, 135.0f, 0.8f)),
    Same(Sun(1.0f, 0.94f, 0.90f, 0.45f, 0.35f, -35.0f, 145.0f, 0.8f)),
    Same(Sun(1.0f, 0.96f, 0.88f, 0.45f, 0.35f, -35.0f, 150.0f, 0.8f)),
    Same(Sun(0.95f, 0.95f, 1.0f, 0.45f, 0.35f, -35.0f, 160.0f, 0.8f))};

// The light of a stage when LightOf finds nothing more specific, in the order of the enum below.
constexpr const EndingLight* kStageLight[kEndStages] = {
    &scn_env_sun_end5A_E05, &scn_env_sun_end5B_E08, &scn_env_sun_end5C_E09, &scn_env_sun_end5E_E07,
    &scn_env_sun_end5D_E11, &scn_env_sun_EAST,      &scn_env_sun_MAYA,      &scn_env_sun_PRIN,
    &scn_env_sun_FLOR,      &scn_env_sun_NEWY};

// These are the end stage numbers themselves, not a separate numbering. kEAST is 5, the first of
// the newer stages that NewerSet tests for.
enum : int32_t { k5A, k5B, k5C, k5E, k5D, kEAST, kMAYA, kPRIN, kFLOR, kNEWY };

// Looks for an exact pair of kind and stage first, then the per-stage arrays of kinds 33 and 36,
// and falls back to the stage's own light. Kind 16 on EAST gets edit3, but on MAYA it gets the
// MAYA record. The stage has to be 0 to 9, since the fallback indexes without a check.
constexpr const EndingLight* LightOf(int32_t kind, int32_t stage) {
  struct Swap {
    int32_t kind, stage;
    const EndingLight* light;
  };
  constexpr Swap swaps[] = {
      {1, k5C, &scn_env_sun_end5C_E02}, {9, k5C, &scn_env_sun_end5C_E10}, {16, kEAST, &scn_env_sun_edit3},
      {18, kFLOR, &scn_env_sun_edit5},  {19, kNEWY, &scn_env_sun_edit4},  {20, kMAYA, &scn_env_sun_edit2},
      {22, kFLOR, &scn_env_sun_edit10}, {30, kFLOR, &scn_env_sun_edit10}, {23, kEAST, &scn_env_sun_edit8},
      {26, kEAST, &scn_env_sun_edit8},  {24, kMAYA, &scn_env_sun_edit7},  {27, kMAYA, &scn_env_sun_edit7},
      {25, kPRIN, &scn_env_sun_edit6},  {28, kPRIN, &scn_env_sun_edit6},  {34, kPRIN, &scn_env_sun_edit1},
      {35, kFLOR, &scn_env_sun_edit9},  {37, kFLOR, &scn_env_sun_edit9},
  };
  for (const Swap& s : swaps)
    if (s.kind == kind && s.stage == stage) return s.light;
  // Only the newer stages have entries here: kind 33 on PRIN, stage 7, takes edit12[2]. On stages
  // 0 to 4 both kinds drop through to the stage's light.
  if ((kind == 33 || kind == 36) && stage >= kEAST) return &(kind == 33 ? scn_env_sun_edit12 : scn_env_sun_edit11)[stage - kEAST];
  return kStageLight[stage];
}

// Fog of the three environments by end stage (the same for every kind).
constexpr EndingFog scn_env_fog[kEndStages] = {
    {{{0.00012f, 0xFF, 0xFF, 0xFF, 0}, {0.00012f, 0xB0, 0xC4, 0xE8, 0}, {0.00030f, 0xB0, 0xC4, 0xE8, 0}}},
    {{{0.00012f, 0xFF, 0xFF, 0xFF, 0}, {0.00012f, 0xC8, 0xC0, 0xB0, 0}, {0.00030f, 0xC8, 0xC0, 0xB0, 0}}},
    {{{0.00010f, 0xFF, 0xFF, 0xFF, 0}, {0.00010f, 0xA8, 0xC0, 0xF0, 0}, {0.00025f, 0xA8, 0xC0, 0xF0, 0}}},
    {{{0.00015f, 0xFF, 0xFF, 0xFF, 0}, {0.00015f, 0xD8, 0xB8, 0x98, 0}, {0.00035f, 0xD8, 0xB8, 0x98, 0}}},
    {{{0.00010f, 0xFF, 0xFF, 0xFF, 0}, {0.00010f, 0xB8, 0xC8, 0xE0, 0}, {0.00025f, 0xB8, 0xC8, 0xE0, 0}}},
    {{{0.00015f, 0xFF, 0xFF, 0xFF, 0}, {0.00015f, 0xA1, 0xBA, 0xFF, 0}, {0.00040f, 0xA1, 0xBA, 0xFF, 0}}},
    {{{0.00015f, 0xFF, 0xFF, 0xFF, 0}, {0.00015f, 0xB4, 0xC8, 0xD8, 0}, {0.00040f, 0xB4, 0xC8, 0xD8, 0}}},
    {{{0.00012f, 0xFF, 0xFF, 0xFF, 0}, {0.00012f, 0xC0, 0xC8, 0xE8, 0}, {0.00035f, 0xC0, 0xC8, 0xE8, 0}}},
    {{{0.00015f, 0xFF, 0xFF, 0xFF, 0}, {0.00015f, 0xC8, 0xD4, 0xF0, 0}, {0.00040f, 0xC8, 0xD4, 0xF0, 0}}},
    {{{0.00012f, 0xFF, 0xFF, 0xFF, 0}, {0.00012f, 0xA8, 0xB4, 0xD0, 0}, {0.00035f, 0xA8, 0xB4, 0xD0, 0}}},
};

// Calls f once for each kind from 0 upwards and makes the results the rows. The function is not
// constexpr, so the tables may be filled only during static initialisation, and static
// initialisers in other files cannot count on them.
template <typename T, typename F, size_t... I>
std::array<std::array<T, kEndStages>, kEndingKinds> Grid(F f, std::index_sequence<I...>) {
  return {{f(int32_t(I))...}};
}

}  // namespace

const std::array<std::array<const EndingLight*, kEndStages>, kEndingKinds> ending_light_tbl =
    Grid<const EndingLight*>(
        [](int32_t kind) {
          std::array<const EndingLight*, kEndStages> row{};
          for (int32_t s = 0; s < kEndStages; ++s) row[size_t(s)] = LightOf(kind, s);
          return row;
        },
        std::make_index_sequence<kEndingKinds>());

// The lambda ignores the kind, so each row holds the same ten pointers. The table can still be
// read with the same two indices as the lights.
const std::array<std::array<const EndingFog*, kEndStages>, kEndingKinds> ending_fog_tbl =
    Grid<const EndingFog*>(
        [](int32_t) {
          std::array<const EndingFog*, kEndStages> row{};
          for (int32_t s = 0; s < kEndStages; ++s) row[size_t(s)] = &scn_env_fog[s];
          return row;
        },
        std::make_index_sequence<kEndingKinds>());

namespace {
// The set number goes in the high 16 bits and the cell in the low 16: Roll(4) is 67 << 16 | 4 =
// 0x430004.
constexpr uint32_t Roll(uint32_t cell) { return uint32_t(kRollSet) << 16 | cell; }
}  // namespace

// Indexed by kind. Kind 6 is the only one with cell 1, and the two time attack kinds, 14 and 15,
// are the only ones with cell 5.
const uint32_t ending_roll_sprani[kEndingKinds] = {
    Roll(4), Roll(4), Roll(4), Roll(4), Roll(4), Roll(4), Roll(1), Roll(4), Roll(4), Roll(4),
    Roll(4), Roll(4), Roll(4), Roll(4), Roll(5), Roll(5), Roll(4), Roll(4), Roll(4), Roll(4),
    Roll(4), Roll(4), Roll(4), Roll(2), Roll(4), Roll(4), Roll(3), Roll(0), Roll(0), Roll(4),
    Roll(0), Roll(4), Roll(4), Roll(4), Roll(4), Roll(4), Roll(4), Roll(0)};

// ---------------------------------------------------------------------------------------------
// 2. State
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int32_t kFirstKind = 16;     // before the first ending
constexpr int32_t kFirstEndStage = 4;  // 5-D
constexpr uint32_t kScenePasses = 0x7C;  // passes 2 to 6
// This has to stay the highest bit of kScenePasses. With an earlier pass the filter would copy the
// picture before the later passes had drawn into it.
constexpr uint32_t kLastPass = 0x40;     // the filter runs after pass 6
constexpr int32_t kCharacterBitFrame = 1120;

int32_t progress = 0;
int32_t scn_kind = kFirstKind;
int32_t end_stage = kFirstEndStage;
// 0 stands for no single choice and loads the three character sets; 1 to 3 pick one of them.
int32_t ea_scn_char = 0;
uint8_t car_kind = 0;
long spr_e07_index = -1;
// 0 means no texture. The two are either both set or both 0 once CreateTarget has returned.
uint32_t reduce_colour = 0, reduce_depth = 0;
// A hand-filled record that lets the sprite code draw reduce_colour; it does not own the texture,
// which DeleteTarget deletes by its GL name.
D3DTexture reduce_texture{};
int32_t stage_variant = 0;
int target_w = 0, target_h = 0;  // 0: the build's screen size

// Every table read goes through these: a kind or end stage from outside the tables reads row 0.
int32_t Kind() { return scn_kind >= 0 && scn_kind < kEndingKinds ? scn_kind : 0; }
int32_t Stage() { return end_stage >= 0 && end_stage < kEndStages ? end_stage : 0; }
// Tests the raw end_stage, so a value outside the tables counts as an older stage. That agrees
// with Stage(), which reads row 0 for it.
bool NewerSet() { return end_stage >= 5 && end_stage < kEndStages; }
const EndingAutRow& RowNow() { return ending_aut_tbl[size_t(Kind())]; }

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// 3. Choice and requests
// ---------------------------------------------------------------------------------------------

int32_t ChkTamClearAuth() {
  // The conditional applies to the whole of the "or". The ranking check is called only when the
  // ghost car check gives zero.
  return CheckGhostCarResultRenewal(int32_t(GetGameVer())) || ranking_renewal_chk() ? 1 : 0;
}

// The place's remainder picks one of five stages, and course sets 0 and 3 move it up by five.
// Place 13 gives 3 with course set 1 and 8 with course set 0; place 8 also gives 3, from a
// remainder of -2 brought up to 3.
int32_t EndingStageOfPlace(int32_t place, int32_t course_set) {
  // A place below 10 would give a negative remainder: it is taken as its non-negative one.
  const int32_t r = ((place - 10) % 5 + 5) % 5;
  return r + (course_set == 0 || course_set == 3 ? 5 : 0);
}

// Depends only on its argument, so a result can be worked out by hand; request_ending_data
// collects the input and stores the answer. A mode other than time attack and heart mode takes the
// default branch.
EndingChoice ChooseEnding(const EndingGoal& g) {
  const bool newer = g.course_set == 0 || g.course_set == 3;
  EndingChoice c;
  c.stage = EndingStageOfPlace(g.place, g.course_set);
  switch (g.mode) {
    case kTimeAttack: {
      c.kind = g.renewed ? 15 : 14;
      // Marks the stages that give heroine 1 in time attack. On the others the country decides:
      // stage 1 gives 3 for country 1 and 2 for any other country.
      static const bool kFirst[kEndStages] = {1, 0, 1, 0, 1, 1, 0, 1, 0, 1};
      c.heroine = kFirst[c.stage] ? 1 : (g.country == 1 ? 3 : 2);
      break;
    }
    case kHeartMode: {
      // Ranks 3 to 5 share one kind, 6 and 7 use the stage tables, and a rank below 3 or above 7
      // takes the last branch. Rank 6 on stage 2 gives QUEST[2] = 9. Rank 7 switches to the MAX
      // table only for the newer stages, so on stage 2 it gives 9 as well.
      const int32_t r = g.heart_rank;
      if (r >= 3 && r <= 5) {
        c.kind = newer ? 36 : 1;
      } else if (r == 6) {
        c.kind = ending_scn_kind_tbl_QUEST[c.stage];
      } else if (r == 7) {
        c.kind = (newer ? ending_scn_kind_tbl_QUEST_MAX : ending_scn_kind_tbl_QUEST)[c.stage];
      } else {
        c.kind = newer ? 33 : 0;
      }
      c.heroine = 0;
      break;
    }
    default:
      c.kind = ending_scn_kind_tbl_PRALIX[c.stage];
      c.heroine = 0;
      break;
  }
  // The table values are within range as they stand; the clamp keeps an edited entry from indexing
  // past the per-kind tables.
  c.kind = Clamp(c.kind, 0, kEndingKinds - 1);
  return c;
}

// Works from car_kind, scn_kind, end_stage and ea_scn_char, which have to be set beforehand. It
// only opens requests; step 1 of EndingAS_Ctrl waits for them to finish.
void RequestEndingLoads() {
  FileLoadAnnounceMode(0);
  vsSetStaticSceneEffect(1, 4);
  LoadXmtsetObjectRequestOpen(kXmtCourseObjCommon, HMM_CS);
  LoadXmtsetObjectRequestOpen(kXmtEndProperty, HMM_CS);
  LoadXmtsetHoldObjectRequestOpen(kXmtVShadow, HMM_CS);
  LoadXmtsetHoldObjectRequestOpen(kXmtPcColor, HMM_MAIN);
  const EndingAutRow& row = RowNow();
  if (row.show_car) {
    const int32_t car_set = GetPlCarXmtset(car_kind);
    if (car_set >= 0) LoadXmtsetHoldObjectRequestOpen(car_set, HMM_MAIN);
  }
  // end_stage can index the table directly here because NewerSet has just shown it to be 5 to 9.
  if (NewerSet()) LoadXmtsetObjectRequestOpen(ending_aut_sky_tbl[end_stage].model_set, HMM_CS);
  LoadXmtsetObjectRequestOpen(GetEndingStageXmtsetNum(), HMM_CS);
  LoadXmtsetHoldObjectRequestOpen(kXmtChrDrG02Usa, HMM_MAIN);
  if (ea_scn_char == 0) {
    for (int32_t s : ending_char_tbl) LoadXmtsetHoldObjectRequestOpen(s, HMM_MAIN);
  } else {
    // Choices 1, 2 and 3 give sets 205, 206 and 207. The remainder wraps a larger number, but a
    // negative one would index before the table.
    LoadXmtsetHoldObjectRequestOpen(ending_char_tbl[(ea_scn_char - 1) % 3], HMM_MAIN);
  }
  // The row's own set (the special scenes' objects) goes with its other sets; the registry
  // ignores the "none" word 330.
  if (row.model_set < kNone) LoadXmtsetObjectRequestOpen(row.model_set, HMM_CS);
  for (int32_t s : row.sets) LoadXmtsetObjectRequestOpen(s, HMM_CS);
  ReadMotionDataRequestOpen(row.motion, HMM_MAIN);
  LoadXstsetSpriteRequestOpen(kRollSet, HMM_CS);
  LoadSpraniRequestOpen(kRollSet, HMM_CS);
}

// The renewal check and the heart rank are asked for only in the mode that uses them; otherwise
// EndingGoal's defaults stand.
void request_ending_data() {
  EndingGoal g;
  g.mode = GetGameMode();
  g.course_set = int32_t(GetGameVer());
  g.place = GetNowStageNum(EV_CAR01);
  if (g.mode == kTimeAttack) g.renewed = ChkTamClearAuth() != 0;
  if (g.mode == kHeartMode) g.heart_rank = getHeartTotalRank(4);
  g.country = asgGetCountryCode();
  const EndingChoice c = ChooseEnding(g);
  // The car's kind is kept from this moment, so the model set requested below and GetEndingCarKind
  // agree even if car 0's work changes later.
  car_kind = uint8_t(evwork_car[0].kind);
  scn_kind = c.kind;
  end_stage = c.stage;
  ea_scn_char = c.heroine;
  // Last on purpose: the loads read the four values stored just above, and called earlier they
  // would request the previous ending's data.
  RequestEndingLoads();
}

// ---------------------------------------------------------------------------------------------
// 4. The reduced picture
// ---------------------------------------------------------------------------------------------

namespace {

int TargetW() { return target_w > 0 ? target_w : kScreenWidth; }
int TargetH() { return target_h > 0 ? target_h : kScreenHeight; }

// Allocates a single level without pixels, at the target size, and returns 0 on failure.
// Afterwards texture binding 0 is current, not the one the caller had.
GLuint MakeTexture(GLint internal, GLenum format, GLenum type, GLint filter) {
  GLuint t = 0;
  glGenTextures(1, &t);
  if (!t) return 0;
  glBindTexture(GL_TEXTURE_2D, t);
  // GL's default minifying filter wants mipmaps. With only level 0 present the texture would be
  // incomplete, so the filter has to be set.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexImage2D(GL_TEXTURE_2D, 0, internal, TargetW(), TargetH(), 0, format, type, nullptr);
  // Reading the width back shows whether the driver really made the level: a refused size leaves
  // it at 0.
  GLint w = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (w <= 0) {
    glGetError();  // the refusal is reported below, once
    glDeleteTextures(1, &t);
    return 0;
  }
  return t;
}

// Skips names that are 0 and resets them afterwards, so it also cleans up when just one texture
// was made, and EndingAS_Dest can call it after a failed CreateTarget.
void DeleteTarget() {
  if (reduce_colour) glDeleteTextures(1, &reduce_colour);
  if (reduce_depth) glDeleteTextures(1, &reduce_depth);
  reduce_colour = reduce_depth = 0;
  reduce_texture = D3DTexture{};
}

// The two textures and a check that the driver can draw into them; on any failure one line, no
// textures and the passes left on the default target.
bool CreateTarget() {
  // Linear filtering for the colour because the picture is drawn smaller than it is; the depth
  // texture needs no smoothing and takes nearest.
  reduce_colour = MakeTexture(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, GL_LINEAR);
  reduce_depth = MakeTexture(GL_DEPTH24_STENCIL8_EXT, GL_DEPTH_STENCIL_EXT, GL_UNSIGNED_INT_24_8_EXT, GL_NEAREST);
  if (!reduce_colour || !reduce_depth) {
    std::printf("EndingAS_Init: the reduced picture's textures (%dx%d) cannot be created; no reduced picture\n",
                TargetW(), TargetH());
    DeleteTarget();
    return false;
  }
  GLint bound = 0;
  // The current frame buffer is remembered and bound again after the check, so the renderer's own
  // binding is unchanged.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  GLuint fb = 0;
  glGenFramebuffersEXT(1, &fb);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, reduce_colour, 0);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, reduce_depth, 0);
  // The packed 24/8 format carries depth and stencil in one texture, so the same name is attached
  // at both points.
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D, reduce_depth, 0);
  const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(bound));
  // The frame buffer served only for the check. Deleting it does not delete the attached textures,
  // which are handed to the renderer later.
  glDeleteFramebuffersEXT(1, &fb);
  if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
    std::printf("EndingAS_Init: the reduced picture's frame buffer is incomplete (status %04x); no reduced picture\n",
                unsigned(status));
    DeleteTarget();
    return false;
  }
  // A linear record of the texture's exact size, so that sprite texels are the picture's pixels.
  reduce_texture.Common = kD3DCommonTypeTexture;
  reduce_texture.Lock = reduce_colour;
  reduce_texture.Format = 1u | uint32_t(D3DFMT_LIN_A8R8G8B8) << kD3DFormatCodeShift | 1u << kD3DFormatLevelsShift;
  // Width - 1 fills the low 12 bits and height - 1 starts at bit 12: 640x480 gives 639 | 479 << 12
  // = 0x1DF27F. A width above 4096 would spill into the height.
  reduce_texture.Size = uint32_t(TargetW() - 1) | uint32_t(TargetH() - 1) << 12;
  return true;
}

}  // namespace

void ExecEndingReduceFilter() {
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  // With only alpha writable, the clear below sets alpha to 1 across the buffer and leaves the
  // colours alone. Alpha values left by the scene passes therefore do not reach the sprite.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The clear colour and write mask go back to their saved values, since drawing after this filter
  // would otherwise write alpha only.
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glColorMask(mask[0], mask[1], mask[2], mask[3]);

  // The middle of the picture in the design screen's 4:3 shape, at half the design screen's size.
  const int w = TargetW(), h = TargetH();
  // Cuts the sides off a wide picture: 1280x720 gives 960, so left is 160 and right 1120. A
  // picture narrower than 4:3 keeps its full width.
  const int src_w = h * 4 / 3 < w ? h * 4 / 3 : w;
  tagSPRARGS a;
  init_sprargs(&a);
  a.texture = &reduce_texture;
  a.left = (w - src_w) / 2;
  a.right = a.left + src_w;
  a.top = 0;
  a.bottom = h;
  // Scaled by width, so the result is 320 wide at any target size: 320 / 960 shrinks a 720-line
  // picture to 240 lines, and 320 / 640 does the same for 480.
  a.scale_x = a.scale_y = 320.0f / float(src_w);
  a.x = 0.0f;
  // A picture 240 lines high placed at 120 leaves 120 lines free above and below on a 480-line
  // screen.
  a.y = 120.0f;
  a.color = 0xFFFFFFFFu;
  a.attr = 0x500;
  put_sprite_ex(&a, 6.0f);
}

// ---------------------------------------------------------------------------------------------
// 5. The mode's frames
// ---------------------------------------------------------------------------------------------

void EndingAS_Init() {
  evwork_car[0].light_rate = 1.0f;
  SetWarpDestStage(4);
  InitWarpStartUpTable();
  InitStageStartUpDispMatrix();
  RenderShadowOn();
  progress = 0;
  stage_variant = 0;
  spr_e07_index = -1;
  // Only the kind is clamped in place; an end stage outside the tables stays as it is and is
  // handled by Stage() on each read.
  scn_kind = Clamp(scn_kind, 0, kEndingKinds - 1);
  SetBackgroundColor(0);
  // The filter is installed only together with the target, because it draws reduce_texture, and
  // that record is empty when creation failed.
  if (CreateTarget()) {
    SetSceneFilterFunc(kLastPass, ExecEndingReduceFilter);
    SetSceneRenderTarget(kScenePasses, reduce_colour, reduce_depth);
  }
}

namespace {

// State 0 counts as over too, so a scene that could not be loaded does not hold up the ending.
bool SceneOver(long state) { return state == 5 || state == 0; }

void OpenTasks() {
  const EndingAutRow& row = RowNow();
  if (row.show_car) EventOpen(EV_CAR01, 43);
  EventOpen(EV_AREA, 67);
  EventOpen(EV_SKY, 68);
  EventOpen(EV_PART_EFC, 33);
  EventOpen(EV_CAMERA, 19);
  // The sound task may still be open from before the mode, and in that case it is left running and
  // not opened again.
  if (CheckEventOpen(EV_SOUND) == 0) EventOpen(EV_SOUND, 29);
  EventOpen(EV_SCN_EFC, 50);
  EventOpen(EV_AUTOSCENE, 31);
  if (NewerSet()) vsRecreateVertexShader(GetEndingSkyMdlNum(), 5);
  // The index is kept because the end test, the visibility call and the deletion need it; a
  // negative one means that no roll was started.
  spr_e07_index = sprani_add_list(ending_roll_sprani[Kind()], 7, TAG_sprani_type(1));
}

// Applies one record per environment from the table row of the present kind and stage. Kind() and
// Stage() keep both indices in range, so values set directly by a test work too.
void SetSceneLights() {
  const EndingLight* light = ending_light_tbl[size_t(Kind())][size_t(Stage())];
  constexpr float kRad = 3.14159265358979f / 180.0f;
  for (int32_t env = 0; env < kScnenvCount; ++env) {
    const EndingSunLight& s = light->env[env];
    SetLightDiffuseColor(env, LIGHT_SUN, LIGHT_ID_0, s.diffuse[0], s.diffuse[1], s.diffuse[2]);
    SetLightSpecularColor(env, LIGHT_SUN, LIGHT_ID_0, s.specular[0], s.specular[1], s.specular[2]);
    SetAmbientColorU(env, s.ambient_u[0], s.ambient_u[1], s.ambient_u[2]);
    SetAmbientColorD(env, s.ambient_d[0], s.ambient_d[1], s.ambient_d[2]);
    // The tables hold degrees and the call gets radians: a pitch of -21.39 becomes about -0.373.
    SetLightDirection(env, LIGHT_SUN, LIGHT_ID_0, s.direction[0] * kRad, s.direction[1] * kRad);
    SetLightDistance(env, LIGHT_SUN, LIGHT_ID_0, s.distance);
    SetLightIntensity(env, LIGHT_SUN, LIGHT_ID_0, s.intensity);
  }
  LensFlareOff();
  // The fog table is applied only on the newer stages; for stages 0 to 4 this function leaves the
  // fog settings untouched.
  if (!NewerSet()) return;
  const EndingFog* fog = ending_fog_tbl[size_t(Kind())][size_t(Stage())];
  InitFog();
  for (int32_t env = 0; env < kScnenvCount; ++env) {
    const EndingFogRec& f = fog->env[env];
    SetFogMode(env, 2, 0.0f, 0.0f, f.density);
    SetFogColor(env, f.red, f.green, f.blue);
  }
}

// Called again each frame once its condition holds. Setting the bit repeatedly changes nothing,
// and a character without event work is skipped.
void HoldCharacters() {
  for (EventID ev : {EventID(EV_ROB01), EventID(EV_ROB02)}) {
    auto* rob = static_cast<tagEvWorkRobot*>(GetEventWork(ev));
    if (rob) rob->flags |= kRobHeld;
  }
}

}  // namespace

// Runs the steps by progress. A step that sets more hands over to the next one in the same frame,
// while one that only breaks waits for the next call. With the loads already done, the first call
// passes through steps 0, 1 and 2 and stops with progress at 3.
void EndingAS_Ctrl() {
  for (bool more = true; more;) {
    more = false;
    switch (progress) {
      case 0:
        progress = 1;
        more = true;
        break;
      case 1:
        // The four loaders have to be finished before any task opens, since the tasks and the roll
        // use the models, motion and sprites requested earlier.
        if (!LoadXmtsetObjectRequestIsDoneAll() || !ReadMotionDataRequestIsDoneAll() ||
            !LoadXstsetSpriteRequestIsDoneAll() || !LoadSpraniRequestIsDoneAll())
          break;
        vsSetDynamicSceneEffect(0, 0);
        progress = 2;
        more = true;
        break;
      case 2:
        OpenTasks();
        progress = 3;
        break;  // the tasks start in this frame's event step
      case 3:
        StartAutoscene(RowNow().scene);
        progress = 4;
        more = true;
        break;
      case 4: {
        // A scene that cannot be loaded ends without ever playing: the ending goes on without it.
        const long state = GetAutosceneStatus();
        if (state != 3 && state != 0) break;
        FileLoadAnnounceMode(0);
        SetSceneLights();
        progress = 5;
        more = true;
        break;
      }
      case 5: {
        const long state = GetAutosceneStatus();
        if (scn_kind == 6 && GetAutosceneFrame() >= kCharacterBitFrame) HoldCharacters();
        // A roll that could not start (its set missing) counts as ended, as a missing scene does.
        const bool roll_over = spr_e07_index < 0 || sprani_get_end_flag(spr_e07_index) == 3;
        // Scene and roll both have to be over, so the shorter one waits for the other. The start
        // switch ends the ending at once, whatever their state.
        if ((SceneOver(state) && roll_over) || SwitchOn(SW_START)) {
          progress = 6;
          more = true;
        }
        break;
      }
      case 6:
        vsSetStaticSceneEffect(0, 0);
        for (EventID ev : {EV_CAR01, EV_AREA, EV_SKY, EV_PART_EFC, EV_CAMERA, EV_SOUND, EV_SCN_EFC, EV_AUTOSCENE})
          EventClose(ev);
        EventCloseSerialEv(EV_ROB01, 21);
        RequestMode(MODE_ROUTEMAP);
        // Step 7 does nothing, so the tasks are closed and the next mode requested just once,
        // however many frames pass before the mode changes.
        progress = 7;
        break;
      default:
        break;
    }
  }
  sprani_set_visible_flag(spr_e07_index, 1);
}

void EndingAS_Dest() {
  // The passes and the filter are detached before DeleteTarget; the other order would leave the
  // renderer holding names of deleted textures.
  SetSceneRenderTarget(kScenePasses, 0, 0);
  SetSceneFilterFunc(kLastPass, nullptr);
  DeleteTarget();
  SetBackgroundColor(0xFFFFFFFFu);
  FreeObjectDataAll();
  FreeMotionDataAll();
  adxStop(0);
  // The roll's list goes first, because it plays from set 67, whose sprite and animation data are
  // freed below.
  sprani_delete_list(spr_e07_index);
  spr_e07_index = -1;
  FreeSpriteData(kRollSet);
  FreeSpraniData(kRollSet);
}

// ---------------------------------------------------------------------------------------------
// 6. Accessors
// ---------------------------------------------------------------------------------------------

int32_t ChkEndingType() { return end_stage >= 5 ? end_stage : -1; }
int32_t GetEndingStageXmtsetNum() { return ending_aut_stg_tbl[Stage()][stage_variant].model_set; }
// A name with no object gives a negative id, and object 2 is returned in its place, so callers do
// not have to check.
int32_t GetEndingStageObjname() {
  const int32_t id = GetObjId_map(ending_aut_stg_tbl[Stage()][stage_variant].name);
  return id < 0 ? 2 : id;
}
// Set in the high half, model in the low: EAST's set 283 and model 2 give 0x11B0002.
uint32_t GetEndingSkyMdlNum() {
  const EndingSky& s = ending_aut_sky_tbl[Stage()];
  return uint32_t(s.model_set) << 16 | s.model;
}
// Returns one shared buffer, filled again on each call. A caller that keeps the pointer sees the
// next call's values, but writing through it cannot alter the table.
float* GetEndingSkyDisp() {
  static float at[3];
  std::memcpy(at, ending_aut_sky_tbl[Stage()].pos, sizeof at);
  return at;
}
float GetEndingSkyAlpha() { return ending_aut_sky_tbl[Stage()].alpha; }
int32_t GetEndingCarKind() { return car_kind; }
// Read live from car 0, unlike the kind above, which was stored at the request.
int32_t GetEndingCarColor() { return evwork_car[0].colour; }
int32_t GetEndingHeroineChoice() { return ea_scn_char; }
// This and GetEndingStage return the stored values without the range guard that the table reads
// use.
int32_t GetEndingSceneKind() { return scn_kind; }
int32_t GetEndingStage() { return end_stage; }
int32_t GetEndingProgress() { return progress; }
long GetEndingRollList() { return spr_e07_index; }
uint32_t GetEndingColourTexture() { return reduce_colour; }
uint32_t GetEndingDepthTexture() { return reduce_depth; }
int32_t ending_cheer_stop_status() {
  const int32_t k = scn_kind;
  return k == 3 || k == 7 || k == 10 ? 1 : 0;
}

// Stores the values unchecked, so a test can also try kinds and stages outside the tables.
void SetEndingForTest(int32_t kind, int32_t stage, int32_t heroine) {
  scn_kind = kind;
  end_stage = stage;
  ea_scn_char = heroine;
}
// A size of 0 or less means the build's screen size. The filter reads the size again on each run,
// so changing it while a target exists would make the cut disagree with the textures.
void SetEndingTargetSizeForTest(int w, int h) {
  target_w = w;
  target_h = h;
}
// Makes no GL calls and leaves the target textures alone; releasing those is up to EndingAS_Dest.
void ResetEndingForTest() {
  progress = 0;
  scn_kind = kFirstKind;
  end_stage = kFirstEndStage;
  ea_scn_char = 0;
  car_kind = 0;
  spr_e07_index = -1;
  target_w = target_h = 0;
}
