// Race end and game over modes: GOAL with its stage's rendition, TIMEUP, LINK_TIMEUP, RESULT and
// CONTINUE, the ending, the route map, the time-attack ranking, the ghost name entry, the
// password, GAMEOVER with the bookkeeping, and GAMEEXIT and GAMERESET, which free the race and
// return to the attract loop. The screens are tasks of their own; these modes load their sprites,
// open and close them, keep the time and choose the next mode. (RESTART is kept beside START.)
//
// Sections:
//   1. state and tables
//   2. the race's freeze, close and free
//   3. goal renditions and the goal movie
//   4. GOAL
//   5. TIMEUP, LINK_TIMEUP, RESULT and CONTINUE
//   6. ENDING, ROUTEMAP, T_RANKING, G_NAMEENTRY and PASSWORD
//   7. GAMEOVER, GAMEEXIT and GAMERESET
#include "core/mode.h"

#include <cstdio>

#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "cabinet/credit.h"
#include "cabinet/io.h"
#include "car/car.h"
#include "car/car_coli.h"
#include "car/car_work.h"
#include "car/coli.h"
#include "chara/chara.h"
#include "core/event.h"
#include "core/file_load.h"
#include "course/course.h"
#include "link/link.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "render/scene.h"
#include "render/scnenv.h"
#include "render/xmtset.h"
#include "select/select.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprset.h"
#include "traffic/traffic.h"

// ---------------------------------------------------------------------------------------------
// 1. State and tables
// ---------------------------------------------------------------------------------------------

