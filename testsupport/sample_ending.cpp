// The ending's files (see sample_ending.h).
#include "testsupport/sample_ending.h"

#include "course/autoscene.h"
#include "render/xmtset.h"
#include "testsupport/boot_tree.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/xmt_writer.h"

namespace testsupport {

namespace {

constexpr int32_t kStageSet = 325;
constexpr int32_t kSkySet = 282;
constexpr int32_t kScene = 37;
constexpr int32_t kRollSet = kEndingRollSet;

XmtColor Emissive(const EndingColour& c) { return EmissiveColor(c.r, c.g, c.b); }

XmtObject Box(const char* name, float cx, float cy, float cz, float hx, float hy, float hz, const EndingColour& c) {
  MeshSpec spec;
  AddBox(&spec, cx, cy, cz, hx, hy, hz);
  spec.primitive_count = uint32_t(spec.indices.size() / 3);
  spec.colour = Emissive(c);
  spec.radius = 2.0f * (hx + hy + hz);
  return MeshObject(name, spec);
}

XmtModelSet StageSet() {
  XmtModelSet s;
  s.objects.push_back(Box("END_FLOR_STAGE", 0.0f, -0.5f, 0.0f, 60.0f, 0.5f, 60.0f, kEndingGroundColour));
  s.objects.push_back(Box("END_FLOR_TOWER", 0.0f, 4.0f, 0.0f, 2.0f, 4.0f, 2.0f, kEndingTowerColour));
  return s;
}

XmtModelSet SkySet() {
  XmtModelSet s;
  for (int i = 0; i < 2; ++i) s.objects.push_back(GroundObject(0.01f, EmissiveColor(0, 0, 0)));
  // Drawn 100 below the origin: the panel reaches well above the horizon. The ending draws the
  // sky with the material-colour program, which takes the diffuse colour: both parts carry it.
  XmtColor sky = Emissive(kEndingSkyColour);
  sky.diffuse[0] = kEndingSkyColour.r;
  sky.diffuse[1] = kEndingSkyColour.g;
  sky.diffuse[2] = kEndingSkyColour.b;
  s.objects.push_back(SkyPanelObject("END_FLOR_SKY", 150.0f, 400.0f, sky, 0));
  return s;
}

}  // namespace

SceneDesc EndingScene() {
  SceneDesc s;
  s.frames = kEndingSceneFrames;
  s.name = "ending FLOR";
  const float end = float(kEndingSceneFrames) / 60.0f;
  s.tracks.push_back(SceneCameraTrack(36.0f, {{0.0f, 0.0f, 6.0f, 30.0f}, {end, 24.0f, 6.0f, 18.0f}},
                                      {{0.0f, 0.0f, 4.0f, 0.0f}, {end, 0.0f, 4.0f, 0.0f}}, 35.0f));
  s.tracks.push_back(SceneObjectTrack(SceneNode(1, "END_FLOR_TOWER")));
  return s;
}

std::vector<std::pair<std::string, int32_t>> EndingObjectNames() {
  return {{"END_FLOR_STAGE", int32_t(kStageSet << 16 | 0)}, {"END_FLOR_TOWER", int32_t(kStageSet << 16 | 1)}};
}

std::vector<std::pair<std::string, int32_t>> EndingObjectDb() {
  const XmtModelSet models = SampleXmtModelSet();
  std::vector<std::pair<std::string, int32_t>> names;
  for (size_t i = 0; i < models.objects.size(); ++i) names.emplace_back(models.objects[i].name, int32_t(i));
  for (const auto& n : EndingObjectNames()) names.push_back(n);
  return names;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> EndingFiles() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  files.emplace_back(std::string("data/") + autoscene_data_table[kScene].name, SizedGzip(SceneBytes(EndingScene())));
  files.emplace_back(GetXmtFileName(kStageSet), BuildXmtFile(StageSet()));
  files.emplace_back(GetXmtFileName(kSkySet), BuildXmtFile(SkySet()));
  const std::vector<uint8_t> small = BuildXmtFile(SampleXmtModelSet());
  for (int32_t set : {163, 204, 205, 206, 207}) files.emplace_back(GetXmtFileName(set), small);
  // Set 208 is the gold-leaf celebration set, with its own textures.
  files.emplace_back(GetXmtFileName(kGoldleafSet), BuildXmtFile(CelebrationModelSet(kGoldleafSet)));
  for (int32_t country : {0, 1, 2}) {
    files.emplace_back(BootSpriteSetPath(kRollSet, country), BootSpriteSetFile(kRollSet));
    files.emplace_back(BootAnimationPath(kRollSet, country), BootAnimationFile(kRollSet));
  }
  return files;
}

}  // namespace testsupport
