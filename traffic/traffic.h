// Traffic and ghosts: ghost recording and playback, traffic data loading, the other cars'
// behaviours and the road-place helpers of the traffic logic.
//
// Sections:
//   1. ghost cars
//   2. traffic data loading
//   3. other cars
//   4. behaviours
#pragma once

#include <cstddef>
#include <cstdint>

#include "car/car_work.h"

struct tagOthcarInfo;
struct CarModelOthcarBodyLod3;
struct CarModelOthcarBodyCmnLv1;
struct CarModelOthcarContLod3;
struct CarModelOthcarContCmn;

struct tagImminentLimitTbl;

// ---------------------------------------------------------------------------------------------
// 1. Ghost cars
// ---------------------------------------------------------------------------------------------

// The ghost record: one stage of one time-attack run, a 52-byte header and a delta-coded stream
// of samples taken every 8 frames. Files hold the first stream_len + 64 bytes, little-endian (the
// layout is the file's; this host is little-endian).
constexpr int kGhostStages = 15;
constexpr uint32_t kGhostStreamMax = 8980;  // a stream that reaches it is invalidated
constexpr uint16_t kGhostVersion = 306;
constexpr uint32_t kGhostRecordSize = 9052;
struct GhostCarStageData {
  char magic[4];            // "QHOT"; anything else means no record
  int32_t lap_time;         // ms
  int32_t goal_time;        // ms, on the last level's record
  uint32_t stream_len;      // bytes
  int32_t last_level_frame; // game frame at which the run entered the last level
  int32_t sector_time[4];   // ms from the stage's start; [3] the lap time (and [2] on the last level)
  uint16_t version;         // 306
  uint16_t crc;             // CalcCRC16 over the 9052 bytes with this field 0xFFFF
  uint8_t car_kind;
  uint8_t ability;
  uint8_t transmission;     // 0 automatic, 1 manual
  char name[4];             // no terminator
  uint8_t stage;            // TAG_stage_name
  uint8_t fork;             // taken after the stage
  uint8_t colour;
  uint8_t whole_run;        // 1 on the fastest whole run of a goal stage
  uint8_t interval;         // frames between samples, 8
  uint8_t stream[9000];
};
static_assert(offsetof(GhostCarStageData, stream) == 52, "ghost header is a 52-byte file record");
static_assert(sizeof(GhostCarStageData) == kGhostRecordSize, "ghost record is 9052 bytes");

// One decoded sample. Angles and steering are 16-bit angle units, crash angles too.
struct GhostCarPlayPosInfo {
  float pos[3];  // local to the sample's road piece
  int16_t pitch, yaw, roll, steer;
  uint8_t brake;
  uint8_t on_course;  // road 0; clear on a branch
  float crash_value;
  float crash_ofs[3];
  int16_t crash_ang[3];
};

// What the recorder takes from the car for one sample (angles already local to the road piece).
struct GhostCarSampleIn {
  float pos[3];
  int16_t pitch, yaw, roll, steer;
  bool on_course, brake;
  bool crash;  // a crash block follows
  float crash_value;
  float crash_ofs[3];
  float crash_ang[3];  // radians
};

// The encoder's memory of what it last wrote.
struct GhostCarEncodeState {
  uint32_t bytes;     // stream bytes written
  float last_pos[3];  // -99999.99 before the first sample
  uint8_t last_byte[4];  // pitch, yaw, roll, steering
};
void GhostCarEncodeReset(GhostCarEncodeState* st);
// Appends one sample to `stream`; answers its length, or 0 (nothing written) when the stream
// would reach `limit` bytes.
int32_t GhostCarEncodeSample(uint8_t* stream, uint32_t limit, GhostCarEncodeState* st, const GhostCarSampleIn& s);
// Decodes the sample at `offset` of a stream of `length` bytes; `previous` null for the first.
// Answers the sample's length, or 0 when it would pass the stream's end (decoding stops there).
int32_t GetPosDataSub(const uint8_t* stream, uint32_t length, uint32_t offset, GhostCarPlayPosInfo* out,
                      const GhostCarPlayPosInfo* previous);

// Per stage level: 0 the new record beats the stored one, 1 it does not, 2 no new record.
struct GhostCarResultWork {
  int32_t result[kGhostStages];
};

// Records being recorded (one per stage level) and stored records by stage and fork.
extern GhostCarStageData ghost_car_rec_data[kGhostStages];
extern GhostCarStageData ghost_car_play_data[kGhostStages][2];

