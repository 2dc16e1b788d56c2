// fsgen: writes the fragment programs the renderer loads at start-up.
//
//   fsgen <out>     <out> is the "shader/fs" folder; it and <out>/psd/shadow are created.
//
// Sections:
//   1. preset and glow programs (fixed texts)
//   2. combiner descriptions the renderer's tables produce
//   3. writing
//
// Hash-keyed programs go to <out>/psd/%08x.fp; descriptions with a projected stage (mode 19) also
// get their shadow-compare variant in <out>/psd/shadow/%08x.fp. Descriptions not written here are
// compiled by the renderer when first drawn.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "render/ps_compile.h"

// ---------------------------------------------------------------------------------------------
// 1. Fixed texts
// ---------------------------------------------------------------------------------------------

namespace {

// Generates ARB fragment program files: a table of fixed texts goes out under set names, and
// combiner descriptions are compiled and saved under their hash. Builder gathers the units and
// texture modes of one description and flattens them to words; Descriptions walks the combinations
// of material operations and scene effects, and FixedDescriptions adds four given ones. main joins
// both lists, drops repeated hashes and hands the compiled text to WriteFile, which leaves
// identical files alone. MakeDirs has to run before the first write, and a failed write is
// remembered while the rest go on.
struct NamedText {
  const char* name;
  const char* text;
};

// Each name is relative to the output folder. These files are not keyed by hash, so a changed text
// keeps its file name.
const NamedText kPrograms[] = {
    {"tex0.fp",
     "!!ARBfp1.0\n"
     "# vertex colour only\n"
     "MOV result.color, fragment.color;\n"
     "END\n"},
    {"tex1.fp",
     "!!ARBfp1.0\n"
     "# one texture modulated with the colour\n"
     "TEMP a;\n"
     "TEX a, fragment.texcoord[0], texture[0], 2D;\n"
     "MUL result.color, a, fragment.color;\n"
     "END\n"},
    {"tex2.fp",
     "!!ARBfp1.0\n"
     "# two textures modulated with the colour\n"
     "TEMP a, b;\n"
     "TEX a, fragment.texcoord[0], texture[0], 2D;\n"
     "TEX b, fragment.texcoord[1], texture[1], 2D;\n"
     "MUL a, a, b;\n"
     "MUL result.color, a, fragment.color;\n"
     "END\n"},
    {"tex3.fp",
     "!!ARBfp1.0\n"
     "# three textures modulated with the colour\n"
     "TEMP a, b;\n"
     "TEX a, fragment.texcoord[0], texture[0], 2D;\n"
     "TEX b, fragment.texcoord[1], texture[1], 2D;\n"
     "MUL a, a, b;\n"
     "TEX b, fragment.texcoord[2], texture[2], 2D;\n"
     "MUL a, a, b;\n"
     "MUL result.color, a, fragment.color;\n"
     "END\n"},
    {"tex4.fp",
     "!!ARBfp1.0\n"
     "# four textures modulated with the colour\n"
     "TEMP a, b;\n"
     "TEX a, fragment.texcoord[0], texture[0], 2D;\n"
     "TEX b, fragment.texcoord[1], texture[1], 2D;\n"
     "MUL a, a, b;\n"
     "TEX b, fragment.texcoord[2], texture[2], 2D;\n"
     "MUL a, a, b;\n"
     "TEX b, fragment.texcoord[3], texture[3], 2D;\n"
     "MUL a, a, b;\n"
     "MUL result.color, a, fragment.color;\n"
     "END\n"},
    {"ps_speedblur.fp",
     "!!ARBfp1.0\n"
     "# speed blur: the mean of the images on stages 2 and 3, the colour's alpha\n"
     "PARAM k = {0.5, 0.5, 0.5, 0.5};\n"
     "TEMP a, b;\n"
     "TEX a, fragment.texcoord[2], texture[2], 2D;\n"
     "TEX b, fragment.texcoord[3], texture[3], 2D;\n"
     "ADD a, a, b;\n"
     "MUL result.color.xyz, a, k;\n"
     "MOV result.color.w, fragment.color.w;\n"
     "END\n"},
    {"test0.fp",
     "!!ARBfp1.0\n"
     "# test: primary colour\n"
     "MOV result.color, fragment.color;\n"
     "END\n"},
    {"test1.fp",
     "!!ARBfp1.0\n"
     "# test: stage-0 texture as it is\n"
     "TEX result.color, fragment.texcoord[0], texture[0], 2D;\n"
     "END\n"},
    {"test2.fp",
     "!!ARBfp1.0\n"
     "# test: stage-0 texture alpha as grey\n"
     "TEMP a;\n"
     "TEX a, fragment.texcoord[0], texture[0], 2D;\n"
     "MOV result.color, a.w;\n"
     "END\n"},
    {"test3.fp",
     "!!ARBfp1.0\n"
     "# test: secondary colour\n"
     "MOV result.color, fragment.color.secondary;\n"
     "END\n"},
    {"ps_bumpdotmap.fp",
     "!!ARBfp1.0\n"
     "# per-pixel lighting: stage 0 normal map, stage 1 base colour, coordinates 2 and 3 the\n"
     "# light and half vectors; local 0 diffuse, 1 ambient, 2 specular (w: power)\n"
     "PARAM dif = program.local[0];\n"
     "PARAM amb = program.local[1];\n"
     "PARAM spc = program.local[2];\n"
     "PARAM k = {2, -1, 1, 0};\n"
     "TEMP n, l, h, b, d, s;\n"
     "TEX n, fragment.texcoord[0], texture[0], 2D;\n"
     "MAD n.xyz, n, k.x, k.y;\n"
     "TEX b, fragment.texcoord[1], texture[1], 2D;\n"
     "DP3 l.w, fragment.texcoord[2], fragment.texcoord[2];\n"
     "RSQ l.w, l.w;\n"
     "MUL l.xyz, fragment.texcoord[2], l.w;\n"
     "DP3 h.w, fragment.texcoord[3], fragment.texcoord[3];\n"
     "RSQ h.w, h.w;\n"
     "MUL h.xyz, fragment.texcoord[3], h.w;\n"
     "DP3_SAT d.x, n, l;\n"
     "MAD d.xyz, dif, d.x, amb;\n"
     "MUL d.xyz, d, b;\n"
     "DP3_SAT s.x, n, h;\n"
     "MAX s.y, spc.w, k.z;\n"
     "POW s.x, s.x, s.y;\n"
     "MAD_SAT result.color.xyz, spc, s.x, d;\n"
     "MUL result.color.w, dif.w, b.w;\n"
     "END\n"},
    {"ps_glow_extract.fp",
     "!!ARBfp1.0\n"
     "# glow extract: the part of the reduced scene its alpha marks as glowing, weighted along\n"
     "# local 5 (unit weights packed as 0.5 + w / 2), raised or cut by local 4 (0.5 + offset) and\n"
     "# tinted by local 6 (a quarter of the tint)\n"
     "PARAM lim = program.local[4];\n"
     "PARAM dir = program.local[5];\n"
     "PARAM tint = program.local[6];\n"
     "PARAM k = {2, -1, 4, 1};\n"
     "TEMP s, g, w, l;\n"
     "TEX s, fragment.texcoord[0], texture[0], 2D;\n"
     "MUL g.xyz, s, s.w;\n"
     "MAD w.xyz, dir, k.x, k.y;\n"
     "DP3 l.w, g, w;\n"
     "MAD l.xyz, lim, k.x, k.y;\n"
     "ADD_SAT l.xyz, l, l.w;\n"
     "MUL g.xyz, g, l;\n"
     "MUL g.xyz, g, tint;\n"
     "MUL_SAT result.color.xyz, g, k.z;\n"
     "MOV result.color.w, k.w;\n"
     "END\n"},
    {"ps_glow_burring.fp",
     "!!ARBfp1.0\n"
     "# glow spread: the mean of four offset taps\n"
     "PARAM q = {0.25, 0.25, 0.25, 0.25};\n"
     "TEMP a, b;\n"
     "TEX a, fragment.texcoord[0], texture[0], 2D;\n"
     "TEX b, fragment.texcoord[1], texture[1], 2D;\n"
     "ADD a, a, b;\n"
     "TEX b, fragment.texcoord[2], texture[2], 2D;\n"
     "ADD a, a, b;\n"
     "TEX b, fragment.texcoord[3], texture[3], 2D;\n"
     "ADD a, a, b;\n"
     "MUL result.color, a, q;\n"
     "END\n"},
    {"ps_glow_overlap.fp",
     "!!ARBfp1.0\n"
     "# glow composite: the glow image modulated with the colour, blended over the scene\n"
     "TEMP a;\n"
     "TEX a, fragment.texcoord[0], texture[0], 2D;\n"
     "MUL result.color, a, fragment.color;\n"
     "END\n"},
    {"ps_hdrcheck.fp",
     "!!ARBfp1.0\n"
     "# shows the glow mask (alpha) as grey\n"
     "PARAM one = {1, 1, 1, 1};\n"
     "TEMP a;\n"
     "TEX a, fragment.texcoord[0], texture[0], 2D;\n"
     "MOV result.color.xyz, a.w;\n"
     "MOV result.color.w, one;\n"
     "END\n"},
};

// ---------------------------------------------------------------------------------------------
// 2. Descriptions
// ---------------------------------------------------------------------------------------------

struct Stage {
  int colour_op;  // 0: no stage
  int alpha_op;
  uint32_t mode;
};

// Working state for one description. The setters change units and modes in place, so Reset is
// needed before the next description or stages of the last one stay in it. Flatten is const and
// leaves the state usable for further changes.
struct Builder {
  PsCombinerUnit units[kPsUnits];
  uint32_t modes[4];

