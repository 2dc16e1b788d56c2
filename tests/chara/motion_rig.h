// A player over a writer-made skeleton and motion files placed straight into the motion-file
// slots, and the matrix arithmetic the tests check poses with (row vectors, as the matrix stack).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chara/chara.h"
#include "chara/rob_motion.h"
#include "core/clock.h"
#include "core/memory.h"
#include "render/dx_matrix.h"
#include "testsupport/chara_writer.h"
#include "tests/chara/chara_fixture.h"

namespace charatest {

// ---- matrices the test computes on its own ---------------------------------------------------

struct M4 {
  float m[4][4];
};

inline M4 Unit() {
  M4 r{};
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
  return r;
}

inline M4 operator*(const M4& a, const M4& b) {
  M4 r{};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 4; ++j) r.m[i][k] += a.m[i][j] * b.m[j][k];
  return r;
}

inline M4 Translation(float x, float y, float z) {
  M4 r = Unit();
  r.m[3][0] = x, r.m[3][1] = y, r.m[3][2] = z;
  return r;
}

inline M4 Scaling(float x, float y, float z) {
  M4 r = Unit();
  r.m[0][0] = x, r.m[1][1] = y, r.m[2][2] = z;
  return r;
}

inline M4 RotX(float a) {
  M4 r = Unit();
  r.m[1][1] = std::cos(a), r.m[1][2] = std::sin(a), r.m[2][1] = -std::sin(a), r.m[2][2] = std::cos(a);
  return r;
}

inline M4 RotY(float a) {
  M4 r = Unit();
  r.m[0][0] = std::cos(a), r.m[0][2] = -std::sin(a), r.m[2][0] = std::sin(a), r.m[2][2] = std::cos(a);
  return r;
}

inline M4 RotZ(float a) {
  M4 r = Unit();
  r.m[0][0] = std::cos(a), r.m[0][1] = std::sin(a), r.m[1][0] = -std::sin(a), r.m[1][1] = std::cos(a);
  return r;
}

// Turned about Z by z, then Y by y, then X by x (a point turns about X first).
inline M4 RotZYX(float x, float y, float z) { return RotX(x) * RotY(y) * RotZ(z); }

inline M4 FromD3D(const _D3DMATRIX& d) {
  M4 r;
  std::memcpy(r.m, d.m, sizeof r.m);
  return r;
}

inline _D3DMATRIX ToD3D(const M4& a) {
  _D3DMATRIX d;
  std::memcpy(d.m, a.m, sizeof a.m);
  return d;
}

inline ::testing::AssertionResult Near(const M4& want, const _D3DMATRIX& got, float tol = 1e-5f) {
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k)
      if (!(std::fabs(want.m[i][k] - got.m[i][k]) <= tol))
        return ::testing::AssertionFailure()
               << "element " << i + 1 << k + 1 << ": want " << want.m[i][k] << ", got " << got.m[i][k];
  return ::testing::AssertionSuccess();
}

inline bool AllFinite(const _D3DMATRIX& d) {
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k)
      if (!std::isfinite(d.m[i][k])) return false;
  return true;
}

// The value the motion library reads back for a constant key written with `v`.
inline float Packed(float v) { return fw2fl(static_cast<short>(testsupport::ToHalf(v))); }

// ---- a player over writer-made files ---------------------------------------------------------

class MotionRig : public ::testing::Test {
 protected:
  void SetUp() override {
    hmmInit();
    mxInitMatrix();
    time_ctrl_work.ratio = 1.0f;
  }
  void TearDown() override {
    player_.UnsetBone();
    for (int f : placed_) {
      mot_data[f] = nullptr;
      mot_data_size[f] = 0;
    }
    time_ctrl_work.ratio = 1.0f;
  }
  // Binds set `kind` of a bone file made of `sets` to the player.
  int32_t Bind(const std::vector<testsupport::BoneSetSpec>& sets, size_t kind = 0) {
    bones_ = std::make_unique<ExactBlock>(testsupport::BoneFile(sets));
    return player_.SetBone(bones_->set(kind), bones_->chars(), bones_->size);
  }
  // Places a motion file in slot `file`, as if it had been loaded.
  void Place(int file, const std::vector<testsupport::MotionSpec>& motions) {
    files_.push_back(std::make_unique<ExactBlock>(testsupport::MotionFile(motions)));
    Place(file, files_.back().get());
  }
  void Place(int file, ExactBlock* block) {
    mot_data[file] = block->chars();
    mot_data_size[file] = uint32_t(block->size);
    placed_.push_back(file);
  }
  KinematicChain& Bone(int i) { return player_.get_zr4mwork()->chain[i]; }
  // One tick, checked to leave the matrix stack where it was.
  void Tick() {
    const int depth = info_stack.depth;
    player_.Calc();
    ASSERT_EQ(info_stack.depth, depth);
  }

  std::unique_ptr<ExactBlock> bones_;
  std::vector<std::unique_ptr<ExactBlock>> files_;
  std::vector<int> placed_;
  RobMotion player_;
};

inline uint32_t MotionId(int file, int number) { return uint32_t(file) << 16 | uint32_t(number); }

}  // namespace charatest
