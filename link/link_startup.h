// Link start-up: the link state, the node block and the datagram's car records, the drop check and
// the settings agreement that brings two to four linked cabinets up during SYSTEM. The per-frame
// exchange on these records is link/link_exchange.h.
//
// Sections:
//   1. node block and the datagram
//   2. link settings and state (one record per cabinet, beside its transport context)
//   3. start-up functions on a given cabinet record (the plain ones in link/link.h use the default)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "car/car_work.h"
#include "link/nlcb.h"

// ---------------------------------------------------------------------------------------------
// 1. Node block
// ---------------------------------------------------------------------------------------------

struct LinkNodeBlock {
  uint32_t frame;            // the sender's frame count
  uint32_t game_timer;       // owner
  uint32_t time_stamp;       // owner
  uint32_t course_length;    // owner
  int16_t entry_timer;
  uint8_t flags18;
  uint8_t flags19;
  uint8_t group;             // high nibble: race group; low nibble: next free group
  uint8_t owner_id;
  uint8_t root_owner_id;
  uint8_t entrants;          // owner
  uint8_t entrant_node[4];   // owner
  uint8_t entrant_rank[4];   // owner
  uint32_t rank_decided[4];  // owner
  int8_t passage_rank[60];   // owner
  uint8_t mode;
  uint8_t sync_state;
  uint8_t car_colour;
  uint8_t car_kind;          // during the settings agreement: the cabinet car type
  uint8_t music;
  uint8_t mission;
  int8_t course_vote;
  int8_t perf_vote;
  uint8_t max_time_extend;   // owner
  uint8_t lead_stage;        // owner
  uint8_t extend_hit;
  uint8_t hit_effect;
  uint32_t fork;
  uint32_t race_fork;        // owner
  int8_t fork_leader[14];    // owner
  uint8_t loss_time;
  uint8_t adv_sync[5];
  uint8_t reserved148;
  uint8_t branch_scene[14];  // owner
  uint8_t branch_state[4];   // owner
  uint8_t country;           // settings agreement only
  uint8_t cabinet_type;      // settings agreement only
  uint8_t difficulty;        // settings agreement only
  uint8_t setting_bits;      // settings agreement only (kLinkBit...)
  uint8_t unused171;
  uint32_t checksum;         // sum of words 0 to 42
};
static_assert(sizeof(LinkNodeBlock) == 176, "node block");
static_assert(offsetof(LinkNodeBlock, entry_timer) == 16 && offsetof(LinkNodeBlock, group) == 20 &&
                  offsetof(LinkNodeBlock, rank_decided) == 32 &&
                  offsetof(LinkNodeBlock, passage_rank) == 48 && offsetof(LinkNodeBlock, mode) == 108 &&
                  offsetof(LinkNodeBlock, car_kind) == 111 && offsetof(LinkNodeBlock, fork) == 120 &&
                  offsetof(LinkNodeBlock, fork_leader) == 128 &&
                  offsetof(LinkNodeBlock, adv_sync) == 143 &&
                  offsetof(LinkNodeBlock, branch_scene) == 149 &&
                  offsetof(LinkNodeBlock, branch_state) == 163 &&
                  offsetof(LinkNodeBlock, country) == 167 &&
                  offsetof(LinkNodeBlock, cabinet_type) == 168 &&
                  offsetof(LinkNodeBlock, difficulty) == 169 &&
                  offsetof(LinkNodeBlock, setting_bits) == 170 &&
                  offsetof(LinkNodeBlock, checksum) == 172,
              "node block layout");

// flags18: bits 0-2 the driver-change target node (7 none); flags19 the vote and race bits.
constexpr uint8_t kLinkDriverChgMask = 0x07;
constexpr uint8_t kLinkNoNode = 7;
constexpr uint8_t kLinkBitGoal = 0x10;     // flags19
constexpr uint8_t kLinkBitTimeUp = 0x20;   // flags19
constexpr uint32_t kLinkNoForks = 0x0AAAAAAAu;

