// Sized gzip fixtures: "px2 <size> " followed by one gzip member. The system itself compresses
// nothing; these exist so tests and the sample data tree can make the files the loader reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct GzipOptions {
  int level = 6;
  std::string name;       // FNAME field when not empty
  std::string comment;    // FCOMMENT field when not empty
  std::vector<uint8_t> extra;  // FEXTRA field when not empty
  bool header_crc = false;     // FHCRC
};

// One gzip member (RFC 1952) of `data`.
std::vector<uint8_t> GzipMember(const std::vector<uint8_t>& data, const GzipOptions& opt = {});
// "px2 " + decimal size + " " + GzipMember(data). `size_text` replaces the size field when given.
std::vector<uint8_t> SizedGzip(const std::vector<uint8_t>& data, const GzipOptions& opt = {});
std::vector<uint8_t> SizedGzipWithSizeText(const std::vector<uint8_t>& data,
                                           const std::string& size_text,
                                           const GzipOptions& opt = {});
// Raw deflate stream of `data` (no header), as the member carries it.
std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& data, int level = 6);

// Patterned bytes that compress somewhat (a run of text and a pseudo-random part), reproducible from
// the seed.
std::vector<uint8_t> PatternBytes(size_t n, uint32_t seed);

}  // namespace testsupport
