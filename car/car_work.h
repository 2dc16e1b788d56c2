// The event work of every car (`tagEVWORK_CAR`) and the road place it carries.
//
// Sections:
//   1. OnRoadPlace
//   2. blocks that other code lays out inside the car record (collision boxes, traffic control)
//   3. tagEVWORK_CAR (one layout for every car behaviour; 24 of them are the static work areas of
//      event slots 9 to 32, held by the event system)
//   4. tagTIRE_WORK and tagCAR_WORK, the player car's physics work
//
// The record keeps its 4320 bytes on this 64-bit host: the tail reserve absorbs the growth of the
// pointer fields. Nothing stores the record raw, so only its size is fixed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "car/physics.h"
#include "render/dx_math.h"

// A place on the road.
struct OnRoadPlace {
  uint32_t road;     // collision slot: 0 course, 1 branch, 2 and 3 the two roads of a split fork
  uint32_t path_id;  // 0 on the course; 100 to 103 on the branch
  int16_t cslen;     // course length
  int8_t lane;
  uint8_t pad;
  uint32_t stage;    // TAG_stage_name
};
static_assert(sizeof(OnRoadPlace) == 16, "road place is four words");

// ---------------------------------------------------------------------------------------------
// 2. Blocks that other code lays out inside the car record
// ---------------------------------------------------------------------------------------------

struct tagEVWORK_CAR;

// One value of the car specification: a float, except the gear count P56.
struct CarSpecValue {
  union {
    float f;
    int32_t i;
  };
  constexpr CarSpecValue() : f(0.0f) {}
  constexpr CarSpecValue(float v) : f(v) {}  // NOLINT: the table is written as plain floats
  static constexpr CarSpecValue Int(int32_t v) { return CarSpecValue(v, 0); }

 private:
  constexpr CarSpecValue(int32_t v, int) : i(v) {}
};

// One box of a car's collision shape, in the car's frame (x right, y up, z forward), and the
// radius of its side arcs.
struct COLI_SHAPE_BOX {
  float right, top, front, left, bottom, back;
  float r;
};

// Where one corner of the other car's box struck this box.
struct COLI_SHAPE_COLI_RES {
  tagEVWORK_CAR* other;  // set on a hit
  int32_t hit;
  int32_t edge;          // COLI_SHAPE_SQUARE_EDGE_INDEX: 0 right, 1 back, 2 left, 3 front, -1 none
  float ratio;           // position along the struck edge, 0 to 1
  float edge_dir[3];     // world
  float contact[3];      // world, on the struck edge
  float corner[3];       // the corner's current position, world
};

struct COLI_SHAPE_COLI_RES_SQUARE {
  int32_t any_hit;
  COLI_SHAPE_COLI_RES res[4];  // one per corner of the other car's box
};

// A box with its two arc centres: what the car-against-car pass saves before it shifts the box
// forward by the display offset, and restores after.
struct tagCarColiBoxShape {
  COLI_SHAPE_BOX box;
  float arc_right[3];  // (right - h, mid y, mid z), h = sqrt(|r^2 - ((front - back) / 2)^2|)
  float arc_left[3];   // (left + h, mid y, mid z)
};

struct tagCarColiBoxSlot {
  tagCarColiBoxShape shape;
  COLI_SHAPE_COLI_RES_SQUARE result[2];  // against each box of the other car
  int32_t corner_hit[4];                 // corner k of this box touched the other car
};

// The collision-box block of a car record, filled by InitCarCollision.
struct tagCarColiBox {
  tagCarColiBoxSlot slot[2];
  tagCarColiBoxShape saved[2];
};

// The traffic driver's control block.
struct tagOthCarCtrlInfo {
  float target[3];            // the point the car steers at
  float lane_ofs;             // lateral shift of the lane path, positive to the right
  int32_t lane_change_timer;  // frames left
  int16_t lane_change_count;  // counts up while a lane change runs
  float curve_r;              // 100000 on a straight
  uint8_t curve_r_refresh;
  // The traffic-movement state: 11 or 12 drifting away after a hit, 18 set by link data, 20 or 21
  // the weaving quest car.
  int32_t lane_change_reason;
  int32_t traffic_state2;     // the second traffic state (18 special); cleared at set-up
  int16_t drift_timer;        // frames of drifting after a hit
  int16_t blink_count;        // 60 at set-up; the car is hidden on odd values
  int16_t vanish_timer;       // the hold counter: no car collision while above 0
  float ghost_alpha;
  uint8_t hit_flag;
  uint8_t hit_count;
  int16_t sway_angle;
  int16_t sway_frames;
  uint8_t quest_rival;
  uint8_t ai_flags;           // kOthAi* bits
  uint8_t ai_flags2;          // kOthAi2* bits
  uint8_t ai_flags3;          // bit 2 quest car, bit 3 drawn as the floating quest figure
};

