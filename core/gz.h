// Sized gzip files: "px2", a blank, the unpacked size in decimal, a blank, then one gzip member whose
// deflate data is inflated raw. Every parser here is given the number of bytes it may look at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <zlib.h>

// Results beside zlib's own negative codes.
constexpr int kGzBadHeader = -3;     // not a gzip header (or a broken size prefix)
constexpr int kGzNullState = -2;

// The longest size text accepted between the two blanks of the prefix.
constexpr int kGzSizeFieldMax = 27;

struct TAG_z_stream_bg {
  z_stream stream;
  int z_err;
  unsigned long crc;
  const uint8_t* in_buf_addr;
  uint32_t in_buf_size;
  uint8_t* out_buf_addr;
  uint32_t out_buf_size;
};

// Offset from p to the raw deflate data (past an optional size prefix and the gzip header), or -3
// when the header is bad or does not end within `len` bytes.
int CheckGzHeader(const void* p, size_t len);

// Unpacked size from the prefix: 0 when `p` does not begin with "px2 "; -1 when the prefix is
// broken (no closing blank within the field, no digits, anything but digits, a negative or
// out-of-range number).
int32_t CalcUngzFileSize(const void* p, size_t len);

// Inflates a whole sized gzip image (or a plain gzip member) into `out`, which holds *size bytes.
// 0 on success with the bytes produced stored in *size. A bad header gives -3 and a failure to start
// zlib's code, both before anything is written; a corrupt or truncated stream, or one that would
// write more than *size bytes, gives zlib's negative code (-5 when input or output ran out first)
// and leaves *size unchanged.
int DecodeGzipData(void* out, uint32_t* size, const void* in, uint32_t in_size);

int DecodeGzipDataOpen(TAG_z_stream_bg* st, void* out, uint32_t out_size, const void* in,
                       uint32_t in_size);
// One inflate call: 0 more to do, 1 stream end, negative an error (the inflater is then ended).
int DecodeGzipDataCtrl(TAG_z_stream_bg* st);
int DecodeGzipDataClose(TAG_z_stream_bg* st);