// Files: "<dir>/gc_default_<set>_<ability><transmission>_<stage>_<fork><r>.rec", the player's
// below the board's "/home/disk1/rankingdata", the defaults in "media". Answers `out`.
char* mkGhostFileName(char* out, size_t size, int32_t stage, long ability, signed char transmission,
                      signed char fork, unsigned char is_default);
void LoadGhostCarPlayDataOne(GhostCarStageData* buf, int32_t stage, int32_t ability, int32_t transmission,
                             int32_t fork);
void LoadGhostCarPlayDataFname(GhostCarStageData* buf, const char* path);
// 0, or -1 when the record could not be written (the old file is then left as it was).
int32_t SaveGhostCarData(int32_t stage, signed char fork, GhostCarStageData* rec, long unused);
int32_t CheckGhostCarResult(GhostCarResultWork* out);  // answers the last level
void SaveGhostCarGoalData(const char* name);
void SaveFastestGhostCar(long unused);
int32_t CheckGhostCarResultRenewal(int32_t course_set);
// A stored ghost's sector time (ms) of the stage recorded for `level`; 0 when there is none.
int32_t GetGhostCarSectorTime(int32_t level, int32_t sector, int32_t fork);
// The stored record's name: four characters (unprintable ones as blanks) and a terminator,
// "----" when unnamed, "" when there is no record; cut to `size`.
void GetGhostCarName(int32_t stage, int32_t fork, char* out, size_t size);
int32_t GetGhostCarType(int32_t stage, int32_t fork);   // -1 none
int32_t GetGhostCarColor(int32_t stage, int32_t fork);  // -1 none
int32_t LoadGhostCarData(const char* path);
void ClearGhostCarGoalData();
int32_t GetNowGhostCarGoalTime(int32_t n);
int32_t GetGhostPlCarLapTime();
long ghAbsI(long v);


// Ghost cars. The state of a game's ghosts (constructed at program start).
struct GhostCarPlaySlot {
  GhostCarPlayPosInfo before, now, next;
  uint32_t offset;            // of the next undecoded sample
  GhostCarStageData* rec;     // null: unbound
  int32_t event;
  int32_t ended;
  int32_t whole_run;          // bound as the fastest whole run
  uint32_t frame;             // the whole run's own frame counter
};
struct GhostCarGameInfo {
  GhostCarPlaySlot slot[4];   // slot n drives event 10 + n
  int32_t fastest_slot;       // -1 none
  tagEVWORK_CAR* fastest_car;
  int32_t fastest_state;      // 0 looking, 1 shown, 2 given up
  int32_t rec_on;
  GhostCarEncodeState enc;
  uint32_t rec_frame;         // restarts at each stage end
  uint32_t game_frame;
  int32_t course_set;
  int32_t kind, ability, transmission;
  int32_t fork_seen;          // 2 undecided
  int32_t use_state;
  GhostCarGameInfo();
};
extern GhostCarGameInfo gcar_game_info;
typedef int32_t GhostCarUseState_e;

void GhostCarExecServer();
void InitGhostCar(int32_t kind, int32_t ability, int32_t transmission);
void FinishGhostCar();
void SetUseGhostCarState(GhostCarUseState_e state);
void InitGhostCarInitValTblPtr();
void SetEvGhostCarInitValTbl(int32_t event, int32_t node, int32_t kind, uint8_t colour);
void InitGhostCarGameInfo();
void RecordGhostCar(tagEVWORK_CAR* car);
void RecordGhostCarSub(tagEVWORK_CAR* car, GhostCarStageData* rec, GhostCarGameInfo* state);
void GhostCarPlayManage();
void FastestGcCtrl();
void GhostCarSetPlayData(int32_t event, int32_t slot, int32_t kind, GhostCarStageData* record);
int32_t PlayGhostCar(tagEVWORK_CAR* car, int32_t slot, int32_t frame);
int32_t PlayGhostCarAuto(tagEVWORK_CAR* car, int32_t slot, int32_t frame);
uint32_t GhostCarGetFrameNo(int32_t slot);
int32_t GetGhostCarPlayStat(int32_t slot);  // 0 no record, 1 bound, 2 playing, 3 ended
tagEVWORK_CAR* GetFastestGhostCarWork();
int32_t GetGhostCarFastestStartFlag();
// One frame of a ghost's fade: towards 0.25 while its slot is not playing, else 0.4 when it is less
// than 3 course-length units ahead of the player and 0.8 otherwise.
float GhostTransparencyStep(float now, bool playing, int32_t ahead);
// The car's transparency for drawing (its traffic record's ghost transparency): below 1.0 the car
// is drawn blended.
float GetGhostCar_Transparency(tagEVWORK_CAR* car);

