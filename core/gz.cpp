// Sized gzip files: prefix and header parsing, in-memory inflation.
#include "core/gz.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr uint8_t kFlagHcrc = 0x02;
constexpr uint8_t kFlagExtra = 0x04;
constexpr uint8_t kFlagName = 0x08;
constexpr uint8_t kFlagComment = 0x10;
constexpr uint8_t kFlagReserved = 0xE0;
constexpr uint32_t kOutputStep = 16384;

bool HasPrefix(const uint8_t* b, size_t len) {
  return len >= 4 && b[0] == 'p' && b[1] == 'x' && b[2] == '2' && b[3] == ' ';
}

// Parses the size field that starts at b[4]. On success gives the value and the offset just past the
// closing blank.
bool ParsePrefix(const uint8_t* b, size_t len, int32_t* value, size_t* after) {
  size_t i = 4;
  const size_t field_end = len < 4 + kGzSizeFieldMax + 1 ? len : 4 + kGzSizeFieldMax + 1;
  while (i < field_end && b[i] != ' ') ++i;
  if (i >= field_end) return false;  // no closing blank within the field
  const size_t digits = i - 4;
  if (digits == 0) return false;
  int64_t v = 0;
  for (size_t k = 4; k < i; ++k) {
    if (b[k] < '0' || b[k] > '9') return false;  // signs, blanks or trailing garbage
    v = v * 10 + (b[k] - '0');
    if (v > INT32_MAX) return false;
  }
  *value = static_cast<int32_t>(v);
  *after = i + 1;
  return true;
}

}  // namespace

int CheckGzHeader(const void* p, size_t len) {
  if (!p) return kGzBadHeader;
  const uint8_t* b = static_cast<const uint8_t*>(p);
  size_t pos = 0;
  if (len >= 3 && b[0] == 'p' && b[1] == 'x' && b[2] == '2') {
    int32_t value;
    if (!HasPrefix(b, len) || !ParsePrefix(b, len, &value, &pos)) return kGzBadHeader;
  }
  if (len < pos + 10) return kGzBadHeader;
  const uint8_t* h = b + pos;
  if (h[0] != 0x1F || h[1] != 0x8B || h[2] != 8 || (h[3] & kFlagReserved)) return kGzBadHeader;
  const uint8_t flags = h[3];
  pos += 10;
  if (flags & kFlagExtra) {
    if (len < pos + 2) return kGzBadHeader;
    const size_t xlen = b[pos] | (static_cast<size_t>(b[pos + 1]) << 8);
    pos += 2;
    if (len - pos < xlen) return kGzBadHeader;
    pos += xlen;
  }
  for (uint8_t f : {kFlagName, kFlagComment}) {
    if (!(flags & f)) continue;
    const void* zero = pos < len ? std::memchr(b + pos, 0, len - pos) : nullptr;
    if (!zero) return kGzBadHeader;
    pos = static_cast<size_t>(static_cast<const uint8_t*>(zero) - b) + 1;
  }
  if (flags & kFlagHcrc) {
    if (len < pos + 2) return kGzBadHeader;
    pos += 2;
  }
  if (pos > static_cast<size_t>(INT32_MAX)) return kGzBadHeader;
  return static_cast<int>(pos);
}

int32_t CalcUngzFileSize(const void* p, size_t len) {
  if (!p) return 0;
  const uint8_t* b = static_cast<const uint8_t*>(p);
  if (len < 3 || b[0] != 'p' || b[1] != 'x' || b[2] != '2') return 0;
  int32_t value;
  size_t after;
  if (!HasPrefix(b, len) || !ParsePrefix(b, len, &value, &after)) return -1;
  return value;
}

int DecodeGzipDataOpen(TAG_z_stream_bg* st, void* out, uint32_t out_size, const void* in,
                       uint32_t in_size) {
  if (!st) return kGzNullState;
  std::memset(st, 0, sizeof(*st));
  st->in_buf_addr = static_cast<const uint8_t*>(in);
  st->in_buf_size = in_size;
  st->out_buf_addr = static_cast<uint8_t*>(out);
  st->out_buf_size = out_size;
  const int h = CheckGzHeader(in, in_size);
  if (h < 0) return h;
  st->stream.next_in = const_cast<Bytef*>(st->in_buf_addr + h);
  st->stream.avail_in = in_size - static_cast<uint32_t>(h);
  st->stream.next_out = st->out_buf_addr;
  st->stream.avail_out = 0;
  return inflateInit2(&st->stream, -15);
}

int DecodeGzipDataCtrl(TAG_z_stream_bg* st) {
  if (!st) return kGzNullState;
  z_stream& s = st->stream;
  if (s.avail_out == 0) {
    // The output space grows a step at a time, never past the caller's buffer.
    const uint32_t left = st->out_buf_size - static_cast<uint32_t>(s.total_out);
    s.avail_out = left < kOutputStep ? left : kOutputStep;
  }
  const int r = inflate(&s, Z_SYNC_FLUSH);
  if (r == Z_OK && s.avail_out == 0) {
    if (s.total_out < st->out_buf_size) return 0;
    // The buffer is full. Input left over is either the stream's last codes (next call ends the
    // stream) or data that does not fit.
    if (s.avail_in > 0) return 0;
  }
  if (r == Z_STREAM_END) return 1;
  inflateEnd(&s);
  return r == Z_OK ? Z_BUF_ERROR : r;
}

int DecodeGzipDataClose(TAG_z_stream_bg* st) {
  if (!st) return kGzNullState;
  // Safe on a stream that an error already ended, or that never started: zlib checks its state.
  const int r = inflateEnd(&st->stream);
  return r == Z_STREAM_ERROR ? Z_OK : r;
}

int DecodeGzipData(void* out, uint32_t* size, const void* in, uint32_t in_size) {
  if (!size) return kGzNullState;
  TAG_z_stream_bg st;
  int r = DecodeGzipDataOpen(&st, out, *size, in, in_size);
  if (r < 0) return r;
  if (r != Z_OK) {
    DecodeGzipDataClose(&st);
    return r;
  }
  // One call can take the whole buffer: the result is the same as in 16384-byte steps, without
  // zlib copying every step's output into its window.
  st.stream.avail_out = st.out_buf_size;
  do {
    r = DecodeGzipDataCtrl(&st);
  } while (r == 0);
  if (r < 0) return r;
  const uint32_t produced = static_cast<uint32_t>(st.stream.total_out);
  DecodeGzipDataClose(&st);
  *size = produced;
  return 0;
}
