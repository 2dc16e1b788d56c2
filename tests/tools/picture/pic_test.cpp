// PIC files: the scanline encoding byte for byte, round trips, the reader's messages, the mended
// failures, and a table of broken files under the sanitizers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "testsupport/picture_writer.h"
#include "testsupport/temp_dir.h"
#include "tools/picture/image.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using testsupport::PicStream;

// Red ends up in the lowest byte and alpha in the highest: Rgba(1, 2, 3, 4) is 0x04030201. The
// parts are not masked, so each must stay within 0 to 255 or it spills into the next channel.
uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// Encodes one line into a temporary file and reads it back. The file starts empty, so the position
// after writing is the length of the encoding.
std::vector<uint8_t> EncodeLine(const std::vector<uint32_t>& line) {
  FILE* f = std::tmpfile();
  EXPECT_TRUE(ff_pic_writeScanline(f, line.data(), static_cast<int>(line.size())));
  std::vector<uint8_t> out(static_cast<size_t>(std::ftell(f)));
  // A stream open for update needs a repositioning call between writing and reading; this one also
  // goes back to the first byte.
  std::rewind(f);
  EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
  std::fclose(f);
  return out;
}

std::vector<uint8_t> Cat(std::vector<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Colour and alpha are encoded as two separate sequences. A run of n up to 128 has the header 127
// + n, so 10 pixels give 0x89. A longer run has 0x80 and a big-endian 16-bit count, so 200 gives
// 0x80, 0x00, 0xC8. A literal of n has the header n - 1.
TEST(PicWrite, ScanlinesEncodeColourThenAlphaInMixedRuns) {
  EXPECT_EQ(EncodeLine(std::vector<uint32_t>(10, Rgba(1, 2, 3, 4))), (std::vector<uint8_t>{0x89, 1, 2, 3, 0x89, 4}));
  EXPECT_EQ(EncodeLine(std::vector<uint32_t>(200, Rgba(1, 2, 3, 4))),
            (std::vector<uint8_t>{0x80, 0x00, 0xC8, 1, 2, 3, 0x80, 0x00, 0xC8, 4}));
  // The colours split into one literal, a run of two (127 + 2 = 129) and another literal, while
  // the four equal alphas stay a single run (127 + 4 = 131). A change of colour must not break the
  // alpha run.
  EXPECT_EQ(EncodeLine({Rgba(1, 1, 1, 9), Rgba(2, 2, 2, 9), Rgba(2, 2, 2, 9), Rgba(3, 3, 3, 9)}),
            (std::vector<uint8_t>{0, 1, 1, 1, 129, 2, 2, 2, 0, 3, 3, 3, 131, 9}));
  // A single pixel, and two different ones, are literals.
  EXPECT_EQ(EncodeLine({Rgba(5, 6, 7, 8)}), (std::vector<uint8_t>{0, 5, 6, 7, 0, 8}));
  // The reverse case: equal colours form a run of two (0x81), and the differing alphas 8 and 9 a
  // literal of two with header 1.
  EXPECT_EQ(EncodeLine({Rgba(5, 6, 7, 8), Rgba(5, 6, 7, 9)}), (std::vector<uint8_t>{0x81, 5, 6, 7, 1, 8, 9}));

  std::vector<uint32_t> diff;
  std::vector<uint8_t> lit128 = {127}, lit2 = {1};
  // 130 different colours exceed the 128 pixels a literal header can count, so they split into 128
  // (header 127) and 2 (header 1). The constant alpha passes 128 too and takes the long run form.
  for (int i = 0; i < 130; ++i) {
    diff.push_back(Rgba(i, 0, 255 - i, 7));
    auto& lit = i < 128 ? lit128 : lit2;
    lit.insert(lit.end(), {static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i)});
  }
  EXPECT_EQ(EncodeLine(diff), Cat({lit128, lit2, {0x80, 0x00, 130, 7}}));
}

