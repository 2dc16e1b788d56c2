// The PIC reader.
//
// Every count the file gives is checked before it is used: the image size against
// kImageMaxPixels and against the bytes the file has left for its scanlines, each packet for a
// channel, each stretch against the pixels left in its scanline, and the end of the file ends
// every loop (packet list, scanline, stretch).
#include <cstring>

#include "tools/picture/image.h"

namespace {

constexpr int kMagic = 0x5380F634;
constexpr int kPict = 0x50494354;

void FreePackets(Channel* p) {
  while (p) {
    Channel* next = p->next;
    delete p;
    p = next;
  }
}

// One pixel's bytes of the packet's channels into `px`; false at the end of the file.
bool ReadPixel(FILE* file, uint8_t* px, const int* pos, int nc) {
  for (int c = 0; c < nc; ++c) {
    const int v = std::fgetc(file);
    if (v == EOF) return false;
    px[pos[c]] = static_cast<uint8_t>(v);
  }
  return true;
}

void Repeat(uint8_t* line, int from, int count, const uint8_t* px, const int* pos, int nc) {
  for (int i = from; i < from + count; ++i)
    for (int c = 0; c < nc; ++c) line[4 * i + pos[c]] = px[pos[c]];
}

// The channel byte's positions (red 0 ... alpha 3) into `pos`; the number of channels.
int ChannelPositions(uint8_t channels, int* pos) {
  int nc = 0;
  for (int c = 0; c < 4; ++c)
    if (channels & (0x80 >> c)) pos[nc++] = c;
  return nc;
}

// The fewest bytes one scanline of `width` pixels can take in a packet of `nc` channels: a raw
// pixel is a byte per channel, a pure run covers at most 255 pixels and a mixed stretch at most
// 65535, each with a count byte before its pixel.
int64_t LeastScanlineBytes(const Channel* p, int width, int nc) {
  const int64_t w = width;
  switch (p->type & 0x0F) {
    case 0: return w * nc;
    case 1: return (w + 254) / 255 * (1 + nc);
    case 2: return (w + 65534) / 65535 * (1 + nc);
    default: return 0;
  }
}

// The reason a header's packets and size cannot be read from the `left` bytes after them, or
// null: every packet must name a channel (one without would read no byte and never reach the
// end of the file), and the scanlines must fit in the bytes left.
const char* RefusePackets(const Channel* packets, int width, int height, int64_t left) {
  int64_t least = 0;
  for (const Channel* p = packets; p; p = p->next) {
    int pos[4];
    const int nc = ChannelPositions(p->channels, pos);
    if (nc == 0) return "has a channel packet without channels";
    least += LeastScanlineBytes(p, width, nc);
    if (least > left) break;  // the product below stays far from overflow
  }
  if (least * height > left) return "is larger than its data can fill";
  return nullptr;
}

// The first packet of a compression the reader does not know, or null.
const Channel* UnknownCompression(const Channel* packets) {
  for (const Channel* p = packets; p; p = p->next)
    if ((p->type & 0x0F) > 2) return p;
  return nullptr;
}

// The bytes from the file's position to its end.
int64_t BytesLeft(FILE* file) {
  const long at = std::ftell(file);
  if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(file);
  std::fseek(file, at, SEEK_SET);
  return end > at ? end - at : 0;
}

}  // namespace

bool channelReadRaw(FILE* file, uint8_t* line, int width, const int* pos, int nc) {
  for (int i = 0; i < width; ++i)
    if (!ReadPixel(file, line + 4 * i, pos, nc)) return false;
  return true;
}

bool channelReadPure(FILE* file, uint8_t* line, int width, const int* pos, int nc) {
  for (int done = 0; done < width;) {
    int count = std::fgetc(file);
    if (count == EOF) return false;
    if (count > width - done) count = width - done;
    uint8_t px[4] = {0, 0, 0, 0};
    if (!ReadPixel(file, px, pos, nc)) return false;
    Repeat(line, done, count, px, pos, nc);
    done += count;
  }
  return true;
}

