// Factory contents of the simulated board's memories (see sim_factory.h).
#include "platform/board/sim_factory.h"

#include <zlib.h>

#include <cstring>

namespace {

// A duplicated record: its two copies and its image size; `fill` writes the data after the CRC
// word into a zeroed image.
struct FactoryRecord {
  uint32_t at[2];
  uint32_t size;
  void (*fill)(uint8_t* image);
};

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Addresses as the system stores them: the first dotted number in the lowest byte.
void PutAddress(uint8_t* p, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  p[0] = a;
  p[1] = b;
  p[2] = c;
  p[3] = d;
}

void FillStatic(uint8_t* r) {
  static const char kSerial[] = "KRTV-01A00009999";  // model type 0, region 0
  std::memcpy(r + 15, kSerial, sizeof kSerial);
}
void FillNetworkType(uint8_t*) {}  // network type 0
// DHCP on, a fixed address in the cabinets' own network, mask 255.255.255.0, no gateway or DNS.
void FillNetwork(uint8_t* r, uint8_t host) {
  Put32(r + 8, 1);
  PutAddress(r + 12, 10, 0, 0, host);
  PutAddress(r + 16, 255, 255, 255, 0);
}
void FillEth0(uint8_t* r) { FillNetwork(r, 1); }
void FillEth1(uint8_t* r) { FillNetwork(r, 2); }
void FillCredit(uint8_t* r) {
  uint8_t* cfg = r + 32;
  cfg[0] = 99;  // most credits
  cfg[1] = 9;   // most service credits
  cfg[2] = 4;   // players
  cfg[4] = 1;   // service switches one per player
  cfg[6] = 1;   // preset
  cfg[8] = cfg[9] = 1;  // coin rates
  cfg[11] = 1;          // credit rate
  std::memset(cfg + 12, 1, 8);  // costs
}
void FillBootIdCrc(uint8_t*) {}  // no boot image recorded
void FillBackup(uint8_t* r) {
  for (int p = 0; p < 4; ++p) r[12 + 5 * p + 2] = 1;  // each player's base 1, nothing else
}

constexpr FactoryRecord kEepromRecords[] = {
    {{0x000, 0x200}, 0x20, FillStatic},  {{0x0A0, 0x2A0}, 0x10, FillNetworkType},
    {{0x0B0, 0x2B0}, 0x20, FillEth0},    {{0x0D0, 0x2D0}, 0x20, FillEth1},
    {{0x100, 0x300}, 0x40, FillCredit},  {{0x140, 0x340}, 0x30, FillBootIdCrc},
};
constexpr FactoryRecord kSramRecords[] = {{{0x4000, 0x4080}, 0x60, FillBackup}};

bool Blank(const std::vector<uint8_t>& mem, uint32_t at, uint32_t size, uint8_t blank) {
  for (uint32_t i = at; i < at + size; ++i)
    if (mem[i] != blank) return false;
  return true;
}

// Each record whose two copies are blank gets its image: the reflected CRC-32 of the bytes after
// the CRC word (initial value all ones, no final inversion), then the data.
template <size_t N>
void Program(std::vector<uint8_t>& mem, const FactoryRecord (&records)[N], uint8_t blank) {
  for (const FactoryRecord& r : records) {
    if (r.at[1] + r.size > mem.size() || !Blank(mem, r.at[0], r.size, blank) ||
        !Blank(mem, r.at[1], r.size, blank))
      continue;
    std::vector<uint8_t> image(r.size, 0);
    r.fill(image.data());
    Put32(image.data(), ~static_cast<uint32_t>(crc32(0, image.data() + 4, r.size - 4)));
    for (uint32_t at : r.at) std::memcpy(mem.data() + at, image.data(), r.size);
  }
}

}  // namespace

void simFactoryProgramEeprom(std::vector<uint8_t>& mem) { Program(mem, kEepromRecords, 0xFF); }

void simFactoryProgramSram(std::vector<uint8_t>& sram) { Program(sram, kSramRecords, 0x00); }
