// The player cars' model records and what others ask of them without drawing: the model set of a
// kind, the wheel, seat, leg and hand positions, the default colour, and the body display mode
// that the camera settles each frame.
#include <cmath>

#include "car/car.h"
#include "car/drive_util.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "render/dx_matrix.h"

namespace {

constexpr uint32_t kNone = kCarModelNone;

// Model set of each kind. Set 6 holds no car; kind 5's parts are addressed in set 4.
constexpr int32_t kXmtIndex[kPlCarKinds] = {1, 2, 3, 5, 7, 4, 8, 9, 10, 11};

constexpr uint32_t Id(int32_t set, uint32_t object) { return (uint32_t(set) << 16) | object; }

// Wheel centres: under the suspension mounts in the car's spec table (half the front track
// 0.81 and rear track 0.801 out, the wheel base 2.58 around z 0.09) and a tyre radius above the
// ground (front 0.3144, rear 0.3291). Every player car shares this geometry.
constexpr float kWheelX[2] = {0.81f, 0.801f};
constexpr float kWheelY[2] = {0.3144f, 0.3291f};
constexpr float kWheelZ[2] = {0.09f - 1.29f, 0.09f + 1.29f};

struct KindTraits {
  bool retractable;
  float lamp_angle;  // radians the retractable unit opens
  bool discs;
  bool lever;
  bool under_body;
};

constexpr KindTraits kTraits[kPlCarKinds] = {
    {false, 0.0f, true, true, true},    {false, 0.0f, false, true, false}, {true, 0.96f, true, true, false},
    {true, 0.785f, true, true, false},  {true, 0.611f, true, true, false}, {false, 0.0f, true, true, false},
    {true, 0.873f, true, true, false},  {false, 0.0f, true, false, false}, {true, 0.524f, true, true, true},
    {false, 0.0f, false, true, false}};

// One layout of parts a set; the parts a kind lacks are absent.
constexpr tagCarModel Layout(int kind) {
  const int32_t s = kXmtIndex[kind];
  const KindTraits& t = kTraits[kind];
  tagCarModel m{};
  m.body = Id(s, 0x00);
  m.cockpit = Id(s, 0x10);
  m.shadow = Id(s, 0x1E);
  m.shadowP = Id(s, 0x1F);
  m.shadowS = kNone;
  m.shadowU = t.under_body ? Id(s, 0x1B) : kNone;
  m.shift = {t.lever ? Id(s, 0x15) : kNone, {-0.004f, 0.294f, -0.391f}};
  m.door[0] = {Id(s, 0x11), {-0.826f, 0.0f, -0.842f}};
  m.door[1] = {Id(s, 0x12), {0.826f, 0.0f, -0.842f}};
  m.steering = {Id(s, 0x16), {-0.353f, 0.627f, -0.39f}, -0.3665192f, 0.18f};
  m.lamp.head = Id(s, 0x14);
  m.lamp.retractable = t.retractable ? Id(s, 0x1C) : kNone;
  m.lamp.pos[0] = 0.0f;
  m.lamp.pos[1] = t.retractable ? 1.1f : 0.0f;  // hinged on the bonnet, opening upwards
  m.lamp.pos[2] = t.retractable ? -1.6f : 0.0f;
  m.lamp.time = t.retractable ? 60.2f : 0.0f;
  m.lamp.angle = t.lamp_angle;
  m.lamp.brake[0] = Id(s, 0x0D);
  m.lamp.brake[1] = Id(s, 0x0E);
  m.lamp.brake[2] = Id(s, 0x0F);
  m.lamp.brake[3] = Id(s, 0x1D);
  for (int i = 0; i < 4; ++i) {
    const int axle = i / 2;
    const float side = (i & 1) ? 1.0f : -1.0f;
    tagCarModel::Wheel& w = m.wheel[i];
    w.tire = Id(s, 0x17 + uint32_t(i));
    w.brake_caliper = Id(s, 0x01 + uint32_t(i));
    w.brake_disk[0] = t.discs ? Id(s, 0x05 + uint32_t(i)) : kNone;
    w.brake_disk[1] = t.discs ? Id(s, 0x20 + uint32_t(i)) : kNone;
    w.pos[0] = side * kWheelX[axle];
    w.pos[1] = kWheelY[axle];
    w.pos[2] = kWheelZ[axle];
    w.zang = axle == 1 ? side * 0.02094395f : 0.0f;
  }
  m.chara[0] = {{-0.353f, 0.25f, 0.1f}, 0.35f};
  m.chara[1] = {{0.353f, 0.25f, 0.1f}, 0.35f};
  return m;
}

// The textures of a car's set: 0 the body's paint as modelled, 1 to 8 the paints of the body
// colours, 9 the reflection that the environment map replaces.
constexpr uint32_t kCubemapTexture = 9;

constexpr uint32_t Paint(int kind, int colour) { return Id(kXmtIndex[kind], uint32_t(colour)); }
#define PAINT_ROW(k) {Paint(k, 0), Paint(k, 1), Paint(k, 2), Paint(k, 3), Paint(k, 4), Paint(k, 5), Paint(k, 6), Paint(k, 7), Paint(k, 8)}
constexpr uint32_t kPaint[kPlCarKinds][kPlCarColours + 1] = {PAINT_ROW(0), PAINT_ROW(1), PAINT_ROW(2), PAINT_ROW(3),
                                                             PAINT_ROW(4), PAINT_ROW(5), PAINT_ROW(6), PAINT_ROW(7),
                                                             PAINT_ROW(8), PAINT_ROW(9)};
#undef PAINT_ROW
#define PAINT_TABLE(k) {kPaint[k], nullptr}
const uint32_t* const kPaintTables[kPlCarKinds][2] = {PAINT_TABLE(0), PAINT_TABLE(1), PAINT_TABLE(2), PAINT_TABLE(3),
                                                     PAINT_TABLE(4), PAINT_TABLE(5), PAINT_TABLE(6), PAINT_TABLE(7),
                                                     PAINT_TABLE(8), PAINT_TABLE(9)};
#undef PAINT_TABLE

constexpr tagCarModel kModels[kPlCarKinds] = {Layout(0), Layout(1), Layout(2), Layout(3), Layout(4),
                                              Layout(5), Layout(6), Layout(7), Layout(8), Layout(9)};

constexpr uint8_t kDefaultColour[kPlCarKinds] = {1, 2, 1, 1, 3, 1, 1, 1, 1, 1};

constexpr float kSteeringRadiusOfs = 0.04f;
constexpr float kGripLeft = 0.31415927f;   // 18 degrees
constexpr float kGripRight = 2.8274333f;   // 162 degrees

const tagCarModel* ModelOf(const tagEVWORK_CAR* car) {
  return car && car->kind >= 0 && car->kind < kPlCarKinds ? model_table[car->kind][PLCAR_MODEL_PLAY] : nullptr;
}

_D3DVECTOR3 Vec(const float (&v)[3]) { return _D3DVECTOR3{v[0], v[1], v[2]}; }

}  // namespace

