// Characters: the character works of slots 362 to 382, motion files, skeletons, and the race
// voice lines.
//
// Sections:
//   1. character works
//   2. motion system and data tables
//   3. behaviours
#pragma once

#include <cstdint>

#include "chara/zr4m.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/reloc.h"
#include "render/dx_math.h"

// ---------------------------------------------------------------------------------------------
// 1. Character works
// ---------------------------------------------------------------------------------------------

// flags bits.
enum : uint32_t {
  kRobOnScreen = 1u << 2,
  kRobScreenClip = 1u << 3,  // robSetScreenClip: off-screen characters are not drawn
  kRobVisible = 1u << 15,
  kRobHeld = 1u << 16,        // Rob_Ctrl does nothing
  kRobFirstFrame = 1u << 17,  // cleared by the first control step
  kRobNewFlags = kRobOnScreen | kRobScreenClip | kRobVisible | kRobFirstFrame,
};

// multi_step values.
enum : uint32_t { kRobMultiStart = 0, kRobMultiLoop = 1, kRobMultiEnd = 2 };

struct tagEVWORK_CAR;

typedef int32_t CharType;         // a character index: 0 the driver, 1 the heroine, 2 the flag man
typedef int32_t QuestMultiMotID;  // a heart-mode multi-motion

struct tagEvWorkRobot {
  uint32_t index;  // its place among slots 362 to 382
  uint32_t flags;
  int32_t chara;        // the character set
  _D3DMATRIX base_mat;  // the skeleton's frame in the world
  _D3DVECTOR3 pos;      // base_mat's translation this frame
  _D3DVECTOR3 old_pos;  // and last frame
  int32_t req_mot;      // requested single motion, -1 none (-2 while the driver plays it)
  int32_t cur_req_mot;  // the single request the heroine last started, -1 none
  int32_t req_multi;    // requested multi-motion, -1 none
  int32_t cur_multi;    // the multi-motion the heroine last started, -1 none
  uint32_t multi_step;
  uint32_t multi_on;    // 1 while the quest keeps the multi-motion going
  int32_t voice_wait;   // frames until the heroine may queue another voice
  uint8_t voice_sel;
  uint8_t voice_sel2;
};

constexpr int kRobWorks = 21;
extern tagEvWorkRobot evwork_rob[kRobWorks];

// The set-up every character behaviour's Init runs (index from the slot, a fresh work).
void Rob_Init(void* work);
// Binds the character to set `set`: its player to the set's skeleton, its display and its strands.
int32_t robSetChara(tagEvWorkRobot* robot, signed char set);
// The current matrix when m is null.
void robSetBaseMatrix(tagEvWorkRobot* robot, const _D3DMATRIX* m);
void robSetScreenClip(tagEvWorkRobot* robot, long on);
// World position of a bone; *out untouched when the bone is out of range or nothing is bound.
void robGetBonePos(_D3DVECTOR3* out, const tagEvWorkRobot* robot, int32_t bone);
// Moves the character of slot `slot` between the two variants of its set.
void robSwitchChrset(long slot, long on);
// Skeleton kind of a character set in "media/bone.bin".
int32_t RobSkeletonKind(int32_t set);
// The heart system's requests, by character index.
void SetRobMotion(CharType ch, long id);
void SetRobMotionMulti(CharType ch, QuestMultiMotID id);
void SetRobMotionMultiEnd(CharType ch);
int32_t IsRobMotionEnd(CharType ch);
// A 10-frame blend into frame 0 of motion id, then `loops` passes.
void SetMotionSpecificParam(const tagEvWorkRobot* robot, long id, long loops);