// The player-car record (datagram bytes 176 to 291), filled field by field from the car's work.
// When the flag word's bit 23 (the car is moved by a scripted scene, as after the goal) is set,
// `pos` carries the crash-motion offset and `ang` the crash-motion angles (radians x 32768 / pi).
struct LinkPlCarRecord {
  uint32_t flags;             // the car's flag bytes 4 to 7
  float pos[3];
  float move[3];
  uint16_t ang[3];            // pitch, yaw, roll
  uint16_t steer_angle;       // the fourth angle
  uint32_t accel;             // low byte used on receipt
  uint32_t brake;             // low byte used on receipt
  uint16_t wheel_spin[4];
  int32_t rpm;
  int16_t steer_input;
  int16_t slip_yaw;
  float speed;
  float crash_time;
  float stiff_left;
  float handi_speed;          // the catch-up factor
  uint32_t contact;           // the road-contact status word (wall_contact)
  uint16_t total_cslen;
  uint8_t gear;
  uint8_t crash_code;         // bits 2-6 of the crash byte
  uint8_t crash_variant;      // bits 7-9 of the crash word
  uint8_t transmission;
  uint8_t driver;
  uint8_t rank;
  OnRoadPlace place;
  uint8_t branch_state;       // path_counters[0]
  uint8_t pad[3];
  int32_t target_car;         // an event id of the sender's, 401 none
  float stage_progress;
};
static_assert(sizeof(LinkPlCarRecord) == 116, "player-car record");
static_assert(offsetof(LinkPlCarRecord, steer_angle) == 34 && offsetof(LinkPlCarRecord, rpm) == 52 &&
                  offsetof(LinkPlCarRecord, speed) == 60 && offsetof(LinkPlCarRecord, handi_speed) == 72 &&
                  offsetof(LinkPlCarRecord, total_cslen) == 80 &&
                  offsetof(LinkPlCarRecord, crash_code) == 83 && offsetof(LinkPlCarRecord, place) == 88 &&
                  offsetof(LinkPlCarRecord, branch_state) == 104 &&
                  offsetof(LinkPlCarRecord, target_car) == 108,
              "player-car record layout");

// One traffic-car record (44 bytes). `bits`: bit 0 valid, bit 1 written by the cabinet that drives
// the car, bit 2 being removed, bits 3-5 driving node, bits 6-8 the node it is handed to, bits
// 9-10 colour, bits 11-15 kind. `state`: bit 0 crash, bits 1-4 hit count, bits 5-7 crash variant.
// `flags`: bit 0 hit, bits 1-5 crash code, bits 6 and 7 the lane-change direction (left, right).
struct LinkOthCarRecord {
  uint32_t stamp;
  uint16_t bits;
  uint8_t state;
  uint8_t flags;
  float pos[3];
  uint16_t ang[3];            // pitch, yaw, roll
  int16_t move[3];            // x 4096
  uint16_t identity;          // 255 in a filler record
  uint16_t total_cslen;
  int16_t drive;              // speed x 0.2 within -7 to 7, x 4096
  uint16_t cslen;             // the road place's course length
  uint8_t road, lane, path_id, stage;  // the road place
};
static_assert(sizeof(LinkOthCarRecord) == 44, "traffic-car record");
static_assert(offsetof(LinkOthCarRecord, pos) == 8 && offsetof(LinkOthCarRecord, ang) == 20 &&
                  offsetof(LinkOthCarRecord, move) == 26 && offsetof(LinkOthCarRecord, identity) == 32 &&
                  offsetof(LinkOthCarRecord, drive) == 36 && offsetof(LinkOthCarRecord, road) == 40,
              "traffic-car record layout");

constexpr uint16_t kOthRecValid = 1u << 0;
constexpr uint16_t kOthRecByDriver = 1u << 1;
constexpr uint16_t kOthRecRemoving = 1u << 2;
constexpr int kOthRecDriveShift = 3;
constexpr int kOthRecTargetShift = 6;
constexpr int kOthRecColourShift = 9;
constexpr int kOthRecKindShift = 11;
constexpr int kLinkTrafficCars = 20;  // traffic cars 13 to 32

// One cabinet's datagram of a frame.
struct LinkDatagram {
  LinkNodeBlock block;
  LinkPlCarRecord pl;
  LinkOthCarRecord oth[kLinkTrafficCars];
  uint8_t unused[76];
};
static_assert(sizeof(LinkDatagram) == 1248, "link datagram");
static_assert(offsetof(LinkDatagram, pl) == 176 && offsetof(LinkDatagram, oth) == 292 &&
                  offsetof(LinkDatagram, unused) == 1172,
              "link datagram layout");

constexpr uint8_t kLinkBitSpeedoMeter = 0x01;
constexpr uint8_t kLinkBitAtractSound = 0x02;
constexpr uint8_t kLinkBitQuickStart = 0x04;
constexpr int kLinkContinuousShift = 3;  // two bits
constexpr uint8_t kLinkBitVsCarSelect = 0x20;
constexpr int kLinkOperationShift = 6;   // two bits