// Ties an image to a scope, so that an ASSERT that leaves the test early still releases it. It may
// hold null, as it does after a failed load.
struct ImageOwner {
  explicit ImageOwner(Image* i) : image(i) {}
  ~ImageOwner() { IMG_delete(image); }
  Image* image;
};

// A null on either side counts as a difference, so a failed load fails the comparison. The sizes
// are compared first because the loop indexes both bitmaps with the dimensions of a.
bool SameImage(const Image* a, const Image* b) {
  if (!a || !b || a->width != b->width || a->height != b->height) return false;
  for (int i = 0; i < a->width * a->height; ++i)
    if (a->bitmap[i] != b->bitmap[i]) return false;
  return true;
}

TEST(PicWrite, RandomRowsOfEveryWidthReadBackIdentical) {
  testsupport::TempDir dir;
  // A fixed seed gives the same pictures on every run, so a width that fails can be reproduced.
  std::mt19937 rng(78);
  // The first two entries differ only in alpha and the first and third only in red, so colour runs
  // and alpha runs end at different pixels.
  const uint32_t palette[4] = {Rgba(1, 2, 3, 255), Rgba(1, 2, 3, 0), Rgba(200, 2, 3, 255), Rgba(9, 9, 9, 9)};
  for (int width = 1; width <= 300; ++width) {
    ImageOwner img(IMG_new(width, 2, 0));
    // Runs of random length from a small palette, and stretches of noise.
    for (int i = 0; i < width * 2;) {
      // Lengths from 1 to 140 fall on both sides of 128, where the short run header gives way to
      // the long one.
      const int len = 1 + static_cast<int>(rng() % 140);
      const bool noise = rng() % 2;
      const uint32_t p = palette[rng() % 4];
      // The stretch is cut at the end of the picture but not at the end of a row, so the second
      // row can begin in the middle of a run.
      for (int k = 0; k < len && i < width * 2; ++k, ++i) img.image->bitmap[i] = noise ? rng() : p;
    }
    const std::string path = dir.File("w" + std::to_string(width) + ".pic");
    ASSERT_TRUE(IMG_save(path.c_str(), img.image));
    ImageOwner back(IMG_load(path.c_str()));
    ASSERT_TRUE(SameImage(img.image, back.image)) << "width " << width;
  }
}

TEST(PicWrite, AnImageWithAlphaRoundTripsAndTheNameGetsItsEnding) {
  testsupport::TempDir dir;
  ImageOwner img(IMG_new(37, 19, 0));
  // Each part stays within a byte: the row number reaches 18, so green reaches 234, and alpha
  // takes the five values from 0 to 240.
  for (int i = 0; i < 37 * 19; ++i) img.image->bitmap[i] = Rgba(i % 37, i / 37 * 13, (i * 7) % 256, (i % 5) * 60);
  // The ending is recognised in capitals too, so the name is used as given and no second ending is
  // added.
  const std::string upper = dir.File("ABC.PIC");
  ASSERT_TRUE(FF_PIC_save(upper.c_str(), img.image));
  EXPECT_TRUE(testsupport::FileExists(upper));
  EXPECT_FALSE(testsupport::FileExists(upper + ".pic"));
  ImageOwner back(FF_PIC_load(upper.c_str()));
  EXPECT_TRUE(SameImage(img.image, back.image));
  // The file starts with the header the format fixes.
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(upper);
  // 112 bytes are the whole header: 8 at the start, 80 up to 'PICT', 16 from there to the channel
  // packets, and two packets of 4. Pixel data must follow, hence greater than.
  ASSERT_GT(bytes.size(), 112u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), (std::vector<uint8_t>{0x53, 0x80, 0xF6, 0x34, 0x40, 0x60, 0x01, 0xA3}));
  // Width 37 and height 19 are big-endian shorts. The two packets close the block: 1, 8, 2, 0xE0
  // is mixed red, green and blue with another packet to follow, and 0, 8, 2, 0x10 is mixed alpha,
  // the last.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 88, bytes.begin() + 112),
            (std::vector<uint8_t>{'P', 'I', 'C', 'T', 0, 37, 0, 19, 0x3F, 0x80, 0, 0, 0, 3, 0, 0, 1, 8, 2, 0xE0, 0, 8, 2, 0x10}));
  // The 80 bytes from 8 to 87 are not compared as a whole, but the last one must be zero, so that
  // text in them is always terminated.
  EXPECT_EQ(bytes[8 + 79], 0);

  // The names below are relative, so the working directory decides where the files land.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // "pic" has no dot and therefore gets the ending, "x.Pic" already has it, and a foreign ending
  // is kept with .pic added behind it.
  for (const char* name : {"abc", "pic", "x.Pic", "a.bmp"}) ASSERT_TRUE(FF_PIC_save(name, img.image)) << name;
  EXPECT_TRUE(testsupport::FileExists(dir.File("abc.pic")));
  EXPECT_TRUE(testsupport::FileExists(dir.File("pic.pic")));
  EXPECT_TRUE(testsupport::FileExists(dir.File("x.Pic")));
  EXPECT_TRUE(testsupport::FileExists(dir.File("a.bmp.pic")));
  // The working directory belongs to the whole process, so it is set back for the tests that run
  // after this one.
  ASSERT_EQ(chdir(RACER_BUILD_DIR), 0);
}

