// The sound system over the audio kit, a frame at a time: the nine packs through the file loader,
// the effect queue and the channels as the sound task serves them, read through the kit's play
// log (synchronous mode, the null output).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "pending/pending_test.h"
#include "platform/kit/adxf.h"
#include "platform/kit/cri_audio.h"
#include "render/xmtset.h"
#include "sprite/sprite.h"
#include "sound/sound.h"
#include "testsupport/sound_boot.h"
#include "testsupport/sound_pack_writer.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr EvFuncID kEvSound = 29;

uint8_t g_pause = 0;
uint8_t TestPause() { return g_pause; }

// Fills the handler places of a mode row, so that ModeControl can switch modes without running any
// game code.
void NoMode() {}

// SetUp readies the loader, events and modes but does not call InitSound, because some tests first
// remove a pack or arrange a fault. Boot takes the ordinary path through packs and InitSound, and
// Open then starts the sound task.
class SoundTask : public testing::Test {
 protected:
  void SetUp() override {
    setenv("RACER_AUDIO", "null", 1);
    testsupport::StartLoader(dir_.path());
    InitModeControl();
    InitEventControl();
    FileLoadRequestCancelAll();
    // The loader serves the model, sprite and animation sets too: none asked for.
    InitXmtset();
    init_sprite();
    kitau::ClearPlayLog();
    kitau::ClearMessages();
    sound::ClearRecords();
    pending::ResetForTest();
    g_pause = 0;
  }
  void TearDown() override {
    // Sound is finished first, while the loader it may have requests with is still running;
    // StopLoader comes near the end.
    FinishSound();
    FileLoadRequestCancelAll();
    ReadXmtsetCancelAll();
    finish_sprite();
    sound::SetPauseFlagSourceForTest(nullptr);
    sound::SetHeapBytesForTest(0);
    // The mode table outlives the test, so the rows replaced by EnterMode are put back for the
    // tests that follow.
    for (auto& [mode, row] : saved_) SetModeTableForTest(mode, row);
    SetSelSoundBalance(-1);
    kitau::ResetFaults();
    kitau::ClearPlayLog();
    kitau::ClearMessages();
    testsupport::StopLoader();
    unsetenv("RACER_AUDIO");
    pending::ResetForTest();
  }

  void WritePacks() {
    for (int p = 0; p < testsupport::kSamplePacks; ++p)
      dir_.Write(testsupport::SamplePackFile(p), testsupport::WriteSamplePack(p));
  }
  // Gives a negative number when the packs do not finish loading, which is why callers check for
  // at least 0.
  static int LoadPacks() { return testsupport::LoadSoundPacks(); }
  void Boot() {
    WritePacks();
    ASSERT_EQ(InitSound(), 1);
    ASSERT_GE(LoadPacks(), 0);
  }
  // Serves the task and then the kit, but neither the file loader nor ModeControl. Tests with a
  // load under way call FileLoad_Ctrl themselves.
  void Frame() {
    EventControl();
    SoundIdle();
  }
  // The task opened and its start-up changes sent (55 changes, 16 a frame).
  void Open() {
    // Eleven channels with five changes each make 55. Frames take 16, 16, 16 and 7, so the fourth
    // empties the queue and the fifth is spare. The log is then cleared so that tests count from
    // their own actions.
    EventOpen(EV_SOUND, kEvSound);
    for (int i = 0; i < 5; ++i) Frame();
    kitau::ClearPlayLog();
  }
  // The current mode, without running the mode's own handlers.
  void EnterMode(MainMode m) {
    // The row is saved on the first entry alone. Saving again on a later entry would store the
    // stub as if it were the original.
    if (!saved_.count(m)) saved_[m] = SetModeTableForTest(m, MODE_TBL{NoMode, NoMode, NoMode, "T"});
    RequestMode(m);
    ModeControl();
    ASSERT_EQ(GetCurrentMode(), m);
  }

