/*
 * Gives fuzz targets their common ground: it cuts one input into byte blocks, keeps a temporary
 * folder the file loader reads from, and steps the loader frame by frame in the caller's thread.
 * The folder and the list of folders to delete last for the whole process, so a written file stays
 * for later inputs until it is overwritten or removed. Start resets the heap and the loader but
 * leaves those files alone, and belongs before a target opens load requests.
 */
#include "fuzz/fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/clock.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "platform/kit/adxf.h"
#include "render/xmtset.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"
#include "testsupport/gzip_writer.h"

namespace fuzz {

// With count 2, the bytes 02 00 00 00 AA BB CC give {AA BB} and {CC}. A length beyond the input is
// cut to what is left, and a count of 0 or 1 returns the whole input as one piece.
std::vector<std::vector<uint8_t>> Pieces(const uint8_t* data, size_t size, size_t count) {
  std::vector<std::vector<uint8_t>> out;
  size_t at = 0;
  for (size_t i = 0; i + 1 < count; ++i) {
    uint32_t len = 0;
    // `at` never passes `size`, so the subtraction cannot wrap.
    if (size - at >= 4) {
      std::memcpy(&len, data + at, 4);
      at += 4;
    } else {
      // One to three stray bytes cannot form a length; they are dropped, and this piece and all
      // later ones come out empty.
      at = size;
    }
    const size_t take = len < size - at ? len : size - at;
    out.emplace_back(data + at, data + at + take);
    at += take;
  }
  out.emplace_back(data + at, data + size);
  return out;
}

std::vector<uint8_t> JoinPieces(const std::vector<std::vector<uint8_t>>& pieces) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i + 1 < pieces.size()) {
      const uint32_t len = uint32_t(pieces[i].size());
      const uint8_t* b = reinterpret_cast<const uint8_t*>(&len);
      out.insert(out.end(), b, b + 4);
    }
    out.insert(out.end(), pieces[i].begin(), pieces[i].end());
  }
  return out;
}

// One byte is allocated for an empty input, since malloc(0) may return null.
ExactCopy::ExactCopy(const void* data, size_t size)
    : data_(static_cast<uint8_t*>(std::malloc(size ? size : 1))), size_(size) {
  if (size) std::memcpy(data_, data, size);
}

ExactCopy::~ExactCopy() { std::free(data_); }

void RemoveAtExit(const std::string& folder) {
  // Never destroyed: the exit handler reads it after the statics are gone.
  static std::vector<std::string>* const folders = [] {
    auto* v = new std::vector<std::string>;
    // Registered by the first call only; folders added later are still seen because the handler
    // walks the list at exit.
    std::atexit([] {
      for (const std::string& f : *folders) {
        std::error_code ec;
        std::filesystem::remove_all(f, ec);
      }
    });
    return v;
  }();
  folders->push_back(folder);
}

DataTree& DataTree::Get() {
  // Never destroyed: a target may still reach it while the process exits.
  static DataTree* tree = new DataTree;
  return *tree;
}

DataTree::DataTree() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/racer_fuzz_XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) std::abort();
  root_ = buf.data();
  RemoveAtExit(root_);
}

void DataTree::Start() {
  kitfs::SetRootDir(root_);
  kitfs::SetSyncMode(true);
  FileLoadRequestCancelAll();
  hmmInit();
  FileLoad_Init(nullptr);
  FileLoadSetNoTimeLimitBgFlag(1);
  // No model, sprite or animation set waiting: the loader serves only what the target asks for.
  InitXmtset();
  InitXstsetCountry(0);
  InitSpranisetCountry(0);
}

void DataTree::Write(const std::string& rel, const std::vector<uint8_t>& bytes) {
  // `rel` must be relative: joining an absolute path would discard root_.
  const std::filesystem::path p = std::filesystem::path(root_) / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void DataTree::WritePacked(const std::string& rel, const std::vector<uint8_t>& bytes) {
  testsupport::GzipOptions fast;
  fast.level = 1;
  Write(rel, testsupport::SizedGzip(bytes, fast));
}

void DataTree::Remove(const std::string& rel) {
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(root_) / rel, ec);
}

void Frame() {
  SetFrameStartCpuTime();
  FileLoad_Ctrl(nullptr);
}

// `done` is tested before each frame and once after the last, so a limit of 0 still tests it.
bool RunFrames(const std::function<bool()>& done, int limit) {
  for (int i = 0; i < limit; ++i) {
    if (done()) return true;
    Frame();
  }
  return done();
}

void LoadPlayAndFreeSpraniSet(long set) {
  LoadSpraniRequestOpen(set, HMM_CS);
  RunFrames([] { return LoadSpraniRequestIsDoneAll() != 0; });
  const uint32_t count = GetSprAnimCount(set);
  for (uint32_t n = 0; n < count && n < 4; ++n) {
    // The set goes in the high 16 bits, the animation in the low: set 3, animation 2 is 0x30002.
    long l = sprani_add_list(uint32_t(set) << 16 | n, 2, SPRANI_LOOP);
    if (l < 0) continue;
    for (int f = 0; f < 8; ++f) {
      Sprani_Ctrl(nullptr);
      Sprani_Disp(nullptr);
      reset_sprite_buffer();
    }
  }
  sprani_delete_all();
  // The wait above may have run out of frames, so requests are cancelled before the set is freed.
  FileLoadRequestCancelAll();
  FreeSpraniData(set);
  finish_sprite();
}

void ReadAll(const void* p, size_t n) {
  // The volatile store keeps the compiler from dropping the reads.
  static volatile uint8_t sink;
  const uint8_t* b = static_cast<const uint8_t*>(p);
  uint8_t x = 0;
  for (size_t i = 0; b && i < n; ++i) x ^= b[i];
  sink = x;
  (void)sink;
}

}  // namespace fuzz
