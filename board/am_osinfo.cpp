// OS and network information.
//  1. text helpers (grep, awk over tool output and files)
//  2. DHCP client
//  3. reading eth0
//  4. changing eth0
//  5. baseboard facts
//  6. system information
//
// Tools run from argument vectors through the board-tool seam; the filtering the board did with
// shell pipelines is done here on their output, so no value ever passes through a shell.
#include "board/am_osinfo.h"

#include <arpa/inet.h>

#include <algorithm>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/am_internal.h"
#include "board/am_lib.h"
#include "board/bc.h"
#include "platform/board/board_os.h"

// Reads and changes the settings of eth0 and collects facts about the system by running standard
// tools, reading files under /proc and asking the baseboard. Tool output lands in a local buffer,
// is narrowed by grep, awk and FieldOf, and is then parsed into numbers or copied into the
// caller's record. The state of the DHCP client, worked out afresh from the process list and the
// pid file at each query, steers both the reading and the changing of eth0. Changes have to stop a
// client first and then set address, name servers and route in that order.
int amOsinfoDebugLevel = 0;
const char* amOsinfoVersion = AM_VERSION_TEXT("amOsinfo", "0.15");
const char* strDhcpcdPidFile = "/var/run/dhcpcd-eth0.pid";

namespace {

// -------------------------------------------------------------------------------------------------
// 1. text helpers

constexpr int kOut = 4096;  // room for one tool's output

// Every copy below is bounded by the buffer it goes into (`cap` bytes with the terminating NUL) as
// well as by the helper's own limit: what does not fit is refused, never cut or written past.
size_t Room(size_t cap, size_t limit) { return cap == 0 ? 0 : std::min(cap - 1, limit); }

// Lines of `text` containing `needle`, appended to out (each with its newline, 255 bytes in all).
// 0 found, 1 not found, 3 a line too long or the output full.
int grep(int mode, const char* needle, const char* text, char* out, size_t cap) {
  (void)mode;
  // Emptied before the checks, so a caller that ignores the result finds an empty string and not
  // old data.
  if (out && cap > 0) out[0] = '\0';
  const size_t room = Room(cap, 255);
  if (!text || !needle) return 1;
  int result = 1;
  size_t used = 0;
  const char* p = text;
  while (*p) {
    const char* nl = std::strchr(p, '\n');
    size_t len = nl ? static_cast<size_t>(nl - p) : std::strlen(p);
    // The limit holds for each line reached, matching or not: one overlong line ends the search
    // with 3, even after earlier matches.
    if (len > 254) {
      AM_DEBUG(amOsinfoDebugLevel, "%s:%s: Err too long line %.*s\n", "am_osinfo.c", "grep", static_cast<int>(len), p);
      return 3;
    }
    std::string line(p, len);
    if (line.find(needle) != std::string::npos) {
      result = 0;
      // With a null out the call is a plain test for the needle, and the 255-byte limit on matches
      // does not apply.
      if (out) {
        if (used + len + 1 > room) {
          AM_DEBUG(amOsinfoDebugLevel, "%s:%s: Err output overflow\n", "am_osinfo.c", "grep");
          return 3;
        }
        std::memcpy(out + used, p, len);
        // The newline is added even when the last line of text had none, so users of the result
        // can split it on newlines.
        out[used + len] = '\n';
        used += len + 1;
        out[used] = '\0';
      }
    }
    p += len + (nl ? 1 : 0);
  }
  return result;
}

// The same over a stream; lines past the output's room are left out. 2 for no stream.
int grepFile(int mode, const char* needle, FILE* f, char* out, size_t cap) {
  (void)mode;
  if (out && cap > 0) out[0] = '\0';
  if (!f) return 2;
  const size_t room = Room(cap, 255);
  int result = 1;
  size_t used = 0;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    size_t len = std::strlen(line);
    // A full buffer without a newline means the line goes on. Continuing would treat its remainder
    // as a separate line, so the search stops.
    if (len == 255 && line[254] != '\n' && !std::feof(f)) {
      AM_DEBUG(amOsinfoDebugLevel, "%s:%s: Err too long line %s\n", "am_osinfo.c", "grepFile", line);
      return 3;
    }
    if (std::strstr(line, needle)) {
      result = 0;
      // A match without room is skipped while the result stays 0, so a later, shorter line may
      // still be stored.
      if (out && used + len <= room) {
        std::memcpy(out + used, line, len);
        used += len;
        out[used] = '\0';
      }
    }
  }
  return result;
}

