// The petty autoscenes' data: the command tables of every scene, the table list, and the curve
// sets with the scenes' curve table.
//
// The curve sets are built once, before main, from a few shots per scene (a time, the car's
// placement, body and steering, the camera's eye, look-at point, roll and focal length): each of
// the 20 curves gets one key a shot, with smooth slopes between them, and the wheels spin by the
// distance the car covers.
//
//  1. command builders and names
//  2. command tables
//  3. curve sets
#include <cmath>
#include <cstddef>

#include "core/event.h"
#include "course/petty_autoscene.h"

// ---------------------------------------------------------------------------------------------
// 1. Command builders and names
// ---------------------------------------------------------------------------------------------

namespace {

// Arguments a command does not use stay 0, so a row lists just what it needs. Two float arguments
// can be given only after all four integers, which is why the caption sections carry an extra 0
// before their frame range.
PETTY_AS_CMD C(int16_t frame, uint32_t op, int32_t a1 = 0, int32_t a2 = 0, int32_t a3 = 0, int32_t a4 = 0,
               float f1 = 0.0f, float f2 = 0.0f) {
  PETTY_AS_CMD c{};
  c.op = op;
  c.a1 = a1;
  c.a2 = a2;
  c.a3 = a3;
  c.a4 = a4;
  c.f1 = f1;
  c.f2 = f2;
  c.frame = frame;
  return c;
}
// For commands whose one argument is a float, such as the near and far distances. Passing such a
// value to C as its third argument would turn it into an integer, and 0.5 would become 0.
PETTY_AS_CMD F(int16_t frame, uint32_t op, float f1) { return C(frame, op, 0, 0, 0, 0, f1); }
// Marks the end of the array with frame -1. It is separate from kPasEnd, which is a timed command:
// each table has both, with this row last.
PETTY_AS_CMD End() { return C(-1, kPasTableEnd); }

// The same sprite runs in the single start, the restart and the linked start, so a change here
// shows in all three.
constexpr int32_t kCountdownSprite = 0x2C0011;
constexpr int32_t kReplaySprite = 0x320011;
constexpr int32_t kAdvLogo = 0x320012;
constexpr int32_t kAdvCaption = 0x320013;
constexpr int32_t kAdvPress = 0x320014;

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Command tables
// ---------------------------------------------------------------------------------------------

PETTY_AS_CMD pat_single_mode_start[] = {
    C(0, kPasCarHold, 0),
    C(0, kPasCarControl, 1),
    C(0, kPasReference, 2),
    C(0, kPasMusicStop, 3),
    C(0, kPasSmokeKind, 0),
    C(1, kPasSprani, kCountdownSprite, 4, 3),
    C(1, kPasMusicChosen, 0),
    C(1, kPasSound, 0x1001E),
    C(1, kPasSound, 0x10022),
    C(1, kPasSound, 0x30002),
    C(1, kPasChrset, 1),
    C(11, kPasSound, 0x10053),
    C(11, kPasDrift, 2),
    C(60, kPasSound, 0x1001A),
    C(80, kPasSound, 0x1001D),
    C(81, kPasSound, 0x10023),
    C(120, kPasSound, 0x1001A),
    C(120, kPasCameraCurves, 0),
    C(120, kPasChrset, 0),
    C(150, kPasDrift, 0),
    C(180, kPasSound, 0x1001A),
    C(240, kPasSound, 0x1001B),
    C(240, kPasCarControl, 0),
    C(300, kPasEnd),
    End(),
};

// Shared by nine scenes, 1 to 5 and 33 to 36, which differ in their curve sets alone. It ends at
// frame 600, which at 60 frames a second is the 10.0 end time of those sets. The near and far
// distances are changed again at 599, one frame before the end, so a new length means moving those
// rows too.
PETTY_AS_CMD pat_goal_common[] = {
    C(0, kPasCarHold, 0),
    C(0, kPasCarControl, 1),
    C(0, kPasCarToOrigin, 1),
    C(0, kPasReference, 2),
    C(0, kPasSmokeKind, 1),
    C(0, kPasChrset, 1),
    F(0, kPasNear, 0.5f),
    F(0, kPasFar, 1900.0f),
    C(60, kPasSound, 0x10054),
    C(120, kPasDrift, 3),
    C(220, kPasDrift, 0),
    F(599, kPasNear, 0.1f),
    F(599, kPasFar, 4000.0f),
    C(600, kPasEnd),
    End(),
};

// Scene 7 has no curve set, so this table has no car or camera commands, just the countdown sprite
// and sounds. The sounds at 60, 120, 180 and 240 keep the timing they have in
// pat_single_mode_start.
PETTY_AS_CMD pat_single_mode_restart[] = {
    C(0, kPasSprani, kCountdownSprite, 4, 3),
    C(0, kPasSound, 0x30002),
    C(60, kPasSound, 0x1001A),
    C(120, kPasSound, 0x1001A),
    C(180, kPasSound, 0x1001A),
    C(240, kPasSound, 0x1001B),
    C(300, kPasEnd),
    End(),
};

// The linked start: the countdown of the single start a second later (the versus countdown runs
// from 359).
PETTY_AS_CMD pat_start_vs_4p[] = {
    C(0, kPasCarHold, 0),
    C(0, kPasCarControl, 1),
    C(0, kPasReference, 2),
    C(0, kPasMusicStop, 3),
    C(0, kPasSmokeKind, 0),
    C(1, kPasChrset, 1),
    C(1, kPasSound, 0x1001E),
    C(60, kPasSprani, kCountdownSprite, 4, 3),
    C(60, kPasSound, 0x30002),
    C(120, kPasSound, 0x1001A),
    C(180, kPasSound, 0x1001A),
    C(180, kPasCameraCurves, 0),
    C(180, kPasChrset, 0),
    C(240, kPasSound, 0x1001A),
    C(300, kPasSound, 0x1001B),
    C(300, kPasCarControl, 0),
    C(360, kPasEnd),
    End(),
};
static_assert(sizeof pat_start_vs_4p / sizeof pat_start_vs_4p[0] == 18, "18 commands");

// The attract demo of the first course set: the four demo cars seek to their replay frames, the
// world stops for the captions, the next stage and branch load when the demo reaches them.
PETTY_AS_CMD pat_advertise02_cvt[] = {
    C(0, kPasReference, 0),
    C(0, kPasReplayInitFrame, EV_CAR01 + 0, 0),
    C(0, kPasReplayInitFrame, EV_CAR01 + 1, 0),
    C(0, kPasReplayInitFrame, EV_CAR01 + 2, 0),
    C(0, kPasReplayInitFrame, EV_CAR01 + 3, 0),
    C(1, kPasReplayFrame, EV_CAR01 + 0, 0),
    C(1, kPasReplayFrame, EV_CAR01 + 1, 0),
    C(1, kPasReplayFrame, EV_CAR01 + 2, 0),
    C(1, kPasReplayFrame, EV_CAR01 + 3, 0),
    C(1, kPasSprani, kAdvLogo, 1, 3),
    C(600, kPasSuspend),
    C(600, kPasSpraniSection, kAdvCaption, 1, 3, 0, 0.0f, 59.0f),
    C(660, kPasResume),
    C(1200, kPasEventSuspend, EV_CAR01 + 1, 3),
    C(1260, kPasEventResume, EV_CAR01 + 1, 3),
    C(1800, kPasForceLoadStage, 0),
    C(1800, kPasForceLoadBranch, 1),
    C(2400, kPasSuspend),
    C(2400, kPasSpraniSection, kAdvCaption, 1, 3, 0, 60.0f, 119.0f),
    C(2460, kPasResume),
    C(2640, kPasSprani, kAdvPress, 1, 3),
    C(2700, kPasEnd),
    End(),
};
// A caption section covers 60 frames, 0 to 59 and then 60 to 119, and the world stops for just as
// long, from 600 to 660 and from 2400 to 2460. Changing one side means changing the other. The
// cars get their start frame on frame 0 and the matching replay command on frame 1.
static_assert(sizeof pat_advertise02_cvt / sizeof pat_advertise02_cvt[0] == 23, "23 commands");

// The longer attract demo: two passes of the cars, each cut into chapters by captions.
PETTY_AS_CMD pat_advertise02_2_cvt[] = {
    C(0, kPasReference, 0),
    C(0, kPasReplayInitFrame, EV_CAR01 + 0, 0),
    C(0, kPasReplayInitFrame, EV_CAR01 + 1, 0),
    C(0, kPasReplayInitFrame, EV_CAR01 + 2, 0),
    C(0, kPasReplayInitFrame, EV_CAR01 + 3, 0),
    C(1, kPasReplayFrame, EV_CAR01 + 0, 0),
    C(1, kPasReplayFrame, EV_CAR01 + 1, 0),
    C(1, kPasReplayFrame, EV_CAR01 + 2, 0),
    C(1, kPasReplayFrame, EV_CAR01 + 3, 0),
    C(1, kPasSprani, kAdvLogo, 1, 3),
    C(600, kPasSuspend),
    C(600, kPasSpraniSection, kAdvCaption, 1, 3, 0, 0.0f, 59.0f),
    C(660, kPasResume),
    C(1200, kPasEventSuspend, EV_CAR01 + 1, 3),
    C(1260, kPasEventResume, EV_CAR01 + 1, 3),
    C(1800, kPasForceLoadStage, 0),
    C(1800, kPasForceLoadBranch, 1),
    C(2340, kPasSuspend),
    C(2340, kPasSpraniSection, kAdvCaption, 1, 3, 0, 60.0f, 119.0f),
    C(2400, kPasResume),
    C(2400, kPasReplayInitFrame, EV_CAR01 + 0, 2400),
    C(2400, kPasReplayInitFrame, EV_CAR01 + 1, 2400),
    C(2400, kPasReplayInitFrame, EV_CAR01 + 2, 2400),
    C(2400, kPasReplayInitFrame, EV_CAR01 + 3, 2400),
    C(2401, kPasReplayFrame, EV_CAR01 + 0, 2400),
    C(2401, kPasReplayFrame, EV_CAR01 + 1, 2400),
    C(2401, kPasReplayFrame, EV_CAR01 + 2, 2400),
    C(2401, kPasReplayFrame, EV_CAR01 + 3, 2400),
    C(3000, kPasSuspend),
    C(3000, kPasSpraniSection, kAdvCaption, 1, 3, 0, 120.0f, 179.0f),
    C(3060, kPasResume),
    C(3600, kPasEventSuspend, EV_CAR01 + 1, 3),
    C(3660, kPasEventResume, EV_CAR01 + 1, 3),
    C(4200, kPasForceLoadStage, 0),
    C(4630, kPasSprani, kAdvPress, 1, 3),
    C(4690, kPasEnd),
    End(),
};
// The second pass begins at frame 2400, and its replay commands carry 2400 as well, so replay
// frame and scene frame agree. The resume at 2400 stands before the new start frames, which keeps
// the cars from being set up while the world is stopped.
static_assert(sizeof pat_advertise02_2_cvt / sizeof pat_advertise02_2_cvt[0] == 37, "37 commands");

// The attract demo of the driver change: the player's car blinks while its drivers swap.
PETTY_AS_CMD pat_advertise02_driverchange[] = {
    C(0, kPasReference, 0),
    C(0, kPasReplayInitFrame, EV_CAR01 + 0, 0),
    C(0, kPasReplayInitFrame, EV_CAR01 + 1, 0),
    C(0, kPasReplayInitFrame, EV_CAR01 + 2, 0),
    C(0, kPasReplayInitFrame, EV_CAR01 + 3, 0),
    C(1, kPasReplayFrame, EV_CAR01 + 0, 0),
    C(1, kPasReplayFrame, EV_CAR01 + 1, 0),
    C(1, kPasReplayFrame, EV_CAR01 + 2, 0),
    C(1, kPasReplayFrame, EV_CAR01 + 3, 0),
    C(1, kPasSprani, kAdvLogo, 1, 3),
    C(300, kPasSpraniSection, kAdvCaption, 1, 3, 0, 180.0f, 239.0f),
    C(600, kPasEventSuspend, EV_CAR01 + 1, 3),
    C(600, kPasBlinkOn),
    C(720, kPasBlinkOff),
    C(720, kPasEventResume, EV_CAR01 + 1, 3),
    C(900, kPasSuspend),
    C(900, kPasSpraniSection, kAdvCaption, 1, 3, 0, 0.0f, 59.0f),
    C(960, kPasResume),
    C(1200, kPasEventSuspend, EV_CAR01 + 1, 3),
    C(1200, kPasBlinkOn),
    C(1320, kPasBlinkOff),
    C(1320, kPasEventResume, EV_CAR01 + 1, 3),
    C(1500, kPasForceLoadStage, 0),
    C(1500, kPasForceLoadBranch, 1),
    C(1800, kPasEventSuspend, EV_CAR01 + 1, 3),
    C(1800, kPasBlinkOn),
    C(1920, kPasBlinkOff),
    C(1920, kPasEventResume, EV_CAR01 + 1, 3),
    C(2100, kPasSuspend),
    C(2100, kPasSpraniSection, kAdvCaption, 1, 3, 0, 60.0f, 119.0f),
    C(2160, kPasResume),
    C(2400, kPasEventSuspend, EV_CAR01 + 1, 3),
    C(2400, kPasBlinkOn),
    C(2520, kPasBlinkOff),
    C(2690, kPasSprani, kAdvPress, 1, 3),
    C(2750, kPasEnd),
    End(),
};
// The blink periods last 120 frames, such as 600 to 720, and begin on the frame that suspends the
// second car's event. The caption sections are not used in order: 180 to 239 comes first, at frame
// 300 and without stopping the world, then 0 to 59 and 60 to 119.
static_assert(sizeof pat_advertise02_driverchange / sizeof pat_advertise02_driverchange[0] == 37, "37 commands");

// The replay of one area: the caption by country, the stage's visibility by the camera, four
// seconds. The frame-1 caption is written before the frame-0 command.
#define PAT_REPLAY(area)                                            \
  PETTY_AS_CMD pat_replay_##area[] = {                              \
      C(1, kPasSpraniCountry, kReplaySprite, kReplaySprite, 1, 3),  \
      C(0, kPasReference, 1),                                       \
      C(240, kPasEnd),                                              \
      End(),                                                        \
  };