// ---------------------------------------------------------------------------------------------
// 2. Traffic data loading (1 while loading, 0 when done)
// ---------------------------------------------------------------------------------------------

// Traffic tables, keyed by course length: a row covers its key up to the next stored row's key.
constexpr uint16_t kOthcarTblSkip = 0xFFFE;
constexpr uint16_t kOthcarTblEnd = 0xFFFF;

// One row of a relative-velocity table file (speeds in km/h, distances in course lengths; the
// arrays by speed class 0 to 6).
struct tagRelativeVelocityTable {
  uint16_t start_len;
  uint8_t ahead_count;
  uint8_t density_count;
  int16_t far_distance;
  int16_t near_distance;
  int16_t follow_distance;
  int16_t slow_distance;
  int16_t appear_speed;
  int16_t cruise_speed[7];
  int16_t max_speed[7];
  int16_t min_rate[7];  // per cent of the player's speed
  int16_t max_rate[7];
};
static_assert(sizeof(tagRelativeVelocityTable) == 70, "velocity row is a file record");

// One row of a percent table file.
struct tagOthcarPercentTable {
  uint16_t start_len;
  int8_t rival_max;
  int8_t rival_interval;
  int8_t traffic_max;
  int8_t appear_gap;
  int8_t kind_percent[5];
  uint8_t closed_lanes;  // bit n: course lane n takes no new traffic
};
static_assert(sizeof(tagOthcarPercentTable) == 12, "percent row is a file record");

constexpr int kVelocityRows = 29;      // 0 to 27 course rows, 28 the branch row and end marker
constexpr int kPercentCourseRows = 100;
constexpr int kPercentBranchRows = 2;

void InitOthCarCtrlVariables();
void OthcarEditUtilInitInternal(int32_t road);
void InitLoadOthcarPercentTbl(int32_t road);
int32_t LoadOthcarPercentTbl(const char* name, int32_t road);
void InitLoadOthcarRelativeVelocityTbl();
int32_t LoadOthcarRelativeVelocityTbl(const char* name);
void LoadImminentLimitTbl(const char* name, const tagImminentLimitTbl* table);
void SetDefaultRltvVlctyTbl(tagRelativeVelocityTable* row);
// The override row (null clears it): GetVelocityTbl returns it unchanged while it is set.
void SetVelocityTbl(tagRelativeVelocityTable* row);
// Working copies, overwritten by the next call.
tagRelativeVelocityTable* GetVelocityTbl(const OnRoadPlace* place);
tagOthcarPercentTable* GetOthcarPercentTbl(const OnRoadPlace* place);
// The tables as loaded (tests and the sample tree's self-check).
const tagRelativeVelocityTable* GetOthcarVelocityTable();
const tagOthcarPercentTable* GetOthcarPercentTable(int32_t road);
void OthcarEdit_Init(void* work);
void OthcarEdit_Ctrl(void* work);
void OthcarEdit_Disp(void* work);
void OthcarEdit_Dest(void* work);

// Lane paths: per load slot (0 course, 1 branch) 12 lanes of samples, one per course length of the
// road piece, in the piece's own frame.
typedef int32_t OthCarSmpLCT_e;
typedef int32_t OthCarSmpKind_e;  // only kind 0
constexpr uint16_t kOthCar2Marker = 0x4F53;  // "SO"
constexpr int kOthCar2Lanes = 12;
constexpr uint32_t kOthCar2LaneBytes = 8284;
constexpr int kOthCar2MaxSamples = 690;

// A sample as stored in a lane-path file (after the 4-byte head).
struct OthCar2FileSample {
  int16_t x, y, z;  // / 4096 * 1000 units
  int16_t speed;    // / 4096 units a frame
  uint32_t word;
};
static_assert(sizeof(OthCar2FileSample) == 12, "lane sample is a file record");

struct OthCar2SmpData_t {
  float x, y, z;
  float speed;
  uint32_t word;
};

