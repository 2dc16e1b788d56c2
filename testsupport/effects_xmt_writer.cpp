// Model sets of the scene effects for fixtures (see testsupport/effects_xmt_writer.h).
#include "testsupport/effects_xmt_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>

namespace testsupport {

// ---------------------------------------------------------------------------------------------
// 1. Pieces
// ---------------------------------------------------------------------------------------------

namespace {

// Culling-node flags: drawn in the opaque or the transparent pass.
constexpr uint32_t kOpaque = 1, kTransparent = 2;
// TexAttrib flag: the stage looks up a cube map with reflection vectors.
constexpr uint32_t kTexEnvmapCube = 8;
// MatAttrib flag: specular lighting.
constexpr uint32_t kMatSpecular = 1;

// Reads three floats from n and copies them, so the corners of a face can share one normal array.
// Callers that leave out u and v get texture coordinates of 0.
XmtVertex Vtx(float x, float y, float z, const float* n, float u = 0, float v = 0) {
  XmtVertex r;
  r.pos[0] = x;
  r.pos[1] = y;
  r.pos[2] = z;
  for (int i = 0; i < 3; ++i) r.normal[i] = n[i];
  r.diffuse = 0xFF000000u;  // black, opaque: only the emissive colour lights the mesh
  r.tex[0][0] = u;
  r.tex[0][1] = v;
  return r;
}

}  // namespace

// The opacity a goes into the diffuse alpha, while the emissive alpha stays 1. Diffuse, ambient
// and specular colour are zeroed, so a caller that wants one of them must set it after this call.
XmtColor EmissiveColor(float r, float g, float b, float a) {
  XmtColor c;
  for (int i = 0; i < 3; ++i) c.diffuse[i] = c.ambient[i] = c.specular[i] = 0;
  c.diffuse[3] = a;
  c.emissive[0] = r;
  c.emissive[1] = g;
  c.emissive[2] = b;
  c.emissive[3] = 1;
  return c;
}

// A 2 x 2 picture with one level, its four texels alike, so filtering gives the same colour at any
// coordinate. The bytes are stored blue first; callers pass red, green, blue and the swap happens
// here.
XprTextureDesc PlainTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  XprTextureDesc t;
  t.code = 6;
  t.log2_width = 1;
  t.log2_height = 1;
  t.levels = 1;
  std::vector<uint8_t> px;
  for (int i = 0; i < 4; ++i) px.insert(px.end(), {b, g, r, a});
  t.images = {{px}};
  return t;
}

XprTextureDesc PuffTexture(uint8_t r, uint8_t g, uint8_t b) {
  XprTextureDesc t;
  t.code = 6;
  t.log2_width = 4;
  t.log2_height = 4;
  t.levels = 1;
  // Opaque in the middle, falling off smoothly to nothing at the rim of the inscribed circle; the
  // colour stays the same everywhere so filtering at the rim does not darken the edge.
  std::vector<uint8_t> px;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Texel centres are mapped to -1 .. 1 across the picture: x = 0 gives -0.9375 and x = 7
      // gives -0.0625, so the pattern is symmetric and no texel lies exactly on the middle.
      const float dx = (float(x) + 0.5f - 8.0f) / 8.0f, dy = (float(y) + 0.5f - 8.0f) / 8.0f;
      // The clamp must come before the squaring below. A corner texel has 1 - 1.758 = -0.758,
      // which squared would give alpha 146 instead of 0. The four middle texels have 0.992, which
      // gives alpha 251, the highest in the picture.
      const float fall = std::max(0.0f, 1.0f - (dx * dx + dy * dy));
      px.insert(px.end(), {b, g, r, uint8_t(std::lround(255.0f * fall * fall))});
    }
  }
  t.images = {{px}};
  return t;
}

