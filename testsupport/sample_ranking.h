// The ranking display's animation sets in the boot and sample trees: the headings, pages and
// titles of set 54, the numerals, icons, route maps and bars of set 61 (15 to 23: the name
// entry's wheel, letters, cursor, marker and guide, the result panels' mode label, stage icon,
// branch mark and place number), and the plate sets 55 to 59 (1 to 6 the result plates of kinds
// 0 to 5, 7 the background, 8 and 9 the ghost-car name entry's plate and background). Every picture is its label ("set:number", texture n of the set) with the frame's number in
// three digit tiles below the label's id (SampleDigitColour), placed where the ranking display
// looks for it; the numerals are the digit tiles themselves, one frame a digit, scaled to their
// advance. Each animation lasts as long as the longest frame range the display plays of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/sprani_writer.h"
#include "testsupport/sprset_writer.h"

namespace testsupport {

// Animations of a ranking set (54, 55 to 59, 61), or 0 for another set.
int SampleRankingAnimations(int32_t set);
// Whether the set's sprite pack carries the ten digit tiles after its labels.
bool SampleRankingDigits(int32_t set);
// Animation n of a ranking set; false for another set.
bool SampleRankingScene(int32_t set, int32_t n, AetSceneW* scene);

// What a ranking picture stands for, in the words its label carries under its id ("" for a
// picture without words of its own): set 54's headings name the list (course set, game mode,
// and in time attack the transmission and assist level), its sub-heading, pages and page titles
// what they show; set 61 the new entry's row, the unranked result's bar, the route map and the
// name entry's pictures; the plate sets their plate kinds (by place), backgrounds and the ghost-car
// name entry's plate.
std::string SampleRankingWords(int32_t set, int32_t n);

// The result panels' icons 61:5 (car, frame = car kind), 61:6 (transmission: "AT", "MT") and
// 61:7 (assist level, counted from one) carry, frame by frame, the words of what they stand for
// over their label's upper part, large enough to read at the icons' size; the name entry's
// letters 61:16 (frame = character) the character large in the middle, and its wheel 61:15 (frames
// 5 i to 5 i + 4) character i black on a yellow box between its neighbours on the wheel (the blank
// and the marks read "SPC", "DEL" and "END"), all in rows 1 to 21 above the frame's digit tiles.
// These pictures, in the order set 61's pack holds them after its digit tiles (none for another
// set), and one of them: picture `i` of animation n (the frame, or the wheel's character).
std::vector<SprsetTexture> SampleRankingIconTextures(int32_t set);
SprsetTexture SampleRankingIconTexture(int32_t n, int32_t i);
constexpr uint32_t kSampleNameWheelBox = 0xFFFFFF00u;

// Where the samples stand: the heading's centre (design screen), clear of the result panel's
// route map at the screen's top.
constexpr float kSampleRankHeadingX = 400.0f, kSampleRankHeadingY = 32.0f;
// Icons and route maps are drawn at this fraction of a label (128 x 32 texels). The result panel
// draws its values over the list's second and third rows (the time-attack time from (191, 193) to
// (409, 215), the other modes' time from (157, 231) to (279, 245)); the rows' transmission icons,
// route maps and assist icons stand off their points so that none lies under those digits, and
// the panel's car icon follows its transmission icon 45 units on. Offsets (x, y) from the point.
constexpr float kSampleRankIconScale = 0.375f;
constexpr float kSampleRankTransDx = -6.0f, kSampleRankTransDy = -2.0f;
// The assist icon, smaller: between the row's route map and its time, clear of the panel's
// transmission icon in the third row and of the panel's time in the second.
constexpr float kSampleRankAssistDx = -28.0f, kSampleRankAssistDy = -12.0f, kSampleRankAssistScale = 0.3125f;
constexpr float kSampleRankMapDy = 12.0f;  // the panel's map is drawn from y -2
// The result's plate (the plate sets' pictures 1 to 6 and 8), drawn at the screen's origin: its
// top left, right of the list's icons, between the third and the fourth row's times.
constexpr float kSampleRankPlateX = 560.0f, kSampleRankPlateY = 280.0f;
// The name entry's pictures are moved from their points in the list's rows: the wheel (drawn at
// (256, 372), over the fifth row) to the screen's top right, right of the heading and above the
// seconds left, clear of every row's values (x 430 to 646); the entered letters (drawn
// at y 256, over the third row's name) into the gap between the first two rows, at this scale
// of a label. The marker follows the letters.
constexpr float kSampleNameWheelDx = 316.0f, kSampleNameWheelDy = -370.0f;
// The renewed stages' icons and branch marks of a ranked result (drawn at y 390 and 414, over the
// fifth row's time) stand this far lower, below the list.
constexpr float kSampleRankStageDy = 16.0f;
constexpr float kSampleNameLetterDx = 0.0f, kSampleNameLetterDy = -104.0f, kSampleNameLetterScale = 0.5f;

}  // namespace testsupport