namespace {

constexpr game_mode_t kTimeAttack = 0, kMainMode = 1, kHeartMode = 2, kVersus = 3;
constexpr EvFuncID kEvSound = 29, kEvEfctMovie = 35, kEvHamDynamics = 76;
constexpr EvFuncID kEvRoute = 27, kEvRoute15 = 79, kEvRanking = 28, kEvNameEntry = 36;

uint32_t Anim(uint32_t set, uint32_t n) { return (set << 16) | n; }

// One goal rendition: the row of a unique stage.
struct GoalRendition {
  void (*init)();
  void (*ctrl)();
  void (*dest)();
};

// The goal work.
struct GoalWork {
  int32_t row;  // row of GoalRenditionFuncTbl in use, -1 none
  int32_t frame;
  int32_t pause;
};

// The goal movie's work: position, display floats, movie, start frame, the start's second
// argument, road type and state, twelve words.
struct GoalMovieWork {
  float pos[3];
  float disp[4];
  int32_t movie;
  int32_t start_frame;
  int32_t second;
  int32_t road_type;
  int32_t state;
};
static_assert(sizeof(GoalMovieWork) == 48, "the goal movie's work is twelve words");

GoalWork grw{-1, 0, 0};
GoalMovieWork grmw{};

// Short scenes by course set x 5 + goal; music by goal.
constexpr int kCourseSets = 5, kGoals = 5;
const int32_t goal_sequence_list[kCourseSets * kGoals] = {33, 34, 3, 36, 35, 1, 2, 3, 4, 5, 1, 2, 3,
                                                          4,  5,  33, 34, 3, 36, 35, 1, 2, 3, 4, 5};
const int32_t zxm_ending_bgm_name_tbl[5] = {38, 34, 33, 37, 35};
const int32_t ham_ending_bgm_name_tbl[7] = {34, 33, 38, 37, 35, 37, 34};

int32_t route_progress = 0;
int32_t route_new_record = 0;
int32_t ranking_progress = 0;
int32_t password_mode = 0;

// The goal's shuttle effect ("FLOR"): the frames of animation 60:0, the effect frame, whether the
// goal movie is being held, and what the last shuttle drawn was (tests read it).
long flor_start = 0, flor_end = 0;
int32_t flor_frame = 0;
bool movie_held = false;
int32_t shuttle_frame = -1;
float shuttle_point[3] = {0.0f, 0.0f, 0.0f};

void RequestSetAndAnim(int32_t set, hmmHeapType heap) {
  LoadXstsetSpriteRequestOpen(set, heap);
  LoadSpraniRequestOpen(set, heap);
}
void FreeSetAndAnim(int32_t set) {
  FreeSpriteData(set);
  FreeSpraniData(set);
}
// A set that failed to load is free and idle again, so it counts as loaded: a missing file
// never holds a screen.
bool SpritesLoaded() { return LoadXstsetSpriteRequestIsDoneAll() && LoadSpraniRequestIsDoneAll(); }

// A 0 or a negative model set from a table means none: set 0 holds the resident common objects.
void FreeModelSet(int32_t set) {
  if (set > 0) FreeObjectData(set);
}

void PadResetTest() {
  if (GetRequestPadReset()) ExecPadReset(MODE_GAMERESET);
}

// ---------------------------------------------------------------------------------------------
// 2. The race's freeze, close and free
// ---------------------------------------------------------------------------------------------

void SuspendRaceScenery() {
  EventSuspend(EV_CAR01, EV_CAR24 - EV_CAR01 + 1);
  EventSuspend(EV_AREA, 1);
  EventSuspend(EV_SKY, 1);
  EventSuspend(EV_SCN_ENV, 1);
  EventSuspend(EV_CS_OSO01, EV_BR_OSO01 - EV_CS_OSO01);
  EventSuspend(EV_BR_OSO01, EV_HAM_OSO01 - EV_BR_OSO01);
}

// The characters stop with the race only while the player's car is in a crash motion.
void RaceFreeze() {
  SuspendRaceScenery();
  const auto* car = static_cast<const tagEVWORK_CAR*>(GetEventWork(EV_CAR01));
  if (car && (car->crash_flags & kCrushFlagActive)) EventSuspend(EV_ROB01, EV_ROB21 - EV_ROB01 + 1);
}

void CloseCarsAndCharacters() {
  EventCloseSerialEv(EV_CAR01, EV_CAR24 - EV_CAR01 + 1);
  EventCloseSerialEv(EV_ROB01, EV_ROB21 - EV_ROB01 + 1);
}

void RaceClose() {
  CloseCarsAndCharacters();
  for (EventID id : {EV_VOICE_FIGHT, EV_OBSERVER, EV_CAMERA, EV_AREA, EV_SKY, EV_PART_EFC, EV_NAVI_PUB,
                     EV_SOUND, EV_SCN_EFC, EV_AUTOSCENE})
    EventClose(id);
}

void FreeRaceTables() {
  for (LoadColiType slot = 0; slot < kColiSlots; ++slot) FreeCollision(slot);
  FreeAreaTable();
  for (int32_t type = 0; type < 3; ++type) {
    FreeOsoTable(type);
    FreeOsoDynamics(type);
  }
  InitLoadOthCar2Data(0);
  InitLoadOthCar2Data(1);
}

void RaceFree() {
  FreeObjectDataAll();
  FreeScnEnvTable();
  FreeRaceTables();
  FreeMotionDataAll();
}

// The slots GAMEOVER and GAMERESET close besides the cars and the characters.
void CloseGameSlots(bool with_autoscene) {
  CloseCarsAndCharacters();
  for (EventID id : {EV_VOICE_FIGHT, EV_GAMEPLAYTIME, EV_OBSERVER, EV_CAMERA, EV_AREA, EV_SKY, EV_PART_EFC,
                     EV_NAVI_PUB, EV_GAD_PUB, EV_SOUND, EV_SCN_EFC})
    EventClose(id);
  if (with_autoscene) EventClose(EV_AUTOSCENE);
}

// ---------------------------------------------------------------------------------------------
// 3. Goal renditions and the goal movie
// ---------------------------------------------------------------------------------------------

// "PRIN": nine objects rise at the goal.
constexpr EventID kPrinFirst = EV_HAM_OSO01;
constexpr int kPrinObjects = 9;
constexpr uint32_t kPrinClearWord = 38;  // the 39th word of an object's work
// The records stay where the object slots can keep pointing at them.
uint32_t prin_records[kPrinObjects][10];

void GoalRenditionInit_PRIN() {}

void GoalRenditionCtrl_PRIN() {
  switch (grw.frame) {
    case 150: {
      const int32_t old = SetHamLoadOsoType(1);
      for (int k = 0; k < kPrinObjects; ++k) {
        uint32_t* r = prin_records[k];
        for (int w = 0; w < 6; ++w) r[w] = 0;
        r[6] = uint32_t(25 + k);
        r[7] = 3;
        r[8] = 2;
        r[9] = uint32_t(k);
        EventOpenOsoHam(kPrinFirst + k, kEvHamDynamics, reinterpret_cast<tgaOsoTable*>(r));
      }
      SetHamLoadOsoType(old);
      break;
    }
    case 151:
      // Only a work the object allocated and that reaches that far is written.
      for (int k = 0; k < kPrinObjects; ++k) {
        const EventID id = kPrinFirst + k;
        if (!CheckEventOpen(id)) continue;
        auto* work = static_cast<uint32_t*>(GetEventWork(id));
        if (work && GetEventWorkSize(id) >= (kPrinClearWord + 1) * sizeof(uint32_t)) work[kPrinClearWord] = 0;
      }
      break;
    case 160:
      PrjSndRequest(0x100A3);
      break;
    case 170:
    case 220:
      PrjSndRequest(0x100A4);
      break;
    default:
      break;
  }
}

void GoalRenditionDest_PRIN() { EventCloseSerialEv(kPrinFirst, kPrinObjects); }

void OpenGoalMovie(const GoalMovieWork& w) {
  EventOpen(EV_EFCT_MOV, kEvEfctMovie);
  grmw = w;
  movie_held = false;
  flor_start = flor_end = 0;
  flor_frame = 0;
  shuttle_frame = -1;
}

void GoalRenditionInit_FLOR() {
  OpenGoalMovie(GoalMovieWork{{-1000.0f, 360.0f, -1975.0f}, {6400.0f, 2560.0f, 3.5f, -1.5707964f}, 1, 0, 1, 0, 0});
}

// The shuttle's height above its base by effect frame, 20 frames a step.
// Worked in double: the height reaches the screen only after one rounding to float.
const double kShuttleHeight[20] = {0.0,   0.172,  0.698,  1.585,  2.838,  4.465,  6.475,
                                   8.873, 11.668, 14.867, 18.447, 22.506, 26.958, 31.845,
                                   37.172, 42.946, 49.176, 55.867, 63.028, 66.787};

double ShuttleHeight(int32_t f) {
  // The start frame comes from an animation file: a negative one starts the table at its head.
  if (f < 0) f = 0;
  const int32_t k = f / 20, r = f % 20;
  if (k < 19) return kShuttleHeight[k] + (kShuttleHeight[k + 1] - kShuttleHeight[k]) * r / 20.0;
  return kShuttleHeight[19] + (kShuttleHeight[19] - kShuttleHeight[18]) * (f - 360) / 20.0;
}

void DrawShuttle() {
  const double h = ShuttleHeight(flor_frame);
  mxPushLoadMatrix(GetStageDispMatrix());
  mxTranslate(-1000.0f, float(70.0 + 13.0 * h), -1990.0f);
  _D3DVECTOR3 p{};
  mxGetTranslate(&p);
  mxPopMatrix();
  sprani_play_ae_auth_3dpos_scale(Anim(60, 0), &p, 4, flor_frame / 2, 3.0f);
  shuttle_frame = flor_frame;
  shuttle_point[0] = p.x;
  shuttle_point[1] = p.y;
  shuttle_point[2] = p.z;
  if (flor_frame < 2 * flor_end) ++flor_frame;
}

void GoalRenditionCtrl_FLOR() {
  if (grw.frame == 0) {
    flor_start = flor_end = 0;
    sprani_get_frame_by_anidef(Anim(60, 0), &flor_start, &flor_end);
    flor_frame = int32_t(flor_start);
  }
  const int32_t decoded = EfctMovieGetDecFrame();
  if (grmw.state == 0 || decoded == 0) flor_frame = int32_t(flor_start);
  if (grmw.state >= 2) {
    // The movie is held on its first picture until goal frame 241.
    if (grmw.state == 3 && grw.frame <= 240 && decoded > 0 && !grw.pause) {
      if (!movie_held) EfctMoviePauseMovie(1);
      movie_held = true;
      return;
    }
    if (!grw.pause) {
      EfctMoviePauseMovie(0);
      if (movie_held) PrjSndRequest(0x10077);
      movie_held = false;
    }
    DrawShuttle();
  }
  GoalRenditionMovieCtrl();
}

void GoalRenditionDest_FLOR() {
  EfctMovieQuitMovie();
  EventClose(EV_EFCT_MOV);
}

void GoalRenditionInit_EAST() {
  OpenGoalMovie(GoalMovieWork{{2479.996f, 741.142f, -2040.482f}, {6400.0f, 3520.0f, 4.0f, -1.5707964f}, 0, 240, 1, 0, 0});
}

void GoalRenditionCtrl_EAST() {
  if (grw.pause) return;
  if (grw.frame == 210) PrjSndRequest(0x10078);
  GoalRenditionMovieCtrl();
}

void GoalRenditionDest_EAST() { GoalRenditionDest_FLOR(); }

const GoalRendition GoalRenditionFuncTbl[kUniqueStages] = {
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {GoalRenditionInit_PRIN, GoalRenditionCtrl_PRIN, GoalRenditionDest_PRIN},
    {GoalRenditionInit_FLOR, GoalRenditionCtrl_FLOR, GoalRenditionDest_FLOR},
    {GoalRenditionInit_EAST, GoalRenditionCtrl_EAST, GoalRenditionDest_EAST},
};

const GoalRendition* Rendition() { return grw.row >= 0 ? &GoalRenditionFuncTbl[grw.row] : nullptr; }

}  // namespace

