// The event work of every car (`tagEVWORK_CAR`) and the road place it carries.
//
// Sections:
//   1. OnRoadPlace
//   2. tagEVWORK_CAR (one layout for every car behaviour; 24 of them are the static work areas of
//      event slots 9 to 32, held by the event system)
//
// The record keeps its 4320 bytes on this 64-bit host: the blocks whose inner layout belongs to the
// collision, traffic and link code are kept as opaque storage here, and the tail reserve absorbs the
// growth of the pointer fields. Nothing stores the record raw, so only its size is fixed.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Bytes left after the named fields and the opaque blocks on this host.
constexpr size_t kEvWorkCarTail = 857;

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
  const void* spec;  // the car's column of the specification table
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
  float near_dist;
  int32_t spin_frames, spin_total;
  float vib_amp;
  float vib_phase;
  tagEVWORK_CAR* lead_car;
  tagEVWORK_CAR* follow_car;
  uint32_t info_a, info_b, info_c;
  uint8_t traffic_bytes[5];

  // Collision shape: shape index, box count, then the collision-box block of the car-against-car
  // collision (two box slots with their contact results, then the saved boxes).
  uint8_t shape_index;
  uint8_t box_count;
  alignas(4) uint8_t coli_box[1090];

  // Traffic and link control.
  int32_t target_car;
  alignas(4) uint8_t othcar_ctrl[60];  // tagOthCarCtrlInfo
  float transparency;
  int16_t slipstream_mark;
  uint8_t show_flags;
  int32_t target_car2;
  float traffic_vec[3];
  _D3DMATRIX traffic_matrix;
  uint8_t link_values[2];
  int8_t skid_timer;
  int8_t hit_timer;
  alignas(4) uint8_t traffic_fields[196];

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
  uint8_t link_bytes[2];
  uint32_t link_word;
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

  // Traffic path sampling: three path blocks of 30 words and their counters.
  uint32_t path_blocks[3][30];
  alignas(4) uint8_t path_counters[16];
  float stage_progress;
  int16_t coli_word;
  uint8_t coli_byte;

  // Keeps the record at its 4320 bytes.
  uint8_t reserve[kEvWorkCarTail];

  // Constructed before main runs: only the condition-flags word is cleared.
  tagEVWORK_CAR() : flags(0), light_flags(0), coli_flags(0), branch_flags(0) {}
};
static_assert(sizeof(tagEVWORK_CAR) == 4320, "car work keeps its 4320 bytes");
static_assert(offsetof(tagEVWORK_CAR, flags) == 4, "condition flags are the second word");