enum : uint8_t {
  kOthAiVanish = 1u << 0,         // vanish request (the traffic flag bit 0 of the car collision)
  kOthAiAhead = 1u << 1,          // ahead of the player
  kOthAiLaneChanging = 1u << 2,   // a lane change runs this frame
  kOthAiPassed = 1u << 3,         // passed by the player
  kOthAiNotMoved = 1u << 4,       // not moved this frame
};
enum : uint8_t {
  kOthAi2ToLeft = 1u << 1,
  kOthAi2ToRight = 1u << 2,
  kOthAi2SlowRival = 1u << 4,     // chooses a rival's accelerator
  kOthAi2GhostShown = 1u << 5,
  kOthAi2LinkPending = 1u << 6,
};

// The traffic fields after the two sound hold-offs.
struct tagOthCarTrailer {
  float trailer_ang[3];             // radians, x y z, relative to the car
  _D3DMATRIX trailer_matrix_old;
  uint8_t unnamed[120];             // laid out by no one
};

// ---------------------------------------------------------------------------------------------
// 3. tagEVWORK_CAR
// ---------------------------------------------------------------------------------------------

// Bytes left after the fields on this host (pointers and the pointer in each contact result are
// wider here, and the one traffic state the traffic lists omit is added).
constexpr size_t kEvWorkCarTail = 744;

struct tagEVWORK_CAR {
  // Identity and flags. flags .. branch_flags form the second 32-bit word (the condition flags).
  int32_t event_id;
  uint8_t flags;
  uint8_t light_flags;
  uint8_t coli_flags;
  uint8_t branch_flags;
  uint8_t node;
  int8_t kind;
  uint8_t colour;
  uint8_t transmission;
  int32_t driver;
  int32_t two_drivers;

  // Position and controls.
  float pos[3];
  float move[3];
  int16_t pitch, yaw, roll;
  int16_t steer_angle;
  int32_t accel;
  int32_t brake;
  uint8_t flash_button;
  uint16_t flash_timer;
  int32_t clutch;
  uint16_t wheel_spin[4];
  int32_t rpm;
  int16_t front_slip, rear_slip;
  float front_slip_ratio, rear_slip_ratio;
  float light_rate;

  // Place on the road and orientation matrices.
  OnRoadPlace place;
  _D3DMATRIX rot;
  _D3DMATRIX disp_matrix;
  _D3DMATRIX vibrate_matrix;
  float wheel_pos[4][3];
  uint16_t travel_yaw;
  int16_t slip_yaw;
  int16_t door_angle[2];
  int16_t front_slip_rate, rear_slip_rate;

  // History.
  float old_pos[3];
  float old_speed;
  int16_t old_pitch, old_yaw, old_roll;
  OnRoadPlace old_place;
  int16_t hist_pitch[21], hist_yaw[21], hist_roll[21];
  int16_t hist_vel_yaw[21], hist_vel_roll[21];
  int16_t hist_slip_yaw[21];
  float hist_crash_ang[21][3];

  // Speed, drivetrain and ground.
  int32_t road_pnum;
  float speed;
  float speed_delta;
  float accel_avg;
  int32_t kmh;
  float meter_kmh;
  int16_t vel_pitch, vel_yaw, vel_roll;
  int16_t steer_input;
  int16_t steer_disp;
  int32_t gear;
  int32_t rpm_disp;
  int32_t rpm_old;
  float engine_torque;
  float engine_accel;
  float engine_speed;
  float idle_boost;
  float resist_scale;
  float clutch_torque;
  float clutch_rate;
  int32_t ground_poly;
  uint32_t wheel_poly[4];
  uint32_t wheel_kinds;
  uint32_t body_kind;
  uint32_t wheel_kind[4];
  uint16_t road_attr;
  int16_t cslen_offset;
  uint16_t total_cslen;
  uint16_t old_total_cslen;
  float ofs_right;
  float ofs_left;
  float ofs_center;
  float row_front, row_back;
  float row_mid;
  uint32_t out_side;
  int8_t lane_hint;
  uint8_t wall_hit;
  uint8_t wall_resist;
  int8_t rebound_frames;
  uint8_t rebound_cooldown;
  int16_t rebound_dir;
  int16_t rebound_turn;
  float rebound_speed;
  int32_t rebound_kind;
  int16_t road_dir_at_car;
  uint8_t shift_state;
  uint8_t clutch_state;
  int32_t shift_accel;
  float rev_limiter;
  uint32_t wall_contact;
  float odometer, trip;
  const CarSpecValue* spec;  // the car's variant of P0 in car_spec_source (SetCarSpecTbl)
  void** shadow_handle;
  void** shadow2_handle;
  void* shadow_work;
  void* shadow2_work;