void GoalRenditionMovieCtrl() {
  switch (grmw.state) {
    case 0:
      grmw.state = 1;
      break;
    case 1:
      if (grw.frame >= grmw.start_frame) grmw.state = 2;
      break;
    case 2:
      EfctMovieStartMovie(grmw.movie, grmw.second);
      grmw.state = 3;
      break;
    case 3:
      EfctMovieSetDispParam(grmw.pos, grmw.disp[0], grmw.disp[1], grmw.disp[2], grmw.disp[3], grmw.road_type);
      break;
    default:
      break;
  }
}

GoalView GetGoalView() {
  GoalView v{};
  v.rendition = grw.row;
  v.frame = grw.frame;
  v.paused = grw.pause;
  v.movie_state = grmw.state;
  v.shuttle_frame = shuttle_frame;
  for (int i = 0; i < 3; ++i) v.shuttle[i] = shuttle_point[i];
  return v;
}

// ---------------------------------------------------------------------------------------------
// 4. GOAL
// ---------------------------------------------------------------------------------------------

namespace {

// The goal: 0, or at the last level the place - 10 (0 to 4).
int32_t GoalIndex() {
  const int32_t place = GetNowStageNum(EV_CAR01);
  if (GetNowStageLevel(place) != GetLastStageLevel()) return 0;
  return place - 10;
}

int32_t GoalMusic(game_mode_t g, int32_t goal) {
  switch (g) {
    case kTimeAttack:
      return GetGoalTime() < GetNowGhostCarGoalTime(int32_t(GetGameVer())) ? 37 : 33;
    case kMainMode:
    case kVersus:
      return zxm_ending_bgm_name_tbl[goal];
    case kHeartMode:
      return ham_ending_bgm_name_tbl[goal];
    default:
      return -1;
  }
}

}  // namespace