// Wraps a spec in the smallest complete object: one node, model, vertex group, material group,
// primitive, material and colour, linked by index 0. The counts are taken from the spec unchecked,
// so the caller must keep primitive_count in step with the indices: a third of them for a triangle
// list, two fewer than them for a strip.
XmtObject MeshObject(const char* name, const MeshSpec& spec) {
  XmtObject o;
  o.name = name;
  XmtCullNode n;
  n.flags = spec.pass ? kTransparent : kOpaque;
  n.radius = spec.radius;
  // Each of the four slots names model 0, the one model this object has, so whichever slot is
  // picked leads to the same mesh.
  for (int l = 0; l < 4; ++l) n.index_model[l] = 0;
  o.nodes = {n};
  XmtVertexFormat f;
  f.fvf = spec.fvf;
  f.streams = {spec.vertices};
  f.indices = spec.indices;
  o.formats = {f};
  XmtPrimitive p;
  p.primitive_type = spec.primitive_type;
  p.primitive_count = spec.primitive_count;
  p.polygon_count = spec.primitive_count;
  o.primitives = {p};
  XmtModelHead mh;
  mh.index_vtx_groups = 0;
  mh.numof_vtx_groups = 1;
  o.models = {mh};
  XmtVtxGroup g;
  // The pass is also an array index here, so it has to be 0 for opaque or 1 for transparent. It
  // must agree with the node flag chosen above from the same value.
  g.index_mat_groups[spec.pass] = 0;
  g.numof_mat_groups[spec.pass] = 1;
  o.vtx_groups = {g};
  XmtMatGroup mg;
  o.mat_groups = {mg};
  XmtMaterial mat;
  mat.index_color = 0;
  mat.attrib = PackMatAttrib(0, 4, spec.dst_blend, 0, 0, 0, 0);  // source alpha, the given factor, add
  mat.tex[0].index = spec.texture;
  mat.tex[0].attrib = PackTexAttrib(0, 3, 3, 1, 0, 0, 0, 0);
  o.materials = {mat};
  o.colors = {spec.colour};
  return o;
}

// ---------------------------------------------------------------------------------------------
// 2. Shadow casters and the ground
// ---------------------------------------------------------------------------------------------

// Appends the faces of a box centred on c to spec, each face's corners counter-clockwise seen
// from outside (c - u - v, c + u - v, c + u + v, c - u + v with u x v along the outward normal).
void AddBox(MeshSpec* spec, float cx, float cy, float cz, float hx, float hy, float hz) {
  struct Face {
    float n[3], u[3], v[3];
  };
  // Each row holds the outward normal and two half-edges. For the +x face u = (0, 0, -hz) and v =
  // (0, hy, 0), whose cross product points to +x; changing one sign alone would turn the face
  // inside out.
  const Face faces[6] = {
      {{1, 0, 0}, {0, 0, -hz}, {0, hy, 0}},  {{-1, 0, 0}, {0, 0, hz}, {0, hy, 0}},
      {{0, 1, 0}, {hx, 0, 0}, {0, 0, -hz}},  {{0, -1, 0}, {hx, 0, 0}, {0, 0, hz}},
      {{0, 0, 1}, {hx, 0, 0}, {0, hy, 0}},   {{0, 0, -1}, {-hx, 0, 0}, {0, hy, 0}},
  };
  const float h[3] = {hx, hy, hz};
  for (const Face& f : faces) {
    // Counts the vertices already in the spec, so boxes can be appended one after another to a
    // single mesh. Indices are 16 bits wide and a box takes 24 vertices, four per face because the
    // normals differ, so a spec has room for 2730 whole boxes.
    const uint16_t first = uint16_t(spec->vertices.size());
    float c[3] = {cx, cy, cz};
    // Moves c from the box centre to the face centre; the half-edges then span the face around it.
    // For a box of half size 1 at the origin the +x face has its centre at (1, 0, 0) and its first
    // corner at (1, -1, 1).
    for (int i = 0; i < 3; ++i) c[i] += f.n[i] * h[i];
    const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
    for (int k = 0; k < 4; ++k)
      spec->vertices.push_back(Vtx(c[0] + su[k] * f.u[0] + sv[k] * f.v[0], c[1] + su[k] * f.u[1] + sv[k] * f.v[1],
                                   c[2] + su[k] * f.u[2] + sv[k] * f.v[2], f.n));
    for (uint16_t k : {0, 1, 2, 0, 2, 3}) spec->indices.push_back(uint16_t(first + k));
    spec->primitive_count += 2;
  }
}