// Motions during which the characters' hands are fists.
constexpr int kHandGuPaMotions = 34;
extern const uint32_t hand_gu_pa_table[kHandGuPaMotions];
bool IsHandGuMotion(uint32_t id);
// Fists while the character's current motion is one of hand_gu_pa_table, open hands otherwise.
void SetHandByMotion(tagEvWorkRobot* robot);
// The characters' draw callbacks: light 0 of scene environment 2 scaled by the player car's light
// factor around the draw.
void RobDispLit(tagEvWorkRobot* robot);
// Starts motion `id` on the character's player: a blend of `blend` frames into frame `start` (an
// immediate switch below 1 frame), then `loops` passes. A motion whose file is not loaded is
// refused: the current motion goes on, one line names the motion the first time it is refused,
// and 0 is answered.
int32_t RobChangeMotion(tagEvWorkRobot* robot, uint32_t id, float start, float blend, uint32_t loops);
// Forgets which refusals were already reported (each race reports its own).
void RobForgetRefusedMotions();

// The race and attract driver (slot 362). States: 8 waiting for the start, 1 wheel, 2 arm to the
// door, 4 door-rest steering, 5 arm back, 6 spin, 7 crash, 9 goal, 10 time up, 12 new record,
// 13 branch rendition.
enum : uint32_t {
  kDriverWheel = 1,
  kDriverToDoor = 2,
  kDriverDoorRest = 4,
  kDriverArmBack = 5,
  kDriverSpin = 6,
  kDriverCrash = 7,
  kDriverWaitStart = 8,
  kDriverGoal = 9,
  kDriverTimeUp = 10,
  kDriverNewRecord = 12,
  kDriverRendition = 13,
};
// Motions of one part of the goal: first, loop, last (-1 none).
struct DriverGoalTriple {
  int32_t first, loop, last;
};
// The goal's two parts (null: the part is left out).
struct DriverGoalPair {
  const DriverGoalTriple* part[2];
};
struct DRIVER_WORK {
  uint32_t state;
  int16_t center;        // frames with the wheel near centre
  uint32_t goal_step;
  int32_t goal_timer;
  const DriverGoalPair* goal;
  uint32_t bra_shown;    // a branch rendition was shown on this branch
  uint32_t wait_refused; // the motion the state waits for was refused: it counts as ended
  uint32_t goal_looping; // the goal part's loop motion runs
};
extern DRIVER_WORK driver_work;
// List positions shared by driver and heroine (only the heroine advances them).
struct COMMON_WORK {
  int8_t crush;
  int8_t spin;
};
extern COMMON_WORK common_work;

constexpr int kDriverCarModels = 10;
extern const int32_t driver_handle_mot_list[kDriverCarModels];
extern const int32_t driver_handle_mot_list_ADV[kDriverCarModels];
extern const int32_t driver_hijikake_mot_list[kDriverCarModels][4];
extern const int32_t driver_crush_mot_listG[4];
extern const int32_t driver_crush_mot_listL[4];
extern const int32_t driver_spin_mot_listG[4];
extern const int32_t driver_spin_mot_listL[4];
extern const int32_t driver_sct_new_rec_mot_list[3];
extern const int32_t driver_bra_rend_mot_listA[kDriverCarModels];
extern const int32_t driver_bra_rend_mot_listB[kDriverCarModels];
extern const int32_t driver_timeup_mot_list[8];
extern const int32_t driver_timeup_mot_list_roof[8];
extern const int32_t driver_goal_mot_list[kDriverCarModels];
extern const int32_t driver_goal_mot_car_type[kDriverCarModels];
extern const DriverGoalPair driver_goal_mot_COMMON[4];
extern const DriverGoalPair driver_goal_mot_PRIN[4];
extern const DriverGoalPair driver_goal_mot_NEWY[4];
// The wheel motion's frame for a steering value: 0 full left, 84 centred, 168 full right.
float DriverSteerFrame(int32_t steering);
// Car models 2, 3, 5, 8 and 9 have a roof: other lists and no arm on the door.
bool DriverRoofModel(int32_t model);

// Shared by the race characters: the seat frame of the player's car (seat 0 the driver, 1 the
// passenger) as base matrix, whether the referee (slot 360) runs, and the car's model index (one
// outside 0 to 9 takes model 0's entries).
void RobSeatMatrix(tagEvWorkRobot* robot, const tagEVWORK_CAR& car, long seat);
bool RobRefereeRuns();
int32_t RobCarModel(const tagEVWORK_CAR& car);

