// The other cars' model sets (see testsupport/othcar_xmt_writer.h).
#include "testsupport/othcar_xmt_writer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "car/car.h"
#include "car/car_coli.h"
#include "testsupport/effects_xmt_writer.h"

namespace testsupport {

namespace {

constexpr uint32_t kNone = kCarModelNone;
constexpr int kPaints = 12;          // textures 0 to 11 of the traffic set
constexpr int kTrafficCube = 12;     // the texture the environment map replaces
constexpr int kRivalCube = 13;
constexpr int kShadowTexture = 14;   // both sets
constexpr int kWhiteTexture = 15;    // both sets: under every part, its emissive colour shows

constexpr OthcarRgb kPartColour[kOthcarParts] = {
    {255, 255, 0},    // head lamps
    {90, 60, 60},     // tail lamps off
    {255, 0, 255},    // tail lamps on
    {255, 0, 0},      // brake lamps
    {0, 255, 255},    // passing lamp
    {255, 128, 0},    // indicators
    {0, 160, 0},      // tyres
    {128, 0, 64},     // extra parts
    {255, 100, 100},  // quest figure
    {100, 100, 255},  // quest figure in a crash motion
    {255, 0, 128},    // band
    {255, 60, 60},    // heart
};

constexpr OthcarRgb kPaint[kPaints] = {
    {160, 160, 160}, {200, 30, 30}, {30, 60, 200},  {210, 190, 30}, {30, 170, 60},  {230, 230, 230},
    {40, 40, 40},    {230, 120, 20}, {130, 40, 170}, {20, 160, 160}, {120, 80, 40}, {240, 150, 190},
};

// Figures: set 188 objects 0 and 5 to 7 the driver's levels, 2 to 4 passenger type 0's; sets 200
// and 201 objects 0 to 2 their passenger's levels.
constexpr OthcarRgb kFigure188[8] = {{40, 90, 220}, {0, 0, 0},     {220, 120, 200}, {200, 60, 160},
                                     {160, 40, 120}, {60, 200, 220}, {200, 220, 60}, {255, 255, 255}};
constexpr OthcarRgb kFigure200[3] = {{120, 70, 30}, {90, 50, 20}, {60, 30, 10}};
constexpr OthcarRgb kFigure201[3] = {{200, 200, 255}, {170, 170, 230}, {140, 140, 200}};

// Squares a body face is cut into, by level of detail: cars, and the bus and trucks.
constexpr int kCutsCar[kOthcarLods] = {14, 8, 4, 2, 1};
constexpr int kCutsBig[kOthcarLods] = {16, 9, 5, 2, 1};

XmtColor Emissive(OthcarRgb c) { return EmissiveColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f); }

float Reach(float cx, float cy, float cz, float hx, float hy, float hz) {
  const float x = std::fabs(cx) + hx, y = std::fabs(cy) + hy, z = std::fabs(cz) + hz;
  return std::sqrt(x * x + y * y + z * z);
}

struct Box {
  float c[3];
  float h[3];
};

XmtObject Boxes(const char* name, const std::vector<Box>& boxes, const XmtColor& colour, int texture) {
  MeshSpec spec;
  spec.colour = colour;
  spec.fvf = 0x112;  // no vertex colour: the material's alpha counts (a transparent car)
  spec.texture = texture;
  float reach = 0.0f;
  for (const Box& b : boxes) {
    AddBox(&spec, b.c[0], b.c[1], b.c[2], b.h[0], b.h[1], b.h[2]);
    reach = std::max(reach, Reach(b.c[0], b.c[1], b.c[2], b.h[0], b.h[1], b.h[2]));
  }
  spec.radius = reach + 0.1f;
  return MeshObject(name, spec);
}

XmtObject Part(const char* name, OthcarPart part, const std::vector<Box>& boxes, int white) {
  return Boxes(name, boxes, Emissive(kPartColour[part]), white);
}

// A box whose faces are cut into n x n squares (2 n^2 triangles a face), lit by the scene and
// textured with texture 0.
XmtObject CutBox(const char* name, const Box& b, int n) {
  MeshSpec spec;
  spec.fvf = 0x112;
  spec.colour = LitColor(1.0f, 1.0f, 1.0f);
  spec.texture = 0;
  struct Face {
    float n[3], u[3], v[3];
  };
  const float hx = b.h[0], hy = b.h[1], hz = b.h[2];
  const Face faces[6] = {
      {{1, 0, 0}, {0, 0, -hz}, {0, hy, 0}},  {{-1, 0, 0}, {0, 0, hz}, {0, hy, 0}},
      {{0, 1, 0}, {hx, 0, 0}, {0, 0, -hz}},  {{0, -1, 0}, {hx, 0, 0}, {0, 0, hz}},
      {{0, 0, 1}, {hx, 0, 0}, {0, hy, 0}},   {{0, 0, -1}, {-hx, 0, 0}, {0, hy, 0}},
  };
  for (const Face& f : faces) {
    float c[3];
    for (int i = 0; i < 3; ++i) c[i] = b.c[i] + f.n[i] * b.h[i];
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const float a0 = -1.0f + 2.0f * float(i) / float(n), a1 = -1.0f + 2.0f * float(i + 1) / float(n);
        const float b0 = -1.0f + 2.0f * float(j) / float(n), b1 = -1.0f + 2.0f * float(j + 1) / float(n);
        const float su[4] = {a0, a1, a1, a0}, sv[4] = {b0, b0, b1, b1};
        const uint16_t first = uint16_t(spec.vertices.size());
        for (int k = 0; k < 4; ++k) {
          XmtVertex v;
          for (int d = 0; d < 3; ++d) {
            v.pos[d] = c[d] + su[k] * f.u[d] + sv[k] * f.v[d];
            v.normal[d] = f.n[d];
          }
          v.tex[0][0] = (su[k] + 1.0f) * 0.5f;
          v.tex[0][1] = (sv[k] + 1.0f) * 0.5f;
          spec.vertices.push_back(v);
        }
        for (uint16_t k : {0, 1, 2, 0, 2, 3}) spec.indices.push_back(uint16_t(first + k));
        spec.primitive_count += 2;
      }
    }
  }
  spec.radius = Reach(b.c[0], b.c[1], b.c[2], hx, hy, hz) + 0.1f;
  return MeshObject(name, spec);
}

