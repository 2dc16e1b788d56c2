// Model-set writer for fixtures and the sample data tree.
#include "testsupport/xmt_writer.h"

#include <cmath>
#include <cstring>

#include "render/xmt_format.h"
#include "testsupport/byte_builder.h"
#include "testsupport/gzip_writer.h"

namespace testsupport {

// Each argument is masked to its field's width before the shift, so an oversized value loses its
// high bits instead of spilling into the next field. The sample's first material, (3, 4, 5, 0, 0,
// 3, 1), gives 0x3 | 0x400 | 0x5000 | 0x1800000 | 0x8000000 = 0x09805403.
uint32_t PackMatAttrib(uint32_t flags, uint32_t src_blend, uint32_t dst_blend, uint32_t blend_op,
                       uint32_t pixelshader, uint32_t zbias, uint32_t ftype) {
  return (flags & 0xFF) | ((src_blend & 0xF) << 8) | ((dst_blend & 0xF) << 12) |
         ((blend_op & 0x7) << 16) | ((pixelshader & 0xF) << 19) | ((zbias & 0xF) << 23) |
         ((ftype & 0x3) << 27);
}

// Masked like PackMatAttrib, but the fields fill the whole word, with coord_index in the top four
// bits. (0, 1, 1, 2, 2, 0, 0, 0) gives 0x400 | 0x2000 | 0x20000 | 0x100000 = 0x00122400.
uint32_t PackTexAttrib(uint32_t flags, uint32_t addr_u, uint32_t addr_v, uint32_t filter,
                       uint32_t mipmap, uint32_t blend, uint32_t alpha_blend,
                       uint32_t coord_index) {
  return (flags & 0x3FF) | ((addr_u & 7) << 10) | ((addr_v & 7) << 13) | ((filter & 7) << 16) |
         ((mipmap & 3) << 19) | ((blend & 0x1F) << 21) | ((alpha_blend & 3) << 26) |
         ((coord_index & 0xF) << 28);
}

namespace {

// These shader types have one fixed vertex layout, for which EncodeXmtVertex ignores fvf.
bool Bump(uint32_t shader_type) { return shader_type == 1 || shader_type == 3; }

int32_t Fixed(float v, int bits, float scale) {
  // NaN is unequal to itself. It becomes 0 here because it would pass the clamp below unchanged,
  // and lround has no defined result for it.
  if (!(v == v)) v = 0;
  v = v > 1 ? 1 : (v < -1 ? -1 : v);
  // The mask keeps the low bits of the two's complement value, so a negative component fits its
  // field: -1 in 11 bits is -1023, stored as 0x401.
  return int32_t(std::lround(v * scale)) & ((1 << bits) - 1);
}

}  // namespace

// x takes bits 0 to 10, y bits 11 to 21 and z bits 22 to 31. z has one bit less, hence its scale
// of 511. (0, 0, 1) packs to 511 << 22 = 0x7FC00000.
uint32_t PackXmtNormal(float x, float y, float z) {
  return uint32_t(Fixed(x, 11, 1023.f)) | (uint32_t(Fixed(y, 11, 1023.f)) << 11) |
         (uint32_t(Fixed(z, 10, 511.f)) << 22);
}

// Measures an encoded default vertex, so the size follows the encoder when a layout changes. fvf
// 0x152 gives 12 + 4 + 4 + 8 = 28 bytes; the bump layout gives 12 + 4 + 16 + 12 = 44.
uint32_t XmtVertexSize(uint32_t fvf, uint32_t shader_type) {
  XmtVertex v;
  return uint32_t(EncodeXmtVertex(v, fvf, shader_type).size());
}

std::vector<uint8_t> EncodeXmtVertex(const XmtVertex& v, uint32_t fvf, uint32_t shader_type) {
  ByteBuilder b;
  if (Bump(shader_type)) {
    b.F32(v.pos[0]).F32(v.pos[1]).F32(v.pos[2]);
    b.U32(PackXmtNormal(v.normal[0], v.normal[1], v.normal[2]));
    b.F32(v.tex[0][0]).F32(v.tex[0][1]).F32(v.tex[1][0]).F32(v.tex[1][1]);
    b.F32(v.tangent[0]).F32(v.tangent[1]).F32(v.tangent[2]);
    return b.bytes();
  }
  // The position kind is a code in bits 1 to 3, not a set of flags, so it is compared as a whole.
  // Codes 0 and 0xE store no position.
  uint32_t pos = fvf & 0xE;
  if (pos == 0x2 || pos == 0x4 || (pos >= 0x6 && pos <= 0xC))
    b.F32(v.pos[0]).F32(v.pos[1]).F32(v.pos[2]);
  if (pos == 0x4) b.F32(v.rhw);
  // Code 0x6 stores one weight and 0xC stores four, which is as many as XmtVertex::weights holds.
  if (pos >= 0x6 && pos <= 0xC)
    for (uint32_t k = 0; k < (pos - 0x6) / 2 + 1; ++k) b.F32(v.weights[k]);
  if (fvf & 0x10) b.U32(PackXmtNormal(v.normal[0], v.normal[1], v.normal[2]));
  if (fvf & 0x40) b.U32(v.diffuse);
  if (fvf & 0x80) b.U32(v.specular);
  uint32_t sets = (fvf >> 8) & 0xF;
  // The count field can ask for up to 15 sets but a vertex has four, so k & 3 wraps: set 4 repeats
  // set 0.
  for (uint32_t k = 0; k < sets; ++k) b.F32(v.tex[k & 3][0]).F32(v.tex[k & 3][1]);
  return b.bytes();
}

// ---------------------------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------------------------

namespace {

// The table at table_at must already be reserved with 4 bytes per name. Each slot gets the
// position its string is about to take, counted from the start of the builder. The strings end
// unaligned, so callers align before writing what follows.
void WriteNames(ByteBuilder& b, size_t table_at, const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    b.PatchU32(table_at + 4 * i, uint32_t(b.size()));
    b.Str(names[i]).U8(0);
  }
}

// One object, laid out from its header; offsets from the object start.
std::vector<uint8_t> BuildObject(const XmtObject& o, std::vector<uint32_t>* arrays,
                                 std::vector<uint32_t>* idx, std::vector<uint32_t>* vtx) {
  ByteBuilder b;
  // Room for 13 words: nine array offsets and four counts. They are patched at the end, once the
  // arrays have been placed.
  b.Zeros(52);
  std::vector<uint32_t> at(9);
  at[0] = uint32_t(b.size());
  for (const XmtCullNode& n : o.nodes) {
    // A node record is 14 words (56 bytes), and the order of these calls is the file's field
    // order.
    b.U32(n.flags).F32(n.center[0]).F32(n.center[1]).F32(n.center[2]).F32(n.radius);
    b.I32(n.offset_lod).U32(n.tweening_factor).I32(n.index_matrix).I32(n.index_child);
    b.I32(n.index_sibling);
    for (int k = 0; k < 4; ++k) b.I32(n.index_model[k]);
  }
  at[1] = uint32_t(b.size());
  // A matrix always takes 64 bytes: a short one is filled up with zeros and values past the
  // sixteenth are dropped, so later records keep their places.
  for (const auto& m : o.matrices)
    for (int k = 0; k < 16; ++k) b.F32(k < int(m.size()) ? m[k] : 0.f);
  at[2] = uint32_t(b.size());
  for (const XmtModelHead& m : o.models) b.I32(m.index_vtx_groups).I32(m.numof_vtx_groups);
  at[3] = uint32_t(b.size());
  for (const XmtVtxGroup& g : o.vtx_groups)
    b.I32(g.index_vtxfmt)
        .U32(g.index_mat_groups[0])
        .U32(g.index_mat_groups[1])
        .I32(g.numof_mat_groups[0])
        .I32(g.numof_mat_groups[1]);
  at[4] = uint32_t(b.size());
  for (const XmtMatGroup& g : o.mat_groups)
    b.U32(g.base_index)
        .I32(g.index_material)
        .I32(g.index_primitives)
        .I32(g.numof_primitives)
        .F32(g.center[0])
        .F32(g.center[1])
        .F32(g.center[2])
        .F32(g.radius);
  at[5] = uint32_t(b.size());
  for (const XmtPrimitive& p : o.primitives)
    b.U32(p.primitive_type).U32(p.start_index).U32(p.primitive_count).U32(p.polygon_count);
  at[6] = uint32_t(b.size());
  // Format records hold offsets of index and vertex data that comes after the last array. Their 44
  // bytes are reserved now, and their positions kept in fmtAt for patching.
  std::vector<size_t> fmtAt;
  for (size_t f = 0; f < o.formats.size(); ++f) {
    fmtAt.push_back(b.size());
    b.Zeros(44);
  }
  at[7] = uint32_t(b.size());
  // 8 bytes plus four texture slots of 20, so 88 bytes per material. Unused slots are written too,
  // with index -1 by default.
  for (const XmtMaterial& m : o.materials) {
    b.I32(m.index_color).U32(m.attrib);
    for (const XmtMatTex& t : m.tex)
      b.U32(t.attrib).U32(t.blendcolor).F32(t.mipmap_bias).F32(t.bump_depth).I32(t.index);
  }
  at[8] = uint32_t(b.size());
  for (const XmtColor& c : o.colors) {
    for (float v : c.diffuse) b.F32(v);
    for (float v : c.ambient) b.F32(v);
    for (float v : c.specular) b.F32(v);
    for (float v : c.emissive) b.F32(v);
    b.F32(c.power).F32(c.intensity);
  }
  for (size_t f = 0; f < o.formats.size(); ++f) {
    const XmtVertexFormat& v = o.formats[f];
    // The previous format's data may end off a 4-byte boundary, for example after an odd number of
    // 16-bit indices.
    b.Align(4);
    uint32_t io = uint32_t(b.size());
    for (uint16_t i : v.indices) b.U16(i);
    uint32_t layout = XmtVertexSize(v.fvf, v.shader_type);
    // A nonzero vertex_format_size replaces the real layout size, which lets a test store a stride
    // that disagrees with fvf.
    uint32_t vsize = v.vertex_format_size ? v.vertex_format_size : layout;
    // Slots for streams the format lacks keep offset 0.
    uint32_t so[4] = {0, 0, 0, 0};
    uint32_t vbs = 0;
    for (size_t s = 0; s < v.streams.size() && s < 4; ++s) {
      b.Align(4);
      so[s] = uint32_t(b.size());
      for (const XmtVertex& x : v.streams[s]) {
        std::vector<uint8_t> e = EncodeXmtVertex(x, v.fvf, v.shader_type);
        // Pads the encoded vertex with zeros or cuts it to the stride, so vertex i starts at i *
        // vsize in its stream.
        e.resize(vsize, 0);
        b.Bytes(e);
      }
      // The record has one size for its streams, and the last one written sets it. Streams must
      // therefore have equal lengths.
      vbs = uint32_t(v.streams[s].size() * vsize);
    }
    size_t r = fmtAt[f];
    b.PatchU32(r + 0, uint32_t(v.streams.size()));
    b.PatchU32(r + 4, io);
    for (int s = 0; s < 4; ++s) b.PatchU32(r + 8 + 4 * s, so[s]);
    // Sizes are in bytes, not elements: the sample's 10 indices are stored as 20.
    b.PatchU32(r + 24, uint32_t(v.indices.size() * 2));
    b.PatchU32(r + 28, vbs);
    b.PatchU32(r + 32, v.fvf);
    b.PatchU32(r + 36, vsize);
    b.PatchU32(r + 40, v.shader_type);
    if (idx) idx->push_back(io);
    if (vtx) vtx->push_back(so[0]);
  }
  // Words 0 to 8 are the array offsets in the order of `at`. The counts that follow cover formats,
  // material groups, materials and colours; nodes, matrices, models, vertex groups and primitives
  // have no stored count.
  for (int k = 0; k < 9; ++k) b.PatchU32(4 * k, at[k]);
  b.PatchU32(36, uint32_t(o.formats.size()));
  b.PatchU32(40, uint32_t(o.mat_groups.size()));
  b.PatchU32(44, uint32_t(o.materials.size()));
  b.PatchU32(48, uint32_t(o.colors.size()));
  b.Align(16);
  if (arrays) *arrays = at;
  return b.bytes();
}

}  // namespace

