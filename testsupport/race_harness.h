// A headless race: the player's car opened as the race start opens it and driven through the
// cabinet's controls by an input script in racer's format, over a course made by the collision-set
// writer, frame by frame in the frame loop's order without the display.
//
// What it starts, as racer starts it: a temporary board root and working directory, the board
// layer with a simulated JVS I/O board fed by the script (the game's only input path), the heap,
// the file loader, the event system with the sound task (so that the codes the car queues are
// recorded) and the mode machine, put straight into GAME with the start countdown over. The
// course goes into collision slot 0; the car's kind and colour come from the selection store and
// the transmission and drivers from the selection work, as the race start takes them. The race
// referee runs on its slot (360) after the car tasks, as the race start opens it: it keeps the
// race's times, stage clears and forks, gives the course streamer its load permissions and drives
// the traffic manager (which runs only while the area task's slot runs), the course-object manager
// and the lane-path server. A frame is ReadIO, the coin check, ArcadeServer, ModeControl,
// EventControl, the ghost server (GhostCarExecServer, as game_main runs it after the scene; it acts
// only in time attack), FileLoad_Ctrl, ArcadeIdle.
//
// With `camera` the game camera runs too (it hands its matrices to the renderer: the test makes a
// GL context current first, RACER_REQUIRE_GL).
//
// The referee's Init sets the race afresh in the first frame; the harness then puts the setup's
// game timer, traffic appearance and stage place in place of its values. A test may change them
// between frames, ask for the streamer's permissions through the referee's test setters
// (SetLoadStgOkForTest and SetLoadBraOkForTest hold until set to 0) and fix forks with
// SetBranchRecordForTest after Start (the referee's Init clears them).
//
// Example:
//   RaceHarness race;
//   RaceSetup s;
//   s.course = BuildRoad(road);
//   s.script = "0- 0 9=255\n";   // full throttle throughout
//   ASSERT_TRUE(race.Start(s)) << race.why();
//   race.Frames(600);
//   EXPECT_GT(race.car().kmh, 150);
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "car/car_work.h"
#include "platform/input_script.h"
#include "testsupport/cabinet_io.h"
#include "testsupport/coli_writer.h"
#include "testsupport/scene_host.h"
#include "testsupport/short_course.h"
#include "testsupport/temp_dir.h"
#include "testsupport/traffic_car.h"