  // A negative player matches every player.
  static std::vector<kitau::LogEntry> Entries(kitau::Op op, int32_t player = -1) {
    std::vector<kitau::LogEntry> out;
    for (const kitau::LogEntry& e : kitau::PlayLog())
      if (e.op == op && (player < 0 || e.player == player)) out.push_back(e);
    return out;
  }
  // Compares the cue number without its pack, so the same cue started from two packs would be
  // counted together.
  static int Starts(int32_t cue) {
    int n = 0;
    for (const kitau::LogEntry& e : Entries(kitau::Op::kStart)) n += e.value == cue;
    return n;
  }
  // Gives -1 for a null player. Entries would take that as every player, so check the number
  // before filtering with it.
  static int32_t Number(CriAuPlayerObj* p) { return p ? kitau::PlayerNumber(p) : -1; }

  testsupport::TempDir dir_;
  std::map<MainMode, MODE_TBL> saved_;
};

// ---- packs ----

TEST_F(SoundTask, NinePacksLoadOneAfterAnotherAndHandTheirBlocksBack) {
  WritePacks();
  ASSERT_EQ(InitSound(), 1);
  uint32_t count = 0;
  // Adds up the units of the used records in the HMM_CS heap, starting from record 1. The heap
  // call refreshes count, which bounds the loop.
  auto cs_used = [&count] {
    uint32_t used = 0;
    hmmMasterRecord* r = hmmGetMasterRecords(HMM_CS, &count);
    for (uint32_t i = 1; i < count; ++i) used += (r[i].end_flags & HMM_FLAG_USED) ? r[i].units : 0;
    return used;
  };
  const uint32_t before = cs_used();
  InitLoadSoundPack();
  int loaded_before = 0;
  bool in_order = true;
  for (int frame = 0; frame < 200; ++frame) {
    bool busy = false;
    // Stops asking at the first busy pack, so a later pack is not requested until those before it
    // are done.
    for (int p = 0; p < kSoundPacks && !busy; ++p) busy = LoadSoundPack(p) != 0;
    // Loaded packs are always the first k: one pack at a time, in order.
    int k = 0;
    while (k < kSoundPacks && sound::PackLoaded(k)) ++k;
    // A loaded pack beyond the first k would mean that one had overtaken another.
    for (int p = k; p < kSoundPacks; ++p) in_order = in_order && !sound::PackLoaded(p);
    EXPECT_LE(k - loaded_before, 1) << "frame " << frame;
    loaded_before = k;
    // Reached with busy false when all nine packs have answered 0. The 200 frames are a limit that
    // keeps a stuck load from hanging the test.
    if (!busy) break;
    // Both services are needed: the loader reads the file, and the kit's service completes the
    // pack.
    FileLoad_Ctrl(nullptr);
    SoundIdle();
  }
  EXPECT_TRUE(in_order);
  for (int p = 0; p < kSoundPacks; ++p) EXPECT_TRUE(sound::PackLoaded(p)) << p;
  // The heap use is back at its value from before the first request, so the blocks the files were
  // read into were released.
  EXPECT_EQ(cs_used(), before);
  EXPECT_TRUE(kitau::Messages().empty());
}

// A pack that cannot load is named once, not tried again and counts as not loaded; the others load.
TEST_F(SoundTask, AMissingOrCorruptPackIsNamedOnceAndLeftOut) {
  WritePacks();
  std::remove(dir_.File("data/VOICE4.csb").c_str());
  std::vector<uint8_t> auth = testsupport::WriteSamplePack(7);
  // Flipping bits with a non-zero mask is sure to change the byte, so the pack differs from the
  // valid one at its middle.
  auth[auth.size() / 2] ^= 0x55;
  dir_.Write("data/AUTH.csb", auth);
  ASSERT_EQ(InitSound(), 1);
  testing::internal::CaptureStdout();
  const int frames = LoadPacks();
  // A failed pack answers 0, as a finished one does, so a caller waiting for the packs does not
  // wait forever. These polls run while output is captured, so a second attempt would print its
  // line again.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(LoadSoundPack(5) + LoadSoundPack(7), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_GE(frames, 0);
  for (const char* name : {"sound pack data/VOICE4.csb", "sound pack data/AUTH.csb"}) {
    size_t n = 0;
    for (size_t at = out.find(name); at != std::string::npos; at = out.find(name, at + 1)) ++n;
    EXPECT_EQ(n, 1u) << name << "\n" << out;
  }
  for (int p = 0; p < kSoundPacks; ++p) {
    EXPECT_EQ(sound::PackLoaded(p), p != 5 && p != 7) << p;
    EXPECT_EQ(sound::PackFailed(p), p == 5 || p == 7) << p;
  }
  kitau::ClearPlayLog();
  // The three codes lead to the two failed packs: 0x50001 is cue 1 of pack 5, 0x70001 is cue 1 of
  // pack 7, and 0x001204A9 becomes cue 0x12 of pack 7.
  PrjSndRequest(0x50001);
  PrjSndRequest(0x70001);
  PrjSndRequest(0x001204A9);
  SoundIdle();
  EXPECT_TRUE(Entries(kitau::Op::kStart).empty());
  // A cue of a good pack shows that the silence before came from the failed packs and not from a
  // dead kit.
  PrjSndRequest(0x10001);
  SoundIdle();
  EXPECT_EQ(Starts(1), 1);
}

