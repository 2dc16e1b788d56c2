// The headless race (see testsupport/race_harness.h).
#include "testsupport/race_harness.h"

#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cabinet/arcade.h"
#include "cabinet/credit.h"
#include "cabinet/io.h"
#include "car/car.h"
#include "car/coli.h"
#include "chara/chara.h"
#include "chara/rob_motion.h"
#include "core/build_settings.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "course/course.h"
#include "pending/pending_test.h"
#include "platform/board/jvs_input.h"
#include "platform/kit/adxf.h"
#include "platform/kit/cri_audio.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "render/scene.h"
#include "render/scnenv.h"
#include "render/sysD3DDevice8.h"
#include "render/vs_const.h"
#include "render/xmtset.h"
#include "select/select.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprset.h"
#include "testsupport/branch_rendition.h"
#include "testsupport/boot_tree.h"
#include "testsupport/car_rig.h"
#include "testsupport/chara_figure_writer.h"
#include "testsupport/chara_writer.h"
#include "testsupport/course_table_writer.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/gl_env.h"
#include "testsupport/othcar_xmt_writer.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/short_course.h"
#include "testsupport/sound_boot.h"
#include "testsupport/sound_pack_writer.h"
#include "testsupport/traffic_writer.h"
#include "traffic/traffic.h"

