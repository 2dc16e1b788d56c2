// A running audio kit over a heap of its own, in synchronous mode, for the kit's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/adxf.h"
#include "platform/kit/cri_audio.h"
#include "platform/kit/csb_format.h"
#include "testsupport/sound_pack_writer.h"
#include "testsupport/temp_dir.h"

class KitAudio : public ::testing::Test {
 protected:
  // Every kit test plays into a wave file of its own (unread unless the test reads it): OpenAL
  // Soft keeps the first output a process chooses, and the wave output serves every test.
  void SetUp() override { Start("wave:" + dir_.File("out.wav")); }
  void TearDown() override {
    Stop();
    kitau::ResetFaults();
    kitau::ClearPlayLog();
    kitau::ClearMessages();
    kitfs::SetSyncMode(false);
    unsetenv("RACER_AUDIO");
  }

  void Start(const std::string& audio, int32_t heap_bytes = 8 << 20) {
    setenv("RACER_AUDIO", audio.c_str(), 1);
    kitfs::SetSyncMode(true);
    kitau::ClearPlayLog();
    kitau::ClearMessages();
    block_.reset(new uint8_t[heap_bytes]);
    criHeap_Initialize();
    heap_ = criHeap_Create(block_.get(), heap_bytes);
    ASSERT_NE(heap_, nullptr);
    const CriAuInitParamKestravon param{heap_, 0, 56, 590000, {0, 0}};
    criAu_SetupInitializeParameter_KESTRAVON(&param);
    ASSERT_EQ(criAu_Initialize(), 0);
  }
  void Stop() {
    criAu_Finalize();
    if (heap_) {
      EXPECT_EQ(kitau::HeapUsed(heap_), 0) << "the kit left blocks in its heap";
    }
    criHeap_Destroy(heap_);
    heap_ = nullptr;
    block_.reset();
  }

  // Loads a pack from a block that is freed the moment the load status reads complete.
  CriAuCueSheet Load(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    CriAuCueSheet sheet = criAuCueSheet_Create(nullptr);
    criAuCueSheet_StartLoadMemory(sheet, copy.get(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(criAuCueSheet_GetLoadStatus(sheet), CRIAUCUESHEET_STATUS_LOADING);
    for (int i = 0; i < 3 && criAuCueSheet_GetLoadStatus(sheet) == CRIAUCUESHEET_STATUS_LOADING; ++i)
      criAu_ExecuteMain();
    return sheet;
  }

  void Run(int ticks) {
    for (int i = 0; i < ticks; ++i) criAu_ExecuteMain();
  }

  std::vector<kitau::LogEntry> LogOf(CriAuPlayer p, kitau::Op op) const {
    std::vector<kitau::LogEntry> out;
    for (const kitau::LogEntry& e : kitau::PlayLog())
      if (e.player == kitau::PlayerNumber(p) && e.op == op) out.push_back(e);
    return out;
  }

  testsupport::TempDir dir_;
  std::unique_ptr<uint8_t[]> block_;
  CriHeap heap_ = nullptr;
};
