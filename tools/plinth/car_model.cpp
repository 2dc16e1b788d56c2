// The viewer's car assembly.
#include "tools/plinth/car_model.h"

#include <GL/gl.h>

#include "tools/plinth/xmt_draw.h"

namespace plinth {

namespace {

constexpr uint32_t Id(uint32_t set, uint32_t object) { return (set << 16) | object; }

// The car of set 1. The shadows, the steering radius, the lamp's place, time and angle, the second
// brake disks and the driver places are not given with it: they take sample values (none, 0, a
// place at the front), none of which the viewer draws except the retractable lamp, which set 1
// lacks.
constexpr CarModel SetOneLayout(uint32_t set) {
  return CarModel{
      Id(set, 0x00),
      Id(set, 0x10),
      kNoPart,
      kNoPart,
      kNoPart,
      Id(set, 0x1B),
      {Id(set, 0x15), {-0.004f, 0.294f, -0.391f}},
      {{Id(set, 0x11), {-0.826f, 0.0f, -0.842f}}, {Id(set, 0x12), {0.826f, 0.0f, -0.842f}}},
      {Id(set, 0x16), {-0.353f, 0.627f, -0.39f}, -0.3665192f, 0.0f},
      {Id(set, 0x14), kNoPart, {0.0f, 0.5f, -1.5f}, 0.0f, 0.0f,
       {Id(set, 0x0D), Id(set, 0x0E), Id(set, 0x0F)}},
      {{Id(set, 0x17), Id(set, 0x01), {Id(set, 0x05), kNoPart}, {-0.81f, 0.323f, -1.2f}, 0.0f},
       {Id(set, 0x18), Id(set, 0x02), {Id(set, 0x06), kNoPart}, {0.81f, 0.323f, -1.2f}, 0.0f},
       {Id(set, 0x19), Id(set, 0x03), {Id(set, 0x07), kNoPart}, {-0.801f, 0.339f, 1.38f},
        -0.02094395f},
       {Id(set, 0x1A), Id(set, 0x04), {Id(set, 0x08), kNoPart}, {0.801f, 0.339f, 1.38f},
        0.02094395f}},
      {{{0, 0, 0}, 0}, {{0, 0, 0}, 0}}};
}

const CarModel kSet1 = SetOneLayout(1);
// Sample values: the part data of these cars is model data not at hand, so each takes the layout
// of set 1 under its own set number.
const CarModel kSet2 = SetOneLayout(2);
const CarModel kSet3 = SetOneLayout(3);
const CarModel kSet4 = SetOneLayout(4);
const CarModel kSet5 = SetOneLayout(5);
const CarModel kSet7 = SetOneLayout(7);
const CarModel kSet8 = SetOneLayout(8);
const CarModel kSet9 = SetOneLayout(9);
const CarModel kSet10 = SetOneLayout(10);
const CarModel kSet11 = SetOneLayout(11);

constexpr float kDegreesPerRadian = 57.29577951308232f;

void Part(uint32_t id, int pass) {
  if (id != kNoPart) drawObject(id & 0xFFFF, pass);
}

void PlacedPart(uint32_t id, const Point3& pos, int pass) {
  glPushMatrix();
  glTranslatef(pos.x, pos.y, pos.z);
  Part(id, pass);
  glPopMatrix();
}

void DrawCar(const CarModel& car, int pass) {
  PlacedPart(car.door[0].door, car.door[0].pos, pass);
  PlacedPart(car.door[1].door, car.door[1].pos, pass);
  Part(car.shadowU, pass);
  Part(car.body, pass);
  Part(car.cockpit, pass);

  glPushMatrix();
  glTranslatef(car.steering.pos.x, car.steering.pos.y, car.steering.pos.z);
  glRotatef(car.steering.xang * kDegreesPerRadian, 1, 0, 0);
  Part(car.steering.wheel, pass);
  glPopMatrix();

  PlacedPart(car.shift.lever, car.shift.pos, pass);

  glPushMatrix();
  glTranslatef(car.lamp.pos.x, car.lamp.pos.y, car.lamp.pos.z);
  glRotatef(0, 1, 0, 0);
  Part(car.lamp.retractable, pass);
  glPopMatrix();
  Part(car.lamp.head, pass);
  Part(car.lamp.brake[0], pass);

  for (const WheelModel& w : car.wheel) {
    glPushMatrix();
    glTranslatef(w.pos.x, w.pos.y, w.pos.z);
    if (w.zang != 0) glRotatef(w.zang * kDegreesPerRadian, 0, 0, 1);
    Part(w.brake_caliper, pass);
    Part(w.tire, pass);
    Part(w.brake_disk[0], pass);
    glPopMatrix();
  }
}

}  // namespace

const CarModel* const model_table[kCarModelNum] = {&kSet1, &kSet2, &kSet3, &kSet4,  &kSet5,
                                                   nullptr, &kSet7, &kSet8, &kSet9, &kSet10,
                                                   &kSet11, nullptr, nullptr};

void drawCarModel(int kind) {
  const CarModel* car = kind >= 0 && kind < kCarModelNum ? model_table[kind] : nullptr;
  for (int pass = 0; pass < 2; ++pass) {
    SetAlphaRenderState(pass);
    glPushMatrix();
    if (car) DrawCar(*car, pass);
    glPopMatrix();
  }
}

}  // namespace plinth