namespace testsupport {

namespace {
constexpr EvFuncID kEvCameraBehaviour = 19;
constexpr EvFuncID kScnEfcBehaviour = 50;
constexpr EvFuncID kSkyBehaviour = 26;
constexpr int32_t kAreaBehaviour = 66;
constexpr EvFuncID kObserverBehaviour = 48;
constexpr EvFuncID kDriverBehaviour = 53;
constexpr EvFuncID kFlagManBehaviour = 57;
constexpr EvFuncID kHeroineBehaviour = 55;
constexpr EventID kHeroineSlot = 363;
constexpr EventID kFlagManSlot = 364;
// Turns km/h into distance per frame; it is 1 / 216.72, the factor StandInCtrl uses to go back.
// 100 km/h is about 0.46 units a frame.
constexpr float kKmh = 0.004614249f;
constexpr float kPi = 3.14159265358979f;

// The player's stand-in: its place on the lane paths and how far it is towards the next sample.
struct StandInState {
  // One state for the whole process, since the Ctrl that uses it is a plain function that receives
  // only the car's work. Start fills it and Stop clears it.
  bool on = false;
  OnRoadPlace place{};
  // Share of the way from the sample at `place` to the next one; below 1 at the end of a moving
  // frame.
  float frac = 0.0f;
  int frame = 0;
  // Both are asked with the count of frames moved so far. Without kmh the car runs at 100 km/h;
  // without lane_at it keeps its lane.
  std::function<float(int)> kmh;
  std::function<int8_t(int)> lane_at;
  // A crossing to another lane: the sideways step still to make up, and its frames left.
  float cross_shift[3] = {0.0f, 0.0f, 0.0f};
  int cross_left = 0;
} stand_in;

constexpr int kStandInCrossFrames = 60;

// Takes the sample from the road's lane data and carries it from the area's own coordinates into
// the world with that area's display matrix. Returns false, with *out untouched, for a road above
// 1 or a place that has no sample.
bool WorldSample(const OnRoadPlace& p, _D3DVECTOR3* out) {
  OthCar2SmpData_t s;
  if (p.road > 1 || !GetOthCar2Data(int32_t(p.road), 0, p.lane, p.cslen, &s)) return false;
  const _D3DVECTOR3 local{s.x, s.y, s.z};
  D3DXVec3TransformCoord(out, &local, GetAreaDispMatrix(LoadColiType(p.road)));
  return true;
}

// Slot 9's Ctrl in place of the player's car: on along its lane by the speed profile.
void StandInCtrl(void* work) {
  tagEVWORK_CAR* car = static_cast<tagEVWORK_CAR*>(work);
  const float speed = (stand_in.kmh ? stand_in.kmh(stand_in.frame) : 100.0f) * kKmh;
  bool crossing = false;
  if (stand_in.lane_at && stand_in.place.road == 0) {
    const int8_t want = stand_in.lane_at(stand_in.frame);
    // Only lanes 0 to 5 of road 0 can be asked for; another answer, such as -1, keeps the lane.
    // The place changes lane at once, while the car's position follows over the next frames
    // through cross_shift.
    if (want >= 0 && want <= 5 && want != stand_in.place.lane) {
      stand_in.place.lane = want;
      crossing = true;
    }
  }
  ++stand_in.frame;
  // The old values are taken before the checks below, so a car that cannot go on ends the frame
  // with equal old and new positions and a zero move.
  std::memcpy(car->old_pos, car->pos, sizeof car->old_pos);
  car->old_place = car->place;
  car->old_speed = car->speed;
  car->old_yaw = car->yaw;
  _D3DVECTOR3 a, b;
  OnRoadPlace next = stand_in.place;
  // Needs a sample here and one ahead to move between. Where the lane ends or its data is not
  // loaded the car stands still, and the next frame tries again from the same place.
  if (!WorldSample(stand_in.place, &a) || !CheckNextPlace(&next, 1) || !WorldSample(next, &b)) {
    car->speed = 0.0f;
    car->kmh = 0;
    std::memset(car->move, 0, sizeof car->move);
    return;
  }
  const float seg = std::hypot(b.x - a.x, b.z - a.z);
  // Progress is counted in segments: 0.46 units over a 4 unit segment add about 0.115. A segment
  // of no length counts as passed in one frame, which avoids the division by zero.
  stand_in.frac += seg > 0.0f ? speed / seg : 1.0f;
  while (stand_in.frac >= 1.0f) {
    OnRoadPlace n = stand_in.place;
    _D3DVECTOR3 c;
    if (!CheckNextPlace(&n, 1) || !WorldSample(n, &c)) {
      // No further sample to step onto: held just short of the next one, so the position stays
      // between two known samples and the loop ends.
      stand_in.frac = 0.999f;
      break;
    }
    stand_in.place = n;
    a = c;
    stand_in.frac -= 1.0f;
  }
  next = stand_in.place;
  if (CheckNextPlace(&next, 1)) WorldSample(next, &b);
  const float t = stand_in.frac;
  float p[3] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
  if (crossing) {
    // From where it was, sideways only: the step along the road is the frame's own.
    float shift[3] = {car->pos[0] - p[0], 0.0f, car->pos[2] - p[2]};
    const float fx = b.x - a.x, fz = b.z - a.z, fl = std::hypot(fx, fz);
    if (fl > 0.0f) {
      // The part of the shift that lies along the lane, in segment lengths. With the lane going
      // (0, -4) and a shift of (4, -2) it is 8 / 16 = 0.5, and taking it off leaves (4, 0), purely
      // sideways.
      const float along = (shift[0] * fx + shift[2] * fz) / (fl * fl);
      shift[0] -= along * fx;
      shift[2] -= along * fz;
    }
    std::memcpy(stand_in.cross_shift, shift, sizeof shift);
    stand_in.cross_left = kStandInCrossFrames;
  }
  // The first frame adds the full shift, 60/60, so the car does not jump sideways; 30 frames later
  // half of it is left. A new crossing before the end replaces the shift, measured from where the
  // car then is.
  if (stand_in.cross_left > 0) {
    const float k = float(stand_in.cross_left) / float(kStandInCrossFrames);
    for (int i = 0; i < 3; ++i) p[i] += stand_in.cross_shift[i] * k;
    --stand_in.cross_left;
  }
  for (int k = 0; k < 3; ++k) {
    car->move[k] = p[k] - car->pos[k];
    car->pos[k] = p[k];
  }
  car->speed = speed;
  car->kmh = int32_t(speed * 216.72f);
  // A 16-bit angle with 32768 to the half turn. Zero faces -z, and a car heading for +x gets
  // -16384.
  car->yaw = int16_t(std::atan2(-(b.x - a.x), -(b.z - a.z)) * 32768.0f / kPi);
  // The stage the test keeps, except that a step off the branch onto the next course is on the
  // stage loaded there (as a traffic car counts it), in the same frame.
  uint32_t stage = car->place.stage;
  if (car->place.road != 0 && stand_in.place.road == 0) stage = uint32_t(GetLoadedStageNum());
  car->place = stand_in.place;
  car->place.stage = stage;
  car->place.path_id = uint32_t(othcar2GetRoadPathID(OthCarSmpLCT_e(car->place.road), car->place.lane));
  // Its offsets from the road's edges, as the player car measures them from its road polygon.
  _D3DVECTOR3 ground{car->pos[0], car->pos[1], car->pos[2]};
  int32_t poly = -1;
  uint32_t attr = 1;
  GetYPositionProg(kYPosPlane, &ground, &poly, nullptr, &attr);
  // Only a polygon with bit 2 or one of the bits 0xF00000 becomes the car's road polygon;
  // otherwise road_pnum keeps the value of an earlier frame.
  if (attr != 1 && (attr & (2u | 0xF00000u))) car->road_pnum = poly;
  GetRoadOfs(car);
  // Lanes are 4 units wide here: an offset of 9.5 from the left edge gives lane 2. Off the road
  // the hint is -1.
  car->lane_hint = car->out_side != 0 ? int8_t(-1) : int8_t(int32_t(car->ofs_left) / 4);
  CarCalcTotalCsLen(car);
  CalcDispMatrix(car);
}

// The test's hook, run in the referee's frame once every car has moved, before the referee's own
// steps and the managers it drives.
std::function<void()> referee_hook;
// What the setup puts in place of the referee's Init values, before its first Ctrl.
struct RefereeStart {
  // Armed by Start once the referee is opened and cleared by the first hooked Ctrl, so the values
  // go in once per race and the race can change them afterwards.
  bool pending = false;
  int32_t game_timer = 0;
  bool traffic_appears = true;
} referee_start;

// Takes the Ctrl place of the referee. The setup's values go in before the test's hook, so the
// hook already sees them and may change them, and the referee's real Ctrl then works on the
// result.
void HookedObserverCtrl(void* work) {
  if (referee_start.pending) {
    referee_start.pending = false;
    SetGameTimer(referee_start.game_timer);
    if (!referee_start.traffic_appears) SetOthcarAppearFlag(0);
  }
  if (referee_hook) referee_hook();
  Observer_Ctrl(work);
}

}  // namespace

// The hook belongs to the process, not to one harness. Stop drops it, and Start begins with a
// Stop, so restarting a running harness means setting the hook again.
void RaceHarness::SetBeforeTraffic(std::function<void()> f) { referee_hook = std::move(f); }

RaceHarness::~RaceHarness() { Stop(); }

// Brings the race up in dependency order: pictures and board, input script, course files,
// selection, sound, events, then one frame that lets the opened events run their Init. On failure
// it returns false and leaves what has begun as it is; started_ is set early so that Stop can
// still undo it.
bool RaceHarness::Start(const RaceSetup& s) {
  Stop();
  started_ = true;
  StartRoadServices(dir_);
  if (s.pictures && !StartPictures(s)) return false;
  if (!io_.Start(1, false)) {
    why_ = "the board layer did not start";
    return false;
  }
  if (!SetScript(s.script)) return false;
  // Comes after io_.Start, which brings up the board the script is attached to. The board keeps a
  // pointer to script_, so Stop has to detach it again.
  simJvsInputAttach(io_.board(), &script_);

  // The course, loaded as the area task loads a stage's collision set.
  for (int32_t set : s.sprite_sets) {
    for (int32_t country = 0; country < 3; ++country) {
      dir_.Write(BootSpriteSetPath(set, country), BootSpriteSetFile(set));
      dir_.Write(BootAnimationPath(set, country), BootAnimationFile(set));
    }
  }
  if (s.short_course) {
    if (!LoadShortCourse(s.short_course_length, s.short_course_forks, s.files)) return false;
  } else if (!LoadRoadSlot0(dir_, s.course, "race_course.bin", &why_)) {
    return false;
  }

  // What the race start leaves behind: the selection, the countdown over.
  SetSelCarKind(s.kind);
  SetSelCarColor(int8_t(s.colour));
  evwork_sel.mission = int8_t(s.mission);
  if (s.stage_unique >= 0) {
    // Gives all 15 entries the same value; a negative stage_unique leaves the table alone.
    const std::vector<int32_t> unique(15, s.stage_unique);
    SetStageUniqueForTest(unique.data(), int32_t(unique.size()));
  }
  SetSelAbility(s.ability);
  SetStartUpTimer(uint16_t(s.start_countdown));

  if (!s.sound_wave.empty() && !StartSound(s.sound_wave)) return false;

  InitEventControl();
  InitModeControl();
  SetGameMode(s.game_mode);
  EventOpen(EV_SOUND, 29);
  InitPlCarInitValTblPtr();
  InitGhostCarInitValTblPtr();
  if (s.ghosts) InitGhostCar(s.kind, s.ability, s.mission);
  EventOpenPlCar();
  if (s.ghosts) EventOpenGhostCar();
  // Without the game camera its work stays cleared, whatever an earlier race left there: the
  // traffic manager's view test then finds every car in view at depth 0 (so every car takes part
  // in the car pass).
  if (!s.camera) evwork_camera = tgaEvWorkCamera{};
  if (s.camera) EventOpen(EV_CAMERA, kEvCameraBehaviour);
  // Pictures: the scene effects (the shadow pass draws into the shadow map only while they run)
  // and the sky, as the race start opens them.
  if (s.pictures) {
    EventOpen(EV_SCN_EFC, kScnEfcBehaviour);
    EventOpen(EV_SKY, kSkyBehaviour);
  }
  if (s.characters) {
    if (!LoadCharacters(s.missing_motions)) return false;
    EventOpen(EV_ROB01, kDriverBehaviour);
    // Game mode 0 runs without this character, and TraceCharacterFrame then leaves her slot out
    // because it is not open.
    if (s.game_mode != 0) EventOpen(kHeroineSlot, kHeroineBehaviour);
    EventOpen(kFlagManSlot, kFlagManBehaviour);
    characters_ = true;
  }
  SetGameMode(s.game_mode);
  if (!s.objects.empty() && !LoadObjects(s.objects, s.object_dynamics, 0, s.stage)) return false;
  if (!s.branch_objects.empty() && !LoadObjects(s.branch_objects, {}, 1, s.stage)) return false;
  // The referee after every car task, as the race start opens it: its Init starts the traffic,
  // course-object, bonus and lane-path managers, its Ctrl drives them each frame.
  EventOpen(EV_OBSERVER, kObserverBehaviour);
  // The referee's Init sets the race afresh: the setup's game timer and traffic appearance take
  // the place of its values before its first Ctrl, the stage place after the first frame.
  ChangeCtrlFunc(EV_OBSERVER, HookedObserverCtrl);
  referee_start.pending = true;
  referee_start.game_timer = s.game_timer;
  referee_start.traffic_appears = s.traffic_appears;
  RequestMode(MODE_GAME);
  // Everything below relies on this frame: the Init steps have run, so the values set from here on
  // are not overwritten by them. It counts as frame 0.
  Frame();
  if (CheckEventOpen(EV_CAR01) != 2 || CheckEventOpen(EV_OBSERVER) != 2) {
    why_ = "the player's car or the referee did not open";
    return false;
  }
  car().place.stage = uint32_t(s.stage);
  if (s.short_course) EventOpen(EV_AREA, kAreaBehaviour);
  short_course_ = s.short_course;
  if (s.stand_in.on) {
    // Starts from a cleared state, on road 0, and puts the car exactly on its first sample, so
    // that the first StandInCtrl measures its move from there and not from the place the car's own
    // Init chose.
    stand_in = StandInState{};
    stand_in.on = true;
    stand_in.kmh = s.stand_in.kmh;
    stand_in.lane_at = s.stand_in.lane_at;
    stand_in.place.lane = s.stand_in.lane;
    stand_in.place.cslen = s.stand_in.cslen;
    tagEVWORK_CAR& c = car();
    _D3DVECTOR3 p;
    if (!WorldSample(stand_in.place, &p)) {
      why_ = "the stand-in's lane has no sample at its start";
      return false;
    }
    c.pos[0] = p.x;
    c.pos[1] = p.y;
    c.pos[2] = p.z;
    c.place.road = 0;
    c.place.cslen = stand_in.place.cslen;
    c.place.lane = stand_in.place.lane;
    c.cslen_offset = 0;
    c.total_cslen = uint16_t(c.place.cslen);
    ChangeCtrlFunc(EV_CAR01, StandInCtrl);
  }
  if (!s.sprite_sets.empty()) {
    // Noted before the requests, so Stop frees the sets even when the wait below gives up.
    sprite_sets_ = s.sprite_sets;
    for (int32_t set : s.sprite_sets) {
      LoadXstsetSpriteRequestOpen(set, HMM_CS);
      LoadSpraniRequestOpen(set, HMM_CS);
    }
    // Whole frames are run because Frame serves the file loader. The race moves on meanwhile, so
    // the frame number on return depends on how long the loads took.
    for (int i = 0; i < 300 && !(LoadXstsetSpriteRequestIsDoneAll() && LoadSpraniRequestIsDoneAll()); ++i) Frame();
    if (!(LoadXstsetSpriteRequestIsDoneAll() && LoadSpraniRequestIsDoneAll())) {
      why_ = "the sprite sets did not load";
      return false;
    }
  }
  return true;
}

tagEVWORK_CAR* RaceHarness::OpenTraffic(int32_t slot, const TrafficCarDesc& d) { return OpenTrafficCar(slot, d); }

namespace {

// Steps a loader to its end with the file loader served; false when it does not end.
template <typename Step>
bool StepLoad(Step step) {
  // The limit turns a load that never ends into a failure. The file loader is served after each
  // unfinished step, so the next step can find its data.
  for (int i = 0; i < 5000; ++i) {
    if (step() == 0) return true;
    FileLoad_Ctrl(nullptr);
  }
  return false;
}

}  // namespace

bool RaceHarness::LoadShortCourse(float length, bool forks, const std::map<std::string, std::vector<uint8_t>>& files) {
  for (const std::string& name : SampleRaceFiles()) dir_.Write("data/" + name, SampleRaceFile(name, length));
  for (const auto& file : ShortCourseTrafficFiles(length)) dir_.Write(file.first, file.second);
  for (const auto& file : BranchRenditionFiles()) dir_.Write(file.first, file.second);
  CourseTableDesc table = ShortCourseTable(length);
  if (forks) {
    const ColiSetDesc branch = ShortBranchRoad(length, 2 * kShortCourseLanes);
    for (const char* name : {"data/coli_bk_palm_bin.gz", "data/coli_lbk_palm_bin.gz", "data/coli_rbk_palm_bin.gz"})
      dir_.Write(name, SizedGzip(ColiSetBytes(branch)));
    // One sample for every 4 units. A length of 400 gives 100 samples whose path runs from z = -2
    // to z = -398, so neighbours lie 4 apart.
    const int samples = int(length / 4.0f);
    for (int32_t stage : {0, 10}) {
      for (int lane = 0; lane < 12; ++lane) {
        const int group = lane % 6;
        // Lanes 0 to 5 lie around the middle at -10, -6, -2, 2, 6 and 10. Lanes 6 to 8 go to the
        // left arm at -22, -18 and -14, lanes 9 to 11 to the right arm at 14, 18 and 22.
        const float x = lane < 6 ? -10.0f + 4.0f * float(group) : (lane < 9 ? -22.0f + 4.0f * float(group) : 2.0f + 4.0f * float(group));
        LanePathDesc d;
        d.points = {{x, 0.0f, -2.0f}, {x, 0.0f, -(4.0f * float(samples - 1) + 2.0f)}};
        d.samples = samples;
        d.speed = 1.2f;
        char name[64];
        if (MakeOthcarPathFileName(name, sizeof name, 0, 1, stage, 0, lane)) dir_.Write(name, LanePathFile(d));
      }
    }
    for (auto& row : table.rows) {
      // Equal offsets to either side, so the two stages after a fork start next to each other and
      // not on the same spot.
      row[0].stage_origin[0] = -2.0f * kShortCourseLanes;
      row[1].stage_origin[0] = 2.0f * kShortCourseLanes;
    }
  }
  dir_.Write("media/csc_data_cvt.bin", CourseTableBytes(table));
  // Written after the generated files, so a test can put its own file in place of one of them by
  // using the same path.
  for (const auto& file : files) dir_.Write(file.first, file.second);
  SetGameVer(0);
  MakeStageTable(0);
  // A warp set before Start (SetWarpDestStage) starts on that place's stage, as a warp start
  // does; the test then puts the car on the place (RaceSetup::stage).
  if (GetWarpDestStage() != 0) {
    InitWarpStartUpTable();
  } else {
    InitNormalStartUpTable();
  }
  InitStageStartUpDispMatrix();
  OthcarEditUtilInitInternal(0);
  OthcarEditUtilInitInternal(1);
  bool ok = true;
  for (LoadColiType slot : {0, 1}) {
    InitLoadCollision(slot);
    // The result is combined with `&& ok` on the right, so each load is still stepped to its end
    // after an earlier one has failed.
    ok = StepLoad([slot] { return LoadCollision(GetStartUpStageFileName(slot), slot); }) && ok;
    InitLoadOthCar2Data(slot);
    InitLoadOthcarPercentTbl(slot);
  }
  InitLoadOthcarRelativeVelocityTbl();
  ok = StepLoad([] { return LoadOthCar2Data(0, GetStartUpStageXmtset(11)); }) && ok;
  ok = StepLoad([] { return LoadOthcarPercentTbl(GetStartUpStageFileName(13), 0); }) && ok;
  ok = StepLoad([] { return LoadOthcarRelativeVelocityTbl(GetStartUpStageFileName(15)); }) && ok;
  // A loader that ended is not enough: both roads must also report a positive length.
  if (!ok || GetMaxCsLen(0) <= 0 || GetMaxCsLen(1) <= 0) {
    why_ = "the short course's start-up stage did not load";
    return false;
  }
  return true;
}

bool RaceHarness::LoadObjects(const std::vector<uint8_t>& table, const std::vector<uint8_t>& dynamics, int32_t type,
                              int32_t place) {
  std::string name = type == 0 ? "race_objects.gz" : "race_branch_objects.gz";
  // In heart mode the race start loads the place's quest-object file in place of the stage's table.
  if (type == 0 && GetGameMode() == 2)
    if (const char* quest = getQuestOsoFileName(place)) name = quest;
  dir_.Write("data/" + name, SizedGzip(table));
  if (!dynamics.empty()) dir_.Write("data/race_objects_dyn.gz", SizedGzip(dynamics));
  const char* dyn = dynamics.empty() ? nullptr : "race_objects_dyn.gz";
  InitLoadOsoTable(type);
  InitLoadOsoDynamics(type);
  // The single `|` steps both loaders in each round; with `||` the dynamics would wait until the
  // table was done. Zero from both ends the load. Without dynamics their loader gets a null name.
  const bool ok =
      StepLoad([dyn, &name, type] { return LoadOsoTable(name.c_str(), type) | LoadOsoDynamics(dyn, type); });
  if (!ok || !GetOsoTableTopAddress(type)) {
    why_ = "the course objects did not load";
    return false;
  }
  EventOpenOso(type);
  objects_ = true;
  return true;
}

bool RaceHarness::LoadCharacters(const std::vector<int32_t>& missing) {
  const std::vector<int> sets = {3, 4, 5, 6, 9, 10, 11, 12};
  CharaFigures figures = MakeCharaFigures(sets);
  dir_.Write("media/bone.bin", SampleBoneFile());
  dir_.Write("media/chrset.bin", CharaFigureChrset());
  dir_.Write("media/motdata_table.bin", SampleMotionTable());
  // The figures go under their own file names in media, next to the bone, set and motion tables
  // they are used with.
  for (const auto& f : figures.files) dir_.Write("media/" + CharaFigureFileName(f.first), CharaFile(f.second));
  const game_ver_t ver = GetGameVer();
  const std::vector<int32_t> files = {6, 32, ver == 1 || ver == 4 ? 23 : 33, 34, 35, 36, 37, 38, 39};
  for (int32_t f : files)
    if (std::find(missing.begin(), missing.end(), f) == missing.end())
      dir_.Write(SampleMotionPath(f), SampleMotionFileBytes(f));
  InitMotionSystem();
  MakeRobDataTable2();
  // Files named in `missing` were not written but are requested all the same, so a test can watch
  // the characters run without them.
  for (int32_t f : files) ReadMotionDataRequestOpen(f, HMM_MAIN);
  for (int i = 0; i < 5000 && !ReadMotionDataRequestIsDoneAll(); ++i) FileLoad_Ctrl(nullptr);
  if (!ReadMotionDataRequestIsDoneAll() || !get_bone_set(RobSkeletonKind(11))) {
    why_ = "the characters' files did not load";
    return false;
  }
  return true;
}

void RaceHarness::TraceCharacterFrame() {
  for (EventID ev : {EventID(EV_ROB01), kHeroineSlot, kFlagManSlot}) {
    if (CheckEventOpen(ev) != 2) continue;
    // Indexed by the distance from the first character slot, in the way evwork_car is indexed from
    // EV_CAR01.
    const RobMotion& m = rob_motion[ev - EV_ROB01];
    CharaTrace t{};
    t.frame = frame_;
    t.slot = ev;
    // The flag man has no state of the same kind recorded; his runaway value takes its place in
    // the trace.
    t.state = ev == EV_ROB01 ? driver_work.state : (ev == kHeroineSlot ? heroine_work.state : flagman_work.runaway);
    t.motion = m.GetMotNum();
    t.motion_frame = m.frame;
    t.blending = (m.flag & kRobMotBlending) != 0;
    chara_traces_.push_back(t);
  }
}

bool RaceHarness::SetScript(const std::string& text) {
  std::string error;
  if (script_.Parse(text, &error)) return true;
  why_ = "input script: " + error;
  return false;
}

uint32_t RaceHarness::script_frame() const { return simJvsInputFrame(); }

// One turn of the main loop: input and credits, mode and events, file loading, sound, and then
// drawing. The traces are taken last, so they show the state after all of that, under the number
// the frame had before it is counted up.
void RaceHarness::Frame() {
  ReadIO();
  CheckCredit();
  ArcadeServer();
  ModeControl();
  EventControl();
  GhostCarExecServer();
  FileLoad_Ctrl(nullptr);
  ArcadeIdle();
  if (sound_) SoundIdle();
  if (pictures_) {
    SetFrameStartCpuTime();
    SceneControl();
    // Waits until the drawing is done before a picture is read back.
    glFinish();
    if (std::find(shots_.begin(), shots_.end(), frame_) != shots_.end())
      WritePPM(ShotPath(frame_), ReadPixels(0, 0, kScreenWidth, kScreenHeight), kScreenWidth, kScreenHeight);
  }
  if (trace_) {
    // The trace begins at slot 13, so the player's car and the slots up to 12 never appear in it.
    for (EventID ev = 13; ev <= EV_CAR24; ++ev) {
      if (CheckEventOpen(ev) != 2) continue;
      const tagEVWORK_CAR& c = evwork_car[ev - EV_CAR01];
      TrafficTrace t{};
      t.frame = frame_;
      t.event = ev;
      t.total_cslen = c.total_cslen;
      t.place = c.place;
      t.lane_hint = c.lane_hint;
      std::memcpy(t.pos, c.pos, sizeof t.pos);
      // The ground is asked for from 2 units above the car, in a copy, so the query's result does
      // not touch the car's position.
      _D3DVECTOR3 g{c.pos[0], c.pos[1] + 2.0f, c.pos[2]};
      GetYPositionProg(kYPosPlane, &g, nullptr, nullptr, nullptr);
      t.ground = g.y;
      t.off_lane = LaneDistance(c.place, c.pos);
      t.speed = c.speed;
      t.ai_flags = c.othcar_ctrl.ai_flags;
      t.ai_flags2 = c.othcar_ctrl.ai_flags2;
      t.lane_ofs = c.othcar_ctrl.lane_ofs;
      t.ofs_left = c.ofs_left;
      t.ofs_right = c.ofs_right;
      t.coli_flags = c.coli_flags;
      t.partner = c.car_id4;
      traces_.push_back(t);
    }
  }
  if (chara_trace_) TraceCharacterFrame();
  ++frame_;
}

bool RaceHarness::StartPictures(const RaceSetup& s) {
  if (!EnsureGL()) {
    why_ = "no OpenGL display";
    return false;
  }
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) old_cwd_ = cwd;
  // The renderer reads the generated programs from "./shader/" of the build.
  if (chdir(RACER_BUILD_DIR) != 0) {
    why_ = "no build folder " RACER_BUILD_DIR;
    return false;
  }
  // Set as soon as the folder has changed, so Stop goes back to the old one even when a model set
  // below fails to load.
  pictures_ = true;
  StartSceneRenderer();
  FileLoadSetNoTimeLimitBgFlag(1);
  SetBackgroundColor(0);
  XmtModelSet effects = EffectsModelSet();
  AddQuestObjects(&effects);
  std::vector<std::pair<int, std::vector<uint8_t>>> sets = {
      {kEffectsSet, BuildXmtFile(effects)},
      {kTrafficModelSet, BuildXmtFile(TrafficModelSet())},
      {kRivalModelSet, BuildXmtFile(RivalModelSet())},
      {kFigureModelSet, BuildXmtFile(FigureModelSet(kFigureModelSet))},
      {kGalModelSet1, BuildXmtFile(FigureModelSet(kGalModelSet1))},
      {kGalModelSet2, BuildXmtFile(FigureModelSet(kGalModelSet2))},
  };
  if (s.short_course) {
    const std::vector<uint8_t> road = BuildXmtFile(ShortCourseRoadModelSet(s.short_course_length));
    const std::vector<uint8_t> sky = BuildXmtFile(ShortCourseSkyModelSet());
    for (int32_t set : ShortCourseRoadSets()) sets.push_back({set, road});
    for (int32_t set : ShortCourseSkySets()) sets.push_back({set, sky});
  }
  for (const auto& set : s.model_sets) sets.push_back(set);
  for (const auto& set : sets)
    if (!LoadModelSet(set.first, set.second)) return false;
  shots_ = s.shots;
  const char* keep = std::getenv("RACER_KEEP_PICTURES");
  // The setup's folder wins, then a non-empty RACER_KEEP_PICTURES, then the harness's own
  // temporary folder. The working folder is the build folder by now, so a relative path counts
  // from there.
  shot_dir_ = !s.shot_dir.empty() ? s.shot_dir : (keep && *keep) ? std::string(keep) : dir_.path();
  return true;
}

