// The PIC writer: one colour packet and one alpha packet, both mixed run-length.
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <string>

#include "tools/picture/image.h"

namespace {

// Saves an image as a PIC file: FF_PIC_save writes the header, then hands each row to
// ff_pic_writeScanline, which encodes it twice, colour first and alpha second. Each encoding feeds
// masked pixels to a Pass, which holds back pixels until it knows whether they form a run or a
// literal block, and Flush writes what is left at the end of the row. Success is judged from the
// stream's error flag, so that flag is shared state between the rows.
constexpr int kMagic = 0x5380F634;
constexpr int kVersion = 0x406001A3;  // 3.5001
constexpr int kPict = 0x50494354;
constexpr int kRatioOne = 0x3F800000;  // 1.0f
constexpr char kComment[] = "Written by the viewer's picture utilities";
static_assert(sizeof kComment <= 80, "the comment field holds 80 bytes");

// One mixed run-length pass over a scanline, `bytes` bytes a pixel taken from byte `first` on.
class Pass {
 public:
  Pass(FILE* file, int first, int bytes) : file_(file), first_(first), bytes_(bytes) {}

  // Pending pixels are either n_ copies of buf_[0] (same_) or n_ pixels in which no two neighbours
  // are equal. The second pixel decides which.
  bool Add(uint32_t pixel) {
    if (n_ == 0) {
      buf_[0] = pixel;
      n_ = 1;
    } else if (n_ == 1) {
      same_ = pixel == buf_[0];
      if (!same_) buf_[1] = pixel;
      n_ = 2;
    } else {
      const bool match = same_ ? pixel == buf_[0] : pixel == buf_[n_ - 1];
      if (match && same_) {
        ++n_;
      } else if (!match && !same_) {
        buf_[n_++] = pixel;
        // 128 is the longest literal block, since its count byte holds count - 1 and must stay
        // below 128.
        if (n_ == kBuffer) {
          Literal(kBuffer);
          n_ = 0;
        }
      } else if (same_) {
        Run();
        buf_[0] = pixel;
        n_ = 1;
      } else {
        // The last pending pixel equals the new one, so it starts the run instead of ending the
        // literal: A B B writes A alone and keeps two B.
        Literal(n_ - 1);
        buf_[0] = buf_[1] = pixel;
        same_ = true;
        n_ = 2;
      }
    }
    return !std::ferror(file_);
  }

  bool Flush() {
    if (n_ > 0) {
      // With one pixel pending, same_ may still be left from an earlier run, so n_ is tested too.
      if (same_ && n_ >= 2) Run();
      else Literal(n_);
      n_ = 0;
    }
    return !std::ferror(file_);
  }

 private:
  static constexpr int kBuffer = 128;

  void Pixel(uint32_t p) {
    for (int c = 0; c < bytes_; ++c) std::fputc(static_cast<int>(p >> (8 * (first_ + c)) & 0xFF), file_);
  }
  void Literal(int count) {
    std::fputc(count - 1, file_);
    for (int i = 0; i < count; ++i) Pixel(buf_[i]);
  }
  void Run() {
    // Runs of 2 to 127 give a count byte of 129 to 254. Longer ones give 128 and a 16-bit count:
    // 300 becomes 128, 1, 44.
    if (n_ <= 127) {
      std::fputc(n_ + 127, file_);
    } else {
      std::fputc(128, file_);
      writeShort(file_, n_);
    }
    Pixel(buf_[0]);
  }

  FILE* file_;
  int first_, bytes_;
  uint32_t buf_[kBuffer] = {};
  int n_ = 0;
  bool same_ = false;
};

// The mask clears the channels this pass doesn't write, so pixels that differ only there still
// join a run.
bool EncodePass(FILE* file, const uint32_t* line, int width, int first, int bytes, uint32_t mask) {
  Pass pass(file, first, bytes);
  for (int i = 0; i < width; ++i)
    if (!pass.Add(line[i] & mask)) return false;
  return pass.Flush();
}

}  // namespace

bool ff_pic_writeScanline(FILE* file, const uint32_t* line, int width) {
  return EncodePass(file, line, width, 0, 3, 0x00FFFFFFu) && EncodePass(file, line, width, 3, 1, 0xFF000000u);
}

bool FF_PIC_save(const char* path, Image* image) {
  if (!image) return false;
  std::string name = path;
  if (name.size() < 4 || strcasecmp(name.c_str() + name.size() - 4, ".pic") != 0) name += ".pic";
  // The header holds 16-bit sizes: a larger image could only be written cut.
  if (image->width > 0xFFFF || image->height > 0xFFFF) {
    std::fprintf(stderr, "ERROR: Couldn't write out to '%s'. Reason: %d x %d is larger than a PIC file holds\n", path,
                 image->width, image->height);
    return false;
  }
  FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "ERROR: Couldn't open '%s' for writing. Reason: %s\n", name.c_str(), std::strerror(errno));
    return false;
  }
  writeInt(file, kMagic);
  writeInt(file, kVersion);
  char comment[80] = {};
  std::memcpy(comment, kComment, sizeof kComment);
  std::fwrite(comment, 1, sizeof comment, file);
  writeInt(file, kPict);
  writeShort(file, image->width);
  writeShort(file, image->height);
  writeInt(file, kRatioOne);
  writeShort(file, 3);
  writeShort(file, 0);
  const uint8_t packets[8] = {1, 8, 2, 0xE0, 0, 8, 2, 0x10};
  std::fwrite(packets, 1, sizeof packets, file);
  if (std::ferror(file)) {
    std::fprintf(stderr, "ERROR: Couldn't write out to '%s'. Reason: %s\n", path, std::strerror(errno));
    std::fclose(file);
    return false;
  }
  // A failed scanline is reported and the rest are still written, but the save has failed.
  bool ok = true;
  // Rows go out from the last in memory to the first.
  for (int y = image->height - 1; y >= 0; --y) {
    if (!ff_pic_writeScanline(file, image->bitmap + size_t(y) * image->width, image->width)) {
      std::fprintf(stderr, "ERROR: Couldn't write out to '%s'. Reason: %s\n", path, std::strerror(errno));
      ok = false;
      // Without this the old error would make each later row look failed.
      std::clearerr(file);
    }
  }
  // Closing flushes the buffer, so a full disk may show only here.
  if (std::fclose(file) != 0) {
    if (ok) std::fprintf(stderr, "ERROR: Couldn't write out to '%s'. Reason: %s\n", path, std::strerror(errno));
    ok = false;
  }
  return ok;
}
