/*
 * Builds a record by appending its fields in offset order, then computes the checksum over the
 * whole and patches it in. Offsets come solely from what was appended before, so a field added or
 * resized moves all that follow and the fixed patch offset with them.
 */
#include "testsupport/link_setup_writer.h"

#include "testsupport/byte_builder.h"

namespace testsupport {

uint32_t LinkGameId(const char (&code)[5]) {
  // The first character lands in the lowest byte: "TWNQ" gives 0x514E5754. The cast to uint8_t
  // keeps a negative char from spreading its sign into the upper bytes.
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

// Bytes 01 02 03 sum as 0x0201 + 0x0003 = 0x0204, giving 0xFDFB; an odd last byte is a low byte.
// Carries are folded back until the sum fits 16 bits.
uint16_t LinkRecordChecksum(const std::vector<uint8_t>& bytes) {
  uint64_t sum = 0;
  for (size_t i = 0; i < bytes.size(); i += 2)
    sum += bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return sum == 0xFFFF ? 0xFFFF : static_cast<uint16_t>(~sum);
}

std::vector<uint8_t> WriteLinkSetupRecord(const LinkSetupFields& f) {
  ByteBuilder b;
  b.U32(f.transmode).I32(f.total_nodes).I32(f.node_id).U32(0).U32(0).U32(f.cts);  // 0-23
  b.U32(f.node_size).U32(f.port_field).U32(f.game_id).U32(f.version);             // 24-39
  b.Fixed(f.ip, 16).Fixed(f.mask, 16);                                             // 40-71
  b.Zeros(1024).U32(f.group).U32(0).U32(0);                                        // 72-1107
  b.Zeros(1148 - 1108).U32(f.hs_timer);                                            // 1108-1151
  for (uint32_t t : f.sync_time) b.U32(t);                                         // 1152
  for (uint32_t a : f.ip_tbl) b.U32(a);                                            // 1164
  for (uint16_t w : f.ack) b.U16(w);                                               // 1180
  b.U16(f.phase).U16(f.flags).U16(0).U16(0);                                       // 1188-1195
  const uint16_t sum = LinkRecordChecksum(b.bytes());
  // The sum was taken while this field was still zero. The XOR with a nonzero constant makes the
  // bad checksum differ from the right one.
  b.PatchU16(1192, f.good_checksum ? sum : static_cast<uint16_t>(sum ^ 0x5A5A));
  return b.bytes();
}

std::vector<uint8_t> LinkHandshakeDatagram(std::vector<uint8_t> record, size_t node_size) {
  // A node size below the record's length cuts the record short.
  record.resize(node_size, 0);
  return record;
}

}  // namespace testsupport