bool RaceHarness::LoadModelSet(int set, const std::vector<uint8_t>& file) {
  if (!LoadModelSetNow(dir_, set, file, &why_)) return false;
  // Noted only once loaded; Stop frees exactly the sets in this list.
  model_sets_.push_back(set);
  return true;
}

std::string RaceHarness::ShotPath(int frame) const {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%04d.ppm", frame);
  return shot_dir_ + "/" + name;
}

Rgb RaceHarness::Pixel(int x, int y) const {
  const std::vector<uint8_t> px = ReadPixels(x, y, 1, 1);
  return {px[0], px[1], px[2]};
}

// Applies the view and projection matrices in use, divides by w and maps -1..1 onto the screen, so
// 0 lands in the middle. y is not flipped and grows upwards. A point behind the eye gives false
// and leaves *x and *y alone; one beside the screen gives true with coordinates outside it.
bool RaceHarness::Project(const _D3DVECTOR3& p, int* x, int* y) const {
  const _D3DVECTOR4 v = {p.x, p.y, p.z, 1.0f};
  _D3DVECTOR4 e, c;
  D3DXVec4Transform(&e, &v, vsGetTransform(D3DTS_VIEW));
  D3DXVec4Transform(&c, &e, vsGetTransform(D3DTS_PROJECTION));
  if (c.w <= 0) return false;
  *x = int(std::lround((c.x / c.w * 0.5f + 0.5f) * kScreenWidth));
  *y = int(std::lround((c.y / c.w * 0.5f + 0.5f) * kScreenHeight));
  return true;
}