// Each use defines one array named after its area. A new area also needs a place in
// pat_replay_tables, pa_table_list, the replay list in BuildAll and fcrv_tbl, in the same order in
// all four.
PAT_REPLAY(beac)
PAT_REPLAY(sanf)
PAT_REPLAY(yose)
PAT_REPLAY(niag)
PAT_REPLAY(sequ)
PAT_REPLAY(gran)
PAT_REPLAY(mach)
PAT_REPLAY(lasv)
PAT_REPLAY(alas)
PAT_REPLAY(amaz)
PAT_REPLAY(east)
PAT_REPLAY(maya)
PAT_REPLAY(prin)
PAT_REPLAY(newy)
PAT_REPLAY(flor)
#undef PAT_REPLAY

PETTY_AS_CMD* const pat_replay_tables[kPettyReplayAreas] = {
    pat_replay_beac, pat_replay_sanf, pat_replay_yose, pat_replay_niag, pat_replay_sequ,
    pat_replay_gran, pat_replay_mach, pat_replay_lasv, pat_replay_alas, pat_replay_amaz,
    pat_replay_east, pat_replay_maya, pat_replay_prin, pat_replay_newy, pat_replay_flor,
};

// Indexed by scene number and parallel to fcrv_tbl, so a scene has to be added at the same index
// in both. Many scenes point to one shared array: 0 and 11 to 14 use the same single start with
// different curve sets, and an edit to that array changes all five.
PETTY_AS_CMD* pa_table_list[kPettyScenes] = {
    pat_single_mode_start,                                                                  // 0
    pat_goal_common,         pat_goal_common, pat_goal_common, pat_goal_common, pat_goal_common,  // 1-5
    pat_advertise02_cvt,                                                                    // 6
    pat_single_mode_restart,                                                                // 7
    pat_start_vs_4p,         pat_start_vs_4p, pat_start_vs_4p,                              // 8-10
    pat_single_mode_start,   pat_single_mode_start, pat_single_mode_start, pat_single_mode_start,  // 11-14
    pat_advertise02_cvt,                                                                    // 15
    pat_advertise02_2_cvt,                                                                  // 16
    pat_advertise02_driverchange,                                                           // 17
    pat_replay_beac, pat_replay_sanf, pat_replay_yose, pat_replay_niag, pat_replay_sequ,    // 18-22
    pat_replay_gran, pat_replay_mach, pat_replay_lasv, pat_replay_alas, pat_replay_amaz,    // 23-27
    pat_replay_east, pat_replay_maya, pat_replay_prin, pat_replay_newy, pat_replay_flor,    // 28-32
    pat_goal_common,         pat_goal_common, pat_goal_common, pat_goal_common,             // 33-36
};

