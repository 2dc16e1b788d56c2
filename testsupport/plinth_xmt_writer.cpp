/*
 * Builds model sets in memory for loading and drawing tests, and damaged files made from a good
 * set. Small helpers make one vertex, one material group or a whole single-node object, and the
 * public functions fill in primitives, materials, colours and textures around them. Several
 * fixtures start from another one and change it: the material and textured-triangle sets both cut
 * ViewerPrimitiveSet down to its first object, so a change there reaches them too. Damage is done
 * either by patching bytes at offsets the block writers report, or by spoiling an index in the set
 * before it is written.
 */
#include "testsupport/plinth_xmt_writer.h"

#include <cstring>

namespace testsupport {

namespace {

// The second texture set is the first one mirrored, (1 - x, 1 - y), so at the triangle's corners
// the two sets differ and a mix-up between them shows.
XmtVertex Vertex(float x, float y, float z, float nx, float ny, float nz, uint32_t colour) {
  XmtVertex v;
  v.pos[0] = x;
  v.pos[1] = y;
  v.pos[2] = z;
  v.normal[0] = nx;
  v.normal[1] = ny;
  v.normal[2] = nz;
  v.diffuse = colour;
  v.tex[0][0] = x;
  v.tex[0][1] = y;
  v.tex[1][0] = 1 - x;
  v.tex[1][1] = 1 - y;
  return v;
}

// An object of one node, one model and one vertex group over format `f`, with the given material
// groups of each pass (their primitives, materials and colours).
XmtObject OneGroupObject(const std::string& name, const XmtVertexFormat& f,
                         const std::vector<XmtMatGroup>& opaque,
                         const std::vector<XmtMatGroup>& transparent) {
  XmtObject o;
  o.name = name;
  XmtCullNode root;
  root.index_model[0] = 0;
  o.nodes = {root};
  o.models = {{0, 1}};
  XmtVtxGroup g;
  g.index_mat_groups[0] = 0;
  g.numof_mat_groups[0] = int32_t(opaque.size());
  // Both passes share one array, opaque groups first, so the transparent ones start at the opaque
  // count: with one of each, index 0 and index 1. The caller must still add the primitives,
  // materials and colours that the groups refer to.
  g.index_mat_groups[1] = uint32_t(opaque.size());
  g.numof_mat_groups[1] = int32_t(transparent.size());
  o.vtx_groups = {g};
  o.mat_groups = opaque;
  o.mat_groups.insert(o.mat_groups.end(), transparent.begin(), transparent.end());
  o.formats = {f};
  return o;
}

XmtMatGroup Group(int32_t material, int32_t primitive, int32_t count = 1) {
  XmtMatGroup m;
  m.index_material = material;
  m.index_primitives = primitive;
  m.numof_primitives = count;
  return m;
}

// One node drawing one triangle from format `fvf` with textures `t0` and `t1`.
XmtObject Triangle(const std::string& name, uint32_t fvf, int32_t t0, int32_t t1) {
  XmtVertexFormat f;
  f.fvf = fvf;
  f.streams = {{Vertex(0, 0, 0, -1, 1, 1, 0xFF0000FF), Vertex(1, 0, 0, 5.f / 1023, 0, 1, 0x8000FF00),
                Vertex(0, 1, 0, 0, 0, -1, 0xFFFF0000)}};
  f.indices = {0, 1, 2};
  XmtObject o = OneGroupObject(name, f, {XmtMatGroup{}}, {});
  XmtPrimitive p;
  p.primitive_count = 1;
  p.polygon_count = 1;
  o.primitives = {p};
  XmtMaterial m;
  m.tex[0].index = t0;
  m.tex[1].index = t1;
  o.materials = {m};
  o.colors = {XmtColor{}};
  return o;
}

// Takes the block by value, so the caller's good copy stays intact for the next case. The value
// goes in using the host's byte order, and at + 4 must not exceed the block's size.
std::vector<uint8_t> Patch32(std::vector<uint8_t> b, size_t at, uint32_t v) {
  std::memcpy(b.data() + at, &v, 4);
  return b;
}

}  // namespace

std::vector<uint32_t> ViewerXmtFormats() { return {0x2, 0x4, 0x6, 0x8, 0xA, 0xC, 0x2}; }

XmtModelSet ViewerXmtModelSet() {
  XmtModelSet s;
  std::vector<uint32_t> kinds = ViewerXmtFormats();
  for (size_t i = 0; i < kinds.size(); ++i) {
    bool normal = i + 1 < kinds.size();
    // Adds vertex colour (0x40), two texture sets (0x200) and, except for the last object, a
    // normal (0x10). Kind 0x2 thus becomes 0x252 for the first object and 0x242 for the last.
    uint32_t fvf = kinds[i] | 0x40 | 0x200 | (normal ? 0x10 : 0);
    // Object i uses texture i for its first stage, so each of the seven textures is used by some
    // object; the second stage is texture 6 throughout.
    s.objects.push_back(Triangle("VIEW_" + std::to_string(i), fvf, int32_t(i % 7), 6));
  }
  uint32_t codes[] = {2, 4, 5, 6, 12, 14, 15};
  for (uint32_t k = 0; k < 7; ++k) s.textures.push_back(MakeTextureDesc(codes[k], 3, 2, 1, false, k));
  return s;
}

// The copies differ only in name and share the set's single texture.
XmtModelSet ViewerXmtCopies(int n) {
  XmtModelSet s;
  for (int i = 0; i < n; ++i)
    s.objects.push_back(Triangle("COPY_" + std::to_string(i), 0x252, 0, -1));
  s.textures.push_back(MakeTextureDesc(6, 2, 2, 1, false, 1));
  return s;
}

std::vector<BrokenXmtFile> BrokenViewerXmtFiles() {
  const XmtModelSet good = ViewerXmtCopies(2);
  XmtModelLayout ml;
  XmtTextureLayout tl;
  // The layouts filled in here give the patch positions below, so they must come from the same
  // blocks that get patched.
  const std::vector<uint8_t> model = BuildXmtModelBlock(good, &ml);
  const std::vector<uint8_t> tex = BuildXmtTextureBlock(good, &tl);
  auto file = [&](const std::vector<uint8_t>& m, const std::vector<uint8_t>& t) {
    // The counts match the good set, two objects and one texture, so that only the damage can
    // cause the refusal.
    return BuildXmtFileFromBlocks(m, t, 2, 1);
  };
  auto fromSet = [](const XmtModelSet& s) { return BuildXmtFile(s); };
  const uint32_t obj0 = ml.object_offsets[0];
  // The array offsets are relative to their object, so the object's own offset is added to get a
  // position in the block.
  const uint32_t fmt0 = obj0 + ml.arrays[0][6];
  const char* bad = "bad model set";
  std::vector<BrokenXmtFile> out;

  std::vector<uint8_t> noPx2 = file(model, tex);
  std::memcpy(noPx2.data() + 20, "pz2", 3);
  out.push_back({"no px2 prefix", noPx2, "file format error! can't find 'px2' strings."});

  // The first deflate byte of the model member made an invalid block type.
  std::vector<uint8_t> corrupt = file(model, tex);
  // Skips past the prefix at byte 20, then looks for the space that ends the member's text header;
  // the compressed data starts right after it.
  size_t at = 20 + 4;
  while (corrupt[at] != ' ') ++at;
  // The 10 bytes skipped are the fixed gzip header. 0x07 is binary 111: a final block of the
  // reserved type 3, which zlib reports as a data error, -3.
  corrupt[at + 1 + 10] = 0x07;
  out.push_back({"corrupt member", corrupt, "decode failed -3"});

  // In little-endian order the value spells "XPR1", one character away from the right tag.
  out.push_back({"no XPR0 tag", file(model, Patch32(tex, tl.bundle_offset, 0x31525058)),
                 "xmtBrg_loadTextures failed"});
  out.push_back({"object outside the block",
                 file(Patch32(model, ml.table_offset + 4, uint32_t(model.size()) + 64), tex), bad});
  out.push_back({"vertex offset outside the block",
                 file(Patch32(model, fmt0 + 8, uint32_t(model.size()) * 2), tex), bad});
  out.push_back({"vertex size 0", file(Patch32(model, fmt0 + 36, 0), tex), bad});
  out.push_back({"bundle size past its end",
                 file(model, Patch32(tex, tl.bundle_offset + 4, uint32_t(tex.size()) * 4)),
                 "out of range"});
  // The data offset becomes the bundle's whole size, so not even the first byte of the texture
  // lies inside.
  out.push_back({"texture data past the bundle",
                 file(model, Patch32(tex, tl.bundle_offset + tl.bundle.header_offsets[0] + 4,
                                     tl.bundle.total_size)),
                 "out of range"});
  // This field belongs to the file's own header, so the finished file is patched rather than a
  // block. The value 8 lies before byte 20, where the first member begins.
  out.push_back({"blocks out of order", Patch32(file(model, tex), 16, 8), bad});
  {
    // From here on the set is spoilt and then written normally, so sizes and offsets agree and
    // only the one index or count is wrong.
    XmtModelSet s = good;
    // The object's only node names itself as its sibling, so a walk without a guard would not end.
    s.objects[0].nodes[0].index_sibling = 0;
    out.push_back({"looping node chain", fromSet(s), bad});
  }
  {
    XmtModelSet s = good;
    s.objects[1].mat_groups[0].index_material = 3;
    out.push_back({"material index outside", fromSet(s), bad});
  }
  {
    XmtModelSet s = good;
    // Even joined in a strip, 9 triangles need 11 indices, and the format has 3.
    s.objects[1].primitives[0].primitive_count = 9;
    out.push_back({"index range outside", fromSet(s), bad});
  }
  {
    XmtModelSet s = good;
    // The set has one texture, so 1 is the first index outside.
    s.objects[0].materials[0].tex[0].index = 1;
    out.push_back({"texture index outside", fromSet(s), bad});
  }
  {
    XmtModelSet s = good;
    s.objects[0].formats[0].fvf = 0x250;  // normal, diffuse, two sets, no position
    out.push_back({"position kind 0", fromSet(s), "position kind"});
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Drawing fixtures
// ---------------------------------------------------------------------------------------------

namespace {

XmtColor Solid(uint32_t rgb) {
  XmtColor c;
  float v[3] = {float((rgb >> 16) & 0xFF) / 255, float((rgb >> 8) & 0xFF) / 255,
                float(rgb & 0xFF) / 255};
  // Ambient equals diffuse, so the hue stays the same whichever of the two a light brings out.
  for (int i = 0; i < 3; ++i) c.diffuse[i] = c.ambient[i] = v[i];
  c.diffuse[3] = c.ambient[3] = 1;
  return c;
}

struct Box {
  float lo[3], hi[3];
};

// Box sizes by car part (object numbers of the set-1 row).
Box CarPartBox(int object) {
  // A box of half-width h around the vertical axis. Parts that share a place get narrower as they
  // get taller: the body is 0.25 with its top at 0.05, the cockpit 0.20 with its top at 0.10, so a
  // rim of each stays visible from above.
  auto centred = [](float h, float ylo, float yhi) { return Box{{-h, ylo, -h}, {h, yhi, h}}; };
  switch (object) {
    case 0x00: return centred(0.25f, -0.05f, 0.05f);  // body
    case 0x10: return centred(0.20f, -0.05f, 0.10f);  // cockpit
    case 0x1B: return centred(0.15f, -0.05f, 0.15f);  // rear shadow
    case 0x14: return centred(0.10f, -0.05f, 0.20f);  // head lamp
    case 0x0D: return centred(0.05f, -0.05f, 0.25f);  // brake lamp 0
    case 0x16: return Box{{-0.06f, -0.15f, -0.015f}, {0.06f, 0.15f, 0.015f}};  // steering wheel
    default: break;
  }
  if (object >= 0x17 && object <= 0x1A) return centred(0.10f, -0.10f, 0.10f);  // tires
  if (object >= 0x01 && object <= 0x04) return centred(0.065f, -0.10f, 0.14f);  // calipers
  if (object >= 0x05 && object <= 0x08) return centred(0.03f, -0.10f, 0.18f);   // disks
  return centred(0.06f, -0.06f, 0.06f);
}

// 24 vertices, four a face, each face counter-clockwise seen from outside; the top face last.
XmtVertexFormat BoxFormat(const Box& b, uint32_t rgb) {
  // Per face: the axis of its normal, the sign, and the two axes u, v with u x v = the normal.
  struct Face {
    // The order of the faces matters: ViewerCarSet draws the first five as the sides and the last
    // one as the top. Swapping u and v of a face would reverse its winding.
    int n, sign, u, v;
  } faces[6] = {{0, -1, 2, 1}, {0, 1, 1, 2}, {1, -1, 0, 2}, {2, -1, 1, 0}, {2, 1, 0, 1}, {1, 1, 2, 0}};
  XmtVertexFormat f;
  f.fvf = 0x52;  // xyz, normal, diffuse
  std::vector<XmtVertex> vs;
  for (const Face& face : faces) {
    const float corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corner) {
      XmtVertex v;
      v.pos[face.n] = face.sign > 0 ? b.hi[face.n] : b.lo[face.n];
      v.pos[face.u] = c[0] ? b.hi[face.u] : b.lo[face.u];
      v.pos[face.v] = c[1] ? b.hi[face.v] : b.lo[face.v];
      // Clears all three axes first, since a new vertex does not start with a zero normal.
      v.normal[0] = v.normal[1] = v.normal[2] = 0;
      v.normal[face.n] = float(face.sign);
      v.diffuse = 0xFF000000u | rgb;
      vs.push_back(v);
    }
    uint16_t at = uint16_t(vs.size() - 4);
    // Two triangles share the corner diagonal 0 to 2. The last face starts at vertex 20 and gives
    // 20, 21, 22, 20, 22, 23.
    for (uint16_t k : {0, 1, 2, 0, 2, 3}) f.indices.push_back(uint16_t(at + k));
  }
  f.streams = {vs};
  return f;
}

}  // namespace

XmtModelSet ViewerPrimitiveSet(uint32_t count) {
  XmtModelSet s;
  XmtVertexFormat f;
  f.fvf = 0x42;  // xyz, diffuse
  std::vector<XmtVertex> vs(40);
  for (int i = 0; i < 40; ++i) {
    // Spreads the vertices over a grid of 8 columns and 5 rows: vertex 11 lands at (3/8, 1/5).
    vs[i].pos[0] = float(i % 8) / 8;
    vs[i].pos[1] = float(i / 8) / 5;
    f.indices.push_back(uint16_t(i));
  }
  f.streams = {vs};
  for (uint32_t type = 1; type <= 10; ++type) {
    XmtObject o = OneGroupObject("PRIM_" + std::to_string(type), f, {Group(0, 0)}, {});
    XmtPrimitive p;
    p.primitive_type = type;
    // Forty indices allow four for each primitive at the default count of 10; a larger count can
    // run past them.
    p.primitive_count = count;
    o.primitives = {p};
    o.materials = {XmtMaterial{}};
    o.colors = {XmtColor{}};
    s.objects.push_back(o);
  }
  return s;
}

XmtModelSet ViewerMaterialSet() {
  XmtModelSet s = ViewerPrimitiveSet(1);
  s.objects.resize(1);
  XmtObject& o = s.objects[0];
  std::vector<uint32_t> attribs;
  // Source and destination factors run in opposite directions, so one pass covers both: f = 3
  // gives source 3, destination 7 and operation 3.
  for (uint32_t f = 0; f <= 10; ++f) attribs.push_back(PackMatAttrib(0, f, 10 - f, f % 5, 0, 0, 0));
  attribs.push_back(PackMatAttrib(0, 11, 1, 0, 0, 0, 0));
  attribs.push_back(PackMatAttrib(0, 15, 11, 1, 0, 0, 0));
  attribs.push_back(PackMatAttrib(0, 2, 15, 2, 0, 0, 0));
  attribs.push_back(PackMatAttrib(0, 1, 1, 5, 0, 0, 0));
  attribs.push_back(PackMatAttrib(0, 1, 1, 7, 0, 0, 0));
  attribs.push_back(PackMatAttrib(2, 0, 0, 0, 0, 0, 0));
  attribs.push_back(PackMatAttrib(4, 0, 0, 0, 0, 0, 0));
  attribs.push_back(PackMatAttrib(6, 0, 0, 0, 0, 0, 0));
  const uint32_t addrU[] = {0, 1, 2, 3, 5}, addrV[] = {0, 1, 2, 3, 7}, filter[] = {0, 1, 2, 3, 5};
  o.materials.clear();
  o.colors.clear();
  for (size_t i = 0; i < attribs.size(); ++i) {
    XmtMaterial m;
    m.index_color = int32_t(i);
    m.attrib = attribs[i];
    m.tex[0].index = 0;
    // The three lists are read at shifted positions, so a mix-up of the fields shows: material 0
    // gets u 0, v 1 and filter 2. The 19 materials go through each list of five more than once.
    m.tex[0].attrib = PackTexAttrib(0, addrU[i % 5], addrV[(i + 1) % 5], filter[(i + 2) % 5], 0, 0, 0, 0);
    o.materials.push_back(m);
    XmtColor c;
    for (int k = 0; k < 4; ++k) {
      // The values depend on i, so each material's colour can be told from the others. With i at
      // most 18, diffuse peaks at 19/32 + 0.375 = 0.96875 and emissive stays above zero.
      c.diffuse[k] = float(i + 1) / 32 + k * 0.125f;
      c.ambient[k] = float(i + 2) / 64;
      c.specular[k] = float(i) / 40;
      c.emissive[k] = float(20 - i) / 80;
    }
    c.power = float(i) * 3;
    o.colors.push_back(c);
  }
  s.textures = {MakeTextureDesc(6, 1, 1, 1, false, 3)};
  return s;
}

uint32_t ViewerTexelColour(int s, int t) {
  static const uint32_t colours[2][2] = {{0xE02010, 0x10C020}, {0x2030E0, 0xE0E020}};
  // Only the lowest bits count, so coordinates beyond the 2 x 2 texture repeat it: (2, 0) gives
  // the colour of (0, 0).
  return colours[t & 1][s & 1];
}

XmtModelSet ViewerTexturedTriangle() {
  XmtModelSet set = ViewerPrimitiveSet(1);
  set.objects.resize(1);
  XmtObject& o = set.objects[0];
  XmtVertexFormat& f = o.formats[0];
  f.fvf = 0x152;  // xyz, normal (0, 0, 1), diffuse, one texture set
  const float corners[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  // The normal and the white colour are the new vertices' own defaults; only positions and texture
  // coordinates are set below.
  std::vector<XmtVertex> vs(3);
  for (int i = 0; i < 3; ++i) {
    vs[i].pos[0] = vs[i].tex[0][0] = corners[i][0];
    vs[i].pos[1] = vs[i].tex[0][1] = corners[i][1];
  }
  f.streams = {vs};
  f.indices = {0, 1, 2};
  o.primitives[0].primitive_type = 5;
  o.primitives[0].primitive_count = 1;
  o.materials[0].tex[0].index = 0;
  o.materials[0].tex[0].attrib = PackTexAttrib(0, 3, 3, 1, 0, 0, 0, 0);

  XprTextureDesc t;
  t.code = 6;
  t.log2_width = t.log2_height = 1;
  std::vector<uint8_t> rows;
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 2; ++col) {
      uint32_t c = ViewerTexelColour(col, row);
      // Stored blue, green, red, alpha: 0xE02010 becomes the bytes 10 20 E0 FF.
      rows.insert(rows.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0xFF});
    }
  t.images = {{rows}};
  set.textures = {t};
  return set;
}

uint32_t ViewerCarPartColour(int object) {
  const uint32_t k = uint32_t(object) + 5;  // five steps past black
  // Writes k as three base-4 digits, the lowest in red, with 0x55 for each step. Object 0 gives k
  // = 5 and 0x555500; object 27 gives k = 32 and 0x0000AA. Colours stay distinct while k is below
  // 64.
  return ((k % 4) * 0x55u) << 16 | (((k / 4) % 4) * 0x55u) << 8 | ((k / 16) % 4) * 0x55u;
}

XmtModelSet ViewerCarSet() {
  XmtModelSet s;
  for (int i = 0; i < 0x1C; ++i) {
    XmtObject o = OneGroupObject("CAR_" + std::to_string(i),
                                 BoxFormat(CarPartBox(i), ViewerCarPartColour(i)), {Group(0, 0)},
                                 {Group(1, 1)});
    XmtPrimitive sides, top;
    sides.primitive_count = 10;
    // Ten triangles use indices 0 to 29, the five faces other than the top; the top face's six
    // indices start at 30.
    top.start_index = 30;
    top.primitive_count = 2;
    o.primitives = {sides, top};
    XmtMaterial opaque, blended;
    blended.attrib = PackMatAttrib(0, 4, 5, 0, 0, 0, 0);
    o.materials = {opaque, blended};
    o.colors = {Solid(ViewerCarPartColour(i))};
    s.objects.push_back(o);
  }
  return s;
}

XmtModelSet ViewerBigSet() {
  XmtModelSet s = SampleXmtModelSet(0);
  // The copy keeps the sample object's structure, primitive type included; only the format, the
  // counts and the texture are replaced.
  XmtObject o = s.objects[1];
  XmtVertexFormat& f = o.formats[0];
  f.fvf = 0x152;
  f.shader_type = 0;
  std::vector<XmtVertex> vs(5000);
  for (int i = 0; i < 5000; ++i) {
    // Zig-zag bands two rows high, so that the strip's triangles cover area.
    vs[i].pos[0] = float((i % 200) / 2);
    // Even and odd vertices alternate between a band's two rows: 0 to 3 are (0,0), (0,1), (1,0),
    // (1,1), and vertex 200 starts the next band at (0,2).
    vs[i].pos[1] = float((i / 200) * 2 + i % 2);
    vs[i].tex[0][0] = vs[i].pos[0] / 100;
    vs[i].tex[0][1] = vs[i].pos[1] / 50;
    vs[i].normal[0] = float(i % 3) / 3;
    // The colour carries the vertex number, so each vertex in the strip is distinct.
    vs[i].diffuse = 0xFF000000u | uint32_t(i);
  }
  f.streams = {vs};
  f.indices.resize(5000);
  for (int i = 0; i < 5000; ++i) f.indices[i] = uint16_t(i);
  // A strip of n vertices makes n - 2 triangles, including those that join one band to the next.
  o.primitives[0].primitive_count = 5000 - 2;
  o.materials[0].tex[0].index = 0;
  s.objects.clear();
  for (int i = 0; i < 10; ++i) s.objects.push_back(o);
  for (int t = 0; t < 20; ++t)
    s.textures.push_back(MakeTextureDesc(t % 2 ? 12 : 6, 8, 8, 1, false, uint32_t(t)));
  return s;
}

}  // namespace testsupport
