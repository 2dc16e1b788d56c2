// The viewer's cube-map file "room.bin": six words (per face, in the order -X, -Y, -Z, +X, +Y,
// +Z, where its pixels start, counted in 32-bit words from the file's start, little-endian), then
// the faces, each width x height RGBA pixels, rows from the top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

constexpr int kRoomFaces = 6;
extern const char* const kRoomFaceNames[kRoomFaces];  // "-X", "-Y", "-Z", "+X", "+Y", "+Z"

// The colour of face `face` (0xRRGGBB); its name is written on it in white with a black outline.
uint32_t RoomFaceColour(int face);
// Pixel (x, y) of face `face` as the file holds it, 0xRRGGBB.
uint32_t RoomFacePixel(const std::vector<uint8_t>& file, int face, int x, int y, int width);

// The six labelled faces, one after the other behind the offset table.
std::vector<uint8_t> RoomCubeMapFile(int width = 128, int height = 128);

struct BrokenRoomFile {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string expect;        // the line the viewer prints for it
  std::vector<int> loaded;   // the faces that still load (in face order)
};
// Broken forms of a file of width x height faces: too short for the offset table, a face offset
// past the end, an offset whose byte position needs more than 32 bits, and a last face cut short.
std::vector<BrokenRoomFile> BrokenRoomFiles(int width = 128, int height = 128);

}  // namespace testsupport
