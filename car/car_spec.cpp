// The car specification, the brake, clutch and torque curves and the car-model table.
//
// Sections:
//   1. specification (130 parameters x 14 variants) and the variant of each player car
//   2. response curves: monotone cubic curves through the given points, built at compile time
//   3. car-model table
//   4. look-ups
#include <cfloat>

#include "car/car.h"
#include "core/mode.h"
#include "link/link.h"

// ---------------------------------------------------------------------------------------------
// 1. Specification
// ---------------------------------------------------------------------------------------------

#define ALL(v) v, v, v, v, v, v, v, v, v, v, v, v, v, v
#define I(v) CarSpecValue::Int(v)

const CarSpecValue car_spec_source[kCarSpecParams * kCarSpecVariants] = {
    // P0 mass, kg
    ALL(1290.0f),
    // P1 inertia about x / mass
    ALL(1.07f),
    // P2 inertia about y / mass
    ALL(1.37f),
    // P3 inertia about z / mass
    ALL(0.43f),
    // P4 wheel base
    ALL(2.58f),
    // P5 front track
    ALL(1.62f),
    // P6 rear track
    ALL(1.602f),
    // P7 weight ratio
    0.7251f, 0.7251f, 0.7251f, 1.0f, 0.7251f, 0.7251f, 0.7251f, 0.7251f, 0.7251f, 0.7251f, 1.0f, 1.0f, 0.7251f, 0.7251f,
    // P8 height of the centre of gravity
    ALL(0.3f),
    // P9 read by nothing
    ALL(4.48f),
    // P10 read by nothing
    ALL(1.986f),
    // P11 read by nothing
    ALL(1.12f),
    // P12 front mount height
    ALL(0.465f),
    // P13 rear mount height
    ALL(0.465f),
    // P14 front suspension rest length
    ALL(0.2f),
    // P15 rear rest length
    ALL(0.2f),
    // P16 front bump length
    ALL(0.05f),
    // P17 rear bump length
    ALL(0.05f),
    // P18 front full length
    ALL(0.25f),
    // P19 rear full length
    ALL(0.25f),
    // P20 read by nothing
    ALL(330.0f),
    // P21 read by nothing
    ALL(330.0f),
    // P22 front spring rate
    ALL(78453.2f),
    // P23 rear spring rate
    ALL(78453.2f),
    // P24 front anti-roll rate
    ALL(0.0f),
    // P25 rear anti-roll rate
    ALL(0.0f),
    // P26 front static toe
    ALL(0.0f),
    // P27 rear static toe
    ALL(0.0f),
    // P28 front toe compliance base
    ALL(0.0f),
    // P29 rear toe compliance base
    ALL(0.0f),
    // P30 front toe compliance per drive force
    ALL(0.0f),
    // P31 rear, per drive force
    ALL(0.0f),
    // P32 front toe compliance per braking force
    ALL(0.0f),
    // P33 rear, per braking force
    ALL(0.0f),
    // P34 front toe compliance per steering
    ALL(0.0f),
    // P35 rear, per steering
    ALL(0.0f),
    // P36 front toe compliance per lifted throttle
    ALL(0.0f),
    // P37 rear, per lifted throttle
    ALL(0.0f),
    // P38 front wheel radius
    ALL(0.3144f),
    // P39 rear wheel radius
    ALL(0.3291f),
    // P40 front tyre-mark width
    0.245f, 0.215f, 0.205f, 0.215f, 0.24f, 0.225f, 0.245f, 0.245f, 0.245f, 0.245f, 0.245f, 0.245f, 0.245f, 0.245f,
    // P41 rear tyre-mark width
    0.335f, 0.275f, 0.205f, 0.215f, 0.28f, 0.265f, 0.345f, 0.335f, 0.335f, 0.335f, 0.335f, 0.335f, 0.335f, 0.335f,
    // P42 front wheel inertia
    ALL(0.07f),
    // P43 rear wheel inertia
    ALL(0.5f),
    // P44 front rolling-resistance factor (x load)
    ALL(0.02f),
    // P45 rear rolling-resistance factor
    ALL(0.02f),
    // P46 front rolling-resistance divisor
    ALL(2500.0f),
    // P47 rear divisor
    ALL(2500.0f),
    // P48 front friction coefficient at no load
    4.5f, 4.5f, 5.0f, 5.0f, 4.5f, 4.5f, 4.8f, 4.8f, 4.5f, 4.5f, 4.5f, 4.5f, 5.0f, 5.0f,
    // P49 rear friction coefficient at no load
    4.5f, 4.5f, 5.0f, 5.0f, 4.5f, 4.5f, 5.0f, 5.0f, 4.5f, 4.5f, 4.5f, 4.5f, 5.0f, 5.0f,
    // P50 front friction at static load; front lateral g of the drift model
    4.5f, 4.5f, 5.0f, 5.0f, 4.5f, 4.5f, 4.8f, 4.8f, 4.5f, 4.5f, 4.5f, 4.5f, 5.0f, 5.0f,
    // P51 rear friction at static load; rear lateral g of the drift model
    4.5f, 4.5f, 5.0f, 5.0f, 4.5f, 4.5f, 5.0f, 5.0f, 4.5f, 4.5f, 4.5f, 4.5f, 5.0f, 5.0f,
    // P52 front cornering stiffness
    51838.4f, 51838.4f, 51838.4f, 61664.6f, 51838.4f, 51838.4f, 51838.4f, 51838.4f, 51838.4f, 51838.4f, 51838.4f, 51838.4f, 51838.4f, 51838.4f,
    // P53 rear cornering stiffness
    71490.8f, 71490.8f, 71490.8f, 61664.6f, 71490.8f, 71490.8f, 71490.8f, 71490.8f, 71490.8f, 71490.8f, 71490.8f, 71490.8f, 71490.8f, 71490.8f,
    // P54 front lateral g while drifting
    10.0f, 10.0f, 11.5f, 11.5f, 10.0f, 10.0f, 13.0f, 13.0f, 10.0f, 10.0f, 10.0f, 10.0f, 11.5f, 11.5f,
    // P55 rear lateral g while drifting
    10.0f, 10.0f, 11.5f, 11.5f, 10.0f, 10.0f, 13.0f, 13.0f, 10.0f, 10.0f, 10.0f, 10.0f, 11.5f, 11.5f,
    // P56 number of gears (integer)
    I(6), I(6), I(5), I(5), I(5), I(5), I(6), I(5), I(5), I(5), I(5), I(6), I(5), I(6),
    // P57 primary ratio
    ALL(1.0f),
    // P58 ratio of gear 0
    ALL(0.0f),
    // P59 ratio of gear 1
    2.933f, 2.933f, 2.545f, 2.545f, 2.545f, 2.545f, 2.933f, 2.545f, 2.545f, 2.545f, 2.545f, 2.933f, 2.545f, 2.933f,
    // P60 ratio of gear 2
    2.157f, 2.157f, 1.824f, 1.824f, 1.824f, 1.824f, 2.157f, 1.824f, 1.824f, 1.824f, 1.824f, 2.157f, 1.824f, 2.157f,
    // P61 ratio of gear 3
    1.681f, 1.681f, 1.424f, 1.424f, 1.424f, 1.424f, 1.681f, 1.424f, 1.424f, 1.424f, 1.424f, 1.681f, 1.424f, 1.681f,
    // P62 ratio of gear 4
    1.36f, 1.36f, 1.132f, 1.132f, 1.132f, 1.132f, 1.36f, 1.132f, 1.132f, 1.132f, 1.132f, 1.36f, 1.132f, 1.36f,
    // P63 ratio of gear 5
    1.107f, 1.107f, 0.903f, 0.903f, 0.903f, 0.903f, 1.107f, 0.903f, 0.903f, 0.903f, 0.903f, 1.107f, 0.903f, 1.107f,
    // P64 ratio of gear 6 (top-speed ratio)
    ALL(0.903f),
    // P65 final drive ratio
    2.495f, 2.495f, 2.538f, 2.538f, 2.495f, 2.495f, 2.4375f, 2.4375f, 2.495f, 2.495f, 2.811f, 2.811f, 2.495f, 2.495f,
    // P66 down-shift engine speed into gear 1 (rad/s)
    ALL(628.3185f),
    // P67 down-shift engine speed, middle gears
    ALL(806.342f),
    // P68 down-shift engine speed from the top gear
    ALL(837.758f),
    // P69 down-shift engine speed when braking hard
    ALL(837.758f),
    // P70 up-shift engine speed
    ALL(869.174f),
    // P71 cylinders
    ALL(12.0f),
    // P72 bore
    ALL(0.085f),
    // P73 stroke
    ALL(0.069f),
    // P74 idle engine speed (rad/s)
    ALL(157.08f),
    // P75 rev limit (rad/s)
    ALL(890.118f),
    // P76 highest engine speed (rad/s)
    ALL(1309.0f),
    // P77 engine inertia
    ALL(0.05f),
    // P78 torque factor
    1.0f, 1.0f, 1.0f, 1.0f, 1.05f, 1.05f, 1.1f, 1.1f, 1.0f, 1.0f, 1.0f, 1.0f, 1.05f, 1.05f,
    // P79 clutch capacity
    ALL(250.0f),
    // P80 brake force per weight; time-up braking limit
    ALL(2.2f),
    // P81 brake balance at no pressure
    ALL(1.0f),
    // P82 brake balance at full pressure
    ALL(2.3333f),
    // P83 steering ratio numerator
    ALL(0.66f),
    // P84 steering ratio divisor
    ALL(3.2f),
    // P85 smallest turning radius
    ALL(5.8f),
    // P86 frontal area
    ALL(1.9f),
    // P87 drag coefficient
    ALL(0.25f),
    // P88 read by nothing
    ALL(0.3f),
    // P89 read by nothing
    ALL(-0.2f),
    // P90 half width of the body
    ALL(0.95f),
    // P91 body collision height
    ALL(0.0776f),
    // P92 second body height
    ALL(1.1602f),
    // P93 body front end (z)
    ALL(-2.2524f),
    // P94 body rear end (z)
    ALL(2.2271f),
    // P95 rear grip base, slide shrinking
    ALL(0.1f),
    // P96 rear grip base, slide steady
    ALL(0.5f),
    // P97 rear grip base, slide growing
    ALL(0.9f),
    // P98 rear grip offset with full counter-steer
    ALL(-0.8f),
    // P99 rear grip offset without counter-steer
    ALL(0.8f),
    // P100 drift gain A at 200 km/h, deep drift
    ALL(1.0f),
    // P101 drift gain B at 200 km/h, deep drift
    ALL(1.0f),
    // P102 drift gain A at 400 km/h, deep drift
    ALL(7.0f),
    // P103 drift gain B at 400 km/h, deep drift
    ALL(3.0f),
    // P104 drift gain A at 200 km/h otherwise
    ALL(4.0f),
    // P105 drift gain B at 200 km/h otherwise
    ALL(1.0f),
    // P106 drift gain A at 400 km/h otherwise
    ALL(12.0f),
    // P107 drift gain B at 400 km/h otherwise
    ALL(2.0f),
    // P108 yaw damping
    ALL(0.95f),
    // P109 largest slip-angle rate (angle units a frame)
    ALL(512.0f),
    // P110 side-force correction factor; 0 selects the tuned speedometer
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
    // P111 road pull outside a drift
    ALL(0.0f),
    // P112 road pull in a drift, toward the bend
    0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.1f, 0.1f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
    // P113 road pull in a drift, away from it
    0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
    // P114 road pull toward the centre
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.95f, 0.95f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
    // P115 road pull slide factor
    ALL(1.0f),
    // P116 road pull drift factor
    ALL(1.0f),
    // P117 grip share offset beyond the bend
    ALL(0.35f),
    // P118 grip share slope beyond the bend
    ALL(1.0f),
    // P119 grip share offset against the bend
    ALL(0.5f),
    // P120 grip share slope against the bend
    ALL(1.0f),
    // P121 grip share within the bend
    ALL(0.0f),
    // P122 speedometer factor
    0.6276f, 0.6276f, 0.6276f, 0.6276f, 0.6276f, 0.6276f, 0.6276f, 0.6276f, 0.6276f, 0.6276f, 0.7077f, 0.7077f, 0.6276f, 0.6276f,
    // P123 drive factor of gear 0
    ALL(1.0f),
    // P124 drive factor of gear 1
    1.25f, 1.25f, 1.33f, 1.33f, 1.6f, 1.6f, 1.25f, 1.25f, 1.25f, 1.25f, 1.6f, 1.6f, 1.45f, 1.45f,
    // P125 drive factor of gear 2
    1.25f, 1.25f, 1.3f, 1.3f, 1.5f, 1.5f, 1.25f, 1.25f, 1.25f, 1.25f, 1.475f, 1.5f, 1.383f, 1.4f,
    // P126 drive factor of gear 3
    1.25f, 1.25f, 1.28f, 1.28f, 1.4f, 1.4f, 1.25f, 1.2f, 1.25f, 1.25f, 1.35f, 1.4f, 1.317f, 1.35f,
    // P127 drive factor of gear 4
    1.25f, 1.25f, 1.25f, 1.25f, 1.3f, 1.3f, 1.18f, 1.14f, 1.25f, 1.25f, 1.225f, 1.3f, 1.25f, 1.3f,
    // P128 drive factor of gear 5
    1.25f, 1.25f, 1.25f, 1.25f, 1.15f, 1.15f, 1.1f, 1.0f, 1.25f, 1.25f, 1.1f, 1.2f, 1.25f, 1.25f,
    // P129 drive factor of gear 6
    1.25f, 1.25f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.25f, 1.25f, 1.0f, 1.1f, 1.0f, 1.25f,
};