namespace testsupport {

struct RaceSetup {
  ColiSetDesc course;       // collision slot 0; the car starts at (0, 0, -16) on it
  std::string script;       // racer's input-script text; frame 0 is the race's first frame
  int32_t kind = 1;         // SetSelCarKind
  int32_t colour = 1;       // SetSelCarColor
  int32_t mission = 0;      // evwork_sel.mission: 1 manual transmission
  int32_t game_timer = 1 << 20;  // frames
  int32_t stage = 0;        // the player car's stage place after the first frame
  int32_t game_mode = 1;    // SetGameMode: 1 the main game (the harness puts 1 back at the stop)
  int32_t ability = 0;      // SetSelAbility
  // The start-up countdown at the first frame (GAME counts it down; the car is held from 61 up).
  int16_t start_countdown = 0;
  // Time attack's ghosts, as the race start sets them up (the harness calls InitGhostCar where
  // the race start's Init would): the ghost start records emptied, the stored records loaded for
  // the selection (kind, ability, mission), and the four ghost cars (events 10 to 13) opened.
  bool ghosts = false;
  // The traffic manager places new cars (SetOthcarAppearFlag); false leaves the road to the cars
  // the test opens (removal still runs).
  bool traffic_appears = true;
  // The unique stage number of every stage place (its crash-motion limits and the wall entrapment
  // ranges); -1 leaves the stage tables' own answer.
  int32_t stage_unique = -1;
  // The game camera (slot 386), opened after the car as the race start opens it; it then runs
  // after the car every frame.
  bool camera = false;
  // The sample tree's short course instead of `course`: its course table, race files and traffic
  // files in the working directory, the start-up stage loaded as the race start loads it (both
  // roads, the stage's lane paths and traffic tables, the branch renditions' model sets and
  // motions), and the area task streaming the stages and branches that follow, on the referee's
  // permissions: the car's road flags, or a test's own (SetLoadStgOkForTest, SetLoadBraOkForTest,
  // SetBranchRecordForTest).
  bool short_course = false;
  // Files written into the working directory after the short course's own (replacing any of the
  // same path), by path: a test's own traffic tables, say.
  std::map<std::string, std::vector<uint8_t>> files;
  // Its roads' length (the sky change-over that ends a stage load waits for course length 100 of
  // the new stage, so a drive through the streaming wants roads of more than 400 units).
  float short_course_length = kShortStageLength;
  // The short course with its branches split into the two forks' halves, as the traffic reads a
  // branch: each branch road 12 lanes wide, its lanes straight along it (lanes 0 to 2 and 6 to 8
  // on the left half, 3 to 5 and 9 to 11 on the right), and each next stage set down in line
  // with its fork's half, 12 units left of the branch's middle after fork 0 and right after fork 1.
  bool short_course_forks = false;
  // A kinematic stand-in for the player's car instead of the input-script car: slot 9 moved each
  // frame along `lane` of the loaded lane paths from course length `cslen` of the course road, at
  // `kmh(frame)` km/h (frame 0 the race's first frame; null: 100 km/h). It stops where the lane
  // paths end. The test keeps its place's stage, as the referee keeps the player's.
  // With `lane_at` (frame to course lane 0 to 5) it crosses to that lane over 60 frames whenever
  // the lane asked differs, while on the course road. Its road offsets and lane from the left edge
  // are measured from the road as the player car's are.
  struct StandIn {
    bool on = false;
    int8_t lane = 1;
    int16_t cslen = 2;
    std::function<float(int)> kmh;
    std::function<int8_t(int)> lane_at;
  };
  StandIn stand_in;
  // Course objects: an object table (and dynamics file, when not empty) loaded into the course
  // slot and opened after the car, as the race start opens them; the referee starts their manager
  // and drives it each frame after the cars and the traffic manager. In heart mode, on a stage
  // place that has a quest-object file (getQuestOsoFileName), the table is that file, loaded
  // under its name as the race start loads it.
  std::vector<uint8_t> objects;
  std::vector<uint8_t> object_dynamics;
  // The branch road's object table (slot 1, events 283 to 308), opened the same way.
  std::vector<uint8_t> branch_objects;
  // Pictures on the headless server (the test makes a GL context current first,
  // RACER_REQUIRE_GL): the renderer started as racer starts it, the other cars' model sets loaded
  // (traffic 14, rivals 324, figures 188, 200 and 201, the effects set 87 with the quest pieces;
  // with the short course also its road, as long as its roads, and sky sets), and every frame
  // drawn through the scene passes after its logic. The frames listed in `shots` (the race's
  // frame numbers, 0 the first) are saved as "frame_NNNN.ppm" in `shot_dir` (the harness's folder
  // when empty). Wants the game camera.
  bool pictures = false;
  // With pictures: further model sets loaded beside those (set number to file), such as the
  // player car's set of the kind a test draws.
  std::map<int, std::vector<uint8_t>> model_sets;
  std::vector<int> shots;
  // Where the shots go: empty is $RACER_KEEP_PICTURES when set, else the harness's folder.
  std::string shot_dir;
  // Sprite sets of the sample tree (its sprite-set and animation files for the three countries,
  // written into the working directory), loaded as the head-up display's loader loads them once
  // the first frame has run; Start runs further frames (at most 300) until they are in, Stop frees
  // them (and every sprite animation).
  std::vector<int32_t> sprite_sets;
  // The race's characters, opened after the car and the camera as the race start opens them: the
  // driver on slot 362 (behaviour 53), the heroine on 363 (55, not in time attack) and the flag
  // man on 364 (57), over the sample tree's skeletons, character files and motion files 6, 32,
  // the flag man's (23 on course sets 1 and 4, else 33) and the heroine's 34 to 39, loaded as the
  // race loader loads them. Files in `missing_motions` are left out. The heroine's voices reach
  // the effect queue's record (sound::QueuedCodes).
  bool characters = false;
  std::vector<int32_t> missing_motions;
  // Sound into a wave file at this path (empty: none): the audio kit started as racer starts it,
  // on its frame clock, with the sample tree's nine packs loaded as the SYSTEM mode loads them,
  // and its per-frame service run after each frame (as racer runs it after game_main). The file is
  // complete once the harness stops. sound_tick() is the kit's service count after a frame (the
  // file's tick n holds the sound of samples (n - 1) x 800 to n x 800 at 48 kHz).
  std::string sound_wave;
};

// One character after one frame (with TraceCharacters).
struct CharaTrace {
  int frame;
  int32_t slot;       // 362 the driver, 363 the heroine, 364 the flag man
  uint32_t state;     // the driver's and the heroine's state; the flag man's run-away flag
  uint32_t motion;    // the motion id playing
  float motion_frame;
  bool blending;
};

// One traffic car after one frame.
struct TrafficTrace {
  int frame;
  int32_t event;
  uint16_t total_cslen;
  OnRoadPlace place;
  int8_t lane_hint;
  float pos[3];
  float ground;    // the ground's height under pos
  float off_lane;  // horizontal distance to its lane about its place (LaneDistance)
  float speed;
  uint8_t ai_flags;
  uint8_t ai_flags2;  // bits 1 and 2: a lane change to the left or right runs
  float lane_ofs;
  float ofs_left, ofs_right;  // from the road's edges
  uint8_t coli_flags;         // bit 0 touching another car
  int32_t partner;            // the event of the car it last touched
};

// The race referee's part in the road streaming, for races run without the referee's own loads:
// the stage place the player's car is on, and the load permissions (the next branch once the
// player is on a stage, the next stage once it is on the branch, each asked until its machine
// starts).
class RoadLoads {
 public:
  // From the machines' present states, the first branch wanted (after the race's start).
  void Begin();
  // Before a frame: true when the car has just come off a branch onto the next stage.
  bool Before(tagEVWORK_CAR& player);
  // After the frame: a permission is withdrawn once its machine has left idle.
  void After();
  // While the first branch is still wanted or loading: the player waits at the start.
  bool FirstBranchPending() const;
  int32_t stage_state() const { return stage_state_; }