// The heroine in the passenger seat (slot 363). States: 10 set-up, 0 idle, 1 idle fidget, 2 pass,
// 3 passed, 4 contact, 5 drift, 6 spin, 7 crash, 8 hit, 9 request, 11 goal, 12 time up, 13 fork
// or five objects, 14 off-road, 15 checkpoint, 16 branch rendition.
enum : uint32_t {
  kHeroineIdle = 0,
  kHeroineFidget = 1,
  kHeroinePass = 2,
  kHeroinePassed = 3,
  kHeroineContact = 4,
  kHeroineDrift = 5,
  kHeroineSpin = 6,
  kHeroineCrash = 7,
  kHeroineHit = 8,
  kHeroineRequest = 9,
  kHeroineSetUp = 10,
  kHeroineGoal = 11,
  kHeroineTimeUp = 12,
  kHeroineFork = 13,
  kHeroineOffRoad = 14,
  kHeroineCheckpoint = 15,
  kHeroineRendition = 16,
};
struct HEROINE_WORK {
  uint32_t state;
  int16_t idle;  // frames idle
  int8_t idle_pos, pass_pos, passed_pos, drift_pos;
  uint32_t step;         // of the goal or the checkpoint
  int32_t goal_timer;
  const int32_t* goal;   // the goal's triple: first, loop, last
  uint32_t five_objects; // five hit objects were counted on this branch
  uint32_t bra_shown;    // a branch rendition was shown on this branch
  uint32_t wait_refused; // the motion the state waits for was refused: it counts as ended
  uint32_t goal_looping; // the goal's loop motion runs
};
extern HEROINE_WORK heroine_work;
// A list of motions and its length.
struct HeroineMotRow {
  const int32_t* list;
  int32_t count;
};
// Rows 1 idle, 2 pass, 3 passed, 4 collision, 5 drift, 6 spin, 7 crash (row 0 unused).
enum : int { kHeroineRowIdle = 1, kHeroineRowPass, kHeroineRowPassed, kHeroineRowCollision, kHeroineRowDrift,
             kHeroineRowSpin, kHeroineRowCrash, kHeroineRows };
extern const HeroineMotRow heroine_mot_list_tableG[kHeroineRows];
extern const HeroineMotRow heroine_mot_list_tableG_roof[kHeroineRows];
extern const HeroineMotRow heroine_mot_list_tableL[kHeroineRows];
extern const HeroineMotRow heroine_mot_list_tableL_roof[kHeroineRows];
extern const int32_t heroine_pass_large_mot_list[2];
constexpr int kQuestMultiMotions = 6;
extern const int32_t heroine_quest_mot_tbl[kQuestMultiMotions][3];
constexpr int kHeroineCheckpointLevels = 15;
extern const int32_t heroine_checkpoint_mot_list[kHeroineCheckpointLevels][3];  // -1: none
constexpr int kBranchRenditionTypes = 14;
extern const int32_t heroine_bra_rend_mot_listG[kBranchRenditionTypes];
extern const int32_t heroine_bra_rend_mot_listL[kBranchRenditionTypes];
extern const int32_t heroine_timeup_mot_list[8];
extern const int32_t heroine_timeup_mot_list2[8];  // car models 3, 5 and 9
constexpr int kHeartRanks = 8;
extern const int32_t heroine_goal_motL[kHeartRanks][3];
extern const int32_t heroine_goal_motL_roof[3];
extern const int32_t heroine_adv_mot_list[2];
// The heroine's goal triple for a heart-mode total rank; a rank outside 0 to 7 (-1 when the heart
// system has none) takes that of ranks 0 to 2.
const int32_t* HeroineGoalTriple(int32_t rank, bool roof);
// The checkpoint triple of a stage level; null for level 0 and for a level outside 0 to 14.
const int32_t* HeroineCheckpointTriple(int32_t level);
// Running branch objects (slots 283 to 308) that are doves (object kind 4) which have taken off.
int32_t CountHitBranchObjects();

