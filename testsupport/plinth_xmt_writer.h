// Model-set fixtures for the viewer's loader, built on the model-set and bundle writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/xmt_writer.h"

namespace testsupport {

// One object per position kind (xyz, xyz-rhw, xyz with 1 to 4 blend weights) with packed normals,
// vertex colours and two texture-coordinate sets, one object whose format has no normal, and
// textures of codes 2, 4, 5, 6, 12, 14 and 15. Vertex 0 of every normal object has the normal
// (-1, 1, 1), vertex 1 the normal x = 5 / 1023.
XmtModelSet ViewerXmtModelSet();
// The position kinds of ViewerXmtModelSet's objects, in object order (the last: no normal).
std::vector<uint32_t> ViewerXmtFormats();

// A set of `n` copies of one small object.
XmtModelSet ViewerXmtCopies(int n);

struct BrokenXmtFile {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string expect;  // a text the loader's output must hold
};
// Files the loader must refuse, each with the text its refusal prints.
std::vector<BrokenXmtFile> BrokenViewerXmtFiles();

// Drawing fixtures.
//
// Object k (0 to 9) draws one primitive of type k + 1 with `count` primitives from a format of
// position and colour (40 vertices and indices 0 to 39, enough for 10 primitives of any type).
XmtModelSet ViewerPrimitiveSet(uint32_t count = 10);

// One object whose materials run through every blend factor (0 to 10 and the out-of-range 11 and
// 15, for source and destination), every blend operation (0 to 4 and the out-of-range 5 and 7),
// the two-sided flags (bits 1 and 2, alone and together), and whose first texture attributes run
// through every address value (0 to 3 and 5 for u, 7 for v) and filter value (0 to 3 and 5). Each
// material names a colour of its own. Its one drawn group uses material 0.
XmtModelSet ViewerMaterialSet();

// One object, one opaque triangle (0,0,0) (1,0,0) (0,1,0) with the normal (0, 0, 1), white vertex
// colours and texture coordinates equal to x and y, textured with texture 0: 2 x 2 texels of ViewerTexelColour, nearest
// filter, clamped.
XmtModelSet ViewerTexturedTriangle();
// Texel (column s, row t) of that texture as 0xRRGGBB.
uint32_t ViewerTexelColour(int s, int t);

// A car set in the object layout of the set-1 car row: 28 objects, each a box of its own colour
// (ViewerCarPartColour) around its origin, its sides in the opaque pass and its top face in the
// transparent one. The parts that share a place differ in size and height so that each shows from
// above: the body and the cockpit, rear shadow, head lamp and first brake lamp as ever smaller and
// higher boxes, a wheel's tire, caliper and first disk likewise; the steering wheel is a plate
// 0.3 high and 0.03 thick, upright in its own frame.
XmtModelSet ViewerCarSet();
uint32_t ViewerCarPartColour(int object);  // 0xRRGGBB

// A set of 50,000 vertices: ten objects of one 5,000-vertex triangle strip each (4,998 triangles)
// zig-zagging over 25 bands of a 100 x 50 grid, with packed normals, colours and texture
// coordinates; 20 textures of 256 x 256, the first used by every object.
XmtModelSet ViewerBigSet();

}  // namespace testsupport
