// Sprite-animation files for fixtures: layered-composition files (a table of scenes) and the two
// files of the model-hierarchy format (models and motions). Offsets are written from the content's
// first byte, as the loaders expect before mounting.
//
//  1. layered compositions
//  2. model hierarchies
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct AnimKey {
  float frame, value, in_slope = 0.0f, out_slope = 0.0f;
};
typedef std::vector<AnimKey> AnimCurve;

// ---------------------------------------------------------------------------------------------
// 1. Layered compositions
// ---------------------------------------------------------------------------------------------

struct AetLayerW {
  std::string name = "layer";
  float start = 0.0f, end = 100000.0f, offset = 0.0f, stretch = 1.0f;
  uint16_t flags = 1;
  uint8_t kind = 0;     // 0 footage, 2 composition
  int source = -1;      // footage or composition index in the scene
  int parent = -1;      // layer index in the same composition
  uint8_t blend = 0, matte = 0;
  // anchor x, anchor y, position x, position y, scale x %, scale y %, rotation deg, opacity %.
  // An empty scale or opacity curve is written as the constant 100.
  std::array<AnimCurve, 8> curves;
  int markers = 0;
};

struct AetFootageW {
  int32_t w = 0, h = 0, rate = 0;
  struct Entry {
    uint32_t sprite;
    float l, t, r, b;
  };
  std::vector<Entry> entries;
};

struct AetCompW {
  int32_t w = 0, h = 0;
  float start = 0.0f, end = 60.0f, fps = 30.0f;
  std::vector<AetLayerW> layers;
};

struct AetSceneW {
  std::vector<AetCompW> comps;  // the last one is the root
  std::vector<AetFootageW> footages;
};

// A layer showing footage 0 with its anchor at (0, 0) and placed at (x, y), unscaled.
AetLayerW FootageLayer(float x = 0.0f, float y = 0.0f);
// A scene of one composition `root` holding the one layer `l` over the one footage `f`.
AetSceneW OneLayerScene(const AetFootageW& f, AetCompW root, const AetLayerW& l);

// The animation file's content: the offset table (ended by 0), then the scenes.
std::vector<uint8_t> BuildAetContent(const std::vector<AetSceneW>& scenes);

// Where a frame number's three digits stand: the first digit's top left and one digit's size.
struct FrameDigitsPlace {
  float x, y, size;
};
// Layers showing the frame number (hundreds, tens, units) with the ten digit tiles of footage
// `source` (16-texel tiles): each digit position is a run of layers, each showing one turn of its
// digit, its local time stretched so that the tile's entry is the digit (hundreds over the whole
// animation at a hundredth, tens over each hundred frames at a tenth, units over each ten frames).
std::vector<AetLayerW> FrameDigitLayers(int source, float end, const FrameDigitsPlace& at);
std::vector<uint8_t> BuildAetFile(const std::vector<AetSceneW>& scenes);

// ---------------------------------------------------------------------------------------------
// 2. Model hierarchies
// ---------------------------------------------------------------------------------------------

struct HrcNodeW {
  int track = 0;
  int shape = -1;  // index into the model's shapes
  int next = -1;   // node index
  int sub = -1;    // node index
};

struct HrcShapeW {
  std::array<std::array<float, 3>, 4> points{};
  std::array<std::array<float, 2>, 4> uv{};
  int material = 0;
};

struct HrcMaterialW {
  uint32_t attr = 0x45;
  int track = 0;
  int textrack = 0;
};

struct HrcTexTrackW {
  int track = 0;
};

struct HrcModelW {
  std::vector<HrcNodeW> nodes;  // node 0 is the root
  std::vector<HrcShapeW> shapes;
  std::vector<HrcMaterialW> materials;
  std::vector<HrcTexTrackW> textracks;
};

// A motion: per track, the curves of that pack (key times in seconds).
struct HrcMotionW {
  int32_t start = 0, end = 60;
  float fps = 60.0f;
  std::vector<std::vector<AnimCurve>> node_packs, material_packs, texture_packs;
};

std::vector<uint8_t> BuildHrcModelContent(const std::vector<HrcModelW>& models);
std::vector<uint8_t> BuildHrcMotionContent(const std::vector<HrcMotionW>& motions);

}  // namespace testsupport
