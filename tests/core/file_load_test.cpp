#include "core/file_load.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/gz.h"
#include "core/memory.h"
#include "platform/kit/adxf.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/sound_boot.h"
#include "testsupport/stalled_disk.h"
#include "testsupport/temp_dir.h"

namespace {

using testsupport::PatternBytes;
using testsupport::SizedGzip;

// A frame clock that moves on by a fixed step at every reading, so an inflation slice ends after a
// known number of inflate calls.
int64_t g_fake_usec = 0;
int64_t g_fake_step = 1000;
int64_t FakeClock() { return g_fake_usec += g_fake_step; }

std::vector<uint8_t> Incompressible(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed | 1;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x >> 7);
  }
  return v;
}

uint32_t SectorRound(size_t n) { return static_cast<uint32_t>((n + 2047) / 2048 * 2048); }

class FileLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::StartLoader(dir_.path());
    FileLoadRequestCancelAll();
    g_fake_usec = 0;
    g_fake_step = 1000;
    SetPerformanceCounterSource(FakeClock);
    for (int t : {HMM_MAIN, HMM_CS, HMM_TEMP}) free_before_[t] = hmmMaxFreeSize(hmmHeapType(t));
  }
  void TearDown() override {
    FileLoadRequestCancelAll();
    SetPerformanceCounterSource(nullptr);
    EXPECT_EQ(kitfs::OpenHandleCount(), 0);
    EXPECT_EQ(current_ufile.in_use, 0);
    testsupport::StopLoader();
  }
  void Frame() {
    SetFrameStartCpuTime();
    FileLoad_Ctrl(nullptr);
    ++frames_;
  }
  // Steps frames until every node is finished; false when that takes more than `limit` frames.
  bool RunUntilIdle(int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
      bool idle = true;
      for (TAG_fld_node& n : request_vector_fld_work) idle = idle && FileLoadRequestIsDone(&n);
      if (idle) return true;
      Frame();
    }
    return false;
  }
  // Takes a finished request's block; returns its bytes (and frees the block).
  std::vector<uint8_t> Take(TAG_fld_node* node, uint32_t* size_out = nullptr) {
    void* addr = reinterpret_cast<void*>(1);
    uint32_t size = 12345;
    void** handle = nullptr;
    FileLoadRequestCloseGetBufAddr(node, &addr, &size, &handle);
    if (size_out) *size_out = size;
    std::vector<uint8_t> out;
    if (addr && handle) {
      EXPECT_EQ(addr, *handle);
      EXPECT_EQ(hmmGetRecord(handle)->owner, &handle);
      out.assign(static_cast<uint8_t*>(addr), static_cast<uint8_t*>(addr) + size);
      hmmFreeH(&handle);
    }
    return out;
  }
  void ExpectHeapsRestored() {
    for (int t : {HMM_MAIN, HMM_CS, HMM_TEMP})
      EXPECT_EQ(hmmMaxFreeSize(hmmHeapType(t)), free_before_[t]) << "heap " << t;
  }
  testsupport::TempDir dir_;
  int frames_ = 0;
  uint32_t free_before_[HMM_HEAP_NUM] = {};
};