// ---------------------------------------------------------------------------------------------
// 3. Curve sets
// ---------------------------------------------------------------------------------------------

FCDATA PAS_start_fcrv_tbl[kPasCurves];
// These sets start out zeroed, with no keys, and get their contents when build_all is constructed
// below.
FCDATA PAS_start01_fcrv_tbl[kPasCurves];
FCDATA PAS_start02_fcrv_tbl[kPasCurves];
FCDATA PAS_start03_fcrv_tbl[kPasCurves];
FCDATA PAS_start04_fcrv_tbl[kPasCurves];
// In fcrv_tbl the 5e set belongs to scene 4 and the 5d set to scene 5, so the letters do not
// follow the scene numbers.
FCDATA PAS_goal_5a_fcrv_tbl[kPasCurves];
FCDATA PAS_goal_5b_fcrv_tbl[kPasCurves];
FCDATA PAS_goal_5c_fcrv_tbl[kPasCurves];
FCDATA PAS_goal_5d_fcrv_tbl[kPasCurves];
FCDATA PAS_goal_5e_fcrv_tbl[kPasCurves];
FCDATA PAS_goal_east_fcrv_tbl[kPasCurves];
FCDATA PAS_goal_maya_fcrv_tbl[kPasCurves];
FCDATA PAS_goal_ny_fcrv_tbl[kPasCurves];
FCDATA PAS_goal_fro_fcrv_tbl[kPasCurves];
FCDATA PAS_adv_fcrv_tbl[kPasCurves];
FCDATA PAS_start_vs_2p_fcrv_tbl[kPasCurves];
FCDATA PAS_start_vs_3p_fcrv_tbl[kPasCurves];
FCDATA PAS_start_vs_4p_fcrv_tbl[kPasCurves];