void Goal_Init() {
  const game_mode_t g = GetGameMode();
  const game_ver_t ver = GetGameVer();
  SetCtrlTimer(1200);
  ClearAllSound();
  Tmp_inc_goal_player(g, int32_t(ver));
  Tmp_add_goal_time(g, int32_t(ver), GetGoalTime());
  Book_inc_goal_route(g, int32_t(ver), ConvertBranchRecord2RouteNum());
  FreeObjectData(kXmtRcAll);
  FreeObjectData(kXmtOthCar);
  // The course set and the place come from the stage data: outside the tables nothing is played.
  const int32_t goal = GoalIndex();
  const bool in_tables = ver < game_ver_t(kCourseSets) && goal >= 0 && goal < kGoals;
  if (in_tables) {
    StartPettyAutoScene(goal_sequence_list[ver * kGoals + uint32_t(goal)]);
  } else {
    std::printf("Goal_Init: course set %u, goal %d is outside the goal tables\n", ver, goal);
  }
  if (g != kVersus) request_ending_data();
  const int32_t music = in_tables || g == kTimeAttack ? GoalMusic(g, in_tables ? goal : 0) : -1;
  if (music >= 0) adxPlay(0, music, 0);
  grw = GoalWork{-1, 0, 0};
  const int32_t unique = GetStageUniqueNum(GetNowStageNum(EV_CAR01));
  if (unique >= 0 && unique < kUniqueStages) {
    if (GoalRenditionFuncTbl[unique].init || GoalRenditionFuncTbl[unique].ctrl) grw.row = unique;
  } else {
    std::printf("Goal_Init: unique stage %d has no goal rendition row\n", unique);
  }
  if (const GoalRendition* r = Rendition()) {
    if (r->init) r->init();
  }
}

