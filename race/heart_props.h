// The slalom (kind 17), soccer (19), bowling (22) and bump (23) quests' works and tables. The
// runner's entry points of these kinds are declared in race/race.h; the slalom's gates and their
// pole count (hsd_tbl, ham_slalom_pole_count) are the quest objects' (race/heart_oso.cpp).
#pragma once

#include <cstdint>

#include "race/race.h"

struct SlalomQuestWork {  // kind 17, and the gates' display command -15 arms
  int8_t gates_passed = 0;
  int8_t poles_hit = 0;
  int16_t start_len = 0, end_len = 0;
  _D3DVECTOR3 last_pos{};  // the player's position in the frame before
  int32_t marker_frame[kSlalomGates] = {};  // each gate marker's animation frame
};
struct SccrQuestWork {  // kind 19
  int16_t start_len = 0, end_len = 0;
  int16_t ball_len = 0;  // the ball's course length
  int16_t score = 0;
  int32_t ball_kind = 0;  // model-info index of the ball
  int32_t blink = 0;      // frames of blinking left
};
struct BowlQuestWork {  // kind 22
  int16_t start_len = 0, end_len = 0;
  int8_t pins = 0;  // pins knocked over, over all racks
  int16_t rack_len[3] = {};
  int32_t rack = 0;    // 0 to 2
  int32_t status = 0;  // the call shown this frame: 0 none, 1 to 4
  int32_t rack_status[3] = {};
};
struct BumpQuestWork {  // kind 23
  int16_t start_len = 0, end_len = 0;
  int32_t marker_first = 0, marker_frames = 0;  // frame range of the bump marker animation
  int32_t voice_wait = 0;
  int16_t bumped = 0;  // frames a target spent bumped
  int16_t target = 0, full = 0;
};
extern SlalomQuestWork slalom_work;
extern SccrQuestWork sccr_work;
extern BowlQuestWork bowl_work;
extern BumpQuestWork bump_work;
extern int32_t HAM_SCCR_LEN_MAX;
extern int32_t HAM_SCCR_LEN_DIV;
extern float heart_rot_y;
// The soccer quest's hearts by steps 0 to 10, the bowling quest's by pins 0 to 10.
extern const int32_t score_ABCDE1331111[11];
extern const int32_t score_ABCDE1222211[11];
// The bump voices, chosen by the game timer.
extern const uint32_t vce_list[3];
// Bump markers: over cars less than this far ahead, at this scale, shrinking after these frames.
constexpr int32_t HAM_BUMP_LOCK_LEN = 10;
constexpr int32_t HAM_BUMP_SCALE_TIME = 25;
constexpr float HAM_BUMP_SCALE = 1.68f;
constexpr float HAM_BUMP_SCALE_DEC = 0.2f;
constexpr float HAM_BUMP_ZBIAS = -0.02f;
// The bump marker frame of a car event (10 to 32; a dummy for others).
int32_t& BumpMarkerFrame(int32_t event);
// Books the bowling call after a pin count change.
void SetBowlStatus(BowlQuestWork* w);
// Sets up the rack of w->rack.
void SetBowlNextPin(BowlQuestWork* w, QuestInfoWork* q);
// The works as a new race starts them.
void InitHeartPropWorks();

