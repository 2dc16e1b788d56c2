// Model sets loaded through the file loader on OpenGL: several sets at once across frames within
// each mode's budget, lookups by id, the shrunk texture block, freeing back to empty heaps, files
// that are missing or broken, and cancelling in the middle of a load.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "platform/kit/adxf.h"
#include "render/xmtset.h"
#include "testsupport/gl_env.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/sound_boot.h"
#include "testsupport/temp_dir.h"
#include "testsupport/xmt_writer.h"

using namespace testsupport;

namespace {

const hmmHeapType kHeaps[] = {HMM_MAIN, HMM_CS, HMM_BR, HMM_TEMP, HMM_OBJ};

uint32_t UsedBlocks(hmmHeapType type) {
  uint32_t count = 0, used = 0;
  hmmMasterRecord* r = hmmGetMasterRecords(type, &count);
  for (uint32_t i = 0; i < count; ++i) used += (r[i].end_flags & HMM_FLAG_USED) != 0;
  return used;
}

// A set of `copies` times the sample's two objects and `textures` textures (the last one a cube
// map when asked).
XmtModelSet MakeSet(int copies, int textures, bool cube = false) {
  XmtModelSet base = SampleXmtModelSet(textures);
  XmtModelSet s = base;
  s.objects.clear();
  for (int c = 0; c < copies; ++c)
    for (XmtObject o : base.objects) {
      o.name += "_" + std::to_string(c);
      s.objects.push_back(o);
    }
  if (cube && textures > 0) s.textures.back() = MakeTextureDesc(6, 3, 3, 2, true, 99);
  return s;
}

// GAME-mode sub-steps of the buffer stage: per object the record block, then per format the
// programs, one per stream and the indices; one more call reports done.
int GameBufferSteps(const XmtModelSet& s) {
  int n = 0;
  for (const XmtObject& o : s.objects) {
    n += 1;
    for (const XmtVertexFormat& f : o.formats) n += 2 + int(f.streams.size());
  }
  return n + 1;
}

class XmtsetLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::StartLoader(dir_.path());
    FileLoadSetNoTimeLimitBgFlag(1);
    FileLoadRequestCancelAll();
    InitXmtset();
    InitModeControl();
    for (MainMode m : {MODE_GAME, MODE_SELECTOR, MODE_ADVERTISE})
      saved_[m] = SetModeTableForTest(m, MODE_TBL{nullptr, nullptr, nullptr, "TEST"});
    for (hmmHeapType h : kHeaps) {
      used_[h] = UsedBlocks(h);
      free_[h] = hmmMaxFreeSize(h);
    }
  }
  void TearDown() override {
    ReadXmtsetCancelAll();
    FileLoadRequestCancelAll();
    for (int s = 0; s < kXmtSetNum; ++s) FreeObjectData(s);
    for (auto& m : saved_) SetModeTableForTest(m.first, m.second);
    InitModeControl();
    FileLoadSetNoTimeLimitBgFlag(0);
    EXPECT_EQ(kitfs::OpenHandleCount(), 0);
    testsupport::StopLoader();
  }
  void EnterMode(MainMode m) {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    RequestMode(m);
    ModeControl();
    ASSERT_EQ(GetCurrentMode(), m);
  }
  void Write(int set, const std::vector<uint8_t>& bytes) { dir_.Write(GetXmtFileName(set), bytes); }
  void Frame() {
    SetFrameStartCpuTime();
    FileLoad_Ctrl(nullptr);
  }
  // Steps frames until every set is idle; false after `limit` frames. Records the frame each set
  // became idle and the number of steps each set spent in each state.
  bool RunUntilIdle(int limit = 5000) {
    for (int i = 0; i < limit; ++i) {
      if (LoadXmtsetObjectRequestIsDoneAll()) return true;
      int busy = -1;
      for (int s = 0; s < kXmtSetNum && busy < 0; ++s)
        if (XmtSetArray[s].state != 7) busy = s;
      int before[kXmtSetNum];
      for (int s = 0; s < kXmtSetNum; ++s) before[s] = XmtSetArray[s].state;
      Frame();
      ++frames_;
      for (int s = 0; s < kXmtSetNum; ++s) {
        if (before[s] != XmtSetArray[s].state || before[s] == 4 || before[s] == 6)
          if (before[s] != 7) steps_[s][before[s]] += 1;
        if (before[s] != 7 && XmtSetArray[s].state == 7) done_frame_[s] = frames_;
      }
      (void)busy;
    }
    return LoadXmtsetObjectRequestIsDoneAll();
  }
  void ExpectHeapsEmpty() {
    for (hmmHeapType h : kHeaps) {
      EXPECT_EQ(UsedBlocks(h), used_[h]) << hmmGetHeapInfo(h).name;
      EXPECT_EQ(hmmMaxFreeSize(h), free_[h]) << hmmGetHeapInfo(h).name;
    }
    for (const TAG_fld_node& n : request_vector_fld_work) EXPECT_EQ(n.in_use, 0);
  }
  // Every object of a loaded set: found by id, its buffers hold the converted vertices and the
  // indices; one past the last object is not found.
  void ExpectObjects(int set, const XmtModelSet& desc) {
    XMTSET* x = GetXmtset(set);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_EQ(x->object_count, int(desc.objects.size()));
    for (size_t i = 0; i < desc.objects.size(); ++i) {
      XMTSET* got = nullptr;
      XMTOBJECT* o = GetXmtObject(xmtMakeId(set, uint32_t(i)), &got);
      ASSERT_NE(o, nullptr) << set << ":" << i;
      EXPECT_EQ(got, x);
      const XmtVertexFormat& f = desc.objects[i].formats[0];
      ASSERT_NE(o->buffer_table, nullptr);
      ASSERT_NE(o->program_records, nullptr);
      const XMTVTXBUF& e = o->buffer_table[0];
      for (size_t s = 0; s < f.streams.size(); ++s) {
        ASSERT_TRUE(glIsBuffer(e.name[s]));
        glBindBuffer(GL_ARRAY_BUFFER, e.name[s]);
        GLint bytes = 0;
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
        EXPECT_EQ(uint32_t(bytes), f.streams[s].size() * e.stride);
      }
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, e.name[4]);
      GLint ibytes = 0;
      glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &ibytes);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
      EXPECT_EQ(size_t(ibytes), f.indices.size() * 2);
      if (!desc.objects[i].matrices.empty()) {
        ASSERT_NE(o->matrices, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(o->matrices) % 16, 0u);
        EXPECT_FLOAT_EQ(o->matrices[0].m[3][0], desc.objects[i].matrices[0][12]);
      }
    }
    EXPECT_EQ(GetXmtObject(xmtMakeId(set, uint32_t(desc.objects.size()))), nullptr);
  }
  void ExpectTextures(int set, const XmtModelSet& desc) {
    XMTSET* x = GetXmtset(set);
    for (size_t i = 0; i < desc.textures.size(); ++i) {
      D3DTexture* t = get_model_texture(xmtMakeId(set, uint32_t(i)));
      ASSERT_NE(t, nullptr);
      EXPECT_TRUE(glIsTexture(t->Lock)) << set << ":" << i;
      EXPECT_EQ(t->Format & 3u, 1u);
    }
    EXPECT_EQ(get_model_texture(xmtMakeId(set, uint32_t(desc.textures.size()))), nullptr);
    if (!desc.textures.empty()) {
      // Only the headers stay after the upload.
      EXPECT_EQ(hmmGetSize(x->texture_block_handle), x->last_size - x->pixel_data_size);
      EXPECT_EQ(x->pixel_data, nullptr);
    }
  }

  TempDir dir_;
  std::map<MainMode, MODE_TBL> saved_;
  std::map<int, uint32_t> used_, free_;
  int frames_ = 0;
  std::map<int, std::map<int, int>> steps_;
  std::map<int, int> done_frame_;
};