void Goal_Ctrl() {
  const game_mode_t g = GetGameMode();
  if (g != kHeartMode) SubCtrlTimer(1);
  if (!GetPettyAutoSceneEnable()) {
    if (g == kHeartMode) {
      RequestMode(MODE_ENDING);
    } else if (g == kTimeAttack || g == kMainMode) {
      if (GetCtrlTimer() < 0) RequestMode(MODE_ENDING);
    } else if (g == kVersus) {
      if (GetCtrlTimer() < 0 && CommRace_SyncGameOver()) {
        RequestMode(MODE_GAMEOVER);
        adxPlay(0, 14, 1);
      }
    }
  }
  PadResetTest();
  if (g == kVersus && grw.frame == 590) {
    EfctMoviePauseMovie(1);
    SuspendRaceScenery();
    EventSuspend(EV_ROB01, EV_ROB21 - EV_ROB01 + 1);
    EventSuspend(EV_PART_EFC, 1);
    PauseTweening(1);
    grw.pause = 1;
  }
  if (const GoalRendition* r = Rendition()) {
    if (r->ctrl) r->ctrl();
  }
  ++grw.frame;
}

void Goal_Dest() {
  if (const GoalRendition* r = Rendition()) {
    if (r->dest) r->dest();
  }
  PauseTweening(0);
  EventResume(EV_SCN_ENV, 1);
  sprani_delete_all();
  FreeSetAndAnim(kXstEfctFlor);
  RaceClose();
  for (int32_t set : {kXmtRcAll, kXmtOthCar, kXmtChrDrM01, kXmtChrDrM06, kXmtChrDrG00Usa, kXmtChrDrM00,
                      kXmtChrDrM08, kXmtChrDrGh00, kXmtChrDrG01Usa, kXmtChrDrM07}) FreeObjectData(set);
  const game_ver_t ver = GetGameVer();
  FreeObjectData(ver == 1 || ver == 4 ? kXmtChrDrM05 : kXmtChrAut04Cvt);
  FreeModelSet(GetStageObjXmtsetNum());
  FreeModelSet(GetStageEnvmapXmtsetNum());
  FreeRaceTables();
  FreeADVData();
}

// ---------------------------------------------------------------------------------------------
// 5. TIMEUP, LINK_TIMEUP, RESULT and CONTINUE
// ---------------------------------------------------------------------------------------------

void TimeUp_Init() {
  ClearAllSound();
  sprani_delete_all();
  SetCtrlTimer(GetGameMode() == kHeartMode ? 600 : 300);
  RaceFreeze();
  FreeADVData();
}

void TimeUp_Ctrl() {
  if (DecCtrlTimer()) RequestMode(MODE_ROUTEMAP);
  PadResetTest();
}

void TimeUp_Dest() {
  Continue_Dest();
  sprani_delete_all();
  EventResume(EV_SCN_ENV, 1);
}

void LinkTimeUp_Init() {
  ClearAllSound();
  SetCtrlTimer(1200);
  RaceFreeze();
  FreeADVData();
}

void LinkTimeUp_Ctrl() {
  if (DecCtrlTimer() && CommRace_SyncGameOver()) {
    sprani_delete_all();
    RequestMode(MODE_GAMEOVER);
  }
  PadResetTest();
}

void LinkTimeUp_Dest() {
  Continue_Dest();
  EventResume(EV_SCN_ENV, 1);
}

void Result_Init() { LinkTimeUp_Init(); }
void Result_Ctrl() { LinkTimeUp_Ctrl(); }
void Result_Dest() { LinkTimeUp_Dest(); }

void Continue_Init() {
  SetCtrlTimer(600);
  PauseSound();
  adxSetVolume(0, 0.0f, 120);
  adxPlay(1, 14, 0);
}

void Continue_Ctrl() {
  if (GetCtrlTimer() < 421 && (SwitchOn(0xc008000) || VolumeSwitch(9) || VolumeSwitch(10))) SubCtrlTimer(60);
  if (CheckInsertCoin()) SetCtrlTimer(600);
  if (DecCtrlTimer()) RequestMode(MODE_ROUTEMAP);
  CheckStartButton(MODE_RESTART, CREDIT_SEQ_CONTINUE);
  PadResetTest();
}

