// The ending's files (see sample_ending.h).
#include "testsupport/sample_ending.h"

#include "course/autoscene.h"
#include "race/race.h"
#include "render/xmtset.h"
#include "testsupport/boot_tree.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/xmt_writer.h"

namespace testsupport {

namespace {

constexpr int32_t kFlor = 8;         // the end stage of the main race's goal at FLOR
constexpr int32_t kFlorKind = 18;    // its scene kind
constexpr int32_t kFirstNewer = 5;   // the newer course sets' end stages, which draw a sky
constexpr int32_t kRollSet = kEndingRollSet;
constexpr float kFilmInches = 36.0f / 25.4f;

XmtColor Emissive(const EndingColour& c) { return EmissiveColor(c.r, c.g, c.b); }

XmtObject Box(const char* name, float cx, float cy, float cz, float hx, float hy, float hz, const EndingColour& c) {
  MeshSpec spec;
  AddBox(&spec, cx, cy, cz, hx, hy, hz);
  spec.primitive_count = uint32_t(spec.indices.size() / 3);
  spec.colour = Emissive(c);
  spec.radius = 2.0f * (hx + hy + hz);
  return MeshObject(name, spec);
}

XmtModelSet FlorStageSet() {
  XmtModelSet s;
  s.objects.push_back(Box("END_FLOR_STAGE", 0.0f, -0.5f, 0.0f, 60.0f, 0.5f, 60.0f, kEndingGroundColour));
  s.objects.push_back(Box("END_FLOR_TOWER", 0.0f, 4.0f, 0.0f, 2.0f, 4.0f, 2.0f, kEndingTowerColour));
  return s;
}

// Any other end stage: the slab and the tower in one object, the one the stage task draws.
XmtModelSet StageSet(int32_t end_stage) {
  if (end_stage == kFlor) return FlorStageSet();
  MeshSpec spec;
  AddBox(&spec, 0.0f, -0.5f, 0.0f, 60.0f, 0.5f, 60.0f);
  AddBox(&spec, 0.0f, 4.0f, 0.0f, 2.0f, 4.0f, 2.0f);
  spec.primitive_count = uint32_t(spec.indices.size() / 3);
  spec.colour = Emissive(EndingStageColour(end_stage));
  spec.radius = 2.0f * 65.0f;
  XmtModelSet s;
  s.objects.push_back(MeshObject(ending_aut_stg_tbl[end_stage][0].name, spec));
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
  s.objects.push_back(SkyPanelObject("END_SKY", 150.0f, 400.0f, sky, 0));
  return s;
}

}  // namespace

EndingColour EndingStageColour(int32_t end_stage) {
  // Mid tones apart from the sky's blue and the tower's red.
  static const EndingColour kColours[kEndStages] = {
      {0.55f, 0.45f, 0.25f}, {0.35f, 0.55f, 0.35f}, {0.6f, 0.6f, 0.2f}, {0.45f, 0.3f, 0.55f}, {0.25f, 0.5f, 0.5f},
      {0.7f, 0.5f, 0.3f},    {0.3f, 0.45f, 0.2f},   {0.6f, 0.35f, 0.5f}, kEndingGroundColour,  {0.5f, 0.5f, 0.55f}};
  return end_stage >= 0 && end_stage < kEndStages ? kColours[end_stage] : kEndingGroundColour;
}

SceneDesc EndingSceneOfKind(int32_t kind) {
  SceneDesc s;
  s.frames = kEndingSceneFrames;
  s.name = std::string("ending ") + (kind >= 0 && kind < kEndingKinds ? ending_aut_name[kind] : "?");
  const float end = float(kEndingSceneFrames) / 60.0f;
  // A 36 mm film (the scene gives its aperture in inches) behind a 35 mm lens: a view some 40
  // degrees high, the tower in its middle and the sky above the ground's far edge.
  s.tracks.push_back(SceneCameraTrack(kFilmInches, {{0.0f, 0.0f, 6.0f, 30.0f}, {end, 24.0f, 6.0f, 18.0f}},
                                      {{0.0f, 0.0f, 1.0f, 0.0f}, {end, 0.0f, 1.0f, 0.0f}}, 35.0f));
  if (kind == kFlorKind) s.tracks.push_back(SceneObjectTrack(SceneNode(1, "END_FLOR_TOWER")));
  return s;
}

SceneDesc EndingScene() {
  SceneDesc s = EndingSceneOfKind(kFlorKind);
  s.name = "ending FLOR";
  return s;
}

std::vector<std::pair<std::string, int32_t>> EndingObjectNames() {
  std::vector<std::pair<std::string, int32_t>> names;
  for (int32_t stage = 0; stage < kEndStages; ++stage)
    names.emplace_back(ending_aut_stg_tbl[stage][0].name, int32_t(ending_aut_stg_tbl[stage][0].model_set << 16));
  names.emplace_back("END_FLOR_TOWER", int32_t(ending_aut_stg_tbl[kFlor][0].model_set << 16 | 1));
  return names;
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
  for (int32_t kind = 0; kind < kEndingKinds; ++kind)
    files.emplace_back(std::string("data/") + autoscene_data_table[ending_aut_tbl[size_t(kind)].scene].name,
                       SizedGzip(SceneBytes(EndingSceneOfKind(kind))));
  const std::vector<uint8_t> sky = BuildXmtFile(SkySet());
  for (int32_t stage = 0; stage < kEndStages; ++stage) {
    files.emplace_back(GetXmtFileName(ending_aut_stg_tbl[stage][0].model_set), BuildXmtFile(StageSet(stage)));
    if (stage >= kFirstNewer) files.emplace_back(GetXmtFileName(ending_aut_sky_tbl[stage].model_set), sky);
  }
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
