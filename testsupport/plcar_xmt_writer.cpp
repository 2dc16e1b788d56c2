// The player cars' model sets (see testsupport/plcar_xmt_writer.h).
#include "testsupport/plcar_xmt_writer.h"

#include <cmath>
#include <vector>

#include "car/car.h"
#include "testsupport/effects_xmt_writer.h"

namespace testsupport {

namespace {

constexpr int kPaintTextures = kPlCarColours + 1;
constexpr int kCubeStandIn = 9;   // the texture the environment map replaces
constexpr int kShadowTexture = 10;
constexpr int kWhiteTexture = 11;  // under every part: its emissive colour shows as it is

constexpr PlCarRgb kPartColour[kPlCarParts] = {
    {40, 90, 220},   // cockpit
    {120, 70, 30},   // doors
    {70, 70, 90},    // under-body
    {20, 20, 20},    // steering wheel
    {150, 150, 150}, // lever
    {255, 255, 0},   // head lamps
    {255, 128, 0},   // retractable unit
    {90, 60, 60},    // rear lamp 0, off
    {255, 0, 255},   // rear lamp 1, tail lights
    {255, 0, 0},     // rear lamp 2, braking
    {0, 255, 255},   // rear lamp 3, flash
    {0, 160, 0},     // tyres
    {255, 200, 120}, // callipers
    {200, 200, 255}, // discs
    {255, 100, 100}, // discs under hard braking
    {128, 0, 64},    // kind 5's braking part
};

constexpr PlCarRgb kPaint[kPaintTextures] = {
    {160, 160, 160}, {200, 30, 30}, {30, 60, 200}, {210, 190, 30}, {30, 170, 60},
    {230, 230, 230}, {40, 40, 40},  {230, 120, 20}, {130, 40, 170},
};

XmtColor Emissive(PlCarPart part) {
  const PlCarRgb c = kPartColour[part];
  return EmissiveColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
}

struct BoxDesc {
  float c[3];
  float h[3];
};

XmtObject Boxes(const char* name, const std::vector<BoxDesc>& boxes, const XmtColor& colour) {
  MeshSpec spec;
  spec.colour = colour;
  spec.fvf = 0x112;  // no vertex colour: the material's alpha counts (a fading cockpit)
  spec.texture = kWhiteTexture;
  float reach = 0.0f;
  for (const BoxDesc& b : boxes) {
    AddBox(&spec, b.c[0], b.c[1], b.c[2], b.h[0], b.h[1], b.h[2]);
    const float r = std::sqrt((std::fabs(b.c[0]) + b.h[0]) * (std::fabs(b.c[0]) + b.h[0]) +
                              (std::fabs(b.c[1]) + b.h[1]) * (std::fabs(b.c[1]) + b.h[1]) +
                              (std::fabs(b.c[2]) + b.h[2]) * (std::fabs(b.c[2]) + b.h[2]));
    if (r > reach) reach = r;
  }
  spec.radius = reach + 0.1f;
  return MeshObject(name, spec);
}

XmtObject Part(const char* name, PlCarPart part, const std::vector<BoxDesc>& boxes) {
  return Boxes(name, boxes, Emissive(part));
}

// The body: lit by the scene, textured with paint texture 0 (no vertex colour).
XmtObject Body() {
  MeshSpec spec;
  spec.fvf = 0x112;
  spec.colour = LitColor(1.0f, 1.0f, 1.0f);
  spec.texture = 0;
  AddBox(&spec, 0.0f, 0.725f, 0.1f, 0.7f, 0.375f, 2.1f);
  spec.radius = 2.4f;
  return MeshObject("BODY", spec);
}

// The drop shadow: a strip over x -1.3 .. 1.3, z -2.8 .. 2.8 at y 0, in the transparent list.
XmtObject DropShadow() { return DropShadowStrip(1.3f, -2.8f, 2.8f, kShadowTexture, 0.0f, 3.2f); }

// A part a kind lacks: a speck no draw asks for.
XmtObject Unused() { return Boxes("UNUSED", {{{0, 0, 0}, {0.01f, 0.01f, 0.01f}}}, EmissiveColor(0, 0, 0)); }

void Put(XmtModelSet* set, uint32_t id, XmtObject object) {
  if (id == kCarModelNone) return;
  const size_t n = id & 0xFFFFu;
  if (set->objects.size() <= n) set->objects.resize(n + 1, Unused());
  set->objects[n] = std::move(object);
}

}  // namespace

PlCarRgb PlCarPartColour(PlCarPart part) { return kPartColour[part]; }

PlCarRgb PlCarPaint(int colour) { return colour >= 0 && colour < kPaintTextures ? kPaint[colour] : kPaint[0]; }

XmtModelSet PlCarModelSet(int kind) {
  XmtModelSet set;
  const tagCarModel* m = kind >= 0 && kind < kPlCarKinds ? model_table[kind][PLCAR_MODEL_PLAY] : nullptr;
  if (!m) return set;
  Put(&set, m->body, Body());
  Put(&set, m->cockpit, Part("COCKPIT", kPlCarCockpit, {{{0.0f, 0.725f, 0.1f}, {0.7f, 0.375f, 2.1f}}}));
  // The doors hang at their positions: their panels lie along the body's sides.
  for (int d = 0; d < 2; ++d) {
    const float out = d == 0 ? -0.1f : 0.1f;
    const float x = -m->door[d].pos[0] + (d == 0 ? -0.7f : 0.7f) + out * 0.5f;
    Put(&set, m->door[d].id, Part(d == 0 ? "DOOR_L" : "DOOR_R", kPlCarDoor, {{{x, 0.7f, 0.4f}, {0.03f, 0.25f, 0.5f}}}));
  }
  Put(&set, m->shadowU, Part("UNDER_BODY", kPlCarUnderBody, {{{0.0f, 0.3f, 0.1f}, {0.6f, 0.05f, 1.9f}}}));
  Put(&set, m->steering.wheel, Part("STEERING", kPlCarSteering, {{{0, 0, 0}, {0.18f, 0.18f, 0.02f}}}));
  Put(&set, m->shift.id, Part("LEVER", kPlCarLever, {{{0, 0.08f, 0}, {0.02f, 0.08f, 0.02f}}}));
  Put(&set, m->lamp.head,
      Part("HEAD_LAMPS", kPlCarHeadLamp, {{{-0.5f, 0.8f, -2.1f}, {0.15f, 0.08f, 0.05f}}, {{0.5f, 0.8f, -2.1f}, {0.15f, 0.08f, 0.05f}}}));
  Put(&set, m->lamp.retractable, Part("RETRACTABLE", kPlCarRetractable, {{{0.0f, 0.04f, -0.3f}, {0.6f, 0.04f, 0.3f}}}));
  const PlCarPart rear[4] = {kPlCarRearOff, kPlCarRearTail, kPlCarRearBrake, kPlCarRearFlash};
  const char* rear_names[4] = {"REAR_OFF", "REAR_TAIL", "REAR_BRAKE", "REAR_FLASH"};
  for (int l = 0; l < 3; ++l)
    Put(&set, m->lamp.brake[l],
        Part(rear_names[l], rear[l], {{{-0.6f, 0.75f, 2.25f}, {0.2f, 0.1f, 0.05f}}, {{0.6f, 0.75f, 2.25f}, {0.2f, 0.1f, 0.05f}}}));
  Put(&set, m->lamp.brake[3], Part(rear_names[3], rear[3], {{{0.0f, 1.0f, 2.25f}, {0.2f, 0.05f, 0.05f}}}));
  for (int w = 0; w < 4; ++w) {
    const tagCarModel::Wheel& wheel = m->wheel[w];
    const float side = (w & 1) ? 1.0f : -1.0f;
    Put(&set, wheel.tire, Part("TYRE", kPlCarTyre, {{{0, 0, 0}, {0.12f, 0.31f, 0.31f}}}));
    Put(&set, wheel.brake_caliper, Part("CALIPER", kPlCarCaliper, {{{-side * 0.15f, 0.15f, 0}, {0.02f, 0.06f, 0.06f}}}));
    Put(&set, wheel.brake_disk[0], Part("DISC", kPlCarDisc, {{{-side * 0.13f, 0, 0}, {0.01f, 0.2f, 0.2f}}}));
    Put(&set, wheel.brake_disk[1], Part("DISC_HARD", kPlCarDiscHard, {{{-side * 0.13f, 0, 0}, {0.01f, 0.2f, 0.2f}}}));
  }
  // The stencil volume's caster and the drop shadow.
  Put(&set, m->shadow, ShadowBoxObject(0.7f, 0.55f, 2.1f, EmissiveColor(0, 0, 0)));
  Put(&set, m->shadowS, ShadowBoxObject(0.6f, 0.3f, 1.0f, EmissiveColor(0, 0, 0)));
  Put(&set, m->shadowP, DropShadow());
  if (kind == 5) Put(&set, 27, Part("BRAKE_PART", kPlCarBrakePart, {{{0, 0.1f, 0}, {0.03f, 0.03f, 0.03f}}}));
  for (int c = 0; c < kPaintTextures; ++c) set.textures.push_back(PlainTexture(kPaint[c].r, kPaint[c].g, kPaint[c].b, 255));
  set.textures.push_back(PlainTexture(128, 128, 128, 255));
  set.textures.push_back(PlainTexture(0, 0, 0, 150));
  set.textures.push_back(PlainTexture(255, 255, 255, 255));
  static_assert(kCubeStandIn == kPaintTextures, "the reflection follows the paints");
  return set;
}

}  // namespace testsupport