TEST(PicWrite, FailuresAreReportedAndNotTakenForSuccess) {
  testsupport::TempDir dir;
  ImageOwner img(IMG_new(256, 64, 0));
  // The product wraps modulo 2^32, and neighbouring pixels differ in colour as well as alpha.
  // Nothing forms a run, so the file comes to about 64 KB and cannot wait in a small stdio buffer
  // until the file is closed.
  for (int i = 0; i < 256 * 64; ++i) img.image->bitmap[i] = static_cast<uint32_t>(i * 2654435761u);
  CaptureStderr();
  const std::string nowhere = dir.path() + "/no/such/folder/x";
  EXPECT_FALSE(FF_PIC_save(nowhere.c_str(), img.image));
  std::string err = GetCapturedStderr();
  // The path in the message already carries the added .pic: it names the file that was tried, not
  // the argument.
  EXPECT_EQ(err, "ERROR: Couldn't open '" + nowhere + ".pic' for writing. Reason: No such file or directory\n");
  // A full disk: every scanline reports, the save fails.
  const std::string full = dir.File("full.pic");
  // Linux's /dev/full accepts an open but fails writes with "No space left on device". The link
  // gives it a name that ends in .pic, so the save uses that name unchanged.
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
  CaptureStderr();
  EXPECT_FALSE(FF_PIC_save(full.c_str(), img.image));
  err = GetCapturedStderr();
  // The message is searched for, not compared with the whole output, because it can be printed
  // more than once.
  EXPECT_NE(err.find("ERROR: Couldn't write out to '" + full + "'. Reason: No space left on device\n"), std::string::npos) << err;
}

// Writes the bytes to a file, loads it and hands back whatever was printed to stderr. The caller
// owns the returned image, which is null when the file is refused. Calls share the name t.pic by
// default, so messages can be checked against one path.
Image* LoadBytes(const testsupport::TempDir& dir, const std::vector<uint8_t>& bytes, std::string* err,
                 const char* name = "t.pic") {
  const std::string path = dir.Write(name, bytes);
  CaptureStderr();
  Image* img = FF_PIC_load(path.c_str());
  *err = GetCapturedStderr();
  return img;
}

