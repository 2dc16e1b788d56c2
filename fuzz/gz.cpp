// Sized gzip images: the header and size-prefix parsers, the whole-image inflater and the
// streamed inflater, each given only the input's bytes.
#include <cstdint>
#include <vector>

#include "core/gz.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExactCopy in(data, size);
  CheckGzHeader(in.data(), in.size());
  const int32_t unpacked = CalcUngzFileSize(in.data(), in.size());
  // The loader sizes its buffer from the prefix; a small cap keeps one input quick.
  const uint32_t cap = unpacked > 0 && unpacked < (1 << 20) ? uint32_t(unpacked) : 4096;
  std::vector<uint8_t> out(cap);
  uint32_t got = cap;
  DecodeGzipData(out.data(), &got, in.data(), uint32_t(in.size()));

  TAG_z_stream_bg st{};
  if (DecodeGzipDataOpen(&st, out.data(), cap, in.data(), uint32_t(in.size())) == 0)
    for (int i = 0; i < 64; ++i)
      if (DecodeGzipDataCtrl(&st) != 0) break;
  DecodeGzipDataClose(&st);
  return 0;
}
