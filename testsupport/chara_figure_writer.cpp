// Figures for the character display (see testsupport/chara_figure_writer.h).
#include "testsupport/chara_figure_writer.h"

#include <algorithm>

#include <cstdio>

#include "testsupport/effects_xmt_writer.h"

namespace testsupport {

const FigureColour kFigHandColour = {0.95f, 0.95f, 0.95f};
const FigureColour kFigFistColour = {1.0f, 0.5f, 0.0f};
const FigureColour kFigFaceColour = {1.0f, 0.8f, 0.6f};
const FigureColour kFigFace2Colour = {0.8f, 0.4f, 1.0f};
const FigureColour kFigEyeColour = {0.1f, 0.1f, 0.1f};
const FigureColour kFigHairColour = {0.45f, 0.25f, 0.05f};

namespace {

constexpr float kPi = 3.14159265358979f;

// Rest positions in the character's frame of the bones the skinned parts blend.
struct BindBone {
  int16_t bone;
  float y;
};
// The heights add up the y offsets FigureBoneSet gives down the chain: 0.5 + 0.3 + 0.25 = 1.05 for
// the head, and 0.12 more for the hair. A change there needs the same change here, or the skinned
// parts leave their bones.
const BindBone kBind[] = {{kFigRoot, 0.0f}, {kFigHips, 0.5f}, {kFigChest, 0.8f}, {kFigHead, 1.05f}, {kFigHair, 1.17f}};

BoneSpec Bone(uint8_t kind, float tx, float ty, float tz, std::vector<uint16_t> children) {
  BoneSpec b;
  b.kind = kind;
  b.trans[0] = tx, b.trans[1] = ty, b.trans[2] = tz;
  b.children = std::move(children);
  return b;
}

XmtColor Colour(const FigureColour& c) { return EmissiveColor(c.r, c.g, c.b); }

MeshSpec BoxSpec(const FigureColour& c, float cx, float cy, float cz, float hx, float hy, float hz) {
  MeshSpec spec;
  spec.colour = Colour(c);
  AddBox(&spec, cx, cy, cz, hx, hy, hz);
  return spec;
}

// The set's plain white texture, added once: the vertex-blending programs all read a texture.
int WhiteTexture(XmtModelSet* models) {
  for (size_t i = 0; i < models->texture_names.size(); ++i)
    if (models->texture_names[i] == "FIGURE_WHITE") return int(i);
  // Brings both lists to one length before adding, since a set may come with unnamed textures. The
  // search above returns a name's index as the texture's index, so the two must run side by side.
  models->texture_names.resize(models->textures.size());
  models->textures.push_back(PlainTexture(255, 255, 255, 255));
  models->texture_names.push_back("FIGURE_WHITE");
  return int(models->textures.size() - 1);
}

// Gives every vertex of a box blend weights by `weights(vertex)` and the blended layout: position
// with weights, normal and one texture set, the colour the material's times the texture.
template <typename F>
MeshSpec Skinned(MeshSpec spec, uint32_t position_kind, int texture, F weights) {
  // The fixed part is a normal (0x010) and one texture set (0x100) in Direct3D's vertex format
  // bits. position_kind adds the position with its stored weights: 0x006 for one, 0x00A for three.
  spec.fvf = 0x110u | position_kind;
  spec.texture = texture;
  for (XmtVertex& v : spec.vertices) weights(&v);
  return spec;
}

struct HandSet {
  const char* def[2];
  const char* fist[2];
};

const HandSet* HandsOf(int set) {
  static const HandSet kHands[12] = {
      {{"TEL_DR_G00_PA", "TER_DR_G00_PA"}, {"TEL_DR_G00_GU", "TER_DR_G00_GU"}},
      {{"TEL_DR_G00_PA_USA", "TER_DR_G00_PA_USA"}, {"TEL_DR_G00_GU_USA", "TER_DR_G00_GU_USA"}},
      {{"TEL_DR_GH00_PA", "TER_DR_GH00_PA"}, {"TEL_DR_GH00_GU", "TER_DR_GH00_GU"}},
      {{"TEL_DR_GH00_PA_USA", "TER_DR_GH00_PA_USA"}, {"TEL_DR_GH00_GU_USA", "TER_DR_GH00_GU_USA"}},
      {{"TEL_DR_L00_PA", "TER_DR_L00_PA"}, {"TEL_DR_L00_GU", "TER_DR_L00_GU"}},
      {{"TEL_DR_LH00_PA", "TER_DR_LH00_PA"}, {"TEL_DR_LH00_GU", "TER_DR_LH00_GU"}},
      {{"TEL_DR_M00_DF", "TER_DR_M00_DF"}, {"TEL_DR_M00_GU", "TER_DR_M00_GU"}},
      {{"TEL_DR_MH00_DF", "TER_DR_MH00_DF"}, {"TEL_DR_MH00_GU", "TER_DR_MH00_GU"}},
      {{"HAND_FAL_DEFORUT_L", "HAND_FAL_DEFORUT_R"}, {nullptr, nullptr}},
      {{"HAND_GAL_DEFORUT_L", "HAND_GAL_DEFORUT_R"}, {nullptr, nullptr}},
      {{"HAND_GAL_DEFORUT_L_USA", "HAND_GAL_DEFORUT_R_USA"}, {nullptr, nullptr}},
      {{"HAND_MAL_DEFORUT_L", "HAND_MAL_DEFORUT_R"}, {nullptr, nullptr}},
  };
  // Sets 5 to 16 map to entries 0 to 11. From set 13 on the fist names are null, which the caller
  // must test.
  return set >= 5 && set <= 16 ? &kHands[set - 5] : nullptr;
}

struct FaceSet {
  const char* face;
  const char* eye[2];
};

const FaceSet* FaceOf(int set) {
  static const FaceSet kFaces[4] = {
      {"FACE_FAL_DEFORUT_CL", {"EYE_FAL_L", "EYE_FAL_R"}},
      {"FACE_GAL_DEFORUT_CL", {"EYE_GAL_L", "EYE_GAL_R"}},
      {"FACE_GAL_DEFORUT_CL_USA", {"EYE_GAL_L_USA", "EYE_GAL_R_USA"}},
      {"FACE_MAL_DEFORUT_OP", {"EYE_MAL_L", "EYE_MAL_R"}},
  };
  return set >= 13 && set <= 16 ? &kFaces[set - 13] : nullptr;
}

}  // namespace

// Kinds 1, 4 and 5 share the default pair. FigureBoneSet hangs the hands by these numbers, so they
// must not meet a bone it fills for something else.
void FigureHandBones(int kind, uint16_t* left, uint16_t* right) {
  switch (kind) {
    case 2: *left = 45, *right = 29; break;
    case 3: *left = 21, *right = 32; break;
    case 0: *left = 40, *right = 56; break;
    default: *left = 39, *right = 56; break;
  }
}

BoneSetSpec FigureBoneSet(int kind) {
  uint16_t hl = 0, hr = 0;
  FigureHandBones(kind, &hl, &hr);
  BoneSetSpec s;
  s.id = uint16_t(kind);
  s.bones.resize(kFigureBones);
  s.bones[kFigRoot] = Bone(0, 0, 0, 0, {kFigHips});
  s.bones[kFigHips] = Bone(0, 0, 0.5f, 0, {kFigChest});
  s.bones[kFigChest] = Bone(0, 0, 0.3f, 0, {kFigArmChain, kFigRightShoulder, kFigHead});
  // The chest stands at 0.5 + 0.3 = 0.8; taking that off turns the shoulder's height in the
  // character's frame into an offset from the chest.
  s.bones[kFigArmChain] = Bone(2, kFigShoulder[0], kFigShoulder[1] - 0.8f, 0, {kFigUpperArm});
  s.bones[kFigArmChain].ik_type = 2;
  s.bones[kFigUpperArm] = Bone(3, 0, 0, 0, {kFigForearm});
  s.bones[kFigForearm] = Bone(3, kFigArmSegment, 0, 0, {kFigArmEnd});
  s.bones[kFigForearm].ik_type = 1;  // the elbow bends up
  s.bones[kFigArmEnd] = Bone(5, kFigArmSegment, 0, 0, {hl});
  s.bones[hl] = Bone(0, kFigArmSegment, 0, 0, {});
  s.bones[kFigRightShoulder] = Bone(0, -kFigShoulder[0], kFigShoulder[1] - 0.8f, 0, {kFigRightUpperArm});
  // Half a turn about z makes the right arm's +x offsets run toward -x, so both arms can use the
  // same segment length.
  s.bones[kFigRightShoulder].rot[2] = kPi;
  s.bones[kFigRightUpperArm] = Bone(0, 0, 0, 0, {kFigRightForearm});
  s.bones[kFigRightForearm] = Bone(0, kFigArmSegment, 0, 0, {hr});
  s.bones[hr] = Bone(0, kFigArmSegment, 0, 0, {});
  s.bones[kFigHead] = Bone(0, 0, 0.25f, 0, {kFigHair});
  s.bones[kFigHair] = Bone(0, 0, 0.12f, 0, {});
  // The flag man's skeleton carries his flag's bones (17 and 26, by course set) in his right hand.
  std::vector<uint16_t> in_hand;
  if (kind == 4) in_hand = {17, 26};
  for (uint16_t b : in_hand) {
    // Bones in in_hand get the hand as parent here and are skipped by the loop below, so they do
    // not hang from the root as well.
    s.bones[hr].children.push_back(b);
    s.bones[b].rot[2] = kPi / 2;  // the pole (the bone's y axis) held level, across him
  }
  // The bones the figure does not use hang from the root.
  for (uint16_t b = 10; b < kFigureBones; ++b)
    if (b != kFigHead && b != kFigHair && b != hl && b != hr &&
        std::find(in_hand.begin(), in_hand.end(), b) == in_hand.end())
      s.bones[kFigRoot].children.push_back(b);
  return s;
}

std::vector<BoneSetSpec> FigureBoneSets() {
  std::vector<BoneSetSpec> kinds;
  for (int k = 0; k < 6; ++k) kinds.push_back(FigureBoneSet(k));
  return kinds;
}

FigureColour FigureBodyColour(int set) {
  if (set == 11 || set == 12) return {0.1f, 0.2f, 0.95f};
  if (set >= 5 && set <= 10) return {0.95f, 0.1f, 0.1f};
  if (set == 3 || set == 4) return {0.95f, 0.9f, 0.1f};
  return {0.1f, 0.8f, 0.2f};
}

std::string FigureSecondFace(int set) {
  const FaceSet* f = FaceOf(set);
  return f ? std::string(f->face) + "_2" : std::string();
}

CharaFileSpec AddCharaFigure(int set, int model_set, XmtModelSet* models,
                             std::vector<std::pair<std::string, int32_t>>* names) {
  CharaFileSpec file;
  auto add = [&](const std::string& name, const MeshSpec& spec) {
    const uint16_t object = uint16_t(models->objects.size());
    models->objects.push_back(MeshObject(name.c_str(), spec));
    // The number packs the model set above the object index: set 197 with object 3 gives 12910595.
    // The index has only the low 16 bits to itself.
    names->emplace_back(name, int32_t(uint32_t(model_set) << 16 | object));
    return object;
  };
  char prefix[32];
  // Set 7 gives "BODY_07_", which keeps the part names of figures in one model set apart.
  std::snprintf(prefix, sizeof prefix, "BODY_%02d_", set);
  const std::string p = prefix;
  const FigureColour body = FigureBodyColour(set);

  // Rigid parts: torso, head, both arms.
  file.rigid.push_back({kFigChest, add(p + "TORSO", BoxSpec(body, 0, 0, 0, 0.1f, 0.15f, 0.06f))});
  file.rigid.push_back({kFigHead, add(p + "HEAD", BoxSpec(kFigFaceColour, 0, 0.08f, 0, 0.07f, 0.08f, 0.07f))});
  // Half a segment is both the centre and the half-length of an arm box, so the box reaches from
  // its own joint at 0 to the next at kFigArmSegment.
  const float seg = kFigArmSegment / 2;
  for (uint16_t bone : {kFigUpperArm, kFigForearm, kFigRightUpperArm, kFigRightForearm}) {
    char arm[16];
    std::snprintf(arm, sizeof arm, "ARM_%u", unsigned(bone));
    file.rigid.push_back({bone, add(p + arm, BoxSpec(body, seg, 0, 0, seg, 0.025f, 0.025f))});
  }

  // Skinned parts over the bones of kBind, in the pose the skeleton rests in: the legs blend the
  // root and the hips (lower half on the root), the neck blends four bones equally.
  for (const BindBone& b : kBind) {
    file.bone_refs.push_back(b.bone);
    std::vector<float> inv(16, 0.0f);
    inv[0] = inv[5] = inv[10] = inv[15] = 1.0f;
    // Element 13 is the y move of a row-vector matrix. Taking off the bone's rest height brings a
    // vertex into the bone's frame: 1.0 against the chest's 0.8 becomes 0.2. The matrices must
    // keep the order of bone_refs.
    inv[13] = -b.y;
    file.inv_bind.push_back(inv);
  }
  const int white = WhiteTexture(models);
  const MeshSpec legs = Skinned(BoxSpec(body, 0, 0.325f, 0, 0.08f, 0.325f, 0.05f), 0x006, white, [](XmtVertex* v) {
    // Only the root's weight is stored, and the hips get what is left of 1. The box runs from y 0
    // to 0.65, so its foot follows the root and its top the hips.
    v->weights[0] = v->pos[1] < 0.3f ? 1.0f : 0.0f;
  });
  file.skin.push_back({{kFigRoot, kFigHips}, add(p + "LEGS", legs)});
  const MeshSpec neck = Skinned(BoxSpec(body, 0, 1.0f, 0, 0.03f, 0.05f, 0.03f), 0x00A, white, [](XmtVertex* v) {
    // Three weights of 0.25 leave 0.25 for the fourth bone.
    v->weights[0] = v->weights[1] = v->weights[2] = 0.25f;
  });
  file.skin.push_back({{kFigHips, kFigChest, kFigHead, kFigHair}, add(p + "NECK", neck)});

  // Hands, faces, eyes and hair under the display's names.
  if (const HandSet* h = HandsOf(set)) {
    for (int s = 0; s < 2; ++s) {
      // The index add returns is not kept: hands, faces, eyes and hair get no entry in the
      // character file, only one in names.
      add(h->def[s], BoxSpec(kFigHandColour, 0.03f, 0, 0, 0.03f, 0.03f, 0.03f));
      if (h->fist[s]) add(h->fist[s], BoxSpec(kFigFistColour, 0.03f, 0, 0, 0.035f, 0.035f, 0.035f));
    }
  }
  if (const FaceSet* f = FaceOf(set)) {
    // The plate spans z 0.065 to 0.085 and the head box ends at 0.07, so the face stands 0.015 in
    // front of it.
    add(f->face, BoxSpec(kFigFaceColour, 0, 0.08f, 0.075f, 0.06f, 0.06f, 0.01f));
    add(FigureSecondFace(set), BoxSpec(kFigFace2Colour, 0, 0.08f, 0.075f, 0.065f, 0.065f, 0.01f));
    for (int s = 0; s < 2; ++s) add(f->eye[s], BoxSpec(kFigEyeColour, 0, 0, 0, 0.01f, 0.01f, 0.01f));
  }
  if (set == 9 || set == 10)
    add(set == 9 ? "KAM_DR_L00" : "KAM_DR_LH00", BoxSpec(kFigHairColour, 0, 0, 0, 0.075f, 0.03f, 0.075f));
  return file;
}

// Several sets answer with the same model set, 13 to 16 all with 201, so figures can add to each
// other's object list.
int CharaFigureModelSet(int set) {
  if (set == 3) return 195;
  if (set == 4) return 299;
  if (set >= 5 && set <= 10) return 197;
  if (set == 11 || set == 12) return 190;
  return 201;
}

// Works on a copy of start, and a model set missing there begins empty. Figures that share one
// append in the order of sets, so that order decides their object indices. A set listed twice adds
// its objects and names twice, and the second file replaces the first.
CharaFigures MakeCharaFigures(const std::vector<int>& sets, const std::map<int, XmtModelSet>& start) {
  CharaFigures f;
  f.model_sets = start;
  for (int set : sets) {
    const int m = CharaFigureModelSet(set);
    f.files[set] = AddCharaFigure(set, m, &f.model_sets[m], &f.names);
  }
  return f;
}

std::string CharaFigureFileName(int set) {
  char name[32];
  std::snprintf(name, sizeof name, "chr_%02d.bin", set);
  return name;
}

std::vector<uint8_t> CharaFigureChrset() {
  std::vector<ChrsetEntry> sets;
  // The entries carry no set number of their own, so the order from 0 to 16 has to stay unbroken.
  for (int set = 0; set <= 16; ++set) sets.push_back({CharaFigureFileName(set), uint32_t(CharaFigureModelSet(set))});
  return ChrsetFile(sets);
}

MotionSpec FigureArmBendMotion(const float bend_to[3]) {
  // The start lies three segments out from the shoulder, the sum of the forearm, arm end and hand
  // offsets in FigureBoneSet. The curves reach bend_to at frame 30 and hold it to 60.
  const float straight[3] = {kFigShoulder[0] + 3 * kFigArmSegment, kFigShoulder[1], kFigShoulder[2]};
  MotionSpec m;
  m.frame_num = 60;
  std::vector<CurveSpec> curves;
  for (int i = 0; i < 3; ++i)
    curves.push_back(Curve({{0, 1, straight[i]}, {30, 1, bend_to[i]}, {60, 1, bend_to[i]}}));
  m.channels = {{kFigArmEnd, 0x038, curves}};
  return m;
}

}  // namespace testsupport