// The n-th white-space separated field of the line (n from 1). 0 found, 1 not, 3 too long for
// out (254 characters at most).
int awk(int n, const char* line, char* out, size_t cap) {
  if (out && cap > 0) out[0] = '\0';
  if (!line || n < 1) return 1;
  // The length limit also applies when out is null and only the field's presence is asked for.
  const size_t room = out ? Room(cap, 254) : 254;
  const char* p = line;
  for (int field = 1; *p; ++field) {
    while (*p == ' ' || *p == '\t') ++p;
    // A newline ends the search, so on text of several lines only the first is looked at. FieldOf
    // and the name server parsing rely on this.
    if (!*p || *p == '\n') return 1;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n') ++p;
    if (field == n) {
      size_t len = static_cast<size_t>(p - start);
      if (len > room) {
        AM_DEBUG(amOsinfoDebugLevel, "%s:%s: output overflow\n", "am_osinfo.c", "awk");
        return 3;
      }
      if (out) {
        std::memcpy(out, start, len);
        out[len] = '\0';
      }
      return 0;
    }
    if (*p == '\n') return 1;
  }
  return 1;
}

// The first line of `text` containing `needle`, field n, with `prefix` removed from its start.
// False when there is none or it does not fit out.
bool FieldOf(const char* text, const char* needle, int n, const char* prefix, char* out, size_t cap) {
  if (cap > 0) out[0] = '\0';
  char lines[256];
  // A result of 3 counts as not found too: the matching lines must together fit into 255 bytes,
  // although only the first is used.
  if (grep(0, needle, text, lines, sizeof lines) != 0) return false;
  char field[256];
  if (awk(n, lines, field, sizeof field) != 0) return false;
  size_t pl = prefix ? std::strlen(prefix) : 0;
  const char* v = (pl && std::strncmp(field, prefix, pl) == 0) ? field + pl : field;
  size_t len = std::strlen(v);
  if (len > Room(cap, 254)) {
    AM_DEBUG(amOsinfoDebugLevel, "%s:%s: output overflow\n", "am_osinfo.c", "FieldOf");
    return false;
  }
  std::memcpy(out, v, len);
  out[len] = '\0';
  return true;
}

int Run(std::initializer_list<const char*> args, char* out = nullptr, int cap = 0) {
  const char* argv[16] = {};
  int i = 0;
  // The array starts out as null pointers and at most 15 are filled, so the vector stays
  // null-terminated. Further arguments would be dropped.
  for (const char* a : args)
    if (i < 15) argv[i++] = a;
  return bosRunCommand(argv, out, cap);
}

void Dotted(uint32_t addr, char* out) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&addr);
  std::snprintf(out, 16, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

bool Parse(const char* text, uint32_t* out) {
  in_addr a;
  // inet_aton takes numeric addresses and looks up no names; on failure the caller's value stays
  // unchanged.
  if (inet_aton(text, &a) == 0) return false;
  *out = a.s_addr;
  return true;
}

bool PidFileExists(uint32_t* pid) {
  FILE* f = bosFopen(strDhcpcdPidFile, "r");
  if (!f) return false;
  unsigned v = 0;
  // Being able to open the file is what counts as true. If no number can be read from it, pid
  // keeps the value the caller put in.
  if (std::fscanf(f, "%u", &v) == 1 && pid) *pid = v;
  std::fclose(f);
  return true;
}

// The growing wait for a stopping client: 0, 0.1, 0.2 ... 2.9 s between checks.
void WaitForClientToStop() {
  // Thirty checks whose waits add up to 43.5 s, plus the time the checks take. Nothing tells the
  // caller whether the client stopped or the time ran out.
  for (unsigned long wait = 0; wait <= 2900000; wait += 100000) {
    bosSleepUsec(wait);
    if (amOsinfoGetDhcpStatusEth0() == AM_OSINFO_DHCP_STATUS_NG) return;
  }
}

}  // namespace

// -------------------------------------------------------------------------------------------------
// 2. DHCP client

