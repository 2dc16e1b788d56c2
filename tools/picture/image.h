// Picture utilities: an RGBA image buffer, its resize and paste, and Softimage PIC files.
//
// A pixel is one 32-bit word: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31. Row 0 is
// the bottom row of the picture. Failures are reported by results and by "ERROR: ..." lines on
// standard error; nothing ends the process.
#pragma once

#include <cstdint>
#include <cstdio>

struct Image {
  int width;
  int height;
  bool premult;  // colours premultiplied by alpha
  uint32_t* bitmap;
};

// One output column of a resize: source columns index and index + 1 with their weights.
struct LLutEntry {
  int index;
  double wa;
  double wb;
};

// A PIC channel packet in memory.
struct Channel {
  uint8_t size;
  uint8_t type;
  uint8_t channels;
  Channel* next;
};

// The largest image the utilities make (pixels): a file's size is checked against it before any
// memory is taken.
constexpr int64_t kImageMaxPixels = int64_t(8192) * 8192;

// A width x height image of `col` (zeros when col is 0); null for a size below 1 x 1, above
// kImageMaxPixels or when memory cannot be had.
Image* IMG_new(int width, int height, uint32_t col);
Image* IMG_load(const char* path);
bool IMG_save(const char* path, Image* image);
void IMG_delete(Image* image);
bool IMG_getPreMult(Image* image);
void IMG_setPreMult(Image* image, bool pm);
// Composes `brush` over `image` with the brush's lower-left pixel at (xp, yp), clipped.
void IMG_paste(Image* image, Image* brush, int xp, int yp);
void IMG_scaleChannels(Image* image, int rs, int gs, int bs, int as);
void IMG_fullAlpha(Image* image);
// Bilinear resize in place; a size below 1 x 1 or above kImageMaxPixels changes nothing.
void IMG_scale(Image* image, int width, int height);
// The column table from `from` to `to` columns (new[]'d, `to` entries).
LLutEntry* createLLut(int from, int to);
void linescale(uint32_t* dest, const uint32_t* src, int n, const LLutEntry* lut);

// PIC files.
Image* FF_PIC_load(const char* path);
bool FF_PIC_save(const char* path, Image* image);
bool ff_pic_writeScanline(FILE* file, const uint32_t* line, int width);
bool readScanlines(FILE* file, Image* image, const Channel* packets);
bool readScanline(FILE* file, uint8_t* line, int width, const Channel* packets);
// `pos` holds the byte offsets (0 red ... 3 alpha) of the packet's `nc` channels.
bool channelReadRaw(FILE* file, uint8_t* line, int width, const int* pos, int nc);
bool channelReadPure(FILE* file, uint8_t* line, int width, const int* pos, int nc);
bool channelReadMixed(FILE* file, uint8_t* line, int width, const int* pos, int nc);

// Big-endian values and lines of text (utils).
int readInt(FILE* file);
int readShort(FILE* file);
void writeInt(FILE* file, int v);
void writeShort(FILE* file, int v);
// A line up to a line feed, a zero byte or the end of the file (malloc'd; free it); null when the
// file ends before the first character.
char* readStr(FILE* file);
