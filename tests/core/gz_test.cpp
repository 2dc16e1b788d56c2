/*
 * Checks reading of gzip files that may carry a text prefix, "px2 <size> ", in front of the gzip
 * member. Each test builds its input in memory, and most put it through the same path: the size is
 * read from the prefix, the header check gives the offset of the deflate data, and the decoder
 * fills a buffer of the stated size. Decoding is driven both in one call and by hand as open,
 * repeated steps and close, which share one stream record. Broken inputs pin down which of these
 * stages reports a failure and with which code.
 */
#include "core/gz.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/gzip_writer.h"

namespace {

using testsupport::GzipMember;
using testsupport::GzipOptions;
using testsupport::PatternBytes;
using testsupport::SizedGzip;
using testsupport::SizedGzipWithSizeText;

// Copies the characters without a terminating zero, so "hello" gives five bytes and a cut-off
// prefix really is the end of the file.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(SizedGzip, PrefixForFiveBytesGivesSizeFiveAndHeaderSixteen) {
  const std::vector<uint8_t> file = SizedGzip(Bytes("hello"));
  ASSERT_EQ(std::string(file.begin(), file.begin() + 6), "px2 5 ");
  EXPECT_EQ(CalcUngzFileSize(file.data(), file.size()), 5);
  // The offset counts from the start of the file, prefix included: 6 bytes of "px2 5 " and the 10
  // fixed header bytes make 16.
  EXPECT_EQ(CheckGzHeader(file.data(), file.size()), 16);
  std::vector<uint8_t> out(5);
  // In and out: the buffer's capacity before the call, the number of bytes written after a
  // success.
  uint32_t size = 5;
  ASSERT_EQ(DecodeGzipData(out.data(), &size, file.data(), static_cast<uint32_t>(file.size())), 0);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(std::string(out.begin(), out.end()), "hello");
}

TEST(SizedGzip, OptionalHeaderFieldsAreSkipped) {
  struct Case {
    const char* what;
    GzipOptions opt;
    // The fixed header is 10 bytes. A name or comment adds its length and a closing zero (8 + 1
    // gives 19), an extra field a two-byte length and its data (2 + 3 gives 15), a header CRC two
    // bytes.
    int offset;  // of the deflate data in a plain member
  } cases[] = {
      {"none", {}, 10},
      {"eight-character name", {6, "abcdefgh", "", {}, false}, 19},
      {"comment", {6, "", "note", {}, false}, 15},
      {"extra field", {6, "", "", {1, 2, 3}, false}, 15},
      {"header crc", {6, "", "", {}, true}, 12},
      {"all", {6, "n", "c", {9}, true}, 10 + 3 + 2 + 2 + 2},
  };
  const std::vector<uint8_t> data = PatternBytes(3000, 7);
  for (const Case& c : cases) {
    const std::vector<uint8_t> plain = GzipMember(data, c.opt);
    EXPECT_EQ(CheckGzHeader(plain.data(), plain.size()), c.offset) << c.what;
    // A missing prefix gives 0, unlike a malformed one, which gives -1; the member still decodes,
    // so 0 means "size not stated".
    EXPECT_EQ(CalcUngzFileSize(plain.data(), plain.size()), 0) << c.what;
    const std::vector<uint8_t> sized = SizedGzip(data, c.opt);
    EXPECT_EQ(CheckGzHeader(sized.data(), sized.size()), c.offset + 9) << c.what;  // "px2 3000 "
    for (const std::vector<uint8_t>* in : {&plain, &sized}) {
      std::vector<uint8_t> out(data.size());
      uint32_t size = static_cast<uint32_t>(out.size());
      ASSERT_EQ(DecodeGzipData(out.data(), &size, in->data(), static_cast<uint32_t>(in->size())), 0)
          << c.what;
      EXPECT_EQ(size, data.size());
      EXPECT_EQ(out, data) << c.what;
    }
  }
}