// The heroine's race voice lines. Reaction cries go straight to the effect queue; comment lines
// go through a ring of eight that plays one line at a time and holds it for its hold frames.
extern const uint32_t heroine_hit_voice_listG[3];
extern const uint32_t heroine_hit_voice_listL[3];
extern const uint32_t heroine_spin_voice_listG[4];
extern const uint32_t heroine_spin_voice_listL[4];
extern const uint32_t heroine_crush_voice_listG[2];
extern const uint32_t heroine_crush_voice_listL[2];
extern const uint32_t heroine_voice_tbl[4];
extern const uint32_t collied_voice[5];
// A comment line: priority -1 ends a table.
struct SpVoEntryBuf {
  uint32_t code;
  uint32_t hold;  // frames
  int16_t priority;
  int32_t match;  // what the table matches it by
};
// An off-road count row: an exact count (entry's match, -1 none) or a range (-1: no bound).
struct SpVoRoadRow {
  SpVoEntryBuf entry;
  int32_t min, max;
};
extern const SpVoEntryBuf sp_vo_extend[5];     // match: stage level
extern const SpVoRoadRow sp_vo_road[9];        // match: exact off-road count
extern const SpVoEntryBuf sp_vo_road_time[3];  // match: frames off the road
// One line of the ring: 1 queued, 2 playing.
struct SpVoPlay {
  uint32_t code;
  int32_t hold;
  int16_t priority;
  uint8_t state;
};
constexpr int kSpVoRing = 8;
struct SpVoState {
  SpVoPlay ring[kSpVoRing];
  int32_t write, read;
  const SpVoEntryBuf* rand_buf[8];  // sp_rand_buf
  int32_t rand_count;
  uint32_t extend_check;
  int32_t green_out_cnt;
  uint32_t road_out_check, road_out_time, road_out_time_check, road_out_play_once;
  uint32_t road_out_time_six, road_out_time_ten;
};
extern SpVoState sp_vo;
// The off-road bits of the ground attribute word.
constexpr uint32_t kGroundOffRoad = 0x010F407Cu;
void sp_voice_reset();
void sp_entry_voice(const SpVoEntryBuf* e);
void sp_request_voice();
void check_extend_time(const tagEVWORK_CAR* car);
void check_green_out();
void check_road_out_timr();
void sp_update_info(const tagEVWORK_CAR* car);
// The comment-line steps of one frame, in order, unless the countdown has 61 or more frames left
// or the goal of the last stage level was reached.
void sp_voice_frame(const tagEVWORK_CAR* car);

// The flag man (slot 364): his course set's entries, his place and how far his list has gone.
constexpr int kFlagManCourseSets = 5;
struct FLAGMAN_WORK {
  int32_t course_set;  // the entries in use (0 to 4)
  uint32_t runaway;    // he ran away: the run-away motion stays
  int32_t counter;     // the next motion of his list
  _D3DVECTOR3 pos;
  _D3DVECTOR3 ang;
};
extern FLAGMAN_WORK flagman_work;
extern const int32_t flagman_chrset_tbl[kFlagManCourseSets];
extern const int32_t flagman_hand_bone_tbl[kFlagManCourseSets];
extern const int32_t flagman_hatafuri_mot_list_tbl[kFlagManCourseSets];
extern const int32_t flagman_mot_list_tbl[kFlagManCourseSets][6];
extern const int32_t flagman_runaway_mot_list_tbl[2][kFlagManCourseSets];
extern const _D3DVECTOR3 flagman_init_pos_tbl[kFlagManCourseSets];
extern const _D3DVECTOR3 flagman_normal_pos_tbl[kFlagManCourseSets];
extern const _D3DVECTOR3 flagman_ang_tbl[kFlagManCourseSets];
constexpr float flagman_far_clip_length = 40.0f;
constexpr float flagman_runaway_dist = 13.0f;
constexpr float flagman_runaway_width = 1.2f;
// 1 when one of the cars of slots 9 to 12 comes at him: nearer than the run-away distance and
// heading for him within the cone his width makes.
int32_t check_flagman_runaway();