  Builder() { Reset(); }
  void Reset() {
    std::memset(units, 0, sizeof units);
    std::memset(modes, 0, sizeof modes);
  }
  // Turns a colour and an alpha operation into input and output words in slot 0 of the unit. When
  // the colour count comes back zero no colour words are stored.
  void Ops(int unit, int colour, int alpha) {
    PsCombinerUnit& u = units[unit];
    uint32_t in = 0, out = 0;
    u.color_count = psColorOpWords(unit, colour, &in, &out);
    if (u.color_count) u.slot[0].color_inputs = in, u.slot[0].color_output = out;
    const int r = psAlphaOpWords(unit, alpha, &in, &out);
    if (r > 0) u.slot[0].alpha_inputs = in, u.slot[0].alpha_output = out;
    // A zero result switches alpha off and any other result counts one slot. Only a positive
    // result stored words above, so a negative one keeps what the slot held, which is zeros after
    // Reset.
    u.alpha_count = r == 0 ? 0 : 1;
  }
  // Stores raw combiner words in the colour or the alpha half of a unit. Without add they go to
  // slot 0 and the count becomes 1, which drops later slots from use; with add they go behind the
  // slots already counted. Two calls, the first without add and the second with it, fill slots 0
  // and 1 and leave a count of 2.
  void Custom(int unit, bool alpha, bool add, uint32_t in, uint32_t out) {
    PsCombinerUnit& u = units[unit];
    // A reference, so the update at the end changes the unit itself. The slot is worked out from
    // the count before that update.
    int& count = alpha ? u.alpha_count : u.color_count;
    const int slot = add ? count : 0;
    // With all slots taken the call does nothing, and both words and count stay as they were.
    if (slot >= kPsSlots) return;
    (alpha ? u.slot[slot].alpha_inputs : u.slot[slot].color_inputs) = in;
    (alpha ? u.slot[slot].alpha_output : u.slot[slot].color_output) = out;
    count = add ? count + 1 : 1;
  }
  // HDR unit: 0 off, 1 glow mask from C1 where R0 alpha is at least one half, 2 alpha passed on.
  void Hdr(int kind) {
    // Starting from a fresh unit means that kind 0 also removes a setting made earlier. Kinds 1
    // and 2 then fill alpha slot 0 only.
    units[kPsHdrUnit] = PsCombinerUnit{};
    if (kind == 1) Custom(kPsHdrUnit, true, false, 0x10101230, 0x4C00);
    if (kind == 2) Custom(kPsHdrUnit, true, false, 0x1C301010, 0xC0);
  }
  void Flatten(uint32_t* psd) const {
    // The defaults go in first, so that the units and modes are laid over them.
    psDefaultDescription(psd);
    psFlattenUnits(units, modes, psd);
  }
};

// The operations a material's blend field selects, then select-argument-1.
const int kMaterialOps[] = {
    D3DTOP_MODULATE,          D3DTOP_ADD,         D3DTOP_SUBTRACT,          D3DTOP_ADDSIGNED,
    D3DTOP_ADDSMOOTH,         D3DTOP_BLENDDIFFUSEALPHA, D3DTOP_BLENDTEXTUREALPHA, D3DTOP_BLENDFACTORALPHA,
    D3DTOP_BLENDCURRENTALPHA, D3DTOP_MODULATE2X,  D3DTOP_MODULATE4X,        D3DTOP_ADDSIGNED2X,
    D3DTOP_SELECTARG1,
};
// Each is paired with each of the 13 material operations, giving 39 pairs for a 2D texture on
// stage 0.
const int kAlphaOps[] = {D3DTOP_MODULATE, D3DTOP_SELECTARG1, D3DTOP_SELECTARG2};

// Lists 290 descriptions, repeats included. For one stage-1 choice there is 1 untextured entry, 39
// with a 2D texture and 6 with a cube map, so 46; three choices give 138. The start-up state and
// six scene effects bring this to 145, and the two HDR settings double it.
std::vector<std::vector<uint32_t>> Descriptions() {
  std::vector<std::vector<uint32_t>> all;
  // Flattens into a vector of its own, so the caller can reset and reuse the builder straight
  // afterwards.
  auto add = [&](const Builder& b) {
    std::vector<uint32_t> psd(kPsdWords);
    b.Flatten(psd.data());
    all.push_back(psd);
  };
  // Stage 0 of a material: a texture (2D or cube) with one of the material operations, or no
  // texture; stage 1 nothing, a modulated 2D texture or a cube-map reflection.
  struct Second {
    int colour, alpha;
    uint32_t mode;
  };
  // A colour operation of 0 in the first row means that stage 1 stays empty.
  const Second seconds[] = {{0, 0, 0}, {D3DTOP_MODULATE, D3DTOP_SELECTARG2, 1}, {D3DTOP_BLENDTEXTUREALPHA, D3DTOP_SELECTARG2, 3}};
  // HDR off (transparent class) and the glow mask (opaque class, reference 128).
  for (int hdr = 0; hdr < 2; ++hdr) {
    // A new builder for each HDR setting, so the first add below sees no stage from the previous
    // pass.
    Builder b;
    b.Hdr(hdr);
    add(b);  // start-up state: no stage
    for (const Second& s2 : seconds) {
      b.Reset();
      // Reset has cleared the HDR unit along with the stages, so it must be set again each time.
      b.Hdr(hdr);
      b.Ops(0, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2);  // untextured
      // The comma keeps both assignments under the condition: an unused stage 1 gets neither an
      // operation nor a texture mode.
      if (s2.colour) b.Ops(1, s2.colour, s2.alpha), b.modes[1] = s2.mode;
      add(b);
      for (int op : kMaterialOps)
        for (int aop : kAlphaOps)
          for (uint32_t mode : {1u, 3u}) {
            // Cube maps on stage 0 come with plain modulation or selection only.
            if (mode == 3 && op != D3DTOP_MODULATE && op != D3DTOP_SELECTARG1) continue;
            b.Reset();
            b.Hdr(hdr);
            b.Ops(0, op, aop);
            b.modes[0] = mode;
            if (s2.colour) b.Ops(1, s2.colour, s2.alpha), b.modes[1] = s2.mode;
            add(b);
          }
    }
    // Scene effects over a modulated stage-0 texture (plain or doubled by the lighting rule).
    for (int op0 : {D3DTOP_MODULATE, D3DTOP_MODULATE2X}) {
      // Rebuilds the common part from nothing before each effect. Without it the cloud stage would
      // still be present in the shadow description, and the shadow words in the head light one.
      auto base = [&](Builder& x) {
        x.Reset();
        x.Hdr(hdr);
        x.Ops(0, op0, D3DTOP_MODULATE);
        x.modes[0] = 1;
      };
      // cloud cover on stage 2
      base(b);
      b.Ops(2, D3DTOP_BLENDTEXTUREALPHA, D3DTOP_SELECTARG2);
      b.modes[2] = 1;
      add(b);
      // car shadow on stage 3
      base(b);
      // The first two calls set slot 0 for colour and alpha, and the next two append slot 1, so
      // both counts end at 2.
      b.Custom(3, false, false, 0x01200B20, 0xD00);
      b.Custom(3, true, false, 0x11301B30, 0xD00);
      b.Custom(3, false, true, 0x0C0D0000, 0xC0);
      b.Custom(3, true, true, 0x1C301010, 0xC0);
      // This mode marks the stage as projected, which is why main also writes a shadow-compare
      // variant for the description.
      b.modes[3] = 19;
      add(b);
      // head lights on stage 3
      base(b);
      // The two parts combine to 0x0C200B01, since 11 shifted left by 8 is 0xB00 and those bits
      // are clear in the other constant.
      b.Custom(3, false, false, (11u << 8) | 0x0C200001, 0xC00);
      b.Custom(3, true, false, 0x1C301010, 0xC0);
      b.modes[3] = 19;
      add(b);
    }
  }
  return all;
}

// The bump presets' descriptions (their words are given; everything else is zero).
std::vector<std::vector<uint32_t>> FixedDescriptions() {
  // All four vectors get their full size here, so the pointers taken below stay valid while words
  // are filled in.
  std::vector<std::vector<uint32_t>> all(4, std::vector<uint32_t>(kPsdWords, 0));
  uint32_t* d = all[0].data();
  // In each of the four presets word 35 equals the number of words filled from index 0 and from
  // index 8: 1, 2, 3 and 1. Keep them in step when changing a preset.
  d[0] = 0x04390919, d[8] = 0xC00, d[16] = 0x14301010, d[24] = 0xC00, d[34] = 0xE1, d[35] = 1;
  d = all[1].data();
  d[0] = 0x04090000, d[1] = 0x0C3A0A1A, d[8] = d[9] = 0xC00, d[16] = 0x14191010, d[24] = 0xC00, d[34] = 0x1C21,
  d[35] = 2;
  d = all[2].data();
  d[0] = 0x04090000, d[1] = 0x0C0A0000, d[2] = 0x0C3B0B1B, d[8] = d[9] = d[10] = 0xC00, d[16] = 0x14191010,
  d[17] = 0x1C1A1010, d[24] = d[25] = 0xC00, d[34] = 0x38421, d[35] = 3;
  d = all[3].data();
  d[0] = 0x043B0B1B, d[8] = 0xC00, d[16] = 0x14301010, d[24] = 0xC00, d[34] = 0x64621, d[35] = 1;
  return all;
}

// ---------------------------------------------------------------------------------------------
// 3. Writing
// ---------------------------------------------------------------------------------------------

bool WriteFile(const std::string& path, const std::string& text) {
  // A text of 10239 bytes passes and one of 10240 is refused. The test comes before any open, so a
  // refused text leaves an existing file untouched.
  if (text.size() >= 10240) {
    std::fprintf(stderr, "fsgen: %s is %zu bytes, the loader takes fewer than 10240\n", path.c_str(), text.size());
    return false;
  }
  // Unchanged files keep their time stamps.
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    // The old content is read whole and in binary mode, so the comparison is exact to the byte. A
    // file that cannot be opened for reading simply goes on to the write below.
    std::string old;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) old.append(buf, n);
    std::fclose(f);
    if (old == text) return true;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "fsgen: cannot write %s\n", path.c_str());
    return false;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose comes first in the expression so the file is closed even after a short write. Its
  // result counts too, because buffered data may fail to reach the disk only at that point.
  return std::fclose(f) == 0 && ok;
}