// With all eight loader requests busy the pack's request is asked again on later frames.
TEST_F(SoundTask, ABusyLoaderIsAskedAgain) {
  WritePacks();
  ASSERT_EQ(InitSound(), 1);
  std::vector<TAG_fld_node*> taken;
  std::vector<std::string> names;  // the loader keeps the names it is given
  // The vector is filled before the first c_str() is taken, since its growth can move the strings
  // and leave the loader with stale pointers.
  for (int i = 0; i < 8; ++i) names.push_back("data/filler" + std::to_string(i) + ".bin");
  for (int i = 0; i < 8; ++i) {
    dir_.Write(names[i], std::vector<uint8_t>(64, uint8_t(i)));
    taken.push_back(FileLoadRequestOpen(names[i].c_str(), HMM_MAIN));
    ASSERT_NE(taken.back(), nullptr);
  }
  InitLoadSoundPack();
  // FileLoad_Ctrl is not run here, so the eight requests stay taken. The pack has to report itself
  // as busy, not as failed.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LoadSoundPack(0), 1);
  // Frees the loader's requests, after which the same pack, and then the rest, can load.
  FileLoadRequestCancelAll();
  EXPECT_GE(LoadPacks(), 0);
  EXPECT_TRUE(sound::PackLoaded(0));
  EXPECT_TRUE(sound::PackLoaded(8));
}

TEST_F(SoundTask, SoundOpenLoadsAPackWithoutTheLoaderAndNamesAMissingFile) {
  WritePacks();
  ASSERT_EQ(InitSound(), 1);
  std::remove(dir_.File("data/VOICE1.csb").c_str());
  testing::internal::CaptureStdout();
  // FileLoad_Ctrl is not called in this test, so the pack cannot have come through the loader.
  SoundOpen(0);
  SoundOpen(3);
  // One kit service is enough to complete the pack that was read.
  SoundIdle();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "file read data/Pack0.csb\nSound File Open Failed data/VOICE1.csb\n");
  EXPECT_EQ(SoundLoadCheck(0), 1);
  EXPECT_EQ(SoundLoadCheck(3), 0);
}

// ---- the effect queue ----

TEST_F(SoundTask, TheSameCodeTwiceInAFramePlaysOnceAndAgainLater) {
  Boot();
  Open();
  // In 0x10010 the pack number is 1 and the low 16 bits, 0x10, are the cue.
  SetSndQueue(0x10010);
  SetSndQueue(0x10010);
  Frame();
  EXPECT_EQ(Starts(0x10), 1);
  SetSndQueue(0x10010);
  Frame();
  EXPECT_EQ(Starts(0x10), 2);
  // The record keeps accepted codes across frames: one from the first pair and one from the later
  // call. The dropped duplicate is not in it.
  EXPECT_EQ(sound::QueuedCodes(), (std::vector<uint32_t>{0x10010, 0x10010}));
}