int amOsinfoGetDhcpStatusEth0Ex(uint32_t* pid) {
  char out[kOut];
  // With -f the whole command line is matched, and with -l the name is printed behind the process
  // id, so the id leads each line.
  Run({"pgrep", "-fl", "eth0"}, out, sizeof out);
  char line[256];
  if (grep(0, "dhcpcd-bin", out, line, sizeof line) != 0) return AM_OSINFO_DHCP_STATUS_NG;
  // strtoul stops at the first non-digit and so yields the id of the first matching line.
  uint32_t found = static_cast<uint32_t>(std::strtoul(line, nullptr, 10));
  // found already holds the id from the process list, which remains in force if the file holds no
  // number.
  bool pidFile = PidFileExists(&found);
  if (pid) *pid = found;
  // A client process without its pid file is reported as still at work; the file's presence is
  // what turns the status to OK.
  return pidFile ? AM_OSINFO_DHCP_STATUS_OK : AM_OSINFO_DHCP_STATUS_RUNNIG;
}

int amOsinfoGetDhcpStatusEth0() { return amOsinfoGetDhcpStatusEth0Ex(nullptr); }

int amOsinfoExecDhcpEth0() {
  const char* argv[] = {"dhcpcd", "eth0", nullptr};
  // Zero says no more than that the spawn call succeeded. Whether an address was obtained shows
  // later in amOsinfoGetDhcpStatusEth0.
  if (bosSpawnCommand(argv) != 0) {
    AM_DEBUG(amOsinfoDebugLevel, "%s: fork error.\n", "amOsinfoExecDhcpEth0");
    return -1;
  }
  return 0;
}

int amOsinfoRequestDhcpEth0(int go) {
  if (go == 0) return AM_OSINFO_ERR_ARG;
  return amOsinfoExecDhcpEth0();
}

int amOsinfoKillDhcpEth0() {
  char out[kOut];
  int status = Run({"busybox", "ps"}, out, sizeof out);
  char lines[256];
  bool running = false;
  if (grep(0, "dhcpcd", out, lines, sizeof lines) == 0) {
    char both[256];
    // The second search runs over the lines found by the first, so both words must stand on the
    // same line.
    running = grep(0, "eth0", lines, both, sizeof both) == 0;
  }
  // With no client found, the result is that of the ps run itself, so a failed ps is passed on to
  // the caller.
  if (!running) return status;
  // Without a pid file the processes are looked up and sent signal 15 directly; with one, dhcpcd
  // -k ends the client and two seconds are allowed for it.
  if (!PidFileExists(nullptr)) {
    Run({"pgrep", "dhcpcd-bin"}, out, sizeof out);
    for (char* p = out; *p;) {
      char* end;
      // Ids come one per line; strtol moves end past each one, and an end that has not moved means
      // no number is left.
      long pid = std::strtol(p, &end, 10);
      if (end == p) break;
      // Only real process ids: 0 and -1 would signal whole groups.
      if (pid > 1) bosKill(static_cast<int>(pid), 15);
      p = end;
      while (*p == '\n' || *p == ' ') ++p;
    }
    return 0;
  }
  Run({"dhcpcd", "-k", "eth0"});
  bosSleepUsec(2000000);
  return 0;
}

// -------------------------------------------------------------------------------------------------
// 3. reading eth0