struct ModeCase {
  MainMode mode;
  const char* name;
};

TEST_F(XmtsetLoad, SeveralSetsLoadAcrossFramesWithinEachModesBudget) {
  RACER_REQUIRE_GL();
  const ModeCase modes[] = {{MODE_GAME, "GAME"}, {MODE_SELECTOR, "SELECTOR"},
                            {MODE_ADVERTISE, "ADVERTISE"}};
  const std::map<int, XmtModelSet> sets = {
      {5, MakeSet(20, 45, true)}, {20, MakeSet(1, 2)}, {0, MakeSet(1, 0)}};
  for (const auto& s : sets) Write(s.first, BuildXmtFile(s.second));
  for (const ModeCase& mc : modes) {
    SCOPED_TRACE(mc.name);
    EnterMode(mc.mode);
    steps_.clear();
    done_frame_.clear();
    frames_ = 0;
    LoadXmtsetObjectRequestOpen(20, HMM_CS);
    LoadXmtsetHoldObjectRequestOpen(5, HMM_CS);
    LoadXmtsetObjectRequestOpen(0, HMM_MAIN);
    EXPECT_EQ(GetXmtset(5)->memory_type, 1);
    EXPECT_EQ(GetXmtset(20)->memory_type, 0);
    ASSERT_TRUE(RunUntilIdle());
    // The lowest waiting set goes first.
    EXPECT_LT(done_frame_[0], done_frame_[5]);
    EXPECT_LT(done_frame_[5], done_frame_[20]);
    for (const auto& s : sets) {
      EXPECT_EQ(GetXmtLoadCondition(s.first), 1) << s.first;
      ExpectObjects(s.first, s.second);
      ExpectTextures(s.first, s.second);
    }
    // Set 5: 40 objects, 45 textures.
    const XmtModelSet& big = sets.at(5);
    int buffer_steps = mc.mode == MODE_GAME       ? GameBufferSteps(big)
                       : mc.mode == MODE_SELECTOR ? 3 + 1  // 15, 15, 10 objects, then done
                                                  : 1 + 1;
    EXPECT_EQ(steps_[5][4], buffer_steps);
    // GAME: set-up, 20, 20, 5 textures, then the shrink; otherwise all at once, then the shrink.
    EXPECT_EQ(steps_[5][6], mc.mode == MODE_GAME ? 5 : 2);
    EXPECT_EQ(steps_[5][3], 1);

    FreeObjectDataAll();
    EXPECT_EQ(GetXmtLoadCondition(0), 1);
    EXPECT_EQ(GetXmtset(0)->state, 7);
    EXPECT_EQ(GetXmtLoadCondition(5), 0);
    EXPECT_EQ(GetXmtObject(xmtMakeId(5, 0)), nullptr);
    FreeObjectData(0);
    ExpectHeapsEmpty();
  }
}