TEST_F(FileLoader, EightConcurrentRequestsArriveIntact) {
  struct Item {
    std::string name;
    std::vector<uint8_t> data;  // what the file unpacks to
    bool gzip;
    hmmHeapType heap;
  };
  std::vector<Item> items = {
      {"data/a.bin", PatternBytes(100, 1), false, HMM_MAIN},
      {"data/b.bin", PatternBytes(4096, 2), false, HMM_CS},
      {"data/c.bin", PatternBytes(200001, 3), false, HMM_TEMP},
      {"data/d_small.gz", PatternBytes(777, 4), true, HMM_MAIN},
      // Packed size over 61440 bytes: several 31-sector reads.
      {"data/e_wide.gz", Incompressible(150000, 5), true, HMM_CS},
      // Unpacks to far more than one slice of inflate calls.
      {"data/f_long.gz", PatternBytes(3000000, 6), true, HMM_TEMP},
      {"media/g.tbl", PatternBytes(61441, 7), false, HMM_BR},
      {"data/h_tgt.gz", PatternBytes(8284, 8), true, HMM_OBJ},
  };
  for (const Item& it : items) dir_.Write(it.name, it.gzip ? SizedGzip(it.data) : it.data);
  ASSERT_GT(SizedGzip(items[4].data).size(), 61440u);
  std::vector<TAG_fld_node*> nodes;
  for (const Item& it : items) {
    nodes.push_back(FileLoadRequestOpen(it.name.c_str(), it.heap));
    ASSERT_NE(nodes.back(), nullptr) << it.name;
  }
  // A ninth request finds no node.
  EXPECT_EQ(FileLoadRequestOpen("data/ninth.bin", HMM_MAIN), nullptr);
  ASSERT_TRUE(RunUntilIdle());
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    EXPECT_EQ(nodes[i]->state, FLD_STATE_DONE) << it.name;
    EXPECT_EQ(nodes[i]->buffer_held, 1);
    uint32_t size = 0;
    const std::vector<uint8_t> got = Take(nodes[i], &size);
    if (it.gzip) {
      EXPECT_EQ(size, it.data.size()) << it.name;
      EXPECT_EQ(got, it.data) << it.name;
    } else {
      // Whole files come in whole sectors; past the end of the file the sector reads as zeros.
      ASSERT_EQ(size, SectorRound(it.data.size())) << it.name;
      EXPECT_TRUE(std::equal(it.data.begin(), it.data.end(), got.begin())) << it.name;
      for (size_t k = it.data.size(); k < got.size(); ++k) ASSERT_EQ(got[k], 0) << it.name;
    }
  }
  ExpectHeapsRestored();
}

TEST_F(FileLoader, MissingAndBrokenFilesFailWithoutHoldingUpOthers) {
  const std::vector<uint8_t> data = PatternBytes(90000, 11);
  const std::vector<uint8_t> good = SizedGzip(data);
  const int h = CheckGzHeader(good.data(), good.size());  // start of the deflate data
  ASSERT_EQ(h, 20);
  auto edited = [&](auto edit) {
    std::vector<uint8_t> f = good;
    edit(f);
    return f;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;  // empty: the file does not exist
    int32_t state;
  } cases[] = {
      {"data/missing.bin", {}, FLD_STATE_ERR_OPEN},
      {"data/flag.gz", edited([&](auto& f) { f[h - 10 + 3] |= 0x20; }), FLD_STATE_ERR_FORMAT},
      {"data/negative.gz", testsupport::SizedGzipWithSizeText(data, "-90000"), FLD_STATE_ERR_FORMAT},
      {"data/nosize.gz", testsupport::GzipMember(data), FLD_STATE_ERR_FORMAT},
      {"data/corrupt.gz", edited([&](auto& f) { f[h + 1] = 0xFF; }), FLD_STATE_ERR_DATA},
      {"data/truncated.gz", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2),
       FLD_STATE_ERR_DATA},
      {"data/longer.gz", testsupport::SizedGzipWithSizeText(data, "89999"), FLD_STATE_ERR_DATA},
      {"data/shorter.gz", testsupport::SizedGzipWithSizeText(data, "90001"), FLD_STATE_ERR_DATA},
  };
  dir_.Write("data/after.bin", data);
  for (const Case& c : cases) {
    if (!c.file.empty()) dir_.Write(c.name, c.file);
    TAG_fld_node* broken = FileLoadRequestOpen(c.name, HMM_MAIN);
    TAG_fld_node* after = FileLoadRequestOpen("data/after.bin", HMM_MAIN);
    ASSERT_TRUE(broken && after);
    ASSERT_TRUE(RunUntilIdle(100)) << c.name << ": a broken file must not stall the loader";
    EXPECT_EQ(broken->state, c.state) << c.name;
    EXPECT_EQ(FileLoadRequestIsFailed(broken), 1) << c.name;
    EXPECT_EQ(FileLoadRequestIsDone(broken), 1) << c.name;
    void* addr = reinterpret_cast<void*>(1);
    uint32_t size = 1;
    void** handle = reinterpret_cast<void**>(1);
    FileLoadRequestCloseGetBufAddr(broken, &addr, &size, &handle);
    EXPECT_EQ(addr, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(handle, nullptr);
    const std::vector<uint8_t> got = Take(after);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin())) << c.name;
    ExpectHeapsRestored();
  }
}

