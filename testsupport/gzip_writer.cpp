/*
 * Builds gzip fixtures in layers: a raw deflate stream, wrapped in a gzip header and trailer, then
 * prefixed with a text size field. The optional header fields follow the order the gzip format
 * fixes, and each sets its own flag bit. A zlib failure is thrown as a runtime_error rather than
 * returned.
 */
#include "testsupport/gzip_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace testsupport {

std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& data, int level) {
  // Negative window bits ask zlib for a bare stream without header or trailer, since GzipMember
  // writes its own.
  z_stream s{};
  if (deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // Room for the worst case, so a single deflate call with Z_FINISH can complete the stream.
  std::vector<uint8_t> out(deflateBound(&s, data.size()) + 16);
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  const int r = deflate(&s, Z_FINISH);
  const size_t n = s.total_out;
  deflateEnd(&s);
  // Thrown only after deflateEnd, so the zlib state is released on failure too.
  if (r != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(n);
  return out;
}

std::vector<uint8_t> GzipMember(const std::vector<uint8_t>& data, const GzipOptions& opt) {
  std::vector<uint8_t> g = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
  uint8_t flags = 0;
  if (!opt.extra.empty()) {
    flags |= 0x04;
    // The length field has two bytes, low byte first, so the extra data must not exceed 65535
    // bytes.
    g.push_back(static_cast<uint8_t>(opt.extra.size()));
    g.push_back(static_cast<uint8_t>(opt.extra.size() >> 8));
    g.insert(g.end(), opt.extra.begin(), opt.extra.end());
  }
  if (!opt.name.empty()) {
    flags |= 0x08;
    g.insert(g.end(), opt.name.begin(), opt.name.end());
    g.push_back(0);
  }
  if (!opt.comment.empty()) {
    flags |= 0x10;
    g.insert(g.end(), opt.comment.begin(), opt.comment.end());
    g.push_back(0);
  }
  // The flags go in before the header CRC is taken, because that CRC covers them, its own 0x02 bit
  // included. Only its low 16 bits are stored.
  g[3] = flags | (opt.header_crc ? 0x02 : 0);
  if (opt.header_crc) {
    const uLong c = crc32(0, g.data(), static_cast<uInt>(g.size()));
    g.push_back(static_cast<uint8_t>(c));
    g.push_back(static_cast<uint8_t>(c >> 8));
  }
  const std::vector<uint8_t> body = RawDeflate(data, opt.level);
  g.insert(g.end(), body.begin(), body.end());
  const uLong c = crc32(0, data.data(), static_cast<uInt>(data.size()));
  const uint32_t n = static_cast<uint32_t>(data.size());
  // The trailer describes the uncompressed data, low byte first: a size of 300 is stored as 2C 01
  // 00 00.
  for (int i = 0; i < 4; ++i) g.push_back(static_cast<uint8_t>(c >> (8 * i)));
  for (int i = 0; i < 4; ++i) g.push_back(static_cast<uint8_t>(n >> (8 * i)));
  return g;
}

std::vector<uint8_t> SizedGzipWithSizeText(const std::vector<uint8_t>& data,
                                           const std::string& size_text, const GzipOptions& opt) {
  // The size text is not compared with the data, so a test can announce a wrong or malformed size.
  const std::string prefix = "px2 " + size_text + " ";
  std::vector<uint8_t> out(prefix.begin(), prefix.end());
  const std::vector<uint8_t> m = GzipMember(data, opt);
  out.insert(out.end(), m.begin(), m.end());
  return out;
}

std::vector<uint8_t> SizedGzip(const std::vector<uint8_t>& data, const GzipOptions& opt) {
  return SizedGzipWithSizeText(data, std::to_string(data.size()), opt);
}

std::vector<uint8_t> PatternBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  // The + 1 gives seed 0 a nonzero state; the xorshift below could never leave zero.
  uint32_t x = seed * 2654435761u + 1;
  static const char kText[] = "road course stage branch sector lap goal ";
  for (size_t i = 0; i < n; ++i) {
    // Blocks of 512 bytes alternate: 0 to 511 are text, 512 to 1023 pseudo-random, and so on.
    if ((i / 512) % 2 == 0) {
      v[i] = static_cast<uint8_t>(kText[(i + seed) % (sizeof(kText) - 1)]);
    } else {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      v[i] = static_cast<uint8_t>(x);
    }
  }
  return v;
}

}  // namespace testsupport
