// Course objects: the object tables and dynamics files, the three table slots, the object works,
// the quest- and rendition-object tables, the per-frame manager and the visibility test, and the
// physics props' data.
//
// Sections:
//   1. file records (object table, dynamics file)
//   2. slots, event ranges and the constant tables
//   3. object works
//   4. loaders and slots
//   5. opening objects, quest and rendition objects
//   6. the manager, visibility and detail level
//   7. physics props
//
// An object table ("data/" + the name the stage's course record gives) is an array of 40-byte
// records ended by one whose y is below -10000.0:
//
//   { x, y, z, angle x, angle y, angle z, model-info index, object kind, work kind, parameter }
//
// A dynamics file holds key-frame motions: a motion list of {curve-block offset, length in
// seconds} ended by an offset of 0, curve blocks of 10 tracks {u16 key count, u16, u32 key offset}
// and keys of {time, value, in-slope, out-slope}. Offsets count from the start of the file and are
// made self-relative once, at load.
#pragma once

#include <cstdint>

#include "car/physics.h"
#include "core/prj_math.h"
#include "render/dx_math.h"

// ---------------------------------------------------------------------------------------------
// 1. File records
// ---------------------------------------------------------------------------------------------

struct tgaOsoTable {
  float pos[3];
  float ang[3];
  uint32_t info;       // model-info index, oso_obj_info_tbl
  uint32_t kind;       // object kind, oso_func_tbl
  uint32_t work_kind;  // oso_wk_tbl
  uint32_t param;      // the motion number when the work kind is 2
};
static_assert(sizeof(tgaOsoTable) == 40, "an object record is ten words");

constexpr float kOsoTableEnd = -10000.0f;  // a record with y below it ends the table

constexpr int kOsoDynTracks = 10;
struct OsoDynCurves {
  FCDATA track[kOsoDynTracks];  // 0-2 position, 3-5 angles, 6-9 carried only
};
static_assert(sizeof(OsoDynCurves) == 80, "a curve block is ten tracks");
struct OsoDynMotion {
  RelOff<const OsoDynCurves> curves;  // null ends the list
  float length;                       // seconds
};
static_assert(sizeof(OsoDynMotion) == 8, "a motion-list entry is two words");

// ---------------------------------------------------------------------------------------------
// 2. Slots, event ranges and the constant tables
// ---------------------------------------------------------------------------------------------

enum tagLoadOsoType : int32_t {
  OSO_LOAD_COURSE = 0,
  OSO_LOAD_BRANCH = 1,
  OSO_LOAD_REND = 2,
  OSO_LOAD_TYPES = 3,
};

struct tagOsoEventInfo {
  int32_t first;
  int32_t count;
};
extern const tagOsoEventInfo oso_event_info_tbl[OSO_LOAD_TYPES];
constexpr int32_t kOsoHamFirst = 309;  // quest objects 309-348
constexpr int32_t kOsoHamCount = 40;
constexpr int32_t kOsoRendFirst = 349;  // rendition objects 349-358
constexpr int32_t kOsoRendCount = 10;

constexpr int kOsoKinds = 13;
constexpr int kOsoWorkKinds = 11;
constexpr int kOsoInfos = 60;
// The farthest a record may place an object from its stage's origin on any axis: a collision set
// spans -3072 to 3072, and the camera sees no farther than 4000 past its edge. A record beyond it
// is refused where the table is read.
constexpr float kOsoPositionLimit = 3072.0f + 4000.0f;
extern const int32_t oso_func_tbl[kOsoKinds];       // object kind -> behaviour
extern const uint32_t oso_wk_tbl[kOsoWorkKinds];    // work kind -> bytes
struct tagOsoObjInfo {
  uint32_t model;  // set << 16 | object
  float radius;    // at scale 1
};
extern const tagOsoObjInfo oso_obj_info_tbl[kOsoInfos];
constexpr uint32_t kOsoInfoSelfPlaced = 3;   // the wing places itself
constexpr uint32_t kOsoInfoAlwaysDrawn = 56;

// ---------------------------------------------------------------------------------------------
// 3. Object works. Every work begins with the head; the whole work is zeroed when allocated.
// ---------------------------------------------------------------------------------------------

enum : uint32_t {
  OSO_FLAG_VISIBLE = 1u << 0,  // written by OsoManage every frame
  OSO_FLAG_HIDDEN = 1u << 1,   // blinking or gone, written by the behaviours
};

struct tagOsoWork {
  uint32_t flags;
  _D3DVECTOR3 pos;
  _D3DVECTOR3 ang;
  uint32_t model;
  float radius;
  uint32_t user[3];
  _D3DMATRIX world;
  uint32_t slot;  // tagLoadOsoType of the table or display matrix it belongs to
  uint32_t info;
  int32_t shadow;  // model drawn in the shadow pass, -1 none
  float scale;
};
static_assert(sizeof(tagOsoWork) == 128, "the object head is 32 words");