int amOsinfoGetNetworkPropertyEth0(AM_SYSDATAwH_NETWORK* rec) {
  if (!rec) return AM_OSINFO_ERR_ARG;
  int status = amOsinfoGetDhcpStatusEth0();
  char ifc[kOut];
  if (Run({"ifconfig", "eth0"}, ifc, sizeof ifc) != 0) return AM_OSINFO_NG;
  bool hasAddress = grep(0, "inet addr", ifc, nullptr, 0) == 0;
  if (status == AM_OSINFO_DHCP_STATUS_NG) {
    // Bit 0 of m_Flag tells whether a DHCP client is present; the other bits keep the caller's
    // values.
    rec->m_Flag &= ~1u;
  } else {
    rec->m_Flag |= 1u;
  }
  char text[32];
  rec->m_IpAddress = 0;
  if (status == AM_OSINFO_DHCP_STATUS_OK || (status == AM_OSINFO_DHCP_STATUS_NG && hasAddress)) {
    if (!FieldOf(ifc, "inet addr", 2, "addr:", text, sizeof text) || !Parse(text, &rec->m_IpAddress)) return AM_OSINFO_NG;
  }
  rec->m_SubnetMask = 0;
  if (grep(0, "Mask", ifc, nullptr, 0) == 0) {
    if (!FieldOf(ifc, "Mask", 4, "Mask:", text, sizeof text) || !Parse(text, &rec->m_SubnetMask)) return AM_OSINFO_NG;
  }
  rec->m_Gateway = 0;
  char routes[kOut];
  if (Run({"route"}, routes, sizeof routes) != 0) return AM_OSINFO_NG;
  char ug[256];
  // Gateway routes carry the flags UG. The lines are narrowed to eth0 in a second pass, and field
  // 2 of what remains is the gateway; no such route leaves it 0.
  if (grep(0, "UG", routes, ug, sizeof ug) == 0) {
    char both[256];
    if (grep(0, "eth0", ug, both, sizeof both) == 0) {
      if (!FieldOf(both, "eth0", 2, nullptr, text, sizeof text) || !Parse(text, &rec->m_Gateway)) return AM_OSINFO_NG;
    }
  }
  rec->m_PrimaryDns = rec->m_SecondaryDns = 0;
  FILE* f = bosFopen("/etc/resolv.conf", "r");
  // A missing file is no error and leaves both servers 0.
  if (f) {
    char servers[256];
    int found = grepFile(0, "nameserver", f, servers, sizeof servers);
    std::fclose(f);
    if (found == 0) {
      // Points at the newline behind the first server line; text after it means that a second
      // server is listed.
      const char* second = std::strchr(servers, '\n');
      if (awk(2, servers, text, sizeof text) != 0 || !Parse(text, &rec->m_PrimaryDns)) return AM_OSINFO_NG;
      if (second && second[1]) {
        uint32_t dns2 = 0;
        if (awk(2, second + 1, text, sizeof text) != 0 || !Parse(text, &dns2)) return AM_OSINFO_NG;
        // A second server equal to the first is reported as none.
        rec->m_SecondaryDns = dns2 == rec->m_PrimaryDns ? 0 : dns2;
      }
    }
  }
  return AM_OSINFO_OK;
}

int amOsinfoGetNetworkProperty(uint32_t out[6]) {
  if (!out) return AM_OSINFO_ERR_ARG;
  AM_SYSDATAwH_NETWORK rec;
  // Needed because amOsinfoGetNetworkPropertyEth0 alters just one bit of m_Flag and leaves the
  // others as it finds them.
  std::memset(&rec, 0, sizeof rec);
  if (amOsinfoGetNetworkPropertyEth0(&rec) != 0) return AM_OSINFO_NG;
  // The order of these six values is the one amOsinfoModifyNetworkProperty expects in prop.
  out[0] = rec.m_Flag;
  out[1] = rec.m_IpAddress;
  out[2] = rec.m_SubnetMask;
  out[3] = rec.m_Gateway;
  out[4] = rec.m_PrimaryDns;
  out[5] = rec.m_SecondaryDns;
  // Success returns the DHCP status, not AM_OSINFO_OK. It is queried again here, so it can differ
  // from bit 0 of out[0] if the client changed meanwhile.
  return amOsinfoGetDhcpStatusEth0();
}

// -------------------------------------------------------------------------------------------------
// 4. changing eth0

int amOsinfoGetParamByDhcp(uint32_t mode) {
  if (mode > 1) return AM_OSINFO_ERR_ARG;
  int status = amOsinfoGetDhcpStatusEth0();
  // A request already under way is left alone, whatever the mode.
  if (status == AM_OSINFO_DHCP_STATUS_RUNNIG) return AM_OSINFO_DHCP_STATUS_RUNNIG;
  if (status == AM_OSINFO_DHCP_STATUS_OK) {
    // Mode 0 is content with the existing lease; mode 1 ends that client and requests a new one.
    if (mode == 0) return AM_OSINFO_OK;
    Run({"dhcpcd", "eth0", "-k"});
    WaitForClientToStop();
  } else if (status != AM_OSINFO_DHCP_STATUS_NG) {
    AM_DEBUG(amOsinfoDebugLevel, "%s: non-defined status code\n", "amOsinfoGetParamByDhcp");
    return AM_OSINFO_NG;
  }
  // eth0 gets a temporary address and a default route before the client starts. The results of
  // both commands are not checked; only a failed start of the client is reported.
  Run({"ifconfig", "eth0", "addr", "0.0.0.1"});
  Run({"route", "add", "-net", "default", "netmask", "0.0.0.0", "gw", "0.0.0.1", "dev", "eth0"});
  if (amOsinfoExecDhcpEth0() != 0) return AM_OSINFO_NG;
  // The request has merely been started; callers follow its progress through
  // amOsinfoGetDhcpStatusEth0.
  return AM_OSINFO_DHCP_STATUS_RUNNIG;
}

