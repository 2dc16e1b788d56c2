// Player car and collision: the player-car behaviours, their init table, replays and the driver
// change.
//
// Sections:
//   0. the condition flags and the traffic fields' collision roles
//   1. car set-up
//   2. replays and the driver change
//   3. behaviours
//   4. specification and response tables
#pragma once

#include <cstdint>

#include "car/car_work.h"

// The car's condition flags: flags, light_flags, coli_flags and branch_flags read as one 32-bit
// word (byte n holds bits 8n to 8n + 7). Other code describes several of these bits in its own
// words; each bit has one name here, with who sets it and who reads it.
typedef uint32_t CarCondFlag;

// flags (bits 0-7)
// Set by the init rows for this cabinet's car and its replay and for linked cabinets' cars (the
// car physics drives this cabinet's own); read by sound, the car collision and link play.
constexpr CarCondFlag kCarPlayer = 1u << 0;
// Set for a linked cabinet's car and link-driven traffic; kept out of the projected shadow map and
// not re-grounded after a car-against-car push.
constexpr CarCondFlag kCarRemote = 1u << 1;
// Set by the traffic code while the camera is inside this traffic car's collision box.
constexpr CarCondFlag kCarCameraInside = 1u << 2;
// Set in START mode and the start countdown: the physics body is inactive.
constexpr CarCondFlag kCarHeld = 1u << 3;
// Set while the game camera's eye is in the driver's box: the cockpit model may replace the body
// (the camera sets it; the car display and CheckDispBodyParts read it).
constexpr CarCondFlag kCarCockpitView = 1u << 4;
// A car raced against rather than traffic: the selection-screen and attract cars, linked cabinets'
// cars and rivals (set by the init rows and the traffic set-up; the car collision reads bits 1 and
// 5 together as another cabinet's car).
constexpr CarCondFlag kCarRacer = 1u << 5;
// A ghost: no car-against-car collision and no slip stream.
constexpr CarCondFlag kCarGhost = 1u << 6;
// In view this frame (set by the traffic set-up and view test); such cars are drawn into the
// projected shadow map.
constexpr CarCondFlag kCarInView = 1u << 7;

// light_flags (bits 8-15), set by the lamp control and the car display
constexpr CarCondFlag kCarHeadLights = 1u << 8;
constexpr CarCondFlag kCarTailLights = 1u << 9;
constexpr CarCondFlag kCarTunnel = 1u << 10;       // the stage's tunnel scene-effect switch
constexpr CarCondFlag kCarLampsRaised = 1u << 11;  // retractable lamps up (or none on the model)
// A versus race's rank change this frame: passing a car and being passed (set by race flow,
// read by the head-up display and sound).
constexpr CarCondFlag kCarRankUp = 1u << 12;
constexpr CarCondFlag kCarRankDown = 1u << 13;
// Body display mode, 0 hidden, 1 exterior model (the driver is seen), 2 cockpit model.
constexpr int kCarBodyModeShift = 14;
constexpr CarCondFlag kCarBodyModeMask = 3u << kCarBodyModeShift;

// coli_flags (bits 16-23), the collision state
// Pushed by the car-against-car pass this frame (touching another car; car_id4 is the partner).
// The car body ends a rebound along or sliding on a wall at once.
constexpr CarCondFlag kCarColiCarPushed = 1u << 16;
// Touching a wall this frame (set by the wall collision, cleared before the wall check); the wreck
// target of the two special stages is chosen anew.
constexpr CarCondFlag kCarColiWall = 1u << 17;
// Either contact: bits 16 and 17 or-ed by the traffic manager.
constexpr CarCondFlag kCarColiAny = 1u << 18;
// Knocked into a crash motion by a car-against-car impact this frame.
constexpr CarCondFlag kCarColiCrashed = 1u << 19;
// This car pushed another car this frame (the player-against-traffic check found a contact);
// the grip then uses the static tyre load.
constexpr CarCondFlag kCarColiPushedOther = 1u << 20;
// No catch-up handicap.
constexpr CarCondFlag kCarColiNoHandicap = 1u << 21;
// A car-against-car hit is being examined (a hard impact).
constexpr CarCondFlag kCarColiHitExamined = 1u << 22;
// Moved by a scripted scene (set while PasPlCar_Ctrl runs); its display follows the scene.
constexpr CarCondFlag kCarColiScripted = 1u << 23;