bool RaceHarness::StartSound(const std::string& wave) {
  for (int p = 0; p < kSamplePacks; ++p) dir_.Write(SamplePackFile(p), WriteSamplePack(p));
  // The output file and the frame clock are chosen before InitSound, so the kit starts with both
  // in force.
  setenv("RACER_AUDIO", ("wave:" + wave).c_str(), 1);
  kitau::SetFrameClock(true);
  // Set ahead of the checks, so Stop also takes back the variable and the clock after a failed
  // start.
  sound_ = true;
  if (InitSound() != 1) {
    why_ = "the audio kit did not start";
    return false;
  }
  if (LoadSoundPacks() < 0) {
    why_ = "the sound packs did not load";
    return false;
  }
  return true;
}

int64_t RaceHarness::sound_tick() const { return sound_ ? kitau::Tick() : 0; }

void RaceHarness::Frames(int n) {
  for (int i = 0; i < n; ++i) Frame();
}

// Shifts the copies of the car's place together: both rigid bodies, the ground points and the two
// positions. Moving old_pos along with pos keeps their difference, so the jump does not look like
// speed. Heights stay, so the target should be level with the start.
void RaceHarness::MoveCar(float dx, float dz) {
  for (RIGID_BODY* b : {&car_work.body, &car_work.predict}) {
    b->matrix._41 += dx;
    b->matrix._43 += dz;
  }
  for (_D3DVECTOR3* p : {&car_work.ground.push_pos, &car_work.ground.test_pos}) {
    p->x += dx;
    p->z += dz;
  }
  tagEVWORK_CAR& c = car();
  for (float* p : {c.pos, c.old_pos}) {
    p[0] += dx;
    p[2] += dz;
  }
}