// The work of the plain objects (placed, static, billboard): the head and four spare words.
constexpr uint32_t kOsoCommonWorkSize = 144;
// Where the record's parameter sits when the work kind is 2: the third word after the scale.
constexpr uint32_t kOsoParamWord = 34;

struct tagOsoDynamicsWork {
  tagOsoWork head;
  float time;
  float length;
  uint32_t motion;
  uint32_t stopped;
  uint32_t running;
  uint32_t own_base;  // own base matrix in use
  uint32_t loop;
  uint32_t draw_flag;  // the last argument of DrawObject_Internal
  _D3DMATRIX base;
};
static_assert(sizeof(tagOsoDynamicsWork) == 224, "a dynamic object's work is 224 bytes");

struct tagOsoMoonWork {
  tagOsoWork head;
  uint32_t fade;
  float alpha;
};
struct tagOsoWingWork {
  tagOsoWork head;
  int32_t event;
  _D3DVECTOR3 pos;
  _D3DVECTOR3 ang;
  float spin;  // radians a frame
};
struct tagOsoDoveWork {
  tagOsoWork head;
  _D3DVECTOR3 velocity;
};
static_assert(sizeof(tagOsoMoonWork) <= 144 && sizeof(tagOsoWingWork) <= 192 &&
                  sizeof(tagOsoDoveWork) <= 160,
              "behaviour works fit their work kinds");

struct tagOsoPhysicsWork {
  tagOsoWork head;
  RIGID_BODY body;
  COLI_POINT points;
  int32_t frames;     // since the first push
  uint32_t sound;     // hit sound
  uint32_t hit;       // hit this frame
  int32_t hit_car;    // event of the car that hit it last, -1 none
  uint32_t lifetime;  // vanishes after its lifetime
};
constexpr uint32_t kOsoPhysicsWorkSize = 1040;
static_assert(sizeof(tagOsoPhysicsWork) <= kOsoPhysicsWorkSize, "a prop's work fits 1040 bytes");

// The pickups (coins, stars, bombs): the fields they share after the head.
struct tagOsoPickupWork {
  tagOsoWork head;
  float time;          // seconds since the hit
  uint32_t sound;      // hit sound
  int32_t hit;         // hit state
  int32_t hit_car;     // event of the car that touched it, -1 none
  _D3DVECTOR3 hit_pos; // where it was taken
  float hit_radius;    // sideways margin added to the car's box (the bomb's pulsing size)
  uint32_t available;  // 1 until its pickup effect has ended
  int32_t frame, first_frame, last_frame;  // its sprite animation
};
static_assert(sizeof(tagOsoPickupWork) == 176, "the pickups' shared fields end at byte 176");
struct tagOsoCoinWork {
  tagOsoPickupWork p;
  uint32_t effect;  // its fly-up effect is running
};
static_assert(sizeof(tagOsoCoinWork) == 180, "a coin needs 180 bytes");
struct tagOsoRingWork {
  tagOsoWork head;
  float time;
  uint32_t sound;
  int32_t hit;  // 1 the post at local x -3 (or a clean pass in mode 28), 2 the post at +3, 3 through
  int32_t hit_car;
  _D3DVECTOR3 car_pos;  // the player car at the last test
  float spin;           // radians a frame
  uint32_t active;
  int32_t lanes;  // of the road at its course length
  int32_t frame, first_frame, last_frame;
  float gate[4];  // x, z at local (3, 0, 0), then at (-3, 0, 0)
};
static_assert(sizeof(tagOsoRingWork) <= 208, "a ring fits 208 bytes");
struct tagOsoStarWork {
  tagOsoPickupWork p;
  _D3DVECTOR3 ground;  // its place on the ground
  _D3DVECTOR3 trail;   // the falling step
  uint32_t draw_own;   // 1 the trail is drawn at its own position, 0 at the ground point
  uint32_t falling;    // set by the star quest
  uint32_t trail_on;
  uint32_t kept;       // 0 when its direction was reversed
  int16_t cslen;
  int16_t lane;  // 4 off the lanes
};
static_assert(sizeof(tagOsoStarWork) == 220, "a star needs 220 bytes");

// Whether a car touches the pickup (a work, or a record laid out as the shared fields): 1 when any
// car does. The hitting car is the last one found; the player's own car queues the hit sound.
int32_t IsHitCar(tagOsoPickupWork* hit);

constexpr uint32_t kSpraniSparkle = 0x2C0000;  // coins, stars after the hit, bombs
constexpr uint32_t kSpraniSplash = 0x2C0002;   // the ring
constexpr uint32_t kSpraniTrail = 0x2C0007;    // the falling star

// The bytes a behaviour's own fields need (the work of a table object is never smaller, whatever
// its work kind says).
uint32_t OsoBehaviourWorkSize(int32_t behaviour);

