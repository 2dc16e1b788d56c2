// The boot tree: every file the game's boot and attract modes ask for, small and valid, written into
// a directory that then serves as the data root (the program's working directory, or the kit root
// of a frame-stepped test). The same builder makes the sample data tree (tools/sample_data), so
// the tests boot exactly what a user runs.
//
//   testsupport::TempDir dir;
//   testsupport::BootTreeOptions opt;
//   opt.omit_sprite_sets = {0};      // no fonts
//   opt.corrupt_sprite_sets = {19};  // a warning set that fails its load
//   testsupport::BuildBootTree(dir.path(), opt);
//
// Contents: sprite set 0, the fourteen print fonts in readable letters; sprite set 3 with a labelled
// cell for each one the game draws (up to 3:75, the lap table's bar and its fill); sprite sets 18,
// 19, 20 and 21; animation sets 32 to 34, 44, 46, 50, 51, 54, 61, 71, 72, 75 and 76, each with its sprite
// set; model set 0; the object database naming the model set's objects; "media/morph_var.dat"; the
// nine cue-sheet packs "data/Pack0.csb" to "data/VOICENEW.csb" (a tone of its own a cue); the title's
// two movies "data/auth_tit_sky01.sfd" and "data/auth_tit_sky02.sfd".
// Every picture says what it is: a texture shows "set:number" on a colour of its own, and where
// the game gives a picture a meaning (the warning notice, a logo, a title, the push-start prompts,
// a loading picture) the words under it say so. Animation n of a set shows its texture n, so the
// label is also the animation's id. The selection's sets 46 (but its number animations 12 and 13),
// 69 and 75 show the animation's id in the label's upper half and, below it, the frame's number in
// three digit tiles (SampleDigitColour: a picture reads the frame back by colour); they last as
// long as the longest section the selection plays of them (sprani_section), at least a second.
// The selection's background 46:69 lays its label's colour over the whole screen behind
// its label. The selection's icons (46:17 to 46:22, 69:7, 69:8) and versus marks (44:226, 44:227) stand with
// their top left at the point the game draws them at, at their own size (128 x 32, marks 8 x 8).
// The ranking display's sets 54, 61 and 55 to 59 are laid out by testsupport/sample_ranking.h.
// The route screen's set 18 is laid out by testsupport/sample_route_sprites.h.
// The heart quests' pictures of sets 43 and 44 are laid out by testsupport/sample_heart_sprites.h.
// Nothing depends on the time: two builds give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/short_course.h"
#include "testsupport/sprani_writer.h"