  // Crash motion.
  float crash_left;
  float crash_time;
  float crash_elapsed;
  float crash_ofs[3];
  float crash_ang[3];
  uint16_t crash_flags;
  int32_t crash_frames;
  float stiff_left;
  float part_angle;
  // The traffic code's view depth: camera-space z after its view test (negative ahead), -FLT_MAX
  // at traffic set-up, 10000.0 in player cars. The car collision reads it as the fall value.
  float near_dist;
  int32_t spin_frames, spin_total;
  float vib_amp;  // the crash parameter of the car-model table, halved
  float vib_phase;
  tagEVWORK_CAR* lead_car;    // the car ahead
  tagEVWORK_CAR* follow_car;  // the car behind
  // Body type, body layout and speed class, copied from the car-model table (tagOthcarInfo).
  uint32_t info_a, info_b, info_c;
  uint8_t traffic_bytes[5];   // indexed by kTrafficByte*

  // Collision shape: shape index, box count (1 or 2), then the collision-box block.
  uint8_t shape_index;
  uint8_t box_count;
  tagCarColiBox coli_box;

  // Traffic and link control.
  int32_t target_car;
  tagOthCarCtrlInfo othcar_ctrl;
  float transparency;
  int16_t slipstream_mark;
  uint8_t show_flags;
  int32_t target_car2;
  float trailer_pos[3];       // world; starts 12 units along the truck's +z
  _D3DMATRIX trailer_matrix;  // relative to the car
  uint8_t path_set;           // the lane-path set the traffic car follows
  uint8_t appear_lane;        // lane it appeared on
  int8_t skid_timer;
  int8_t hit_timer;
  tagOthCarTrailer traffic_fields;

  // Display and drift.
  float disp_offset;
  float disp_pos[3];
  int16_t slip_yaw_avg;
  int8_t drift_timer;
  float rear_grip;
  float counter_steer;
  float corner_angle;
  int16_t yaw_correct;
  int16_t slip_angle;
  int16_t slip_rate;
  int16_t road_curve;
  uint16_t road_dir;
  uint16_t road_dir_ahead;
  int16_t reverse_frames;
  float spin_damp;
  float road_pull;
  float road_center[3];
  int16_t wreck_frames, wreck_total;
  float wreck_pos[3];
  int16_t wreck_yaw;
  OnRoadPlace wreck_place;
  int16_t crash_vel_yaw;
  int32_t recover_frames;
  int32_t overrev_timer;
  int32_t overrev_timer2;
  int32_t overrev_sound;
  int32_t car_id2;
  int8_t assist_timer;
  int32_t car_id3;

  // Race, handicap and assists.
  uint8_t rank;
  uint8_t handi_level;
  float handi_rate;
  int16_t handi_timer;
  int16_t handi_limit;
  float handi_speed;
  float handi_drive;
  float handi_turn;
  // [0] owner node, [1] control node (the cabinet that drives the car); 7 none.
  uint8_t link_bytes[2];
  uint32_t link_word;  // link counter: the time stamp of the last traffic record applied
  // Traffic identity: node in bits 14-15, model kind 9-13, colour 7-8, lane 3-6, appearance count
  // modulo 8 in bits 0-2.
  uint16_t link_half;
  int32_t car_id4;
  float lead_target;
  float lead_time;
  float link_err[3];
  int32_t accident_timer;
  int32_t accidents;
  int32_t unskill_level;
  int32_t needs_help;
  int32_t slow_frames, bend_frames;
  float chicken_rate;
  float chicken_boost;
  float straightness;
  float shift_up[7];
  float shift_down[7];
  float shift_down_brake[7];
  float top_speed;
  float slipstream_max;
  float slipstream;
  uint8_t slipstream_count;
  int32_t slipstream_car;
  int32_t shift_warn_timer;
  int32_t shift_warn;
  int32_t auto_shift;
  int32_t wander_timer, wander_len;
  int32_t wandering;
  float wander_ofs;
  float return_time;
  float body_alpha;
  int16_t body_fade;