TEST_F(FileLoader, CancelAllDuringInflationLeaksNothing) {
  const std::vector<uint8_t> data = PatternBytes(4000000, 21);
  dir_.Write("data/big.gz", SizedGzip(data));
  dir_.Write("data/plain.bin", PatternBytes(300000, 22));
  TAG_fld_node* gz = FileLoadRequestOpen("data/big.gz", HMM_TEMP);
  TAG_fld_node* plain = FileLoadRequestOpen("data/plain.bin", HMM_MAIN);
  ASSERT_TRUE(gz && plain);
  for (int i = 0; i < 4; ++i) Frame();
  ASSERT_EQ(gz->state, FLD_STATE_READING);
  ASSERT_EQ(current_ufile.gz.z_active, 1) << "the inflation should be under way";
  ASSERT_GT(current_ufile.gz.stream.total_out, 0u);
  FileLoadRequestCancelAll();
  EXPECT_EQ(gz->in_use, 0);
  EXPECT_EQ(plain->in_use, 0);
  EXPECT_EQ(current_ufile.in_use, 0);
  EXPECT_EQ(kitfs::OpenHandleCount(), 0);
  ExpectHeapsRestored();
  // The loader goes on normally afterwards (and LeakSanitizer checks zlib's memory at exit).
  TAG_fld_node* again = FileLoadRequestOpen("data/big.gz", HMM_TEMP);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(Take(again), data);
}

TEST_F(FileLoader, CallerBufferTooSmallIsRefusedNeverOverrun) {
  const std::vector<uint8_t> data = PatternBytes(9000, 31);
  dir_.Write("data/lane_tgt.gz", SizedGzip(data));
  dir_.Write("data/plain.bin", data);
  // Exactly-sized heap buffers: the sanitizers report any write past their ends.
  std::vector<uint8_t> small(8284, 0xEE);
  FLReqOBArg_t arg{"data/lane_tgt.gz", small.data(), 8284, 0, 0, FLD_PACK_BY_NAME, HMM_TEMP};
  TAG_fld_node* n = FileLoadRequestOpenBuf(&arg);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(n->state, FLD_STATE_ERR_SPACE);
  FileLoadRequestClose(n);
  // A plain read into a buffer that is not whole sectors takes what fits.
  FLReqOBArg_t plain{"data/plain.bin", small.data(), 8284, 0, 0, FLD_PACK_BY_NAME, HMM_TEMP};
  n = FileLoadRequestOpenBuf(&plain);
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_EQ(n->state, FLD_STATE_DONE);
  void* addr = nullptr;
  uint32_t size = 0;
  void** handle = nullptr;
  FileLoadRequestCloseGetBufAddr(n, &addr, &size, &handle);
  EXPECT_EQ(addr, small.data());
  EXPECT_EQ(size, 8284u);
  EXPECT_EQ(handle, nullptr);  // the caller's own buffer has no handle
  EXPECT_TRUE(std::equal(small.begin(), small.end(), data.begin()));
  // Large enough, the sized gzip file fills the caller's buffer with its unpacked bytes.
  std::vector<uint8_t> fits(9000);
  FLReqOBArg_t ok{"data/lane_tgt.gz", fits.data(), 9000, 0, 0, FLD_PACK_BY_NAME, HMM_TEMP};
  n = FileLoadRequestOpenBuf(&ok);
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_EQ(n->state, FLD_STATE_DONE);
  FileLoadRequestCloseGetBufAddr(n, &addr, &size, nullptr);
  EXPECT_EQ(size, 9000u);
  EXPECT_EQ(fits, data);
  ExpectHeapsRestored();
}