// branch_flags (bits 24-31)
// The fork record of the current stage level: 0 left, 1 right, 2 not decided (after CarInit).
constexpr int kCarForkShift = 24;
constexpr CarCondFlag kCarForkMask = 3u << kCarForkShift;
// Speeds exchanged in a light car-against-car contact this frame (set by the speed exchange,
// cleared at the start of the pass).
constexpr CarCondFlag kCarSpeedExchanged = 1u << 26;
// Tyres smoke this frame, and the smoke kind (written for the player's car, read for the others
// by the particle-effect task).
constexpr CarCondFlag kCarSmoke = 1u << 27;
constexpr int kCarSmokeKindShift = 28;
constexpr CarCondFlag kCarSmokeKindMask = 7u << kCarSmokeKindShift;
// A crash motion ran this frame (the ghost recording samples it).
constexpr CarCondFlag kCarCrashRan = 1u << 31;

CarCondFlag GetCarCondFlag(const tagEVWORK_CAR* car);
void SetCarCondFlag(tagEVWORK_CAR* car, CarCondFlag word);

// The traffic fields the car collision reads or sets, by their collision roles.
enum { kTrafficByteLod = 0, kTrafficByteDrawOrder = 1, kTrafficBytePassed = 2,
       kTrafficBytePassedRival = 3, kTrafficByteScore = 4 };
// Fall value: below -130 no car collision, below -100 no impact sound.
inline float CarFallValue(const tagEVWORK_CAR* car) { return car->near_dist; }
// Entry counter: the draw order read as signed (127 while not drawn, -1 in player cars); above 10
// no car collision.
inline int8_t CarEntryCounter(const tagEVWORK_CAR* car) {
  return static_cast<int8_t>(car->traffic_bytes[kTrafficByteDrawOrder]);
}
// Hold counter: no car collision while above 0.
inline int16_t& CarHoldCounter(tagEVWORK_CAR* car) { return car->othcar_ctrl.vanish_timer; }
inline int32_t& CarTrafficState(tagEVWORK_CAR* car) { return car->othcar_ctrl.lane_change_reason; }
inline int32_t& CarTrafficState2(tagEVWORK_CAR* car) { return car->othcar_ctrl.traffic_state2; }

// ---------------------------------------------------------------------------------------------
// 1. Car set-up
// ---------------------------------------------------------------------------------------------

// One row of the player-car init table: what a player-type car's Init takes.
struct TAG_Car_Initial_Value_TaBLe {
  int32_t event_id;
  CarCondFlag flags;
  int32_t kind;
  uint8_t node;
  uint8_t colour;
};
// Four rows, filled in order by SetEvPlCarInitValTbl after InitPlCarInitValTblPtr.
extern TAG_Car_Initial_Value_TaBLe plcar_init_val_tbl[4];

int32_t InitPlCarInitValTblPtr();
// The model set that holds a player-car kind's models; -1 outside the kinds 0 to 9.
int32_t GetPlCarXmtset(int32_t kind);
void SetEvPlCarInitValTbl(int32_t event, uint8_t node, int32_t kind, uint8_t colour,
                          CarCondFlag flags);
// The next row for a car that takes it without the common set-up (the versus replay's other
// cars); 0 when none was filled (the row is used up all the same).
int32_t TakePlCarInitValRow(TAG_Car_Initial_Value_TaBLe* out);
void CarInit(tagEVWORK_CAR* car);

// ---------------------------------------------------------------------------------------------
// 2. Replays and the driver change
// ---------------------------------------------------------------------------------------------

// The replay store and its loaders: car/replay.h.