TEST(PicRead, RawPureAndMixedPacketsFillTheirChannels) {
  testsupport::TempDir dir;
  // Width 3, height 2: red and green pure, blue raw, alpha mixed; the first scanline is row 1.
  PicStream s(3, 2, {{1, 8, 1, 0xC0}, {1, 8, 0, 0x20}, {0, 8, 2, 0x10}});
  // Within a scanline the packets follow the order of the header: red and green, then blue, then
  // alpha. The first run fills two of three pixels, so the run of 5 supplies just one, and the
  // next byte must be read as blue.
  s.PureRun(2, {10, 20}).PureRun(5, {11, 21});  // the count is limited to the pixels left
  s.Pixel({30}).Pixel({31}).Pixel({32});
  s.MixedRepeat(2, {40}).MixedLiteral({{41}});
  s.PureRun(3, {12, 22});
  s.Pixel({33}).Pixel({34}).Pixel({35});
  s.MixedLongRepeat(3, {42});
  std::string err;
  ImageOwner img(LoadBytes(dir, s.bytes(), &err));
  ASSERT_NE(img.image, nullptr) << err;
  // The second scanline of the file comes first in the bitmap, so entries 0 to 2 carry its values
  // 12 and 22, and entries 3 to 5 those of the first scanline.
  const uint32_t want[6] = {Rgba(12, 22, 33, 42), Rgba(12, 22, 34, 42), Rgba(12, 22, 35, 42),
                            Rgba(10, 20, 30, 40), Rgba(10, 20, 31, 40), Rgba(11, 21, 32, 41)};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(img.image->bitmap[i], want[i]) << i;

  // The independent raw writer's files read back as written.
  std::vector<uint32_t> px(5 * 4);
  // Apart from pixel 0 the four channels differ within a pixel, and no two pixels are equal, so
  // swapped channels or flipped rows would show.
  for (size_t i = 0; i < px.size(); ++i) px[i] = Rgba(i, 2 * i, 3 * i, 255 - i);
  ImageOwner raw(LoadBytes(dir, testsupport::PicFileRaw(5, 4, px), &err));
  ASSERT_NE(raw.image, nullptr) << err;
  EXPECT_EQ(std::vector<uint32_t>(raw.image->bitmap, raw.image->bitmap + px.size()), px);
}