// A part read fills whole sectors' worth of block from its offset (clipped at the file's end) and
// reports what the block holds: neither the file's whole size nor -1 for a packed name.
TEST_F(FileLoader, PlainReadsAtOffsetsAndPartReadsHoldWholeSectorsOfFileData) {
  const std::vector<uint8_t> file = PatternBytes(10000, 41);
  dir_.Write("data/table.bin", file);
  dir_.Write("data/model_xmt.gz", file);  // read as plain with packing 1
  struct Case {
    const char* name;
    uint32_t offset, bytes;
    int32_t packing;
    uint32_t expect_size;  // bytes handed back, all of them file data from the offset
  } cases[] = {
      {"data/table.bin", 1000, 0, FLD_PACK_BY_NAME, SectorRound(10000) - 1000},
      {"data/table.bin", 0, 20, FLD_PACK_PLAIN, 2048},
      {"data/model_xmt.gz", 0, 20, FLD_PACK_PLAIN, 2048},
      {"data/table.bin", 1000, 2040, FLD_PACK_PLAIN, 2048},   // crosses a sector boundary
      {"data/table.bin", 2000, 100, FLD_PACK_PLAIN, 2048},    // all wanted bytes, past sector 0
      {"data/table.bin", 2048, 4096, FLD_PACK_PLAIN, 4096},   // whole sectors
      {"data/table.bin", 3000, 9000, FLD_PACK_PLAIN, SectorRound(10000) - 3000},  // clipped
      {"data/table.bin", 4095, 1, FLD_PACK_PLAIN, 2048},
      {"data/table.bin", 9000, 20, FLD_PACK_PLAIN, SectorRound(10000) - 9000},   // at the end
  };
  for (const Case& c : cases) {
    FLReqOBArg_t arg{c.name, nullptr, 0, c.bytes, c.offset, c.packing, HMM_MAIN};
    TAG_fld_node* n = FileLoadRequestOpenBuf(&arg);
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_EQ(n->state, FLD_STATE_DONE) << c.name << " @" << c.offset;
    EXPECT_EQ(hmmGetSize(n->handle), c.expect_size) << "the block holds what is reported";
    uint32_t size = 0;
    const std::vector<uint8_t> got = Take(n, &size);
    EXPECT_EQ(size, c.expect_size) << c.name << " @" << c.offset;
    for (uint32_t k = 0; k < got.size(); ++k) {
      const uint8_t want = c.offset + k < file.size() ? file[c.offset + k] : 0;
      ASSERT_EQ(got[k], want) << c.name << " @" << c.offset << " byte " << k;
    }
  }
  // An offset past the end fails.
  FLReqOBArg_t past{"data/table.bin", nullptr, 0, 10, 20000, FLD_PACK_PLAIN, HMM_MAIN};
  TAG_fld_node* n = FileLoadRequestOpenBuf(&past);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(n->state, FLD_STATE_ERR_READ);
  FileLoadRequestClose(n);
  ExpectHeapsRestored();
}

TEST_F(FileLoader, SizedGzipPieceInsideALargerFile) {
  // As model sets hold them: a head, a packed piece at an offset that is not on a sector boundary
  // and larger than one 31-sector read, then other data.
  const std::vector<uint8_t> data = Incompressible(200000, 51);
  const std::vector<uint8_t> piece = SizedGzip(data);
  std::vector<uint8_t> file = PatternBytes(3000, 52);
  file.insert(file.end(), piece.begin(), piece.end());
  const std::vector<uint8_t> tail = PatternBytes(70000, 53);
  file.insert(file.end(), tail.begin(), tail.end());
  dir_.Write("data/set_xmt.gz", file);
  FLReqOBArg_t arg{"data/set_xmt.gz", nullptr, 0, static_cast<uint32_t>(piece.size()), 3000,
                   FLD_PACK_GZIP, HMM_MAIN};
  TAG_fld_node* n = FileLoadRequestOpenBuf(&arg);
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_EQ(n->state, FLD_STATE_DONE);
  uint32_t size = 0;
  EXPECT_EQ(Take(n, &size), data);
  EXPECT_EQ(size, data.size());
  // The piece's bytes are all the input it gets: one byte short is a truncated member.
  arg.read_bytes = static_cast<uint32_t>(piece.size() - 9);  // trailer and the last deflate byte
  n = FileLoadRequestOpenBuf(&arg);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(n->state, FLD_STATE_ERR_DATA);
  FileLoadRequestClose(n);
  ExpectHeapsRestored();
}

TEST_F(FileLoader, InflationRunsInTimeSlicesUnlessTheLimitIsOff) {
  const std::vector<uint8_t> data = PatternBytes(3000000, 61);
  dir_.Write("data/slices.gz", SizedGzip(data));
  // Every clock reading moves 1 ms on: a slice makes about 14 inflate calls of 16384 bytes.
  TAG_fld_node* n = FileLoadRequestOpen("data/slices.gz", HMM_TEMP);
  int reading_frames = 0;
  while (!FileLoadRequestIsDone(n)) {
    Frame();
    if (n->state == FLD_STATE_READING) {
      ++reading_frames;
      EXPECT_LE(current_ufile.gz.stream.total_out, static_cast<uLong>(reading_frames) * 15 * 16384);
    }
    ASSERT_LT(frames_, 1000);
  }
  EXPECT_GE(reading_frames, static_cast<int>(data.size() / (15 * 16384)));
  EXPECT_EQ(Take(n), data);
  // With the limit off the whole file inflates in the step that opens it.
  FileLoadSetNoTimeLimitBgFlag(1);
  n = FileLoadRequestOpen("data/slices.gz", HMM_TEMP);
  Frame();  // starts the open
  EXPECT_EQ(n->state, FLD_STATE_OPENING);
  Frame();
  EXPECT_EQ(n->state, FLD_STATE_DONE);
  EXPECT_EQ(Take(n), data);
  FileLoadSetNoTimeLimitBgFlag(0);
}

