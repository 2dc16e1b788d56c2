// Link set-up records (the handshake datagrams) built field by field from their byte offsets, with
// their checksum computed here independently of the transport's own.
//
//   record  = 1108-byte status record, then the handshake fields at 1108 to 1195
//   datagram = the record followed by zeros up to the node size
//
//   LinkSetupFields f;  f.node_id = 1;  f.phase = 2;
//   std::vector<uint8_t> d = LinkHandshakeDatagram(WriteLinkSetupRecord(f), 1248);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Four characters as the status record's game code word.
uint32_t LinkGameId(const char (&code)[5]);

struct LinkSetupFields {
  uint32_t transmode = 1;
  int32_t total_nodes = 2;
  int32_t node_id = 1;
  uint32_t cts = 0;
  uint32_t node_size = 1248;
  uint32_t port_field = 26665;
  uint32_t game_id = LinkGameId("TWNQ");
  uint32_t version = 3;
  std::string ip = "127.0.0.2";
  std::string mask = "255.0.0.0";
  uint32_t group = 0;
  uint32_t hs_timer = 0;
  uint32_t sync_time[3] = {0, 0, 0};
  uint32_t ip_tbl[4] = {0, 0, 0, 0};  // network order
  uint16_t ack[4] = {0, 0, 0, 0};
  uint16_t phase = 0;
  uint16_t flags = 0;
  bool good_checksum = true;
};

// 1196 bytes.
std::vector<uint8_t> WriteLinkSetupRecord(const LinkSetupFields& f);
// The record followed by zeros up to `node_size` bytes.
std::vector<uint8_t> LinkHandshakeDatagram(std::vector<uint8_t> record, size_t node_size);
// Ones-complement sum of 16-bit little-endian words, complemented; 0xFFFF in place of 0.
uint16_t LinkRecordChecksum(const std::vector<uint8_t>& bytes);

}  // namespace testsupport