constexpr uint32_t kLinkNodeSize = 1248;
constexpr uint32_t kLinkPortField = 26665;  // UDP port 10600
constexpr uint32_t kLinkVersion = 3;
// The drop check's patience: checks in a row in which no whole block (undamaged and complete: its
// sum holds) with a new frame counter came from a cabinet, before that cabinet is dropped. Damaged
// blocks count as none, however their counter moves.
constexpr uint32_t kLinkStallChecks = 180;
constexpr int32_t kLinkAnnounceFrames = 300;  // frames "CONNECTION WAS ESTABLISHED" is shown
// The drop check's patience with a cabinet none of whose blocks has arrived whole since the
// handshake: it may still be counting the handshake's last frames and the announcement, at its own
// pace. A slower machine is late by that much of its own frames; a cabinet gone after the
// handshake, or one whose every block arrives damaged, is still dropped, this much later.
constexpr uint32_t kLinkFirstBlockChecks = kLinkStallChecks + kNlCbSyncDelay + kLinkAnnounceFrames;
// Several linked programs or test runs on one machine each pick their own port with this
// (a UDP port number, 1 to 65535); without it the link uses 10600.
constexpr const char* kLinkPortEnv = "RACER_LINK_PORT";
// The wait each frame for the other cabinets' blocks: 2 ms. Linked programs that share one
// machine with other work (a test lab) set a longer one with this (milliseconds, 1 to 10000), so
// that a cabinet whose frame comes late slows the others down with it instead of leaving their
// waits to time out; a lost datagram still times out, after the longer wait.
constexpr const char* kLinkWaitEnv = "RACER_LINK_WAIT_MS";
constexpr int32_t kLinkFrameWaitMs = 2;

// Sum of words 0 to 42 (32-bit, wrapping).
uint32_t LinkBlockSum(const LinkNodeBlock& b);

// ---------------------------------------------------------------------------------------------
// 2. Link settings and state
// ---------------------------------------------------------------------------------------------

// The settings the start-up reads and the agreement takes over, as the operator settings hold
// them; for the game's own cabinet read from and written back to the running settings.
struct LinkSettings {
  int32_t total_machines = 1;
  int32_t link_id = 1;  // 1-based
  int32_t group = 1;    // 1-based
  int32_t difficulty = 0;
  int32_t speedometer = 0;
  int32_t attract_sound = 0;
  int32_t quick_start = 0;
  int32_t continuous = 0;
  int32_t vs_car_select = 0;
  int32_t operation_type = 0;
  int32_t cabinet_type = 0;
  int32_t country = 0;
  int32_t cabinet_car_type = 0;
  uint32_t ip = 0;    // network order, the eth0 record's
  uint32_t mask = 0;  // network order
};

// Branch-scene tables of the race owner: the scene type the n-th car to take one gets.
extern const uint8_t type_tbl_a[4];  // 1, 2, 1, 2
extern const uint8_t type_tbl_b[4];  // 2, 1, 2, 1
constexpr int kLinkBranchLevels = 15;

// The entry matching and the race owner's board (link/link_matching.cpp, link/link_race.cpp).
constexpr int16_t kLinkEntryFrames = 960;
constexpr int16_t kLinkEntryStopped = 5940;  // the timer while a stop request holds the countdown
constexpr uint8_t kLinkNoOwner = 255;         // owner id while this cabinet declines or is alone
constexpr uint8_t kLinkBitSkip = 0x08;        // flags18: start switch (skip request)
constexpr uint8_t kLinkBitStop = 0x10;        // flags18: tower 0 (stop request)
constexpr uint8_t kLinkBitEnd = 0x20;         // flags18: tower 0 during a stop (end request)
constexpr uint8_t kLinkBitCancel = 0x40;      // flags18: entry cancelled
constexpr uint8_t kLinkBitVacant = 0x80;      // flags18: free to join an entry
constexpr int kLinkForkLevels = 14;
constexpr int kLinkBranchBlock = 19;  // reserved byte, 14 level bytes, 4 node state bytes