// The frames a replay slot runs ahead when its car opens; a slot outside 0..3 is refused.
void SetReplayInitFrame(int32_t slot, uint32_t frame);
// Resets a replay car (events 9 to 12) and runs its attract Ctrl frame + 1 times.
void SetReplayFrame(int32_t event, uint32_t frame);
// Binds replay slot `slot` to the car again (playback from the start).
void ResetReplayData(int32_t event, int32_t slot);
// One replay frame of the player's car from slot `slot` (`automatic`: a record that has ended
// coasts on); a slot outside 0..3 plays nothing.
void RepPlCar_Ctrl_sub(void* work, long automatic, long slot);
void RepCarAdv_Ctrl(void* work);
void RepVsPlCar_Ctrl(void* work, long slot);
// One frame of an attract ghost car's opacity: toward 0.8 when it is more than 2 course lengths
// ahead of the player's car, else toward 0.4; from beyond the bound straight to it.
float RepGhostTransparencyStep(float now, int32_t ahead);

// How hard the occasion for a seat change is: 0 and 1 wall contact (1 a hard wall), 2 a wall
// rebound, 3 a wall crash, 4 well into a branch road, 5 a heart-mode quest event.
typedef int32_t DRIVERCHANGE_LEVEL;
// Opens the driver-change task when the occasion qualifies.
void EventOpenDriverChange(DRIVERCHANGE_LEVEL level);
// Run first in the area step each frame: asks for a change of level 4 once the player's car is well
// into a branch road.
void DriverChange_BranchObserver();

// The driver-change task's work (slot 8 "DRIVER_CHANGE").
struct tagEvWorkDriverChange {
  int32_t anim;          // the running sprite-animation list entry, -1 none
  int32_t state;         // 0 first section, 1 second section, 2 loop
  int32_t counter;       // frames left of the loop section
  uint8_t blink_pending;  // the driver lamp has yet to start blinking
};
extern tagEvWorkDriverChange evwork_driverchange;

// The lowest level that opens a change (0 at start; 6 and above are ignored).
void DriverChange_setLevel(DRIVERCHANGE_LEVEL level);
DRIVERCHANGE_LEVEL DriverChange_getLevel();
// The row of the seat-change animation table (only row 0 exists; others are ignored).
void DriverChange_setAnimNo(int32_t row);
int32_t DriverChange_getAnimNo();
// The blink of the driver display, 0 to 1 (1.0 while no change runs).
float DriverChange_getTransparency();

// ---------------------------------------------------------------------------------------------
// 3. Behaviours
// ---------------------------------------------------------------------------------------------

void GamePlCar_Init(void* work);
void GamePlCar_Ctrl(void* work);
void GamePlCar_Disp(void* work);
void GamePlCar_Dest(void* work);
void AdvPlCar_Init(void* work);
void AdvPlCar_Disp(void* work);
void AdvPlCar_Dest(void* work);
void RepPlCar_Init(void* work);
void RepPlCar_Ctrl(void* work);
void RepPlCar_Disp(void* work);
void RepPlCar_Dest(void* work);
void RepPlCarAdvCtrl_Init(void* work);
void RepCarAdvCtrl_Init(void* work);
void RepCarAdvCtrl_Ctrl(void* work);
void RepCarAdvCtrl_Disp(void* work);
void RepCarAdvCtrl_Dest(void* work);
void SelPlCar_Init(void* work);
void SelPlCar_Disp(void* work);
void SelPlCar_Dest(void* work);
void AutoscenePlCar_Init(void* work);
void AutoscenePlCar_Disp(void* work);
void AutoscenePlCar_Dest(void* work);
void LinkPlCar_Init(void* work);
void LinkPlCar_Ctrl(void* work);
void LinkPlCar_Dest(void* work);
void RepVsCar_Init(void* work);
void RepVsCar_Ctrl(void* work);
void RepVsCar_Disp(void* work);
void RepVsCar_Dest(void* work);
void DriverChange_Init(void* work);
void DriverChange_Ctrl(void* work);
void DriverChange_Disp(void* work);
void DriverChange_Dest(void* work);

