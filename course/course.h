// Course: stage tables and the start-up stage, stage display matrices, stage streaming and area
// data, course objects, petty autoscenes, the route map and the game camera.
//
// Sections:
//   1. types and the camera work
//   2. stage tables and the start-up stage
//   3. stage display matrices
//   4. stage streaming and area data
//   5. course objects
//   6. petty autoscenes and the route map
//   7. behaviours
#pragma once

#include <cstddef>
#include <cstdint>

#include "course/oso.h"
#include "render/dx_math.h"

// ---------------------------------------------------------------------------------------------
// 1. Types
// ---------------------------------------------------------------------------------------------

typedef int32_t TAG_stage_name;         // stage place 0 to 14 (15 none)
typedef int32_t TAG_stage_unique_name;  // 0 to 29
typedef int32_t StageTableType;
typedef int32_t LoadColiType;           // 0 course, 1 branch, 2 and 3 the two roads of a split fork

// The game camera's work (slot 386 "CAMERA", static work evwork_camera). "Local" points are in
// the car's frame (x right, y up, forward -z) or, in the scripted modes, in the world; angles are
// radians. The "previous" copies belong to the view being left, the blend's source.
constexpr int kCameraPitchHistory = 30;
struct tgaEvWorkCamera {
  float proj_fov;      // vertical angle handed to the projection: 2 atan(0.75 tan(fov / 2))
  float fov;           // the view's angle (horizontal on a 4:3 picture)
  float fov_prev;
  float proj_scale;    // 240 / tan(proj_fov / 2): design-screen pixels per unit at depth 1
  float aspect;
  float near_dist;
  float far_dist;
  float lens_shift[2];  // off-centre shift, fractions of the near plane's half width and height
  float lens_shift_prev[2];
  float target[3];     // the point followed: the player car, or the eye in scripted modes
  float local_eye[3];
  float local_look[3];
  float eye[3];        // world
  float look[3];       // world
  float local_eye_prev[3];
  float local_look_prev[3];
  float pitch, yaw, roll;
  float roll_prev;
  _D3DMATRIX view;       // world to camera, this frame
  _D3DMATRIX view_last;  // the frame before's
  _D3DMATRIX view_inv;   // camera to world
  _D3DMATRIX body_frame;   // follows the car body and its crash motion
  _D3DMATRIX chase_frame;  // follows the ground under the car
  _D3DMATRIX car_frame;    // position, heading, pitch (and roll below view 22)
  _D3DMATRIX frame;        // the one the eye and look were placed in this frame
  int16_t pitch_hist[kCameraPitchHistory];  // the car's ground pitch, newest first
  int16_t view_change_left;  // frames left of a view blend (30 at a change)
  int16_t crash_left;
  int16_t crash_len;
  int16_t after_crash_left;
  int16_t hold_left;         // frames left of the chase heading's swing back after a wreck
  int16_t hold_len;
  int8_t view_no;            // 0..30, row of the view table
  int8_t view_no_prev;       // the view left, and the one a crash view returns to
  uint32_t body_flag;        // the view is placed in the body frame
  uint32_t body_flag_prev;
  uint32_t inside_car;       // the local eye lies in the driver's box
  float flare_factor;        // the view's lens-flare scale
  float flare_factor_start;  // the view left's
  uint8_t crash_kind;
  float blend_ratio;         // weight of the view left during a blend; 0 without one
  int16_t view_change_count;  // changes begun while a blend still ran (0 when none ran)
  uint32_t driver_view_mode;  // CAMERA_DRIVERVIEW_MODE: the driver-eye block in use
};

extern tgaEvWorkCamera evwork_camera;

struct tagCloudInfo {
  uint32_t sky_model[3];
  uint32_t env_sky_model;
  float scroll[2];
};

// ---------------------------------------------------------------------------------------------
// 2. Stage tables and the start-up stage
// ---------------------------------------------------------------------------------------------

