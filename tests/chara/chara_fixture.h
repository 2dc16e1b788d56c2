// A data root of the test's own, the handle heap and the file loader, for the character tables and
// the motion-file slots; and what the loaders print.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chara/chara.h"
#include "core/clock.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "platform/kit/adxf.h"
#include "render/xmtset.h"
#include "sprite/sprite.h"
#include "testsupport/chara_writer.h"
#include "testsupport/sound_boot.h"
#include "testsupport/temp_dir.h"

namespace charatest {

// A copy of `bytes` in a block of exactly that size, so a read past the end is caught.
struct ExactBlock {
  explicit ExactBlock(const std::vector<uint8_t>& bytes, size_t n = SIZE_MAX)
      : size(n == SIZE_MAX ? bytes.size() : n), data(new uint8_t[size ? size : 1]) {
    std::memcpy(data.get(), bytes.data(), size);
  }
  char* chars() { return reinterpret_cast<char*>(data.get()); }
  const ST_MotionData* header(size_t n) { return reinterpret_cast<const ST_MotionData*>(data.get() + 24 * n); }
  const ST_BoneData* set(size_t n) { return reinterpret_cast<const ST_BoneData*>(data.get() + 16 * n); }
  size_t size;
  std::unique_ptr<uint8_t[]> data;
};

inline uint32_t UsedBlocks(hmmHeapType type) {
  uint32_t count = 0, used = 0;
  hmmMasterRecord* r = hmmGetMasterRecords(type, &count);
  for (uint32_t i = 0; i < count; ++i) used += (r[i].end_flags & HMM_FLAG_USED) != 0;
  return used;
}

class CharaFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::StartLoader(dir_.path());
    FileLoadSetNoTimeLimitBgFlag(1);
    FileLoadRequestCancelAll();
    InitXmtset();  // no model set waiting: the motion server gets its turn
    init_sprite();
    InitModeControl();
    for (MainMode m : {MODE_SYSTEM, MODE_ADVERTISE, MODE_GAME})
      saved_[m] = SetModeTableForTest(m, MODE_TBL{nullptr, nullptr, nullptr, "TEST"});
    InitMotionSystem();
    MakeRobDataTable2();
  }
  void TearDown() override {
    FileLoadRequestCancelAll();
    FreeMotionDataAll();
    finish_sprite();
    for (auto& m : saved_) SetModeTableForTest(m.first, m.second);
    InitModeControl();
    FileLoadSetNoTimeLimitBgFlag(0);
    EXPECT_EQ(kitfs::OpenHandleCount(), 0);
    testsupport::StopLoader();
  }
  void Write(const std::string& rel, const std::vector<uint8_t>& bytes) { dir_.Write(rel, bytes); }
  void EnterMode(MainMode m) {
    RequestMode(m);
    ModeControl();
    ASSERT_EQ(GetCurrentMode(), m);
  }
  void Frame() {
    SetFrameStartCpuTime();
    FileLoad_Ctrl(nullptr);
  }
  // Frames until no motion slot has work; false after `limit` frames.
  bool RunMotionLoads(int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
      if (ReadMotionDataRequestIsDoneAll()) return true;
      Frame();
    }
    return ReadMotionDataRequestIsDoneAll() != 0;
  }
  // What `f` prints.
  template <typename F>
  static std::string Printed(F f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }

  testsupport::TempDir dir_;
  std::map<MainMode, MODE_TBL> saved_;
};

}  // namespace charatest