TEST_F(SoundTask, TheQueueHolds31AndPlaysSixAFrame) {
  Boot();
  Open();
  // The cues are all different, since a repeated code would be dropped and leave the queue short
  // of 31.
  for (uint32_t cue = 0x20; cue < 0x20 + 31; ++cue) SetSndQueue(0x10000 | cue);
  EXPECT_EQ(sound::SndQueueLength(), 31);
  // The code that finds the queue full is refused and leaves no record; nothing already queued is
  // pushed out for it.
  SetSndQueue(0x10050);
  EXPECT_EQ(sound::SndQueueLength(), 31);
  EXPECT_EQ(sound::QueuedCodes().size(), 31u);
  Frame();
  EXPECT_EQ(Entries(kitau::Op::kStart).size(), 6u);
  // Codes leave in the order they came, so the first six cues are the ones started and 31 - 6 = 25
  // remain.
  for (uint32_t cue = 0x20; cue < 0x26; ++cue) EXPECT_EQ(Starts(int32_t(cue)), 1) << cue;
  EXPECT_EQ(sound::SndQueueLength(), 25);
  SetSndQueue(0x10050);
  EXPECT_EQ(sound::SndQueueLength(), 26);
}

// Queued codes are dropped while the task is closed, suspended or the game is paused; a code
// played at once still plays.
TEST_F(SoundTask, RefusedWhileTheTaskCannotServeTheQueue) {
  Boot();
  sound::SetPauseFlagSourceForTest(TestPause);
  struct Case {
    const char* what;
    void (*enter)();
    void (*leave)();
  };
  // The closed case must come first: the task is opened for the second case and stays open from
  // then on. The lambdas capture nothing, so they convert to plain function pointers.
  const Case cases[] = {
      {"closed", [] {}, [] {}},
      {"suspended", [] { PauseSound(); }, [] { ResumeSound(); }},
      {"paused", [] { g_pause = 1; }, [] { g_pause = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) != "closed" && CheckEventOpen(EV_SOUND) == 0) Open();
    c.enter();
    // Lets the task see the new state before the log and records are cleared, so that stops or
    // pauses made on entry are not counted.
    Frame();
    kitau::ClearPlayLog();
    sound::ClearRecords();
    SetSndQueue(0x10011);
    // PrjSndRequest bypasses the queue and the task, so its cue starts in every case, while the
    // queued code is refused.
    PrjSndRequest(0x10012);
    Frame();
    Frame();
    EXPECT_TRUE(sound::QueuedCodes().empty());
    EXPECT_EQ(Starts(0x11), 0);
    EXPECT_EQ(Starts(0x12), 1);
    c.leave();
    // Serves one frame in the restored state before the next case begins.
    Frame();
  }
}

TEST_F(SoundTask, PausingSilencesAndPausesTheMusicOnceAndResumesIt) {
  Boot();
  sound::SetPauseFlagSourceForTest(TestPause);
  Open();
  SetSndQueue(0x0101007A);
  Frame();
  ASSERT_EQ(Starts(0x7A), 1);
  // The player is taken from the start entry, so that the stop can be tied to this loop and not to
  // another player.
  const int32_t loop = Entries(kitau::Op::kStart)[0].player;
  g_pause = 1;
  Frame();
  // A second paused frame would add another stop, and another adxPauseAll, if the task acted on
  // the flag's state and not on its change.
  Frame();
  EXPECT_EQ(Entries(kitau::Op::kStop, loop).size(), 1u);
  g_pause = 0;
  Frame();
  EXPECT_EQ(sound::MusicCallCount("adxPauseAll"), 1u);
  EXPECT_EQ(sound::MusicCallCount("adxReplayAll"), 1u);
}

TEST_F(SoundTask, TheEscapePlaysACueOfPackSeven) {
  Boot();
  Open();
  SetSndQueue(0x001204A9);
  Frame();
  // The record shows the code after translation: the upper half of 0x001204A9, which is 0x0012,
  // has become the cue number in pack 7.
  EXPECT_EQ(sound::QueuedCodes(), (std::vector<uint32_t>{0x70012}));
  EXPECT_EQ(Starts(0x12), 1);
}