namespace {

// Local to these sources and reached from outside through fcrv_tbl. They hold camera movement
// alone; their car curves are one-key dummies.
FCDATA adv_beac_cam_camera1[kPasCurves], adv_sanf_cam_camera1[kPasCurves], adv_yose_cam_camera1[kPasCurves],
    adv_niag_cam_camera1[kPasCurves], adv_sequ_cam_camera1[kPasCurves], adv_gran_cam_camera1[kPasCurves],
    adv_mach_cam_camera1[kPasCurves], adv_lasv_cam_camera1[kPasCurves], adv_alas_cam_camera1[kPasCurves],
    adv_amaz_cam_camera1[kPasCurves], adv_east_cam_camera1[kPasCurves], adv_maya_cam_camera1[kPasCurves],
    adv_prin_cam_camera1[kPasCurves], adv_newy_cam_camera1[kPasCurves], adv_flor_cam_camera1[kPasCurves];

// One shot: where everything is at time t.
struct Shot {
  // Seconds from the start of the scene. Times must rise from shot to shot, because Build divides
  // by the time between a shot's two neighbours. The last one has to agree with the set's end time
  // in fcrv_tbl.
  float t;
  float car[3];   // placement (the car's frame: x right, y up, forward -z)
  float body[3];  // heading, pitch, roll
  // One value for two curves: Value gives it to both 6 and 7.
  float steer;
  float eye[3];
  float look[3];
  // Roll of the camera, curve 18; the roll of the car is body[2], curve 5.
  float roll;
  float focal;
};

// Dividing a distance by this gives the wheel angle in radians: 10 units of travel make about
// 30.3.
constexpr float kWheelRadius = 0.33f;
// Room for keys per curve. Build does not compare its shot count with this, so a set with more
// than 6 shots needs a larger value here.
constexpr int kMaxShots = 6;
// One pool row for each Build call: 5 starts, 9 goals, 1 attract demo and 3 linked starts make 18,
// and the 15 replay cameras bring it to 33. Build takes rows without a range check, so raise this
// before adding a set.
constexpr int kSets = 33;

// The curve sets refer to keys stored here, so the pool has to live as long as the sets do; both
// are static.
FCKEY key_pool[kSets][kPasCurves][kMaxShots];
// Set at compile time, so it is already 0 when the constructor of build_all runs.
int sets_built = 0;

// Maps a curve number to its field in a shot. The first shot matters to the wheel curves alone,
// which measure from it. The numbering has to match the reader of the sets, and any number without
// a case gives the focal length.
float Value(const Shot& s, int curve, const Shot& first) {
  switch (curve) {
    case 0: case 1: case 2: return s.car[curve];
    case 3: return s.body[0];
    case 4: return s.body[1];
    case 5: return s.body[2];
    case 6: case 7: return s.steer;
    case 8: case 9: case 10: case 11: {
      // The wheels roll with the distance covered (forward is -z).
      const float dx = s.car[0] - first.car[0], dz = s.car[2] - first.car[2];
      // This is the straight line from the first shot, not the sum of the steps between shots, so
      // a path that bends sharply or turns back would make the wheels turn too little.
      const float d = std::sqrt(dx * dx + dz * dz);
      // Driving forward lowers z, so a positive dz means the car is behind its first place and the
      // wheels turn backwards. In the last goal shot with turn 1, dx is 6 and dz is -72: the
      // distance is about 72.25 and the angle about 218.9.
      return (dz > 0.0f ? -d : d) / kWheelRadius;
    }
    case 12: case 13: case 14: return s.eye[curve - 12];
    case 15: case 16: case 17: return s.look[curve - 15];
    case 18: return s.roll;
    default: return s.focal;
  }
}

// The set's curves from its shots: one key a shot, slopes from the neighbours (level at the ends).
// With `camera_only` the car's curves are one-key dummies at 0.
void Build(FCDATA* set, const Shot* shots, int n, bool camera_only) {
  // Takes the next free pool row on every call, so building a set twice would use up two rows.
  FCKEY (*pool)[kMaxShots] = key_pool[sets_built++];
  for (int c = 0; c < kPasCurves; ++c) {
    // The curves below kPasCurveEye belong to the car. A dummy still gets one key with value 0 at
    // the first shot's time, so no curve in the set is left without keys.
    const bool dummy = camera_only && c < kPasCurveEye;
    const int keys = dummy ? 1 : n;
    for (int i = 0; i < keys; ++i) {
      FCKEY& k = pool[c][i];
      k.time = shots[i].t;
      k.value = dummy ? 0.0f : Value(shots[i], c, shots[0]);
      float slope = 0.0f;
      // The first and last keys have a neighbour on one side only, so they keep slope 0 and the
      // movement starts and ends gently.
      if (!dummy && i > 0 && i + 1 < n) {
        // The slope is the change between the two neighbours over the time between them. For a
        // replay camera with side 1, eye x goes 8, 0, -8 at 0, 2 and 4 seconds, so the middle key
        // gets (-8 - 8) / (4 - 0) = -4 a second.
        slope = (Value(shots[i + 1], c, shots[0]) - Value(shots[i - 1], c, shots[0])) /
                (shots[i + 1].t - shots[i - 1].t);
      }
      // Equal slopes on both sides let the curve pass through the key without a kink.
      k.in_slope = k.out_slope = slope;
    }
    set[c].num = uint16_t(keys);
    set[c].pad = 0;
    set[c].keys.Set(pool[c]);
  }
}

// The start: the car rolls the last metres to the line while the camera swings from in front of
// it round to the chase view's place behind it (side -1 from the left, +1 from the right).
void BuildStart(FCDATA* set, float side, float height, float lens) {
  // Height and lens change the first two shots alone, and by the last shot side has no effect
  // either. Every variant therefore ends on the same eye, look-at point and focal length of 21.45,
  // which is also where BuildAdv begins. With height 2.5 the eye starts at 1.75 instead of 0.7.
  const Shot shots[] = {
      {0.0f, {0, 0, 10.0f}, {0, 0, 0}, 0, {-3.5f * side, 0.7f * height, -4.0f}, {0, 0.6f, 8.0f}, 0, 30.0f * lens},
      {1.6f, {0, 0, 3.5f}, {0, -0.01f, 0}, 0.05f * side, {4.5f * side, 1.8f * height, 1.5f}, {0, 0.7f, 3.0f}, 0.02f * side,
       26.0f * lens},
      {3.0f, {0, 0, 0.5f}, {0, 0, 0}, 0, {1.5f * side, 2.2f, 6.0f}, {0, 1.2f, 0}, 0, 23.0f},
      {4.0f, {0, 0, 0}, {0, 0, 0}, 0, {0, 2.05f, 5.5f}, {0, 2.0f, 0}, 0, 21.45f},
  };
  // The count is written by hand here and in the other builders, so it has to follow the number of
  // rows: one too high would read past the array.
  Build(set, shots, 4, false);
}

// The goal run: the car drives on from the branch's origin, slows and turns in while the camera
// waits ahead and then follows it.
void BuildGoal(FCDATA* set, float side, float turn, float lens) {
  // Side mirrors the camera and turn scales the car's sideways movement, heading, roll and
  // steering, so turn 0 drives straight on. The slowing lies in the spacing: 45 units in the first
  // 4 seconds, 23 in the next 3 and 4 in the last 3.
  const Shot shots[] = {
      {0.0f, {0, 0, 0}, {0, 0, 0}, 0, {3.0f * side, 1.2f, -20.0f}, {0, 0.8f, 0}, 0, 35.0f * lens},
      {4.0f, {0, 0, -45.0f}, {0.1f * turn, 0, 0.02f * turn}, 0.1f * turn, {-4.0f * side, 2.0f, -52.0f},
       {0, 0.8f, -40.0f}, 0, 30.0f * lens},
      {7.0f, {4.0f * turn, 0, -68.0f}, {0.5f * turn, 0, 0.04f * turn}, 0.2f * turn, {-6.0f * side, 3.0f, -80.0f},
       {2.0f * turn, 0.8f, -66.0f}, 0.03f * side, 28.0f * lens},
      {10.0f, {6.0f * turn, 0, -72.0f}, {0.6f * turn, 0, 0}, 0, {-8.0f * side, 4.0f, -86.0f}, {5.0f * turn, 0.8f, -71.0f},
       0, 26.0f * lens},
  };
  Build(set, shots, 4, false);
}

// The attract demo: the car drives a long stretch while the camera circles it.
void BuildAdv(FCDATA* set) {
  // The car moves 200 units in each 9-second step, about 22.2 a second at the middle keys. The
  // first and last shots hold the camera at the same offset from the car, 2.05 up and 5.5 behind,
  // so the circling begins and ends in one view.
  const Shot shots[] = {
      {0.0f, {0, 0, 0}, {0, 0, 0}, 0, {0, 2.05f, 5.5f}, {0, 2.0f, 0}, 0, 21.45f},
      {9.0f, {0, 0, -200.0f}, {0, 0, 0}, 0.05f, {6.0f, 1.5f, -205.0f}, {0, 0.8f, -200.0f}, 0, 28.0f},
      {18.0f, {0, 0, -400.0f}, {0, 0, 0}, -0.05f, {-5.0f, 3.0f, -390.0f}, {0, 0.8f, -400.0f}, 0.02f, 30.0f},
      {27.0f, {0, 0, -600.0f}, {0, 0, 0}, 0, {0, 2.05f, -594.5f}, {0, 2.0f, -600.0f}, 0, 21.45f},
  };
  Build(set, shots, 4, false);
}

// The linked start: the camera flies in over the grid (world points about the start).
void BuildVs(FCDATA* set, float spread) {
  // The car stays at the origin in all three shots, so its curves are flat and its wheels stand
  // still. Spread scales the sideways swing of the eye in the first two shots: 0.6 gives 6 and
  // then -3.6. The last shot is the same for all three scenes.
  const Shot shots[] = {
      {0.0f, {0, 0, 0}, {0, 0, 0}, 0, {10.0f * spread, 4.0f, -40.0f}, {0, 0.8f, -16.0f}, 0, 28.0f},
      {1.5f, {0, 0, 0}, {0, 0, 0}, 0, {-6.0f * spread, 3.0f, -24.0f}, {0, 0.8f, -16.0f}, 0, 24.0f},
      {3.0f, {0, 0, 0}, {0, 0, 0}, 0, {0, 2.5f, -8.0f}, {0, 1.0f, -16.0f}, 0, 21.45f},
  };
  Build(set, shots, 3, false);
}

// A replay camera: the camera alone, sweeping past the start of the area's stage.
void BuildReplay(FCDATA* set, float side) {
  // The car fields are left empty because camera_only keeps Build from reading them. The sweep
  // lasts 4.0 seconds, the 240 frames of the replay tables.
  const Shot shots[] = {
      {0.0f, {}, {}, 0, {8.0f * side, 6.0f, -30.0f}, {0, 0, -20.0f}, 0, 28.0f},
      {2.0f, {}, {}, 0, {0, 5.0f, -22.0f}, {0, 0, -16.0f}, 0, 26.0f},
      {4.0f, {}, {}, 0, {-8.0f * side, 6.0f, -10.0f}, {0, 0, -16.0f}, 0, 24.0f},
  };
  Build(set, shots, 3, true);
}

// The order of the calls decides which pool row a set gets and nothing else. They all run while
// static objects are being constructed, so a static constructor in another source must not count
// on finding the curves ready.
struct BuildAll {
  BuildAll() {
    BuildStart(PAS_start_fcrv_tbl, -1.0f, 1.0f, 1.0f);
    // Same arguments as the set above, so scenes 0 and 11 move alike, but each has its own keys
    // and can be changed alone.
    BuildStart(PAS_start01_fcrv_tbl, -1.0f, 1.0f, 1.0f);
    BuildStart(PAS_start02_fcrv_tbl, 1.0f, 1.0f, 1.0f);
    // The high variant: the early eye heights are 2.5 times the normal ones, with a slightly
    // shorter focal length. The next call is the low one, at 0.6 times the height.
    BuildStart(PAS_start03_fcrv_tbl, -1.0f, 2.5f, 0.9f);
    BuildStart(PAS_start04_fcrv_tbl, 1.0f, 0.6f, 1.2f);
    BuildGoal(PAS_goal_5a_fcrv_tbl, 1.0f, 1.0f, 1.0f);
    BuildGoal(PAS_goal_5b_fcrv_tbl, -1.0f, 1.0f, 1.0f);
    BuildGoal(PAS_goal_5c_fcrv_tbl, 1.0f, -1.0f, 1.1f);
    BuildGoal(PAS_goal_5e_fcrv_tbl, -1.0f, -1.0f, 0.9f);
    BuildGoal(PAS_goal_5d_fcrv_tbl, 1.0f, 0.5f, 1.0f);
    BuildGoal(PAS_goal_east_fcrv_tbl, -1.0f, 0.5f, 1.0f);
    BuildGoal(PAS_goal_maya_fcrv_tbl, 1.0f, -0.5f, 1.1f);
    BuildGoal(PAS_goal_ny_fcrv_tbl, -1.0f, -0.5f, 0.9f);
    // With turn 0 this is the one goal set in which the car neither turns nor leaves the centre
    // line.
    BuildGoal(PAS_goal_fro_fcrv_tbl, 1.0f, 0.0f, 1.0f);
    BuildAdv(PAS_adv_fcrv_tbl);
    BuildVs(PAS_start_vs_2p_fcrv_tbl, 0.6f);
    BuildVs(PAS_start_vs_3p_fcrv_tbl, 0.8f);
    BuildVs(PAS_start_vs_4p_fcrv_tbl, 1.0f);
    FCDATA* const replays[kPettyReplayAreas] = {
        adv_beac_cam_camera1, adv_sanf_cam_camera1, adv_yose_cam_camera1, adv_niag_cam_camera1,
        adv_sequ_cam_camera1, adv_gran_cam_camera1, adv_mach_cam_camera1, adv_lasv_cam_camera1,
        adv_alas_cam_camera1, adv_amaz_cam_camera1, adv_east_cam_camera1, adv_maya_cam_camera1,
        adv_prin_cam_camera1, adv_newy_cam_camera1, adv_flor_cam_camera1};
    // Even areas sweep from the right and odd ones from the left, so neighbours in the list
    // differ: the first gets side 1 and the second -1.
    for (int i = 0; i < kPettyReplayAreas; ++i) BuildReplay(replays[i], (i & 1) ? -1.0f : 1.0f);
  }
};
// Exists for its constructor, which fills the sets before main. It stands after key_pool and the
// sets it writes to.
const BuildAll build_all;

}  // namespace