TEST(SizedGzip, OutputBeyondOneStepIsInflatedInSteps) {
  const std::vector<uint8_t> data = PatternBytes(100000, 3);
  const std::vector<uint8_t> file = SizedGzip(data);
  std::vector<uint8_t> out(data.size());
  TAG_z_stream_bg st;
  // Ctrl is later given only the stream record, so the buffers and their limits are handed over
  // here.
  ASSERT_EQ(DecodeGzipDataOpen(&st, out.data(), static_cast<uint32_t>(out.size()), file.data(),
                               static_cast<uint32_t>(file.size())),
            Z_OK);
  int calls = 0, r;
  uLong last_total = 0;
  // Ctrl returns 0 while there is more to do, 1 at the end of the stream and a negative zlib code
  // on error.
  while ((r = DecodeGzipDataCtrl(&st)) == 0) {
    ++calls;
    EXPECT_LE(st.stream.total_out - last_total, 16384u);  // never more than a step per call
    last_total = st.stream.total_out;
  }
  EXPECT_EQ(r, 1);
  // Six steps of 16384 give 98304 bytes, short of 100000, so at least six calls must return 0
  // before the one that finishes.
  EXPECT_GE(calls, 6);
  EXPECT_EQ(st.stream.total_out, data.size());
  EXPECT_EQ(DecodeGzipDataClose(&st), Z_OK);
  EXPECT_EQ(out, data);
  EXPECT_EQ(DecodeGzipDataClose(nullptr), -2);
}

TEST(SizedGzip, ExactBufferSucceedsAndTrailerIsNotCompared) {
  // The buffer is full just as a step ends, so the end of the stream has to be recognised with no
  // room left for output.
  const std::vector<uint8_t> data = PatternBytes(16384 * 2, 11);  // ends on a step boundary
  std::vector<uint8_t> file = SizedGzip(data);
  // The trailer is the last eight bytes, CRC first and then length. Decoding still returns 0, so
  // success says nothing about the checksum.
  file[file.size() - 8] ^= 0xFF;  // CRC-32 of the trailer
  std::vector<uint8_t> out(data.size());
  uint32_t size = static_cast<uint32_t>(out.size());
  ASSERT_EQ(DecodeGzipData(out.data(), &size, file.data(), static_cast<uint32_t>(file.size())), 0);
  EXPECT_EQ(size, data.size());
  EXPECT_EQ(out, data);
}

