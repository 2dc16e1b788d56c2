// The car specification and response tables: every parameter that differs by variant, the
// variant each car kind gets, the authored curves and the refusals of out-of-range numbers.
#include <gtest/gtest.h>

#include <cmath>

#include "car/car.h"
#include "car/car_coli.h"
#include "core/mode.h"
#include "link/link.h"
#include "link/testing.h"
#include "testsupport/link_race.h"

namespace {

// Pins the tuning numbers and table lookups for cars, so an accidental edit to a table fails a
// test. SpecOf puts a kind into a fresh car, lets SetCarSpecTbl choose its record, and VariantOf
// turns that record back into a column number. The choice also depends on three global settings:
// the selected ability, the number of linked entrants and the performance mode. Tests set only
// those they need and rely on the rest being at their defaults, which TearDown restores. The
// remaining tests read the pedal, torque, model and body tables directly.
class CarSpecTest : public testing::Test {
 protected:
  // gtest runs this after a failed assertion as well, so a test that stops early can't leak its
  // settings into the next one.
  void TearDown() override {
    SetSelAbility(0);
    testsupport::SetLinkedEntrantsForTest(1);
    SetActualPerformanceModeForTest(0);
  }
  // The record lies in the static table, so the pointer outlives the local car. The kind is
  // narrowed to int8_t, so arguments must stay within -128 to 127 or they would wrap to another
  // kind.
  static const CarSpecValue* SpecOf(int kind) {
    tagEVWORK_CAR car;
    CarInit(&car);
    car.kind = static_cast<int8_t>(kind);
    SetCarSpecTbl(&car);
    return car.spec;
  }
  // A record pointer is the address of its variant's entry in row 0, so subtracting the table's
  // start gives the variant: car_spec_source + 6 is variant 6. A null record gives -1.
  static int VariantOf(const CarSpecValue* spec) {
    return spec ? static_cast<int>(spec - car_spec_source) : -1;
  }
};

TEST_F(CarSpecTest, EveryVariedParameterHoldsItsValue) {
  // A double holds both the integer parameter and the float ones; casting a widened float back
  // loses nothing.
  struct Case {
    int param, variant;
    double value;
  } cases[] = {
      {7, 0, 0.7251f},
      {7, 3, 1.0f},
      {40, 0, 0.245f},
      {40, 1, 0.215f},
      {40, 2, 0.205f},
      {40, 4, 0.24f},
      {40, 5, 0.225f},
      {41, 0, 0.335f},
      {41, 1, 0.275f},
      {41, 2, 0.205f},
      {41, 3, 0.215f},
      {41, 4, 0.28f},
      {41, 5, 0.265f},
      {41, 6, 0.345f},
      {48, 0, 4.5f},
      {48, 2, 5.0f},
      {48, 6, 4.8f},
      {49, 0, 4.5f},
      {49, 2, 5.0f},
      {50, 0, 4.5f},
      {50, 2, 5.0f},
      {50, 6, 4.8f},
      {51, 0, 4.5f},
      {51, 2, 5.0f},
      {52, 0, 51838.4f},
      {52, 3, 61664.6f},
      {53, 0, 71490.8f},
      {53, 3, 61664.6f},
      {54, 0, 10.0f},
      {54, 2, 11.5f},
      {54, 6, 13.0f},
      {55, 0, 10.0f},
      {55, 2, 11.5f},
      {55, 6, 13.0f},
      {56, 0, 6},
      {56, 2, 5},
      {59, 0, 2.933f},
      {59, 2, 2.545f},
      {60, 0, 2.157f},
      {60, 2, 1.824f},
      {61, 0, 1.681f},
      {61, 2, 1.424f},
      {62, 0, 1.36f},
      {62, 2, 1.132f},
      {63, 0, 1.107f},
      {63, 2, 0.903f},
      {65, 0, 2.495f},
      {65, 2, 2.538f},
      {65, 6, 2.4375f},
      {65, 10, 2.811f},
      {78, 0, 1.0f},
      {78, 4, 1.05f},
      {78, 6, 1.1f},
      {110, 0, 1.0f},
      {110, 6, 0.0f},
      {112, 0, 0.5f},
      {112, 6, 0.1f},
      {113, 0, 0.5f},
      {113, 6, 0.0f},
      {114, 0, 1.0f},
      {114, 6, 0.95f},
      {122, 0, 0.6276f},
      {122, 10, 0.7077f},
      {124, 0, 1.25f},
      {124, 2, 1.33f},
      {124, 4, 1.6f},
      {124, 12, 1.45f},
      {125, 0, 1.25f},
      {125, 2, 1.3f},
      {125, 4, 1.5f},
      {125, 10, 1.475f},
      {125, 12, 1.383f},
      {125, 13, 1.4f},
      {126, 0, 1.25f},
      {126, 2, 1.28f},
      {126, 4, 1.4f},
      {126, 7, 1.2f},
      {126, 10, 1.35f},
      {126, 12, 1.317f},
      {127, 0, 1.25f},
      {127, 4, 1.3f},
      {127, 6, 1.18f},
      {127, 7, 1.14f},
      {127, 10, 1.225f},
      {128, 0, 1.25f},
      {128, 4, 1.15f},
      {128, 6, 1.1f},
      {128, 7, 1.0f},
      {128, 11, 1.2f},
      {129, 0, 1.25f},
      {129, 2, 1.0f},
      {129, 11, 1.1f},
  };
  for (const Case& c : cases) {
    // Each parameter is a row of kCarSpecVariants entries, so {40, 5} reads the sixth entry of row
    // 40.
    const CarSpecValue& v = car_spec_source[c.param * kCarSpecVariants + c.variant];
    // Parameter 56 is stored as an integer and must be read through i, not f.
    if (c.param == 56) {
      EXPECT_EQ(v.i, static_cast<int>(c.value)) << c.variant;
    } else {
      EXPECT_FLOAT_EQ(v.f, static_cast<float>(c.value)) << "P" << c.param << " v" << c.variant;
    }
  }
  // A few of the shared values, and the rear value of a pair 14 values after the front one.
  const CarSpecValue* s = &car_spec_source[3];
  // s sits in column 3 of row 0, so every lookup through it must stay in that column.
  EXPECT_FLOAT_EQ(CarSpec(s, 0), 1290.0f);
  EXPECT_FLOAT_EQ(CarSpec(s, 38), 0.3144f);
  EXPECT_FLOAT_EQ(CarSpec(s, 39), 0.3291f);
  EXPECT_FLOAT_EQ(CarSpec(s, 93), -2.2524f);
  EXPECT_FLOAT_EQ(CarSpec(s, 129), 1.0f);
  EXPECT_EQ(CarSpecInt(s, 56), 5);
}

TEST_F(CarSpecTest, TunedAbilityOnOneCabinetChoosesTheTunedVariant) {
  SetSelAbility(1);
  const CarSpecValue* s = SpecOf(5);
  EXPECT_EQ(VariantOf(s), 6);
  EXPECT_EQ(CarSpecInt(s, 56), 6);
  EXPECT_FLOAT_EQ(CarSpec(s, 78), 1.1f);
  EXPECT_FLOAT_EQ(CarSpec(s, 110), 0.0f);
  // The ability is read when the record is chosen, so SpecOf must build a new car after this
  // change. With it off, kind 5 moves from variant 6 to 13.
  SetSelAbility(0);
  EXPECT_EQ(VariantOf(SpecOf(5)), 13);
  EXPECT_EQ(VariantOf(SpecOf(1)), 12);
}

TEST_F(CarSpecTest, LinkedRaceChoosesRaceOrCommonByThePerformanceMode) {
  testsupport::SetLinkedEntrantsForTest(2);
  SetSelAbility(1);  // not read in a linked race
  for (int kind = 0; kind < kPlCarKinds; ++kind) {
    const CarSpecValue* s = SpecOf(kind);
    EXPECT_EQ(VariantOf(s), plcar_spec_tbl_race[kind]);
    // Parameter 7 is 0.7251 in variant 0 but 1.0 in variant 3, so a race entry that pointed at
    // variant 0 would fail here.
    EXPECT_FLOAT_EQ(CarSpec(s, 7), 1.0f) << kind;
  }
  // A negative mode must act like 0 and keep the race table, where kind 2 has variant 10; mode 1
  // moves the same kind to 12.
  SetActualPerformanceModeForTest(-3);  // reads as none
  EXPECT_EQ(VariantOf(SpecOf(2)), 10);
  SetActualPerformanceModeForTest(1);
  EXPECT_EQ(VariantOf(SpecOf(2)), 12);
  EXPECT_EQ(VariantOf(SpecOf(0)), 13);
}

TEST_F(CarSpecTest, KindsOutsideTheTablesGetNoRecord) {
  // Kinds 10 and 23 are valid traffic kinds with a model row, yet they have no specification
  // record.
  for (int kind : {-1, 10, 23, 100}) EXPECT_EQ(SpecOf(kind), nullptr) << kind;
  // The model table covers kinds 0 to 23, so -1 and 24 are the nearest misses on either side.
  for (long kind : {-1L, 24L, 1000L}) EXPECT_EQ(GetOthcarInfoTable(kind), nullptr) << kind;
  for (long curve : {-1L, 2L}) EXPECT_EQ(GetEngineTorqueTable(curve), nullptr) << curve;
}

TEST_F(CarSpecTest, PedalCurvesPassTheirPointsClampAndNeverFall) {
  EXPECT_EQ(GetBrekePressure(-5), GetBrekePressure(0));
  EXPECT_EQ(GetBrekePressure(300), GetBrekePressure(255));
  EXPECT_EQ(GetClutchPressure(-5), GetClutchPressure(0));
  EXPECT_EQ(GetClutchPressure(1000), 1.0f);
  const struct {
    long at;
    float value;
  } brake[] = {{0, 0}, {38, 0}, {39, 0.00043f}, {64, 0.0209f}, {128, 0.1321f},
               {192, 0.4162f}, {224, 0.772f}, {255, 1.0f}},
    clutch[] = {{0, 0}, {48, 0}, {49, 0.0016f}, {64, 0.0417f}, {96, 0.2765f},
                {128, 0.6625f}, {192, 0.9565f}, {228, 1.0f}, {255, 1.0f}};
  for (const auto& p : brake) EXPECT_FLOAT_EQ(GetBrekePressure(p.at), p.value) << p.at;
  for (const auto& p : clutch) EXPECT_FLOAT_EQ(GetClutchPressure(p.at), p.value) << p.at;
  // Equal neighbours are allowed because both curves have a dead zone at the start (brake to 38,
  // clutch to 48) and the clutch stays at 1.0 from 228.
  for (long i = 1; i < 256; ++i) {
    EXPECT_GE(GetBrekePressure(i), GetBrekePressure(i - 1)) << i;
    EXPECT_GE(GetClutchPressure(i), GetClutchPressure(i - 1)) << i;
  }
  EXPECT_GT(GetBrekePressure(40), 0.0f);
}

TEST_F(CarSpecTest, TorqueCurvesShareOneSmoothCurveWithItsPeakAt78) {
  const float* a = GetEngineTorqueTable(0);
  const float* m = GetEngineTorqueTable(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_FLOAT_EQ(a[0], 0.12732396f);
  EXPECT_FLOAT_EQ(a[1], 4.3f);
  EXPECT_FLOAT_EQ(m[1], 4.5f);
  // Two header floats come before the samples, so s[78] is a[80]. The curves differ in the second
  // header value, 4.3 against 4.5.
  const float* s = a + 2;
  EXPECT_FLOAT_EQ(s[0], 15.75f);
  EXPECT_FLOAT_EQ(s[78], 36.726f);
  EXPECT_FLOAT_EQ(s[120], 28.66f);
  // Sample 128 falls under two checks: it must be zero and also lower than sample 127, so the
  // curve stays above zero until 128.
  for (int i = 0; i < kTorqueSamples; ++i) {
    EXPECT_EQ(s[i], m[2 + i]) << i;
    EXPECT_LE(s[i], 36.726f) << i;
    if (i >= 128) {
      EXPECT_EQ(s[i], 0.0f) << i;
    }
    if (i > 0 && i <= 78) {
      EXPECT_GT(s[i], s[i - 1]) << i;
    }
    if (i > 78 && i <= 128) {
      EXPECT_LT(s[i], s[i - 1]) << i;
    }
  }
  // No kink: neighbouring steps differ far less than the steps themselves before the fall-off.
  for (int i = 2; i < 118; ++i) EXPECT_LT(std::fabs((s[i] - s[i - 1]) - (s[i - 1] - s[i - 2])), 0.05f);
}

TEST_F(CarSpecTest, CarModelTableNamesItsColumns) {
  for (long kind = 0; kind < kPlCarKinds; ++kind) {
    const tagOthcarInfo* row = GetOthcarInfoTable(kind);
    EXPECT_EQ(row->body_type, 0u);
    EXPECT_EQ(row->body_layout, 3u);
    EXPECT_EQ(row->speed_class, 5u);
    EXPECT_FLOAT_EQ(row->roll_scale, 0.0489f);
    EXPECT_FLOAT_EQ(row->roll_limit, 0.1745f);
  }
  EXPECT_FLOAT_EQ(GetOthcarInfoTable(0)->pitch_min, -0.0227f);
  EXPECT_FLOAT_EQ(GetOthcarInfoTable(6)->pitch_max, 0.0262f);
  // Kinds 10 and 17 share layout 3 with the player's cars but not their speed class 5, so the two
  // columns are checked separately.
  const struct {
    long kind;
    uint32_t layout, speed_class;
  } traffic[] = {{11, 0, 2}, {19, 1, 0}, {21, 1, 0}, {23, 1, 0}, {20, 2, 1}, {22, 2, 1},
                 {10, 3, 3}, {17, 3, 3}, {14, 3, 4}, {18, 3, 4}};
  for (const auto& t : traffic) {
    EXPECT_EQ(GetOthcarInfoTable(t.kind)->body_layout, t.layout) << t.kind;
    EXPECT_EQ(GetOthcarInfoTable(t.kind)->speed_class, t.speed_class) << t.kind;
  }
  for (long kind = 0; kind < kCarKinds; ++kind) {
    EXPECT_FLOAT_EQ(GetOthcarInfoTable(kind)->vib_amp, 0.01f);
  }
}

TEST_F(CarSpecTest, EveryKindHasWheelsInsideItsBoxAndOnlyTheLongTrucksATrailer) {
  for (long kind = 0; kind < kCarKinds; ++kind) {
    SCOPED_TRACE(kind);
    const tagOthcarInfo* row = GetOthcarInfoTable(kind);
    EXPECT_GE(row->base_revs, 2000);
    EXPECT_GT(row->tyre_radius, 0.2f);
    EXPECT_EQ(row->body_type, kind == 11 ? 1u : (kind >= 19 ? 2u : 0u));
    const CarModelOthcarBodyCmnLv1* body = GetOthcarBodyRecord(kind);
    ASSERT_NE(body, nullptr);
    const COLI_SHAPE_BOX& box = GetColiShape(kind)->box[0];
    // Front wheels towards the car's -z, rear wheels towards +z, within the body's box.
    for (int w = 0; w < 4; ++w) {
      const float* p = body->wheel[w].pos;
      // Compares two truth values: wheels 0 and 1 need a negative z, wheels 2 and 3 must not have
      // one.
      EXPECT_EQ(p[2] < 0.0f, w < 2) << w;
      EXPECT_LT(std::fabs(p[0]), box.right) << w;
      // The box measures front and back along the car's heading, which is -z, so z is negated
      // before comparing.
      EXPECT_LE(-p[2], box.front) << w;
      EXPECT_GE(-p[2], box.back) << w;
      // A wheel centre one tyre radius up puts the bottom of the tyre at height 0.
      EXPECT_EQ(p[1], row->tyre_radius) << w;
    }
    // Layout 1 alone decides this: kind 20 has body type 2 like kind 19, but layout 2 and so no
    // trailer record or second box.
    const bool trailer = row->body_layout == 1;
    EXPECT_EQ(GetOthcarTrailerRecord(kind) != nullptr, trailer);
    EXPECT_EQ(GetColiShape(kind)->count, trailer ? 2 : 1);
    if (trailer) {
      // The trailer's box, hung at the hitch facing back, starts behind the cab's.
      EXPECT_GT(GetOthcarTrailerRecord(kind)->hitch[2] + GetColiShape(kind)->box[1].back, -box.back);
    }
  }
  EXPECT_EQ(GetOthcarBodyRecord(-1), nullptr);
  EXPECT_EQ(GetOthcarTrailerRecord(24), nullptr);
}

}  // namespace