// One course information record (a stage's content or a branch), held in the program's constant
// tables. Object ids are model ids (set << 16 | object), -1 none; model sets 330 none.
struct tagSkyChange {
  int16_t cslen;
  uint8_t time;
};
// Texture rows for the renderer: row 0 {texture, its replacement in frames 1 to 40}, then null.
struct tagTexChange {
  const uint32_t* rows[2];
};
struct TAG_model_info {
  uint32_t unique;              // course records: the content; branch records: the stage 0-14, 30 empty
  uint32_t objects_set;         // 330: none (a branch record: the stage has no branch)
  const int32_t* object_list;   // ended by -1
  const char* coli;
  uint32_t versus_set;
  const int32_t* fork_objects;
  const char* coli_left;
  const char* coli_right;
  const char* area_table;       // visibility table, area table slot 0
  const char* fog_table;
  const char* sun_table;
  const char* point_table;
  const char* oso_table;
  const char* oso_dynamics;
  uint32_t extra_set;
  uint32_t scene_effect;        // 1 cloud cover, 2 lens flare, 4 shadows, 8 head lights, 16 tail lights
  uint32_t unused17;
  uint32_t sky_set;
  int32_t sky_cloud;            // gets vertex-program preset 10
  int32_t sky_layer[3];         // preset 5
  const tagSkyChange* sky_change;
  int16_t window_from, window_to;  // no branch is drawn while the car's course length is between them
  uint32_t env_set;
  const char* env_area_table;   // area table slot 1
  const char* percent_table;
  const char* rvt_table;
  const char* heart_percent[4];  // by special-quest grade; null: [0]
  const char* heart_rvt[4];
  const char* imm_name0;
  const void* imm_table0;
  const char* imm_name1;
  const void* imm_table1;
  const tagTexChange* tex_change;
  const int16_t* ocp_ref;       // {course length, value} pairs ended by a -1 course length
  int32_t lod_offset;
  int16_t cslen_count;
  int16_t cslen_high;
};

// One stage-table entry: the stage it leads to, placed in the frame of the branch before it, and
// the branch that follows, placed in the stage's frame. Angles are radians, applied y, x, z.
struct TAG_stage_table {
  uint32_t place = 0;
  const TAG_model_info* course = nullptr;
  _D3DVECTOR3 stage_origin{0, 0, 0};
  _D3DVECTOR3 stage_angle{0, 0, 0};
  const TAG_model_info* branch = nullptr;
  _D3DVECTOR3 branch_origin{0, 0, 0};
  _D3DVECTOR3 branch_angle{0, 0, 0};
};

constexpr int kStagePlaces = 15;
constexpr int kCourseRecords = 30;
constexpr int kBranchRecords = 46;
constexpr int kCourseTableFileSize = 1920;  // 16 rows of two 60-byte entries
constexpr int kExtendTableEntries = 225;

extern const TAG_model_info* const cs_info_tbl[kCourseRecords];
extern const TAG_model_info* const br_info_tbl[kBranchRecords];
extern const char* const stage_name_tbl[kStagePlaces];
extern const char* const stage_unique_name_tbl[kCourseRecords];
extern const int32_t cs_kanban_obj_idx[kCourseRecords];
extern const int32_t env_kanban_obj_idx[kCourseRecords];
extern const int32_t cs_mark_obj_idx[kCourseRecords * 3];
extern const int32_t br_mark_obj_idx[kBranchRecords * 3];
extern const int16_t default_course_diff_tbl[kStagePlaces];
extern const int16_t (&default_extend_time_tbl)[11][kExtendTableEntries];
extern const int16_t (&default_extend_diff_tbl)[11][kExtendTableEntries];
extern const uint8_t stage_tbl_index[kStagePlaces][2];
extern const uint8_t stage_tbl_index_ren[kStagePlaces][2];
extern const char* const othcar_path_ver_name_tbl[2];
extern const char* const othcar_path_lct_name_tbl[2];
extern const char* const othcar_path_stg_name_tbl[kStagePlaces];
extern const char* const othcar_path_lane_name_tbl[12];

