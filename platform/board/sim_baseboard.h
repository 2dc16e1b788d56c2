// The simulated baseboard behind the node "/dev/kbb": its driver requests, the command channel with
// an answer delay, the shared-memory window, the backup SRAM and the system flash sector (both kept
// in files below the board root so they survive a restart), the firmware's version words, the old
// tagged interface, and fault injection for each error path.
//
// Sections: layout constants, configuration and faults, inspection, lifecycle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/board/jvs_bus.h"

// --- layout -----------------------------------------------------------------------------------
constexpr uint32_t kSimBbShmSize = 0x80000;         // shared-memory window
constexpr uint32_t kSimBbShmBase = 0xF00000;        // the window as the baseboard addresses it
constexpr uint32_t kSimBbSramSize = 0x40000;        // backup SRAM
constexpr uint32_t kSimBbSysSectorAdr = 0xFFFF0000; // system sector in baseboard memory
constexpr uint32_t kSimBbSysSectorSize = 0x10000;
constexpr uint32_t kSimBbSysSectorFlash = 0x3F0000; // the same sector's flash offset
constexpr uint32_t kSimBbFirmNewAdr = 0xFFC10000;   // firmware area "new" (256 bytes readable)
constexpr uint32_t kSimBbFirmOldAdr = 0xFFF10000;   // firmware area "old"
constexpr uint32_t kSimBbFirmAreaSize = 0x100;

// Files below the board root.
constexpr const char* kSimBbSramFile = "/var/basebd/backup_sram.bin";
constexpr const char* kSimBbSysSectorFile = "/var/basebd/system_sector.bin";

// --- configuration and faults -----------------------------------------------------------------
struct SIM_BB_CONFIG {
  uint8_t driverVersion[4];   // answered to 0x8004BC02; 00 15 00 00 selects the current interface
  uint32_t answerDelayPolls;  // polls answered "not yet" before an answer is ready
  uint32_t answerDelayUsec;   // and/or time before it is ready
  // A board answers within a bounded time however rarely it is polled: an answer held back only
  // by answerDelayPolls is ready anyway once this long has passed since its command (0: the polls
  // alone count).
  uint32_t answerDueUsec;
  uint8_t firmNewVer[4], firmNewDate[4], firmOldVer[4], firmOldDate[4];
  int32_t bootArea;           // sysinfo's bootArea
};

struct SIM_BB_FAULTS {
  int failOpen;          // open of the node fails (no driver)
  int failVersion;       // the version request fails (version reads 0)
  int failStart;         // request 0x300 returns non-zero
  int failSend;          // a sent command comes back without an id (word 0 bit 31 clear)
  int failPollIoctl;     // the answer poll request itself fails
  int dropAnswers;       // commands are taken but never answered
  int32_t forceStatus;   // non-zero: answer status of matching commands
  uint32_t forceStatusCode;  // command code to match (0 = every command)
  int forceStatusCount;  // how many commands get it (0 = every one until cleared)
  int failSram;          // the SRAM copy requests fail
  int failShmPosition;   // request 0x400 fails
  int hostAreaBusy;      // old interface: 0x101 reports busy
};

SIM_BB_CONFIG& simBbConfig();
SIM_BB_FAULTS& simBbFaults();

// --- inspection -------------------------------------------------------------------------------
struct SIM_BB_COMMAND {
  uint32_t code;     // command code (low 12 bits of word 0; the old interface's tag removed)
  uint32_t prm[7];
  int tag;           // old interface: the tag, else -1
};
// The commands the baseboard received, oldest first: the latest kSimBbCommandLogMax at most (the
// game sends some every frame, all day), the older half dropped when it is full.
constexpr size_t kSimBbCommandLogMax = 1024;
const std::vector<SIM_BB_COMMAND>& simBbCommandLog();
void simBbClearCommandLog();
// Direct views of the simulated memories (tests build fixtures and check results through them).
uint8_t* simBbShm();
uint8_t* simBbSram();
uint8_t* simBbSysSector();
// Number of answers still waiting to be fetched or polled.
int simBbPendingAnswers();
// Number of ioctl requests the node has seen with the given request code.
int simBbIoctlCount(unsigned long request);

// --- lifecycle --------------------------------------------------------------------------------
// Powers the simulated baseboard off: closes its node, forgets every pending command, the shared
// memory, the configuration and the faults. The SRAM and the system sector are read again from
// their files at the next open, as a board that was switched off and on.
void simBbReset();
// Persists the SRAM and the system sector now (they are also written through and synced on every
// change).
void simBbFlush();

// Used by the node dispatcher of board_os.cpp.
int simBbOpen();
int simBbClose();
int simBbIoctl(unsigned long request, void* arg);
long simBbRead(void* buf, unsigned long len);
long simBbWrite(const void* buf, unsigned long len);
int simBbReadable();