int amOsinfoModifyNetworkAdr(uint32_t ip, uint32_t mask) {
  uint32_t pid = 0;
  // pid is filled in for both states with a client, so it holds an id from the process list or the
  // pid file when the signal is sent below.
  int status = amOsinfoGetDhcpStatusEth0Ex(&pid);
  if (status == AM_OSINFO_DHCP_STATUS_RUNNIG) {
    int r = bosKill(static_cast<int>(pid), 15);
    if (r != 0) AM_DEBUG(amOsinfoDebugLevel, "%s: kill %d returns %d?\n", "amOsinfoModifyNetworkAdr", pid, r);
  } else if (status == AM_OSINFO_DHCP_STATUS_OK) {
    // The client goes before the address is set, since dhcpcd configures the interface itself and
    // could overwrite the new values.
    Run({"dhcpcd", "eth0", "-k"});
    WaitForClientToStop();
  } else if (status != AM_OSINFO_DHCP_STATUS_NG) {
    AM_DEBUG(amOsinfoDebugLevel, "%s: non-defined status code\n", "amOsinfoModifyNetworkAdr");
    return AM_OSINFO_NG;
  }
  // The old default route and name servers are dropped with the old address. A caller using this
  // function alone is left without both; amOsinfoModifyNetworkProperty puts them back.
  Run({"route", "del", "-net", "default", "dev", "eth0"});
  bosRemove("/etc/resolv.conf");
  char ipText[16], maskText[16];
  Dotted(ip, ipText);
  Dotted(mask, maskText);
  // Any failure of the tool is a failure, whatever its exit code.
  if (Run({"ifconfig", "eth0", "addr", ipText, "netmask", maskText}) != 0) {
    AM_DEBUG(amOsinfoDebugLevel, "%s: system error.\n", "amOsinfoModifyNetworkAdr");
    return AM_OSINFO_NG;
  }
  return AM_OSINFO_OK;
}

int amOsinfoModifyNetworkProperty(const uint32_t prop[6]) {
  if (!prop) return AM_OSINFO_ERR_ARG;
  // Must come before resolv.conf is written, because it deletes that file. prop[0], the flag word,
  // is not used.
  if (amOsinfoModifyNetworkAdr(prop[1], prop[2]) != 0) return AM_OSINFO_NG;
  FILE* f = bosFopen("/etc/resolv.conf", "w");
  if (!f) {
    AM_DEBUG(amOsinfoDebugLevel, "%s: fopen failed. (fpConf)\n", "amOsinfoModifyNetworkProperty");
    return AM_OSINFO_NG;
  }
  char text[16];
  for (int i = 4; i <= 5; ++i) {
    // Zero stands for no server, matching what amOsinfoGetNetworkProperty delivers.
    if (prop[i] == 0) continue;
    Dotted(prop[i], text);
    std::fprintf(f, "nameserver %s\n", text);
  }
  std::fclose(f);
  // Changing the address removed the default route: the stored gateway is put back.
  if (prop[3] != 0) {
    Dotted(prop[3], text);
    // A failure here is reported although address and name servers have already been changed;
    // nothing is rolled back.
    if (Run({"route", "add", "-net", "default", "netmask", "0.0.0.0", "gw", text, "dev", "eth0"}) != 0) {
      AM_DEBUG(amOsinfoDebugLevel, "%s: system error.\n", "amOsinfoModifyNetworkProperty");
      return AM_OSINFO_NG;
    }
  }
  return AM_OSINFO_OK;
}

// -------------------------------------------------------------------------------------------------
// 5. baseboard facts

namespace {

bool SysInfo(baseboard_sysinfo* info) {
  if (!amLibIsBasebdAvailable()) return false;
  // bcCmdSysInfoGet reports success as non-zero, unlike the functions here that return 0 for it.
  return bcCmdSysInfoGet(info) != 0;
}

}  // namespace

