// The kit heap: first-fit blocks carved from the caller's memory, so that everything the audio kit
// holds (cue-sheet data, players, mixing buffers) stays inside the block the game set aside. The
// book-keeping lives outside the block. Under the address sanitizer the block's free space and the
// rounding after each block's requested bytes are poisoned.
#include <cstdint>
#include <map>

#include "platform/kit/cri_internal.h"
#include "platform/pool_poison.h"

struct CriHeapObj {
  uint8_t* base = nullptr;
  size_t size = 0;
  std::map<size_t, size_t> free_blocks;  // offset -> bytes
  std::map<size_t, size_t> used_blocks;
  int64_t used = 0;
};

namespace {

constexpr size_t kAlign = 16;
constexpr int32_t kMinHeap = 4096;
bool fail_create;

}  // namespace

namespace kitau {

void FailHeapCreate(bool on) { fail_create = on; }

int64_t HeapUsed(CriHeap heap) { return heap ? heap->used : 0; }

int64_t HeapAvailable(CriHeap heap) { return heap ? static_cast<int64_t>(heap->size) - heap->used : 0; }

void* HeapAlloc(CriHeap heap, size_t bytes) {
  if (!heap || bytes == 0) return nullptr;
  const size_t need = (bytes + kAlign - 1) / kAlign * kAlign;
  for (auto it = heap->free_blocks.begin(); it != heap->free_blocks.end(); ++it) {
    if (it->second < need) continue;
    const size_t at = it->first;
    const size_t rest = it->second - need;
    heap->free_blocks.erase(it);
    if (rest) heap->free_blocks[at + need] = rest;
    heap->used_blocks[at] = need;
    heap->used += static_cast<int64_t>(need);
    PoolUnpoison(heap->base + at, bytes);
    return heap->base + at;
  }
  return nullptr;
}

void HeapFree(CriHeap heap, void* p) {
  if (!heap || !p) return;
  const auto at = static_cast<size_t>(static_cast<uint8_t*>(p) - heap->base);
  auto used = heap->used_blocks.find(at);
  if (used == heap->used_blocks.end()) return;  // not a block of this heap
  size_t start = at, bytes = used->second;
  heap->used -= static_cast<int64_t>(bytes);
  heap->used_blocks.erase(used);
  PoolPoison(heap->base + start, bytes);
  auto next = heap->free_blocks.find(start + bytes);
  if (next != heap->free_blocks.end()) {
    bytes += next->second;
    heap->free_blocks.erase(next);
  }
  auto prev = heap->free_blocks.lower_bound(start);
  if (prev != heap->free_blocks.begin()) {
    --prev;
    if (prev->first + prev->second == start) {
      start = prev->first;
      bytes += prev->second;
      heap->free_blocks.erase(prev);
    }
  }
  heap->free_blocks[start] = bytes;
}

}  // namespace kitau

void criHeap_Initialize() {}

CriHeap criHeap_Create(void* block, int32_t size) {
  if (fail_create || !block || size < kMinHeap) return nullptr;
  auto* heap = new CriHeapObj;
  // The block's own alignment is the caller's; blocks handed out are aligned to 16.
  const auto addr = reinterpret_cast<uintptr_t>(block);
  const size_t skip = (kAlign - addr % kAlign) % kAlign;
  heap->base = static_cast<uint8_t*>(block) + skip;
  heap->size = static_cast<size_t>(size) - skip;
  heap->free_blocks[0] = heap->size / kAlign * kAlign;
  PoolPoison(heap->base, heap->size);
  return heap;
}

// The block goes back to its owner whole again.
void criHeap_Destroy(CriHeap heap) {
  if (heap) PoolUnpoison(heap->base, heap->size);
  delete heap;
}