// The box stands on y = 0 and reaches up to 2 * hy, so its centre is hy above the origin. The
// radius is therefore the half diagonal plus that offset: for half sizes of 1 it is 2.73, and the
// farthest corner lies at 2.45.
XmtObject ShadowBoxObject(float hx, float hy, float hz, const XmtColor& colour) {
  MeshSpec spec;
  spec.colour = colour;
  AddBox(&spec, 0, hy, 0, hx, hy, hz);
  spec.radius = std::sqrt(hx * hx + hy * hy + hz * hz) + hy;
  return MeshObject("SHADOW_BOX", spec);
}

XmtObject ShadowStripObject() {
  MeshSpec spec;
  static const float up[3] = {0, 1, 0};
  // Quad 1 over x in [0, 1], quad 2 over x in [2, 3]; each a zig-zag of four vertices.
  for (float x0 : {0.0f, 2.0f}) {
    spec.vertices.push_back(Vtx(x0, 0, 0, up));
    spec.vertices.push_back(Vtx(x0, 0, -1, up));
    spec.vertices.push_back(Vtx(x0 + 1, 0, 0, up));
    spec.vertices.push_back(Vtx(x0 + 1, 0, -1, up));
  }
  // Repeating 3 and 4 joins the two quads in one strip. Ten indices give eight triangles, of which
  // the middle four, such as 2 3 3 and 3 4 4, have no area. Quad 2 starts at triangle 6, an even
  // place, so it turns the same way as quad 1.
  spec.indices = {0, 1, 2, 3, 3, 4, 4, 5, 6, 7};
  spec.primitive_type = 6;
  spec.primitive_count = 8;
  return MeshObject("SHADOW_STRIP", spec);
}

// A strip across x from -1 to 1 and z from -2 to 2, with the texture stretched once over it.
// columns must be at least 1, since t divides by it. Four columns give 10 vertices and 8
// triangles.
XmtObject FlatShadowObject(int columns, int texture) {
  MeshSpec spec;
  static const float up[3] = {0, 1, 0};
  for (int c = 0; c <= columns; ++c) {
    const float t = float(c) / float(columns);
    const float x = -1.0f + 2.0f * t;
    // Far row first: the strip's first triangle turns counter-clockwise seen from above.
    spec.vertices.push_back(Vtx(x, 0, -2, up, t, 0));
    spec.vertices.push_back(Vtx(x, 0, 2, up, t, 1));
    spec.indices.push_back(uint16_t(2 * c));
    spec.indices.push_back(uint16_t(2 * c + 1));
  }
  spec.primitive_type = 6;
  spec.primitive_count = uint32_t(2 * columns);
  spec.pass = 1;
  spec.fvf = 0x112;
  spec.texture = texture;
  spec.colour = EmissiveColor(0, 0, 0, 1);
  // EmissiveColor has just zeroed the diffuse colour, so the white has to be set after that call.
  // The emissive colour stays black and the alpha stays 1.
  spec.colour.diffuse[0] = spec.colour.diffuse[1] = spec.colour.diffuse[2] = 1;
  // 31 columns take 64 indices; a strip with more than that gets the long name.
  return MeshObject(columns > 31 ? "FLAT_SHADOW_LONG" : "FLAT_SHADOW", spec);
}

