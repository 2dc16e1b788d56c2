// Little-endian record builder for fixtures: append fields, patch them later by position.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

// Numbers are copied as they lie in memory, so the little-endian layout holds on a little-endian
// host. Appending calls return the builder, so that fields can be chained in file order.
class ByteBuilder {
 public:
  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

  ByteBuilder& U8(uint8_t v) { bytes_.push_back(v); return *this; }
  ByteBuilder& U16(uint16_t v) { return Raw(&v, 2); }
  ByteBuilder& U32(uint32_t v) { return Raw(&v, 4); }
  ByteBuilder& I16(int16_t v) { return Raw(&v, 2); }
  ByteBuilder& I32(int32_t v) { return Raw(&v, 4); }
  ByteBuilder& U64(uint64_t v) { return Raw(&v, 8); }
  ByteBuilder& F32(float v) { return Raw(&v, 4); }
  ByteBuilder& Str(const std::string& s) { return Raw(s.data(), s.size()); }
  // A fixed-size text field, zero-padded (and cut) to n bytes.
  ByteBuilder& Fixed(const std::string& s, size_t n) {
    // Text of n bytes or more fills the field and leaves no terminating zero.
    for (size_t i = 0; i < n; ++i) U8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    return *this;
  }
  ByteBuilder& Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); return *this; }
  ByteBuilder& Bytes(const std::vector<uint8_t>& b) { return Raw(b.data(), b.size()); }
  // Pads with zeros up to a multiple of `n`.
  ByteBuilder& Align(size_t n) {
    while (bytes_.size() % n) bytes_.push_back(0);
    // With n = 4 a size of 5 grows to 8, while 8 stays as it is; n must not be 0.
    return *this;
  }
  // The source must not lie in this builder's own bytes, because the insertion may move them.
  ByteBuilder& Raw(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
    return *this;
  }

  // The patches overwrite and never grow the data. Asking at() for the field's last byte makes it
  // throw when the field is not wholly written: with 8 bytes, PatchU32 accepts position 4 and
  // throws at 5.
  void PatchU16(size_t at, uint16_t v) { std::memcpy(&bytes_.at(at + 1) - 1, &v, 2); }
  void PatchU32(size_t at, uint32_t v) { std::memcpy(&bytes_.at(at + 3) - 3, &v, 4); }
  void PatchF32(size_t at, float v) { std::memcpy(&bytes_.at(at + 3) - 3, &v, 4); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace testsupport