// One quest or rendition object: the record it was opened with, its state (0 free, 1 opened and
// waiting for its work, 2 running), its behaviour and the slot in force at the opening.
struct tagOsoHamEntry {
  tgaOsoTable record;
  uint32_t state;
  int32_t func;
  int32_t slot;
};
static_assert(sizeof(tagOsoHamEntry) == 52, "a quest-object entry is 13 words");
extern tagOsoHamEntry oso_ham_tbl[kOsoHamCount];
extern tagOsoHamEntry oso_rend_tbl[kOsoRendCount];

// ---------------------------------------------------------------------------------------------
// 4. Loaders and slots
// ---------------------------------------------------------------------------------------------

void InitLoadOsoTable(int32_t type);
// Polled: 1 while busy, 0 when done or with nothing to load. A file that does not load, or a
// dynamics file whose offsets or counts leave the file, leaves the slot done without data.
int32_t LoadOsoTable(const char* name, int32_t type);
void FreeOsoTable(int32_t type);
void InitLoadOsoDynamics(int32_t type);
int32_t LoadOsoDynamics(const char* name, int32_t type);
void FreeOsoDynamics(int32_t type);
// The loaded table (reached through its handle: it may move) and its record count up to the end
// record or the end of the block; null and 0 when none.
const tgaOsoTable* GetOsoTableTopAddress(int32_t type);
int32_t GetOsoTableRecordCount(int32_t type);
const OsoDynMotion* GetOsoDymanicsTopAddress(int32_t type);
// Motions in a slot's list (0 without dynamics data).
int32_t GetOsoDynamicsMotionCount(int32_t type);
void GetOsoEventInfo(int32_t type, int32_t* first, int32_t* count);
int32_t GetLoadOsoType(int32_t event);

// ---------------------------------------------------------------------------------------------
// 5. Opening objects, quest and rendition objects
// ---------------------------------------------------------------------------------------------

void EventOpenOso(int32_t type);
// Init of every object opened from a table: allocates, fills and places the work; null when the
// work could not be allocated or the record is gone.
tagOsoWork* InitOsoEventCommon();
void EventOpenOsoHam(int32_t event, int32_t func, tgaOsoTable* record);
void EventOpenOsoRend(int32_t event, int32_t func, tgaOsoTable* record);
void InitOsoHAMWork(int32_t event, const tgaOsoTable* record, int32_t slot);
int32_t SetHamLoadOsoType(int32_t type);
int32_t GetHamLoadOsoType();
void OsoHamInit();
void OsoRendInit();
void OsoHamCtrl();
void OsoRendCtrl();
void OsoHamFinish();
void OsoRendFinish();
// The quest star's placement and start (the pickups), run by the manager for behaviour 92.
void PlaceOsoHamStar(void* work);
void OsoStar_InitSub(void* work);

// ---------------------------------------------------------------------------------------------
// 6. The manager, visibility and detail level
// ---------------------------------------------------------------------------------------------

struct tgaEvWorkCamera;
void InitOsoManage();
void OsoManage();
// The camera's view matrix must be the current matrix. out (may be null) gets the projection:
// design-screen x, y from the centre, view depth z, screen radius r. 1 visible, 0 not.
int32_t CheckDisp(const tgaEvWorkCamera* camera, const tagSphere* sphere, tagSphere* out);
// -1 not visible, else 2, 1 or 0 by the projected disc's share of the design screen.
int32_t CalcLod(const tgaEvWorkCamera* camera, const tagSphere* sphere);
int32_t OsoGetCoinEfxWait();
void OsoSetCoinEfxWait(int32_t value);

// ---------------------------------------------------------------------------------------------
// 7. Physics props
// ---------------------------------------------------------------------------------------------

struct tagPhysicsData {
  float mass;
  float inertia[3];
  float restitution;
  float friction;
};
struct tagPhysicsColi {
  int32_t count;
  _D3DVECTOR3 points[8];
};
extern const tagPhysicsData phydata_pylon, phydata_board, phydata_flag;
extern const tagPhysicsColi phycoli_pylon, phycoli_board, phycoli_flag;
struct tagPhysicsScale {
  float half[3];  // push box half sizes (y unused)
  float lift;     // push lift factor
  float gravity;  // gravity factor
};
extern const tagPhysicsScale phy_scl_tbl[kOsoInfos];

void OsoPhysics_InitSub(tagOsoPhysicsWork* w);
void InitRigidData(tagOsoPhysicsWork* w, const tagPhysicsData* data, const tagPhysicsColi* points, float lift);
void ExecPhysics(void* work);
int32_t GetForceFromCar(tagOsoPhysicsWork* w);
void CalcPhysics(tagOsoPhysicsWork* w);
void DecreaseForce(RIGID_BODY* body, uint32_t mask, int32_t count);
int32_t GetYposNormal(const _D3DVECTOR3* point, FACE_WORK* face);
void OsoDynamics_InitSub(tagOsoDynamicsWork* w);
void OsoDove_Fly(void* work);