#undef ALL
#undef I

const int8_t plcar_spec_tbl_common[kPlCarKinds] = {13, 12, 12, 12, 12, 13, 12, 13, 12, 12};
const int8_t plcar_spec_tbl_tuned[kPlCarKinds] = {6, 7, 7, 7, 7, 6, 7, 6, 7, 7};
const int8_t plcar_spec_tbl_race[kPlCarKinds] = {11, 10, 10, 10, 10, 11, 10, 11, 10, 10};

// ---------------------------------------------------------------------------------------------
// 2. Response curves
// ---------------------------------------------------------------------------------------------

namespace {

struct Knot {
  double x, y;
};

// A monotone cubic (Fritsch-Carlson) through the knots: it passes through every knot, rises or
// falls only where the knots do and has a continuous slope. The end slopes are given; outside the
// knots the curve keeps the end values.
template <size_t N>
constexpr double Secant(const Knot (&k)[N], size_t j) {
  return (k[j + 1].y - k[j].y) / (k[j + 1].x - k[j].x);
}

template <size_t N>
constexpr double KnotSlope(const Knot (&k)[N], size_t j, double first, double last) {
  if (j == 0) return first;
  if (j == N - 1) return last;
  const double d0 = Secant(k, j - 1), d1 = Secant(k, j);
  if (d0 * d1 <= 0.0) return 0.0;
  const double h0 = k[j].x - k[j - 1].x, h1 = k[j + 1].x - k[j].x;
  const double w1 = 2.0 * h1 + h0, w2 = h1 + 2.0 * h0;
  return (w1 + w2) / (w1 / d0 + w2 / d1);
}

template <size_t N>
constexpr double Monotone(const Knot (&k)[N], double first, double last, double x) {
  if (x <= k[0].x) return k[0].y;
  if (x >= k[N - 1].x) return k[N - 1].y;
  size_t i = 0;
  while (x > k[i + 1].x) ++i;
  const double h = k[i + 1].x - k[i].x, t = (x - k[i].x) / h;
  const double t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * k[i].y + (t3 - 2 * t2 + t) * h * KnotSlope(k, i, first, last) +
         (-2 * t3 + 3 * t2) * k[i + 1].y + (t3 - t2) * h * KnotSlope(k, i + 1, first, last);
}

template <size_t N>
struct FloatTable {
  float v[N];
};

constexpr Knot kBrakeKnots[] = {{38, 0.0},     {39, 0.00043}, {64, 0.0209}, {128, 0.1321},
                                {192, 0.4162}, {224, 0.772},  {255, 1.0}};
constexpr Knot kClutchKnots[] = {{48, 0.0},    {49, 0.0016},   {64, 0.0417}, {96, 0.2765},
                                 {128, 0.6625}, {192, 0.9565}, {228, 1.0}};
constexpr Knot kTorqueKnots[] = {{0, 15.75}, {78, 36.726}, {120, 28.66}, {128, 0.0}};

template <size_t N>
constexpr FloatTable<256> PedalCurve(const Knot (&k)[N], double last_slope) {
  FloatTable<256> t{};
  for (int i = 0; i < 256; ++i) t.v[i] = static_cast<float>(Monotone(k, 0.0, last_slope, i));
  return t;
}

// The brake still rises into full pressure; the clutch is flat from full engagement on.
constexpr FloatTable<256> brake_tbl = PedalCurve(kBrakeKnots, Secant(kBrakeKnots, 5));
constexpr FloatTable<256> clutch_tbl = PedalCurve(kClutchKnots, 0.0);

constexpr FloatTable<kTorqueTableSize> TorqueCurve(float torque_scale) {
  FloatTable<kTorqueTableSize> t{};
  t.v[0] = 0.12732396f;
  t.v[1] = torque_scale;
  for (int i = 0; i < kTorqueSamples; ++i) {
    t.v[2 + i] = static_cast<float>(Monotone(kTorqueKnots, Secant(kTorqueKnots, 0), 0.0, i));
  }
  return t;
}

constexpr FloatTable<kTorqueTableSize> engine_tbl_auto = TorqueCurve(4.3f);
constexpr FloatTable<kTorqueTableSize> engine_tbl_manu = TorqueCurve(4.5f);
constexpr const float* engine_tbl[2] = {engine_tbl_auto.v, engine_tbl_manu.v};

}  // namespace