TEST_F(XmtsetLoad, GameModeCreatesTwentyTexturesAFrame) {
  RACER_REQUIRE_GL();
  XmtModelSet s = MakeSet(1, 45);
  Write(7, BuildXmtFile(s));
  EnterMode(MODE_GAME);
  LoadXmtsetObjectRequestOpen(7, HMM_CS);
  XMTSET* x = GetXmtset(7);
  for (int i = 0; i < 5000 && x->state != 6; ++i) Frame();
  ASSERT_EQ(x->state, 6);
  auto made = [&] {
    int n = 0;
    for (int i = 0; i < 45; ++i) n += x->texture_array && x->texture_array[i] != nullptr;
    return n;
  };
  std::vector<int> progress;
  while (x->state == 6) {
    Frame();
    progress.push_back(made());
  }
  EXPECT_EQ(progress, (std::vector<int>{0, 20, 40, 45, 45}));
  EXPECT_EQ(GetXmtLoadCondition(7), 1);
}

TEST_F(XmtsetLoad, RequestsForBusyLoadedOrUnknownSetsAreIgnored) {
  RACER_REQUIRE_GL();
  XmtModelSet s = MakeSet(1, 2);
  Write(3, BuildXmtFile(s));
  EnterMode(MODE_ADVERTISE);
  LoadXmtsetObjectRequestOpen(3, HMM_CS);
  Frame();
  Frame();
  int state = GetXmtset(3)->state;
  ASSERT_GT(state, 0);
  LoadXmtsetObjectRequestOpen(3, HMM_MAIN);
  EXPECT_EQ(GetXmtset(3)->state, state);
  EXPECT_EQ(GetXmtset(3)->heap_type, HMM_CS);
  ASSERT_TRUE(RunUntilIdle());
  LoadXmtsetObjectRequestOpen(3, HMM_CS);
  EXPECT_EQ(GetXmtset(3)->state, 7);
  LoadXmtsetObjectRequestOpen(330, HMM_CS);
  LoadXmtsetObjectRequestOpen(-1, HMM_CS);
  EXPECT_EQ(LoadXmtsetObjectRequestIsDoneAll(), 1);
  EXPECT_EQ(FreeObjectData(330), 0);
  EXPECT_EQ(GetXmtObject(xmtMakeId(330, 0)), nullptr);
  EXPECT_EQ(get_model_texture(xmtMakeId(331, 0)), nullptr);
  // After a free the set can be asked for again.
  EXPECT_EQ(FreeObjectData(3), 1);
  LoadXmtsetObjectRequestOpen(3, HMM_CS);
  EXPECT_EQ(GetXmtset(3)->state, 0);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(GetXmtLoadCondition(3), 1);
  ExpectObjects(3, s);
}

