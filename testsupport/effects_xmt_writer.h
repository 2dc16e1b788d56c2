// Model sets of the scene effects for fixtures: the effects set 87 and the shadow scene set.
//
// Sections:
//   1. pieces: unlit quads and boxes, textures of one colour
//   2. the shadow casters and the ground they fall on
//   3. the sets
//
// The effects set 87 holds the objects and textures the effects draw by number (the sun disc, the
// glow, particle and tyre-mark textures, ...). Every object and texture starts as a small plain
// stand-in; each effect's tests put their own objects and textures at the numbers the effect uses:
//
//   XmtModelSet fx = EffectsModelSet();
//   fx.objects[22] = SunDiscObject();       // an effect's own piece
//   host.LoadModelSet(kEffectsSet, fx);
#pragma once

#include <cstdint>
#include <vector>

#include "testsupport/xmt_writer.h"

namespace testsupport {

// ---------------------------------------------------------------------------------------------
// 1. Pieces
// ---------------------------------------------------------------------------------------------

// A material colour that only the emissive part lights (the lights do not matter), alpha a.
XmtColor EmissiveColor(float r, float g, float b, float a = 1.0f);
// A square texture of 2 x 2 texels of one colour (bytes B, G, R, A in memory order).
XprTextureDesc PlainTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// A round puff of 16 x 16 texels of one colour: alpha 255 in the middle falling smoothly to 0 at
// the rim of the inscribed circle and outside it.
XprTextureDesc PuffTexture(uint8_t r, uint8_t g, uint8_t b);

// An object of one mesh: the given triangles (a list, or one strip) in one material group of pass
// `pass` (0 opaque, 1 transparent). fvf 0x152 (xyz, normal, diffuse, one set) unless told.
struct MeshSpec {
  std::vector<XmtVertex> vertices;
  std::vector<uint16_t> indices;
  uint32_t primitive_type = 5;  // 5 list, 6 strip
  uint32_t primitive_count = 0;
  int pass = 0;
  XmtColor colour = XmtColor();
  int texture = -1;
  uint32_t fvf = 0x152;
  float radius = 2.0f;
  uint32_t dst_blend = 5;  // inverse source alpha; 1 adds the colour
};
XmtObject MeshObject(const char* name, const MeshSpec& spec);
// Appends to spec the six faces of a box centred on c with half sizes h (four vertices each, black
// opaque vertex colour, normals outwards, wound counter-clockwise seen from outside).
void AddBox(MeshSpec* spec, float cx, float cy, float cz, float hx, float hy, float hz);

// ---------------------------------------------------------------------------------------------
// 2. Shadow casters and the ground
// ---------------------------------------------------------------------------------------------

// A closed box of 2*hx x 2*hy x 2*hz centred on (0, hy, 0) (standing on y = 0): six faces of four
// vertices each (positions repeated exactly between faces), twelve triangles wound so that their
// normals point outwards.
XmtObject ShadowBoxObject(float hx, float hy, float hz, const XmtColor& colour);
// Two unit quads side by side in the xz plane, drawn as one triangle strip joined by repeated
// vertices (0,1,2,3,3,4,4,5,6,7: eight triangles, four of them degenerate).
XmtObject ShadowStripObject();
// A flat shadow: a strip of 2 x (columns + 1) vertices over [-1, 1] x [-2, 2] at y = 0, facing up,
// fvf 0x112 (position, normal, one set: the texture coordinates are floats 4 and 5), drawn in the
// transparent list with texture `texture`. columns 31 gives 64 indices; more gives a longer mesh.
XmtObject FlatShadowObject(int columns, int texture);
// A level square of 2*half at y = 0 facing up, lit only by its emissive colour.
XmtObject GroundObject(float half, const XmtColor& colour);
// A car's drop shadow: a strip of 8 columns over x -hx .. hx, z z0 .. z1 at height y, facing up,
// drawn in the transparent list with `texture` (v 0 at z0, 1 at z1), culled within `radius`.
XmtObject DropShadowStrip(float hx, float z0, float z1, int texture, float y, float radius);
// A level square of 2*half at y = 0 facing up, coloured by its material under the lights (fvf
// 0x112: no vertex colour), cut into cells x cells squares so that lights placed per vertex fall
// across it.
XmtObject LitSquareObject(float half, int cells, const XmtColor& colour);
// A material colour the lights colour: diffuse and ambient (r, g, b), no emissive part.
XmtColor LitColor(float r, float g, float b);
// A sphere of the given radius round the origin (rings x segments quads, normals outwards),
// its material's stage 0 texture `texture` with the TexAttrib flags `tex_flags` (a cube map's
// M_TA_ENVMAP_CUBE, ...), under `colour`.
XmtObject SphereObject(float radius, int rings, int segments, int texture, uint32_t tex_flags,
                       const XmtColor& colour);
// A closed caster of about `triangles` triangles (a grid of boxes), for timing.
XmtObject ManyBoxObject(int triangles);

// A square of 2*half in the xy plane facing +z (towards a camera it is drawn in front of), lit
// only by its emissive colour, its alpha the material's (fvf 0x112: no vertex colour), added to
// what lies behind it, in the transparent list.
XmtObject FacingQuadObject(const char* name, float half, const XmtColor& colour);
// A square of 2*half in the xy plane at z = -distance facing the origin, lit only by its emissive
// colour and blended by its alpha: a piece of sky or a cloud layer drawn around the camera. pass 0
// puts it in the opaque list (its culling node carries flag 1), 1 in the transparent one.
XmtObject SkyPanelObject(const char* name, float distance, float half, const XmtColor& colour, int pass);

// ---------------------------------------------------------------------------------------------
// 3. The sets
// ---------------------------------------------------------------------------------------------

constexpr int kEffectsSet = 87;
constexpr int kEffectsObjects = 64;
constexpr int kEffectsTextures = 100;
// The course objects' pieces in the set: 26 a pylon (an orange cone on its base, standing on
// y -0.6), 34 a flag (a red pole 4.4 high with its cloth), 39 a billboard (a light blue square of
// 3 x 3 facing +z, added to what lies behind it), 44 a moving sign (a yellow board 2 x 1.2).
// The quest line plates: 45 the start line (a green board) and 33 the end line (a pink one), each
// 16 wide and 1.2 high, standing across the road about their middle.
enum : int {
  kEffectsEndLine = 33,
  kEffectsStartLine = 45,
  kEffectsPylon = 26,
  kEffectsFlag = 34,
  kEffectsBillboard = 39,
  kEffectsMovingSign = 44,
  // The quest pickups (model-info 10 and 34, 57, 11, 18, bombs, 22).
  kEffectsCoin = 29,
  kEffectsBigCoin = 30,
  kEffectsRing = 40,
  kEffectsStar = 46,
  kEffectsBomb = 36,
  kEffectsPoleB = 35,
};
XmtModelSet EffectsModelSet();

// The lens flare's objects 9 to 23 of the effects set: camera-facing squares of a colour of their
// own (half: half their side in model units). 9 the glow, 13 the halo, 22 the sun disc, 23 the
// corona whose visible part measures how much of the sun shows (at the flare's quarter scale
// about 12000 pixels of a 480-line screen, the count that means "all of it"), 15 also the glare
// over the whole view, the rest the elements along the line through the screen centre.
struct FlareObjectLook {
  int object;
  float half;
  float r, g, b;
};
constexpr FlareObjectLook kFlareObjects[] = {
    {9, 1.0f, 1.0f, 0.85f, 0.5f},   {10, 1.0f, 0.0f, 0.6f, 0.0f},  {11, 1.0f, 0.0f, 0.3f, 0.6f},
    {12, 1.0f, 0.5f, 0.0f, 0.5f},   {13, 1.5f, 0.6f, 0.45f, 0.2f}, {14, 1.0f, 0.6f, 0.6f, 0.0f},
    {15, 1.0f, 0.12f, 0.1f, 0.08f}, {16, 1.0f, 0.0f, 0.5f, 0.5f},  {17, 1.0f, 0.6f, 0.2f, 0.0f},
    {18, 1.0f, 0.2f, 0.2f, 0.7f},   {19, 1.0f, 0.7f, 0.0f, 0.2f},  {20, 1.0f, 0.4f, 0.7f, 0.4f},
    {21, 1.0f, 0.0f, 0.0f, 0.8f},   {22, 1.0f, 1.0f, 1.0f, 0.9f},  {23, 6.6f, 0.1f, 0.08f, 0.03f},
};

// Textures of the particles and tyre marks in the effects set: each one plain, opaque colour of
// its own, so a picture shows which one was drawn; but the smoke (kEffectsSmokeTexture), a round
// puff of its colour, opaque in the middle and fading to nothing at the rim, as smoke looks.
struct EffectsTextureColour {
  int index;
  uint8_t r, g, b;
};
constexpr EffectsTextureColour kEffectsParticleTextures[] = {
    {0x00, 40, 40, 40},    // tyre marks on the road
    {0x01, 120, 80, 30},   // tyre marks on dirt
    {0x02, 30, 90, 30},    // tyre marks on grass
    {0x07, 255, 120, 0},   // backfire flames
    {0x5C, 255, 0, 255},   // a point sprite
    {0x5D, 255, 220, 0},   // sparks
    {0x5E, 140, 100, 60},  // gravel
    {0x5F, 0, 200, 0},     // grass
    {0x60, 0, 255, 255},   // a point sprite of a table
    {0x61, 0, 80, 255},    // water spray
    {0x62, 235, 235, 235}, // smoke
};
constexpr int kEffectsSmokeTexture = 0x62;

// The celebration particles' textures: flowers in set 256 (textures 0 to 5), confetti in set 247
// (0 to 23, four groups of six), gold leaf in set 208 (0x1B to 0x20), each a plain opaque colour
// of its own (CelebrationTextureColour) so a picture shows which one was drawn; one small object
// each.
constexpr int kGoldleafSet = 208;
constexpr int kConfettiSet = 247;
constexpr int kFlowerSet = 256;
struct CelebrationColour {
  uint8_t r, g, b;
};
// The colour of texture `index` of a celebration set; black for a texture the effects do not use.
CelebrationColour CelebrationTextureColour(int set, int index);
// The set's model set; empty for any other set number.
XmtModelSet CelebrationModelSet(int set);

// The shadow scene set: objects by number, texture 0 the flat shadow's (black, alpha 0x80).
constexpr int kShadowSceneSet = 186;
enum ShadowSceneObject {
  kShadowGround = 0,     // 40 x 40, grey 0.6
  kShadowBox = 1,        // 2 x 2 x 2, red
  kShadowStrip = 2,
  kShadowFlat = 3,       // 10 indices
  kShadowFlatLong = 4,   // 70 indices
  kShadowSceneObjects = 5,
};
XmtModelSet ShadowSceneModelSet();

// The glow scene set: a dark ground (grey 0.08, level at y = 0, 60 x 60) and a white square of
// 2 x 2 to lay on it, both lit only by their emissive colour at alpha 1, so that the frame's alpha
// marks them for the glow filter's extract.
constexpr int kGlowSceneSet = 192;
enum GlowSceneObject {
  kGlowGround = 0,
  kGlowBright = 1,
  kGlowSceneObjects = 2,
};
XmtModelSet GlowSceneModelSet();

// The cube-map scene set: a white square (for the car), a red box (2 x 2 x 2, standing on y = 0)
// to be seen in the car's cube map, and a reflective sphere (radius 1 round the origin) whose
// stage 0 looks the cube map up with reflection vectors: texture kEnvmapCubeTexture, a plain
// stand-in that the test swaps for the cube map as the car display does.
constexpr int kEnvmapSceneSet = 193;
enum EnvmapSceneObject {
  kEnvmapCar = 0,
  kEnvmapRedBox = 1,
  kEnvmapSphere = 2,
  kEnvmapSceneObjects = 3,
};
constexpr int kEnvmapCubeTexture = 0;
XmtModelSet EnvmapSceneModelSet();

}  // namespace testsupport