// Like FlatShadowObject, but with a fixed 8 columns and with size, height and culling radius from
// the caller. The radius is not checked against the size or y, so it must be chosen large enough
// to hold the strip.
XmtObject DropShadowStrip(float hx, float z0, float z1, int texture, float y, float radius) {
  MeshSpec spec;
  static const float up[3] = {0, 1, 0};
  constexpr int kColumns = 8;
  for (int c = 0; c <= kColumns; ++c) {
    const float t = float(c) / float(kColumns);
    const float x = -hx + 2.0f * hx * t;
    // With z0 below z1 the strip's first triangle turns counter-clockwise seen from above;
    // swapping the two values turns the strip over.
    for (float z : {z0, z1}) {
      // Filled in by hand and not through Vtx, so the vertex colour keeps XmtVertex's default
      // where Vtx would set black.
      XmtVertex v;
      v.pos[0] = x;
      v.pos[1] = y;
      v.pos[2] = z;
      for (int i = 0; i < 3; ++i) v.normal[i] = up[i];
      v.tex[0][0] = t;
      // The exact comparison works because z is a copy of z0 or z1. If both were equal, the two
      // rows would get the same coordinate 0.
      v.tex[0][1] = z == z0 ? 0.0f : 1.0f;
      spec.vertices.push_back(v);
    }
    spec.indices.push_back(uint16_t(2 * c));
    spec.indices.push_back(uint16_t(2 * c + 1));
  }
  spec.primitive_type = 6;
  spec.primitive_count = uint32_t(2 * kColumns);
  spec.pass = 1;
  spec.fvf = 0x112;
  spec.texture = texture;
  spec.colour = EmissiveColor(0, 0, 0, 1);
  spec.colour.diffuse[0] = spec.colour.diffuse[1] = spec.colour.diffuse[2] = 1;
  spec.radius = radius;
  return MeshObject("DROP_SHADOW", spec);
}

XmtObject GroundObject(float half, const XmtColor& colour) {
  MeshSpec spec;
  static const float up[3] = {0, 1, 0};
  spec.vertices = {Vtx(-half, 0, half, up), Vtx(half, 0, half, up), Vtx(half, 0, -half, up),
                   Vtx(-half, 0, -half, up)};
  spec.indices = {0, 1, 2, 0, 2, 3};
  spec.primitive_count = 2;
  spec.colour = colour;
  // The corners lie half * 1.414 from the middle, so 1.5 encloses them with a little to spare.
  spec.radius = half * 1.5f;
  return MeshObject("GROUND", spec);
}

// The counterpart of EmissiveColor: the colour goes into diffuse and ambient, and emissive stays
// black, so the material adds no light of its own.
XmtColor LitColor(float r, float g, float b) {
  XmtColor c;
  const float rgb[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) {
    c.diffuse[i] = c.ambient[i] = rgb[i];
    c.specular[i] = c.emissive[i] = 0;
  }
  c.diffuse[3] = c.ambient[3] = c.specular[3] = c.emissive[3] = 1;
  return c;
}

XmtObject LitSquareObject(float half, int cells, const XmtColor& colour) {
  MeshSpec spec;
  static const float up[3] = {0, 1, 0};
  // Zero or negative cells count as one, which also keeps the divisions below from dividing by 0.
  // The upper limit is 255, where the 256 x 256 vertices just fit 16-bit indices.
  const int n = cells > 0 ? cells : 1;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const float u = float(i) / float(n), v = float(j) / float(n);
      spec.vertices.push_back(Vtx(-half + 2 * half * u, 0, -half + 2 * half * v, up, u, v));
    }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // Rows are n + 1 vertices long, so c lies one row nearer than a. With n = 2, the cell i = 1,
      // j = 1 has a = 4, b = 5, c = 7 and d = 8.
      const uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + n + 1), d = uint16_t(c + 1);
      // Counter-clockwise seen from above.
      for (uint16_t k : {a, c, d, a, d, b}) spec.indices.push_back(k);
      spec.primitive_count += 2;
    }
  spec.fvf = 0x112;
  spec.colour = colour;
  spec.radius = half * 1.5f;
  return MeshObject("LIT_SQUARE", spec);
}