// Lays out a 16-byte head, the object table, the name table, the name strings, then the objects.
// Offsets inside an object count from its own start, so BuildObject can work without knowing where
// the object will land; the tables here count from the block start. For the sample set the tables
// lie at 16 and 24 and the strings end at 56, so object 0 starts at 64.
std::vector<uint8_t> BuildXmtModelBlock(const XmtModelSet& set, XmtModelLayout* layout) {
  XmtModelLayout lay;
  ByteBuilder b;
  uint32_t n = uint32_t(set.objects.size());
  b.U32(0).U32(n).U32(0).U32(0);
  lay.table_offset = uint32_t(b.size());
  b.PatchU32(8, lay.table_offset);
  b.Zeros(4 * n);
  size_t names = b.size();
  b.PatchU32(12, uint32_t(names));
  b.Zeros(4 * n);
  std::vector<std::string> nm;
  for (const XmtObject& o : set.objects) nm.push_back(o.name);
  WriteNames(b, names, nm);
  for (uint32_t i = 0; i < n; ++i) {
    b.Align(16);
    uint32_t off = uint32_t(b.size());
    // Must follow the Align above, or the table would point into the padding before the object.
    b.PatchU32(lay.table_offset + 4 * i, off);
    lay.object_offsets.push_back(off);
    std::vector<uint32_t> arrays, idx, vtx;
    b.Bytes(BuildObject(set.objects[i], &arrays, &idx, &vtx));
    lay.arrays.push_back(arrays);
    lay.index_offsets.push_back(idx);
    lay.vertex_offsets.push_back(vtx);
  }
  if (layout) *layout = lay;
  return b.bytes();
}

