// The attract demos' pictures in the sample tree. The loading-car sets 62 to 66 show their two
// pictures (animations 0 and 1) for kSampleLoadingFrames each, a 192 x 48 label centred at
// (320, 164) between the loading logo and the loading base picture. Set 50 grows to 21
// animations (the scripted scenes play 50:17 to 50:20); two of them print their frame number in
// digit tiles (16 texels at three times, tens then units, the tiles' colours
// SampleDigitColour): the credit-cost caption 50:1 at (kSampleCostX, kSampleCostY), and
// the replay-selection caption 50:12, whose frame f stands in one of five places by the part it
// shows (SampleCaptionPart): frames 0 to 9 the heading, 10 to 24 the stage, 25 and 26 the course
// set, 27 and 28 the setting, 29 and 30 the mission.
#pragma once

#include <cstdint>
#include <vector>

#include "testsupport/sprani_writer.h"

namespace testsupport {

constexpr int32_t kSampleLoadingFrames = 150;
constexpr float kSampleCostX = 560.0f, kSampleCostY = 40.0f;
constexpr float kSampleDigitSize = 48.0f;  // a digit tile on the design screen

// The part (0 to 4) of the replay caption a frame shows, and where its tens digit's top left
// stands on the design screen.
int32_t SampleCaptionPart(int32_t frame);
void SampleCaptionPlace(int32_t part, float* x, float* y);

int SampleAttractAnimations(int32_t set);
bool SampleAttractScene(int32_t set, int32_t n, int32_t digit_base, AetSceneW* scene);

// The attract data set (race/advdataset.cpp): sections of (kind, end course length), 64 bytes of data each (filled with
// the section's index), then the end marker unless `end_marker` is false.
struct AdvSectionDesc {
  int16_t kind;
  int16_t end_len;
};
std::vector<uint8_t> AdvDataBytes(const std::vector<AdvSectionDesc>& sections, bool end_marker = true);

}  // namespace testsupport