// "media/..." course table file of each type (relative to the working directory).
const char* StageTableFileName(StageTableType type);
void MakeStageTable(StageTableType type);
// The course table file's bytes: false (tables untouched) unless `size` holds the 16 rows and every
// place and record index is in range. MakeStageTable reads the file through it.
bool ReadStageTable(const uint8_t* bytes, size_t size);
const TAG_stage_table* GetStageTableEntry(int32_t row, int32_t fork);  // null outside 0-14 / 0-1
const TAG_stage_table* GetInitialStageTable();
const TAG_stage_table* GetStartUpTable();
void InitNormalStartUpTable();
void InitWarpStartUpTable();
void InitWarpDestStage();
void SetWarpDestStage(TAG_stage_name place);
TAG_stage_name GetWarpDestStage();
// The entry whose course record is the place's content (place 0: the initial entry).
const TAG_stage_table* GetPlaceStageTable(TAG_stage_name place);
const char* GetStageName(TAG_stage_name place);
const char* GetStageUniqueName(TAG_stage_unique_name unique);
int16_t GetTotalCourseLength(TAG_stage_name place);
int32_t GetExtendedDiff(int32_t game_mode, int32_t level, int32_t difficulty);
const int16_t* GetStartMkOcpRefTbl();
// Writes the lane-path file name into dst (size bytes); null, dst emptied, when it does not fit
// or the content or lane is out of range.
char* MakeOthcarPathFileName(char* dst, size_t size, uint8_t unused1, LoadColiType road,
                             TAG_stage_unique_name unique, int32_t unused2, int32_t lane);
int32_t GetDualWayPolyNum(TAG_stage_unique_name unique, uint16_t polygon);
int32_t IsDualWay(TAG_stage_unique_name unique, uint16_t polygon);
int32_t GetInGrQuest();
int32_t GetGrQuestOk();
void InitStageStartUpDispMatrix();
const char* GetStartUpStageFileName(int32_t kind);  // null when none
int32_t GetStartUpStageXmtset(int32_t kind);
TAG_stage_name GetStartUpStagePlaceNum();
TAG_stage_unique_name GetStartUpStageUniqueNum();
int32_t GetStartUpSceneEfc();
const void* GetStartUpStageImmLmtTblAdr();
TAG_stage_unique_name GetStageUniqueNum(TAG_stage_name place);
int32_t GetLastStageLevel();
int32_t GetExtendedTime(int32_t game_mode, TAG_stage_name place, int32_t difficulty);
int16_t GetMaxCsLenByTbl(TAG_stage_name place, int32_t road);
uint32_t GetScnEfcSwitch();

// ---------------------------------------------------------------------------------------------
// 3. Stage display matrices (always valid pointers)
// ---------------------------------------------------------------------------------------------

_D3DMATRIX* GetStageDispMatrix();
_D3DMATRIX* GetBranchDispMatrix();
_D3DMATRIX* GetAreaDispMatrix(LoadColiType slot);
_D3DMATRIX* GetOldStageDispMatrix();
_D3DVECTOR3* GetStageDispAngle();

// ---------------------------------------------------------------------------------------------
// 4. Stage streaming and area data
// ---------------------------------------------------------------------------------------------

struct tagEVWORK_CAR;

// The two machines, stepped by Area_Ctrl each frame; their states (18 idle).
void LoadNextStage();
void LoadNextBranch();
int32_t GetStageLoadState();
int32_t GetBranchLoadState();
int32_t AreaIsNowStageLoading();  // 1 when stage streaming is idle (the stage is in place)
int32_t AreaIsNowBranchLoading();  // 1 while branch streaming runs
int32_t AreaIsNowAreaLoading(LoadColiType road);
TAG_stage_name GetLoadedStageNum();
int32_t GetLoadedBranchLevel();
int32_t GetLodOffSetForEveryStage();
float GetStageDispScale();
int32_t CalcStageDispScale();  // 1 while the next stage still grows
void SetScnEfcSwitch();
int32_t GetDispCsLengthNumForEnvMap(const tagEVWORK_CAR* car);
// The unit that picks visibility lists: a running scene's reference, unless it is 65535, else
// GetDispCsLengthNumForEnvMap.
int32_t GetAreaReferenceUnit(const tagEVWORK_CAR* car);
void DispStage(const tagEVWORK_CAR* car, const TAG_model_info* course);
void DispBranch(const tagEVWORK_CAR* car, const TAG_model_info* course);
// Visibility table of slot 0 or 1: loaded (1), its form (0 single, 1 per object, -1 none), and the
// culling list of an object (-1: the single form's) at a course-length unit; null when the unit,
// an offset or the list's end lies outside the table.
int32_t IsAreaTableLoaded(int32_t slot);
int32_t GetAreaTableForm(int32_t slot);
const int32_t* GetAreaTableCullList(int32_t slot, int32_t object, int32_t unit);
int32_t IsAreaInCanRunOthCar(int32_t road);
TAG_stage_name GetComingStageNum();
int16_t GetSkyChangeCsLen();
int8_t GetSkyChangeTime();
void GetCloudType(tagCloudInfo* info, int32_t kind);
void Area_DispEnvMapModel();
void InitLoadAreaTable();
int32_t LoadAreaTable(const char* name, int32_t road);  // 1 while loading, 0 when done
void FreeAreaTable();
int32_t GetStageObjXmtsetNum();
int32_t GetStageEnvmapXmtsetNum();