const tagCarModel* const model_table[kPlCarKinds][kPlCarModels] = {
    {&kModels[0]}, {&kModels[1]}, {&kModels[2]}, {&kModels[3]}, {&kModels[4]},
    {&kModels[5]}, {&kModels[6]}, {&kModels[7]}, {&kModels[8]}, {&kModels[9]}};

const tagPlCarEtcTbl plcar_etc_tbl[kPlCarKinds] = {
    {kXmtIndex[0], Id(kXmtIndex[0], kCubemapTexture)}, {kXmtIndex[1], Id(kXmtIndex[1], kCubemapTexture)},
    {kXmtIndex[2], Id(kXmtIndex[2], kCubemapTexture)}, {kXmtIndex[3], Id(kXmtIndex[3], kCubemapTexture)},
    {kXmtIndex[4], Id(kXmtIndex[4], kCubemapTexture)}, {kXmtIndex[5], Id(kXmtIndex[5], kCubemapTexture)},
    {kXmtIndex[6], Id(kXmtIndex[6], kCubemapTexture)}, {kXmtIndex[7], Id(kXmtIndex[7], kCubemapTexture)},
    {kXmtIndex[8], Id(kXmtIndex[8], kCubemapTexture)}, {kXmtIndex[9], Id(kXmtIndex[9], kCubemapTexture)}};

const uint32_t* const* const texture_change_table[kPlCarKinds] = {
    kPaintTables[0], kPaintTables[1], kPaintTables[2], kPaintTables[3], kPaintTables[4],
    kPaintTables[5], kPaintTables[6], kPaintTables[7], kPaintTables[8], kPaintTables[9]};

int32_t GetPlCarXmtset(int32_t kind) { return kind >= 0 && kind < kPlCarKinds ? plcar_etc_tbl[kind].xmt_index : -1; }

uint8_t GetDefaultColor(char kind) {
  const int k = static_cast<signed char>(kind);
  return k >= 0 && k < kPlCarKinds ? kDefaultColour[k] : 1;
}

_D3DVECTOR3 GetTirePosition(const tagEVWORK_CAR* car, long i) {
  const tagCarModel* m = ModelOf(car);
  return m && i >= 0 && i < 4 ? Vec(m->wheel[i].pos) : _D3DVECTOR3{0.0f, 0.0f, 0.0f};
}

