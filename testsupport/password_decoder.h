// Reads an end-of-game password back into its record, for tests only: the game never reads a code.
// Inverts the code's steps with the game's own tables, so every encoding test can be a round trip.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace testsupport {

struct DecodedPassword {
  bool ok = false;          // 16 characters, each from its position's alphabet
  std::array<uint8_t, 8> record{};  // as generatePassword built it (check field zero)
  uint8_t check = 0;        // the check field found in the code
  uint8_t check_expected = 0;  // the check field the record gives
  uint16_t crc = 0;         // the CRC carried by the code
  uint16_t crc_expected = 0;   // the CRC of the record with its check field
  bool Valid() const { return ok && check == check_expected && crc == crc_expected; }
};

DecodedPassword DecodePassword(const std::string& code);

}  // namespace testsupport