// ---------------------------------------------------------------------------------------------
// 5. Course objects
// ---------------------------------------------------------------------------------------------

// The object tables, slots, works and the manager are in course/oso.h.

// ---------------------------------------------------------------------------------------------
// 6. Petty autoscenes and the route map
// ---------------------------------------------------------------------------------------------

void StartPettyAutoScene(int32_t n);
void StopPettyAutoScene();
int32_t GetPettyAutoSceneEnable();
int32_t GetPettyAutoSceneList();
int32_t GetPettyAutoSceneCalcFcurv();
int32_t GetPettyAutosceneTireAngle();
int32_t GetPettyAutoSceneDrift();
int32_t GetPettyAutosceneSmokeKind();
// The course-length unit a running scene picks visibility lists by; 65535 none.
int32_t GetPettyAutoSceneAreaReferenceCsLengthNum();
// Branch renditions: the per-frame step (nothing in heart mode) and its load state (18 idle; 1
// grade, 2 free and request, 14 loading, 15 waiting to appear; 1, 2 and 14 hold the stage machine
// before it moves the stage matrix). The step observes the driving first; Area_Init resets it.
void LoadBranchRenditionObject();
// The step's loads alone (grading, freeing and requesting, loading), for a frame that finishes
// loads the car has reached: no observation, no placement, nothing shown. 1 while it waits on a
// load.
int32_t StepBranchRenditionLoad();
void ObserveBranchRendition();
void InitBranchRendition();
// While the player's car stays on the branch road with a rendition chosen and loaded: 1 and the
// chosen row; else 0 and -1.
int32_t AreaIsBranchRenditionPlaying();
int32_t AreaGetBranchRenditionType();
// The branch renditions: the driving observed on the stage (13 words, word n at index n - 1), the
// rendition row for the grade of the stage just driven (-1 none), the tables and the sounds.
int32_t* GetBranchRenditionObservation();
int32_t GetBranchRenditionType();
struct tagBranchRendObject {
  uint32_t flags;  // bit 0 use x, bit 1 at z -690, bit 2 may move by the approach speed, bit 3 marked
  float start;     // start offset
  uint32_t placed;
  float pos[3];    // in the branch's frame
  uint32_t spare[10];
};
static_assert(sizeof(tagBranchRendObject) == 64, "a rendition object record is 64 bytes");
struct tagBranchRend {
  int32_t model_set;
  const char* table;     // none in every row: the objects come from the records
  const char* dynamics;  // null none
  int32_t count;
  int32_t appear;        // course length after which the objects appear
  float speed;           // approach speed
  void (*sound)(long frame);
  void (*sound_off)();
  tagBranchRendObject* objects;
};
constexpr int kBranchRends = 14;
extern tagBranchRend brd_tbl[kBranchRends];
extern const int32_t br_step_tbl[6][7];
void SndReq_DUMMY(long frame);
void SndOff_DUMMY();
void SndReq_BIRD_G(long frame);
void SndReq_BIRD_M(long frame);
void SndReq_FIGH(long frame);
void SndReq_JETL(long frame);
void SndReq_PANZ(long frame);
void SndReq_PEGA(long frame);
void SndReq_PROP(long frame);
void SndReq_UFOO(long frame);
void SndReq_WAIB(long frame);
void SndReq_FRAM(long frame);
void SndReq_HAWK(long frame);
void SndOff_BIRD_G();
void SndOff_PEGA();
void SndOff_UFOO();
int32_t GetBranchRenditionLoadState();
void set_route_data(int32_t course_type, int32_t stop_stage, float stop_rate);
int32_t is_end_route_event();
// The route map's car: 13 path points (x below -9000 absent; segment s runs from point s + 1 to
// s + 2), a turn code per segment boundary (1 fork 0, 2 fork 1, -1 undecided, 0 straight on),
// where it is and the sprite lists it plays.
constexpr int kRouteCarPoints = 13;
struct RouteCar {
  float point[kRouteCarPoints][2] = {};
  int32_t turn[kRouteCarPoints] = {};
  int32_t segment = 0;
  int32_t frame = 0;   // in the segment
  int32_t frames = 40; // a segment
  long car_list = -1;
  uint32_t car_anim = 0;
  long marker_list = -1;
  float x = 0.0f, y = 0.0f;  // the car's map point (y up)
  int32_t loop_start = 0, loop_end = 0;  // the car's current loop
  float loop_rate = 0.0f;
};
const RouteCar& GetRouteCar();
void GetRouteStopData(int32_t* type, int32_t* stage, float* rate);
// The fifteen-level car's last frame for the stop data and the stage-clear flag.
int32_t Route15LastFrame();