XmtObject SphereObject(float radius, int rings, int segments, int texture, uint32_t tex_flags,
                       const XmtColor& colour) {
  MeshSpec spec;
  constexpr float kPi = 3.14159265358979f;
  for (int j = 0; j <= rings; ++j) {
    const float theta = kPi * float(j) / float(rings);  // from +y down to -y
    // Runs to segments inclusive, so each ring ends on a second vertex at its starting point and
    // the index loop needs no wrap-around. A sphere of 16 rings and 32 segments has 17 x 33 = 561
    // vertices.
    for (int i = 0; i <= segments; ++i) {
      const float phi = 2 * kPi * float(i) / float(segments);
      const float n[3] = {std::sin(theta) * std::cos(phi), std::cos(theta), -std::sin(theta) * std::sin(phi)};
      spec.vertices.push_back(Vtx(radius * n[0], radius * n[1], radius * n[2], n));
    }
  }
  // In the first and last ring of quads two corners meet at a pole, so one of each quad's two
  // triangles collapses there. They still count in primitive_count, which has to match the index
  // list.
  for (int j = 0; j < rings; ++j)
    for (int i = 0; i < segments; ++i) {
      const uint16_t a = uint16_t(j * (segments + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + segments + 1),
                     d = uint16_t(c + 1);
      // Counter-clockwise seen from outside: phi turns anticlockwise seen from above.
      for (uint16_t k : {a, c, d, a, d, b}) spec.indices.push_back(k);
      spec.primitive_count += 2;
    }
  spec.colour = colour;
  spec.texture = texture;
  spec.radius = radius * 1.2f;
  XmtObject o = MeshObject("SPHERE", spec);
  // Replaces the word MeshObject wrote, changing just the flags and repeating the other arguments,
  // so it has to come after that call. Flags of 0 would give the same word again.
  o.materials[0].tex[0].attrib = PackTexAttrib(tex_flags, 3, 3, 1, 0, 0, 0, 0);
  // Specular lighting: the fixed programs carry reflection coordinates only with it.
  o.materials[0].attrib |= kMatSpecular;
  return o;
}

XmtObject ManyBoxObject(int triangles) {
  MeshSpec spec;
  spec.colour = EmissiveColor(0.5f, 0.5f, 0.5f);
  // A box is 12 triangles and the division rounds down: 100 asks for 8 boxes, or 96 triangles.
  // Fewer than 12 still gives one box.
  const int boxes = triangles / 12 > 0 ? triangles / 12 : 1;
  // The smallest square grid that holds the boxes, its last cells left empty if need be: 8 boxes
  // use a 3 x 3 grid. Boxes sit 2 / side apart and are 0.6 / side wide, so they never touch.
  const int side = int(std::ceil(std::sqrt(float(boxes))));
  for (int b = 0; b < boxes; ++b)
    AddBox(&spec, -1.0f + 2.0f * float(b % side) / side, 0.2f, -1.0f + 2.0f * float(b / side) / side,
           0.3f / side, 0.2f, 0.3f / side);
  spec.radius = 3;
  return MeshObject("MANY_BOXES", spec);
}

// The quad stands in the xy plane around the origin and faces +z. Texture v is 1 at the bottom
// edge and 0 at the top, so a picture's first row appears at the top.
XmtObject FacingQuadObject(const char* name, float half, const XmtColor& colour) {
  MeshSpec spec;
  static const float toward[3] = {0, 0, 1};
  spec.vertices = {Vtx(-half, -half, 0, toward, 0, 1), Vtx(half, -half, 0, toward, 1, 1),
                   Vtx(half, half, 0, toward, 1, 0), Vtx(-half, half, 0, toward, 0, 0)};
  spec.indices = {0, 1, 2, 0, 2, 3};
  spec.primitive_count = 2;
  spec.pass = 1;
  spec.fvf = 0x112;
  // Set here in place of the spec's default factor, which the other meshes in this document keep;
  // MeshObject puts it into the material's blend word.
  spec.dst_blend = 1;
  spec.colour = colour;
  spec.radius = half * 1.5f;
  return MeshObject(name, spec);
}

XmtObject SkyPanelObject(const char* name, float distance, float half, const XmtColor& colour, int pass) {
  MeshSpec spec;
  static const float toward[3] = {0, 0, 1};
  const float z = -distance;
  spec.vertices = {Vtx(-half, -half, z, toward, 0, 1), Vtx(half, -half, z, toward, 1, 1),
                   Vtx(half, half, z, toward, 1, 0), Vtx(-half, half, z, toward, 0, 0)};
  spec.indices = {0, 1, 2, 0, 2, 3};
  spec.primitive_count = 2;
  spec.pass = pass;
  spec.fvf = 0x112;
  spec.colour = colour;
  // The exact distance from the origin to a corner, as the panel itself is pushed out to
  // -distance: a distance of 7 and a half size of 6 give the root of 49 + 72, which is 11.
  spec.radius = std::sqrt(distance * distance + 2 * half * half);
  return MeshObject(name, spec);
}

// ---------------------------------------------------------------------------------------------
// 3. The sets
// ---------------------------------------------------------------------------------------------

XmtModelSet EffectsModelSet() {
  XmtModelSet s;
  // Every slot first gets a white unit square, so an index without a shape of its own still draws
  // something. The assignments further down overwrite single slots and therefore have to follow
  // this loop.
  for (int i = 0; i < kEffectsObjects; ++i) {
    const std::string name = "FX_" + std::to_string(i);
    s.objects.push_back(GroundObject(0.5f, EmissiveColor(1, 1, 1)));
    s.objects.back().name = name;
  }
  for (int i = 0; i < kEffectsTextures; ++i) {
    s.textures.push_back(PlainTexture(255, 255, 255, 255));
    s.texture_names.push_back("FXTEX_" + std::to_string(i));
  }
  // The indices must be below kEffectsTextures, since they overwrite textures made above. The
  // smoke texture alone gets the soft round puff.
  for (const EffectsTextureColour& t : kEffectsParticleTextures)
    s.textures[size_t(t.index)] = t.index == kEffectsSmokeTexture ? PuffTexture(t.r, t.g, t.b) : PlainTexture(t.r, t.g, t.b, 255);
  for (const FlareObjectLook& f : kFlareObjects) {
    const std::string name = "FLARE_" + std::to_string(f.object);
    s.objects[size_t(f.object)] = FacingQuadObject(name.c_str(), f.half, EmissiveColor(f.r, f.g, f.b));
  }
  // The course objects' pieces.
  auto boxes = [](const char* name, const XmtColor& colour, std::initializer_list<std::array<float, 6>> parts) {
    MeshSpec spec;
    spec.colour = colour;
    spec.radius = 3.0f;
    // Each part is a box centre followed by its half sizes. The parts share one mesh and one
    // colour, so an object of several boxes is still a single primitive.
    for (const auto& b : parts) AddBox(&spec, b[0], b[1], b[2], b[3], b[4], b[5]);
    return MeshObject(name, spec);
  };
  // The base slab fills y from -0.6 to -0.3 and the post stands on it from -0.3 to 1.3, so the
  // pylon's origin lies above its foot.
  s.objects[kEffectsPylon] = boxes("PYLON", EmissiveColor(1.0f, 0.45f, 0.0f),
                                   {{0, -0.45f, 0, 0.6f, 0.15f, 0.6f}, {0, 0.5f, 0, 0.25f, 0.8f, 0.25f}});
  // The pole runs from y = 0 to 4.4. The cloth starts at x = 0.05, just where the pole's side
  // ends, and hangs between y = 3.3 and 4.3.
  s.objects[kEffectsFlag] = boxes("FLAG", EmissiveColor(0.9f, 0.1f, 0.1f),
                                  {{0, 2.2f, 0, 0.05f, 2.2f, 0.05f}, {0.45f, 3.8f, 0, 0.4f, 0.5f, 0.02f}});
  s.objects[kEffectsBillboard] = FacingQuadObject("BILLBOARD", 1.5f, EmissiveColor(0.1f, 0.8f, 1.0f));
  s.objects[kEffectsMovingSign] = boxes("MOVING_SIGN", EmissiveColor(1.0f, 0.9f, 0.0f), {{0, 0, 0, 1.0f, 0.6f, 0.1f}});
  // The quest pickups: a gold coin and a bigger one, a ring (two posts 6 apart and the bar over
  // them), a yellow star, a black bomb and the slalom's second, blue pole. The prop quests' pins
  // and ball are drawn with the ring's object and their first pole with the flag, as the
  // model-info table gives them.
  s.objects[kEffectsCoin] = boxes("COIN", EmissiveColor(1.0f, 0.8f, 0.1f), {{0, 0, 0, 0.6f, 0.6f, 0.1f}});
  s.objects[kEffectsBigCoin] = boxes("BIG_COIN", EmissiveColor(1.0f, 0.7f, 0.0f), {{0, 0, 0, 1.0f, 1.0f, 0.15f}});
  s.objects[kEffectsRing] = boxes("RING", EmissiveColor(0.2f, 1.0f, 0.3f),
                                  {{-3.0f, 1.5f, 0, 0.2f, 1.5f, 0.2f}, {3.0f, 1.5f, 0, 0.2f, 1.5f, 0.2f},
                                   {0, 3.0f, 0, 3.2f, 0.2f, 0.2f}});
  s.objects[kEffectsStar] = boxes("STAR", EmissiveColor(1.0f, 1.0f, 0.2f), {{0, 0, 0, 0.5f, 0.5f, 0.5f}});
  s.objects[kEffectsBomb] = boxes("BOMB", EmissiveColor(0.1f, 0.1f, 0.1f), {{0, 0, 0, 0.7f, 0.7f, 0.7f}});
  s.objects[kEffectsPoleB] = boxes("POLE_B", EmissiveColor(0.1f, 0.3f, 1.0f), {{0, 2.2f, 0, 0.05f, 2.2f, 0.05f}});
  auto plate = [](const char* name, const XmtColor& colour) {
    MeshSpec spec;
    spec.colour = colour;
    // The plate is 16 wide and 1.2 high with its centre at the origin, so its corners lie about
    // 8.02 away, inside this radius.
    spec.radius = 9.0f;
    AddBox(&spec, 0, 0, 0, 8.0f, 0.6f, 0.05f);
    return MeshObject(name, spec);
  };
  s.objects[kEffectsStartLine] = plate("START_LINE", EmissiveColor(0.1f, 1.0f, 0.3f));
  s.objects[kEffectsEndLine] = plate("END_LINE", EmissiveColor(1.0f, 0.3f, 0.7f));
  return s;
}

CelebrationColour CelebrationTextureColour(int set, int index) {
  // Six shades from 120 to 220 in steps of 20, repeating every six indices. Confetti 8 is in the
  // second group of six with shade 2, so it is {20, 160, 20}; flower 3 is {255, 120, 180}.
  const uint8_t v = uint8_t(120 + 20 * (index % 6));
  if (set == kFlowerSet && index >= 0 && index < 6) return {255, uint8_t(60 + 20 * index), v};
  if (set == kConfettiSet && index >= 0 && index < 24) {
    switch (index / 6) {
      case 0: return {v, 20, 20};
      case 1: return {20, v, 20};
      case 2: return {20, 20, v};
      default: return {v, v, 20};
    }
  }
  // Green rises from 170 at 0x1B to 220 at 0x20. Gold leaf indices below that range fall through
  // to black, as does an index outside its set's range or an unknown set.
  if (set == kGoldleafSet && index >= 0x1B && index <= 0x20) return {255, uint8_t(170 + 10 * (index - 0x1B)), 30};
  return {0, 0, 0};
}

XmtModelSet CelebrationModelSet(int set) {
  XmtModelSet s;
  int count = 0;
  if (set == kFlowerSet) count = 6;
  if (set == kConfettiSet) count = 24;
  // The highest coloured index is 0x20, so 0x21 textures are needed to reach it; the 27 before
  // 0x1B are black and keep the positions right.
  if (set == kGoldleafSet) count = 0x21;
  // An unknown set number gives a model set with no objects and no textures.
  if (count == 0) return s;
  s.objects.push_back(GroundObject(0.5f, EmissiveColor(1, 1, 1)));
  s.objects.back().name = "CELEBRATION_" + std::to_string(set);
  for (int i = 0; i < count; ++i) {
    // A texture's place in the list is the index it is asked for by, so a test can call the same
    // function with that index to learn the colour it should find.
    const CelebrationColour c = CelebrationTextureColour(set, i);
    s.textures.push_back(PlainTexture(c.r, c.g, c.b, 255));
    s.texture_names.push_back("CELEBRATION_" + std::to_string(set) + "_" + std::to_string(i));
  }
  return s;
}

XmtModelSet ShadowSceneModelSet() {
  XmtModelSet s;
  // The slots must exist before the assignments below, which index by constant and do not append.
  s.objects.resize(kShadowSceneObjects);
  s.objects[kShadowGround] = GroundObject(20, EmissiveColor(0.6f, 0.6f, 0.6f));
  s.objects[kShadowBox] = ShadowBoxObject(1, 1, 1, EmissiveColor(1, 0, 0));
  s.objects[kShadowStrip] = ShadowStripObject();
  s.objects[kShadowFlat] = FlatShadowObject(4, 0);
  s.objects[kShadowFlatLong] = FlatShadowObject(34, 0);
  // Both flat shadows name texture 0, so this must stay the first texture pushed. Its alpha of
  // 0x80 is about half, which leaves the ground partly visible through the black.
  s.textures.push_back(PlainTexture(0, 0, 0, 0x80));
  s.texture_names.push_back("FLAT_SHADOW");
  return s;
}

XmtModelSet GlowSceneModelSet() {
  XmtModelSet s;
  s.objects.resize(kGlowSceneObjects);
  // Ground and bright square differ strongly in level, 0.08 against 1, so a glow around the bright
  // one stands out. Both are built at y = 0 and use no texture from this set.
  s.objects[kGlowGround] = GroundObject(30, EmissiveColor(0.08f, 0.08f, 0.08f));
  s.objects[kGlowBright] = GroundObject(1, EmissiveColor(1, 1, 1));
  return s;
}

XmtModelSet EnvmapSceneModelSet() {
  XmtModelSet s;
  s.objects.resize(kEnvmapSceneObjects);
  s.objects[kEnvmapCar] = GroundObject(1, EmissiveColor(1, 1, 1));
  s.objects[kEnvmapRedBox] = ShadowBoxObject(1, 1, 1, EmissiveColor(1, 0, 0));
  // The material colour is black throughout, so what the sphere shows has to come from its texture
  // and not from its own colour. The cube flag makes the stage look the texture up by reflection
  // vector.
  s.objects[kEnvmapSphere] = SphereObject(1, 16, 32, kEnvmapCubeTexture, kTexEnvmapCube, EmissiveColor(0, 0, 0));
  s.textures.push_back(PlainTexture(0, 0, 255, 255));
  s.texture_names.push_back("ENVMAP_STANDIN");
  return s;
}

}  // namespace testsupport