void InitLoadOthCar2Data(int32_t road);
int32_t LoadOthCar2Data(int32_t road, int32_t unique_stage);
int32_t LoadOthCar2DataByRofs(int32_t road, int32_t unique_stage);
int32_t LoadOthCar2DataByRofsInternal(int32_t road, int32_t unique_stage, int32_t kind, int32_t lane);
// 1 and `out` filled; 0 when the lane holds no such sample (`out` still filled when only its speed
// is missing).
int32_t GetOthCar2Data(int32_t road, int32_t kind, int32_t lane, int32_t index, OthCar2SmpData_t* out);
int32_t GetSamplingData(const OnRoadPlace* place, OthCarSmpKind_e kind, _D3DVECTOR3* pos, _D3DVECTOR3* angle,
                        float* speed);
// Samples a lane holds (0 when it holds none).
int32_t GetOthCar2SampleCount(int32_t road, int32_t lane);
int32_t othcar2GetRoadPathID(OthCarSmpLCT_e slot, int8_t lane);
void InitOthCar2();
void OthCar2ExecServer();

// ---------------------------------------------------------------------------------------------
// 3. Other cars
// ---------------------------------------------------------------------------------------------

// The traffic manager (other_manage.cpp). The race referee drives it: InitEnemyManage in its
// Init, EnemyManage in its Ctrl after every car task, CloseEnemyManage in its Dest.
void InitEnemyManage();
void EnemyManage();
void CloseEnemyManage();
// Appearance of new cars on (non-zero) or off; answers the previous setting.
int32_t SetOthcarAppearFlag(long on);
// The horizontal distance of two car events (9 to 32) as this frame's manager measured it;
// 100000 for an event outside them.
float GetCarDist(int32_t a, int32_t b);
// A free traffic event (13 to 32), or 401 when there is none.
int32_t CheckUsableOthCarEvent();
// A traffic car set up from the link data received for its slot.
void SetOthcarWorkForVS(tagEVWORK_CAR* car);

// The manager's state. car_dist is indexed by (event - 9) of both cars; rvcf_list holds the chain
// of cars ahead of the player, nearest first, ended by null; rvlcar_boost_id the two boosted
// rivals' events (-1 none).
constexpr int kOthcarCars = 24;
extern float car_dist[kOthcarCars][kOthcarCars];
extern tagEVWORK_CAR* rvcf_list[kOthcarCars + 1];
extern float narrowest_width;
extern int32_t othcar_lane_timer;
extern int32_t rvlcar_boost_id[2];
extern float othcar_near_velocity_offset;
// The polygon count of a car-model row at a level of detail (0 to 4): the body's, plus the lamps'
// when `lamps` (head lamps on).
int32_t GetOthcarLodPolygons(const tagOthcarInfo* info, int32_t level, bool lamps);
// The budget of other cars' polygons this frame.
int32_t GetOthcarPolygonBudget();
// The manager's steps, in the order EnemyManage runs them.
void CheckNetworkStatus();
void CalcCarDist();
void CountOthcarGain();
void SearchNearestRival();
// Fills `list` with the cars drawn as other cars this frame (at most 24) and answers how many;
// `sum` their polygons.
int32_t CalcLodPart1(tagEVWORK_CAR** list, int32_t* sum);
void CalcLodPart2(tagEVWORK_CAR** list, int32_t n, int32_t sum);
int DispSortZDistCompare(const void* a, const void* b);
int CsLenCompare(const void* a, const void* b);
// Sorts the list by `compare` without ever reading outside it, whatever the comparator answers.
void OthcarSortCars(tagEVWORK_CAR** list, int32_t n, int (*compare)(const void*, const void*));
void SetFbcar();
void CalcNarrowestWidth();

// Appearance and removal (other_appear.cpp).
// A scripted appearance: the car of `model` and `colour` on `lane` when the player reaches
// course length `cslen` of the course road of stage `stage` (unique number), once a race.
struct tagOthcarAppearTable {
  int32_t stage;  // 30 or more ends the table
  int32_t road;
  int16_t cslen;
  int16_t lane;
  int32_t model;
  uint8_t colour;
  uint8_t done;
  uint16_t pad;
};
static_assert(sizeof(tagOthcarAppearTable) == 20, "appearance record keeps its 20 bytes");
constexpr int kOthcarAppearRecords = 160;  // the last the end record
tagOthcarAppearTable* GetAppearTbl();
void InitAppearTbl();