// Built like the model block, but with a five-word head, so the table starts at 20, and with one
// bundle holding the textures in place of separate objects.
std::vector<uint8_t> BuildXmtTextureBlock(const XmtModelSet& set, XmtTextureLayout* layout) {
  XmtTextureLayout lay;
  uint32_t n = uint32_t(set.textures.size());
  ByteBuilder b;
  b.U32(0).U32(n).U32(0).U32(0).U32(0);
  lay.table_offset = uint32_t(b.size());
  b.PatchU32(12, lay.table_offset);
  b.Zeros(4 * n);
  size_t names = b.size();
  b.PatchU32(16, uint32_t(names));
  b.Zeros(4 * n);
  std::vector<std::string> nm;
  // Textures beyond the given names get "tex" and their index, so the name table has an entry for
  // each texture.
  for (uint32_t i = 0; i < n; ++i)
    nm.push_back(i < set.texture_names.size() ? set.texture_names[i] : "tex" + std::to_string(i));
  WriteNames(b, names, nm);
  b.Align(16);
  lay.bundle_offset = uint32_t(b.size());
  b.PatchU32(8, lay.bundle_offset);
  lay.bundle = BuildXprBundle(set.textures);
  // header_offsets count from the bundle start, while the table counts from the end of the
  // bundle's 12-byte head. The first texture's entry is thus 12 - 12 = 0 and the second's 32 - 12
  // = 20.
  for (uint32_t i = 0; i < n; ++i)
    b.PatchU32(lay.table_offset + 4 * i, lay.bundle.header_offsets[i] - 12);
  b.Bytes(lay.bundle.bytes);
  if (layout) *layout = lay;
  return b.bytes();
}