namespace testsupport {

struct BootTreeOptions {
  int32_t country = 0;                   // 1 to 3 put the animation sets in "data_us/"/"data_ex/"
  bool every_country = false;            // the animation sets in all three directories instead
  std::vector<int32_t> omit_sprite_sets;     // sprite sets left out (animation sets keep theirs)
  std::vector<int32_t> corrupt_sprite_sets;  // written, but not as sized gzip
  std::vector<int32_t> extra_animation_sets; // sample animation sets written as well
};

// The sprite sets (below 32) and animation sets (32 to 81) the boot tree holds.
const std::vector<int32_t>& BootSpriteSets();
const std::vector<int32_t>& BootAnimationSets();
// Textures of a sprite set below 32 other than the font set; animations (and textures) of an
// animation set, unless the game shows a higher number of it (BootSetAnimations).
constexpr int kBootSetAnimations = 16;
constexpr int kBootSetTextures = 8;
// Animations of one animation set: kBootSetAnimations, more where a screen uses higher numbers.
int BootSetAnimations(int32_t set);

// Paths below the data root: a sprite set's pack, an animation set's animation file.
std::string BootSpriteSetPath(int32_t set, int32_t country);
std::string BootAnimationPath(int32_t set, int32_t country);
// The country directories the animation sets of a tree built with `opt` are in.
std::vector<int32_t> BootCountries(const BootTreeOptions& opt);

// The background of texture `n` of a set (opaque, distinct per set and number), and the words
// below its label ("" for a texture the game gives no meaning).
uint32_t BootSetColour(int32_t set, int32_t n = 0);
// The number sets' digits (animations 44:192, 44:193, 44:195, 44:197 to 44:204, 46:12 and 46:13,
// frame d showing digit d, and the digit cells of sprite sets 20 and 21) are 16 x 16 tiles, the
// digit large on a background colour of that digit's own, so a picture reads a number back by
// colour (two texels in from a tile's left edge). -1 for a colour of no digit.
uint32_t SampleDigitColour(int32_t d);
int32_t SampleDigitOfColour(uint8_t r, uint8_t g, uint8_t b);
std::string BootLabelWords(int32_t set, int32_t n);
// The colour of a mark: the pictures the game places itself by matrix (the effects set 44 but its
// goal, game-over and time-up banners 16, 18 and 19, which are labelled with those words;
// the route map's cars 16 to 25, magenta, and its road and stage markers 28 and 29, cyan and
// yellow, smaller than the car) are plain squares centred on the screen's middle, in a saturated
// colour no label has. The route map's cars and markers last 300 frames.
uint32_t BootMarkColour(int32_t set, int32_t n);
// The bytes of one animation set's sprite pack and animation file, as the trees hold them.
std::vector<uint8_t> BootSpriteSetFile(int32_t set);
std::vector<uint8_t> BootAnimationFile(int32_t set);

// Writes the tree below `root` (directories created); files already there are replaced, nothing
// else is touched. False, with the path on standard error, when a file could not be written.
bool BuildBootTree(const std::string& root, const BootTreeOptions& opt = {});

// The sample data tree that tools/sample_data writes for `racer`: the boot tree with the animation
// sets of every country, the 39 music files (testsupport/adx_writer.h), and what the model viewer
// reads (testsupport/viewer_tree.h). Files of
// play (course, car, race screens) join it here, as their formats are built; files the boot or
// the attract modes read belong in the boot tree itself.
bool BuildSampleTree(const std::string& root);

// What the sample tree adds for play: the animation sets of the selection, the race start, the
// head-up display (the meter sets 35 to 42, 48 and 49, whose animation 0 is the tachometer needle:
// a mark a texel further right each frame; the display's own pictures of set 44 are marks where
// it shows them, the mini map's place markers a mark per place) and the race's end (the route map 52, the password 53, the ranking's stage pictures 55 to 59, the
// goal's shuttle 60, whose animations last 400 frames; each with its sprite set, in every country
// directory), the model sets of the cars, drivers and
// race objects (all the same small labelled box set, as "data/" + the model set's file name; the
// short course's stages and branches draw their road and sky, ShortCourseRoadModelSet and
// ShortCourseSkyModelSet), and
// the first course's collision set and scene-environment tables, by the names
// GetStartUpStageFileName answers, and the course objects of every stage and of the branch
// (testsupport/oso_writer.h) (SampleRaceFiles, below "data/").
const std::vector<int32_t>& SampleAnimationSets();
// "media/ext_time_tbl.tgt" of the sample tree (frames, every mode and difficulty alike): the start
// time at level 0, the time each later stage adds: room for a full-throttle drive to the goal even
// when the next road is still loading as the car reaches the end of the last one.
constexpr int16_t kSampleStartTime = 12000, kSampleStageTime = 9600;
std::vector<int16_t> SampleExtendTimes();
// The course lanes of the sample tree that take no traffic (bit n lane n): the two either side of
// the centre line, where the player's car starts.
constexpr uint8_t kSampleClosedLanes = 0x0C;
const std::vector<int32_t>& SampleModelSets();
const std::vector<std::string>& SampleRaceFiles();
// The bytes of one of them; `length`: the roads' length (a longer short course for drives that
// need the stage streaming to finish).
std::vector<uint8_t> SampleRaceFile(const std::string& name, float length = kShortStageLength);

// A background picture's field: the plain texels (u, v) to (u + 2, v + 2) of sprite `sprite`
// stretched over the whole screen, the 640-unit design screen and the wider screens' sides beyond
// it (160 units each, a 2:1 screen's), added to `scene` as the last of `layers` (behind the rest),
// so that no clear colour shows round a screen's pictures.
void AddScreenField(AetSceneW* scene, std::vector<AetLayerW>* layers, uint32_t sprite, float u, float v);

// A scene of one 128 x 32 label (tile `tile` of its set) shown whole for `frames` frames with its
// point at (x, y), `scale` percent; the point is the label's middle when `centred`, else its top
// left corner.
AetSceneW LabelPictureScene(uint32_t tile, float frames, float x, float y, float scale, bool centred);

// "media/morph_var.dat": a count, then per record its first entry, how many entries repeat it,
// its key count and keys.
struct MorphRecord {
  uint32_t first, repeat;
  std::vector<float> keys;
};
std::vector<uint8_t> MorphFile(const std::vector<MorphRecord>& records, uint32_t count_override = 0);

}  // namespace testsupport