// A drop shadow: a strip over x -hx .. hx, z z0 .. z1 at height y, in the transparent list.
XmtObject DropShadow(float hx, float z0, float z1, int texture, float y = 0.0f) {
  return DropShadowStrip(hx, z0, z1, texture, y, Reach(0, y, (z0 + z1) * 0.5f, hx, 0.1f, std::fabs(z1 - z0) * 0.5f) + 0.1f);
}

XmtObject Unused(int white) { return Boxes("UNUSED", {{{0, 0, 0}, {0.01f, 0.01f, 0.01f}}}, EmissiveColor(0, 0, 0), white); }

void Put(XmtModelSet* set, uint32_t id, XmtObject object, int white) {
  if (id == kNone) return;
  const size_t n = id & 0xFFFFu;
  if (set->objects.size() <= n) set->objects.resize(n + 1, Unused(white));
  set->objects[n] = std::move(object);
}

bool Big(int kind) {
  const tagOthcarInfo* info = GetOthcarInfoTable(kind);
  return info && info->body_layout != 3;
}

int Cuts(int kind, int level) { return (Big(kind) ? kCutsBig : kCutsCar)[level]; }

// The body box of a kind: its first collision box from y 0.35 up (its front, and its `front`
// field, towards -z), narrowed so that the front wheels stand out at its sides.
Box BodyBox(int kind) {
  const COLI_SHAPE_BOX& b = GetColiShape(kind)->box[0];
  const auto* body = static_cast<const CarModelOthcarBodyCmnLv1*>(GetOthcarInfoTable(kind)->lod_models[0].body);
  const float y0 = 0.35f;
  const float half = std::min(b.right - 0.02f, std::fabs(body->wheel[0].pos[0]) - 0.1f);
  return {{0.0f, (y0 + b.top) * 0.5f, -(b.front + b.back) * 0.5f}, {half, (b.top - y0) * 0.5f, (b.front - b.back) * 0.5f}};
}
// The trailer's box in the trailer's frame: its second collision box along -z, from 0.5 above its
// floor, narrowed so that its wheels stand out at its sides.
Box TrailerBox(int kind) {
  const COLI_SHAPE_BOX& b = GetColiShape(kind)->box[1];
  const auto* t = static_cast<const CarModelOthcarContCmn*>(GetOthcarInfoTable(kind)->lod_models[0].trailer);
  const float half = std::min(b.right - 0.02f, std::fabs(t->wheel[0].pos[0]) - 0.1f);
  return {{0.0f, (b.bottom + 0.5f + b.top) * 0.5f, -(b.front + b.back) * 0.5f},
          {half, (b.top - b.bottom - 0.5f) * 0.5f, (b.front - b.back) * 0.5f}};
}