// ---------------------------------------------------------------------------------------------
// 3. Car-model table
// ---------------------------------------------------------------------------------------------

namespace {

// Display records. The models' wheel places, hitch, engine revs and tyre radius are authored
// values that fit the collision boxes of each kind (wheels a little inside the box's corners, on
// the ground at the tyre radius).
//
// Model numbers. Traffic set 14: kind k's parts from object 16 x (k - 10): bodies of levels 0 to 4,
// drop shadow, head lamps, tail lamps off and on, brake lamps, passing lamp, left and right
// indicators, shadow volume, trailer body, extra part; then the wheels every kind shares and the
// trailers' parts. Rival set 324: kind
// k's parts from object 16 x k in the same order, then the shared wheel.
constexpr uint32_t kNo = kCarModelNone;
constexpr uint32_t kTrafficSet = 14, kRivalSet = 324;
constexpr uint32_t Obj(uint32_t set, uint32_t object) { return set << 16 | object; }
enum : uint32_t {
  kPartBody = 0,  // levels 0 to 4
  kPartDecal = 5,
  kPartHead = 6,
  kPartTailOff = 7,
  kPartTailOn = 8,
  kPartBrake = 9,
  kPartPassing = 10,
  kPartWinkerL = 11,
  kPartWinkerR = 12,
  kPartVolume = 13,
  kPartTrailer = 14,
  kPartExtra = 15,
  kPartsPerKind = 16,
};
enum : uint32_t {
  kTrafficWheelSmall = 224,
  kTrafficWheelLarge = 225,
  kRivalWheel = 160,
  // The trailers' parts: from object 240 + 8 x n for the n-th truck with a trailer (kinds 19, 21
  // and 23): drop shadow, tail lamps, brake lamps, left and right indicators, shadow volume, extra
  // part.
  kTrailerParts = 240,
  kTrailerDecal = 0,
  kTrailerTail = 1,
  kTrailerBrake = 2,
  kTrailerWinkerL = 3,
  kTrailerWinkerR = 4,
  kTrailerVolume = 5,
  kTrailerExtraPart = 6,
};

constexpr uint32_t Part(uint32_t set, int kind, uint32_t part) {
  return Obj(set, uint32_t(set == kTrafficSet ? kind - 10 : kind) * kPartsPerKind + part);
}

// A level-0/1 body record: wheels at +-x, front axle at -front (the car's front is -z), rear at
// +rear, a second rear axle `rear2` further back (0: none); the driver and passenger seated at
// height `seat`; `extra` the extra parts (or null).
constexpr CarModelOthcarBodyCmnLv1 Body(uint32_t set, int kind, float x, float front, float rear, float r,
                                        float rear2, float seat, const OthcarModelPart* extra) {
  const uint32_t wheel = set == kRivalSet ? Obj(set, kRivalWheel)
                                          : Obj(set, r >= 0.45f ? kTrafficWheelLarge : kTrafficWheelSmall);
  const uint32_t second = rear2 > 0.0f ? wheel : kNo;
  return {Part(set, kind, kPartBody),    Part(set, kind, kPartDecal),   Part(set, kind, kPartHead),
          Part(set, kind, kPartTailOff), Part(set, kind, kPartTailOn),  Part(set, kind, kPartBrake),
          Part(set, kind, kPartPassing), Part(set, kind, kPartWinkerL), Part(set, kind, kPartWinkerR),
          {0.35f, seat, 0.1f},           {-0.35f, seat, 0.1f},
          {{wheel, {-x, r, -front}}, {wheel, {x, r, -front}}, {wheel, {-x, r, rear}}, {wheel, {x, r, rear}},
           {second, {-x, r, rear + rear2}}, {second, {x, r, rear + rear2}}},
          Part(set, kind, kPartVolume),  extra};
}

// The same record at a lower level: its first words, with that level's body.
constexpr CarModelOthcarBodyLod3 Lower(const CarModelOthcarBodyCmnLv1& b, uint32_t level) {
  return {b.body + level, b.shadow_decal, b.head_lamp, b.tail_lamp_off, b.tail_lamp_on, b.brake_lamp, b.passing_lamp,
          b.winker_left, b.winker_right, {b.driver[0], b.driver[1], b.driver[2]}, {b.navi[0], b.navi[1], b.navi[2]}};
}

// Extra parts: the taxi's roof sign, the bus's destination board, the rivals' rear wing, the
// trailers' rear bumper.
constexpr OthcarModelPart kTaxiExtra[] = {{Part(kTrafficSet, 17, kPartExtra), {0.0f, 1.45f, 0.2f}}, {kNo, {0, 0, 0}}};
constexpr OthcarModelPart kBusExtra[] = {{Part(kTrafficSet, 11, kPartExtra), {0.0f, 2.9f, -5.55f}}, {kNo, {0, 0, 0}}};
#define RACER_RIVAL_EXTRA(k) {{Part(kRivalSet, k, kPartExtra), {0.0f, 1.05f, 2.0f}}, {kNo, {0, 0, 0}}}
constexpr OthcarModelPart kRivalExtra[kPlCarKinds][2] = {
    RACER_RIVAL_EXTRA(0), RACER_RIVAL_EXTRA(1), RACER_RIVAL_EXTRA(2), RACER_RIVAL_EXTRA(3), RACER_RIVAL_EXTRA(4),
    RACER_RIVAL_EXTRA(5), RACER_RIVAL_EXTRA(6), RACER_RIVAL_EXTRA(7), RACER_RIVAL_EXTRA(8), RACER_RIVAL_EXTRA(9)};
#undef RACER_RIVAL_EXTRA
constexpr uint32_t TrailerPart(int n, uint32_t part) { return Obj(kTrafficSet, kTrailerParts + 8u * uint32_t(n) + part); }
#define RACER_TRAILER_EXTRA(n) {{TrailerPart(n, kTrailerExtraPart), {0.0f, -1.0f, -11.3f}}, {kNo, {0, 0, 0}}}
constexpr OthcarModelPart kTrailerExtra[3][2] = {RACER_TRAILER_EXTRA(0), RACER_TRAILER_EXTRA(1), RACER_TRAILER_EXTRA(2)};
#undef RACER_TRAILER_EXTRA

// Authored: a player car's wheelbase and track, for the kinds run as rivals.
#define RACER_RIVAL_BODY(k) Body(kRivalSet, k, 0.8f, 1.35f, 1.4f, 0.33f, 0.0f, 0.55f, kRivalExtra[k])
constexpr CarModelOthcarBodyCmnLv1 kRivalBody[kPlCarKinds] = {
    RACER_RIVAL_BODY(0), RACER_RIVAL_BODY(1), RACER_RIVAL_BODY(2), RACER_RIVAL_BODY(3), RACER_RIVAL_BODY(4),
    RACER_RIVAL_BODY(5), RACER_RIVAL_BODY(6), RACER_RIVAL_BODY(7), RACER_RIVAL_BODY(8), RACER_RIVAL_BODY(9)};
#undef RACER_RIVAL_BODY
constexpr CarModelOthcarBodyCmnLv1 kTrafficBody[14] = {
    Body(kTrafficSet, 10, 0.75f, 1.45f, 1.45f, 0.33f, 0.0f, 0.6f, nullptr),     // 10 van
    Body(kTrafficSet, 11, 1.0f, 3.6f, 3.4f, 0.5f, 0.0f, 1.6f, kBusExtra),       // bus
    Body(kTrafficSet, 12, 0.72f, 1.4f, 1.35f, 0.35f, 0.0f, 0.6f, nullptr),      // pick-up
    Body(kTrafficSet, 13, 0.76f, 1.45f, 1.4f, 0.32f, 0.0f, 0.55f, nullptr),     // saloon
    Body(kTrafficSet, 14, 0.78f, 1.5f, 1.45f, 0.32f, 0.0f, 0.55f, nullptr),     // saloon
    Body(kTrafficSet, 15, 0.8f, 1.55f, 1.5f, 0.33f, 0.0f, 0.5f, nullptr),       // 15 sports car
    Body(kTrafficSet, 16, 0.75f, 1.45f, 1.4f, 0.38f, 0.0f, 0.65f, nullptr),     // off-road car
    Body(kTrafficSet, 17, 0.72f, 1.35f, 1.3f, 0.32f, 0.0f, 0.55f, kTaxiExtra),  // taxi
    Body(kTrafficSet, 18, 0.85f, 1.7f, 1.6f, 0.38f, 0.0f, 0.7f, nullptr),       // camper
    Body(kTrafficSet, 19, 1.05f, 2.0f, 2.4f, 0.5f, 1.0f, 1.6f, nullptr),        // long truck (cab)
    Body(kTrafficSet, 20, 1.0f, 2.8f, 2.8f, 0.5f, 1.0f, 1.6f, nullptr),         // 20 short trailer truck
    Body(kTrafficSet, 21, 1.05f, 1.9f, 2.3f, 0.5f, 1.0f, 1.6f, nullptr),        // long truck (cab)
    Body(kTrafficSet, 22, 1.0f, 2.7f, 2.7f, 0.5f, 1.0f, 1.6f, nullptr),         // short trailer truck
    Body(kTrafficSet, 23, 1.05f, 2.0f, 2.5f, 0.5f, 1.0f, 1.6f, nullptr),        // long truck (cab)
};

// A trailer hung just behind the cabs' boxes at the hitch height its box's floor gives (1.4). Its
// frame faces back along the tow bar, so its body and wheels lie along its -z; the long trucks'
// bounding radius (15.5) reaches its far corners.
constexpr CarModelOthcarContCmn Trailer(int kind, int n, float hitch_z) {
  return {Part(kTrafficSet, kind, kPartTrailer),
          {0.0f, 1.4f, hitch_z},
          TrailerPart(n, kTrailerDecal),
          TrailerPart(n, kTrailerTail),
          TrailerPart(n, kTrailerBrake),
          kNo,
          TrailerPart(n, kTrailerWinkerL),
          TrailerPart(n, kTrailerWinkerR),
          {{Obj(kTrafficSet, kTrafficWheelLarge), {-1.05f, -0.9f, -8.5f}},
           {Obj(kTrafficSet, kTrafficWheelLarge), {1.05f, -0.9f, -8.5f}},
           {Obj(kTrafficSet, kTrafficWheelLarge), {-1.05f, -0.9f, -10.0f}},
           {Obj(kTrafficSet, kTrafficWheelLarge), {1.05f, -0.9f, -10.0f}}},
          TrailerPart(n, kTrailerVolume),
          kTrailerExtra[n]};
}
constexpr CarModelOthcarContLod3 LowerTrailer(const CarModelOthcarContCmn& t) {
  return {t.body, {t.hitch[0], t.hitch[1], t.hitch[2]}, t.shadow_decal, t.tail_lamp_on, t.brake_lamp, t.unused,
          t.winker_left, t.winker_right};
}
constexpr CarModelOthcarContCmn kTrailer[3] = {Trailer(19, 0, 2.5f), Trailer(21, 1, 2.5f), Trailer(23, 2, 2.5f)};
constexpr CarModelOthcarContLod3 kTrailerLow[3] = {LowerTrailer(kTrailer[0]), LowerTrailer(kTrailer[1]),
                                                   LowerTrailer(kTrailer[2])};

// Levels 2 to 4 of each body.
#define RACER_LOWER(b) {Lower(b, 2), Lower(b, 3), Lower(b, 4)}
constexpr CarModelOthcarBodyLod3 kRivalLow[kPlCarKinds][3] = {
    RACER_LOWER(kRivalBody[0]), RACER_LOWER(kRivalBody[1]), RACER_LOWER(kRivalBody[2]), RACER_LOWER(kRivalBody[3]),
    RACER_LOWER(kRivalBody[4]), RACER_LOWER(kRivalBody[5]), RACER_LOWER(kRivalBody[6]), RACER_LOWER(kRivalBody[7]),
    RACER_LOWER(kRivalBody[8]), RACER_LOWER(kRivalBody[9])};
constexpr CarModelOthcarBodyLod3 kTrafficLow[14][3] = {
    RACER_LOWER(kTrafficBody[0]),  RACER_LOWER(kTrafficBody[1]),  RACER_LOWER(kTrafficBody[2]),
    RACER_LOWER(kTrafficBody[3]),  RACER_LOWER(kTrafficBody[4]),  RACER_LOWER(kTrafficBody[5]),
    RACER_LOWER(kTrafficBody[6]),  RACER_LOWER(kTrafficBody[7]),  RACER_LOWER(kTrafficBody[8]),
    RACER_LOWER(kTrafficBody[9]),  RACER_LOWER(kTrafficBody[10]), RACER_LOWER(kTrafficBody[11]),
    RACER_LOWER(kTrafficBody[12]), RACER_LOWER(kTrafficBody[13])};
#undef RACER_LOWER

// The rivals are not drawn at level 4: a rival that far off is left to the car markers.
#define RACER_RIVAL_LODS(k)                                                                          \
  {{&kRivalBody[k], nullptr}, {&kRivalBody[k], nullptr}, {&kRivalLow[k][0], nullptr},               \
   {&kRivalLow[k][1], nullptr}, {nullptr, nullptr}}
constexpr OthcarLodRecord kRivalLods[kPlCarKinds][kOthcarLods] = {
    RACER_RIVAL_LODS(0), RACER_RIVAL_LODS(1), RACER_RIVAL_LODS(2), RACER_RIVAL_LODS(3), RACER_RIVAL_LODS(4),
    RACER_RIVAL_LODS(5), RACER_RIVAL_LODS(6), RACER_RIVAL_LODS(7), RACER_RIVAL_LODS(8), RACER_RIVAL_LODS(9)};
#undef RACER_RIVAL_LODS
#define RACER_LODS(n, t)                                                                              \
  constexpr OthcarLodRecord kLods##n[kOthcarLods] = {                                                 \
      {&kTrafficBody[n - 10], t < 0 ? nullptr : &kTrailer[t < 0 ? 0 : t]},                            \
      {&kTrafficBody[n - 10], t < 0 ? nullptr : &kTrailer[t < 0 ? 0 : t]},                            \
      {&kTrafficLow[n - 10][0], t < 0 ? nullptr : &kTrailerLow[t < 0 ? 0 : t]},                       \
      {&kTrafficLow[n - 10][1], t < 0 ? nullptr : &kTrailerLow[t < 0 ? 0 : t]},                       \
      {&kTrafficLow[n - 10][2], t < 0 ? nullptr : &kTrailerLow[t < 0 ? 0 : t]}}
