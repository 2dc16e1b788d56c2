// Fixture of the attract-screen, error-screen and entry-wait tests: the boot and attract modes
// over a boot tree (tests/core/mode_flow_fixture.h), either running or held in SYSTEM as a quiet
// host (the drive board never gets ready) where a test opens the screens itself; and readers of
// what a frame asked to draw: the queued sprites, the printed text, the animation list and the
// recorded one-off animation draws.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/event.h"
#include "core/mode.h"
#include "render/dx_visibility.h"
#include "render/particle.h"
#include "render/ps_select.h"
#include "render/scene.h"
#include "render/scene_effect.h"
#include "render/sysD3DDevice8.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "tests/core/mode_flow_fixture.h"
#include "testsupport/game_reset.h"

// A printed line: where its first character stands and its characters.
struct PrintedLine {
  int x, y;
  std::string text;
};

class ScreenTest : public AttractFlow {
 protected:
  void TearDown() override {
    sprani_record_draws(false);
    AttractFlow::TearDown();
    if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << old_cwd_;
  }
  // Start with the renderer as the program starts it, its programs read from "./shader/" of the
  // build (the working folder goes back at TearDown): for pictures of the scene passes.
  void StartRenderer(int32_t country, const testsupport::BootTreeOptions& tree = {}) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) old_cwd_ = cwd;
    ASSERT_EQ(chdir(RACER_BUILD_DIR), 0);
    Start(country, tree);
    InitDirectX();
    InitVisibilityTest();
    Envmap_Init();
    InitSceneControl();
    InitParticleBuff();
    InitFilter();
    InitShadowVolume();
    psPredrawPresetShader();
    psPredrawPsdShader();
    glEnable(GL_DEPTH_TEST);
  }
  std::string old_cwd_;
  // SYSTEM with every boot file loaded, waiting for the motion actuator for good: nothing else
  // opens slot 3 or counts the control timer.
  void StartQuiet(int32_t country = 2) {
    Start(country);
    ActuatorHeld();
    for (int i = 0; i < 300; ++i) Frame();
    ASSERT_EQ(GetCurrentMode(), MODE_SYSTEM);
  }
  // Loads sprite sets and their animations (heap "CS") and waits for them.
  void LoadSets(std::initializer_list<long> sets) {
    for (long s : sets) {
      LoadXstsetSpriteRequestOpen(s, HMM_CS);
      LoadSpraniRequestOpen(s, HMM_CS);
    }
    ASSERT_TRUE(RunUntil([] { return LoadXstsetSpriteRequestIsDoneAll() && LoadSpraniRequestIsDoneAll(); }, 200));
  }
  // One frame whose drawing requests stay queued: the tasks run, then the screen slots draw.
  void QueuedFrame() {
    Frame();
    reset_sprite_buffer();
    EventDisplay(3, 0, kEventCount - 1);
  }

  static std::vector<const tLsNode*> Queued(int prio) {
    std::vector<const tLsNode*> nodes;
    const tLsRoot* head = sprite_prio_root[prio];
    for (const tLsNode* e = head ? head->next : nullptr; e; e = e->next) nodes.push_back(e);
    return nodes;
  }
  // The characters of print font `font` queued at `prio`, as lines by their row.
  static std::vector<PrintedLine> Printed(int prio, int font) {
    std::vector<PrintedLine> lines;
    const FONTTBL& f = fonttbl[font];
    for (const tLsNode* e : Queued(prio)) {
      if (e->kind != 0 || e->args.sprite != f.sprite) continue;
      const char c = char((e->args.top / f.cell_h) * 16 + e->args.left / f.cell_w + int(f.first_code));
      const int x = int(e->args.x), y = int(e->args.y);
      if (lines.empty() || lines.back().y != y) lines.push_back({x, y, ""});
      lines.back().text += c;
    }
    return lines;
  }
  static D3DCOLOR PrintedColour(int prio, int font) {
    for (const tLsNode* e : Queued(prio))
      if (e->kind == 0 && e->args.sprite == fonttbl[font].sprite) return e->args.color;
    return 0x12345678u;
  }
  // The animation list's entries showing `id`.
  static std::vector<const TAG_sprani_node*> Listed(uint32_t id) {
    std::vector<const TAG_sprani_node*> nodes;
    for (const auto& row : sprani_list)
      for (const TAG_sprani_node& n : row)
        if (n.in_use && n.id == id) nodes.push_back(&n);
    return nodes;
  }
  static std::vector<SpraniDrawRecord> Drawn(uint32_t id) {
    std::vector<SpraniDrawRecord> r;
    for (const SpraniDrawRecord& d : sprani_recorded_draws())
      if (d.id == id) r.push_back(d);
    return r;
  }
  // How often a placeholder logged `line`, or the music or the movies were asked for it.
  static size_t Logs(const std::string& line) {
    size_t n = sound::MusicCallCount(line) + sound::MovieCallCount(line);
    for (const std::string& l : testsupport::CallLog()) n += l == line ? 1 : 0;
    return n;
  }
};
