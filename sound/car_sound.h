// Car, crowd and ambient sound: what the sound task makes of the player's car, the cars near it,
// the stage and the race, as parameters of the interactive channels.
//
// Channels: 0 and 1 the engine (load, off load), 2 the crowd, 3 skid, 4 and 5 the road surface
// (right, left), 6 the wall, 8 and 9 the two nearest other cars, 10 the stage ambience; 7 keeps
// its default cue and is not driven. The player's channels are refreshed every other frame and
// the other cars' every fourth, so a frame queues well under the sixteen changes the kit takes.
//
// Every value sent is bounded before it becomes an integer (volume 0 to 127, pan -64 to 63,
// control 0 to 1000, pitch within +-12000): a car record with NaN or huge values leaves channels
// unchanged or bounded.
//
// Example, one frame as the sound task runs it in GAME:
//   PlayCarSound();           // engine, road, skid, wall, other cars, pass-by and crash effects
//   PlayEnvironmentSound();   // the ambience of stages 17 and 22
//   PlayCheer();              // the crowd (every mode)
#pragma once

#include <cstdint>

struct tagEVWORK_CAR;
struct tagCAR_WORK;

// One other car heard: a copy of what the sound needs, taken while its event runs.
struct EnCarSound {
  const tagEVWORK_CAR* car;  // which car the slot follows (compared only); null: empty
  float pos[3];
  float vel[3];              // movement a frame x 60.2
  float dist;                // to the player, as this frame's car distances give it
  float throttle;            // accelerator / 255
  float rpm;
};

// One tyre as the sound hears it.
struct CarSoundTyre {
  uint32_t attr;      // ground-kind bits under the tyre
  uint32_t attr_old;  // last frame's
  uint8_t contact;    // 1 while the tyre has no ground contact
  float slip;         // slip ratio
  float grip;         // share of the grip left, 0 to 1
  float mu;           // road friction
};

constexpr int32_t kCarSoundKinds = 4;
constexpr int32_t kEnCarSlots = 2;

// The player's sound parameters, refilled each frame (MakePlcarParam).
struct CarSound {
  float pos[3];
  float vel[3];         // movement a frame x 60
  float x_axis[3];      // the first row of the car's display matrix
  float rpm;
  float throttle, throttle_old;  // accelerator / 256
  float brake;          // brake / 256
  float speed;          // speed x 60
  float accel_avg;      // 0 while a crash motion runs
  int32_t wall_side;    // 0 to 3
  uint32_t wall_attr;
  int32_t gear, top_gear, transmission;  // transmission 1: manual
  float engine_extra;   // slip stream (0: none)
  int32_t special_surface;
  CarSoundTyre tyre[4];
  int32_t crash;        // a crash motion without tyre smoke runs
  int32_t one_shot;     // 0, or 1 to 6: the crash effect of this frame
  EnCarSound encar[kCarSoundKinds][kEnCarSlots];

  CarSound();
  void Clear();
};

// The wall scrape in progress.
struct WallSound {
  int32_t cue;    // -1: none
  float factor;   // volume factor
  float pan;      // -1 to 1
  float level;    // 1 at a hit, falling 0.05 a call
};

constexpr int32_t kRevSoundSteps = 128;
extern const float rev_sound_tbl[kRevSoundSteps];

struct IcsSurfaceRow {
  uint32_t mask;
  uint32_t cue;
  float factor;
};
constexpr int32_t kIcsRoadRows = 10;
constexpr int32_t kIcsWallRows = 6;
extern const IcsSurfaceRow ics_road_table[kIcsRoadRows];
extern const IcsSurfaceRow ics_wall_table[kIcsWallRows];
// Crash effects by one-shot index (0 none), pass-by effects by sound kind x 2 + side (1 right).
extern const uint32_t one_shot_se_tbl[7];
extern const uint32_t one_shot_pass_se_tbl[kCarSoundKinds * 2];

// Sets the crowd's parameter and volume (0 to 127) directly.
void setCheerParam(int32_t value);
void setCheerVolume(int32_t value);
int32_t getCheerVolume();
void PlayCheerCtrl();

namespace sound {
// The sound's own (the particle effects have a MakePlcarParam without arguments).
void MakePlcarParam(CarSound* cs, const tagEVWORK_CAR* car, const tagCAR_WORK* physics);
}  // namespace sound

void PlayEngine(const CarSound* cs, int32_t load_channel, int32_t off_load_channel);
void PlaySkid(const CarSound* cs, int32_t channel);
void PlayRoadCondition(const CarSound* cs, int32_t left_channel, int32_t right_channel);
void PlayWall(const CarSound* cs, int32_t channel, int32_t unused);
void MakeEncarParam(CarSound* cs, const tagEVWORK_CAR* player, int32_t kind);
void PlayEnCar(const CarSound* cs, const EnCarSound* slot, float range, float factor, int32_t channel);
void PlayEnCar2(const tagEVWORK_CAR* player, const CarSound* cs);

namespace sound {

// The sound task's start: frame counters 0, the engine master level 0.09 with its 70-frame ramp,
// the crowd silent and its one-time flags cleared.
void ResetCarSoundTask();

// PC build: what tests read.
const CarSound& PlayerCarSound();
const WallSound& CurrentWallSound();
float EngineMaster();
int32_t CheerParam();
int32_t CheerVolume();
float CheerPhase();
// The pass-by flag of car event 10 to 32 (false outside).
bool PassFlag(int32_t event);

}  // namespace sound