TEST(PicRead, RefusedFilesSayWhy) {
  testsupport::TempDir dir;
  const std::string path = dir.File("t.pic");
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;  // %s stands for the path, which every refusal names
  };
  std::vector<Case> cases;
  // Five literal pixels do not fit a line of four. In the message, 0 is the position in the line,
  // 5 the count, 4 the width, and NC the number of channels in the packet.
  cases.push_back({"literal overrun",
                   PicStream(4, 1, {{0, 8, 2, 0xF0}}).MixedLiteral({{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}}).bytes(),
                   "ERROR: FF_PIC_load(): Overrun scanline (Raw) [0 + 5 > 4] (NC=4)\n"
                   "ERROR: FF_PIC_load(): '%s' has a scanline that cannot be read (4 x 1).\n"});
  // The first repeat leaves one free pixel and the second wants two. Unlike the pure run, whose
  // count is cut to fit, a mixed packet that overruns refuses the file.
  cases.push_back({"repeat overrun",
                   PicStream(4, 1, {{1, 8, 2, 0xE0}, {0, 8, 2, 0x10}}).MixedRepeat(3, {1, 2, 3}).MixedRepeat(2, {1, 2, 3}).bytes(),
                   "ERROR: FF_PIC_load(): Overrun scanline (Repeat) [3 + 2 > 4] (NC=3)\n"
                   "ERROR: FF_PIC_load(): '%s' has a scanline that cannot be read (4 x 1).\n"});
  cases.push_back({"long repeat overrun",
                   PicStream(4, 1, {{0, 8, 2, 0x10}}).MixedLiteral({{1}}).MixedLongRepeat(300, {2}).bytes(),
                   "ERROR: FF_PIC_load(): Overrun scanline (Repeat) [1 + 300 > 4] (NC=1)\n"
                   "ERROR: FF_PIC_load(): '%s' has a scanline that cannot be read (4 x 1).\n"});
  // The fourth argument replaces the magic number; in the next case the fifth replaces the word
  // that should be 'PICT'.
  cases.push_back({"bad magic", PicStream(1, 1, {{0, 8, 0, 0x80}}, 0x12345678).Byte(1).bytes(),
                   "ERROR: '%s' has invalid magic number in the header.\n"});
  cases.push_back({"not PICT", PicStream(1, 1, {{0, 8, 0, 0x80}}, testsupport::kPicMagic, 0x50494358).Byte(1).bytes(),
                   "ERROR: '%s' is a Softimage file, but not a PIC file.\n"});
  // With no bytes at all there is no magic number to match, so the message is the same as for a
  // wrong one.
  cases.push_back({"empty file", {}, "ERROR: '%s' has invalid magic number in the header.\n"});
  // The packet's first byte, 1, promises another packet, but the file ends there.
  cases.push_back({"chained packet at the end", PicStream(1, 1, {{1, 8, 0, 0x80}}).bytes(),
                   "ERROR: FF_PIC_load(): '%s' ends before its last channel packet.\n"});
  cases.push_back({"no packets", PicStream(1, 1, {}).bytes(), "ERROR: FF_PIC_load(): '%s' ends before its last channel packet.\n"});
  cases.push_back({"zero width", PicStream(0, 3, {{0, 8, 0, 0x80}}).bytes(), "ERROR: FF_PIC_load(): '%s' has no pixels (0 x 3).\n"});
  cases.push_back({"zero height", PicStream(3, 0, {{0, 8, 0, 0x80}}).bytes(), "ERROR: FF_PIC_load(): '%s' has no pixels (3 x 0).\n"});
  // 65535 x 65535 is 4,294,836,225 pixels, more than a signed 32-bit int can hold, so the size has
  // to be refused before it is used in such arithmetic.
  cases.push_back({"huge size", PicStream(65535, 65535, {{0, 8, 1, 0x80}}).PureRun(255, {1}).bytes(),
                   "ERROR: FF_PIC_load(): '%s' is too large (65535 x 65535).\n"});
  cases.push_back({"compression 3", PicStream(2, 1, {{0, 8, 3, 0x80}}).Byte(1).Byte(2).bytes(),
                   "ERROR: FF_PIC_load(): '%s' has a channel packet of unknown compression 3 (2 x 1).\n"});
  // Refused before the picture's memory is taken.
  cases.push_back({"compression 13 for a huge picture", PicStream(8192, 8192, {{1, 8, 1, 0x80}, {0, 8, 13, 0x10}}).Byte(1).bytes(),
                   "ERROR: FF_PIC_load(): '%s' has a channel packet of unknown compression 13 (8192 x 8192).\n"});
  // Four raw pixels of one channel need four bytes and there are three. The size check notices
  // this, so the message speaks of the data and not of a scanline.
  cases.push_back({"cut in a scanline", PicStream(2, 2, {{0, 8, 0, 0x80}}).Byte(1).Byte(2).Byte(3).bytes(),
                   "ERROR: FF_PIC_load(): '%s' is larger than its data can fill (2 x 2).\n"});
  // Channels are named by the upper four bits of the mask, so 0x0F names none. The packet before
  // it is complete, which leaves the second as the reason for the refusal.
  cases.push_back({"packet without channels", PicStream(4, 1, {{1, 8, 0, 0x80}, {0, 8, 2, 0x0F}}).Byte(1).Byte(2).Byte(3).Byte(4).bytes(),
                   "ERROR: FF_PIC_load(): '%s' has a channel packet without channels (4 x 1).\n"});
  // One run for a picture of 64 M pixels: refused before its memory is taken.
  cases.push_back({"one run for a huge picture", PicStream(8192, 8192, {{0, 8, 1, 0xF0}}).PureRun(255, {1, 2, 3, 4}).bytes(),
                   "ERROR: FF_PIC_load(): '%s' is larger than its data can fill (8192 x 8192).\n"});
  // Five scanlines in six bytes: a mixed stretch covers at most 65535 pixels with a header byte and a pixel.
  cases.push_back({"five long repeats in six bytes", PicStream(65535, 5, {{0, 8, 2, 0x10}}).MixedLongRepeat(65535, {1}).Byte(0x80).Byte(0).bytes(),
                   "ERROR: FF_PIC_load(): '%s' is larger than its data can fill (65535 x 5).\n"});
  for (const Case& c : cases) {
    std::string err;
    Image* img = LoadBytes(dir, c.bytes, &err);
    // EXPECT and not ASSERT, so the cases after a failing one still run.
    EXPECT_EQ(img, nullptr) << c.what;
    IMG_delete(img);
    std::string want = c.message;
    const size_t at = want.find("%s");
    ASSERT_NE(at, std::string::npos) << c.what << ": a refusal names its file";
    want.replace(at, 2, path);
    // The whole of stderr is compared, so an additional line fails the case as well.
    EXPECT_EQ(err, want) << c.what;
  }
  CaptureStderr();
  EXPECT_EQ(FF_PIC_load(dir.File("missing.pic").c_str()), nullptr);
  EXPECT_EQ(GetCapturedStderr(), "ERROR: Can't open '" + dir.File("missing.pic") + "' for reading.\n");
}

