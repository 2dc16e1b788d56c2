// The boot tree: the files of the boot and attract modes, made by the format writers.
#include "testsupport/boot_tree.h"

#include <algorithm>
#include <cstring>

#include "sprite/sprani.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/object_db_writer.h"
#include "testsupport/sprani_writer.h"
#include "testsupport/sprset_writer.h"
#include "testsupport/temp_dir.h"
#include "testsupport/xmt_writer.h"

namespace testsupport {

namespace {

// Sprite sets below 32 live in "data/" whatever the country.
struct SmallSet {
  int32_t set;
  const char* file;
};
const SmallSet kSmallSets[] = {
    {0, "spr_font_xst.gz"},      {3, "spr_etc_xst.gz"},        {18, "spr_select_xst.gz"},
    {19, "spr_warning_xst.gz"},  {20, "spr_name_entry_xst.gz"}, {21, "spr_ranking_xst.gz"},
};

const char* CountryDir(int32_t country) {
  static const char* const dirs[4] = {"data/", "data_us/", "data_ex/", "data/"};
  return dirs[country >= 0 && country <= 3 ? country : 0];
}

bool Has(const std::vector<int32_t>& v, int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// One solid 16 x 16 texture, its whole area as cell 0, display table 0 showing it.
SprsetDesc SolidSet(int32_t set) {
  SprsetDesc d;
  d.textures.push_back(SolidTexture(4, 4, BootSetColour(set)));
  d.cells.push_back(SprsetCell{0, 0, 0, 16, 16});
  d.displays.push_back({SprsetDspEntry{0, 0, 0, 0}});
  return d;
}

// Animation 0 of set s: the set's texture (sprite id s << 16 once mounted) four times its size in
// the middle of the 640 x 480 design screen, for two seconds, looping.
std::vector<uint8_t> OneSceneAnimation() {
  AetSceneW s;
  AetFootageW f;
  f.w = 16, f.h = 16, f.rate = 1;
  f.entries = {{0, 0, 0, 16, 16}};
  s.footages = {f};
  AetCompW root;
  root.w = 640, root.h = 480, root.start = 0, root.end = 120, root.fps = 60;
  AetLayerW l;
  l.source = 0;
  l.curves[0] = {{0, 8}};
  l.curves[1] = {{0, 8}};
  l.curves[2] = {{0, 320}};
  l.curves[3] = {{0, 240}};
  l.curves[4] = {{0, 400}};
  l.curves[5] = {{0, 400}};
  root.layers = {l};
  s.comps = {root};
  return BuildAetFile({s});
}

std::vector<uint8_t> SpriteSetFile(int32_t set, const BootTreeOptions& opt) {
  if (Has(opt.corrupt_sprite_sets, set)) return std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 's', 'e', 't'};
  return BuildXstFile(set == 0 ? FontSetDesc(4) : SolidSet(set));
}

}  // namespace

const std::vector<int32_t>& BootSpriteSets() {
  static const std::vector<int32_t> sets = {0, 3, 18, 19, 20, 21};
  return sets;
}

const std::vector<int32_t>& BootAnimationSets() {
  static const std::vector<int32_t> sets = {32, 33, 34, 44, 46, 50, 51, 54, 61, 71, 72, 75, 76};
  return sets;
}

std::string BootSpriteSetPath(int32_t set, int32_t country) {
  for (const SmallSet& s : kSmallSets)
    if (s.set == set) return std::string("data/") + s.file;
  const char* name = set >= 32 ? SpraniSetName(set) : nullptr;
  return name ? std::string(CountryDir(country)) + "spr_sprani_" + name + "_xst.gz" : std::string();
}

std::string BootAnimationPath(int32_t set, int32_t country) {
  const char* name = set >= 32 ? SpraniSetName(set) : nullptr;
  return name ? std::string(CountryDir(country)) + "ani_sprani_" + name + ".gz" : std::string();
}

uint32_t BootSetColour(int32_t set) {
  uint32_t v = uint32_t(set) * 2654435761u;
  return 0xFF000000u | 0x404040u | (v & 0xBFBFBFu);
}

void BuildBootTree(const std::string& root, const BootTreeOptions& opt) {
  auto write = [&root](const std::string& rel, const std::vector<uint8_t>& bytes) {
    WriteFileBytes(root + "/" + rel, bytes);
  };
  std::vector<int32_t> sprite_sets = BootSpriteSets();
  for (int32_t set : BootAnimationSets()) sprite_sets.push_back(set);
  for (int32_t set : sprite_sets) {
    if (Has(opt.omit_sprite_sets, set)) continue;
    write(BootSpriteSetPath(set, opt.country), SpriteSetFile(set, opt));
  }
  const std::vector<uint8_t> animation = OneSceneAnimation();
  for (int32_t set : BootAnimationSets()) write(BootAnimationPath(set, opt.country), animation);

  XmtModelSet models = SampleXmtModelSet();
  write("data/obj_common_xmt.gz", BuildXmtFile(models));
  std::vector<std::pair<std::string, int32_t>> names;
  for (size_t i = 0; i < models.objects.size(); ++i)
    names.emplace_back(models.objects[i].name, int32_t(i));  // model set 0: id = object number
  write("data/object_db_bin.gz", BuildObjectDbFile(names));
  write("media/morph_var.dat", MorphFile({{0, 1, {0.0f, 1.0f, 2.0f, 1.0f}}}));
}

std::vector<uint8_t> MorphFile(const std::vector<MorphRecord>& records, uint32_t count_override) {
  std::vector<uint8_t> f;
  auto word = [&f](uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    f.insert(f.end(), b, b + 4);
  };
  word(count_override ? count_override : uint32_t(records.size()));
  for (const MorphRecord& r : records) {
    word(r.first);
    word(r.repeat);
    word(uint32_t(r.keys.size()));
    for (float k : r.keys) {
      uint32_t v;
      std::memcpy(&v, &k, 4);
      word(v);
    }
  }
  return f;
}

}  // namespace testsupport
