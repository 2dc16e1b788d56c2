// The viewer's assembly of a player car from the objects of its model set: a table of part ids
// and positions per car set, drawn part by part in the opaque and then the transparent pass.
//
// A part id is a model id (set in the upper 16 bits, object in the lower 16); only the object
// number is used, naming an object of the loaded set. kNoPart marks a part the car lacks.
// Angles are radians, as the game's own car drawing reads them.
#pragma once

#include <cstdint>

namespace plinth {

constexpr uint32_t kNoPart = 0xFFFFFFFFu;

struct Point3 {
  float x, y, z;
};

struct ShiftModel {
  uint32_t lever;
  Point3 pos;
};

struct DoorModel {
  uint32_t door;
  Point3 pos;
};

struct SteeringModel {
  uint32_t wheel;
  Point3 pos;
  float xang;    // lean about x
  float radius;  // not read by the viewer
};

struct LampModel {
  uint32_t head;
  uint32_t retractable;
  Point3 pos;       // of the retractable lamp
  float time;       // not read by the viewer
  float angle;      // not read by the viewer
  uint32_t brake[3];  // only the first is drawn
};

struct WheelModel {
  uint32_t tire;
  uint32_t brake_caliper;
  uint32_t brake_disk[2];  // only the first is drawn
  Point3 pos;
  float zang;  // turn about z; 0 for none
};

struct CharModel {  // not read by the viewer
  Point3 pos;
  float leg;
};

struct CarModel {
  uint32_t body;
  uint32_t cockpit;
  uint32_t shadow;   // the three shadows are not drawn by the viewer
  uint32_t shadowP;
  uint32_t shadowS;
  uint32_t shadowU;
  ShiftModel shift;
  DoorModel door[2];
  SteeringModel steering;
  LampModel lamp;
  WheelModel wheel[4];
  CharModel chara[2];
};

constexpr int kCarModelNum = 13;
// Row k: the car of player-car set k + 1, or null (sets 6, 12 and 13).
extern const CarModel* const model_table[kCarModelNum];

// Car row `kind` from the loaded set, in pass 0 and then pass 1, around the current matrix.
void drawCarModel(int kind);

}  // namespace plinth