// A frame-clocked run: every slice inflates the set amount however long the frame has taken, so
// a load takes the same frames on a busy machine; FileLoad_Init goes back to the CPU-time slice,
// which never inflates less than its floor.
TEST_F(FileLoader, AFrameClockedSliceInflatesASetAmountHoweverLateTheFrame) {
  const std::vector<uint8_t> data = PatternBytes(3000000, 62);
  dir_.Write("data/clocked.gz", SizedGzip(data));
  constexpr uint32_t kSlice = 4 * 16384;
  std::vector<uLong> inflated[2];  // unpacked bytes after each frame that leaves the file reading
  const int64_t steps_us[2] = {1, 100000};  // a frame that has hardly begun, one long past its time
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(steps_us[run]);
    g_fake_step = steps_us[run];
    FileLoadSetFrameClockSlice(kSlice);
    TAG_fld_node* n = FileLoadRequestOpen("data/clocked.gz", HMM_TEMP);
    while (!FileLoadRequestIsDone(n)) {
      Frame();
      if (n->state == FLD_STATE_READING) inflated[run].push_back(current_ufile.gz.stream.total_out);
      ASSERT_LT(frames_, 5000);
    }
    // A slice ends at the first output step that reaches the set amount.
    EXPECT_LE(inflated[run].size(), data.size() / kSlice);
    EXPECT_GE(inflated[run].size(), data.size() / (kSlice + 16384));
    uLong before = 0;
    for (uLong now : inflated[run]) {
      EXPECT_GE(now - before, kSlice);
      EXPECT_LT(now - before, kSlice + 16384);
      before = now;
    }
    EXPECT_EQ(Take(n), data);
  }
  EXPECT_EQ(inflated[0], inflated[1]);
  // Back on the CPU-time slice, frames that are long past their time when the loader's turn comes
  // (a slow machine) still inflate the floor each, so the load ends.
  FileLoad_Init(nullptr);
  TAG_fld_node* n = FileLoadRequestOpen("data/clocked.gz", HMM_TEMP);
  std::vector<uLong> late;
  while (!FileLoadRequestIsDone(n)) {
    Frame();
    if (n->state == FLD_STATE_READING) late.push_back(current_ufile.gz.stream.total_out);
    ASSERT_LT(frames_, 5000) << "the late frames inflated " << current_ufile.gz.stream.total_out << " bytes";
  }
  uLong before = 0;
  for (uLong now : late) {
    EXPECT_GE(now - before, kFileLoadSliceFloor);
    EXPECT_LT(now - before, kFileLoadSliceFloor + 16384);
    before = now;
  }
  EXPECT_EQ(Take(n), data);
}

