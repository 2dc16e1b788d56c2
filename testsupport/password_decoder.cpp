/*
 * Turns a password back into its 8-byte record by undoing the symbol, permutation, key and
 * word-chaining steps, and returns the stored CRC and check value beside the ones recomputed from
 * the record.
 */
#include "testsupport/password_decoder.h"

#include <cstring>

#include "select/password.h"

namespace testsupport {

namespace {

uint16_t Word(const uint8_t* b, int i) { return uint16_t(b[2 * i] | b[2 * i + 1] << 8); }
void PutWord(uint8_t* b, int i, uint16_t w) {
  b[2 * i] = uint8_t(w);
  b[2 * i + 1] = uint8_t(w >> 8);
}
// Bits count from the top of each byte: k = 9 is mask 0x40 of byte 1.
int Bit(const uint8_t* b, int k) { return b[k >> 3] >> (7 - (k & 7)) & 1; }
void SetBit(uint8_t* b, int k) { b[k >> 3] = uint8_t(b[k >> 3] | 0x80 >> (k & 7)); }

}  // namespace

DecodedPassword DecodePassword(const std::string& code) {
  DecodedPassword d;
  if (code.size() != kPasswordChars) return d;
  // Characters to symbols to the 80 scrambled bits.
  uint8_t o[kPasswordBufferBytes] = {};
  for (int j = 0; j < kPasswordChars; ++j) {
    const char* table = j < 10 ? P_Make_tbl : P_Make_tbl2;
    const char* at = std::strchr(table, code[size_t(j)]);
    // strchr also finds the table's terminator, so a NUL in the code is refused separately.
    if (!at || code[size_t(j)] == '\0') return d;
    const int sym = int(at - table);
    for (int b = 0; b < 5; ++b)
      if (sym >> (4 - b) & 1) SetBit(o, j * 5 + b);
  }
  // Undo the permutation (output bit k came from input bit g_exchg_tbl[k]) and the key.
  uint8_t in[kPasswordBufferBytes] = {};
  for (int k = 0; k < 80; ++k)
    if (Bit(o, k)) SetBit(in, g_exchg_tbl[k]);
  for (int i = 0; i < kPasswordBufferBytes; ++i) in[i] = uint8_t(in[i] ^ g_ciphertext[i]);
  // The CRC, its mixes and the chained words.
  const uint16_t crc = uint16_t(in[8] << 8 | in[9]);
  const uint16_t m1 = PasswordRounds(crc), m2 = PasswordRounds(m1);
  uint8_t r[8];
  // Each later word is chained to the scrambled word before it, so only this one needs m1.
  PutWord(r, 2, uint16_t(Word(in, 0) ^ m1));
  PutWord(r, 1, uint16_t(Word(in, 1) ^ Word(in, 0)));
  PutWord(r, 0, uint16_t(Word(in, 2) ^ Word(in, 1)));
  PutWord(r, 3, uint16_t(Word(in, 3) ^ Word(in, 2)));
  const uint8_t b0 = r[0];
  r[0] = r[1];
  r[1] = b0;
  r[5] = uint8_t(r[5] ^ (m2 >> 8));
  r[6] = uint8_t(r[6] ^ m2);
  d.crc = crc;
  // Taken while r[7] still holds the check bits; the checksum below needs them masked off first.
  d.crc_expected = calcCrc16(8, r);
  d.check = uint8_t(r[7] & 0x7F);
  r[7] = uint8_t(r[7] & 0x80);
  d.check_expected = uint8_t(PasswordRounds(CalcCheckSum(r)) & 0x7F);
  std::memcpy(d.record.data(), r, 8);
  // Set even when the CRC or check value differs; the caller compares the pairs.
  d.ok = true;
  return d;
}

}  // namespace testsupport
