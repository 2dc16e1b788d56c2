// Small jointed figures for the character display: a skeleton per skeleton kind and, per character
// set, a model set part (body of rigid and skinned parts, head, hands, face, eyes and hair under
// the names the display looks up) with its character file.
//
//   XmtModelSet models;
//   std::vector<std::pair<std::string, int32_t>> names;
//   CharaFileSpec file = AddCharaFigure(11, 190, &models, &names);
//   // write BuildXmtFile(models), BuildObjectDbFile(names), CharaFile(file), BoneFile(FigureBoneSets())
//
// The figure stands on its root (bone 0) facing +z, y up: hips at 0.5, chest at 0.8, head at 1.05.
// Its left arm is a two-bone chain from the shoulder at (0.12, 0.9, 0): upper and fore arm of 0.2
// each along +x at rest, the hand bone at the wrist; a target on the chain's end bends it elbow
// up. The flag man's skeleton (kind 4) holds bones 17 and 26, his flag's, in his right hand, their
// y axis level. Every colour is emissive, so the lights do not change it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/chara_writer.h"
#include "testsupport/xmt_writer.h"

namespace testsupport {

constexpr int kFigureBones = 64;
enum FigureBone : uint16_t {
  kFigRoot = 0,
  kFigHips = 1,
  kFigChest = 2,
  kFigArmChain = 3,  // two-bone chain of the left arm
  kFigUpperArm = 4,
  kFigForearm = 5,
  kFigArmEnd = 6,  // the chain's end: its translation curves are the target
  kFigRightShoulder = 7,
  kFigRightUpperArm = 8,
  kFigRightForearm = 9,
  kFigHead = 25,
  kFigHair = 34,
};
constexpr float kFigArmSegment = 0.2f;
constexpr float kFigShoulder[3] = {0.12f, 0.9f, 0.0f};

// Hand bones (left, right) the display uses for the sets of a skeleton kind.
void FigureHandBones(int kind, uint16_t* left, uint16_t* right);
BoneSetSpec FigureBoneSet(int kind);
// One figure skeleton per kind, in kind order (the sample tree's "media/bone.bin").
std::vector<BoneSetSpec> FigureBoneSets();

// Colours (r, g, b in 0 to 1) of a character set's figure.
struct FigureColour {
  float r, g, b;
};
FigureColour FigureBodyColour(int set);  // driver blue, heroine red, flag man yellow, cut scenes green
extern const FigureColour kFigHandColour, kFigFistColour, kFigFaceColour, kFigFace2Colour, kFigEyeColour,
    kFigHairColour;

// The second face of a cut-scene set (13 to 16): the first face's name with "_2", same topology.
std::string FigureSecondFace(int set);

// Appends the figure of character set `set` to `models` (model set `model_set`) and its object
// names with their ids to `names`; answers its character file.
CharaFileSpec AddCharaFigure(int set, int model_set, XmtModelSet* models,
                             std::vector<std::pair<std::string, int32_t>>* names);

// The characters of a data tree: the model set each character set's figure is in (the driver's
// 190, the heroines' 197, the flag man's 195 and 299, the cut-scene characters' 201), the model
// sets with their figures, the object names, and the character files by set.
int CharaFigureModelSet(int set);
struct CharaFigures {
  std::map<int, XmtModelSet> model_sets;
  std::vector<std::pair<std::string, int32_t>> names;
  std::map<int, CharaFileSpec> files;
};
// `start`: model sets the figures are added to (objects and textures already there keep their
// numbers).
CharaFigures MakeCharaFigures(const std::vector<int>& sets, const std::map<int, XmtModelSet>& start = {});
// The object of the flag man's flat shadow in his model sets.
constexpr int kFlagManShadowObject = 35;
// Name of a set's character file below "media/", and "media/chrset.bin" naming sets 0 to 16 (the
// sets without a figure name files that are not there).
std::string CharaFigureFileName(int set);
std::vector<uint8_t> CharaFigureChrset();

// A motion of the figure's skeleton: its left arm's chain target moves from beyond reach (the arm
// straight) at frame 0 to `bend_to` (in the character's frame) at frame 30, held to frame 60.
MotionSpec FigureArmBendMotion(const float bend_to[3]);

}  // namespace testsupport
