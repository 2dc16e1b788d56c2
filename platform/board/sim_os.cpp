// Simulated board OS.
//  1. state
//  2. the DHCP client and its pid file
//  3. tools
#include "platform/board/sim_os.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include "platform/board/sim_baseboard.h"
#include "platform/board_root.h"

namespace {

// -------------------------------------------------------------------------------------------------
// 1. state

const char kPidFile[] = "/var/run/dhcpcd-eth0.pid";

// queriesSinceStart counts the status looks that Query has made since the last StartClient. It is
// compared with st.pidFileDelay to decide when the pid file appears.
struct Os {
  SIM_OS_STATE st;
  std::vector<std::string> log;
  unsigned long long slept = 0;
  int queriesSinceStart = 0;
};

// Run, spawn, kill, sleep, reset and log clearing hold this lock for their whole body, so a
// command's log line and its effect on the state belong together.
std::recursive_mutex g_mutex;

SIM_OS_STATE DefaultState() {
  SIM_OS_STATE s{};
  s.hasAddress = true;
  s.ip = "10.0.0.1";
  s.mask = "255.255.255.0";
  s.gateway = "";
  s.dhcpRunning = false;
  s.dhcpPid = 0;
  // Zero makes StartClient write the pid file at once instead of leaving it to Query.
  s.pidFileDelay = 0;
  s.leaseIp = "192.168.0.50";
  s.leaseMask = "255.255.255.0";
  s.leaseGateway = "192.168.0.1";
  s.leaseDns = "192.168.0.1";
  s.lspci =
      "00:00.0 Host bridge: Chipset Host Bridge (rev 02)\n"
      "01:00.0 VGA compatible controller: Graphics Adapter (rev a2)\n"
      "02:01.0 Multimedia audio controller: Sound Adapter (rev 08)\n"
      "02:02.0 Bridge: MPC8272 baseboard bridge\n";
  s.spawnFails = false;
  return s;
}

// Built on first use with the defaults in place. simOsReset assigns into this same object, so a
// reference from simOsState or simOsLog still refers to the live state after a reset.
Os& O() {
  static Os os = [] {
    Os o;
    o.st = DefaultState();
    return o;
  }();
  return os;
}

// The log form of a command. A null argv gives an empty line, and arguments holding blanks are not
// quoted.
std::string Join(const char* const argv[]) {
  std::string line;
  for (int i = 0; argv && argv[i]; ++i) {
    if (i) line += ' ';
    line += argv[i];
  }
  return line;
}

void Put(std::string& out, const char* fmt, const std::string& a = "", const std::string& b = "",
         const std::string& c = "") {
  // Formats that use fewer than three strings ignore the surplus arguments. A line longer than 511
  // characters is cut.
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, a.c_str(), b.c_str(), c.c_str());
  out += buf;
}

// -------------------------------------------------------------------------------------------------
// 2. the DHCP client and its pid file

std::string PidPath() { return platform::BoardPath(kPidFile); }

// The board's system files live below the root; with the root at "/" the simulation keeps none.
bool FilesAllowed() { return !platform::BoardRoot().empty(); }

void WritePidFile(int pid) {
  if (!FilesAllowed()) return;
  std::string p = PidPath();
  // A failure to make the folder shows up as a failed fopen, and the file is then left out without
  // an error.
  platform::MakeDirs(p.substr(0, p.rfind('/')));
  if (FILE* f = std::fopen(p.c_str(), "w")) {
    std::fprintf(f, "%d\n", pid);
    std::fclose(f);
  }
}

// Replaces the whole file with one nameserver line. StopClient does not undo this, so the name
// server outlives the client.
void WriteResolver(const std::string& dns) {
  if (!FilesAllowed()) return;
  std::string p = platform::BoardPath("/etc/resolv.conf");
  platform::MakeDirs(p.substr(0, p.rfind('/')));
  if (FILE* f = std::fopen(p.c_str(), "w")) {
    std::fprintf(f, "nameserver %s\n", dns.c_str());
    std::fclose(f);
  }
}