RACER_LODS(10, -1);
RACER_LODS(11, -1);
RACER_LODS(12, -1);
RACER_LODS(13, -1);
RACER_LODS(14, -1);
RACER_LODS(15, -1);
RACER_LODS(16, -1);
RACER_LODS(17, -1);
RACER_LODS(18, -1);
RACER_LODS(19, 0);
RACER_LODS(20, -1);
RACER_LODS(21, 1);
RACER_LODS(22, -1);
RACER_LODS(23, 2);
#undef RACER_LODS

// The bounding radius of a row reaches every corner of the kind's collision boxes (the trailer of
// a two-section truck too), so the car pass never skips a pair whose boxes can touch. Base revs
// (the engine at the speed class's reference speed) and tyre radius are authored.
//
// Polygon counts by level of detail 0 to 4, each a pair: the body's (with its trailer body) in the
// low 16 bits, the head lamps' (drawn while they are on) in the high 16 bits; the models' own
// (their faces cut into 14, 8, 4, 2 and 1 squares a side for the cars, 16, 9, 5, 2 and 1 for the
// bus and trucks, 12 triangles a square; two boxes of head lamps).
constexpr uint32_t Polys(uint32_t body, uint32_t lamps) { return body | lamps << 16; }
constexpr uint32_t kLampPolys = 24;
constexpr uint32_t kCarPolys[kOthcarLods] = {2352, 768, 192, 48, 12};
constexpr uint32_t kBigPolys[kOthcarLods] = {3072, 972, 300, 48, 12};

