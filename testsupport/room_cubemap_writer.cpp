/*
 * Builds a cube-map file with a labelled, single-coloured picture per face, reads pixels back from
 * it, and derives damaged copies paired with the message and surviving faces expected of each.
 * Writer and reader share one rule: a table entry counts 32-bit words, so it is multiplied by 4 to
 * reach bytes.
 */
#include "testsupport/room_cubemap_writer.h"

#include "testsupport/glyphs.h"

namespace testsupport {

const char* const kRoomFaceNames[kRoomFaces] = {"-X", "-Y", "-Z", "+X", "+Y", "+Z"};

uint32_t RoomFaceColour(int face) {
  static const uint32_t colours[kRoomFaces] = {0x803030, 0x308030, 0x303080,
                                               0xC06060, 0x60C060, 0x6060C0};
  return colours[face % kRoomFaces];
}

uint32_t RoomFacePixel(const std::vector<uint8_t>& file, int face, int x, int y, int width) {
  const size_t at = size_t(file[size_t(face) * 4]) | size_t(file[size_t(face) * 4 + 1]) << 8 |
                    size_t(file[size_t(face) * 4 + 2]) << 16 | size_t(file[size_t(face) * 4 + 3]) << 24;
  const uint8_t* p = &file[at * 4 + (size_t(y) * width + x) * 4];
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

namespace {

void PutWord(std::vector<uint8_t>* f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*f)[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> RoomCubeMapFile(int width, int height) {
  const size_t facePixels = size_t(width) * height;
  std::vector<uint8_t> f(kRoomFaces * 4 + kRoomFaces * facePixels * 4);
  for (int face = 0; face < kRoomFaces; ++face) {
    // With 128 x 128 faces, face 1 starts at word 6 + 16384 = 16390, byte 65560.
    const size_t words = kRoomFaces + face * facePixels;
    PutWord(&f, size_t(face) * 4, uint32_t(words));
    std::vector<uint32_t> texels(facePixels, 0xFF000000u | RoomFaceColour(face));
    const int scale = width >= 64 ? 4 : 1;
    const std::string name = kRoomFaceNames[face];
    DrawText(&texels, width, height, (width - TextWidth(name, scale)) / 2, (height - kGlyphH * scale) / 2,
             name, scale, 0xFFFFFFFFu, 0xFF000000u);
    for (size_t i = 0; i < facePixels; ++i) {
      const uint32_t argb = texels[i];
      uint8_t* p = &f[words * 4 + i * 4];
      // The texel is ARGB in one word, while the file wants R, G, B, A, so alpha moves to the end.
      p[0] = uint8_t(argb >> 16);
      p[1] = uint8_t(argb >> 8);
      p[2] = uint8_t(argb);
      p[3] = uint8_t(argb >> 24);
    }
  }
  return f;
}

std::vector<BrokenRoomFile> BrokenRoomFiles(int width, int height) {
  const std::vector<uint8_t> good = RoomCubeMapFile(width, height);
  std::vector<BrokenRoomFile> out;
  // Twenty bytes hold only five of the six offsets, and no face is expected to load.
  out.push_back({"shorter than its offset table", std::vector<uint8_t>(good.begin(), good.begin() + 20),
                 "\"room.bin\" file size error.\n", {}});
  {
    std::vector<uint8_t> f = good;
    PutWord(&f, 4 * 4, uint32_t(good.size() / 4));  // +Y starts at the end
    out.push_back({"+Y starts at the end", f, "\"room.bin\" face +Y lies past the end of the file.\n",
                   {0, 1, 2, 3, 5}});
  }
  {
    std::vector<uint8_t> f = good;
    // Times 4 this is 0x3FFFFFFFC. In 32-bit arithmetic a 128 x 128 face's end would wrap to byte
    // 65532, seemingly inside the file.
    PutWord(&f, 0, 0xFFFFFFFFu);  // its byte position needs 34 bits
    out.push_back({"-X beyond 32 bits", f, "\"room.bin\" face -X lies past the end of the file.\n",
                   {1, 2, 3, 4, 5}});
  }
  {
    // +Z is stored last, so losing one byte shortens that face alone.
    std::vector<uint8_t> f(good.begin(), good.end() - 1);
    out.push_back({"+Z cut short", f, "\"room.bin\" face +Z lies past the end of the file.\n",
                   {0, 1, 2, 3, 4}});
  }
  return out;
}

}  // namespace testsupport