void StartClient(Os& o) {
  SIM_OS_STATE& s = o.st;
  s.dhcpRunning = true;
  s.dhcpPid = 4321;
  // Restarted with each client, so a delay is counted from this start and not from an earlier one.
  o.queriesSinceStart = 0;
  s.hasAddress = true;
  s.ip = s.leaseIp;
  s.mask = s.leaseMask;
  s.gateway = s.leaseGateway;
  WriteResolver(s.leaseDns);
  // With a positive delay nothing is written here, and the pid file waits for Query.
  if (s.pidFileDelay <= 0) WritePidFile(s.dhcpPid);
}

// The old ip and mask stay in the state, but the tools print them only while hasAddress is set.
// The pid file may not exist yet if its delay was still running, so the result of unlink does not
// matter.
void StopClient(Os& o) {
  o.st.dhcpRunning = false;
  o.st.hasAddress = false;
  o.st.gateway.clear();
  if (FilesAllowed()) unlink(PidPath().c_str());
}

// Each look at the client's state brings a delayed pid file closer.
void Query(Os& o) {
  if (!o.st.dhcpRunning || o.st.pidFileDelay <= 0) return;
  // The equality makes the write happen once per start: with a delay of 3, the third look creates
  // the file and the fourth leaves it alone.
  if (++o.queriesSinceStart == o.st.pidFileDelay) WritePidFile(o.st.dhcpPid);
}

bool Dotted(const std::string& s) {
  unsigned a, b, c, d;
  char tail;
  return std::sscanf(s.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a < 256 && b < 256 &&
         c < 256 && d < 256;
}

// -------------------------------------------------------------------------------------------------
// 3. tools

int Tool(Os& o, const std::vector<std::string>& a, std::string& out) {
  // Commands are matched on their exact words and, apart from the address form of ifconfig, on
  // their exact argument count. Output is appended to out, and the return value is the tool's exit
  // status.
  SIM_OS_STATE& s = o.st;
  const std::string& t = a[0];
  size_t n = a.size();
  if (t == "ifconfig" && n == 2 && a[1] == "eth0") {
    out += "eth0      Link encap:Ethernet  HWaddr 02:00:5A:00:00:01\n";
    if (s.hasAddress) Put(out, "          inet addr:%s  Bcast:%s  Mask:%s\n", s.ip, "0.0.0.0", s.mask);
    out += "          UP BROADCAST RUNNING MULTICAST  MTU:1500  Metric:1\n";
    return 0;
  }
  if (t == "ifconfig" && n >= 4 && a[1] == "eth0" && a[2] == "addr") {
    // Address and mask are both checked before either is stored, so a bad mask leaves the old
    // address in place. Without a mask value the current mask is kept.
    if (!Dotted(a[3]) || (n >= 6 && (a[4] != "netmask" || !Dotted(a[5])))) {
      return 1;
    }
    s.ip = a[3];
    if (n >= 6) s.mask = a[5];
    s.hasAddress = true;
    return 0;
  }
  if (t == "route" && n == 1) {
    out += "Kernel IP routing table\n";
    out += "Destination     Gateway         Genmask         Flags Metric Ref    Use Iface\n";
    if (s.hasAddress) Put(out, "%-15s *               %-15s U     0      0        0 eth0\n", s.ip, s.mask);
    if (!s.gateway.empty()) Put(out, "default         %-15s 0.0.0.0         UG    0      0        0 eth0\n", s.gateway);
    return 0;
  }
  if (t == "route" && n == 10 && a[1] == "add" && a[2] == "-net" && a[3] == "default" && a[4] == "netmask" &&
      a[6] == "gw" && a[8] == "dev" && a[9] == "eth0") {
    // There is room for one default route: a second add fails with 7 until the first is deleted.
    // The netmask value in a[5] is not examined.
    if (!Dotted(a[7]) || !s.gateway.empty()) return 7;
    s.gateway = a[7];
    return 0;
  }
  if (t == "route" && n == 6 && a[1] == "del" && a[2] == "-net" && a[3] == "default" && a[5] == "eth0") {
    if (s.gateway.empty()) return 7;
    s.gateway.clear();
    return 0;
  }
  if (t == "pgrep" && n == 3 && a[1] == "-fl" && a[2] == "eth0") {
    // This listing is the one command that advances a delayed pid file. The file is written before
    // the output is returned, so a caller that sees the client on the last counted look can
    // already read it.
    Query(o);
    if (!s.dhcpRunning) return 1;
    out += std::to_string(s.dhcpPid) + " dhcpcd-bin eth0\n";
    return 0;
  }
  // Finding the client by its process name does not count as a look, so it leaves the pid file
  // delay untouched.
  if (t == "pgrep" && n == 2 && a[1] == "dhcpcd-bin") {
    if (!s.dhcpRunning) return 1;
    out += std::to_string(s.dhcpPid) + "\n";
    return 0;
  }
  if (t == "busybox" && n == 2 && a[1] == "ps") {
    out += "  PID  Uid     VmSize Stat Command\n    1 root        504 S   init\n";
    if (s.dhcpRunning) out += "  " + std::to_string(s.dhcpPid) + " root        412 S   dhcpcd-bin eth0\n";
    return 0;
  }
  // The option is accepted on either side of the interface name.
  if (t == "dhcpcd" && n == 3 && ((a[1] == "-k" && a[2] == "eth0") || (a[1] == "eth0" && a[2] == "-k"))) {
    if (!s.dhcpRunning) return 1;
    StopClient(o);
    return 0;
  }
  if (t == "lspci" && n == 1) {
    out += s.lspci;
    return 0;
  }
  if (t == "lsmod" && n == 1) {
    // The baseboard's driver module is loaded exactly while its node can be opened.
    out += "Module                  Size  Used by    Not tainted\n";
    if (!simBbFaults().failOpen) out += "basebd                 41216   1\n";
    out += "i2c-dev                 4004   0 (unused)\n";
    return 0;
  }
  // The status a shell gives for a command it cannot find. Known tools called with other arguments
  // end here too.
  return 127;
}

std::vector<std::string> Args(const char* const argv[]) {
  std::vector<std::string> a;
  for (int i = 0; argv && argv[i]; ++i) a.push_back(argv[i]);
  return a;
}

}  // namespace