// Creates each leading part of the path in turn, then checks the whole. For "a/b" it makes "a" at
// the slash and "a/b" at the end, which is why the loop runs one step past the last character.
bool MakeDirs(const std::string& path) {
  std::string part;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      // The result is ignored because a folder that already exists also makes mkdir fail; the stat
      // at the end decides. A leading slash gives an empty part, which is skipped.
      if (!part.empty()) mkdir(part.c_str(), 0755);
    }
    // The slash is added only after the folder before it has been made.
    if (i < path.size()) part += path[i];
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
  // Exit status 2 means wrong usage, 1 a folder or file that failed, 0 success.
  if (argc != 2) {
    std::fprintf(stderr, "usage: fsgen <shader/fs folder>\n");
    return 2;
  }
  const std::string out = argv[1];
  // One call is enough for both folders, as psd is made on the way to psd/shadow.
  if (!MakeDirs(out + "/psd/shadow")) {
    std::fprintf(stderr, "fsgen: cannot make %s/psd/shadow\n", out.c_str());
    return 1;
  }
  bool ok = true;
  // WriteFile stands left of the && so that it still runs after an earlier failure; the other way
  // round, one bad file would stop all later ones.
  for (const NamedText& p : kPrograms) ok = WriteFile(out + "/" + p.name, p.text) && ok;

  std::vector<std::vector<uint32_t>> all = FixedDescriptions();
  std::vector<std::vector<uint32_t>> more = Descriptions();
  // The fixed descriptions stay in front, so if a generated one has the same hash, the fixed one
  // is compiled.
  all.insert(all.end(), more.begin(), more.end());
  std::set<uint32_t> done;
  std::string text;
  for (const auto& psd : all) {
    const uint32_t h = psHashDescription(psd.data());
    // The hash is the file name, so a second description with the same hash would write over the
    // first.
    if (!done.insert(h).second) continue;
    char name[32];
    std::snprintf(name, sizeof name, "%08x.fp", h);
    psCompileDescription(psd.data(), PS_VARIANT_COLOR, &text);
    ok = WriteFile(out + "/psd/" + name, text) && ok;
    if (psHasProjectedStage(psd.data())) {
      psCompileDescription(psd.data(), PS_VARIANT_SHADOW, &text);
      // The shadow variant has the same file name in its own folder, so one hash finds both
      // programs.
      ok = WriteFile(out + "/psd/shadow/" + name, text) && ok;
    }
  }
  // The total is distinct hashes plus fixed texts. Files left unchanged are included, shadow
  // variants are not counted separately.
  std::printf("fsgen: %zu programs written into %s\n", done.size() + sizeof kPrograms / sizeof kPrograms[0],
              out.c_str());
  return ok ? 0 : 1;
}
