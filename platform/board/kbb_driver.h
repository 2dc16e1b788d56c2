// The baseboard driver's interface as seen from user space: request codes of the node and the
// record of its SRAM copy requests. Shared by the board library and the simulated driver.
#pragma once

#include <cstdint>

constexpr unsigned long KBB_IOCTL_GET_VERSION = 0x8004BC02;  // u8[4] out
constexpr unsigned long KBB_IOCTL_SEND = 0xC020BC06;         // 32 bytes in/out
constexpr unsigned long KBB_IOCTL_POLL = 0xC020BC07;         // 32 bytes in/out
constexpr unsigned long KBB_IOCTL_START = 0x300;             // argument 0
constexpr unsigned long KBB_IOCTL_SHM_POSITION = 0x400;      // argument: shared-memory address
constexpr unsigned long KBB_IOCTL_SRAM_WRITE = 0x600;        // KBB_SRAM_XFER
constexpr unsigned long KBB_IOCTL_SRAM_READ = 0x601;         // KBB_SRAM_XFER
constexpr unsigned long KBB_IOCTL_OLD_SEND = 0x100;          // 32 bytes in
constexpr unsigned long KBB_IOCTL_OLD_HOST_STATE = 0x101;    // int out: >= 0 free
constexpr unsigned long KBB_IOCTL_OLD_RECV = 0x201;          // 32 bytes out

// Argument of the SRAM copy requests. The buffer is a full pointer: a 64-bit process's buffers do
// not fit the 32-bit word the cabinet's driver took.
struct KBB_SRAM_XFER {
  uint32_t sramAdr;
  uint32_t len;
  uintptr_t buf;
};
static_assert(sizeof(KBB_SRAM_XFER::buf) == sizeof(void*), "buffer addresses travel whole");