SIM_OS_STATE& simOsState() { return O().st; }
const std::vector<std::string>& simOsLog() { return O().log; }
void simOsClearLog() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  O().log.clear();
}
unsigned long long simOsSleptUsec() { return O().slept; }

void simOsReset() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  // A plain Os has no lease or lspci text, so the defaults must be put back right after it. Files
  // already written below the board root are not removed.
  O() = Os();
  O().st = DefaultState();
}

int simOsRun(const char* const argv[], char* out, int cap) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  Os& o = O();
  std::vector<std::string> a = Args(argv);
  // Emptied first, so the early returns below leave the caller an empty string and not old text.
  if (out && cap > 0) out[0] = '\0';
  if (a.empty()) {
    errno = EINVAL;
    return -1;
  }
  // Logged before the fault lookup, so a tool that is made to fail still appears in the log.
  o.log.push_back(Join(argv));
  auto fail = o.st.toolStatus.find(a[0]);
  // Returns before Tool runs, so an injected failure changes no state and gives no output.
  if (fail != o.st.toolStatus.end()) return fail->second;
  std::string text;
  int status = Tool(o, a, text);
  if (out && cap > 0) {
    // One byte is kept for the terminator: a cap of 16 passes on at most 15 characters. The cut
    // does not affect the status or the state change.
    size_t n = std::min(text.size(), static_cast<size_t>(cap - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
  }
  return status;
}

int simOsSpawn(const char* const argv[]) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  Os& o = O();
  std::vector<std::string> a = Args(argv);
  if (a.empty()) return -1;
  o.log.push_back("spawn " + Join(argv));
  // Spawning has its own fault switch, and toolStatus is not consulted here.
  if (o.st.spawnFails) return -1;
  // Other commands, or a second start while the client runs, are logged and reported as started
  // without changing anything.
  if (a.size() == 2 && a[0] == "dhcpcd" && a[1] == "eth0" && !o.st.dhcpRunning) StartClient(o);
  return 0;
}

int simOsKill(int pid, int sig) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  Os& o = O();
  o.log.push_back("kill -" + std::to_string(sig) + " " + std::to_string(pid));
  // The simulated client is the one process that can be signalled. Other pids get ESRCH, as kill
  // gives for a process that does not exist.
  if (!o.st.dhcpRunning || pid != o.st.dhcpPid) {
    errno = ESRCH;
    return -1;
  }
  StopClient(o);
  return 0;
}

void simOsSleep(unsigned long usec) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  // Returns at once. Slept time does not bring a delayed pid file closer, since that delay counts
  // looks.
  O().slept += usec;
}