tagEVWORK_CAR& RaceHarness::car() { return *static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01)); }

// Undoes Start, using the flags to tell which parts had begun, so it also clears up after a Start
// that failed halfway. A second call does nothing.
void RaceHarness::Stop() {
  if (!started_) return;
  if (!sprite_sets_.empty()) {
    sprani_delete_all();
    for (int32_t set : sprite_sets_) {
      FreeSpraniData(set);
      FreeSpriteData(set);
    }
    sprite_sets_.clear();
  }
  EventCloseImmediate(EV_OBSERVER);
  SetLoadStgOkForTest(0);
  SetLoadBraOkForTest(0);
  if (characters_) {
    EventCloseImmediate(EV_ROB01);
    EventCloseImmediate(kHeroineSlot);
    EventCloseImmediate(kFlagManSlot);
    FreeMotionDataAll();
    characters_ = false;
  }
  EventCloseImmediate(EV_CAR01);
  EventCloseImmediate(EV_CAMERA);
  EventCloseImmediate(EV_SOUND);
  if (sound_) {
    FinishSound();
    kitau::SetFrameClock(false);
    unsetenv("RACER_AUDIO");
    sound_ = false;
  }
  if (objects_) {
    for (int32_t type = 0; type < 3; ++type) {
      FreeOsoTable(type);
      FreeOsoDynamics(type);
    }
    objects_ = false;
  }
  if (short_course_) {
    EventCloseImmediate(EV_AREA);
    for (LoadColiType slot = 1; slot < 4; ++slot) FreeCollision(slot);
    for (int32_t slot : {0, 1}) InitLoadOthCar2Data(slot);
    FreeAreaTable();
    FreeScnEnvTable();
    for (int32_t type = 0; type < 3; ++type) {
      FreeOsoTable(type);
      FreeOsoDynamics(type);
    }
    FileLoadRequestCancelAll();
    short_course_ = false;
  }
  InitEventControl();
  InitModeControl();
  // Detached while the board is still up; script_ must not stay attached beyond the harness that
  // owns it.
  simJvsInputAttach(io_.board(), nullptr);
  io_.Stop();
  StopRoadServices();
  // These values belong to the process, and the next race in the same program would inherit them
  // without this reset.
  SetGameTimer(0);
  evwork_car[0].place.stage = 0;
  SetStageUniqueForTest(nullptr, 0);
  InitWarpDestStage();
  SetGameMode(1);
  referee_hook = nullptr;
  referee_start = RefereeStart{};
  // Covers whatever cars the test opened besides the player's, which was closed above.
  for (EventID ev = 10; ev <= EV_CAR24; ++ev) EventCloseImmediate(ev);
  InitGhostCarGameInfo();
  stand_in = StandInState{};
  trace_ = false;
  frame_ = 0;
  traces_.clear();
  chara_trace_ = false;
  chara_traces_.clear();
  if (pictures_) {
    ReadXmtsetCancelAll();
    for (int set : model_sets_) FreeObjectData(set);
    model_sets_.clear();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // A failure is only printed, since Stop has no result to give.
    if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) std::printf("RaceHarness: cannot go back to %s\n", old_cwd_.c_str());
    pictures_ = false;
  }
  started_ = false;
}