int amOsinfoGetBaseBoardSerialId(char* out) {
  if (!out) return AM_OSINFO_ERR_ARG;
  baseboard_sysinfo info;
  if (!SysInfo(&info)) return AM_OSINFO_NG;
  // out needs 17 bytes: 16 are copied and the last stays NUL, which ends the text even if the
  // board's field is full.
  std::memset(out, 0, 17);
  std::memcpy(out, info.strProductSerialNo, 16);
  return AM_OSINFO_OK;
}

int amOsinfoGetBaseBoardFirmVersion(char* out) {
  if (!out) return AM_OSINFO_ERR_ARG;
  baseboard_sysinfo info;
  if (!SysInfo(&info)) return AM_OSINFO_NG;
  // bootArea selects which of the two firmware areas is reported: non-zero takes the old area's
  // version, zero the new one's.
  bcGetVersionString(info.bootArea ? info.pOldAreaVer : info.pNewAreaVer, out);
  return AM_OSINFO_OK;
}

int amOsinfoGetBaseBoardFirmVersionBCD(uint32_t* out) {
  if (!out) return AM_OSINFO_ERR_ARG;
  baseboard_sysinfo info;
  if (!SysInfo(&info)) return AM_OSINFO_NG;
  // The same choice of area as in amOsinfoGetBaseBoardFirmVersion. The first two version bytes go
  // to the upper half and the lower half is 0: 0x01, 0x23 gives 0x01230000.
  const uint8_t* b = info.bootArea ? info.pOldAreaVer : info.pNewAreaVer;
  *out = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16);
  return AM_OSINFO_OK;
}

// -------------------------------------------------------------------------------------------------
// 6. system information

namespace {

// Up to `max` bytes of a board file as text (NUL-terminated within out). Bytes read, -1 when
// missing.
template <size_t N>
int ReadText(const char* path, char (&out)[N], size_t max) {
  out[0] = '\0';
  FILE* f = bosFopen(path, "r");
  if (!f) return -1;
  // One byte of the array is held back for the NUL, whatever max says. Line ends stay in the text.
  size_t n = std::fread(out, 1, std::min(max, N - 1), f);
  std::fclose(f);
  out[n] = '\0';
  return static_cast<int>(n);
}

// Unlike the helpers above, this one cuts text that is too long, and still terminates it.
void Keep(char* dst, size_t cap, const char* src) { std::snprintf(dst, cap, "%s", src); }

// `lspci | grep NEEDLE | cut -f3 -d "%"`: the third %-field of each matching line (a line without
// the delimiter whole).
std::string SoundModel(const char* listing, const char* needle) {
  char lines[256];
  // Matches that together exceed 255 bytes also end up as an empty result.
  if (grep(0, needle, listing, lines, sizeof lines) != 0) return "";
  std::string out;
  for (const char* p = lines; *p;) {
    const char* nl = std::strchr(p, '\n');
    std::string line(p, nl ? nl - p : std::strlen(p));
    size_t a = line.find('%');
    if (a == std::string::npos) {
      out += line + "\n";
    } else {
      // The third field lies between the second and third delimiter, or runs to the line's end:
      // "x%Creative%SB%y" gives "SB". With a single delimiter the result is an empty line.
      size_t b = line.find('%', a + 1);
      if (b != std::string::npos) {
        size_t c = line.find('%', b + 1);
        out += line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
      }
      out += "\n";
    }
    p += line.size() + (nl ? 1 : 0);
  }
  return out;
}

}  // namespace