// ---------------------------------------------------------------------------------------------
// 2. Motion system and data tables
// ---------------------------------------------------------------------------------------------

// Files: "media/chrset.bin" (character sets, one character file each), "media/bone.bin" (bone
// sets by skeleton kind, read in place by the motion library) and "media/motdata_table.bin" (the
// motion files and their motion names) are loaded at start-up and kept. Motion files ("data/" and
// the lower-cased name) are loaded on request, one loader step a frame. Every table is checked
// against its size once, at load: a file that fails is named with the reason and left unusable.
constexpr int kChrsetMax = 64;
constexpr int kMotFileMax = 63;
constexpr int kMotSlots = 256;
constexpr int kSkeletonKinds = 6;
constexpr int kRobPathMax = 256;
constexpr int kSkinPartBonesMax = 4;
constexpr uint32_t kOsageStrandsMax = 16;

struct TAGosg_root {
  uint32_t bone;
  uint32_t coli_start;  // first entry of the strand in the collision index list
  uint32_t joint_num;
  float pos[3];
  float rot[3];
};
static_assert(sizeof(TAGosg_root) == 36, "strand root is a file record");

struct TAGosg_joint {
  uint8_t unused0[4];
  float length;
};
static_assert(sizeof(TAGosg_joint) == 8, "strand joint is a file record");

// Swing record of a character file.
struct TAGosg_header {
  uint32_t strand_num;
  uint8_t unused4[4];
  RelOff<TAGosg_root> root;
  RelOff<TAGosg_joint> joint;
  RelOff<uint32_t> coli_index;
};
static_assert(sizeof(TAGosg_header) == 20, "swing record is a file record");

// A rigid part rides on one bone; bytes 4 to 7 are its model id once loaded.
struct ST_RobRigidPart {
  uint16_t bone;  // bit 15: a strand matrix number
  uint8_t unused2[2];
  uint16_t object;
  uint16_t model_set;
};
static_assert(sizeof(ST_RobRigidPart) == 8, "rigid part is a file record");

struct ST_RobSkinPart {
  uint8_t unused0[2];
  int16_t bone_num;  // at most four
  int16_t bone[6];
  uint16_t object;
  uint16_t model_set;
};
static_assert(sizeof(ST_RobSkinPart) == 20, "skinned part is a file record");

// Character file header.
struct ST_Rd_chara_tbl {
  uint8_t unused0[2];
  int16_t rigid_num;
  int16_t skin_num;
  int16_t bone_ref_num;
  RelOff<ST_RobRigidPart> rigid;
  RelOff<ST_RobSkinPart> skin;
  RelOff<int16_t> bone_ref;
  RelOff<uint8_t> unused20;
  RelOff<_D3DMATRIX> inv_bind;  // one per bone reference, in that order
  RelOff<TAGosg_header> osage;
};
static_assert(sizeof(ST_Rd_chara_tbl) == 32, "character file header is a file record");

// One record of "media/chrset.bin"; the record number is the character set.
struct ST_ChrsetRecord {
  RelOff<char> name;
  uint32_t unused4;
  uint32_t model_set;
  RelOff<uint8_t> end;  // 0 ends the table
};
static_assert(sizeof(ST_ChrsetRecord) == 16, "character-set record is a file record");

// One record of "media/motdata_table.bin"; the record number is the motion file.
struct ST_MotTableRecord {
  RelOff<char> name;
  RelOff<RelOff<char>> names;  // motion names by name number, or none
  uint32_t name_num;
  uint32_t unused12;
};
static_assert(sizeof(ST_MotTableRecord) == 16, "motion-table record is a file record");

// Motion-file request slot steps.
enum : int32_t {
  kMotStepRequested = 0,
  kMotStepLoading = 1,
  kMotStepIdle = 3,
};