// ---------------------------------------------------------------------------------------------
// 7. Behaviours
// ---------------------------------------------------------------------------------------------

// The camera's operations for the rest of the game (course/camera.cpp; the tables and the
// placement steps are in course/camera.h). Null arguments of SetCameraParam leave the field.
void SetCameraParam(const float* eye, const float* look, const float* roll, const float* fov);
void GetCameraPosition(_D3DVECTOR3* out);
int32_t GetEyePosMode();
void Camera_SetDriverViewMode(uint32_t mode);
uint32_t Camera_GetDriverViewMode();
void CheckInOut(void* work);
void Camera_Init(void* work);
void Camera_Ctrl(void* work);
void Camera_Disp(void* work);
void Camera_Dest(void* work);
void Route_Init(void* work);
void Route_Ctrl(void* work);
void Route_Disp(void* work);
void Route_Dest(void* work);
void Route15_Init(void* work);
void Route15_Ctrl(void* work);
void Route15_Disp(void* work);
void Route15_Dest(void* work);
void Autoscene_Init(void* work);
void Autoscene_Ctrl(void* work);
void Autoscene_Disp(void* work);
void Autoscene_Dest(void* work);
void Area_Init(void* work);
void Area_Ctrl(void* work);
void Area_Disp(void* work);
void Area_Dest(void* work);
void AsArea_Disp(void* work);
void AsSky_Init(void* work);
void AsSky_Ctrl(void* work);
void AsSky_Disp(void* work);
void PettyAutoscene_Init(void* work);
void PettyAutoscene_Ctrl(void* work);
void PettyAutoscene_Disp(void* work);
void OsoCommonFunc_Init(void* work);
void OsoCommonFunc_Disp(void* work);
void OsoCommonFunc_Dest(void* work);
void OsoTest_Ctrl(void* work);
void OsoBillboard_Ctrl(void* work);
void OsoDynamics_Init(void* work);
void OsoDynamics_Ctrl(void* work);
void OsoDynamics_Disp(void* work);
void OsoDove_Init(void* work);
void OsoDove_Wait(void* work);
void OsoWing_Init(void* work);
void OsoWing_Ctrl(void* work);
void OsoHAMCommonFunc_Init(void* work);
void OsoHAMDynamics_Init(void* work);
void OsoHAMNtro_Init(void* work);
void OsoFlorMoon_Init(void* work);
void OsoFlorMoon_Ctrl(void* work);
void OsoFlorMoon_Disp(void* work);
void OsoPhysics_Init(void* work);
void OsoWaitPhysics(void* work);
void OsoPhysics_Shadow(void* work);
void OsoHAMPhysics_Init(void* work);
void OsoCoin_Init(void* work);
void OsoWaitCoinHit(void* work);
void OsoRing_Init(void* work);
void OsoWaitRingHit(void* work);
void OsoStar_Init(void* work);
void OsoWaitStarHit(void* work);
void OsoHAMStar_Init(void* work);
void OsoBomb_Init(void* work);
void OsoWaitBombHit(void* work);
void OsoCoin_Ctrl(void* work);
void OsoRing_Ctrl(void* work);
void OsoStar_Ctrl(void* work);
void OsoBomb_Ctrl(void* work);
