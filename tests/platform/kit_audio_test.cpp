// The audio kit in synchronous mode, read through its play log and statuses.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "tests/platform/kit_audio_fixture.h"

namespace {

using testsupport::SoundPack;
using testsupport::ToneWave;

// Drives the kit a service at a time and checks what each call does to player status, and at which
// tick. The tests build sound packs in memory, load them as cue sheets, start cues on players,
// then advance the kit and compare statuses, log entries and message lines with exact values. Play
// and stop requests reach the log at the next service, so a test records the tick after that
// service and counts from it. The message list is shared by the whole kit, so tests that count
// lines clear it or check it before they cause more.
constexpr uint16_t kOneShot = 1, kLoop = 2, kEngine = 3;

// A 0.5 s one-shot, a looping cue and an interactive cue.
SoundPack ThreeCues() {
  SoundPack p;
  p.AddCue(kOneShot, csb::kOneShot, ToneWave(440, 0.5));
  p.AddCue(kLoop, csb::kLoop, ToneWave(330, 0.1, 0.5, 24000));
  // The returned reference lets the curves be set on the cue already inside the pack. Both run
  // over control values 0 to 1000: gain rises from 0.2 to 1 and pitch from 0 to 3000.
  auto& engine = p.AddCue(kEngine, csb::kInteractive, ToneWave(220, 0.1, 0.5, 22050));
  engine.layers[0].gain_curve = {{0, 0.2f}, {1000, 1}};
  engine.layers[0].pitch_curve = {{0, 0}, {1000, 3000}};
  return p;
}

// The one-shot lasts 0.5 s and ends 30 ticks after its start, so a tick is 1/60 s. The checks at
// 28, 29 and 30 ticks pin the end to a single tick.
TEST_F(KitAudio, LoadedPackOutlivesItsBlockAndCuesEndOnKnownTicks) {
  CriAuCueSheet sheet = Load(testsupport::WriteSoundPack(ThreeCues()));
  ASSERT_EQ(criAuCueSheet_GetLoadStatus(sheet), CRIAUCUESHEET_STATUS_COMPLETE);
  CriAuPlayer shot = criAuPly_Create(nullptr);
  CriAuPlayer loop = criAuPly_Create(nullptr);
  CriAuPlayer engine = criAuPly_Create(nullptr);
  EXPECT_EQ(criAuPly_GetStatus(shot), CRIAUPLY_STATUS_STOP);

  criAuPly_PlayCue(shot, sheet, kOneShot);
  criAuPly_PlayCue(loop, sheet, kLoop);
  // Set before the cue is played, so the control entry must carry the same tick as the start.
  criAuPly_SetControlIcs(engine, 500);
  criAuPly_PlayCue(engine, sheet, kEngine);
  EXPECT_EQ(criAuPly_GetStatus(shot), CRIAUPLY_STATUS_PREP);
  // This service turns the three requests into playing voices. Until it runs they stay in PREP,
  // and the tick read after it is the zero point for the counts below.
  criAu_ExecuteMain();
  const int64_t start = kitau::Tick();
  for (CriAuPlayer p : {shot, loop, engine}) EXPECT_EQ(criAuPly_GetStatus(p), CRIAUPLY_STATUS_PLAYING);
  // The size is asserted first because indexing an empty log would be undefined.
  ASSERT_EQ(LogOf(shot, kitau::Op::kStart).size(), 1u);
  EXPECT_EQ(LogOf(shot, kitau::Op::kStart)[0].tick, start);
  EXPECT_EQ(LogOf(engine, kitau::Op::kControl)[0].tick, start);

  Run(28);
  EXPECT_EQ(criAuPly_GetStatus(shot), CRIAUPLY_STATUS_PLAYING);
  // Called at start + 28 but logged by the following service, hence start + 29.
  criAuPly_SetPitch(engine, -600);
  Run(1);
  EXPECT_EQ(LogOf(engine, kitau::Op::kPitch)[0].tick, start + 29);
  EXPECT_EQ(criAuPly_GetStatus(shot), CRIAUPLY_STATUS_PLAYING);
  Run(1);
  EXPECT_EQ(criAuPly_GetStatus(shot), CRIAUPLY_STATUS_PLAYEND);
  ASSERT_EQ(LogOf(shot, kitau::Op::kEnd).size(), 1u);
  EXPECT_EQ(LogOf(shot, kitau::Op::kEnd)[0].tick, start + 30);

  Run(100);
  EXPECT_EQ(criAuPly_GetStatus(loop), CRIAUPLY_STATUS_PLAYING);
  EXPECT_EQ(criAuPly_GetStatus(engine), CRIAUPLY_STATUS_PLAYING);
  criAuPly_Stop(loop);
  // The status changes at the call itself, while the log entry waits for the next service.
  EXPECT_EQ(criAuPly_GetStatus(loop), CRIAUPLY_STATUS_STOP);
  Run(1);
  EXPECT_EQ(criAuPly_GetStatus(loop), CRIAUPLY_STATUS_STOP);
  ASSERT_EQ(LogOf(loop, kitau::Op::kStop).size(), 1u);
  EXPECT_EQ(LogOf(loop, kitau::Op::kStop)[0].tick, kitau::Tick());

  // A second PlayCue restarts the one-shot from its beginning.
  criAuPly_PlayCue(shot, sheet, kOneShot);
  Run(1);
  const int64_t again = kitau::Tick();
  Run(30);
  // The log still holds the first end, so the second is read from the back.
  EXPECT_EQ(LogOf(shot, kitau::Op::kEnd).back().tick, again + 30);
  EXPECT_TRUE(kitau::Messages().empty());
  // The engine cue is still playing here, which is what makes the status after the destroy worth
  // checking.
  criAuCueSheet_Destroy(sheet);
  EXPECT_EQ(criAuPly_GetStatus(engine), CRIAUPLY_STATUS_STOP) << "a destroyed sheet stops its players";
}

TEST_F(KitAudio, FortyThreePlayersPlayAtOnce) {
  CriAuCueSheet sheet = Load(testsupport::WriteSoundPack(ThreeCues()));
  std::vector<CriAuPlayer> effects, channels;
  for (int i = 0; i < 32; ++i) effects.push_back(criAuPly_Create(nullptr));
  for (int i = 0; i < 11; ++i) channels.push_back(criAuPly_Create(nullptr));
  for (CriAuPlayer p : effects) {
    ASSERT_NE(p, nullptr);
    criAuPly_SetVolume(p, 0.02f);
    criAuPly_PlayCue(p, sheet, kOneShot);
  }
  for (CriAuPlayer p : channels) {
    ASSERT_NE(p, nullptr);
    criAuPly_SetControlIcs(p, 700);
    criAuPly_PlayCue(p, sheet, kEngine);
  }
  Run(1);
  const int64_t start = kitau::Tick();
  for (CriAuPlayer p : effects) EXPECT_EQ(criAuPly_GetStatus(p), CRIAUPLY_STATUS_PLAYING);
  for (CriAuPlayer p : channels) EXPECT_EQ(criAuPly_GetStatus(p), CRIAUPLY_STATUS_PLAYING);
  Run(30);
  // Each of the 32 one-shots must end on the same tick, so the number of voices does not shift the
  // timing. at(0) throws on an empty log, where plain indexing would be undefined.
  for (CriAuPlayer p : effects) EXPECT_EQ(LogOf(p, kitau::Op::kEnd).at(0).tick, start + 30);
  for (CriAuPlayer p : channels) EXPECT_EQ(criAuPly_GetStatus(p), CRIAUPLY_STATUS_PLAYING);
  for (CriAuPlayer p : channels) criAuPly_Destroy(p);
  for (CriAuPlayer p : effects) criAuPly_Destroy(p);
  criAuCueSheet_Destroy(sheet);
}

// Statuses by tick of a fixed script: a one-shot, a loop stopped after 40 ticks, a missing cue.
std::vector<std::vector<int>> ScriptStatuses(CriAuCueSheet sheet) {
  CriAuPlayer a = criAuPly_Create(nullptr), b = criAuPly_Create(nullptr), c = criAuPly_Create(nullptr);
  criAuPly_PlayCue(a, sheet, kOneShot);
  criAuPly_PlayCue(b, sheet, kLoop);
  criAuPly_PlayCue(c, sheet, 0x77);
  std::vector<std::vector<int>> seen;
  for (int t = 0; t < 60; ++t) {
    // The stop comes before this pass's service, so row 40 is the first to show STOP and row 39
    // still shows PLAYING.
    if (t == 40) criAuPly_Stop(b);
    criAu_ExecuteMain();
    // Row t holds the statuses after t + 1 services. The one-shot starts in row 0 and lasts 30
    // ticks, so it reaches PLAYEND in row 30.
    seen.push_back({criAuPly_GetStatus(a), criAuPly_GetStatus(b), criAuPly_GetStatus(c)});
  }
  return seen;
}

TEST_F(KitAudio, WithoutADeviceTheKitSaysSoOnceAndKeepsTheSameTicks) {
  const std::vector<uint8_t> pack = testsupport::WriteSoundPack(ThreeCues());
  CriAuCueSheet sheet = Load(pack);
  const auto with_device = ScriptStatuses(sheet);
  EXPECT_TRUE(kitau::OutputOpen());
  Stop();

  kitau::FailDevice(true);
  Start("null");
  EXPECT_FALSE(kitau::OutputOpen());
  // Counted before the script runs again, because its missing cue 0x77 would add a line of its
  // own.
  ASSERT_EQ(kitau::Messages().size(), 1u);
  EXPECT_NE(kitau::Messages()[0].find("running silent"), std::string::npos);
  sheet = Load(pack);
  // Once the two runs are equal, the fixed rows checked below hold for both, with and without a
  // device.
  EXPECT_EQ(ScriptStatuses(sheet), with_device);
  EXPECT_EQ(with_device[29][0], CRIAUPLY_STATUS_PLAYING);
  EXPECT_EQ(with_device[30][0], CRIAUPLY_STATUS_PLAYEND);
  EXPECT_EQ(with_device[39][1], CRIAUPLY_STATUS_PLAYING);
  EXPECT_EQ(with_device[40][1], CRIAUPLY_STATUS_STOP);
  EXPECT_EQ(with_device[0][2], CRIAUPLY_STATUS_PLAYEND);
}

TEST_F(KitAudio, AMissingCueEndsAtOnceWithOneLinePerSheetAndCue) {
  CriAuCueSheet sheet = Load(testsupport::WriteSoundPack(ThreeCues()));
  CriAuPlayer p = criAuPly_Create(nullptr);
  for (int i = 0; i < 3; ++i) {
    criAuPly_PlayCue(p, sheet, 0x7A);
    Run(1);
    EXPECT_EQ(criAuPly_GetStatus(p), CRIAUPLY_STATUS_PLAYEND);
  }
  criAuPly_PlayCue(p, sheet, 0x7B);
  Run(1);
  // Three plays of 0x7A give one line and 0x7B gives another, so four plays leave two.
  ASSERT_EQ(kitau::Messages().size(), 2u);
  EXPECT_NE(kitau::Messages()[0].find("cue 0x7A"), std::string::npos);

  // A sheet still loading has no cues yet.
  CriAuCueSheet loading = criAuCueSheet_Create(nullptr);
  criAuPly_PlayCue(p, loading, kOneShot);
  Run(1);
  EXPECT_EQ(criAuPly_GetStatus(p), CRIAUPLY_STATUS_PLAYEND);
}

TEST_F(KitAudio, StartUpFaultsAndAFullHeap) {
  // The fixture has already started the kit, so it is stopped before heap creation and start-up
  // are made to fail.
  Stop();
  kitau::FailHeapCreate(true);
  std::vector<uint8_t> block(1 << 20);
  EXPECT_EQ(criHeap_Create(block.data(), static_cast<int32_t>(block.size())), nullptr);
  kitau::FailHeapCreate(false);
  EXPECT_EQ(criHeap_Create(block.data(), 16), nullptr);

  kitau::FailInitialize(7);
  CriHeap heap = criHeap_Create(block.data(), static_cast<int32_t>(block.size()));
  const CriAuInitParamKestravon param{heap, 0, 56, 590000, {0, 0}};
  criAu_SetupInitializeParameter_KESTRAVON(&param);
  // The injected code must come back unchanged from the initialise call.
  EXPECT_EQ(criAu_Initialize(), 7);
  EXPECT_EQ(criAuPly_Create(nullptr), nullptr) << "no players from a kit that did not start";
  // Cleared before Start below, which has to initialise the kit successfully.
  kitau::FailInitialize(0);
  criHeap_Destroy(heap);

  // A pack larger than the heap fails its load with a line; a small one then still loads.
  Start("wave:" + dir_.File("small.wav"), 256 << 10);
  SoundPack big;
  // Three seconds of tone must overflow the 256 KiB heap. The pack loaded afterwards holds 0.5 +
  // 0.1 + 0.1 = 0.7 s in all and fits.
  big.AddCue(1, csb::kOneShot, ToneWave(440, 3.0));
  CriAuCueSheet sheet = Load(testsupport::WriteSoundPack(big));
  EXPECT_EQ(criAuCueSheet_GetLoadStatus(sheet), CRIAUCUESHEET_STATUS_ERROR);
  ASSERT_EQ(kitau::Messages().size(), 1u);
  EXPECT_NE(kitau::Messages()[0].find("do not fit"), std::string::npos);
  criAuCueSheet_Destroy(sheet);
  sheet = Load(testsupport::WriteSoundPack(ThreeCues()));
  EXPECT_EQ(criAuCueSheet_GetLoadStatus(sheet), CRIAUCUESHEET_STATUS_COMPLETE);
}

TEST_F(KitAudio, BrokenPacksFailWithOneLineAndLeaveLoadedOnesPlaying) {
  using F = testsupport::SoundPackFault;
  // Each fault is paired with a fragment its message must contain. Two faults may share one, as a
  // cue table past the end and a cue count too large both name the cue table.
  const struct {
    F fault;
    const char* says;
  } cases[] = {
      {F::kBadMagic, "magic"},           {F::kOtherVersion, "version"},
      {F::kBadCrc, "CRC"},               {F::kTruncated, "size"},
      {F::kCueTablePastEnd, "cue table"}, {F::kWaveDataPastEnd, "wave 0 data"},
      {F::kOverlap, "overlaps"},         {F::kRateZero, "sample rate 0"},
      {F::kCueCountBeyond, "cue table"}, {F::kWaveCountBeyond, "wave table"},
      {F::kLayerWaveIndex, "names wave"}, {F::kCurveUnordered, "curve"},
  };
  CriAuCueSheet good = Load(testsupport::WriteSoundPack(ThreeCues()));
  CriAuPlayer loop = criAuPly_Create(nullptr);
  criAuPly_PlayCue(loop, good, kLoop);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    // Cleared for each fault, so the single line counted below belongs to this pack.
    kitau::ClearMessages();
    // Exactly the pack's bytes in a block of their own, so a read past it is caught.
    CriAuCueSheet bad = Load(testsupport::WriteBrokenSoundPack(ThreeCues(), c.fault));
    EXPECT_EQ(criAuCueSheet_GetLoadStatus(bad), CRIAUCUESHEET_STATUS_ERROR);
    ASSERT_EQ(kitau::Messages().size(), 1u);
    EXPECT_NE(kitau::Messages()[0].find(c.says), std::string::npos) << kitau::Messages()[0];
    criAuCueSheet_Destroy(bad);
    EXPECT_EQ(criAuPly_GetStatus(loop), CRIAUPLY_STATUS_PLAYING);
  }
  CriAuPlayer shot = criAuPly_Create(nullptr);
  criAuPly_PlayCue(shot, good, kOneShot);
  Run(1);
  EXPECT_EQ(criAuPly_GetStatus(shot), CRIAUPLY_STATUS_PLAYING);
  // A playing loop adds no further entries, so the newest one is the one-shot's start.
  EXPECT_EQ(kitau::PlayLog().back().op, kitau::Op::kStart);
}