TEST_F(XmtsetLoad, ReplacedTexturesAreHandedBackAndOnlyTheSetsOwnAreDeleted) {
  RACER_REQUIRE_GL();
  Write(1, BuildXmtFile(MakeSet(1, 2)));
  Write(2, BuildXmtFile(MakeSet(1, 2)));
  EnterMode(MODE_ADVERTISE);
  LoadXmtsetObjectRequestOpen(1, HMM_CS);
  LoadXmtsetObjectRequestOpen(2, HMM_CS);
  ASSERT_TRUE(RunUntilIdle());
  D3DTexture* lent = get_model_texture(xmtMakeId(2, 0));
  D3DTexture* own = get_model_texture(xmtMakeId(1, 1));
  GLuint own_name = own->Lock;
  EXPECT_EQ(set_model_texture(xmtMakeId(1, 1), lent), own);
  EXPECT_EQ(get_model_texture(xmtMakeId(1, 1)), lent);
  FreeObjectData(1);
  EXPECT_FALSE(glIsTexture(own_name));
  EXPECT_TRUE(glIsTexture(lent->Lock));
}

// Broken files: each fails alone, with a line naming it, and leaves its set idle and empty.
struct BrokenCase {
  const char* what;
  std::vector<uint8_t> (*make)();
  const char* message;  // a part of what is printed
};