// A frame long past its time still inflates the floor, waiting for reads to land as it needs them,
// but for a read that does not land (a disk that has stopped answering) it waits no longer than
// the floor's bound: the frame goes on, and the next frame inflates what it owed on top of its
// own floor.
TEST_F(FileLoader, TheFloorsWaitOnAStalledReadIsBoundedAndMadeUpNextFrame) {
  // Incompressible: each 31-sector read inflates to less than half the floor, so a frame needs
  // more than two of them.
  const std::vector<uint8_t> data = Incompressible(2000000, 63);
  dir_.Write("data/stall.gz", SizedGzip(data));
  g_fake_step = 100000;  // every clock reading 100 ms on: the loader's turn comes late
  TAG_fld_node* n = FileLoadRequestOpen("data/stall.gz", HMM_TEMP);
  while (current_ufile.gz.stream.total_out == 0) {
    Frame();
    ASSERT_LT(frames_, 10);
  }
  // The reads from here on go through the kit's server thread, which stops answering: the frame
  // inflates what it has and needs the next read before it reaches its floor.
  kitfs::SetSyncMode(false);
  InitFileSystem();
  uLong at = current_ufile.gz.stream.total_out;
  testsupport::StalledDisk disk;
  EXPECT_TRUE(disk.Run([&] { Frame(); })) << "the frame waited on the stalled read";
  const uLong stalled = current_ufile.gz.stream.total_out - at;
  EXPECT_LT(stalled, kFileLoadSliceFloor);
  EXPECT_EQ(n->state, FLD_STATE_READING);
  // The disk answers again; once the read in flight has landed the reads are synchronous once more,
  // so what a frame inflates does not depend on the server thread's timing.
  disk.Release();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ADXF_GetStat(current_ufile.handle) == ADXF_STAT_READING)
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the held read never landed";
  kitfs::SetSyncMode(true);
  const uLong owed = kFileLoadSliceFloor - stalled;
  const uLong expect[2] = {kFileLoadSliceFloor + owed, kFileLoadSliceFloor};  // made up, then the floor
  for (uLong want : expect) {
    at = current_ufile.gz.stream.total_out;
    Frame();
    const uLong got = current_ufile.gz.stream.total_out - at;
    EXPECT_GE(got, want);
    EXPECT_LT(got, want + 16384);
  }
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(Take(n), data);
  FinishFileSystem();
}

TEST_F(FileLoader, NewRequestInLowerNodeDoesNotStallTheOpenFile) {
  const std::vector<uint8_t> big = PatternBytes(2000000, 71);
  dir_.Write("data/first.bin", PatternBytes(100, 72));
  dir_.Write("data/second.gz", SizedGzip(big));
  dir_.Write("data/third.bin", PatternBytes(5000, 73));
  TAG_fld_node* first = FileLoadRequestOpen("data/first.bin", HMM_MAIN);
  TAG_fld_node* second = FileLoadRequestOpen("data/second.gz", HMM_TEMP);
  while (first->state != FLD_STATE_DONE) Frame();
  while (second->state != FLD_STATE_READING) Frame();
  Take(first);  // node 0 is free again
  TAG_fld_node* third = FileLoadRequestOpen("data/third.bin", HMM_MAIN);
  ASSERT_EQ(third, first) << "the new request takes the lower node";
  ASSERT_TRUE(RunUntilIdle(500));
  EXPECT_EQ(Take(second), big);
  EXPECT_EQ(third->state, FLD_STATE_DONE);
  Take(third);
}

TEST_F(FileLoader, RequestBookkeeping) {
  dir_.Write("data/x_tbl.gz", SizedGzip(PatternBytes(5000, 81)));
  dir_.Write("data/y.bin", PatternBytes(5000, 82));
  // The same name while unfinished gives the same node.
  TAG_fld_node* a = FileLoadRequestOpen("data/x_tbl.gz", HMM_MAIN);
  EXPECT_EQ(FileLoadRequestOpen("data/x_tbl.gz", HMM_CS), a);
  EXPECT_EQ(a->heap, HMM_MAIN);
  EXPECT_EQ(a->request_number + 1, FileLoadRequestOpen("data/y.bin", HMM_MAIN)->request_number);
  // Caption and blind mode are ignored while anything is pending.
  FileLoadAnnounceMode(1);
  FileLoadBlindMode(1);
  EXPECT_EQ(fileload_announce_mode_flag, 0);
  EXPECT_EQ(fileload_blind_mode_flag, 0);
  ASSERT_TRUE(RunUntilIdle());
  // Done, the name gives a new request.
  TAG_fld_node* b = FileLoadRequestOpen("data/x_tbl.gz", HMM_MAIN);
  EXPECT_NE(b, a);
  FileLoadRequestClose(b);
  FileLoadAnnounceMode(1);
  EXPECT_EQ(fileload_announce_mode_flag, 1);
  FileLoad_Disp(nullptr);
  EXPECT_EQ(fileload_disp_clock, 1);
  // Packing 1 reads a ".gz" name as it is.
  FLReqOBArg_t raw{"data/x_tbl.gz", nullptr, 0, 0, 0, FLD_PACK_PLAIN, HMM_MAIN};
  TAG_fld_node* r = FileLoadRequestOpenBuf(&raw);
  ASSERT_TRUE(RunUntilIdle());
  const std::vector<uint8_t> got = Take(r);
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(std::string(got.begin(), got.begin() + 4), "px2 ");
  // Invalid arguments and foreign nodes are refused or ignored.
  FLReqOBArg_t bad{"data/y.bin", nullptr, 0, 0, 0, 7, HMM_MAIN};
  EXPECT_EQ(FileLoadRequestOpenBuf(&bad), nullptr);
  EXPECT_EQ(FileLoadRequestOpenBuf(nullptr), nullptr);
  TAG_fld_node stranger{};
  stranger.in_use = 1;
  EXPECT_EQ(FileLoadRequestIsDone(&stranger), 1);
  FileLoadRequestClose(&stranger);
  EXPECT_EQ(FileLoadRequestIsDone(nullptr), 1);
  FileLoadRequestCancelAll();
  ExpectHeapsRestored();
}