constexpr tagOthcarInfo PlayerRow(int kind, float pitch_min, float pitch_max) {
  return {kRivalLods[kind], 7000, 0.33f, 0, 3, 5, 3.0f, 0.01f, pitch_min, pitch_max, 0.0489f, 0.1745f,
          {Polys(kCarPolys[0], kLampPolys), Polys(kCarPolys[1], kLampPolys), Polys(kCarPolys[2], kLampPolys),
           Polys(kCarPolys[3], kLampPolys), Polys(0, 0)}};
}

// Traffic rows: display records, base revs, tyre radius, body type (the sound class: 1 the bus, 2
// the trucks, 0 the others), body layout, speed class and bounding radius; the rest is the
// traffic display's.
constexpr tagOthcarInfo TrafficRow(const OthcarLodRecord* lods, int32_t revs, float tyre, uint32_t type,
                                   uint32_t layout, uint32_t speed_class, float radius) {
  // Buses and trucks (layouts 0 to 2) carry more polygons than the cars, trucks with a trailer twice.
  const uint32_t* p = layout == 3 ? kCarPolys : kBigPolys;
  const uint32_t k = layout == 1 ? 2 : 1;
  return {lods, revs, tyre, type, layout, speed_class, radius, 0.01f, 0, 0, 0, 0,
          {Polys(p[0] * k, kLampPolys), Polys(p[1] * k, kLampPolys), Polys(p[2] * k, kLampPolys),
           Polys(p[3] * k, kLampPolys), Polys(p[4] * k, kLampPolys)}};
}

}  // namespace