std::vector<uint8_t> Truncated() {
  std::vector<uint8_t> f = BuildXmtFile(MakeSet(1, 2));
  f.resize(f.size() / 2);
  return f;
}
std::vector<uint8_t> HeadOnly() {
  std::vector<uint8_t> f = BuildXmtFile(MakeSet(1, 2));
  f.resize(20);
  return f;
}
std::vector<uint8_t> HeadOffsetsCrossed() {
  std::vector<uint8_t> f = BuildXmtFile(MakeSet(1, 2));
  uint32_t big = 0x7FFFFFF0;
  std::memcpy(&f[12], &big, 4);
  return f;
}
std::vector<uint8_t> CorruptModelDeflate() {
  XmtModelSet s = MakeSet(1, 2);
  std::vector<uint8_t> f = BuildXmtFile(s);
  // Inside the model member's deflate data (past "px2 <n> " and the 10-byte gzip header).
  for (size_t i = 40; i < 60; ++i) f[i] ^= 0x5A;
  return f;
}
std::vector<uint8_t> BadModelOffsets() {
  XmtModelSet s = MakeSet(1, 2);
  std::vector<uint8_t> m = BuildXmtModelBlock(s);
  uint32_t bad = uint32_t(m.size()) + 100;
  std::memcpy(&m[8], &bad, 4);  // the object table outside the block
  return BuildXmtFileFromBlocks(m, BuildXmtTextureBlock(s), 2, 2);
}
std::vector<uint8_t> BadBundleMagic() {
  XmtModelSet s = MakeSet(1, 2);
  XmtTextureLayout layout;
  std::vector<uint8_t> t = BuildXmtTextureBlock(s, &layout);
  std::memcpy(&t[layout.bundle_offset], "XPR1", 4);
  return BuildXmtFileFromBlocks(BuildXmtModelBlock(s), t, 2, 2);
}
std::vector<uint8_t> UnknownResourceType() {
  XmtModelSet s = MakeSet(1, 2);
  s.textures[0].common = 0x00000001;  // type 0: no header size
  return BuildXmtFile(s);
}
std::vector<uint8_t> TextureIndexOutOfRange() {
  XmtModelSet s = MakeSet(1, 1);
  s.objects[0].materials[1].tex[0].index = 5;
  return BuildXmtFile(s);
}

TEST_F(XmtsetLoad, MissingAndBrokenFilesFailAloneWhileTheOthersLoad) {
  RACER_REQUIRE_GL();
  const BrokenCase cases[] = {
      {"missing file", nullptr, "no head"},
      {"head only", HeadOnly, "not loaded"},
      {"truncated", Truncated, "not loaded"},
      {"head offsets crossed", HeadOffsetsCrossed, "not loaded"},
      {"corrupt model deflate", CorruptModelDeflate, "model block not loaded"},
      {"model offsets outside the block", BadModelOffsets, "model block not loaded"},
      {"bundle without XPR0", BadBundleMagic, "ERROR: Invalid Xbox Packed Resource (.xpr) file"},
      {"unknown resource type", UnknownResourceType, "not loaded"},
      {"texture index out of range", TextureIndexOutOfRange, "texture block not loaded"},
  };
  XmtModelSet good = MakeSet(2, 3);
  Write(40, BuildXmtFile(good));
  Write(60, BuildXmtFile(good));
  for (MainMode mode : {MODE_GAME, MODE_ADVERTISE}) {
    EnterMode(mode);
    for (const BrokenCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (mode == MODE_GAME ? " GAME" : " ADVERTISE"));
      if (c.make) Write(50, c.make());
      LoadXmtsetObjectRequestOpen(60, HMM_CS);
      LoadXmtsetObjectRequestOpen(50, HMM_CS);
      LoadXmtsetObjectRequestOpen(40, HMM_CS);
      testing::internal::CaptureStdout();
      bool idle = RunUntilIdle(3000);
      std::string out = testing::internal::GetCapturedStdout();
      ASSERT_TRUE(idle) << "a broken set stalled the loader";
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
      EXPECT_NE(out.find(GetXmtFileName(50)), std::string::npos) << out;
      XMTSET* x = GetXmtset(50);
      EXPECT_EQ(GetXmtLoadCondition(50), 0);
      EXPECT_EQ(x->state, 7);
      EXPECT_EQ(x->loaded, 0);
      EXPECT_EQ(x->head, nullptr);
      EXPECT_EQ(x->model_block_handle, nullptr);
      EXPECT_EQ(x->texture_block_handle, nullptr);
      EXPECT_EQ(x->object_table_handle, nullptr);
      EXPECT_EQ(GetXmtObject(xmtMakeId(50, 0)), nullptr);
      for (int s : {40, 60}) {
        EXPECT_EQ(GetXmtLoadCondition(s), 1) << s;
        ExpectObjects(s, good);
        ExpectTextures(s, good);
      }
      FreeObjectDataAll();
      ExpectHeapsEmpty();
      dir_.Write(GetXmtFileName(50), std::vector<uint8_t>());
      std::remove(dir_.File(GetXmtFileName(50)).c_str());
    }
  }
}