// The appearance state: reset at race start and when the player's road changes between course
// and branch. Counts of the frame: traffic and rivals present.
struct OthcarAppearState {
  int16_t last_len;          // the player's course length at the last appearance
  int32_t next_kind;         // 0 to 4
  uint8_t colour_counter[24];
  uint8_t appear_count[24];  // per model kind
  uint32_t kind4_counter;
  int32_t lane_counter[6];   // appearances per course lane
  int32_t branch_lane;       // 0 to 11
  uint8_t branch_counter;
  int32_t traffic_count;
  int32_t rival_count;
  int32_t vs_wait;           // frames a linked cabinet waits after taking the lead
};
extern OthcarAppearState othcar_appear;
extern int16_t traffic_counter[6];  // the traffic load of each course lane
extern const int32_t othcar_max_tbl_by_road_width[6];
void InitOthcarAppearState();
void OthCarManageForSingle(tagEVWORK_CAR* player);
void OthCarManageForVS(tagEVWORK_CAR* player);
void CloseOthcarEventByDistance(OnRoadPlace* player_place);
void CloseGhostRivalEvent(OnRoadPlace* player_place);
void CloseHeartAttackMode(OnRoadPlace* player_place);
void CloseOthcarEventByVanishReq();
void CloseOthcarEventByDistanceForVS();
void CloseOthcarEventByVanishReqForVS();
int32_t CheckAppearTbl(tagEVWORK_CAR* player);
void CheckAppearOthcar(tagEVWORK_CAR* player, tagOthcarPercentTable* pct);
void CheckAppearRvlcar(tagEVWORK_CAR* player, tagOthcarPercentTable* pct);
void CheckAppearGhostRvlcar(tagEVWORK_CAR* player, tagOthcarPercentTable* pct);
void CheckAppearOthcarForVS();
void CalcTrafficForEveryLane();
int32_t CalcTrafficOnPlace(OnRoadPlace* place, tagOthcarPercentTable* pct);
int32_t GetAppearLane(tagEVWORK_CAR* player, OnRoadPlace* place, signed char kind, tagOthcarPercentTable* pct);
int32_t DecideOthcarAppearKind(tagOthcarPercentTable* pct);
// The quest links and hearts between cars of the heart mode (other_connect.cpp): once a frame in
// the heart mode from the single-cabinet step; the head-up display draws the links.
void ConnectBetweenCars();
void AttachHeart();
void DispConnectBetweenCars();
// A link between two cars: their events (401 a free record), their places raised by 1.0, the
// angles of A minus B, their horizontal distance, the link level and its three parts.
struct tagConnectBetweenCars {
  int32_t car_a;
  int32_t car_b;
  _D3DVECTOR3 pos_a;
  _D3DVECTOR3 pos_b;
  _D3DVECTOR3 angle;
  float dist;
  float level;
  uint8_t kind_level;
  uint8_t dist_level;
  uint8_t position_level;
  uint8_t pad;
};
static_assert(sizeof(tagConnectBetweenCars) == 56, "a link record keeps its 56 bytes");
constexpr int kConnectRecords = 10;
// Two hearts carried by a car: its event (401 a free record), the hearts in the car's frame and in
// the world, whether each is still there (the quest clears them) and a frame counter.
struct tagAttachHeart {
  int32_t event;
  _D3DVECTOR3 local[2];
  _D3DVECTOR3 world[2];
  int32_t present[2];
  uint16_t frames;
  uint8_t unused[30];
};
static_assert(sizeof(tagAttachHeart) == 92, "an attached-heart record keeps its 92 bytes");
constexpr int kAttachHeartRecords = 32;
// Breaks link n (0 to 9; others do nothing): neither car is linked again.
void DisonnectBetweenCars(unsigned char n);
tagConnectBetweenCars* GetCbcTableAdr();
tagAttachHeart* GetQuestAttachHeartTbl();
void InitAttachHeart();
// The connection table free, the heart turn 0 (the race start).
void InitConnectBetweenCars();
// A free attached-heart record counted in use, or null when all 32 are in use.
tagAttachHeart* get_attach_heart_work();
int32_t GetCbcDistLevel(float d);
int32_t GetCbcPositionLevel(tagEVWORK_CAR* player, _D3DVECTOR3* angle);

