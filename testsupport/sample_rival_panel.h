// The rival quest's place panel in the boot and sample trees: 43:6 holds a frame for each place
// in the pack, 1 to 8 (frame place - 1), each a 128 x 32 picture "PLACE n" on a colour of its own
// with its top left at (448, 16) of the design screen, so that a picture shows which place the
// display asked for. 43:5, the panel under it, is an ordinary label.
#pragma once

#include <cstdint>
#include <vector>

#include "testsupport/sprani_writer.h"
#include "testsupport/sprset_writer.h"

namespace testsupport {

constexpr int32_t kSampleRivalSet = 43;
constexpr int32_t kSampleRivalPanel = 5, kSampleRivalPlace = 6;
constexpr int kSampleRivalPlaces = 8;
constexpr int32_t kSampleRivalPlaceX = 448, kSampleRivalPlaceY = 16;
constexpr int32_t kSampleRivalPlaceW = 128, kSampleRivalPlaceH = 32;

// The background colour of place p's picture (1 to 8; black outside).
uint32_t SampleRivalPlaceColour(int place);
// The place pictures set 43's pack carries after its other textures (none for another set).
std::vector<SprsetTexture> SampleRivalPanelTextures(int32_t set);
// The place panel's scene (43:6), its pictures' first texture `first_tile`; false for another
// animation.
bool SampleRivalPanelScene(int32_t set, int32_t n, int32_t first_tile, AetSceneW* scene);

}  // namespace testsupport