// A pitch curve may add no more than the mixer can step: a pack whose curve goes further is
// refused with its line; one at the bound plays at the highest rate and pitch.
TEST_F(KitAudio, PitchCurvesBeyondTheMixersStepAreRefused) {
  const auto engine_pack = [](float top, uint32_t rate) {
    SoundPack p;
    auto& cue = p.AddCue(kEngine, csb::kInteractive, ToneWave(220, 0.1, 0.5, rate));
    // Both ends lie at the same distance from zero, so an excessive top already fails at point 0,
    // the point the message must name.
    cue.layers[0].pitch_curve = {{0, -top}, {1000, top}};
    return testsupport::WriteSoundPack(p);
  };
  for (float top : {60001.0f, 3.1e6f, 1e30f}) {
    SCOPED_TRACE(top);
    kitau::ClearMessages();
    CriAuCueSheet bad = Load(engine_pack(top, 48000));
    EXPECT_EQ(criAuCueSheet_GetLoadStatus(bad), CRIAUCUESHEET_STATUS_ERROR);
    ASSERT_EQ(kitau::Messages().size(), 1u);
    EXPECT_NE(kitau::Messages()[0].find("layer 0 pitch curve point 0 is out of range"), std::string::npos)
        << kitau::Messages()[0];
    criAuCueSheet_Destroy(bad);
  }
  CriAuCueSheet sheet = Load(engine_pack(csb::kMaxCurvePitch, csb::kMaxRate));
  ASSERT_EQ(criAuCueSheet_GetLoadStatus(sheet), CRIAUCUESHEET_STATUS_COMPLETE);
  CriAuPlayer p = criAuPly_Create(nullptr);
  for (int32_t control : {1000, 0}) {
    criAuPly_SetControlIcs(p, control);
    // The player's pitch has the same sign as the curve's at that control: +24000 with the top at
    // 1000, -24000 with the bottom at 0. The two add up to the extremes in both directions.
    criAuPly_SetPitch(p, control ? 24000 : -24000);
    criAuPly_PlayCue(p, sheet, kEngine);
    Run(5);
    EXPECT_EQ(criAuPly_GetStatus(p), CRIAUPLY_STATUS_PLAYING);
    criAuPly_Stop(p);
    Run(1);
  }
  criAuPly_Destroy(p);
  criAuCueSheet_Destroy(sheet);
}