// A broken file never gives success and never writes past the buffer (the buffers are exactly as
// large as stated, so the sanitizers see any overrun or over-read).
TEST(SizedGzip, BrokenFilesFailCleanly) {
  const std::vector<uint8_t> data = PatternBytes(50000, 5);
  const std::vector<uint8_t> good = SizedGzip(data);
  // With no optional fields the member starts at h - 10, which is how the cases below reach its
  // magic, method (+2) and flag (+3) bytes.
  const int h = CheckGzHeader(good.data(), good.size());
  ASSERT_GT(h, 0);
  // Edits a fresh copy, so the damage of one case never reaches another.
  auto with = [&](auto edit) {
    std::vector<uint8_t> f = good;
    edit(f);
    return f;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    uint32_t out_size;
    // Comes from the prefix alone: a bad flag or method still gives 50000, while a malformed
    // prefix gives -1 and fails the other two calls as well.
    int32_t size_result;  // CalcUngzFileSize
    int header_result;    // CheckGzHeader: -3, or 1 for "a valid offset"
    // A rejected header gives -3 here too; past the header, zlib's own code comes through. For
    // example, a first deflate byte of 0xFF selects the reserved block type 3, hence Z_DATA_ERROR.
    int decode_result;
  } cases[] = {
      {"flag bit 5", with([&](auto& f) { f[h - 10 + 3] |= 0x20; }), 50000, 50000, -3, -3},
      {"flag bit 7", with([&](auto& f) { f[h - 10 + 3] |= 0x80; }), 50000, 50000, -3, -3},
      {"method 7", with([&](auto& f) { f[h - 10 + 2] = 7; }), 50000, 50000, -3, -3},
      {"bad magic", with([&](auto& f) { f[h - 10] = 0x1E; }), 50000, 50000, -3, -3},
      {"negative size", SizedGzipWithSizeText(data, "-5"), 50000, -1, -3, -3},
      {"size with trailing garbage", SizedGzipWithSizeText(data, "50000x"), 50000, -1, -3, -3},
      {"size with a plus sign", SizedGzipWithSizeText(data, "+50000"), 50000, -1, -3, -3},
      {"empty size", SizedGzipWithSizeText(data, ""), 50000, -1, -3, -3},
      {"absurd size", SizedGzipWithSizeText(data, "99999999999"), 50000, -1, -3, -3},
      {"overlong size", SizedGzipWithSizeText(data, std::string(30, '0') + "5"), 50000, -1, -3, -3},
      {"prefix without closing blank", Bytes("px2 12345"), 50000, -1, -3, -3},
      {"prefix cut short", Bytes("px2"), 50000, -1, -3, -3},
      {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + h - 4), 50000, 50000,
       -3, -3},
      {"name without end", [&] {
         // Flag 0x08 announces a name, but the file ends after "ab" without the closing zero.
         std::vector<uint8_t> f = Bytes("px2 5 ");
         f.insert(f.end(), {0x1F, 0x8B, 8, 0x08, 0, 0, 0, 0, 0, 3, 'a', 'b'});
         return f;
       }(), 5, 5, -3, -3},
      {"extra field longer than file", [&] {
         // Flag 0x04 announces an extra field whose little-endian length FF 7F is 32767, with only
         // two bytes following.
         std::vector<uint8_t> f = Bytes("px2 5 ");
         f.insert(f.end(), {0x1F, 0x8B, 8, 0x04, 0, 0, 0, 0, 0, 3, 0xFF, 0x7F, 1, 2});
         return f;
       }(), 5, 5, -3, -3},
      {"truncated member", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2),
       50000, 50000, 1, Z_BUF_ERROR},
      {"corrupt deflate data", with([&](auto& f) { f[h] = 0xFF; }), 50000, 50000, 1, Z_DATA_ERROR},
      {"output larger than the buffer", good, 40000, 50000, 1, Z_BUF_ERROR},
      {"output one byte larger than the buffer", good, 49999, 50000, 1, Z_BUF_ERROR},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CalcUngzFileSize(c.file.data(), c.file.size()), c.size_result) << c.what;
    const int hr = CheckGzHeader(c.file.data(), c.file.size());
    // Valid offsets differ with the prefix, so only their sign is checked; failures must match
    // exactly.
    if (c.header_result < 0)
      EXPECT_EQ(hr, c.header_result) << c.what;
    else
      EXPECT_GT(hr, 0) << c.what;
    std::vector<uint8_t> out(c.out_size);
    uint32_t size = c.out_size;
    EXPECT_EQ(DecodeGzipData(out.data(), &size, c.file.data(), static_cast<uint32_t>(c.file.size())),
              c.decode_result)
        << c.what;
    EXPECT_EQ(size, c.out_size) << c.what << ": the count is left alone on failure";
  }
}

TEST(SizedGzip, ErrorFromCtrlEndsTheInflater) {
  const std::vector<uint8_t> data = PatternBytes(40000, 9);
  const std::vector<uint8_t> file = SizedGzip(data);
  // Holds 1000 of the 40000 bytes, so the error comes from running out of output space, with
  // intact input.
  std::vector<uint8_t> out(1000);
  TAG_z_stream_bg st;
  ASSERT_EQ(DecodeGzipDataOpen(&st, out.data(), 1000, file.data(), static_cast<uint32_t>(file.size())),
            Z_OK);
  int r;
  while ((r = DecodeGzipDataCtrl(&st)) == 0) {
  }
  EXPECT_EQ(r, Z_BUF_ERROR);
  EXPECT_EQ(st.stream.state, nullptr);  // already ended; closing again is harmless
  EXPECT_EQ(DecodeGzipDataClose(&st), Z_OK);
  // What was written before the error is correct data, up to the last byte of the buffer.
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()),
            std::vector<uint8_t>(data.begin(), data.begin() + 1000));
}

}  // namespace
