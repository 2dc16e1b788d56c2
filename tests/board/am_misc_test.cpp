// Check values, the MD5 digest against the system's md5sum, serial ids and MAC addresses.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "board/am_misc.h"
#include "testsupport/temp_dir.h"

namespace {

const uint8_t* Bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

std::string Md5Hex(const void* data, uint32_t len) {
  AM_MD5SUM m;
  amMd5SumCreate(&m);
  amMd5SumGet(&m, len, data);
  amMd5SumResult(&m);
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", m.Result[i]);
  return hex;
}

TEST(AmMisc, Crc32CheckValues) {
  uint32_t table[256];
  amCrc32RCreateTable(table);
  const char* s = "123456789";
  uint32_t crc = amCrc32RGet(table, 9, Bytes(s), 0xFFFFFFFF);
  EXPECT_EQ(crc, 0x340BC6D9u);
  EXPECT_EQ(crc, ~static_cast<uint32_t>(crc32(0, Bytes(s), 9)));
  EXPECT_EQ(amCrc32RGet(table, 0, Bytes(s), 0x12345678), 0x12345678u);
  EXPECT_EQ(amCrc32RGet(table, -5, Bytes(s), 0xFFFFFFFF), 0xFFFFFFFFu);
  // Feeding in pieces gives the same value.
  uint32_t part = amCrc32RGet(table, 4, Bytes(s), 0xFFFFFFFF);
  EXPECT_EQ(amCrc32RGet(table, 5, Bytes(s) + 4, part), crc);
}

TEST(AmMisc, Crc16CheckValue) {
  uint16_t table[256];
  amCrc16RCreateTable(table);
  EXPECT_EQ(amCrc16RGet(table, 9, Bytes("123456789"), 0), 0x2189u);
  EXPECT_EQ(amCrc16RGet(table, 0, Bytes("1"), 0x1ABCD), 0xABCDu);
}

TEST(AmMisc, Md5TestSuite) {
  std::map<std::string, std::string> suite = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : suite)
    EXPECT_EQ(Md5Hex(text.data(), static_cast<uint32_t>(text.size())), digest) << text;
}

TEST(AmMisc, Md5EveryLengthMatchesMd5sum) {
  testsupport::TempDir dir;
  std::vector<uint8_t> data(200);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + 7);
  std::string cmd = "cd '" + dir.path() + "' && md5sum";
  for (int n = 0; n <= 200; ++n) {
    dir.Write("f" + std::to_string(n), std::vector<uint8_t>(data.begin(), data.begin() + n));
    cmd += " f" + std::to_string(n);
  }
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256];
  std::map<int, std::string> expect;
  while (std::fgets(line, sizeof line, p)) {
    char hex[64], name[64];
    if (std::sscanf(line, "%63s %63s", hex, name) == 2) expect[std::atoi(name + 1)] = hex;
  }
  ASSERT_EQ(pclose(p), 0);
  ASSERT_EQ(expect.size(), 201u);
  for (int n = 0; n <= 200; ++n) {
    EXPECT_EQ(Md5Hex(data.data(), n), expect[n]) << "length " << n;
    // Fed in uneven pieces.
    AM_MD5SUM m;
    amMd5SumCreate(&m);
    int at = 0;
    for (int step = 1; at < n; step = step * 3 % 71 + 1) {
      int take = std::min(step, n - at);
      amMd5SumGet(&m, take, data.data() + at);
      at += take;
    }
    amMd5SumResult(&m);
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", m.Result[i]);
    EXPECT_EQ(std::string(hex), expect[n]) << "pieces, length " << n;
  }
  // A caller that feeds whole blocks and leaves the rest in the trailer itself.
  AM_MD5SUM m;
  amMd5SumCreate(&m);
  amMd5SumGet(&m, 128, data.data());
  std::memcpy(m.Trailer, data.data() + 128, 59);
  m.Remain = 59;
  amMd5SumResult(&m);
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", m.Result[i]);
  EXPECT_EQ(std::string(hex), expect[187]);
}