int amOsinfoGetSystemInformation(AM_SYSDATA_SYSTEMINFORMATION* info) {
  // Here 1 means success and 0 failure, the reverse of the other calls.
  if (!info) return 0;
  char buf[kOut];

  // A file that cannot be read leaves its field as the caller had it, except where a default is
  // set first.
  if (ReadText("/proc/sys/kernel/osrelease", buf, 16) >= 0) {
    char* nl = std::strchr(buf, '\n');
    if (nl) *nl = '\0';
    Keep(info->m_strKernel, sizeof info->m_strKernel, buf);
  }

  FILE* f = bosFopen("/proc/meminfo", "r");
  // The one source whose absence ends the collection; the fields below are then not filled in.
  if (!f) return 0;
  char line[256], field[256];
  // The second field of the line is in kB, and dividing by 1024 gives MB: 524288 becomes 512.
  if (grepFile(0, "MemTotal", f, line, sizeof line) == 0 && awk(2, line, field, sizeof field) == 0)
    info->m_MemorySize = static_cast<uint32_t>(std::strtoul(field, nullptr, 10) / 1024);
  std::fclose(f);

  // `cat /proc/pci | grep -nA 1 "<bus 1 device 0>" | awk 'NR==2{print $6}'`
  info->m_strVideoModel[0] = '\0';
  if ((f = bosFopen("/proc/pci", "r")) != nullptr) {
    int number = 0;
    bool next = false;
    while (std::fgets(line, sizeof line, f)) {
      ++number;
      if (next) {
        char numbered[300];
        // Rebuilds the "12-" mark that grep -n puts before a following line. On an indented line
        // the mark is a field of its own, so field 6 is the fifth word of the line itself.
        std::snprintf(numbered, sizeof numbered, "%d-%s", number, line);
        if (awk(6, numbered, field, sizeof field) == 0) {
          // awk's print ends with a newline, so the stored model name does too if it fits.
          std::string printed = std::string(field) + "\n";
          Keep(info->m_strVideoModel, sizeof info->m_strVideoModel, printed.c_str());
        }
        break;
      }
      // Set after the test above, so it is the line behind the match that gets used.
      if (std::strstr(line, "Bus  1, device   0, function  0:")) next = true;
    }
    std::fclose(f);
  }

  char listing[kOut];
  Run({"lspci"}, listing, sizeof listing);
  std::string sound = SoundModel(listing, "Multimedia audio controller: %Creative");
  // The length includes the newline, so a single model name of up to eight characters counts as
  // not found and the search widens to all audio controllers.
  if (sound.size() <= 9) sound = SoundModel(listing, "Multimedia audio controller:");
  Keep(info->m_strSoundModel, sizeof info->m_strSoundModel, sound.c_str());

  info->m_StorageSize = 0;
  // The capacity is given in 512-byte sectors, 2048 of which make one MB: 78165360 becomes 38166.
  if (ReadText("/proc/ide/hdb/capacity", buf, 63) >= 0)
    info->m_StorageSize = static_cast<uint32_t>(std::strtoul(buf, nullptr, 10) / 2048);
  if (ReadText("/proc/ide/hdb/model", buf, 64) >= 0)
    Keep(info->m_strStorageModel, sizeof info->m_strStorageModel, buf);

  // Up to eight hex digits are read. "01020304" gives major 1, minor 2 and build 0x0304, printed
  // as "1.02(BUILD 0304)".
  if (ReadText("/boot/version", buf, 8) >= 2) {
    uint32_t v = static_cast<uint32_t>(std::strtoul(buf, nullptr, 16));
    info->m_MajorBootVersion = static_cast<uint8_t>(v >> 24);
    info->m_MinorBootVersion = static_cast<uint8_t>((v >> 16) & 0xFF);
    info->m_BuildBootVersion = static_cast<uint16_t>(v & 0xFFFF);
    std::snprintf(info->m_strBootVersion, sizeof info->m_strBootVersion, "%X.%02X(BUILD %04X)",
                  info->m_MajorBootVersion, info->m_MinorBootVersion, info->m_BuildBootVersion);
  }

  info->m_strBasebdSerial[0] = '\0';
  info->m_strBasebdFirmVersion[0] = '\0';
  // Both the chip in the PCI listing and the loaded driver are required before the baseboard is
  // asked for anything.
  bool baseboard = grep(0, "MPC8272", listing, nullptr, 0) == 0;
  bool driver = false;
  if ((f = bosFopen("/proc/modules", "r")) != nullptr) {
    driver = grepFile(0, "basebd", f, nullptr, 0) == 0;
    std::fclose(f);
  }
  if (baseboard && driver) {
    // Has to hold the 17 bytes of the serial id as well as the version text.
    char text[64];
    Keep(info->m_strBasebdSerial, sizeof info->m_strBasebdSerial,
         amOsinfoGetBaseBoardSerialId(text) == 0 ? text : "Unknown");
    Keep(info->m_strBasebdFirmVersion, sizeof info->m_strBasebdFirmVersion,
         amOsinfoGetBaseBoardFirmVersion(text) == 0 ? text : "Unknown");
  } else {
    // Without a baseboard the serial stays empty and the version shows dashes, whereas "Unknown"
    // means it is present but gave no answer.
    Keep(info->m_strBasebdFirmVersion, sizeof info->m_strBasebdFirmVersion, "-.--");
  }
  return 1;
}
