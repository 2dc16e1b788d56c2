// Shared memory between host and baseboard (allocator and transfers) and the backup SRAM.
#pragma once

#include <cstdint>

// The allocator's block list, in address order, ended by an allocated terminator of size 0.
struct smb {
  smb* pNxt;
  smb* pPre;
  int bAlloc;
  uint32_t adr;
  uint32_t size;
};
struct sml {
  smb* pHead;
  smb* pTail;
};

constexpr uint32_t BC_SHM_FIRST_ADR = 0x1000;
constexpr uint32_t BC_SHM_FIRST_SIZE = 0x7F000;
constexpr uint32_t BC_SHM_BASEBOARD_BASE = 0xF00000;  // the window as the baseboard sees it

int bcShmInit();
void bcShmExit();
uint32_t bcShmAlloc(uint32_t n);
int bcShmFree(uint32_t adr);
int bcShmCopyTo(uint32_t adr, const void* buf, uint32_t len);
int bcShmCopyFrom(void* buf, uint32_t adr, uint32_t len);
uint32_t bcShmReadl(uint32_t adr);
int bcShmReadw(uint32_t adr);
int bcShmReadb(uint32_t adr);
void bcShmWritel(uint32_t value, uint32_t adr);
void bcShmWritew(uint16_t value, uint32_t adr);
void bcShmWriteb(uint8_t value, uint32_t adr);

// Internals run under the allocator's lock.
int bcShmInitOld();
uint32_t bcShmAllocOld(uint32_t n);
int bcShmFreeOld(uint32_t adr);
void bcShmCollect(smb* block);
// The list, for inspection.
const sml* bcShmList();

// Backup SRAM copies: len on success; -1 for an address or length not a multiple of 4 (nothing is
// copied) and for a transfer the driver refused.
int bcSramCopyTo(uint32_t sramAdr, const void* buf, uint32_t len);
int bcSramCopyFrom(void* buf, uint32_t sramAdr, uint32_t len);
int bcSramSet(uint32_t sramAdr, uint8_t byte, uint32_t len);