TEST(PicRead, BrokenFilesAreRefusedWithoutReadingOutside) {
  testsupport::TempDir dir;
  ImageOwner img(IMG_new(23, 9, 0));
  std::mt19937 rng(80);
  // Every fifth pixel is random and the four between are equal, so the saved file holds literals
  // as well as repeats.
  for (int i = 0; i < 23 * 9; ++i) img.image->bitmap[i] = i % 5 == 0 ? rng() : Rgba(1, 2, 3, 4);
  const std::string saved = dir.File("whole.pic");
  ASSERT_TRUE(FF_PIC_save(saved.c_str(), img.image));
  std::vector<std::vector<uint8_t>> whole = {testsupport::ReadFileBytes(saved)};
  std::vector<uint32_t> px(7 * 3, Rgba(5, 6, 7, 8));
  whole.push_back(testsupport::PicFileRaw(7, 3, px));
  PicStream pure(6, 2, {{0, 8, 1, 0xF0}});
  pure.PureRun(6, {1, 2, 3, 4}).PureRun(3, {5, 6, 7, 8}).PureRun(3, {9, 9, 9, 9});
  whole.push_back(pure.bytes());
  for (const auto& bytes : whole) {
    // The cut stays below the full size, so at least the last byte is missing and every cut must
    // be refused, beginning with the empty file.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
      std::string err;
      Image* got = LoadBytes(dir, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut), &err);
      EXPECT_EQ(got, nullptr) << "cut at " << cut;
      EXPECT_NE(err.find("'" + dir.File("t.pic") + "'"), std::string::npos) << "cut at " << cut << ": " << err;
      IMG_delete(got);
    }
    std::string err;
    // The uncut bytes must load, which shows that the refusals above come from the cut.
    Image* got = LoadBytes(dir, bytes, &err);
    EXPECT_NE(got, nullptr) << err;
    IMG_delete(got);
  }
  // Looping packets: long repeats of 0 pixels, pure runs of 0, up to the end of the file.
  PicStream zero_repeats(4, 1, {{0, 8, 2, 0x80}});
  PicStream zero_runs(4, 1, {{0, 8, 1, 0x80}});
  // A count of zero uses up bytes without filling a pixel, so the line of four never completes and
  // only the end of the file can stop the reader.
  for (int i = 0; i < 1000; ++i) {
    zero_repeats.MixedLongRepeat(0, {1});
    zero_runs.PureRun(0, {1});
  }
  // A chain of packets that goes on to the end of the file.
  PicStream chain(4, 1, {});
  // The stream was made without packets, so these bytes continue the header: a thousand packets,
  // each announcing another.
  for (int i = 0; i < 1000; ++i) chain.Byte(1).Byte(8).Byte(0).Byte(0x80);
  for (auto* s : {&zero_repeats, &zero_runs, &chain}) {
    std::string err;
    Image* got = LoadBytes(dir, s->bytes(), &err);
    EXPECT_EQ(got, nullptr);
    EXPECT_NE(err.find("'" + dir.File("t.pic") + "'"), std::string::npos) << err;
    IMG_delete(got);
  }
}