// The race's data stays loaded until the game goes on to the route map.
void Continue_Dest() {
  if (GetRequestMode() != MODE_ROUTEMAP) return;
  RaceClose();
  EventResume(EV_SCN_ENV, 1);
  RaceFree();
}

// ---------------------------------------------------------------------------------------------
// 6. ENDING, ROUTEMAP, T_RANKING, G_NAMEENTRY and PASSWORD
// ---------------------------------------------------------------------------------------------

void Ending_Init() { EndingAS_Init(); }
void Ending_Ctrl() { EndingAS_Ctrl(); }
void Ending_Dest() { EndingAS_Dest(); }

namespace {

void RouteMapNext() {
  if (GetGameOverState() == 1) {
    RequestMode(MODE_T_RANKING);
  } else if (GetGameMode() == kTimeAttack && route_new_record) {
    RequestMode(MODE_G_NAMEENTRY);
  } else {
    RequestMode(MODE_GAMEOVER);
  }
}

// The ranking, name-entry and password screens' sets.
void RequestRankingSets() {
  LoadXstsetSpriteRequestOpen(61, HMM_CS);
  for (int32_t set : {18, 20, 21}) LoadXstsetSpriteRequestOpen(set, HMM_SEL);
  LoadSpraniRequestOpen(61, HMM_CS);
  RequestSetAndAnim(54, HMM_CS);
}

void FreeRankingSets() {
  for (int32_t set : {61, 18, 20, 21, 54, 52, 55, 56, 57, 58, 59}) FreeSpriteData(set);
  for (int32_t set : {61, 52, 54, 55, 56, 57, 58, 59}) FreeSpraniData(set);
}

int32_t StagePictureSet() {
  switch (GetStageUniqueNum(GetStageRecord(4))) {
    case 11:
    case 25:
      return 56;
    case 12:
    case 27:
      return 57;
    case 13:
    case 26:
      return 58;
    case 14:
    case 28:
      return 59;
    default:
      return 55;
  }
}

// The ranking and the name entry: their sets and a picture set, then their screen task.
void InitRankingScreen(int32_t picture_set) {
  SetCtrlTimer(0);
  RequestRankingSets();
  RequestSetAndAnim(picture_set, HMM_CS);
  ranking_progress = 0;
  AdvSetLoadingData(1);
}

void OpenRankingScreenWhenLoaded(EventID slot, EvFuncID func) {
  if (!SpritesLoaded()) return;
  EventOpen(slot, func);
  if (!CheckEventOpen(EV_SOUND)) EventOpen(EV_SOUND, kEvSound);
  AdvClearLoadingData();
  ranking_progress = 1;
}

}  // namespace

int32_t GetRouteProgress() { return route_progress; }

void RouteMap_Init() {
  SetCtrlTimer(180);
  RequestSetAndAnim(52, HMM_CS);
  route_progress = 0;
  ClearDispContinue();
  adxPlay(0, 14, 1);
  route_new_record = GetGameMode() == kTimeAttack ? CheckGhostCarResultRenewal(int32_t(GetGameVer())) : 0;
  AdvSetLoadingData(1);
}

void RouteMap_Ctrl() {
  if (route_progress == 0 && SpritesLoaded()) {
    EventOpen(EV_ROUTE, CheckRenVer() ? kEvRoute15 : kEvRoute);
    AdvClearLoadingData();
    route_progress = 1;
  }
  if (route_progress <= 1) {
    if (SwitchOn(SW_START)) {
      RouteMapNext();
    } else if (is_end_route_event()) {
      route_progress = 2;
    }
  } else if (DecCtrlTimer() || SwitchOn(SW_START)) {
    RouteMapNext();
  }
  PadResetTest();
}

void RouteMap_Dest() {
  EventClose(EV_ROUTE);
  FreeSetAndAnim(52);
}

void TimeRanking_Init() { InitRankingScreen(StagePictureSet()); }

void TimeRanking_Ctrl() {
  switch (ranking_progress) {
    case 0:
      OpenRankingScreenWhenLoaded(EV_RANKING, kEvRanking);
      break;
    case 1:
      if (is_end_ranking_event()) ranking_progress = 2;
      break;
    default:
      if (DecCtrlTimer()) RequestMode(uint16_t(GetGameMode()) <= 2 ? MODE_PASSWORD : MODE_GAMEOVER);
      break;
  }
  PadResetTest();
}