TEST(KitAudioPan, ConstantPowerLevels) {
  const struct {
    float pan, left, right;
  } cases[] = {{-1, 1, 0}, {1, 0, 1}, {0, 0.70710678f, 0.70710678f}, {-5, 1, 0}, {0.5f, 0.38268343f, 0.92387953f}};
  for (const auto& c : cases) {
    float levels[2];
    criAu_Calculate2DPanpot(c.pan, levels);
    EXPECT_NEAR(levels[0], c.left, 1e-6) << c.pan;
    EXPECT_NEAR(levels[1], c.right, 1e-6) << c.pan;
  }
}

TEST_F(KitAudio, EffectParametersAreRecorded) {
  const int32_t seven = 7;
  const float gain = 1.2f;
  criAu_SetEffectParameter_KESTRAVON(10, 2, &seven);
  criAu_SetEffectParameter_KESTRAVON(10, 8, &gain);
  EXPECT_EQ(kitau::EffectParameter(10, 2), 7u);
  uint32_t bits;
  // Values are recorded as raw 32-bit words: the integer 7 reads back as 7, but 1.2f reads back as
  // its bit pattern, 0x3F99999A. A parameter that was not set reads as 0.
  std::memcpy(&bits, &gain, 4);
  EXPECT_EQ(kitau::EffectParameter(10, 8), bits);
  EXPECT_EQ(kitau::EffectParameter(10, 15), 0u);
}

}  // namespace