// The common set-up of every player-type car: the next init row, specification, shift speeds,
// handicap, idle engine, wheels and the idle crash motion.
void CommonPlCarInit(tagEVWORK_CAR* car);
// The physics work of the one physics car from the car's specification and pose.
void PlCarPhWorkInit(tagEVWORK_CAR* car, tagCAR_WORK* cw);
// The cabinet controls into the record (none in START; none but the brake once the car has faced
// against the road for more than 120 frames).
void OperationInput(tagEVWORK_CAR* car);
// Brings the car to rest over the last second of the game timer.
void ControlTimeUpBraking(tagEVWORK_CAR* car, tagCAR_WORK* cw);
// The car ahead that gives slip stream, and the effect ramped toward it.
void CheckSlipStream(tagEVWORK_CAR* car);
// The boost of the heart-mode quest that sets the speed.
void HAM_Nos_SetSpeed(tagEVWORK_CAR* car, tagCAR_WORK* cw);
// total_cslen kept continuous across the join of the course and the branch road.
void CarCalcTotalCsLen(tagEVWORK_CAR* car);
// The share of the current stage driven, into stage_progress; answers the stage level.
int32_t CarCalcCurrentStageProgress(tagEVWORK_CAR* car);
// Loads the car's rotation onto the stack's top.
void MakeCarmtx(tagEVWORK_CAR* car);
// A linked car's position advanced between its updates.
void ExpectFuturePos(tagEVWORK_CAR* car);
// Start positions (x, y, z) of a linked race by link rank, and of a single cabinet.
extern const float starting_grid_for_commrace[4][3];
extern const float starting_grid_single[3];
// Where a linked or single cabinet's car starts (x, y, z in the stage's frame).
const float* PlCarStartPosition(const tagEVWORK_CAR* car);

// The model record of a player-car kind: part ids (model set in the upper 16 bits, object in the
// lower 16; kCarModelNone for a part the car lacks) and their places in the body frame.
constexpr uint32_t kCarModelNone = 0xFFFFFFFFu;
enum PlCarModel : int32_t { PLCAR_MODEL_PLAY = 0 };
enum { kPlCarModels = 1 };
struct tagCarModel {
  struct Part {
    uint32_t id;
    float pos[3];
  };
  struct Steering {
    uint32_t wheel;
    float pos[3];
    float xang;    // tilt about x, radians
    float radius;  // of the rim
  };
  struct Lamp {
    uint32_t head;
    uint32_t retractable;
    float pos[3];      // hinge of the retractable unit
    float time;        // frames to open
    float angle;       // open angle, radians
    uint32_t brake[4];  // rear lamps: off, tail lights, braking, flash
  };
  struct Wheel {
    uint32_t tire;
    uint32_t brake_caliper;
    uint32_t brake_disk[2];  // normal, hard braking
    float pos[3];
    float zang;  // camber about z
  };
  struct Seat {
    float pos[3];
    float leg;
  };
  uint32_t body;
  uint32_t cockpit;
  uint32_t shadow;   // stencil shadow volume and shadow-map caster
  uint32_t shadowP;  // flat drop shadow
  uint32_t shadowS;  // second shadow volume and caster
  uint32_t shadowU;  // under-body, drawn with the doors
  Part shift;        // the lever
  Part door[2];      // left, right
  Steering steering;
  Lamp lamp;
  Wheel wheel[4];    // front left, front right, rear left, rear right
  Seat chara[2];     // driver, passenger
};
extern const tagCarModel* const model_table[10][kPlCarModels];

// A wheel's position on the car's kind, body frame (i 0 front left .. 3 rear right); the origin
// for a kind or wheel outside the table.
_D3DVECTOR3 GetTirePosition(const tagEVWORK_CAR* car, long i);
// Seat 0 the driver's, 1 the passenger's, body frame, and its leg value.
_D3DVECTOR3 GetCharPosition(const tagEVWORK_CAR* car, long i);
float GetLegPosition(const tagEVWORK_CAR* car, long i);
// The hands on the steering wheel turned by `angle` (radians): in the body frame, and in the world
// through disp_matrix.
void GetHandleGripPositionLocal(const tagEVWORK_CAR* car, float angle, _D3DVECTOR3* left, _D3DVECTOR3* right);
void GetHandleGripPosition(const tagEVWORK_CAR* car, float angle, _D3DVECTOR3* left, _D3DVECTOR3* right);
// The hand on the shift lever, world.
void GetShiftGripPosition(const tagEVWORK_CAR* car, _D3DVECTOR3* out);
// The kind's default body colour (1 for a kind outside the player cars).
uint8_t GetDefaultColor(char kind);