TEST_F(XmtsetLoad, CancelInMidLoadLeaksNothing) {
  RACER_REQUIRE_GL();
  XmtModelSet s = MakeSet(3, 25);
  Write(8, BuildXmtFile(s));
  Write(9, BuildXmtFile(s));
  EnterMode(MODE_GAME);
  for (int stop : {1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(stop);
    LoadXmtsetObjectRequestOpen(9, HMM_CS);
    LoadXmtsetObjectRequestOpen(8, HMM_CS);
    XMTSET* x = GetXmtset(8);
    std::vector<GLuint> buffers;
    for (int i = 0; i < 5000 && x->state != stop; ++i) Frame();
    ASSERT_EQ(x->state, stop);
    // One step into the state: a read in flight, half the buffers, some textures.
    Frame();
    if (XMTOBJECT* o = GetXmtObject(xmtMakeId(8, 0)))
      for (int k = 0; k < 5; ++k)
        if (o->buffer_table && o->buffer_table[0].name[k]) buffers.push_back(o->buffer_table[0].name[k]);
    std::vector<GLuint> textures;
    for (int i = 0; i < 25; ++i)
      if (D3DTexture* t = get_model_texture(xmtMakeId(8, uint32_t(i)))) textures.push_back(t->Lock);
    // What a mode's end does: drop the reads, then free every set.
    ReadXmtsetCancelAll();
    FileLoadRequestCancelAll();
    FreeObjectDataAll();
    EXPECT_EQ(LoadXmtsetObjectRequestIsDoneAll(), 1);
    ExpectHeapsEmpty();
    EXPECT_EQ(kitfs::OpenHandleCount(), 0);
    for (GLuint b : buffers) EXPECT_FALSE(glIsBuffer(b));
    for (GLuint t : textures) EXPECT_FALSE(glIsTexture(t));
    // Nothing stays behind that would trip the next load.
    LoadXmtsetObjectRequestOpen(8, HMM_CS);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(GetXmtLoadCondition(8), 1);
    ExpectObjects(8, s);
    FreeObjectDataAll();
    ExpectHeapsEmpty();
  }
}

TEST_F(XmtsetLoad, CancelledReadsAreIssuedAgainWhenTheSetIsNotFreed) {
  RACER_REQUIRE_GL();
  XmtModelSet s = MakeSet(1, 2);
  Write(4, BuildXmtFile(s));
  EnterMode(MODE_ADVERTISE);
  LoadXmtsetObjectRequestOpen(4, HMM_CS);
  kitfs::SetSyncMode(false);  // reads stay in flight across a frame
  Frame();
  ReadXmtsetCancelAll();
  FileLoadRequestCancelAll();
  kitfs::SetSyncMode(true);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(GetXmtLoadCondition(4), 1);
  ExpectObjects(4, s);
}

// A mode's end that cancels every file request without the set readers: the node a reader held
// may then carry another requester's file, which the reader must leave alone.
TEST_F(XmtsetLoad, ReadersLeaveANodeThatWasCancelledAndReusedAlone) {
  RACER_REQUIRE_GL();
  XmtModelSet s = MakeSet(1, 2);
  Write(4, BuildXmtFile(s));
  dir_.Write("data/other.bin", std::vector<uint8_t>(3000, 7));
  EnterMode(MODE_ADVERTISE);
  for (int stop : {1, 2, 5}) {
    SCOPED_TRACE(stop);
    LoadXmtsetObjectRequestOpen(4, HMM_CS);
    kitfs::SetSyncMode(false);  // reads stay in flight across a frame
    for (int i = 0; i < 5000 && GetXmtset(4)->state != stop; ++i) Frame();
    ASSERT_EQ(GetXmtset(4)->state, stop);
    Frame();
    FileLoadRequestCancelAll();
    kitfs::SetSyncMode(true);
    TAG_fld_node* other = FileLoadRequestOpen("data/other.bin", HMM_MAIN);
    ASSERT_NE(other, nullptr);
    uint32_t number = other->request_number;
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(GetXmtLoadCondition(4), 1);
    ExpectObjects(4, s);
    ASSERT_EQ(other->in_use, 1);
    EXPECT_EQ(other->request_number, number);
    void** h = nullptr;
    uint32_t size = 0;
    FileLoadRequestCloseGetBufAddr(other, nullptr, &size, &h);
    EXPECT_GE(size, 3000u);  // whole sectors
    hmmFreeH(&h);
    FreeObjectData(4);
    ExpectHeapsEmpty();
  }
}

// A lower set asked for while another is half way through waits for it: both share the block
// readers and the stage progress, and switching would hand one set's blocks to the other.
TEST_F(XmtsetLoad, ASetHalfWayThroughFinishesBeforeALowerOneStarts) {
  RACER_REQUIRE_GL();
  XmtModelSet small = MakeSet(1, 2), large = MakeSet(3, 4);
  Write(2, BuildXmtFile(small));
  Write(30, BuildXmtFile(large));
  EnterMode(MODE_GAME);
  for (int stop : {2, 4, 5, 6}) {
    SCOPED_TRACE(stop);
    done_frame_.clear();
    LoadXmtsetObjectRequestOpen(30, HMM_CS);
    for (int i = 0; i < 5000 && GetXmtset(30)->state != stop; ++i) Frame();
    ASSERT_EQ(GetXmtset(30)->state, stop);
    LoadXmtsetObjectRequestOpen(2, HMM_CS);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_LT(done_frame_[30], done_frame_[2]);
    ASSERT_EQ(GetXmtLoadCondition(2), 1);
    ASSERT_EQ(GetXmtLoadCondition(30), 1);
    ExpectObjects(2, small);
    ExpectObjects(30, large);
    ExpectTextures(2, small);
    ExpectTextures(30, large);
    FreeObjectDataAll();
    ExpectHeapsEmpty();
  }
}

// A normal-only format: one packed word in the file becomes three floats, three times the file's
// vertex, which a buffer of twice the file's size would not hold.
TEST_F(XmtsetLoad, ConvertedVerticesLargerThanTwiceTheFileOnesFitTheirBuffer) {
  RACER_REQUIRE_GL();
  XmtModelSet s = MakeSet(1, 0);
  s.objects.resize(1);
  XmtVertexFormat& f = s.objects[0].formats[0];
  f.fvf = 0x010;
  for (XmtVertex& v : f.streams[0]) {
    v.normal[0] = 0;
    v.normal[1] = 1;
    v.normal[2] = 0;
  }
  Write(11, BuildXmtFile(s));
  EnterMode(MODE_ADVERTISE);
  LoadXmtsetObjectRequestOpen(11, HMM_CS);
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_EQ(GetXmtLoadCondition(11), 1);
  XMTOBJECT* o = GetXmtObject(xmtMakeId(11, 0));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->buffer_table[0].stride, 12u);
  std::vector<float> back(f.streams[0].size() * 3);
  glBindBuffer(GL_ARRAY_BUFFER, o->buffer_table[0].name[0]);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(back.size() * 4), back.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  for (size_t v = 0; v < f.streams[0].size(); ++v) EXPECT_NEAR(back[v * 3 + 1], 1.0f, 1e-3f);
}

}  // namespace