struct MOT_DATA_INFO {
  void** handle;         // the loaded block
  int32_t step;
  TAG_fld_node* req;     // the loader's request while loading
  uint32_t req_number;   // its request number (a mode's end may cancel it under us)
  hmmHeapType heap;
  char path[kRobPathMax];  // the loader reads the name until the request closes
};

extern ST_ChrsetRecord* chrset_info;
extern void** chrset_info_handle;
extern ST_Rd_chara_tbl* rd_chara_tbl[kChrsetMax];
extern void** rd_chara_tbl_handle[kChrsetMax];
extern int32_t chrset_num;
extern ST_BoneData* bonedata;
extern void** bonedata_handle;
extern ST_MotTableRecord* mot_file_table;
extern void** mot_file_table_handle;
extern int32_t mot_file_num;
extern char* mot_data[kMotFileMax];
extern uint32_t mot_data_size[kMotFileMax];
extern MOT_DATA_INFO mot_data_info[kMotSlots];

void MakeRobDataTable2();
// Checks a character file against its size, relocates it and gives its parts the model set;
// null when it loaded, else why it is refused (the file is then left unusable).
const char* add_offset_chara_tbl(ST_Rd_chara_tbl* tbl, uint32_t size, int32_t model_set);
int32_t get_load_heroine_chrset();
int32_t GetCharXmtset(int32_t n);
void InitMotionSystem();
// Checks and relocates a loaded motion table: the number of motion files, or -1 with *why set.
int32_t mottable_add_offset(uint8_t* block, uint32_t size, const char** why);
// Reads a file below the data root into a new locked block of the MAIN heap: 1, or 0 when the file
// cannot be opened or read.
int32_t load_data_file(const char* path, void*** handle);
void ReadMotionDataRequestOpen(int32_t motion_file, hmmHeapType heap);
int32_t ReadMotionDataRequesExecServer();
int32_t ReadMotionData(int32_t motion_file);
int32_t ReadMotionDataRequestIsDone(int32_t motion_file);
int32_t ReadMotionDataRequestIsDoneAll();
void FreeMotionData(int32_t n);
void FreeMotionDataAll();
char* get_motfile_address(uint32_t id);
// Bytes of the id's loaded motion file, 0 when it is not loaded.
uint32_t get_motfile_size(uint32_t id);
// The id's motion header; null when its file is not loaded or the header lies past its end.
ST_MotionData* get_mot_address(uint32_t id);
int32_t get_bone_id(uint32_t id);
// The id's motion name; null when the file has no name table or none of that number.
const char* get_mot_name(uint32_t id);
// The bone set of a skeleton kind; null when the kind is out of range or its set was refused.
const ST_BoneData* get_bone_set(int32_t kind);
uint32_t get_bone_file_size();
void InitReadSkeltonData();
int32_t ReadSkeletonData();

// ---------------------------------------------------------------------------------------------
// 3. Behaviours
// ---------------------------------------------------------------------------------------------

void RobDriver_Init(void* work);
void RobDriver_Ctrl(void* work);
void RobDriver_Disp(void* work);
void RobDriver_Dest(void* work);
void RobPasDriver_Ctrl(void* work);
void RobHeroine_Init(void* work);
void RobHeroine_Ctrl(void* work);
void RobHeroine_Disp(void* work);
void RobHeroine_Dest(void* work);
void RobPasHeroine_Ctrl(void* work);
void RobFlagMan_Init(void* work);
void RobFlagMan_Ctrl(void* work);
void RobFlagMan_Disp(void* work);
void RobFlagMan_Dest(void* work);
void VoiceFight_Init(void* work);
void VoiceFight_Ctrl(void* work);
void VoiceFight_Disp(void* work);
void VoiceFight_Dest(void* work);
void Rob_Ctrl(void* work);
void Rob_Disp(void* work);
void Rob_Shadow_Disp(void* work);
void Rob_Dest(void* work);