// Road measures. How far a is ahead of b in course length (negative behind; +-100000 when they
// are too far apart to say); how far car a is ahead of car b along a's heading; the lanes a car
// may use (answers the two-way polygon number).
int32_t CheckNextPlace(OnRoadPlace* place, int32_t n);
int32_t othcarCalcCsLenDiff(const OnRoadPlace* a, const OnRoadPlace* b);
float getCarDistance(const tagEVWORK_CAR* a, const tagEVWORK_CAR* b);
int32_t getLaneMinMax(const tagEVWORK_CAR* car, signed char* min, signed char* max);

// Setting up a car: the work of a newly opened car event (the appearance steps and the quest
// cars call it before the event opens). `angle` in radians (x pitch, y yaw, z roll), `speed` in
// units a frame.
typedef int32_t OthcarModelKind;  // 0 to 9 the player-car models (rivals), 10 to 23 traffic
void SetOthcarWork(tagEVWORK_CAR* car, int32_t ev, OthcarModelKind model, signed char colour, _D3DVECTOR3 pos,
                   _D3DVECTOR3 angle, float speed, OnRoadPlace* place, signed char path_set, unsigned short total_len);

// Movement along the lane paths, run inside the cars' Ctrl.
void othcarInitializeCommonWork(tagEVWORK_CAR* car);
void OthcarThink(tagEVWORK_CAR* car);
void OthcarCheckRid(tagEVWORK_CAR* car);
void OthcarGetCarAction(tagEVWORK_CAR* car);
// 1 when the car was moved (or a ghost rival off the player's road was left standing), 0 when its
// lane path ends.
int32_t OthcarMove(tagEVWORK_CAR* car);
int32_t OthcarMoveSearchNextTarget(tagEVWORK_CAR* car, OnRoadPlace* place, OthCar2SmpData_t* target,
                                   OthCar2SmpData_t* ahead);
void OthcarMoveUpdatePosition(tagEVWORK_CAR* car, OthCar2SmpData_t* target, OthCar2SmpData_t* ahead);
void OthcarMoveAfter(tagEVWORK_CAR* car, OnRoadPlace* place);
void OthcarCalcLaneChangeOffset(tagEVWORK_CAR* car, float offset, OnRoadPlace* place, _D3DVECTOR3* point);
int32_t OthcarCalcDriftStep(tagEVWORK_CAR* car, tagOthCarCtrlInfo* ai);
void OthcarGetDriftCenter(tagEVWORK_CAR* car);
// The curve radius of the road ahead, refreshed every fifth call (the player car's control calls
// it too).
void othcarGetR(tagEVWORK_CAR* car);
// The signed radius of the circle through a, b and c (x and z): +-100000 on a straight.
float othcarCalcR(_D3DVECTOR3* a, _D3DVECTOR3* b, _D3DVECTOR3* c);
// 1 when the three wheel points found ground (height, pitch and roll set), else 0.
int32_t OthcarCalcHeightAt3points(tagEVWORK_CAR* car);
// Pitch and roll from the ground under the car at `place`: the three-point fit where it applies,
// else the ground polygon's normal; unchanged where neither finds ground.
void OthcarGroundPitchRoll(tagEVWORK_CAR* car, OnRoadPlace* place);
void CtrlOthCarSteering(tagEVWORK_CAR* car);
void CheckCameraCollision(tagEVWORK_CAR* car);
void CalcOfsLeftLane(tagEVWORK_CAR* car);
// A lane of a six-lane count (1 to 6) on a road of `lanes` lanes; -1 for a count outside 1 to 6.
int32_t othcarConvertNowLane2RealLane(long lanes, long lane);

// Speed rules (othcar_speed.cpp). A rule asks for a target speed (units a frame) and how hard to
// reach it; othcarCtrlSpeed moves the car's speed one frame towards it with its class's
// accelerations, `rate` scaling the step. Distances d are course-length differences of the car
// ahead of the player (othcarCalcCsLenDiff).
struct SpdCtrl {
  uint8_t urgent;  // the strong acceleration or deceleration
  uint8_t gentle;  // never the strong deceleration
  float target;
};
struct OtherSpec;
void OthcarCalcPralixSpeed(tagEVWORK_CAR* car, tagOthcarPercentTable* pct, tagRelativeVelocityTable* vel);
void OthcarCalcHamRivalSpeed(tagEVWORK_CAR* car, tagOthcarPercentTable* pct, tagRelativeVelocityTable* vel);
void OthcarGetObakeAction(tagEVWORK_CAR* car, tagOthcarPercentTable* pct, tagRelativeVelocityTable* vel);
void othcarCtrlSpeed(tagEVWORK_CAR* car, SpdCtrl* ctrl, float rate, const OtherSpec* spec);
// The highest speed a car near the player may run: up to max_rate per cent of the player's speed
// close ahead in its lane, down to min_rate per cent far or aside, never below its cruise speed.
float getMaxSpeed(tagEVWORK_CAR* car, tagEVWORK_CAR* player, long d, tagRelativeVelocityTable* vel);
void ctrlFarAreaSpd(tagEVWORK_CAR* car, long d, tagRelativeVelocityTable* vel, SpdCtrl* req);
int32_t ctrlDensity(tagEVWORK_CAR* car, tagRelativeVelocityTable* vel, long d, SpdCtrl* req);
int32_t OthcarCtrlDistance(tagEVWORK_CAR* car, long d, tagOthcarPercentTable* pct, tagRelativeVelocityTable* vel,
                           SpdCtrl* req);