  // The move per frame of the last 30 frames, x, y and z (newest last), for linked traffic.
  float path_blocks[3][30];
  // [0] branch-rendition state (bits 0-1 the versus grade bits, 4-6 compared in versus), [1] its
  // copy of the previous frame; the rest laid out by no one.
  uint8_t path_counters[16];
  float stage_progress;
  int16_t coli_word;
  uint8_t coli_byte;
  // The car-against-car pass's own counters: the player's bumped-motion request (a crash-motion
  // kind for the traffic to play, 0 none) and the car it names; the player's drift timer (60
  // while it slides fast); the player's car that touched this car (401 none) and its 60-frame
  // timer; the car a kind-6 crash motion stays linked to (401 none).
  int8_t bump_request;
  int16_t coli_drift_timer;
  int16_t pl_partner_timer;
  int32_t bump_partner;
  int32_t pl_partner;
  int32_t crash_link;
  // The pass state the heroine reads: bit 0 a pass runs, the high nibble its kind (0x51 and bit 0
  // with a kind below 3 an ordinary pass, other kinds with bit 0 a large one). Set by no car code
  // in this build: passes come through kCarRankUp.
  uint8_t pass_state;

  // Keeps the record at its 4320 bytes.
  uint8_t reserve[kEvWorkCarTail];

  // Constructed before main runs: only the condition-flags word is cleared.
  tagEVWORK_CAR() : flags(0), light_flags(0), coli_flags(0), branch_flags(0) {}
};
static_assert(sizeof(tagEVWORK_CAR) == 4320, "car work keeps its 4320 bytes");
static_assert(offsetof(tagEVWORK_CAR, flags) == 4, "condition flags are the second word");

// The cars' work areas: the works of event slots 9 to 32, held by the event system (core/event.cpp).
extern tagEVWORK_CAR evwork_car[24];

// ---------------------------------------------------------------------------------------------
// 4. tagTIRE_WORK and tagCAR_WORK
// ---------------------------------------------------------------------------------------------

// One tyre of the player's car: front axle values from the specification's front column, rear
// axle values from the rear one.
struct tagTIRE_WORK {
  uint32_t flags;        // bit 0 no ground contact this frame, bit 1 not driven by force
  _D3DVECTOR3 mount;     // body frame: x, suspension top, z
  uint32_t poly;
  uint32_t kind_mask;    // ground-kind mask under the wheel
  float stroke, stroke_old;
  float stroke_speed;    // x 60.2
  float sus_force;       // kilogram-force
  float wheel_y;         // body frame: the suspension's free end, raised by the ground
  float contact_y;       // wheel_y minus the radius
  uint16_t spin;
  int16_t steer;         // steering plus toe
  float load, static_load;
  float ground_y;        // world
  _D3DVECTOR3 fwd, side;  // the wheel's axes on the ground
  _D3DVECTOR3 vel_dir, vel_side;
  _D3DVECTOR3 normal;
  // Forces on the body: along vel_dir, along vel_side, off-road resistance along vel_dir, and the
  // correction of the side force's part along the travel direction.
  _D3DVECTOR3 drive_vec, side_vec, offroad_vec, side_fix_vec;
  float side_force, drive_force;
  float lat_force, lon_force;
  float roll_resist;     // negative
  float grip;
  float brake_torque;
  float compliance;
  float toe;             // + for wheels 0 and 2, - for 1 and 3
  float toe_comp;
  float ground_speed;    // units a second
  float wheel_speed;     // radians a second
  float wheel_speed_f;
  float slip_ratio;
  float circle_rate;     // share of the grip the friction circle leaves, 0 to 1
  float mu;
  uint16_t vel_angle;
  int16_t slip_angle;    // vel_angle - steer
  uint16_t force_angle;

  tagTIRE_WORK();
};

// The player car's physics work.
struct tagCAR_WORK {
  RIGID_BODY body;     // matrix at the centre of gravity
  RIGID_BODY predict;  // body stepped with the handicap speed factor
  // Ground contact frame: turns the body's up axis onto the ground normal; translation is the
  // ground point's part along the normal.
  _D3DMATRIX contact;
  _D3DVECTOR3 cg;      // body frame
  _D3DVECTOR3 pre_force, pre_torque;  // the sums before the tyre forces
  uint32_t wheel_state;  // kWheel* bits
  tagTIRE_WORK* tyre[4];  // 0 front left, 1 front right, 2 rear left, 3 rear right
  tagTIRE_WORK tyres[4];
  FACE_WORK ground;
  FACE_WORK wall_face;    // of the last wall contact
  uint32_t wall_push_mask;  // body points the wall pushed this frame, bit 31 - i for point i
  uint32_t coli_state;    // wall and ground contact bits
  float body_left, body_right;  // -P90, +P90
  float body_y0, body_y1;       // P91, P92
  float body_front, body_rear;  // P93, P94
  COLI_POINT coli;              // the four body corners

  tagCAR_WORK();
};

enum : uint32_t {
  kWheelAllOnGround = 1u << 1,
  kWheelAllInAir = 1u << 2,
  kWheelRearGrip = 1u << 3,  // used by the rear-grip control
  kWheelTookOff = 1u << 7,   // all four left the ground this frame
};

extern tagCAR_WORK car_work;