TEST_F(SoundTask, AStopCodeStopsItsLoopAndNothingElse) {
  Boot();
  Open();
  // A top byte of 0x01 marks a loop and 0x02 a stop.
  SetSndQueue(0x0101007A);
  SetSndQueue(0x0101007E);
  for (int i = 0; i < 40; ++i) Frame();  // past the 0.12 s of the tone: the loops still play
  ASSERT_EQ(Starts(0x7A), 1);
  const int32_t loop = Entries(kitau::Op::kStart)[0].player;
  EXPECT_TRUE(Entries(kitau::Op::kEnd, loop).empty());
  // A stop names the cue one above its loop, so 0x7B ends the loop on 0x7A and leaves 0x7E alone.
  SetSndQueue(0x0201007B);
  Frame();
  ASSERT_EQ(Entries(kitau::Op::kStop).size(), 1u);
  EXPECT_EQ(Entries(kitau::Op::kStop)[0].player, loop);
  // Its entry is gone: a second stop does nothing, and the other loop plays on.
  SetSndQueue(0x0201007B);
  Frame();
  Frame();
  EXPECT_EQ(Entries(kitau::Op::kStop).size(), 1u);
  // A stop for a loop never remembered does nothing either.
  SetSndQueue(0x02010011);
  // Cue 0x11 would end a loop on 0x10, which was not started.
  Frame();
  EXPECT_EQ(Entries(kitau::Op::kStop).size(), 1u);
}

TEST_F(SoundTask, CodesOfAnUnknownPackOrOfAPackStillLoadingAreIgnored) {
  WritePacks();
  ASSERT_EQ(InitSound(), 1);
  InitLoadSoundPack();
  for (int i = 0; i < 50 && LoadSoundPack(0); ++i) {
    FileLoad_Ctrl(nullptr);
    SoundIdle();
  }
  ASSERT_TRUE(sound::PackLoaded(0));
  // Pack 1 read and handed to the kit, whose service has not run since: still loading.
  for (int i = 0; i < 50; ++i) {
    // SoundIdle is deliberately not called, so however often the loader runs, the pack stays busy.
    ASSERT_EQ(LoadSoundPack(1), 1);
    FileLoad_Ctrl(nullptr);
  }
  kitau::ClearPlayLog();
  // Packs run from 0 to 8, so 9 and 0xFF do not exist, and pack 1 is still loading. The last code
  // is cue 1 of pack 0, which should play.
  for (uint32_t code : {0x90001u, 0xFF0001u, 0x10001u, 0x00001u}) PrjSndRequest(code);
  // The same service starts pack 0's cue and completes pack 1. The earlier request for pack 1
  // still does not play: it was dropped, not held back.
  SoundIdle();
  ASSERT_EQ(Entries(kitau::Op::kStart).size(), 1u);  // only pack 0's cue
  EXPECT_EQ(Entries(kitau::Op::kStart)[0].value, 1);
  EXPECT_EQ(LoadSoundPack(1), 0);  // the kit's service completed it
  EXPECT_TRUE(sound::PackLoaded(1));
}

// With all 32 players busy a stop still stops its loop; with all 8 loop entries in use a ninth
// loop is not started (nothing could stop it), with one line.
TEST_F(SoundTask, LoopsStayStoppableWhenPlayersOrEntriesRunOut) {
  Boot();
  // One loop and 31 single cues take all 32 players.
  PrjSndRequest(0x0101007A);
  for (uint32_t cue = 0x20; cue < 0x20 + 31; ++cue) PrjSndRequest(0x10000 | cue);
  SoundIdle();
  for (int i = 0; i < 32; ++i) ASSERT_NE(criAuPly_GetStatus(sound::EffectPlayer(i)), CRIAUPLY_STATUS_STOP);
  PrjSndRequest(0x0201007B);
  SoundIdle();
  ASSERT_EQ(Entries(kitau::Op::kStop).size(), 1u);
  // The loop was requested first and so got player 0. Stopping it needs no free player.
  EXPECT_EQ(Entries(kitau::Op::kStop)[0].player, Number(sound::EffectPlayer(0)));

  // Empties the players and the loop entries, so that the second half can fill the eight entries
  // from the start.
  ClearAllSound();
  SoundIdle();
  kitau::ClearPlayLog();
  testing::internal::CaptureStdout();
  // Nine loops on cues 0x40 to 0x48. The last is refused inside PrjSndRequest, so its line is
  // already printed before SoundIdle runs.
  for (uint32_t cue = 0x40; cue < 0x49; ++cue) PrjSndRequest(0x1010000 | cue);
  const std::string out = testing::internal::GetCapturedStdout();
  SoundIdle();
  EXPECT_EQ(Entries(kitau::Op::kStart).size(), 8u);
  EXPECT_EQ(Starts(0x48), 0);
  EXPECT_EQ(out, "sound effect 0x01010048: all 8 loops in use, not played\n");
  // Cues 0x41 to 0x49 stop the loops on 0x40 to 0x48. The ninth finds no entry, which leaves eight
  // stops.
  for (uint32_t cue = 0x41; cue < 0x4A; ++cue) PrjSndRequest(0x2010000 | cue);
  SoundIdle();
  EXPECT_EQ(Entries(kitau::Op::kStop).size(), 8u);
}

