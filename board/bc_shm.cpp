// Shared memory between host and baseboard, and the backup SRAM.
//  1. allocator
//  2. shared-memory transfers
//  3. backup SRAM
#include "board/bc_shm.h"

#include <cstdlib>
#include <cstring>
#include <pthread.h>

#include "board/am_internal.h"
#include "board/bc_lib.h"
#include "platform/board/board_os.h"
#include "platform/board/kbb_driver.h"

// Hands out blocks of a shared-memory window, moves data in and out of that window, and reads and
// writes the backup SRAM. The allocator keeps its list in host memory and returns window
// addresses; the transfers take such addresses as plain numbers and do not check them against the
// list. bcShmInit has to build the list before a block can be had. One lock covers the list and
// the window transfers, a second one the SRAM, and both kinds of transfer go through the driver
// node g_fdBb.
const char* bcShmVersion = AM_VERSION_TEXT("bcShm", "0.10");

namespace {

pthread_mutex_t s_semShm = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t s_semSram = PTHREAD_MUTEX_INITIALIZER;
sml s_sml = {nullptr, nullptr};

struct Lock {
  explicit Lock(pthread_mutex_t* m) : m_(m) { pthread_mutex_lock(m_); }
  ~Lock() { pthread_mutex_unlock(m_); }
  pthread_mutex_t* m_;
};

void FreeList() {
  smb* b = s_sml.pHead;
  while (b) {
    smb* next = b->pNxt;
    std::free(b);
    b = next;
  }
  s_sml.pHead = s_sml.pTail = nullptr;
}

smb* NewBlock(int alloc, uint32_t adr, uint32_t size) {
  smb* b = static_cast<smb*>(std::calloc(1, sizeof(smb)));
  if (!b) return nullptr;
  b->bAlloc = alloc;
  b->adr = adr;
  b->size = size;
  return b;
}

// Also frees the block; its size must already have been added to a neighbour, or that stretch of
// the window is lost.
void Unlink(smb* b) {
  if (b->pPre) b->pPre->pNxt = b->pNxt;
  if (b->pNxt) b->pNxt->pPre = b->pPre;
  if (s_sml.pHead == b) s_sml.pHead = b->pNxt;
  if (s_sml.pTail == b) s_sml.pTail = b->pPre;
  std::free(b);
}

}  // namespace

// -------------------------------------------------------------------------------------------------
// 1. allocator

int bcShmInitOld() {
  // A second start forgets the blocks handed out before, and their addresses can be given out
  // again.
  FreeList();
  smb* first = NewBlock(0, BC_SHM_FIRST_ADR, BC_SHM_FIRST_SIZE);
  // Marked allocated so that no merge takes it; as it stays last, splits and merges never have to
  // move the tail.
  smb* term = NewBlock(1, 0, 0);
  if (!first || !term) {
    std::free(first);
    std::free(term);
    return 0;
  }
  first->pNxt = term;
  term->pPre = first;
  s_sml.pHead = first;
  s_sml.pTail = term;
  return 1;
}

int bcShmInit() {
  Lock lock(&s_semShm);
  return bcShmInitOld();
}

void bcShmExit() {
  Lock lock(&s_semShm);
  FreeList();
}

uint32_t bcShmAllocOld(uint32_t n) {
  // Sizes beyond the window would wrap the rounding below.
  if (n >= BC_SHM_FIRST_SIZE) return 0;
  // Rounds up to 16 bytes, always past n: 0 gives 16, 15 gives 16, 16 gives 32. A first request of
  // 100 gets 112 bytes at 0x1000 and leaves the rest at 0x1070.
  uint32_t need = (n | 15) + 1;
  for (smb* b = s_sml.pHead; b && b != s_sml.pTail; b = b->pNxt) {
    if (b->bAlloc || b->size < need) continue;
    if (b->size == need) {
      b->bAlloc = 1;
      return b->adr;
    }
    // The rest block is made before anything is changed, so running out of host memory leaves the
    // list as it was.
    smb* rest = NewBlock(0, b->adr + need, b->size - need);
    if (!rest) return 0;
    b->bAlloc = 1;
    rest->pPre = b;
    rest->pNxt = b->pNxt;
    if (b->pNxt) b->pNxt->pPre = rest;
    b->pNxt = rest;
    b->size = need;
    return b->adr;
  }
  return 0;
}

uint32_t bcShmAlloc(uint32_t n) {
  Lock lock(&s_semShm);
  return bcShmAllocOld(n);
}