namespace {

TEST_F(KitAudio, TheNineSamplePacksLoadTheSameEveryRunWithATonePerCue) {
  // Declared outside the pack loop, so a tone must be unique across all packs, not just within its
  // own.
  std::set<double> tones;
  for (int pack = 0; pack < testsupport::kSamplePacks; ++pack) {
    SCOPED_TRACE(testsupport::SamplePackFile(pack));
    const std::vector<uint8_t> bytes = testsupport::WriteSamplePack(pack);
    EXPECT_EQ(bytes, testsupport::WriteSamplePack(pack));
    CriAuCueSheet sheet = Load(bytes);
    ASSERT_EQ(criAuCueSheet_GetLoadStatus(sheet), CRIAUCUESHEET_STATUS_COMPLETE);
    CriAuPlayer p = criAuPly_Create(nullptr);
    // The last cue number is inclusive. One player takes every cue in turn without a stop, so each
    // play replaces the cue before it.
    for (int cue = 0; cue <= testsupport::SamplePackLastCue(pack); ++cue) {
      EXPECT_TRUE(tones.insert(testsupport::SampleCueFrequency(pack, cue)).second);
      criAuPly_PlayCue(p, sheet, cue);
      Run(1);
      EXPECT_EQ(criAuPly_GetStatus(p), CRIAUPLY_STATUS_PLAYING) << cue;
    }
    criAuPly_Destroy(p);
  }
  // A missing cue would have left a line, so an empty list also shows that each number up to the
  // last exists.
  EXPECT_TRUE(kitau::Messages().empty());
  EXPECT_EQ(testsupport::SampleCueKind(1, 0x7A), csb::kLoop);
  EXPECT_EQ(testsupport::SampleCueKind(1, 0xAC), csb::kInteractive);
  EXPECT_EQ(testsupport::SampleCueKind(2, 1), csb::kInteractive);
  EXPECT_EQ(testsupport::SampleCueKind(1, 0x10), csb::kOneShot);
  EXPECT_EQ(testsupport::SampleCueFrequency(2, 2), 0.0);
}

}  // namespace