struct LinkMatching {
  uint8_t completed = 0;
  uint8_t refuse_before = 0;
  uint8_t refuse_after = 0;
  int16_t timer = 0;
  int32_t stop_count = 0;  // frames (up to 61) in which the owner's timer showed 5940
  uint8_t owner_cancel = 0, client_cancel = 0;
  int32_t next_owner = 0;
  uint8_t wait_new_entry = 0;
  uint8_t cancel_end = 0;
  uint8_t owner_change = 0;
  int32_t change_to = 0;  // the root whose chain is followed in the next frame
  uint8_t rank[4]{};
  uint32_t decided[4]{};
  int8_t passage[4][kLinkBranchLevels]{};
  uint32_t max_course_length = 0;
  int32_t pl_car_id = 0;
  uint8_t unsettled = 0;  // the owner's block failed the range checks this frame
  // The entrants' own bytes as their blocks carry them: colour, kind, music, mission, byte 19.
  uint8_t sel[4][4]{};
  uint8_t flags19[4]{};
  // The owner's board kept between frames.
  uint32_t race_fork = kLinkNoForks;
  int8_t fork_leader[kLinkForkLevels]{};
  uint8_t branch[kLinkBranchBlock]{};
};

// The votes, the sync steps and the attract loop's restart of link play (link/link_votes.cpp):
// this cabinet's own side, written into its block each frame.
struct LinkVotes {
  uint8_t no_handi = 0;       // byte 19 bit 0
  uint8_t player_only = 0;    // byte 19 bit 1
  int8_t course = -1;         // course-set choice (byte 114), -1 none
  uint8_t course_cast = 0;    // byte 19 bit 2
  int8_t perf = -1;           // performance vote (byte 115): -1 undecided, 0, 1
  uint8_t sel_car_end = 0;    // byte 19 bit 3
  uint8_t replay_selected = 0;  // byte 19 bit 6, on a test's cabinet (the game's own asks the replay)
  uint8_t loop_restart = 0;   // byte 19 bit 7
  int32_t outside = 0;        // nodes outside the attract modes at the last attract-loop check
  int32_t replay_exit = 0;    // nodes showing the replay-exit state when this cabinet began watching
  uint8_t adv[5]{};           // the attract-sync record on a test's cabinet
  uint8_t waiting = 0;        // the sync state a step together waits for (0 none)
};

struct LinkState {
  int32_t total_nodes = 0;
  int32_t node_id = 0;
  int32_t group = 0;
  int32_t up = 0;
  uint8_t dropped = 0;  // 0 or 255
  uint8_t checksum_error = 0;
  uint32_t checksum_errors = 0;
  uint32_t attract_loops = 0;
  uint32_t history_pos = 0;
  uint32_t clock = 0;
  uint32_t time_stamp = 0;
  int32_t owner_id = 0;
  LinkNodeBlock* tx_block = nullptr;
  LinkNodeBlock* rx_block = nullptr;
  LinkNodeBlock* owner_block = nullptr;
  LinkNodeBlock* master_block = nullptr;
  LinkNodeBlock* echo_block = nullptr;
  uint32_t last_frame[4]{};  // each node's frame counter in its last whole block
  uint32_t stalls[4]{};      // checks in a row without a whole block with a new frame counter
  bool heard[4]{};  // a whole block of the node has arrived since the buffers were bound
  // Word 0 of each node's slot at the last check, whole or not, and the blocks that arrived
  // damaged since the node's last whole one: a stale slot keeps its word, a new block moves it.
  uint32_t seen_frame[4]{};
  uint32_t damaged[4]{};
  int32_t drop_node = -1;    // the node whose silence or damage dropped the link
  uint8_t drop_damaged = 0;  // its blocks arrived damaged (1) rather than stopped (0)
  const uint8_t* branch_table = type_tbl_a;     // the entry matching picks one per race
  uint8_t branch_flags[kLinkBranchLevels]{};  // per stage level: its fork was passed

  // The race's entrants: on the owner as its entry gathered them, elsewhere as the owner's block
  // last published them (a list that fails the range checks is not taken).
  int32_t entrants = 1;
  uint8_t entrant_node[4]{};
  uint32_t next_group = 0;  // the low four bits of byte 20
  LinkMatching m;
  LinkVotes v;