// Free neighbours are joined at each release, so one look to either side is enough. The following
// block goes first, because joining the previous one frees this block; the caller must not use it
// afterwards.
void bcShmCollect(smb* block) {
  smb* next = block->pNxt;
  if (next && next != s_sml.pTail && !next->bAlloc) {
    block->size += next->size;
    Unlink(next);
  }
  smb* prev = block->pPre;
  if (prev && !prev->bAlloc) {
    prev->size += block->size;
    Unlink(block);
  }
}

int bcShmFreeOld(uint32_t adr) {
  // The search ends before the terminator, whose address is 0, so passing on a failed allocation's
  // 0 changes nothing and returns 0.
  for (smb* b = s_sml.pHead; b && b != s_sml.pTail; b = b->pNxt) {
    if (b->adr != adr) continue;
    b->bAlloc = 0;
    bcShmCollect(b);
    return 1;
  }
  return 0;
}

int bcShmFree(uint32_t adr) {
  Lock lock(&s_semShm);
  return bcShmFreeOld(adr);
}

const sml* bcShmList() { return &s_sml; }

// -------------------------------------------------------------------------------------------------
// 2. shared-memory transfers

int bcShmCopyTo(uint32_t adr, const void* buf, uint32_t len) {
  // Position and transfer are two driver calls on one node; without the lock another thread could
  // move the position between them.
  Lock lock(&s_semShm);
  if (bosIoctl(g_fdBb, KBB_IOCTL_SHM_POSITION, reinterpret_cast<void*>(static_cast<uintptr_t>(adr))) != 0)
    return -1;
  return static_cast<int>(bosWrite(g_fdBb, buf, len));
}

int bcShmCopyFrom(void* buf, uint32_t adr, uint32_t len) {
  Lock lock(&s_semShm);
  // The address travels as the request's argument itself, not as a pointer to it.
  if (bosIoctl(g_fdBb, KBB_IOCTL_SHM_POSITION, reinterpret_cast<void*>(static_cast<uintptr_t>(adr))) != 0)
    return -1;
  return static_cast<int>(bosRead(g_fdBb, buf, len));
}

// A failed positioning reads as 0, the same as a stored 0.
uint32_t bcShmReadl(uint32_t adr) {
  uint32_t v = 0;
  bcShmCopyFrom(&v, adr, 4);
  return v;
}

// Sign-extended, as in bcShmReadb: a stored 0xFFFF comes back as -1.
int bcShmReadw(uint32_t adr) {
  int16_t v = 0;
  bcShmCopyFrom(&v, adr, 2);
  return v;
}

int bcShmReadb(uint32_t adr) {
  int8_t v = 0;
  bcShmCopyFrom(&v, adr, 1);
  return v;
}

void bcShmWritel(uint32_t value, uint32_t adr) { bcShmCopyTo(adr, &value, 4); }
void bcShmWritew(uint16_t value, uint32_t adr) { bcShmCopyTo(adr, &value, 2); }
void bcShmWriteb(uint8_t value, uint32_t adr) { bcShmCopyTo(adr, &value, 1); }

// -------------------------------------------------------------------------------------------------
// 3. backup SRAM

namespace {

int SramTransfer(unsigned long request, uint32_t sramAdr, const void* buf, uint32_t len) {
  // One test for both values: address 0x102 with length 4 gives 0x106, whose low two bits are not
  // zero.
  if ((sramAdr | len) & 3) return -1;
  KBB_SRAM_XFER x{sramAdr, len, reinterpret_cast<uintptr_t>(buf)};
  Lock lock(&s_semSram);
  // A refused transfer is a failure: the backup records above must not take it for a save.
  if (bosIoctl(g_fdBb, request, &x) != 0) return -1;
  return static_cast<int>(len);
}

}  // namespace

int bcSramCopyTo(uint32_t sramAdr, const void* buf, uint32_t len) {
  return SramTransfer(KBB_IOCTL_SRAM_WRITE, sramAdr, buf, len);
}

int bcSramCopyFrom(void* buf, uint32_t sramAdr, uint32_t len) {
  return SramTransfer(KBB_IOCTL_SRAM_READ, sramAdr, buf, len);
}

int bcSramSet(uint32_t sramAdr, uint8_t byte, uint32_t len) {
  if ((sramAdr | len) & 3) return -1;
  uint32_t word = 0x01010101u * byte;
  for (uint32_t i = 0; i < len; i += 4) {
    // Each word is a transfer of its own, so a failure midway leaves the earlier words already
    // set.
    if (bcSramCopyTo(sramAdr + i, &word, 4) < 0) return -1;
  }
  return static_cast<int>(len);
}