const OthcarLodRecord* Lods(int kind) {
  const tagOthcarInfo* info = GetOthcarInfoTable(kind);
  return info ? info->lod_models : nullptr;
}

// Every part a kind's records name, at their numbers.
void PutKind(XmtModelSet* set, int kind, int white) {
  const OthcarLodRecord* lods = Lods(kind);
  if (!lods || !lods[0].body) return;
  const auto* body = static_cast<const CarModelOthcarBodyCmnLv1*>(lods[0].body);
  const Box b = BodyBox(kind);
  const float front = b.c[2] - b.h[2], back = b.c[2] + b.h[2], side = GetColiShape(kind)->box[0].right - 0.02f;
  for (int level = 0; level < kOthcarLods; ++level) {
    if (!lods[level].body) continue;
    const uint32_t id = static_cast<const CarModelOthcarBodyLod3*>(lods[level].body)->body;
    Put(set, id, CutBox("BODY", b, Cuts(kind, level)), white);
  }
  Put(set, body->shadow_decal, DropShadow(side + 0.3f, front - 0.3f, back + 0.3f, kShadowTexture), white);
  Put(set, body->head_lamp,
      Part("HEAD_LAMPS", kOthcarHeadLamp, {{{-0.5f, 0.7f, front - 0.05f}, {0.15f, 0.08f, 0.05f}},
                                           {{0.5f, 0.7f, front - 0.05f}, {0.15f, 0.08f, 0.05f}}}, white), white);
  Put(set, body->passing_lamp, Part("PASSING_LAMP", kOthcarPassing, {{{0.0f, 0.95f, front - 0.05f}, {0.2f, 0.06f, 0.05f}}}, white), white);
  const std::vector<Box> rear = {{{-0.5f, 0.7f, back + 0.05f}, {0.2f, 0.1f, 0.05f}}, {{0.5f, 0.7f, back + 0.05f}, {0.2f, 0.1f, 0.05f}}};
  Put(set, body->tail_lamp_off, Part("TAIL_OFF", kOthcarTailOff, rear, white), white);
  Put(set, body->tail_lamp_on, Part("TAIL_ON", kOthcarTailOn, rear, white), white);
  Put(set, body->brake_lamp, Part("BRAKE", kOthcarBrake, rear, white), white);
  for (int s = 0; s < 2; ++s) {
    const float x = (s == 0 ? -1.0f : 1.0f) * (side + 0.1f);
    Put(set, s == 0 ? body->winker_left : body->winker_right,
        Part(s == 0 ? "WINKER_L" : "WINKER_R", kOthcarWinker,
             {{{x, 0.5f, front + 0.2f}, {0.1f, 0.08f, 0.15f}}, {{x, 0.5f, back - 0.2f}, {0.1f, 0.08f, 0.15f}}}, white),
        white);
  }
  for (int w = 0; w < 6; ++w) {
    const OthcarModelPart& p = body->wheel[w];
    const float r = p.pos[1];
    Put(set, p.model, Part("TYRE", kOthcarTyre, {{{0, 0, 0}, {0.12f, r, r}}}, white), white);
  }
  Put(set, body->shadow_volume, ShadowBoxObject(b.h[0], b.h[1] + 0.175f, b.h[2], EmissiveColor(0, 0, 0)), white);
  for (int i = 0; body->extra && body->extra[i].model != kNone; ++i)
    Put(set, body->extra[i].model, Part("EXTRA", kOthcarExtra, {{{0, 0, 0}, {0.3f, 0.1f, 0.15f}}}, white), white);
  const auto* trailer = static_cast<const CarModelOthcarContCmn*>(lods[0].trailer);
  if (!trailer) return;
  const Box t = TrailerBox(kind);
  const float far = t.c[2] - t.h[2], near = t.c[2] + t.h[2];
  const float floor = t.c[1] - t.h[1];
  Put(set, trailer->body, CutBox("TRAILER", t, Cuts(kind, 0)), white);
  for (int level = 2; level < kOthcarLods; ++level) {
    const auto* low = static_cast<const CarModelOthcarContLod3*>(lods[level].trailer);
    if (low && low->body != trailer->body) Put(set, low->body, CutBox("TRAILER", t, Cuts(kind, level)), white);
  }
  // The trailer's drop shadow lies on the ground under it (its frame hangs at the hitch).
  const float ground = GetColiShape(kind)->box[1].bottom;
  Put(set, trailer->shadow_decal, DropShadow(t.h[0] + 0.3f, far - 0.3f, near + 0.3f, kShadowTexture, ground), white);
  // The trailer's back is its far end (its -z).
  const std::vector<Box> lamps = {{{-0.6f, floor + 0.3f, far - 0.05f}, {0.2f, 0.1f, 0.05f}},
                                  {{0.6f, floor + 0.3f, far - 0.05f}, {0.2f, 0.1f, 0.05f}}};
  Put(set, trailer->tail_lamp_on, Part("TRAILER_TAIL", kOthcarTailOn, lamps, white), white);
  Put(set, trailer->brake_lamp, Part("TRAILER_BRAKE", kOthcarBrake, lamps, white), white);
  for (int s = 0; s < 2; ++s) {
    const float x = (s == 0 ? 1.0f : -1.0f) * (t.h[0] + 0.1f);  // the trailer faces back: its left is +x
    Put(set, s == 0 ? trailer->winker_left : trailer->winker_right,
        Part(s == 0 ? "TRAILER_WINKER_L" : "TRAILER_WINKER_R", kOthcarWinker,
             {{{x, floor + 0.3f, far + 0.3f}, {0.1f, 0.08f, 0.15f}}}, white),
        white);
  }
  for (int w = 0; w < 4; ++w) {
    const OthcarModelPart& p = trailer->wheel[w];
    Put(set, p.model, Part("TYRE", kOthcarTyre, {{{0, 0, 0}, {0.12f, 0.5f, 0.5f}}}, white), white);
  }
  Put(set, trailer->shadow_volume, ShadowBoxObject(t.h[0], t.h[1], t.h[2], EmissiveColor(0, 0, 0)), white);
  for (int i = 0; trailer->extra && trailer->extra[i].model != kNone; ++i)
    Put(set, trailer->extra[i].model, Part("TRAILER_EXTRA", kOthcarExtra, {{{0, 0, 0}, {1.0f, 0.1f, 0.05f}}}, white), white);
}

