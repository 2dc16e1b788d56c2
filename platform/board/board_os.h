// The board library's only way to its devices. Every call a board module would make on the
// cabinet (the driver node, the I2C node, port I/O, I/O privilege, configuration and /proc files)
// goes through these functions. Behind them sits the simulated board of this folder: the PC build
// never issues real port I/O, never raises its I/O privilege and never opens the host's device nodes.
//
// Sections: node calls, port I/O and privilege, files, board tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/types.h>

// --- node calls -------------------------------------------------------------------------------
// Device nodes known to the simulated board: "/dev/kbb" (baseboard) and "/dev/i2c/0" (EEPROM).
// Descriptors are positive; -1 with errno set on failure.
int bosOpen(const char* path, int flags);
int bosClose(int fd);
// `arg` is the request's argument: a pointer for requests that pass a record, otherwise the value
// itself cast to a pointer. Returns what the driver returns (-1 with errno on failure).
int bosIoctl(int fd, unsigned long request, void* arg);
ssize_t bosRead(int fd, void* buf, size_t len);
ssize_t bosWrite(int fd, const void* buf, size_t len);
// Stand-in for select() on one node: 1 when readable within `usec`, 0 when not, -1 on a bad node.
int bosWaitReadable(int fd, long usec);

// --- port I/O and privilege -------------------------------------------------------------------
int bosIopl(int level);
uint8_t bosInb(uint16_t port);
uint16_t bosInw(uint16_t port);
uint32_t bosInl(uint16_t port);
void bosOutb(uint8_t value, uint16_t port);
void bosOutw(uint16_t value, uint16_t port);
void bosOutl(uint32_t value, uint16_t port);

// --- files ------------------------------------------------------------------------------------
// Opens a board file by its absolute board name. The chipset's configuration space
// ("/proc/bus/pci/...") comes from the simulated chipset; every other name resolves below the board
// root. While the root is "/" names below "/proc/", "/etc/" and "/var/run/" are not opened at all,
// so the host's own system files are never read or replaced. Null with errno on failure.
FILE* bosFopen(const char* path, const char* mode);
// Removes a board file (same mapping and refusals as bosFopen). 0 or -1 with errno.
int bosRemove(const char* path);

// --- board tools ------------------------------------------------------------------------------
// The board's shell tools, run from an argument vector (null-terminated; no shell ever parses it,
// so no value can change what runs). The default backend is the simulated board OS
// (sim_os.h): it records every command and answers as the board's tools would; it never runs this
// machine's programs.
// Runs a tool to its end. Its standard output goes to `out` (NUL-terminated, cut to `cap` - 1
// bytes; `out` may be null). Returns the exit status, or -1 when it cannot be started.
int bosRunCommand(const char* const argv[], char* out, int cap);
// Starts a tool that keeps running (the DHCP client). 0, or -1 when it cannot be started.
int bosSpawnCommand(const char* const argv[]);
// Sends a signal to a board process. Process ids below 2 are refused (-1).
int bosKill(int pid, int sig);
// Waits `usec` microseconds of board time (the simulated board lets it pass at once).
void bosSleepUsec(unsigned long usec);