// ---- channels and levels ----

TEST_F(SoundTask, ChangesEqualToTheLastSentAreNotQueued) {
  Boot();
  Open();
  const int32_t before = sound::IcsQueueLength();
  SetIcsQueue(3, ICS_PAN, 10);
  SetIcsQueue(3, ICS_PAN, 10);
  EXPECT_EQ(sound::IcsQueueLength(), before + 1);
  SetIcsQueue(3, ICS_CONTROL, 5);
  // Also puts the remembered control value back to 0 without queuing a change. The 0 that follows
  // is therefore dropped as equal, and 5 counts as new again.
  ClearAllSound();
  SetIcsQueue(3, ICS_CONTROL, 0);
  EXPECT_EQ(sound::IcsQueueLength(), before + 2);
  SetIcsQueue(3, ICS_CONTROL, 5);
  EXPECT_EQ(sound::IcsQueueLength(), before + 3);
  // Channels and parameters outside the table are refused.
  for (int32_t ch : {-1, 11, 1000}) SetIcsQueue(ch, ICS_PAN, 3);
  // Channels run from 0 to 10 and parameters from 0 to 4, so 11 and 5 are the first values past
  // the end.
  SetIcsQueue(0, 5, 3);
  SetIcsQueue(0, -1, 3);
  EXPECT_EQ(sound::IcsQueueLength(), before + 3);
  EXPECT_EQ(GetSoftwareVolumeICS(11, 127), 0.0f);
}

TEST_F(SoundTask, VolumeLevelsFollowTheBalanceInStartAndGame) {
  Boot();
  SetSelSoundBalance(2);
  EnterMode(MODE_START);
  Open();
  EXPECT_FLOAT_EQ(GetSoftwareVolumeICS(0, 127), 1.0f);  // 1.5 clamped
  EXPECT_FLOAT_EQ(GetSoftwareVolumeICS(3, 127), 1.0f);
  EXPECT_FLOAT_EQ(GetSoftwareVolumeICS(8, 127), 0.8f);
  SetSelSoundBalance(0);
  // With the task open, the new balance is taken up when the task next runs, so a frame has to
  // pass before the levels are read.
  Frame();
  EXPECT_FLOAT_EQ(GetSoftwareVolumeICS(0, 127), 0.5f);
  // The result is the volume over 127 times the level, held at 1.0: 127 gives 0.5 here and 254
  // gives 1.0.
  EXPECT_FLOAT_EQ(GetSoftwareVolumeICS(0, 254), 1.0f);
  SetSelSoundBalance(5);  // above 2: the middle row
  Frame();
  EXPECT_FLOAT_EQ(sound::Levels()[0], 0.9f);
  EXPECT_FLOAT_EQ(sound::Levels()[3], 0.8f);
  EnterMode(MODE_ADVERTISE);
  Frame();
  // In this mode the balance has no say and the default row applies, so the level drops from 0.8
  // to 0.7.
  EXPECT_FLOAT_EQ(sound::Levels()[3], 0.7f);
}