  // The per-frame exchange (link/link_exchange.cpp).
  uint32_t frames = 0;         // frames exchanged
  uint32_t waits = 0;          // receive waits
  uint32_t wait_timeouts = 0;  // of them timed out
  // With a wait longer than the arcade's (lockstep): each node's block frame at the last wait, and
  // whether its block came a frame ahead then, so that the next wait need not hold for it.
  uint32_t lockstep_frame[4]{};
  uint8_t lockstep_ahead[4]{};
  uint32_t refused = 0;        // records refused by the range checks
  LinkNodeBlock history[5]{};
  LinkDatagram last[4]{};      // each node's last datagram whose frame counter moved
  LinkOthCarRecord table[kLinkTrafficCars]{};  // the merged traffic table
  // A driver-change request to send (in three blocks) and the last one received for this cabinet.
  uint8_t dc_target = kLinkNoNode, dc_hit = 0, dc_oth_hit = 0, dc_effect = 0;
  int32_t dc_blocks_left = 0;
  int32_t dc_received = 0;
  uint8_t dc_in_hit = 0, dc_in_oth_hit = 0, dc_in_effect = 0;
  uint8_t dc_in_from = kLinkNoNode;  // the entrant whose request is running
  uint8_t dc_seen = 0;               // a request for this cabinet is in this frame's blocks
  uint32_t driver_changes = 0;       // driver changes opened
  uint32_t launch_requests = 0;      // program-end requests made
  bool summary_printed = false;
};

struct NetChk {
  int32_t state = 0;
  uint32_t transmode = 0;
  uint32_t err_flags = 0;  // bit 0 region, bit 1 cabinet setting
  uint32_t frame = 0;      // blinks the progress text
  int32_t countdown = 0;
  int32_t rounds_left = 0;
  int32_t mismatches = 0;
};

struct LinkTextLine {
  int column;
  int row;
  std::string text;
};

struct LinkContext {
  NlCbContext nl;
  LinkSettings settings;
  LinkState link;
  NetChk netchk;
  int32_t link_id = 0;  // 0 no link, 1 master, 2 slave
  uint32_t frame_count = 0;
  uint16_t port = 10600;
  int32_t wait_ms = kLinkFrameWaitMs;  // the per-frame wait for the others' blocks
  bool board = false;  // the game's own cabinet: settings come from and go to the running settings
  bool draw = false;   // queue the screen texts as sprites
  std::vector<LinkTextLine> screen;  // texts of the last CheckNetwork call
  std::vector<int32_t> fixed_cars;   // what InitSetVsFixedCar passed on, for a look afterwards

  // A cabinet that is not the game's own (tests) keeps the game's side here: its mode, its 24 car
  // works (events 9 to 32) with their event states (2 running, 1 open pending, 0 closed), and how
  // each traffic car was last switched (1 local, 0 from the link, -1 not switched).
  int32_t mode = 0;
  // The cabinet inputs and race values the matching reads on a test's cabinet: the switch word
  // held and its edges, the two brakes, tower switches pressed this frame, operation mode, the
  // random number that picks the branch-scene table, the referee's game timer and goal flag; and
  // the entry overlay's last change (-1 none).
  struct Input {
    uint32_t sw_now = 0, sw_on = 0;
    int32_t brake[2]{};
    uint8_t tower_on[2]{};
    int32_t operation_mode = 0;
    uint32_t random = 0x7FFFFFFF;
    int32_t game_timer = 0;
    int32_t goal_flag = 0;
    // The course as the handicap reads it: the road's greatest course length, the last stage level.
    int32_t max_cs_len = 0;
    int32_t last_level = 4;
  } input;
  int32_t entry_view = -1;
  tagEVWORK_CAR* cars = nullptr;
  int8_t event_state[24]{};
  int8_t traffic_local[kLinkTrafficCars]{};
};

LinkContext& LinkDefault();

// ---------------------------------------------------------------------------------------------
// 3. Functions on a given cabinet record
// ---------------------------------------------------------------------------------------------

// The UDP port from kLinkPortEnv, or 10600 when unset or not a port number.
uint16_t LinkPortFromEnvironment();
// The per-frame wait from kLinkWaitEnv, or kLinkFrameWaitMs when unset or out of range.
int32_t LinkWaitFromEnvironment();

void InitNetwork(LinkContext& c);
int32_t CheckNetwork(LinkContext& c);
void NetErrorInfo(LinkContext& c, uint32_t flags);
int32_t SendGameAssignment(LinkContext& c);
int32_t CheckRegionCode(LinkContext& c);
void InitSetVsFixedCar(LinkContext& c);
int32_t CheckNetFrame(LinkContext& c);
// State 4 of the start-up: binds the node-block pointers to the transport's buffers and clears the
// exchange's flags and counts.
void LinkBindBuffers(LinkContext& c);
void CommDisconnection(LinkContext& c);
int32_t CommVblankFunction(LinkContext& c);

void NetErrorInfo(uint32_t flags);
int32_t SendGameAssignment();
int32_t CheckRegionCode();
void InitSetVsFixedCar();
int32_t CheckNetFrame();
int32_t CommVblankFunction();