void Textures(XmtModelSet* set, int cube) {
  for (int c = 0; c < kPaints; ++c) set->textures.push_back(PlainTexture(kPaint[c].r, kPaint[c].g, kPaint[c].b, 255));
  while (int(set->textures.size()) < kShadowTexture) set->textures.push_back(PlainTexture(128, 128, 128, 255));
  set->textures.push_back(PlainTexture(0, 0, 0, 150));
  set->textures.push_back(PlainTexture(255, 255, 255, 255));
  (void)cube;
}

// A figure over its seat: from 0.2 below it to 1.0 above, so its head shows over a car's roof.
XmtObject Figure(const char* name, OthcarRgb c) {
  return Boxes(name, {{{0.0f, 0.4f, 0.0f}, {0.22f, 0.6f, 0.22f}}}, Emissive(c), 0);
}

}  // namespace

OthcarRgb OthcarPartColour(OthcarPart part) { return kPartColour[part]; }

OthcarRgb OthcarPaint(int colour) { return colour >= 0 && colour < kPaints ? kPaint[colour] : kPaint[0]; }

OthcarRgb OthcarFigureColour(int set, int object) {
  if (set == kFigureModelSet && object >= 0 && object < 8) return kFigure188[object];
  if (set == kGalModelSet1 && object >= 0 && object < 3) return kFigure200[object];
  if (set == kGalModelSet2 && object >= 0 && object < 3) return kFigure201[object];
  return {0, 0, 0};
}