TEST(AmMisc, SerialIdValidity) {
  struct Case {
    const char* id;
    int valid;
  } cases[] = {
      {"KRTV-01A00009999", 1},  {"KRTI-01A00009999", 0},  {"KRTV-0OA00009999", 0},
      {"KRTV-01A0000999I", 0},  {"krtv-01A00009999", 0},  {"KRTV-01A000099990", 0},
      {"KRTV_01A00009999", 0},  {"KRTV-01A0000999", 0},   {"A1B2-C3D12345678", 1},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(amSerialIdIsValid(c.id), c.valid) << c.id;
  EXPECT_EQ(amSerialIdIsValid(nullptr), 0);
}

TEST(AmMisc, SerialIdIncrementAndTerms) {
  char out[32];
  EXPECT_EQ(amSerialIdIncrement("KRTV-01A00009999", out), 1);
  EXPECT_STREQ(out, "KRTV-01A00019999");
  EXPECT_EQ(amSerialIdIncrement("KRTV-01A01990000", out), 200);
  EXPECT_STREQ(out, "KRTV-01A02000000");
  EXPECT_EQ(amSerialIdIncrement("KRTV-01A99991234", out), -1);
  EXPECT_EQ(amSerialIdIncrement("KRTV-01I00001234", out), -1);

  struct Term {
    uint32_t year;
    int month;
    const char* code;
  } terms[] = {{2006, 4, "4901"}, {2007, 3, "4916"}, {2006, 9, "4906"},
               {2006, 10, "4911"}, {2007, 1, "4914"}, {2007, 12, "5013"}};
  for (const Term& t : terms) {
    char code[8];
    EXPECT_EQ(amSerialIdEncodeTerm(t.year, t.month, code), 4);
    EXPECT_STREQ(code, t.code);
    uint32_t y = 0, m = 0;
    EXPECT_EQ(amSerialIdDecodeTerm(code, &y, &m), t.month);
    EXPECT_EQ(y, t.year) << t.code;
    EXPECT_EQ(m, static_cast<uint32_t>(t.month));
  }
  EXPECT_EQ(amSerialIdAddTerm("KRTV-01A00009999", 2006, 4, out), 0);
  EXPECT_STREQ(out, "KRTV-01A4901");
  EXPECT_EQ(amSerialIdAddTerm("bad", 2006, 4, out), -1);
  EXPECT_EQ(amSerialIdAddTerm("KRTV-01A00009999", 2200, 4, out), -1);  // a term needs four places

  char conv[12];
  EXPECT_EQ(amSerialIdConvert("KRTV-01A00009999", conv), 0);
  EXPECT_STREQ(conv, "KRTV01A0000");
  EXPECT_EQ(amSerialIdConvert("KRTV-01A", conv), -1);
}

TEST(AmMisc, MacAddresses) {
  uint8_t mac[6] = {ZevoMacAddress[0], ZevoMacAddress[1], ZevoMacAddress[2], 0x00, 0x00, 0xFF};
  uint8_t out[6];
  EXPECT_TRUE(amMacAddressIsValid(mac));
  EXPECT_EQ(amMacAddressIncrement(mac, out), 256);
  EXPECT_EQ(out[3], 0x00);
  EXPECT_EQ(out[4], 0x01);
  EXPECT_EQ(out[5], 0x00);
  mac[3] = mac[4] = mac[5] = 0xFF;
  EXPECT_EQ(amMacAddressIncrement(mac, out), -1);
  mac[0] ^= 1;
  EXPECT_FALSE(amMacAddressIsValid(mac));
  EXPECT_EQ(amMacAddressIncrement(mac, out), -1);
}

TEST(AmMisc, DumpRows) {
  uint8_t data[18];
  for (int i = 0; i < 18; ++i) data[i] = static_cast<uint8_t>(i);
  testing::internal::CaptureStderr();
  amDebugDumpEx("T\n", "%04X: ", 0x100, data, 18);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out,
            "T\n0100: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n"
            "0110: 10 11 \n");
}

}  // namespace