// The body display mode of light_flags bits 6 and 7.
enum : uint32_t { kBodyHidden = 0, kBodyExterior = 1, kBodyCockpit = 2 };
// The body's display mode and fade from the game camera's view and view change (the camera calls
// it for the player's car every frame).
void CheckDispBodyParts(tagEVWORK_CAR* car);

// Per kind: the model set of the car and the texture of that set that shows the environment map.
struct tagPlCarEtcTbl {
  int32_t xmt_index;
  uint32_t cubemap_tex;
};
extern const tagPlCarEtcTbl plcar_etc_tbl[10];
// The body colours a car may have (colour 0 keeps the model's own textures).
enum { kPlCarColours = 8 };
// Per kind the colour tables of its coloured parts: rows {texture id, its replacement for colour
// 1 .. kPlCarColours}, ended by a null row (the draw queue's texture-replacement table).
extern const uint32_t* const* const texture_change_table[10];

// The car display. Modes (light_flags bits 6 and 7) as kBody*; the draw types:
enum DISPCAR_TYPE : int32_t { DISPCAR_GAME = 0, DISPCAR_SELECT = 1, DISPCAR_AUTOSCENE = 2 };
// At disp_matrix, the car's scene environment's light scaled by the road's light rate.
void DispPlCar(tagEVWORK_CAR* car);
void DispSelCar(tagEVWORK_CAR* car);
// At disp_matrix without the light change.
void DispAsCar(tagEVWORK_CAR* car);
// At the current matrix.
void DispPlCarModel(tagEVWORK_CAR* car, int32_t kind, int32_t model);
void DispSelCarModel(tagEVWORK_CAR* car, int32_t kind, int32_t model);  // the record may be absent
void DispAsCarModel(tagEVWORK_CAR* car, int32_t kind);
// The common drawing; m null draws the exterior from the model positions without a record's extras.
void DispCarModel_Common(DISPCAR_TYPE type, tagEVWORK_CAR* car, const tagCarModel* m, uint32_t mode, float alpha,
                         long flash);
// The flat drop shadow: 0 without a record or its object, else 1.
int32_t DrawCarFlatShadow(const tagCarModel* m, tagEVWORK_CAR* car);
// The two shadow volumes (blocks of the MAIN heap, locked and kept).
void InitPlCarShadow(tagEVWORK_CAR* car);
void ExitPlCarShadow(tagEVWORK_CAR* car);
// The dynamic environment map (the selector's: a fixed reflection texture) into the car's set.
void InitPlCarEnvMap(tagEVWORK_CAR* car);
void InitPlCarEnvMapForSelector(tagEVWORK_CAR* car);
void ExitPlCarEnvMap(tagEVWORK_CAR* car);
// Shadow callback: the shadow objects into the projected shadow map.
void DispPlCarShadowMap(void* work);

// The per-frame checks of a player-type car that are not physics.
// The road-edge offsets of the car from the cross-section under it (ofs_*, row_*, out_side);
// nothing changes where there is none.
void GetRoadOfs(tagEVWORK_CAR* car);
// Distances along the road from pos to the front and back edges of polygon row pnum of the place's
// road: 4.0 and -4.0 where there is no such cross-section.
void GetRoadOfs2(long pnum, OnRoadPlace* place, _D3DVECTOR3* pos, float* front, float* back);
// Shifts the histories (newest first) and answers the new mean slip yaw.
int16_t SetOldParamBuffer(tagEVWORK_CAR* car);