std::vector<uint8_t> BuildXmtFileFromBlocks(const std::vector<uint8_t>& model_block,
                                            const std::vector<uint8_t>& texture_block,
                                            uint32_t objnum, uint32_t texnum) {
  // Both members are compressed before the head is written, because the texture offset depends on
  // the compressed size of the model member. objnum and texnum are stored as given and not
  // compared with the blocks.
  std::vector<uint8_t> mdl = SizedGzip(model_block);
  std::vector<uint8_t> tex = SizedGzip(texture_block);
  ByteBuilder b;
  b.U32(0).U32(objnum).U32(texnum).U32(20).U32(uint32_t(20 + mdl.size()));
  b.Bytes(mdl).Bytes(tex);
  return b.bytes();
}

std::vector<uint8_t> BuildXmtFile(const XmtModelSet& set) {
  return BuildXmtFileFromBlocks(BuildXmtModelBlock(set), BuildXmtTextureBlock(set),
                                uint32_t(set.objects.size()), uint32_t(set.textures.size()));
}

// ---------------------------------------------------------------------------------------------
// Sample set
// ---------------------------------------------------------------------------------------------

namespace {

// Row-major with the offset in the last row, elements 12 to 14.
std::vector<float> Translation(float x, float y, float z) {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

XmtVertex Vtx(float x, float y, float z, uint32_t argb, float u, float v) {
  XmtVertex r;
  r.pos[0] = x;
  r.pos[1] = y;
  r.pos[2] = z;
  // A unit vector (0.36 + 0.2304 + 0.4096 = 1) whose components differ in size and sign, so
  // swapped axes or a lost sign change the packed word. It packs as 614, -491 and 327.
  r.normal[0] = 0.6f;
  r.normal[1] = -0.48f;
  r.normal[2] = 0.64f;
  r.diffuse = argb;
  r.tex[0][0] = u;
  r.tex[0][1] = v;
  return r;
}

}  // namespace

// Records refer to each other by position in their vectors, so inserting or reordering an entry
// means updating the indices that point at it.
XmtModelSet SampleXmtModelSet(int textures) {
  XmtModelSet set;

  XmtObject a;
  a.name = "SAMPLE_BOX";
  XmtCullNode root;
  root.flags = 1 | 2;
  root.radius = 4;
  // The root links to node 1, and node 1 to node 2 as its sibling; that is how the root gets two
  // children.
  root.index_child = 1;
  XmtCullNode c1;
  c1.flags = 1 | 16;
  c1.center[0] = -1;
  c1.radius = 2;
  c1.offset_lod = 3;
  c1.index_matrix = 0;
  c1.index_sibling = 2;
  c1.index_model[0] = 0;
  c1.index_model[1] = 1;
  XmtCullNode c2;
  c2.flags = 2 | 2048;
  c2.center[0] = 1;
  c2.radius = 2;
  c2.index_matrix = 1;
  c2.index_model[0] = 1;
  a.nodes = {root, c1, c2};
  a.matrices = {Translation(-1, 0, 0), Translation(1, 0.5f, 0)};
  // Pairs of first vertex group and count: model 0 draws g0, model 1 draws g1.
  a.models = {{0, 1}, {1, 1}};
  XmtVtxGroup g0;
  g0.index_mat_groups[0] = 0;
  g0.numof_mat_groups[0] = 1;
  g0.index_mat_groups[1] = 1;
  g0.numof_mat_groups[1] = 1;
  XmtVtxGroup g1;
  g1.index_mat_groups[0] = 0;
  g1.numof_mat_groups[0] = 1;
  a.vtx_groups = {g0, g1};
  XmtMatGroup m0;
  m0.index_material = 0;
  m0.index_primitives = 0;
  XmtMatGroup m1;
  // The strip's indices run from 0 to 3 again; base 4 makes them stand for vertices 4 to 7, the
  // second quad.
  m1.base_index = 4;
  m1.index_material = 1;
  m1.index_primitives = 1;
  m1.center[1] = 0.25f;
  a.mat_groups = {m0, m1};
  XmtPrimitive p0;
  p0.primitive_type = 5;
  p0.start_index = 0;
  p0.primitive_count = 2;
  p0.polygon_count = 2;
  XmtPrimitive p1;
  p1.primitive_type = 6;
  // The list before it uses 2 * 3 = 6 indices, so the strip starts at 6 and takes 2 + 2 = 4, which
  // ends exactly at the tenth.
  p1.start_index = 6;
  p1.primitive_count = 2;
  p1.polygon_count = 2;
  a.primitives = {p0, p1};
  XmtVertexFormat f;
  f.fvf = 0x152;
  f.streams = {{Vtx(-1, -1, 0, 0xFF102030, 0, 0), Vtx(1, -1, 0, 0x80405060, 1, 0),
                Vtx(1, 1, 0, 0xFFFFFFFF, 1, 1), Vtx(-1, 1, 0, 0x00000000, 0, 1),
                Vtx(-1, -1, 1, 0xFF0000FF, 0, 0), Vtx(1, -1, 1, 0xFF00FF00, 1, 0),
                Vtx(-1, 1, 1, 0xFFFF0000, 0, 1), Vtx(1, 1, 1, 0xFF808080, 1, 1)}};
  f.indices = {0, 1, 2, 0, 2, 3, 0, 1, 2, 3};
  a.formats = {f};
  XmtMaterial mat0;
  mat0.index_color = 0;
  mat0.attrib = PackMatAttrib(1 | 2, 4, 5, 0, 0, 3, 1);
  mat0.tex[0].attrib = PackTexAttrib(0, 1, 1, 2, 2, 0, 0, 0);
  // -1 means no texture, so the index stays inside the set when fewer textures are asked for.
  mat0.tex[0].index = textures > 0 ? 0 : -1;
  mat0.tex[0].mipmap_bias = -0.5f;
  XmtMaterial mat1;
  mat1.index_color = 1;
  mat1.attrib = PackMatAttrib(16, 4, 5, 1, 0, 0, 0);
  mat1.tex[0].attrib = PackTexAttrib(4, 3, 3, 1, 0, 9, 2, 1);
  mat1.tex[0].index = textures > 1 ? 1 : -1;
  mat1.tex[0].blendcolor = 0x80FF8040;
  mat1.tex[1].bump_depth = 0.25f;
  a.materials = {mat0, mat1};
  XmtColor col0;
  XmtColor col1;
  col1.diffuse[3] = 0.5f;
  col1.power = 12;
  col1.intensity = 1.5f;
  a.colors = {col0, col1};
  set.objects.push_back(a);

  XmtObject b;
  b.name = "SAMPLE_MORPH";
  XmtCullNode r;
  r.flags = 1 | 32;
  r.tweening_factor = 7;
  r.index_model[0] = r.index_model[1] = r.index_model[2] = r.index_model[3] = 0;
  b.nodes = {r};
  b.models = {{0, 1}};
  XmtVtxGroup vg;
  vg.numof_mat_groups[0] = 1;
  b.vtx_groups = {vg};
  b.mat_groups = {XmtMatGroup{}};
  XmtPrimitive strip;
  strip.primitive_type = 6;
  strip.primitive_count = 2;
  b.primitives = {strip};
  XmtVertexFormat mf;
  mf.fvf = 0x252;  // xyz, normal, diffuse, two texture sets
  mf.shader_type = 2;
  std::vector<XmtVertex> s0 = {Vtx(0, 0, 0, 0xFF000000, 0, 0), Vtx(1, 0, 0, 0xFF0000FF, 1, 0),
                               Vtx(0, 1, 0, 0xFF00FF00, 0, 1), Vtx(1, 1, 0, 0xFFFF0000, 1, 1)};
  // Copying keeps the two streams equal in length, as the shared buffer size needs. The changed z
  // and second texture set tell them apart.
  std::vector<XmtVertex> s1 = s0;
  for (XmtVertex& v : s1) {
    v.pos[2] = 2;
    v.tex[1][0] = 0.5f;
  }
  mf.streams = {s0, s1};
  mf.indices = {0, 1, 2, 3};
  b.formats = {mf};
  b.materials = {XmtMaterial{}};
  b.colors = {XmtColor{}};
  set.objects.push_back(b);

  static const uint32_t kCodes[] = {6, 12, 2, 15, 4, 7, 14, 5};
  for (int i = 0; i < textures; ++i) {
    uint32_t code = kCodes[i % 8];
    // Widths alternate between 8 and 16 at height 8, with two levels. The index is the seed, so
    // textures that share a code after eight still get their own seed.
    set.textures.push_back(MakeTextureDesc(code, 3 + (i % 2), 3, 2, false, uint32_t(i)));
    set.texture_names.push_back("TEX_" + std::to_string(i));
  }
  return set;
}

namespace {
// A float's bits: the file's floats may be any bits, which a conversion could not hold.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
}  // namespace

// The block must be mounted already, since the offset_ fields are used as pointers here. The
// returned sum makes the reads count, so the compiler cannot drop them.
uint64_t TouchMountedModelBlock(uint8_t* block) {
  uint64_t sum = 0;
  const TAG_XMDLHEAD* head = reinterpret_cast<const TAG_XMDLHEAD*>(block);
  for (uint32_t i = 0; i < head->mdlnum; ++i) {
    const ObjectHeader* h = xmtGetObject(block, i);
    const int32_t nn = xmtNumCullNodes(h);
    for (int32_t m = 0; m < xmtNumMatrices(h); ++m) sum += Bits(h->offset_matrices[m].m[3][3]);
    for (int32_t m = 0; m < h->numof_materials; ++m)
      sum += Bits(h->offset_mat_colors[h->offset_materials[m].index_color].power);
    // An explicit stack replaces recursion. The child is pushed last and so visited first; the
    // sample's box goes 0, 1, 2. Visited nodes are not marked, so the links must form a tree.
    std::vector<int32_t> stack{0};
    while (!stack.empty() && nn > 0) {
      const CullingNode& n = h->offset_cull_nodes[stack.back()];
      stack.pop_back();
      if (n.index_sibling >= 0) stack.push_back(n.index_sibling);
      if (n.index_child >= 0) stack.push_back(n.index_child);
      for (int l = 0; l < 4; ++l) {
        if (n.index_model[l] < 0) continue;
        const ModelHeader& mh = h->offset_models[n.index_model[l]];
        for (int32_t g = 0; g < mh.numof_vtx_groups; ++g) {
          const VtxGroupInfo& vg = h->offset_vtx_groups[mh.index_vtx_groups + g];
          const VtxFormatList& f = h->offset_vtx_formats[vg.index_vtxfmt];
          for (int s = 0; s < f.numof_stream; ++s)
            for (uint32_t b = 0; b < f.vertex_buffer_size; ++b) sum += f.offset_vertices[s][b];
          for (int p = 0; p < 2; ++p)
            for (int32_t k = 0; k < vg.numof_mat_groups[p]; ++k) {
              const MatGroupInfo& mg = h->offset_mat_groups[vg.index_mat_groups[p] + k];
              sum += uint64_t(h->offset_materials[mg.index_material].attrib.word);
              const PrimitiveList& pl = h->offset_primitives[mg.index_primitives];
              uint64_t count = xmtIndexCount(pl.primitive_type, pl.primitive_count);
              // x is 64 bits wide, so start_index + x cannot wrap round to a low index and hide a
              // range that runs past the data.
              for (uint64_t x = 0; x < count; ++x) sum += f.offset_indices[pl.start_index + x];
            }
        }
      }
    }
  }
  return sum;
}

}  // namespace testsupport