void TimeRanking_Dest() {
  EventClose(EV_RANKING);
  if (GetGameMode() == kTimeAttack) return;
  ClearAllSound();
  EventClose(EV_SOUND);
  FreeRankingSets();
}

void GhostNameEntry_Init() { InitRankingScreen(55); }

// The name entry has ended when its task says so or its slot was closed.
void GhostNameEntry_Ctrl() {
  switch (ranking_progress) {
    case 0:
      OpenRankingScreenWhenLoaded(EV_G_NAMEENTRY, kEvNameEntry);
      break;
    case 1:
      if (CheckEventOpen(EV_G_NAMEENTRY) && !is_end_ranking_event()) break;
      ranking_progress = 2;
      if (DecCtrlTimer()) RequestMode(MODE_GAMEOVER);
      break;
    default:
      if (DecCtrlTimer()) RequestMode(MODE_GAMEOVER);
      break;
  }
  PadResetTest();
}

void GhostNameEntry_Dest() {
  EventClose(EV_G_NAMEENTRY);
  ClearAllSound();
  EventClose(EV_SOUND);
  for (int32_t set : {61, 18, 20, 21, 54, 55}) FreeSpriteData(set);
  for (int32_t set : {61, 54, 55}) FreeSpraniData(set);
}

void Password_Init() {
  RequestSetAndAnim(53, HMM_CS);
  RequestSetAndAnim(54, HMM_CS);
  password_mode = 0;
  AdvSetLoadingData(1);
}

void Password_Ctrl() {
  if (password_mode == 0) {
    if (SpritesLoaded()) {
      SetCtrlTimer(1800);
      Password_Disp_Init();
      AdvClearLoadingData();
      password_mode = 1;
    }
  } else {
    Password_Disp();
    if (DecCtrlTimer() || SwitchOn(SW_START)) {
      RequestMode(MODE_GAMEOVER);
    } else if (SwitchOn(0x8000)) {
      Password_ChangeDispMode();
    }
  }
  PadResetTest();
}

void Password_Dest() {
  Password_Disp_Dest();
  ClearAllSound();
  EventClose(EV_SOUND);
  FreeSetAndAnim(54);
  FreeSetAndAnim(53);
  FreeRankingSets();
}

// ---------------------------------------------------------------------------------------------
// 7. GAMEOVER, GAMEEXIT and GAMERESET
// ---------------------------------------------------------------------------------------------

void GameOver_Init() {
  SetCtrlTimer(240);
  adxSetVolume(0, 0.0f, 240);
  SetVacant();
}

void GameOver_Ctrl() {
  if (DecCtrlTimer()) RequestMode(MODE_GAMEEXIT);
  PadResetTest();
}

void GameOver_Dest() {
  adxStop(0);
  adxStop(1);
  const game_mode_t g = GetGameMode();
  const int32_t ver = int32_t(GetGameVer());
  Book_inc_play(Tmp_get_play_num());
  Book_inc_play_mode(Tmp_get_play_mode(), Tmp_get_play_ver());
  Book_add_select_time(Tmp_get_play_mode(), 0);
  Book_inc_goal_player(g, ver);
  Book_add_goal_time(g, ver);
  Bookkeeping_GameOverData();
  const int32_t played = Get_GamePlayTime() + int32_t(GetSelectorFrame());
  Book_add_play_time(played);
  if (g == kVersus) Book_add_vs_play_time(played);
  save_bookkeeping();
  CloseGameSlots(false);
}

void GameExit_Init() {}

void GameExit_Ctrl() {
  RequestMode(asgGetCountryCode() == 1 ? MODE_RATING : MODE_INFO);
  SetGameMode(1);
  SetGameOverState(0);
  ClrSelKind();
  CommRaceClear();
  hardioSetDriverId(2);
  PadResetTest();
}

void GameExit_Dest() {
  FileLoadRequestCancelAll();
  ReadXmtsetCancelAll();
  RaceFree();
  FreeSpriteDataAll();
  FreeSpraniDataAll();
  FinishGhostCar();
  FreeADVData();
}

void GameReset_Init() {}

void GameReset_Ctrl() {
  RequestMode(MODE_GAMEEXIT);
  PadResetTest();
}

void GameReset_Dest() {
  adxStop(0);
  CloseGameSlots(true);
  sprani_delete_all();
  StopPettyAutoScene();
  FileLoadAnnounceMode(0);
  FileLoadBlindMode(0);
  GameExit_Dest();
}