_D3DVECTOR3 GetCharPosition(const tagEVWORK_CAR* car, long i) {
  const tagCarModel* m = ModelOf(car);
  return m && i >= 0 && i < 2 ? Vec(m->chara[i].pos) : _D3DVECTOR3{0.0f, 0.0f, 0.0f};
}

float GetLegPosition(const tagEVWORK_CAR* car, long i) {
  const tagCarModel* m = ModelOf(car);
  return m && i >= 0 && i < 2 ? m->chara[i].leg : 0.0f;
}

void GetHandleGripPositionLocal(const tagEVWORK_CAR* car, float angle, _D3DVECTOR3* left, _D3DVECTOR3* right) {
  const tagCarModel* m = ModelOf(car);
  if (!m) {
    *left = *right = _D3DVECTOR3{0.0f, 0.0f, 0.0f};
    return;
  }
  const float r = kSteeringRadiusOfs + m->steering.radius;
  const _D3DVECTOR3 l{std::cos(kGripLeft) * r, std::sin(kGripLeft) * r, 0.0f};
  const _D3DVECTOR3 g{std::cos(kGripRight) * r, std::sin(kGripRight) * r, 0.0f};
  mxPushUnitMatrix();
  mxTranslate(m->steering.pos[0], m->steering.pos[1], m->steering.pos[2] + 0.05f);
  mxRotateX(m->steering.xang);
  mxRotateZ(angle);
  mxCalcPoint(left, &l);
  mxCalcPoint(right, &g);
  mxPopMatrix();
}

void GetHandleGripPosition(const tagEVWORK_CAR* car, float angle, _D3DVECTOR3* left, _D3DVECTOR3* right) {
  _D3DVECTOR3 l, r;
  GetHandleGripPositionLocal(car, angle, &l, &r);
  mxPushLoadMatrix(&car->disp_matrix);
  mxCalcPoint(left, &l);
  mxCalcPoint(right, &r);
  mxPopMatrix();
}

void GetShiftGripPosition(const tagEVWORK_CAR* car, _D3DVECTOR3* out) {
  const tagCarModel* m = ModelOf(car);
  const _D3DVECTOR3 p = m ? Vec(m->shift.pos) : _D3DVECTOR3{0.0f, 0.0f, 0.0f};
  mxPushLoadMatrix(&car->disp_matrix);
  mxCalcPoint(out, &p);
  mxPopMatrix();
}

// ---------------------------------------------------------------------------------------------
// The body display mode
// ---------------------------------------------------------------------------------------------

namespace {

bool ShowsDriverViews(MainMode mode) {
  switch (mode) {
    case MODE_ADVERTISE: case MODE_RESTART: case MODE_GAME: case MODE_GIVEUP: case MODE_TIMEUP:
    case MODE_LINK_TIMEUP: case MODE_RESULT: case MODE_CONTINUE: case MODE_GAMEOVER:
      return true;
    default:
      return false;
  }
}

}  // namespace

void CheckDispBodyParts(tagEVWORK_CAR* car) {
  const int32_t view = evwork_camera.view_no;
  const int32_t change = evwork_camera.view_change_left;
  const int32_t count = evwork_camera.view_change_count;
  uint32_t mode = kBodyExterior;
  if (ShowsDriverViews(GetCurrentMode()) && CheckEventOpen(EV_CAMERA) == 2) {
    if (change < 1) {
      // Settled in the driver's view the cockpit fades out, then the body is hidden.
      if (view == 0) mode = car->body_fade < 1 ? kBodyHidden : kBodyCockpit;
      else if (view == 1) mode = kBodyCockpit;
    } else if ((car->flags & kCarCockpitView) && !(view == 0 && count != 0)) {
      mode = kBodyCockpit;
    }
  }
  car->light_flags = uint8_t((car->light_flags & 0x3Fu) | (mode << 6));
  if (view != 0) {
    car->body_fade = 0;
    car->body_alpha = 1.0f;
    return;
  }
  if (car->body_fade < change) {
    car->body_fade = int16_t(change);
    car->body_alpha = std::cos(drive::Rad(car->slip_yaw));
  }
  if (mode == kBodyCockpit) {
    // Reached here only with body_fade at least 1: a fade counts down from the view change.
    const int16_t old = car->body_fade;
    if (old > 0) {
      car->body_fade = int16_t(old - 1);
      car->body_alpha -= car->body_alpha / float(old);
    }
  } else {
    car->body_alpha = 1.0f;
    if (car->body_fade > 10) car->body_fade = 10;
  }
}