void ctrlDistance(tagEVWORK_CAR* car, tagEVWORK_CAR* other, long d, tagOthcarPercentTable* pct,
                  tagRelativeVelocityTable* vel, SpdCtrl* req);
// A car behind to react to, or null.
tagEVWORK_CAR* searchNearestOthcar(tagEVWORK_CAR* car, long d, tagRelativeVelocityTable* vel);
tagEVWORK_CAR* searchAlternateOthcar(tagEVWORK_CAR* car, long d, tagRelativeVelocityTable* vel);
// Of the running cabinets' own player cars (events 9 to 12) the one furthest back; event 9's car
// when there is none.
tagEVWORK_CAR* getLastPlayer();
// The heart-mode rival's speed grade 0 to 2 (2 the slowest, and outside the rival quest).
int32_t GetHamRivalSpd(const tagEVWORK_CAR* car);
void OthcarDecideSpeedByDist(tagEVWORK_CAR* car, tagRelativeVelocityTable* vel, float* target);

// Lane rules (othcar_lane.cpp). A lane change runs for up to 180 frames; the lane index moves at
// its end. Lanes outside the road count as closed.
void OthcarClacLane(tagEVWORK_CAR* car, tagOthcarPercentTable* pct, tagRelativeVelocityTable* vel);
void OthcarThinkLane(tagEVWORK_CAR* car, tagOthcarPercentTable* pct, tagRelativeVelocityTable* vel);
void OthcarChangeLane(tagEVWORK_CAR* car, tagOthcarPercentTable* pct, tagRelativeVelocityTable* vel);
void OthcarCrushLaneChange(tagEVWORK_CAR* car);
int32_t OthcarAvoidCollision(tagEVWORK_CAR* car);
void OthcarAvoidPlayer(tagEVWORK_CAR* car, tagEVWORK_CAR* player, tagRelativeVelocityTable* vel);
int32_t IsLanechgDistanceOk(tagEVWORK_CAR* car, signed char lane, tagOthcarPercentTable* pct,
                            tagRelativeVelocityTable* vel);
int32_t IsLanechgPlayerOk(tagEVWORK_CAR* car, signed char lane, tagRelativeVelocityTable* vel);
int32_t getNearOkLane(tagEVWORK_CAR* car, tagOthcarPercentTable* pct, signed char min, signed char max);
// -1 when the lanes right of `lane` carry more traffic than those left of it, else +1.
int32_t getLowdensitySide(signed char lane);
int32_t getGiveLane(tagEVWORK_CAR* car, tagEVWORK_CAR* other, signed char min, signed char max);
// 1 when it handled the give-way (a change may or may not have started), 0 when no lane suits.
int32_t giveway(tagEVWORK_CAR* car, tagEVWORK_CAR* other, tagOthcarPercentTable* pct, tagRelativeVelocityTable* vel);
void OthcarHamRivalLane(tagEVWORK_CAR* car, tagEVWORK_CAR* player, tagRelativeVelocityTable* vel, long d,
                        signed char min, signed char max, OnRoadPlace* wish);
// Whether `lane` of `car`'s road is closed to traffic (a lane outside the road always is).
bool OthcarLaneClosed(const tagEVWORK_CAR* car, const tagOthcarPercentTable* pct, int32_t lane);

// ---------------------------------------------------------------------------------------------
// 4. Behaviours
// ---------------------------------------------------------------------------------------------

