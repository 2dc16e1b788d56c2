// A boot tree: every file the game's boot and attract modes ask for, small and valid, written into a
// directory that then serves as the data root (the program's working directory, or the kit root
// of a frame-stepped test). The sample data tree grows out of it.
//
//   testsupport::TempDir dir;
//   testsupport::BootTreeOptions opt;
//   opt.omit_sprite_sets = {0};      // no fonts
//   opt.corrupt_sprite_sets = {19};  // a warning set that fails its load
//   testsupport::BuildBootTree(dir.path(), opt);
//
// Contents: sprite sets 0 (the print fonts), 3, 18, 19, 20 and 21; animation sets 32 to 34, 44,
// 46, 50, 51, 54, 61, 71, 72, 75 and 76, each with its sprite set (one solid texture, one clip
// cell, one display table) and a one-scene animation file that shows the texture; model set 0;
// the object database naming the model set's objects; "media/morph_var.dat".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct BootTreeOptions {
  int32_t country = 0;                   // 1 to 3 put the animation sets in "data_us/"/"data_ex/"
  std::vector<int32_t> omit_sprite_sets;     // sprite sets left out (animation sets keep theirs)
  std::vector<int32_t> corrupt_sprite_sets;  // written, but not as sized gzip
};

// The sprite sets (below 32) and animation sets (32 to 81) the boot tree holds.
const std::vector<int32_t>& BootSpriteSets();
const std::vector<int32_t>& BootAnimationSets();

// Paths below the data root: a sprite set's pack, an animation set's animation file.
std::string BootSpriteSetPath(int32_t set, int32_t country);
std::string BootAnimationPath(int32_t set, int32_t country);

// The colour of the solid texture of a set's pack (opaque, distinct per set).
uint32_t BootSetColour(int32_t set);

// Writes the tree below `root` (directories created); files already there are replaced.
void BuildBootTree(const std::string& root, const BootTreeOptions& opt = {});

// "media/morph_var.dat": a count, then per record its first entry, how many entries repeat it,
// its key count and keys.
struct MorphRecord {
  uint32_t first, repeat;
  std::vector<float> keys;
};
std::vector<uint8_t> MorphFile(const std::vector<MorphRecord>& records, uint32_t count_override = 0);

}  // namespace testsupport