// Indexed by scene number like pa_table_list. The end time is typed in by hand and equals the time
// of the set's last shot: 4, 10, 27 or 3 seconds. Scenes 7 and 15 to 17 have no curves and an end
// time of 0. The table holds addresses alone, so it does not depend on the sets being built first.
const PAS_FCRV_TBL fcrv_tbl[kPettyScenes] = {
    {PAS_start_fcrv_tbl, 4.0f},
    {PAS_goal_5a_fcrv_tbl, 10.0f},
    {PAS_goal_5b_fcrv_tbl, 10.0f},
    {PAS_goal_5c_fcrv_tbl, 10.0f},
    {PAS_goal_5e_fcrv_tbl, 10.0f},
    {PAS_goal_5d_fcrv_tbl, 10.0f},
    {PAS_adv_fcrv_tbl, 27.0f},
    {nullptr, 0.0f},
    {PAS_start_vs_2p_fcrv_tbl, 3.0f},
    {PAS_start_vs_3p_fcrv_tbl, 3.0f},
    {PAS_start_vs_4p_fcrv_tbl, 3.0f},
    {PAS_start01_fcrv_tbl, 4.0f},
    {PAS_start02_fcrv_tbl, 4.0f},
    {PAS_start03_fcrv_tbl, 4.0f},
    {PAS_start04_fcrv_tbl, 4.0f},
    {nullptr, 0.0f},
    {nullptr, 0.0f},
    {nullptr, 0.0f},
    {adv_beac_cam_camera1, 4.0f},
    {adv_sanf_cam_camera1, 4.0f},
    {adv_yose_cam_camera1, 4.0f},
    {adv_niag_cam_camera1, 4.0f},
    {adv_sequ_cam_camera1, 4.0f},
    {adv_gran_cam_camera1, 4.0f},
    {adv_mach_cam_camera1, 4.0f},
    {adv_lasv_cam_camera1, 4.0f},
    {adv_alas_cam_camera1, 4.0f},
    {adv_amaz_cam_camera1, 4.0f},
    {adv_east_cam_camera1, 4.0f},
    {adv_maya_cam_camera1, 4.0f},
    {adv_prin_cam_camera1, 4.0f},
    {adv_newy_cam_camera1, 4.0f},
    {adv_flor_cam_camera1, 4.0f},
    {PAS_goal_east_fcrv_tbl, 10.0f},
    {PAS_goal_maya_fcrv_tbl, 10.0f},
    {PAS_goal_ny_fcrv_tbl, 10.0f},
    {PAS_goal_fro_fcrv_tbl, 10.0f},
};

// Null has two meanings, a number outside the table or a scene that runs without curves, so
// callers need to test the result in either case. The lower bound matters because the number is
// signed.
const FCDATA* GetPettyAsTbl(signed char scene) {
  if (scene < 0 || scene >= kPettyScenes) return nullptr;
  return fcrv_tbl[scene].curves;
}

// Reads the same row as GetPettyAsTbl, so a scene without curves also has time 0. Test for that
// before dividing by the result.
float GetPettyAsTime(signed char scene) {
  if (scene < 0 || scene >= kPettyScenes) return 0.0f;
  return fcrv_tbl[scene].end_time;
}