// Begins on road 0, where the branch ahead is the next thing to load. The present load states are
// noted so that After can tell a change from them.
void RoadLoads::Begin() {
  want_branch_ = true;
  want_stage_ = false;
  road_ = 0;
  stage_state_ = GetStageLoadState();
  branch_state_ = GetBranchLoadState();
}

// Goes before the frame and turns a change of road into a load request: leaving road 0 asks for
// the next stage, coming back to it takes on the coming stage's number and asks for the next
// branch. True only in the frame of that return.
bool RoadLoads::Before(tagEVWORK_CAR& pl) {
  bool onto_stage = false;
  if (pl.place.road != road_) {
    road_ = pl.place.road;
    if (road_ == 0) {
      evwork_car[0].place.stage = uint32_t(GetComingStageNum());
      want_branch_ = true;
      onto_stage = true;
    } else {
      want_stage_ = true;
    }
  }
  pl.place.stage = uint32_t(int32_t(evwork_car[0].place.stage));
  // A permission stays up frame after frame until After sees that its load has begun.
  SetLoadBraOkForTest(want_branch_ ? 1 : 0);
  SetLoadStgOkForTest(want_stage_ ? 1 : 0);
  return onto_stage;
}

void RoadLoads::After() {
  // A load counts as begun when its state was 18 at the last look and is something else now. The
  // request is then dropped, so the same load is not started twice.
  if (branch_state_ == 18 && GetBranchLoadState() != 18) want_branch_ = false;
  if (stage_state_ == 18 && GetStageLoadState() != 18) want_stage_ = false;
  stage_state_ = GetStageLoadState();
  branch_state_ = GetBranchLoadState();
}

// Stays true from the request until the load has begun and its state is back at 18. Each return to
// road 0 makes it true again.
bool RoadLoads::FirstBranchPending() const { return want_branch_ || GetBranchLoadState() != 18; }

// The permissions must be in place before the events run, and the states are read after them.
// Before's result is dropped here; a test that needs it calls Before, Frame and After itself.
void RaceHarness::Frame(RoadLoads& loads) {
  loads.Before(car());
  Frame();
  loads.After();
}

}  // namespace testsupport