TEST_F(FileLoader, ClosingWhileReadingFreesTheBlockAndTheFile) {
  dir_.Write("data/big.gz", SizedGzip(PatternBytes(2000000, 91)));
  dir_.Write("data/next.bin", PatternBytes(100, 92));
  TAG_fld_node* n = FileLoadRequestOpen("data/big.gz", HMM_MAIN);
  while (n->state != FLD_STATE_READING) Frame();
  EXPECT_NE(current_ufile.buf_handle, nullptr);
  FileLoadRequestClose(n);
  EXPECT_EQ(current_ufile.in_use, 0);
  ExpectHeapsRestored();
  TAG_fld_node* next = FileLoadRequestOpen("data/next.bin", HMM_MAIN);
  ASSERT_TRUE(RunUntilIdle(10));
  EXPECT_EQ(next->state, FLD_STATE_DONE);
  Take(next);
}

TEST_F(FileLoader, FileSizes) {
  dir_.Write("data/size.bin", PatternBytes(5000, 1));
  EXPECT_EQ(FileLoadGetFileSize("data/size.bin"), 6144);
  EXPECT_EQ(FileLoadGetFileSize("data/none.bin"), -1);
  ADXF h = FileLoadGetFileSizeReq("data/size.bin");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(FileLoadGetFileSizeAns(h), 6144);
  h = FileLoadGetFileSizeReq("data/none.bin");
  EXPECT_EQ(FileLoadGetFileSizeAns(h), -1);
  h = FileLoadGetFileSizeReq("data/size.bin");
  FileLoadGetFileSizeCancel(h);
}

// The kit's server thread carries out the opens and reads; the loader only polls.
TEST_F(FileLoader, LoadsThroughTheServerThread) {
  kitfs::SetSyncMode(false);
  InitFileSystem();
  std::vector<std::vector<uint8_t>> data;
  std::vector<TAG_fld_node*> nodes;
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    data.push_back(i % 2 ? Incompressible(100000 + 30000 * i, 100 + i) : PatternBytes(50000 * i + 1, i));
    names.push_back("data/t" + std::to_string(i) + (i % 2 ? ".gz" : ".bin"));
    dir_.Write(names.back(), i % 2 ? SizedGzip(data.back()) : data.back());
  }
  for (const std::string& name : names) nodes.push_back(FileLoadRequestOpen(name.c_str(), HMM_TEMP));
  nodes.push_back(FileLoadRequestOpen("data/absent.gz", HMM_TEMP));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool idle = false;
  while (!idle && std::chrono::steady_clock::now() < deadline) {
    Frame();
    idle = true;
    for (TAG_fld_node* n : nodes) idle = idle && FileLoadRequestIsDone(n);
    std::this_thread::yield();
  }
  ASSERT_TRUE(idle);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::vector<uint8_t> got = Take(nodes[i]);
    ASSERT_GE(got.size(), data[i].size()) << names[i];
    EXPECT_TRUE(std::equal(data[i].begin(), data[i].end(), got.begin())) << names[i];
  }
  EXPECT_EQ(nodes.back()->state, FLD_STATE_ERR_OPEN);
  // Cancel in the middle of a threaded read: close waits for the read before the block goes.
  dir_.Write("data/late.bin", PatternBytes(8000000, 9));
  TAG_fld_node* late = FileLoadRequestOpen("data/late.bin", HMM_TEMP);
  for (int i = 0; i < 3; ++i) Frame();
  FileLoadRequestCancelAll();
  EXPECT_EQ(late->in_use, 0);
  FinishFileSystem();
  ExpectHeapsRestored();
}

}  // namespace
