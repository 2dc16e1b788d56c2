// Shared pieces of the fuzz targets (fuzz/<name>.cpp, one per parser of outside bytes).
//
//  Pieces, JoinPieces   one input carrying several files: each piece but the last is a 32-bit
//                       little-endian length and its bytes, the last piece is the rest
//  ExactCopy            the input in a block of exactly its size, so a read past it is reported
//  DataTree             a data folder read through the file loader, as the game reads its data
//  Frame, RunFrames     one frame of the background loaders, and frames until a load is done
//  ProcessFolder        a folder of the target's own below TMPDIR for the whole process
//
// Blocks that the loaders put in the handle heap are guarded as well: every address-sanitizer
// build poisons every pool byte outside the bytes a block asked for (platform/pool_poison.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fuzz {

std::vector<std::vector<uint8_t>> Pieces(const uint8_t* data, size_t size, size_t count);
std::vector<uint8_t> JoinPieces(const std::vector<std::vector<uint8_t>>& pieces);

class ExactCopy {
 public:
  ExactCopy(const void* data, size_t size);
  explicit ExactCopy(const std::vector<uint8_t>& bytes) : ExactCopy(bytes.data(), bytes.size()) {}
  ~ExactCopy();
  ExactCopy(const ExactCopy&) = delete;
  ExactCopy& operator=(const ExactCopy&) = delete;
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_;
  size_t size_;
};

// The data root of the file loader, made once per process; Start also (re)starts the handle heap
// and the file loader with nothing in flight.
class DataTree {
 public:
  static DataTree& Get();
  void Start();
  void Write(const std::string& rel, const std::vector<uint8_t>& bytes);
  // The bytes as a sized gzip file (packed fast), as the game's packed data files are.
  void WritePacked(const std::string& rel, const std::vector<uint8_t>& bytes);
  void Remove(const std::string& rel);
  const std::string& root() const { return root_; }

 private:
  DataTree();
  std::string root_;
};

// Removes `folder` and all it holds when the process ends by exit or by returning from main (the
// ends of a fuzzing worker's run and of a replay), whichever target made it.
void RemoveAtExit(const std::string& folder);

// A T made with a folder below TMPDIR (testsupport::TempDir or BoardRoot), once for the whole
// process: never destroyed, since exit handlers and the fuzzer's last runs may still reach it, and
// its folder removed at exit. Every folder a target keeps across its inputs comes from here.
template <typename T>
T& ProcessFolder() {
  static T* const made = [] {
    T* t = new T;
    RemoveAtExit(t->path());
    return t;
  }();
  return *made;
}

void Frame();
// Frames until `done` is true; false when `limit` frames pass first.
bool RunFrames(const std::function<bool()>& done, int limit = 2000);

// Loads animation set `set` through the file loader, plays each of its first animations for a few
// frames, then frees the set and the sprite engine (whose start the caller made).
void LoadPlayAndFreeSpraniSet(long set);

// Reads every byte (the sum goes nowhere): a block's bounds under test.
void ReadAll(const void* p, size_t n);

}  // namespace fuzz