bool channelReadMixed(FILE* file, uint8_t* line, int width, const int* pos, int nc) {
  for (int done = 0; done < width;) {
    const int h = std::fgetc(file);
    if (h == EOF) return false;
    if (h < 128) {
      const int count = h + 1;
      if (done + count > width) {
        std::fprintf(stderr, "ERROR: FF_PIC_load(): Overrun scanline (Raw) [%d + %d > %d] (NC=%d)\n", done, count, width, nc);
        return false;
      }
      for (int i = 0; i < count; ++i)
        if (!ReadPixel(file, line + 4 * (done + i), pos, nc)) return false;
      done += count;
    } else {
      const int count = h == 128 ? readShort(file) : h - 127;
      if (std::feof(file)) return false;
      if (done + count > width) {
        std::fprintf(stderr, "ERROR: FF_PIC_load(): Overrun scanline (Repeat) [%d + %d > %d] (NC=%d)\n", done, count, width, nc);
        return false;
      }
      uint8_t px[4] = {0, 0, 0, 0};
      if (!ReadPixel(file, px, pos, nc)) return false;
      Repeat(line, done, count, px, pos, nc);
      done += count;
    }
  }
  return true;
}

bool readScanline(FILE* file, uint8_t* line, int width, const Channel* packets) {
  for (const Channel* p = packets; p; p = p->next) {
    int pos[4];
    const int nc = ChannelPositions(p->channels, pos);
    bool ok = false;
    switch (p->type & 0x0F) {
      case 0: ok = channelReadRaw(file, line, width, pos, nc); break;
      case 1: ok = channelReadPure(file, line, width, pos, nc); break;
      case 2: ok = channelReadMixed(file, line, width, pos, nc); break;
      default:  // a compression no scanline can be read with: FF_PIC_load refuses its file first
        break;
    }
    if (!ok) return false;
  }
  return true;
}

bool readScanlines(FILE* file, Image* image, const Channel* packets) {
  for (int y = image->height - 1; y >= 0; --y) {
    uint8_t* line = reinterpret_cast<uint8_t*>(image->bitmap + size_t(y) * image->width);
    if (!readScanline(file, line, image->width, packets)) return false;
  }
  return true;
}

Image* FF_PIC_load(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (!file) {
    std::fprintf(stderr, "ERROR: Can't open '%s' for reading.\n", path);
    return nullptr;
  }
  if (readInt(file) != kMagic) {
    std::fprintf(stderr, "ERROR: '%s' has invalid magic number in the header.\n", path);
    std::fclose(file);
    return nullptr;
  }
  readInt(file);  // version
  if (std::fseek(file, 88, SEEK_SET) != 0 || readInt(file) != kPict) {
    std::fprintf(stderr, "ERROR: '%s' is a Softimage file, but not a PIC file.\n", path);
    std::fclose(file);
    return nullptr;
  }
  const int width = readShort(file);
  const int height = readShort(file);
  readInt(file);    // pixel ratio
  readShort(file);  // fields
  readShort(file);  // padding
  Channel* packets = nullptr;
  Channel** tail = &packets;
  bool chained = true;
  while (chained && !std::feof(file)) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, file) != 4) break;
    *tail = new Channel{b[1], b[2], b[3], nullptr};
    tail = &(*tail)->next;
    chained = b[0] != 0;
  }
  Image* image = nullptr;
  const char* refused = nullptr;
  const Channel* unknown = nullptr;
  if (chained) {
    std::fprintf(stderr, "ERROR: FF_PIC_load(): '%s' ends before its last channel packet.\n", path);
  } else if (width == 0 || height == 0) {
    std::fprintf(stderr, "ERROR: FF_PIC_load(): '%s' has no pixels (%d x %d).\n", path, width, height);
  } else if (int64_t(width) * height > kImageMaxPixels) {
    std::fprintf(stderr, "ERROR: FF_PIC_load(): '%s' is too large (%d x %d).\n", path, width, height);
  } else if ((unknown = UnknownCompression(packets))) {
    std::fprintf(stderr, "ERROR: FF_PIC_load(): '%s' has a channel packet of unknown compression %d (%d x %d).\n", path,
                 unknown->type & 0x0F, width, height);
  } else if ((refused = RefusePackets(packets, width, height, BytesLeft(file)))) {
    std::fprintf(stderr, "ERROR: FF_PIC_load(): '%s' %s (%d x %d).\n", path, refused, width, height);
  } else if (!(image = IMG_new(width, height, 0))) {
    std::fprintf(stderr, "ERROR: FF_PIC_load(): Out of memory for '%s' (%d x %d).\n", path, width, height);
  } else if (!readScanlines(file, image, packets)) {
    // An overrun has said why, without the file.
    std::fprintf(stderr, "ERROR: FF_PIC_load(): '%s' has a scanline that cannot be read (%d x %d).\n", path, width, height);
    IMG_delete(image);
    image = nullptr;
  }
  FreePackets(packets);
  std::fclose(file);
  return image;
}