int OthcarBodyTriangles(int kind, int level) {
  const OthcarLodRecord* lods = Lods(kind);
  if (!lods || level < 0 || level >= kOthcarLods || !lods[level].body) return 0;
  const int n = Cuts(kind, level);
  return 12 * n * n * (lods[level].trailer ? 2 : 1);
}

int OthcarHeadLampTriangles(int kind) { return Lods(kind) && Lods(kind)[0].body ? 24 : 0; }

XmtModelSet TrafficModelSet() {
  XmtModelSet set;
  for (int kind = 10; kind < kCarKinds; ++kind) PutKind(&set, kind, kWhiteTexture);
  Textures(&set, kTrafficCube);
  return set;
}

XmtModelSet RivalModelSet() {
  XmtModelSet set;
  for (int kind = 0; kind < kPlCarKinds; ++kind) PutKind(&set, kind, kWhiteTexture);
  Textures(&set, kRivalCube);
  return set;
}

XmtModelSet FigureModelSet(int set) {
  XmtModelSet m;
  const int count = set == kFigureModelSet ? 8 : 3;
  for (int o = 0; o < count; ++o) m.objects.push_back(Figure("FIGURE", OthcarFigureColour(set, o)));
  // Texture 0 white under the figures' emissive colours, then the paints their lists name.
  for (int t = 0; t < 10; ++t) m.textures.push_back(PlainTexture(255, 255, 255, 255));
  return m;
}

namespace {

XmtObject QuestPiece(OthcarPart p, const Box& box) {
  const OthcarRgb c = OthcarPartColour(p);
  return Boxes("QUEST", {box}, EmissiveColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f), -1);
}

void Room(XmtModelSet* effects) {
  if (effects->objects.size() < 45) effects->objects.resize(45, effects->objects.empty() ? XmtObject() : effects->objects[0]);
}

}  // namespace

void AddQuestFigure(XmtModelSet* effects) {
  Room(effects);
  effects->objects[36] = QuestPiece(kOthcarQuestFigure, {{0.0f, 0.0f, 0.0f}, {0.8f, 0.8f, 0.8f}});
  effects->objects[37] = QuestPiece(kOthcarQuestFigureCrash, {{0.0f, 0.0f, 0.0f}, {0.8f, 0.8f, 0.8f}});
}

void AddQuestObjects(XmtModelSet* effects) {
  AddQuestFigure(effects);
  effects->objects[39] = QuestPiece(kOthcarHeart, {{0.0f, 0.0f, 0.0f}, {0.6f, 0.6f, 0.2f}});
  // The band: along -z from 0 to 1 (the link turns it towards car B and scales it by the
  // distance), 0.1 high and wide before scaling.
  effects->objects[44] = QuestPiece(kOthcarBand, {{0.0f, 0.0f, -0.5f}, {0.05f, 0.05f, 0.5f}});
}

}  // namespace testsupport