TEST_F(SoundTask, NoMoreThanSixteenChangesReachTheKitInAFrame) {
  Boot();
  Open();
  // Every value differs, so none is dropped as equal to the last one sent to its channel.
  for (int i = 0; i < 40; ++i) SetIcsQueue(i % 11, ICS_PITCH, 100 + i);
  EXPECT_EQ(sound::IcsQueueLength(), 40);
  Frame();
  EXPECT_EQ(Entries(kitau::Op::kPitch).size(), 16u);
  EXPECT_EQ(sound::IcsQueueLength(), 24);
  // The remaining 24 go out as 16 and then 8.
  Frame();
  Frame();
  EXPECT_EQ(Entries(kitau::Op::kPitch).size(), 40u);
  // The queue holds 87.
  for (int i = 0; i < 100; ++i) SetIcsQueue(i % 11, ICS_PITCH, 1000 + i);
  EXPECT_EQ(sound::IcsQueueLength(), 87);
}

// Every start of the task sends volume 0, control 0, pan 0 and pitch 0 to every channel and starts
// its default cue, the first start too.
TEST_F(SoundTask, EveryStartSetsEveryChannelAndStartsItsDefaultCue) {
  Boot();
  // The second round sends the same values as the first. They must go out even so, although
  // SetIcsQueue drops a change equal to the last one sent.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    kitau::ClearPlayLog();
    EventOpen(EV_SOUND, kEvSound);
    Frame();
    EXPECT_EQ(sound::IcsQueueLength(), 55 - 16);
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(sound::IcsQueueLength(), 0);
    for (int32_t ch = 0; ch < kIcsChannels; ++ch) {
      SCOPED_TRACE(ch);
      const int32_t n = Number(sound::ChannelPlayer(ch));
      // Entries would read -1 as every player, so the number has to be valid before it is used as
      // a filter.
      ASSERT_GE(n, 0);
      const auto volume = Entries(kitau::Op::kVolume, n);
      ASSERT_EQ(volume.size(), 1u);
      EXPECT_EQ(volume[0].a, 0.0f);
      EXPECT_EQ(Entries(kitau::Op::kControl, n).size(), 1u);
      EXPECT_EQ(Entries(kitau::Op::kPan, n).size(), 1u);
      EXPECT_EQ(Entries(kitau::Op::kPitch, n).size(), 1u);
      const auto start = Entries(kitau::Op::kStart, n);
      ASSERT_EQ(start.size(), 1u);
      // The start entry holds the cue alone, so the pack bits of the default code are masked off.
      EXPECT_EQ(uint32_t(start[0].value), default_ics_ch_code[ch] & 0xFFFF);
      // The volume reached the player before its cue started.
      EXPECT_LE(volume[0].tick, start[0].tick);
    }
    EventClose(EV_SOUND);
    // The closed task gets its last run here, before it is opened again.
    Frame();
  }
}

TEST_F(SoundTask, MusicLevelsByFileAndTask) {
  Boot();
  SetSelSoundBalance(0);
  EnterMode(MODE_START);
  EXPECT_FLOAT_EQ(GetSoftwareVolumeBGM(20), 0.9f);  // task closed: 0.9 whatever the balance
  EXPECT_FLOAT_EQ(GetSoftwareVolumeBGM(3), 0.75f);
  SetSelSoundBalance(1);
  Open();
  EXPECT_FLOAT_EQ(GetSoftwareVolumeBGM(20), 0.9f);
  EXPECT_FLOAT_EQ(GetSoftwareVolumeBGM(29), 0.6f);
  for (int32_t file : {14, 15, 16, 17, 18, 33, 34, 35, 36, 37, 38}) EXPECT_FLOAT_EQ(GetSoftwareVolumeBGM(file), 0.9f);
  SetSelSoundBalance(0);
  // The music levels, too, follow a changed balance after the task has run.
  Frame();
  EXPECT_FLOAT_EQ(GetSoftwareVolumeBGM(0), 1.0f);
  EXPECT_FLOAT_EQ(GetSoftwareVolumeBGM(13), 0.7f);
  EXPECT_FLOAT_EQ(GetSoftwareVolumeBGM(-1), 1.0f);
}

