// The board's device seam, served by the simulated board.
#include "platform/board/board_os.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

#include "platform/board/sim_baseboard.h"
#include "platform/board/sim_chipset.h"
#include "platform/board/sim_eeprom.h"
#include "platform/board/sim_os.h"
#include "platform/board_root.h"

namespace {

// Gives callers file, port and process calls that end in the simulated devices. bosOpen knows two
// device paths and hands out a number of its own, which g_nodes maps to the device; the calls that
// take such a number look it up, fail with -1 and EBADF when it is unknown, and otherwise go to
// the matching simulator. Other files are opened or removed on the host through the board root.
enum Node { kKbb, kI2c };

// Guards g_nodes and g_nextFd; it is not held during a simulator call, so a slow device does not
// block the other descriptors.
std::mutex g_mutex;
std::map<int, Node> g_nodes;
// Numbers count up and are not reused, so a closed one stays unknown: the first open gives 1000,
// and the next gives 1001 even after 1000 was closed.
int g_nextFd = 1000;

bool Lookup(int fd, Node* node) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_nodes.find(fd);
  if (it == g_nodes.end()) return false;
  *node = it->second;
  return true;
}

// System files of the host are out of reach while the board root is "/".
bool BoardFileAllowed(const char* path) {
  if (!platform::BoardRoot().empty()) return true;
  return std::strncmp(path, "/proc/", 6) != 0 && std::strncmp(path, "/etc/", 5) != 0 &&
         std::strncmp(path, "/var/run/", 9) != 0;
}

}  // namespace

int bosOpen(const char* path, int flags) {
  if (!path) {
    errno = EFAULT;
    return -1;
  }
  Node node;
  if (std::strcmp(path, "/dev/kbb") == 0) {
    if (simBbOpen() != 0) return -1;
    node = kKbb;
  } else if (std::strcmp(path, "/dev/i2c/0") == 0) {
    if (simEepromOpen() != 0) return -1;
    node = kI2c;
  } else {
    errno = ENOENT;
    return -1;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  int fd = g_nextFd++;
  g_nodes[fd] = node;
  return fd;
}

int bosClose(int fd) {
  Node node;
  if (!Lookup(fd, &node)) {
    errno = EBADF;
    return -1;
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_nodes.erase(fd);
  }
  return node == kKbb ? simBbClose() : simEepromClose();
}

int bosIoctl(int fd, unsigned long request, void* arg) {
  Node node;
  if (!Lookup(fd, &node)) {
    errno = EBADF;
    return -1;
  }
  return node == kKbb ? simBbIoctl(request, arg) : simEepromIoctl(request, arg);
}

ssize_t bosRead(int fd, void* buf, size_t len) {
  Node node;
  // An i2c number fails here like an unknown one: that node is worked through bosIoctl.
  if (!Lookup(fd, &node) || node != kKbb) {
    errno = EBADF;
    return -1;
  }
  return simBbRead(buf, len);
}

ssize_t bosWrite(int fd, const void* buf, size_t len) {
  Node node;
  if (!Lookup(fd, &node) || node != kKbb) {
    errno = EBADF;
    return -1;
  }
  return simBbWrite(buf, len);
}

int bosWaitReadable(int fd, long usec) {
  Node node;
  if (!Lookup(fd, &node)) {
    errno = EBADF;
    return -1;
  }
  if (node != kKbb) return 0;
  if (simBbReadable()) return 1;
  if (usec > 0) {
    // A plain sleep that arriving data does not cut short, capped per call: a request for 500000
    // is answered after about 200000 microseconds.
    usleep(static_cast<useconds_t>(usec < 200000 ? usec : 200000));
    return simBbReadable();
  }
  return 0;
}

int bosIopl(int level) { return simChipsetIopl(level); }
uint8_t bosInb(uint16_t port) { return static_cast<uint8_t>(simChipsetIn(port, 1)); }
uint16_t bosInw(uint16_t port) { return static_cast<uint16_t>(simChipsetIn(port, 2)); }
uint32_t bosInl(uint16_t port) { return simChipsetIn(port, 4); }
void bosOutb(uint8_t value, uint16_t port) { simChipsetOut(port, value, 1); }
void bosOutw(uint16_t value, uint16_t port) { simChipsetOut(port, value, 2); }
void bosOutl(uint32_t value, uint16_t port) { simChipsetOut(port, value, 4); }

FILE* bosFopen(const char* path, const char* mode) {
  if (!path || !mode) {
    errno = EFAULT;
    return nullptr;
  }
  // Must come before the host-file check, which would refuse this /proc/ path under an empty root.
  // The caller gets its own 256-byte copy in memory, so writing to it does not change the chipset.
  if (std::strcmp(path, "/proc/bus/pci/00/1f.0") == 0) {
    if (simChipsetFaults().noConfigFile) {
      errno = ENOENT;
      return nullptr;
    }
    FILE* f = fmemopen(nullptr, 256, "w+");
    if (!f) return nullptr;
    fwrite(simChipsetConfig(), 1, 256, f);
    rewind(f);
    return f;
  }
  if (!BoardFileAllowed(path)) {
    errno = ENOENT;
    return nullptr;
  }
  return fopen(platform::BoardPath(path).c_str(), mode);
}

int bosRemove(const char* path) {
  if (!path) {
    errno = EFAULT;
    return -1;
  }
  if (!BoardFileAllowed(path)) {
    errno = EACCES;
    return -1;
  }
  return unlink(platform::BoardPath(path).c_str());
}

int bosRunCommand(const char* const argv[], char* out, int cap) { return simOsRun(argv, out, cap); }
int bosSpawnCommand(const char* const argv[]) { return simOsSpawn(argv); }
int bosKill(int pid, int sig) {
  // To kill, 0 and negative numbers mean groups of processes and 1 is init, so none of these is
  // passed on.
  if (pid < 2) {
    errno = EINVAL;
    return -1;
  }
  return simOsKill(pid, sig);
}
void bosSleepUsec(unsigned long usec) { simOsSleep(usec); }