TEST(PicRead, PicturesOfTheFewestBytesTheirPacketsAllowStillRead) {
  testsupport::TempDir dir;
  // Pure runs of 255 pixels and one long mixed repeat per scanline.
  PicStream pure(510, 2, {{0, 8, 1, 0x80}});
  // Each run spends two bytes on 255 pixels, the most its count byte allows. The size check must
  // accept a file this dense, not only turn away the impossible ones.
  pure.PureRun(255, {1}).PureRun(255, {2}).PureRun(255, {3}).PureRun(255, {4});
  PicStream mixed(65535, 1, {{0, 8, 2, 0xF0}});
  mixed.MixedLongRepeat(65535, {5, 6, 7, 8});
  std::string err;
  ImageOwner a(LoadBytes(dir, pure.bytes(), &err));
  ASSERT_NE(a.image, nullptr) << err;
  // The third run opens the second scanline, which is row 0 of the bitmap. Green, blue and alpha
  // have no packet and read as 0.
  EXPECT_EQ(a.image->bitmap[0], Rgba(3, 0, 0, 0));
  EXPECT_EQ(a.image->bitmap[2 * 510 - 1], Rgba(2, 0, 0, 0));
  ImageOwner b(LoadBytes(dir, mixed.bytes(), &err));
  ASSERT_NE(b.image, nullptr) << err;
  EXPECT_EQ(b.image->bitmap[65534], Rgba(5, 6, 7, 8));
}

// A reader that does not end is caught by a bound of the test's own: the load runs in a child
// that an alarm ends.
TEST(PicReadDeathTest, PacketsWithoutChannelsEndTheReadAtOnce) {
  // In this style the child starts the test program afresh and runs this test up to the death
  // statement, so the set-up above it must work a second time.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  testsupport::TempDir dir;
  // A wide picture whose 2,000 packets name no channel, and a little data.
  PicStream s(65535, 1024, {});
  // The first 1,999 packets announce a successor and the last does not, so the chain itself is
  // well formed and the mask 0x0F is what is wrong with it.
  for (int i = 0; i < 2000; ++i) s.Byte(i < 1999 ? 1 : 0).Byte(8).Byte(0).Byte(0x0F);
  for (int i = 0; i < 100; ++i) s.Byte(static_cast<uint8_t>(i));
  const std::string path = dir.Write("wide.pic", s.bytes());
  // Exit code 0 means the load returned null. If it is still running after 20 seconds, the alarm's
  // signal kills the child, which is no exit with code 0, so the test fails instead of hanging.
  EXPECT_EXIT(
      {
        alarm(20);
        std::exit(FF_PIC_load(path.c_str()) ? 1 : 0);
      },
      testing::ExitedWithCode(0), "has a channel packet without channels \\(65535 x 1024\\)");
}

TEST(PicUtils, BigEndianValuesAndLinesOfText) {
  FILE* f = std::tmpfile();
  writeInt(f, 0x01020304);
  // Only the low 16 bits are written: 0x1A0B0C reads back as 0x0B0C.
  writeShort(f, 0x1A0B0C);
  // fputs stops at the embedded zero, so "third" is not written here. The next line writes the
  // zero itself with fwrite, whose 7 bytes are the zero, five letters and the newline.
  std::fputs("first\n\nsecond\0third", f);
  std::fwrite("\0third\n", 1, 7, f);
  std::string longline(200, 'x');
  std::fputs(longline.c_str(), f);
  std::rewind(f);
  EXPECT_EQ(readInt(f), 0x01020304);
  EXPECT_EQ(readShort(f), 0x0B0C);
  // A newline, a zero byte and the end of the file each end a string. Two newlines in a row give
  // an empty string, and the 200 characters must come back uncut.
  const char* want[] = {"first", "", "second", "third", longline.c_str()};
  for (const char* w : want) {
    char* s = readStr(f);
    ASSERT_NE(s, nullptr) << w;
    EXPECT_STREQ(s, w);
    // Each string is allocated for the caller, who frees it.
    std::free(s);
  }
  EXPECT_EQ(readStr(f), nullptr);
  std::fclose(f);
}

}  // namespace