TEST_F(SoundTask, TheVolumePreviewHoldsItsRowUntilItEnds) {
  Boot();
  SetSelSoundBalance(2);
  Open();  // in a mode of the default row
  TestSoftwareVolume(0, 3, 1);
  EXPECT_TRUE(sound::MusicCalled("adxSetVolume 0 0.650 0"));  // level 0.8 - 0.15
  Frame();
  const int32_t p0 = Number(sound::ChannelPlayer(0)), p1 = Number(sound::ChannelPlayer(1));
  std::vector<std::string> order;
  for (const kitau::LogEntry& e : kitau::PlayLog()) {
    // Keeps the control and volume entries of the first two channels, in log order. For both,
    // control has to arrive before volume.
    if (e.op != kitau::Op::kControl && e.op != kitau::Op::kVolume) continue;
    if (e.player != p0 && e.player != p1) continue;
    order.push_back(std::to_string(e.player == p0 ? 0 : 1) + (e.op == kitau::Op::kControl ? " control " + std::to_string(e.value) : " volume"));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"0 control 10", "0 volume", "1 control 10", "1 volume"}));
  // The preview plays at volume 19 with a level of 1.5: 19 * 1.5 / 127 is about 0.224.
  EXPECT_FLOAT_EQ(Entries(kitau::Op::kVolume, p0).back().a, 19 * 1.5f / 127);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_FLOAT_EQ(sound::Levels()[1], 1.5f);  // the previewed row, though the mode's row is the default
  kitau::ClearPlayLog();
  // A second call with the same arguments while the preview is running sends channel 0 a control
  // of 900 where the first sent 10.
  TestSoftwareVolume(0, 3, 1);
  Frame();
  ASSERT_EQ(Entries(kitau::Op::kControl, p0).size(), 1u);
  EXPECT_EQ(Entries(kitau::Op::kControl, p0)[0].value, 900);
  TestSoftwareVolumeEnd();
  // The task returns to the row of the current mode in the frame after the preview ends.
  Frame();
  EXPECT_FLOAT_EQ(sound::Levels()[1], 0.7f);
}

TEST_F(SoundTask, TheTaskEndsOnTheDefaultRow) {
  Boot();
  SetSelSoundBalance(0);
  EnterMode(MODE_GAME);
  Open();
  EXPECT_FLOAT_EQ(sound::Levels()[0], 1.0f);
  // Moves the effect factor off 0.7, so that the check below shows the task's end putting it back.
  SetSoftwareVolumeSE(0.3f);
  EventClose(EV_SOUND);
  // The closing work is done in this frame, not inside EventClose.
  Frame();
  const float want[kSoundLevels] = {0.9f, 0.7f, 0.7f, 0.7f, 1.0f, 0.8f, 0.7f};
  for (int i = 0; i < kSoundLevels; ++i) EXPECT_FLOAT_EQ(sound::Levels()[i], want[i]) << i;
  EXPECT_FLOAT_EQ(sound::EffectFactor(), 0.7f);
  EXPECT_EQ(kitau::EffectParameter(10, 2), 7u);
}

TEST_F(SoundTask, AKitThatDoesNotStartLeavesSoundNotReady) {
  WritePacks();
  struct Case {
    const char* what;
    void (*fault)();
    const char* line;
  };
  const Case cases[] = {
      {"kit", [] { kitau::FailInitialize(4); }, "criAu_Initialize() error 4\n"},
      {"heap", [] { kitau::FailHeapCreate(true); }, "criHeap_Create() error: no kit heap of 50331648 bytes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fault is set before InitSound, which must then print its one line and return 0.
    c.fault();
    testing::internal::CaptureStdout();
    EXPECT_EQ(InitSound(), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, c.line);
    EXPECT_EQ(IsSoundReady(), 0);
    InitLoadSoundPack();
    // Answers 0, so a caller that waits for the packs goes on without sound.
    EXPECT_EQ(LoadSoundPack(0), 0);
    PrjSndRequest(0x10001);  // nothing to play it on, and no crash
    SoundIdle();
    // FinishSound has to cope with a start that failed, and TearDown will call it once more.
    FinishSound();
    // Clears the fault so that the next case meets its own and no other.
    kitau::ResetFaults();
  }
}

}  // namespace
