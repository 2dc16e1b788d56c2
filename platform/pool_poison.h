// Address-sanitizer marks for memory the program carves by hand (the handle heap's pools, the kit
// heap). A pool poisons what it does not hand out: its free space and the bytes between a block's
// requested size and its rounded size; a block is unpoisoned to its requested size when it is
// handed out and poisoned again when it comes back. A pool over the caller's memory unpoisons it
// all before giving it back. Without the address sanitizer these do nothing.
#pragma once

#include <cstddef>

#include <sanitizer/asan_interface.h>

inline void PoolPoison(const void* p, size_t bytes) {
  if (p && bytes) ASAN_POISON_MEMORY_REGION(p, bytes);
}
inline void PoolUnpoison(const void* p, size_t bytes) {
  if (p && bytes) ASAN_UNPOISON_MEMORY_REGION(p, bytes);
}