// Per speed class: reference km/h, then gentle acceleration and deceleration, strong
// acceleration and deceleration (units a frame per frame).
struct OtherSpec {
  float ref_kmh;
  float acc, dec;
  float strong_acc, strong_dec;
};
constexpr int kOthcarSpeedClasses = 7;
extern const OtherSpec othcar_decide_speed_by_kind_tbl[kOthcarSpeedClasses];
// The heart-mode rival by its speed grade 0 to 2: the normal rows and those of the slow rival.
extern const OtherSpec rival_decide_speed_tbl[3];
extern const OtherSpec slowrival_decide_speed_tbl[3];
// (curve radius, km/h) pairs: the heart-mode rival's speed on bends.
extern const float othcar_decide_speed_by_curve_r_tbl[6][2];
// (low, high) course lengths from the quest's start line, per quest rival index.
extern const uint16_t ham_rival_spd_by_len[16][2];

// The crash-motion kind (16 to 19) of a traffic car that `hitter` ran into, and its reaction.
int32_t OthCarGetBumpedMotion(tagEVWORK_CAR* hitter, tagEVWORK_CAR* car);
void OthCarLaneChange(tagEVWORK_CAR* hitter, tagEVWORK_CAR* car);
void OthCarLaneChangeComm(tagEVWORK_CAR* hitter, tagEVWORK_CAR* car, long kind);
// Moves a truck's trailer on its 12-unit tow bar.
void OthcarTrailerControl(tagEVWORK_CAR* car);
void Othcar_SetVelocityNearOffset(float v);
void RecordOthCar2(tagEVWORK_CAR* car);

void GameOthCar_Init(void* work);
void GameOthCar_Ctrl(void* work);
// The other cars' drawing (othcar_disp.cpp): Disp in scene pass 4 (6 while the camera is inside
// the car), Shadow in pass 1; the flat projected shadow no behaviour uses.
void GameOthCar_Disp(void* work);
void GameOthCar_Shadow(void* work);
void GameOthCar_PeraShadow(void* work);
void DispOthcar(tagEVWORK_CAR* car);
void DispOthcarLod1(tagEVWORK_CAR* car);
void DispOthcarLod2(tagEVWORK_CAR* car);
void DispOthcarLod345Sub(tagEVWORK_CAR* car, const CarModelOthcarBodyLod3* body, const CarModelOthcarContLod3* trailer);
void DispOthcarBodyLight(tagEVWORK_CAR* car, const CarModelOthcarBodyLod3* body);
void DispOthcarBodyTires(tagEVWORK_CAR* car, const CarModelOthcarBodyCmnLv1* body);
void DispOthcarBodyWinker(tagEVWORK_CAR* car, const CarModelOthcarBodyLod3* body);
void DispOthcarBodyDriver(tagEVWORK_CAR* car, const CarModelOthcarBodyLod3* body);
void DispOthcarBodyNavi(tagEVWORK_CAR* car, const CarModelOthcarBodyLod3* body);
void DispOthcarContainerLight(tagEVWORK_CAR* car, const CarModelOthcarContLod3* trailer);
void DispOthcarContainerTires(tagEVWORK_CAR* car, const CarModelOthcarContCmn* trailer);
void DispOthcarContainerWinker(tagEVWORK_CAR* car, const CarModelOthcarContLod3* trailer);
void OthcarShadow(tagEVWORK_CAR* car);
// Per model kind (0 to 23) the texture-change list in the draw queue's form (rows {texture,
// replacement for colour 1, 2, ...} ended by a null row; colour 0 keeps the model's textures) and
// how many colours it holds; null and 0 outside the kinds. A colour past a kind's list draws as
// colour 0.
extern const uint32_t* const* const othcar_texture_change_table[24];
const uint32_t* const* GetOthcarTexChgTbl(int32_t kind);
int32_t GetOthcarTexChgRecords(int32_t kind);
void GameOthCar_Dest(void* work);
void GameRvlCar_Init(void* work);
void GameGhostRvlCar_Init(void* work);
void GameGhostCar_Init(void* work);
void GameGhostCar_Ctrl(void* work);
// A player's car driven by the record of play slot 0 (no behaviour uses it).
void GameGhostPlCar_Ctrl(void* work);
void LinkOthCar_Init(void* work);
void LinkOthCar_Ctrl(void* work);
void SelPlCar_Ctrl(void* work);
void AdvPlCar_Ctrl(void* work);
// The player's car while a scripted scene runs (installed by the scene as the car's Ctrl).
void PasPlCar_Ctrl(void* work);