// The per-frame display values of a player-type car, computed during its physics step.
// light_flags bits 0 to 2 from the head and tail lights and the stage's tunnel switch.
void CheckNightAndTunnel(tagEVWORK_CAR* car);
// The road's light at the car, eased in below 201 km/h.
void CalcLightRate(tagEVWORK_CAR* car);
// The body's speed shake, pitch under acceleration and roll in a slide, into vibrate_matrix.
void CalcVibrateMatrix(tagEVWORK_CAR* car);
void InitSteeringAngleBuffer();
// The steering wheel's shown angle: the mean of the last 30 samples.
void CalcDispSteeringAngle(tagEVWORK_CAR* car);
extern int16_t steering_ang_buf[30];

// The display matrix: pos, then Y(yaw) X(pitch) Z(roll), the forward display offset and, while a
// crash motion runs or a scripted scene moves the car, the crash offset and angles.
void CalcDispMatrix(tagEVWORK_CAR* car);
// 16-bit angle of atan2(x1 - x2, z1 - z2): the direction from (x2, z2) to (x1, z1).
int16_t Cop2dGetDir(float x1, float z1, float x2, float z2);

// ---------------------------------------------------------------------------------------------
// 4. Specification and response tables
// ---------------------------------------------------------------------------------------------

enum { kCarSpecParams = 130, kCarSpecVariants = 14, kCarKinds = 24, kPlCarKinds = 10 };

// Parameter-major: the 14 variants of P0, then of P1, and so on. A car's spec points at its
// variant's P0, so Pn is spec[kCarSpecVariants * n] and a pair's rear value 14 further on.
extern const CarSpecValue car_spec_source[kCarSpecParams * kCarSpecVariants];
extern const int8_t plcar_spec_tbl_common[kPlCarKinds];
extern const int8_t plcar_spec_tbl_tuned[kPlCarKinds];
extern const int8_t plcar_spec_tbl_race[kPlCarKinds];

inline float CarSpec(const CarSpecValue* spec, int n) { return spec[kCarSpecVariants * n].f; }
inline int32_t CarSpecInt(const CarSpecValue* spec, int n) {
  return spec[kCarSpecVariants * n].i;
}

// Chooses the car's variant by the ability (single cabinet) or the performance mode (linked
// race); a kind outside the player cars gets no specification (null).
void SetCarSpecTbl(tagEVWORK_CAR* car);

// Response of the brake pedal and the clutch, 0 to 1, for a value clamped to 0..255.
float GetBrekePressure(long i);
float GetClutchPressure(long i);

// An engine torque curve: [0] the index scale (index = trunc(scale x engine speed in radians a
// second)), [1] the torque scale, then kTorqueSamples samples, 0 from sample 128 on.
enum { kTorqueSamples = 160, kTorqueTableSize = 2 + kTorqueSamples };
// 0 automatic, 1 manual; null for any other number.
const float* GetEngineTorqueTable(long i);