 private:
  bool want_branch_ = true, want_stage_ = false;
  uint32_t road_ = 0;
  int32_t stage_state_ = 18, branch_state_ = 18;
};

class RaceHarness {
 public:
  RaceHarness() = default;
  ~RaceHarness();
  RaceHarness(const RaceHarness&) = delete;
  RaceHarness& operator=(const RaceHarness&) = delete;

  // Everything above, and the first frame (the car's Init). False (see why()) when a part fails.
  bool Start(const RaceSetup& setup);
  void Stop();
  const std::string& why() const { return why_; }

  // Replaces the script's text, keeping the frame count (a driver that writes the script as it
  // goes: "N- ..." lines hold from frame N on). False (see why()) on a bad line.
  bool SetScript(const std::string& text);
  // The script frame the board will read next.
  uint32_t script_frame() const;

  void Frame();
  void Frames(int n);
  // One frame with the referee's part in the road streaming around it (`loads` begun).
  void Frame(RoadLoads& loads);
  // Called each frame once every car has moved, in the referee's frame before its own steps and
  // the traffic manager's car pass (null: nothing).
  void SetBeforeTraffic(std::function<void()> f);

  tagEVWORK_CAR& car();
  // Moves the player's car (the input-script car) by (dx, dz) in the world, keeping its speed,
  // heading and attitude: a test's way past a stretch of straight road it need not drive. The
  // car finds its road and place under its new position in its next frame.
  void MoveCar(float dx, float dz);

  // A traffic car opened in traffic slot `slot` (event 13 + slot) at a place of the loaded lane
  // paths (see testsupport/traffic_car.h); null when its lane has no sample there. It runs from
  // the next frame.
  tagEVWORK_CAR* OpenTraffic(int32_t slot, const TrafficCarDesc& d);
  // Records a trace of every running traffic car (events 13 to 32) after each frame.
  void TraceTraffic(bool on) { trace_ = on; }
  const std::vector<TrafficTrace>& traces() const { return traces_; }
  // Records the characters' state, motion, frame and blending after each frame.
  void TraceCharacters(bool on) { chara_trace_ = on; }
  const std::vector<CharaTrace>& chara_traces() const { return chara_traces_; }
  // The simulated I/O board (its outputs carry the cabinet's lamps).
  SIM_JVS_BOARD* board() const { return io_.board(); }
  const std::string& dir() const { return dir_.path(); }
  // With pictures: where frame n's picture was saved, the last frame's pixel (origin bottom-left)
  // and the window pixel of a world point under the camera the renderer was handed.
  std::string ShotPath(int frame) const;
  Rgb Pixel(int x, int y) const;
  bool Project(const _D3DVECTOR3& p, int* x, int* y) const;
  int frame() const { return frame_; }
  int64_t sound_tick() const;

 private:
  bool LoadShortCourse(float length, bool forks, const std::map<std::string, std::vector<uint8_t>>& files);
  bool LoadObjects(const std::vector<uint8_t>& table, const std::vector<uint8_t>& dynamics, int32_t type,
                   int32_t place);
  bool StartPictures(const RaceSetup& s);
  bool LoadModelSet(int set, const std::vector<uint8_t>& file);
  bool LoadCharacters(const std::vector<int32_t>& missing);
  bool StartSound(const std::string& wave);
  void TraceCharacterFrame();

  TempDir dir_;
  CabinetIo io_;
  platform::InputScript script_;
  std::string why_;
  bool started_ = false;
  bool short_course_ = false;
  bool objects_ = false;
  bool trace_ = false;
  int frame_ = 0;
  std::vector<TrafficTrace> traces_;
  bool characters_ = false;
  bool chara_trace_ = false;
  std::vector<CharaTrace> chara_traces_;
  bool pictures_ = false;
  bool sound_ = false;
  std::vector<int> shots_;
  std::string shot_dir_;
  std::string old_cwd_;
  std::vector<int> model_sets_;
  std::vector<int32_t> sprite_sets_;  // loaded by Start, freed by Stop
};

}  // namespace testsupport