const tagOthcarInfo car_model_othcar_table[kCarKinds] = {
    PlayerRow(0, -0.0227f, 0.0436f),  // 0
    PlayerRow(1, -0.0436f, 0.0524f),
    PlayerRow(2, -0.0209f, 0.0524f),
    PlayerRow(3, -0.0436f, 0.0524f),
    PlayerRow(4, -0.0349f, 0.0524f),
    PlayerRow(5, -0.0349f, 0.0524f),  // 5
    PlayerRow(6, -0.0297f, 0.0262f),
    PlayerRow(7, -0.0349f, 0.0262f),
    PlayerRow(8, -0.0349f, 0.0436f),
    PlayerRow(9, -0.0436f, 0.0524f),
    TrafficRow(kLods10, 5000, 0.33f, 0, 3, 3, 3.0f),  // 10 van
    TrafficRow(kLods11, 2800, 0.5f, 1, 0, 2, 7.0f),   // bus
    TrafficRow(kLods12, 4500, 0.35f, 0, 3, 3, 3.0f),  // pick-up
    TrafficRow(kLods13, 5500, 0.32f, 0, 3, 3, 3.0f),  // saloon
    TrafficRow(kLods14, 6000, 0.32f, 0, 3, 4, 3.5f),  // saloon
    TrafficRow(kLods15, 7000, 0.33f, 0, 3, 4, 3.5f),  // 15 sports car
    TrafficRow(kLods16, 5000, 0.38f, 0, 3, 3, 3.0f),  // off-road car
    TrafficRow(kLods17, 5000, 0.32f, 0, 3, 3, 3.0f),  // taxi
    TrafficRow(kLods18, 4500, 0.38f, 0, 3, 4, 3.5f),  // camper
    // Trailer bodies: long trucks with trailer and short trailer trucks.
    TrafficRow(kLods19, 2500, 0.5f, 2, 1, 0, 15.5f),
    TrafficRow(kLods20, 2600, 0.5f, 2, 2, 1, 5.5f),  // 20
    TrafficRow(kLods21, 2500, 0.5f, 2, 1, 0, 15.5f),
    TrafficRow(kLods22, 2600, 0.5f, 2, 2, 1, 5.5f),
    TrafficRow(kLods23, 2500, 0.5f, 2, 1, 0, 15.5f),
};

