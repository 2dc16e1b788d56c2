// The glow filter: after scene pass 4 the bright parts of the frame are reduced to a small image,
// extracted and tinted, spread by a few four-tap passes and blended back over the scene.
//
// Start-up: InitFilter (scene_effect.h). Each frame the particle-effect task's Ctrl chooses the
// parameters (CtrlGlowColor) and SceneControl runs DispGlowFilter after pass 4.
#pragma once

#include "render/internal_only.h"

#include <cstdint>

// The glow parameters of one stage, and of the frame.
struct tagGlowParam {
  float sky_alpha;          // opaque sky objects are drawn at a quarter of it
  float brightness;         // a quarter of it is the materials' brightness factor
  float extract_scale;      // raises (> 0) or cuts (< 0) what the extract keeps
  float extract_weight[3];  // colour weights of the extract (made a unit vector)
  float tint_gain;
  float tint[3];
  int32_t blur_count;       // blur passes + 1; 0 switches the filter off
  float tap_offset;         // first tap offset, texels
  float tap_growth;         // added to the offset each pass
  float blur_blend;         // how much of its old content a later blur pass keeps
  float accumulate;         // trail factor; 0 none
  int32_t src_blend;        // d3d_blend_tbl indices of the final blend
  int32_t dst_blend;
};
static_assert(sizeof(tagGlowParam) == 17 * 4, "seventeen words");

constexpr int kGlowStages = 30;
constexpr int kGlowWidth = 200;
constexpr int kGlowHeight = 120;

extern const tagGlowParam stage_glow_param[kGlowStages];
// The frame's parameters.
extern tagGlowParam glow_param;
// Blend factors by index 0 to 14 (OpenGL values).
extern const uint32_t d3d_blend_tbl[15];
// The four program files and the programs made from them (0 when missing); the fourth only
// takes part in the warm-up.
extern const char* const filterFpFilenameTbl[4];
extern uint32_t filterFpHandleTbl[4];

// Chooses glow_param for the frame from the mode, the player car's road and stage.
void CtrlGlowColor();
void predrawFilterShader();
void MakeReduceBuff();
void ExtractGlowImage();
void BlurGlowImage();
void AccumulateGlowImage();
void DrawGlowImage();

// What the filter holds, for tests and the bench: its frame buffer and images, the image the last
// step wrote, whether the accumulation image still needs clearing, and whether the filter runs at
// all (false when a program file was missing at start-up).
struct GlowFilterState {
  uint32_t frame_buffer;
  uint32_t step1, step3[2], step4, depth;
  uint32_t latest;
  int32_t clear_acc_buffer;
  bool usable;
};
GlowFilterState GetGlowFilterState();