// The display records of a car-model row, in the other-car display's format. Model ids as in the
// player-car record (kCarModelNone for a part the kind lacks); places in the car's frame.
struct OthcarModelPart {
  uint32_t model;
  float pos[3];
};
// The body record of levels of detail 0 and 1. The front-left, rear-left and rear-right wheel
// places of the level-0 record are also the ground contact points of the traffic's ground fit.
struct CarModelOthcarBodyCmnLv1 {
  uint32_t body, shadow_decal, head_lamp, tail_lamp_off, tail_lamp_on, brake_lamp, passing_lamp;
  uint32_t winker_left, winker_right;
  float driver[3], navi[3];
  // Front left, front right, rear left, rear right, second rear left and right.
  OthcarModelPart wheel[6];
  uint32_t shadow_volume;
  const OthcarModelPart* extra;  // ended by a part whose model is kCarModelNone; may be null
};
// The body record of levels of detail 2 to 4: the first words of the level-0 and level-1 record.
struct CarModelOthcarBodyLod3 {
  uint32_t body, shadow_decal, head_lamp, tail_lamp_off, tail_lamp_on, brake_lamp, passing_lamp;
  uint32_t winker_left, winker_right;
  float driver[3], navi[3];
};
// The trailer record of levels of detail 2 to 4: the first words of the level-0 and level-1 record.
struct CarModelOthcarContLod3 {
  uint32_t body;
  float hitch[3];
  uint32_t shadow_decal, tail_lamp_on, brake_lamp, unused, winker_left, winker_right;
};
// The trailer record of levels of detail 0 and 1. The trailer's frame hangs at `hitch` and faces
// back along the tow bar: its -z (the front of its collision box) points away from the cab.
struct CarModelOthcarContCmn {
  uint32_t body;
  float hitch[3];
  uint32_t shadow_decal, tail_lamp_on, brake_lamp, unused, winker_left, winker_right;
  OthcarModelPart wheel[4];
  uint32_t shadow_volume;
  const OthcarModelPart* extra;
};
// One level of detail: the body record (CarModelOthcarBodyCmnLv1 at levels 0 and 1,
// CarModelOthcarBodyLod3 at levels 2 to 4) and the trailer record (CarModelOthcarContCmn at levels
// 0 and 1, CarModelOthcarContLod3 at 2 to 4; null without a trailer). A null body: the car is not
// drawn at that level.
struct OthcarLodRecord {
  const void* body;
  const void* trailer;
};
enum { kOthcarLods = 5 };

// One row of the car-model table. The car collision reads view_radius as the bounding radius,
// body_type as the sound class, body_layout as the body class and speed_class as the speed type.
struct tagOthcarInfo {
  const OthcarLodRecord* lod_models;  // kOthcarLods records (traffic display)
  int32_t base_revs;       // engine revs at the speed class's reference speed
  float tyre_radius;
  uint32_t body_type;      // 0 for the player cars
  uint32_t body_layout;    // 0 bus, 1 truck with trailer, 2 short trailer truck, 3 other cars
  uint32_t speed_class;    // 0 to 6, the traffic speed table's row
  float view_radius;
  float vib_amp;           // the crash parameter; a car's vib_amp takes half of it
  float pitch_min, pitch_max;  // body pitch limits of the vibration matrix
  float roll_scale, roll_limit;
  uint32_t lod_cost[5];    // packed pairs per level of detail
};
extern const tagOthcarInfo car_model_othcar_table[kCarKinds];
// The kind's row; null for a kind outside 0..23.
const tagOthcarInfo* GetOthcarInfoTable(long kind);
// The kind's level-0 body record and its trailer record (level 1); null when there is none.
const CarModelOthcarBodyCmnLv1* GetOthcarBodyRecord(long kind);
const CarModelOthcarContCmn* GetOthcarTrailerRecord(long kind);

// ---------------------------------------------------------------------------------------------
// Road queries
// ---------------------------------------------------------------------------------------------

// Frees the collision set of a slot (0 course, 1 branch, 2 and 3 the two roads of a split fork).
void FreeCollision(int32_t slot);

// A road cross-section.
struct CS_ROAD_INFO {
  int32_t first_polygon;
  int32_t last_polygon;
  float centre[3];
  float direction;  // radians
  float normal[3];
  float front_left[3];
  float front_right[3];
  float back_left[3];
  float back_right[3];
  float width;
  float unused[3];
};

// The cross-section at the place's course length in the collision set's own frame (direction and
// normal not written); 1, or 0 when there is none.
int32_t GetLocalCsRoadInfoByCsLen(CS_ROAD_INFO* info, OnRoadPlace* place, int32_t hint);

// Ground under a point. mode 256: the polygon's plane; 512 and 1024: the smoothed surface; other
// values: the height of the polygon's corner 0. pos->y becomes the ground height (-0.1 where
// there is none); the polygon (-1 for none), the road polygon (only for road kinds) and the kind
// mask (1 << kind) go to the outputs given. Answers the collision slot that answered.
int32_t GetYPositionProg(int32_t mode, _D3DVECTOR3* pos, int32_t* poly, int32_t* road_poly, uint32_t* kind_mask);