// ---------------------------------------------------------------------------------------------
// 4. Look-ups
// ---------------------------------------------------------------------------------------------

void SetCarSpecTbl(tagEVWORK_CAR* car) {
  const int kind = car->kind;
  if (kind < 0 || kind >= kPlCarKinds) {
    car->spec = nullptr;
    return;
  }
  const int8_t* table;
  if (CommRace_GetEntryNodes() > 1) {
    table = GetActualPerformanceMode() != 0 ? plcar_spec_tbl_common : plcar_spec_tbl_race;
  } else {
    table = GetSelAbility() == 1 ? plcar_spec_tbl_tuned : plcar_spec_tbl_common;
  }
  car->spec = &car_spec_source[table[kind]];
}

const tagOthcarInfo* GetOthcarInfoTable(long kind) {
  if (kind < 0 || kind >= kCarKinds) return nullptr;
  return &car_model_othcar_table[kind];
}

const CarModelOthcarBodyCmnLv1* GetOthcarBodyRecord(long kind) {
  const tagOthcarInfo* row = GetOthcarInfoTable(kind);
  if (!row || !row->lod_models) return nullptr;
  return static_cast<const CarModelOthcarBodyCmnLv1*>(row->lod_models[0].body);
}

const CarModelOthcarContCmn* GetOthcarTrailerRecord(long kind) {
  const tagOthcarInfo* row = GetOthcarInfoTable(kind);
  return row && row->lod_models ? static_cast<const CarModelOthcarContCmn*>(row->lod_models[1].trailer) : nullptr;
}

static int PedalIndex(long i) { return i < 0 ? 0 : i > 255 ? 255 : static_cast<int>(i); }

float GetBrekePressure(long i) { return brake_tbl.v[PedalIndex(i)]; }
float GetClutchPressure(long i) { return clutch_tbl.v[PedalIndex(i)]; }

const float* GetEngineTorqueTable(long i) {
  if (i < 0 || i > 1) return nullptr;
  return engine_tbl[i];
}
