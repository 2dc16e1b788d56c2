// Offsets inside loaded files.
//
// Data files hold 32-bit offsets from the start of their block. They are relocated once, at load,
// into self-relative offsets (target address minus the field's own address), so a block stays usable
// when the handle heap moves it, and on a 64-bit host a 32-bit field can still reach its target.
//
//  RelOff<T>      a 32-bit self-relative offset field; 0 means null
//  RelocateOffset turns one file offset field into a self-relative one, checked against the block
//  BlockView      bounds checks for reading records of a block before they are relocated
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

template <typename T>
struct RelOff {
  int32_t off;  // target - &off, or 0 for none

  bool IsNull() const { return off == 0; }
  T* Get() const {
    if (off == 0) return nullptr;
    // Through the address's integer value: the target lies elsewhere in the block, not inside
    // this 4-byte field, and the compiler's object-size checks must not treat it so.
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(&off) + static_cast<intptr_t>(off));
  }
  T* operator->() const { return Get(); }
  T& operator[](size_t i) const { return Get()[i]; }
  void Set(const void* target) {
    off = target ? static_cast<int32_t>(reinterpret_cast<const char*>(target) -
                                        reinterpret_cast<const char*>(&off))
                 : 0;
  }
};
static_assert(sizeof(RelOff<int>) == 4, "offset fields stay 32 bits");

// A loaded block: its bytes and their count.
struct BlockView {
  const uint8_t* base;
  size_t size;

  // True when [offset, offset + count * elem) lies inside the block without overflow.
  bool Contains(uint64_t offset, uint64_t count, uint64_t elem) const {
    if (offset > size) return false;
    if (elem != 0 && count > (size - offset) / elem) return false;
    return true;
  }
  template <typename T>
  bool ContainsArray(uint64_t offset, uint64_t count) const {
    return Contains(offset, count, sizeof(T));
  }
  // Reads a little-endian 32-bit word at `offset` if it lies inside the block.
  bool ReadU32(uint64_t offset, uint32_t* out) const {
    if (!Contains(offset, 1, 4)) return false;
    std::memcpy(out, base + offset, 4);
    return true;
  }
};

// Relocates the offset field at `field` (inside `block`) from "offset from block start" into a
// self-relative offset. The target must leave room for `count` elements of `elem` bytes.
// A zero field stays null. Returns false, leaving the field unchanged, when the target is outside
// the block.
inline bool RelocateOffset(uint8_t* block, size_t blockSize, int32_t* field, uint64_t count = 1,
                           uint64_t elem = 1) {
  uint32_t fileOff;
  std::memcpy(&fileOff, field, 4);
  if (fileOff == 0) return true;
  BlockView v{block, blockSize};
  if (!v.Contains(fileOff, count, elem)) return false;
  const uint8_t* fieldAddr = reinterpret_cast<uint8_t*>(field);
  if (fieldAddr < block || fieldAddr + 4 > block + blockSize) return false;
  int64_t rel = static_cast<int64_t>(fileOff) - static_cast<int64_t>(fieldAddr - block);
  if (rel == 0) return false;  // a field pointing at itself would read back as null
  int32_t r = static_cast<int32_t>(rel);
  std::memcpy(field, &r, 4);
  return true;
}

template <typename T>
inline bool RelocateOffset(uint8_t* block, size_t blockSize, RelOff<T>* field, uint64_t count = 1) {
  return RelocateOffset(block, blockSize, &field->off, count, sizeof(T));
}

// Relocates `count` consecutive offset fields starting at `first` (a table of offsets inside the
// block), each target leaving room for `elem` bytes. Every entry is checked before any is changed,
// so a bad table leaves the block as it was. Returns false on the first bad entry.
inline bool RelocateOffsetArray(uint8_t* block, size_t blockSize, int32_t* first, uint64_t count,
                                uint64_t elem = 1) {
  BlockView v{block, blockSize};
  const uint8_t* table = reinterpret_cast<uint8_t*>(first);
  if (table < block || !v.Contains(static_cast<uint64_t>(table - block), count, 4)) return false;
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t fileOff;
    std::memcpy(&fileOff, table + 4 * i, 4);
    if (fileOff == 0) continue;
    if (!v.Contains(fileOff, 1, elem)) return false;
    if (fileOff == static_cast<uint64_t>(table - block) + 4 * i) return false;
  }
  for (uint64_t i = 0; i < count; ++i) RelocateOffset(block, blockSize, first + i, 1, elem);
  return true;
}
