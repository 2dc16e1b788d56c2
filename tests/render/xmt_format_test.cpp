// Model-set files: a written set reads back field for field; broken sets fail with a message that
// names the file and never read outside their blocks.
#include "render/xmt_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/gz.h"
#include "testsupport/byte_builder.h"
#include "testsupport/xmt_writer.h"

using namespace testsupport;

namespace {

// A size of 0 or less gives an empty buffer, because casting a negative int32_t to size_t would
// ask for a huge allocation. The helper returns a value, so it can use only EXPECT checks: a
// failed unpack is recorded and the caller still gets the buffer.
std::vector<uint8_t> Unpack(const uint8_t* p, size_t n) {
  int32_t size = CalcUngzFileSize(p, n);
  EXPECT_GT(size, 0);
  std::vector<uint8_t> out(size_t(size > 0 ? size : 0));
  // On the way in this holds the room in the buffer. After the call it must still hold the same
  // number, so data that unpacks short of its stated size fails.
  uint32_t got = uint32_t(out.size());
  EXPECT_EQ(DecodeGzipData(out.data(), &got, p, uint32_t(n)), 0);
  EXPECT_EQ(got, out.size());
  return out;
}

// memcpy reads the word at any alignment, in the host's byte order. There is no bounds check: at +
// 4 must not exceed the block's size.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Overwrites four bytes in place and never grows the block, so at + 4 must lie within it. Negative
// values go in as their 32-bit pattern, -1 as 0xFFFFFFFF.
void Put(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Both pointers must have n floats behind them. Callers also pass the address of a struct's x
// member, which counts on y and z following it without a gap.
void ExpectVec(const float* got, const float* want, int n) {
  for (int i = 0; i < n; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << "element " << i;
}

}  // namespace


// The order of steps matters: check the head, unpack by its offsets, compare with freshly built
// blocks, and only then mount and read through the mounted structures.
TEST(XmtFormat, WrittenSetReadsBackFieldForField) {
  XmtModelSet set = SampleXmtModelSet(4);
  std::vector<uint8_t> file = BuildXmtFile(set);

  TAG_XMTHEAD head;
  std::memcpy(&head, file.data(), sizeof head);
  // An ASSERT, since the offsets in the head are used next to slice the file; a bad one would send
  // the unpacking out of the buffer.
  ASSERT_EQ(xmtCheckHead(&head, file.size(), "data/test_xmt.gz"), 1);
  EXPECT_EQ(head.objnum, 2u);
  EXPECT_EQ(head.texnum, 4u);
  // Five words of 4 bytes make up the head, so the model data starts right behind it at byte 20.
  EXPECT_EQ(head.mdldata, 20u);

  // The blocks read at their file offsets equal the blocks as built.
  std::vector<uint8_t> mdl = Unpack(file.data() + head.mdldata, head.texdata - head.mdldata);
  // The model part ends where the texture part starts, and the texture part runs to the end of the
  // file, so both packed lengths come from the two offsets.
  std::vector<uint8_t> tex = Unpack(file.data() + head.texdata, file.size() - head.texdata);
  // Compared before mounting, because the mounts take the blocks by writable pointer and the bytes
  // need not stay as built afterwards.
  EXPECT_EQ(mdl, BuildXmtModelBlock(set));
  EXPECT_EQ(tex, BuildXmtTextureBlock(set));

  ASSERT_EQ(xmtMountModelBlock(mdl.data(), mdl.size(), "data/test_xmt.gz"), 1);
  const TAG_XMDLHEAD* mh = reinterpret_cast<const TAG_XMDLHEAD*>(mdl.data());
  ASSERT_EQ(mh->mdlnum, 2u);
  // Two objects have the indices 0 and 1. The count itself, 2, gives null and not a pointer past
  // the table.
  EXPECT_EQ(xmtGetObject(mdl.data(), 2), nullptr);

  for (uint32_t oi = 0; oi < 2; ++oi) {
    SCOPED_TRACE("object " + std::to_string(oi));
    const XmtObject& o = set.objects[oi];
    const ObjectHeader* h = xmtGetObject(mdl.data(), oi);
    ASSERT_NE(h, nullptr);
    // These are ASSERTs because the loops below run to the source set's sizes and index the
    // mounted arrays with them; a shorter mounted array would be overrun.
    ASSERT_EQ(xmtNumCullNodes(h), int32_t(o.nodes.size()));
    ASSERT_EQ(xmtNumMatrices(h), int32_t(o.matrices.size()));
    ASSERT_EQ(h->numof_vtx_formats, int32_t(o.formats.size()));
    ASSERT_EQ(h->numof_mat_groups, int32_t(o.mat_groups.size()));
    ASSERT_EQ(h->numof_materials, int32_t(o.materials.size()));
    ASSERT_EQ(h->numof_mat_colors, int32_t(o.colors.size()));

    for (size_t k = 0; k < o.nodes.size(); ++k) {
      const CullingNode& n = h->offset_cull_nodes[k];
      const XmtCullNode& w = o.nodes[k];
      EXPECT_EQ(n.flags, w.flags);
      ExpectVec(&n.center.x, w.center, 3);
      EXPECT_FLOAT_EQ(n.radius, w.radius);
      EXPECT_EQ(n.offset_lod, w.offset_lod);
      EXPECT_EQ(n.tweening_factor, w.tweening_factor);
      EXPECT_EQ(n.index_matrix, w.index_matrix);
      EXPECT_EQ(n.index_child, w.index_child);
      EXPECT_EQ(n.index_sibling, w.index_sibling);
      for (int l = 0; l < 4; ++l) EXPECT_EQ(n.index_model[l], w.index_model[l]);
    }
    for (size_t k = 0; k < o.matrices.size(); ++k)
      ExpectVec(&h->offset_matrices[k].m[0][0], o.matrices[k].data(), 16);
    // Models, vertex groups and primitives have no count compared above, so their loops rest on
    // the sizes in the source set alone.
    for (size_t k = 0; k < o.models.size(); ++k) {
      EXPECT_EQ(h->offset_models[k].index_vtx_groups, o.models[k].index_vtx_groups);
      EXPECT_EQ(h->offset_models[k].numof_vtx_groups, o.models[k].numof_vtx_groups);
    }
    for (size_t k = 0; k < o.vtx_groups.size(); ++k) {
      const VtxGroupInfo& g = h->offset_vtx_groups[k];
      EXPECT_EQ(g.index_vtxfmt, o.vtx_groups[k].index_vtxfmt);
      // Entry 0 belongs to the opaque pass. A group drawn only there has a count of 0 in entry 1.
      for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(g.index_mat_groups[p], o.vtx_groups[k].index_mat_groups[p]);
        EXPECT_EQ(g.numof_mat_groups[p], o.vtx_groups[k].numof_mat_groups[p]);
      }
    }
    for (size_t k = 0; k < o.mat_groups.size(); ++k) {
      const MatGroupInfo& g = h->offset_mat_groups[k];
      const XmtMatGroup& w = o.mat_groups[k];
      EXPECT_EQ(g.base_index, w.base_index);
      EXPECT_EQ(g.index_material, w.index_material);
      EXPECT_EQ(g.index_primitives, w.index_primitives);
      EXPECT_EQ(g.numof_primitives, w.numof_primitives);
      ExpectVec(&g.center.x, w.center, 3);
      EXPECT_FLOAT_EQ(g.radius, w.radius);
    }
    for (size_t k = 0; k < o.primitives.size(); ++k) {
      const PrimitiveList& p = h->offset_primitives[k];
      EXPECT_EQ(p.primitive_type, o.primitives[k].primitive_type);
      EXPECT_EQ(p.start_index, o.primitives[k].start_index);
      EXPECT_EQ(p.primitive_count, o.primitives[k].primitive_count);
      EXPECT_EQ(p.polygon_count, o.primitives[k].polygon_count);
    }
    for (size_t k = 0; k < o.materials.size(); ++k) {
      const MaterialList& m = h->offset_materials[k];
      const XmtMaterial& w = o.materials[k];
      EXPECT_EQ(m.index_color, w.index_color);
      EXPECT_EQ(m.attrib.word, w.attrib);
      for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(m.texture[s].attrib.word, w.tex[s].attrib);
        EXPECT_EQ(m.texture[s].blendcolor, w.tex[s].blendcolor);
        EXPECT_FLOAT_EQ(m.texture[s].mipmap_bias, w.tex[s].mipmap_bias);
        EXPECT_FLOAT_EQ(m.texture[s].bump_depth, w.tex[s].bump_depth);
        EXPECT_EQ(m.texture[s].index, w.tex[s].index);
      }
    }
    for (size_t k = 0; k < o.colors.size(); ++k) {
      const MaterialColor& c = h->offset_mat_colors[k];
      const XmtColor& w = o.colors[k];
      ExpectVec(c.diffuse, w.diffuse, 4);
      ExpectVec(c.ambient, w.ambient, 4);
      ExpectVec(c.specular, w.specular, 4);
      ExpectVec(c.emissive, w.emissive, 4);
      EXPECT_FLOAT_EQ(c.power, w.power);
      EXPECT_FLOAT_EQ(c.intensity, w.intensity);
    }
    for (size_t k = 0; k < o.formats.size(); ++k) {
      const VtxFormatList& f = h->offset_vtx_formats[k];
      const XmtVertexFormat& w = o.formats[k];
      EXPECT_EQ(f.numof_stream, int32_t(w.streams.size()));
      // The size is in bytes and an index takes 2 of them, so 12 indices give 24.
      EXPECT_EQ(f.index_buffer_size, w.indices.size() * 2);
      EXPECT_EQ(f.vertex_format, w.fvf);
      EXPECT_EQ(f.vertex_shader_type, w.shader_type);
      EXPECT_EQ(f.vertex_format_size, xmtFileVertexSize(w.fvf, w.shader_type));
      // The buffer size covers a single stream, and one vertex size serves all streams of the
      // format: 8 vertices of 28 bytes give 224, whether there is one stream or two.
      EXPECT_EQ(f.vertex_buffer_size, w.streams[0].size() * f.vertex_format_size);
      for (size_t i = 0; i < w.indices.size(); ++i) EXPECT_EQ(f.offset_indices[i], w.indices[i]);
      // Unused stream slots must be null. With two streams, slots 0 and 1 are set and slots 2 and
      // 3 are null.
      for (int s = 0; s < 4; ++s) EXPECT_EQ(f.offset_vertices[s].IsNull(), s >= f.numof_stream);
      // Every vertex element in declaration order: position, packed normal, B,G,R,A colour, sets.
      for (int s = 0; s < f.numof_stream; ++s)
        for (size_t v = 0; v < w.streams[s].size(); ++v) {
          // The fixed offsets 0, 12, 16 and 20 below fit a vertex of position (12 bytes), packed
          // normal (4), colour (4) and texture set (8). A sample format that lacks or adds a part
          // would shift the later ones, and these offsets would have to follow.
          const uint8_t* p = f.offset_vertices[s].Get() + v * f.vertex_format_size;
          const XmtVertex& x = w.streams[s][v];
          float pos[3];
          std::memcpy(pos, p, 12);
          ExpectVec(pos, x.pos, 3);
          uint32_t packed;
          std::memcpy(&packed, p + 12, 4);
          float n[3];
          xmtUnpackNormal(packed, n);
          // The z part has the fewest bits, with 511 as its largest value, so one step of 1/511
          // covers the rounding of all three components.
          for (int c = 0; c < 3; ++c) EXPECT_NEAR(n[c], x.normal[c], 1.0 / 511);
          // The colour word is 0xAARRGGBB and is stored low byte first, so 0x80102030 lies in the
          // file as 30 20 10 80.
          EXPECT_EQ(p[16], x.diffuse & 0xFF);          // blue
          EXPECT_EQ(p[17], (x.diffuse >> 8) & 0xFF);   // green
          EXPECT_EQ(p[18], (x.diffuse >> 16) & 0xFF);  // red
          EXPECT_EQ(p[19], x.diffuse >> 24);           // alpha
          float uv[2];
          std::memcpy(uv, p + 20, 8);
          ExpectVec(uv, x.tex[0], 2);
        }
    }
  }

  // Material bit fields sit where the format puts them.
  const MaterialList& m0 = xmtGetObject(mdl.data(), 0)->offset_materials[0];
  // The word comparison above would hold even if two bit fields were declared in the wrong order,
  // so known values are checked here field by field.
  EXPECT_EQ(m0.attrib.flags, 3u);
  EXPECT_EQ(m0.attrib.src_blend_factor, 4u);
  EXPECT_EQ(m0.attrib.dst_blend_factor, 5u);
  EXPECT_EQ(m0.attrib.zbias, 3u);
  EXPECT_EQ(m0.attrib.ftype, 1u);
  const MaterialList& m1 = xmtGetObject(mdl.data(), 0)->offset_materials[1];
  EXPECT_EQ(m1.attrib.blend_operation, 1u);
  EXPECT_EQ(m1.texture[0].attrib.flags, 4u);
  EXPECT_EQ(m1.texture[0].attrib.addr_u, 3u);
  EXPECT_EQ(m1.texture[0].attrib.filter, 1u);
  EXPECT_EQ(m1.texture[0].attrib.blend, 9u);
  EXPECT_EQ(m1.texture[0].attrib.alpha_blend, 2u);
  EXPECT_EQ(m1.texture[0].attrib.coord_index, 1u);

  // Texture block: headers through the table, the bundle at the tail.
  ASSERT_EQ(xmtMountTextureBlock(tex.data(), tex.size(), "data/test_xmt.gz"), 1);
  const TAG_XTEXHEAD* th = reinterpret_cast<const TAG_XTEXHEAD*>(tex.data());
  ASSERT_EQ(th->texnum, 4u);
  XPR_HEADER* xpr = xmtGetBundle(tex.data());
  ASSERT_NE(xpr, nullptr);
  EXPECT_EQ(xpr->dwMagic, kXprMagic);
  // The bundle has to end exactly where the block ends. CorruptTextureBlocksFailWithTheFileName
  // appends 16 bytes and expects a refusal for it.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(xpr) + xpr->dwTotalSize, tex.data() + tex.size());
  XmtTextureLayout lay;
  // Built a second time just to obtain the layout, and the returned bytes are dropped. The offsets
  // fit the mounted block because both builds use the same set.
  BuildXmtTextureBlock(set, &lay);
  for (uint32_t i = 0; i < 4; ++i) {
    D3DTexture* t = xmtGetTextureHeader(tex.data(), i);
    ASSERT_NE(t, nullptr);
    // Header offsets count from the start of the bundle, not from the start of the block.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(t) - reinterpret_cast<uint8_t*>(xpr),
              lay.bundle.header_offsets[i]);
    EXPECT_EQ(t->Format, XprFormatWord(set.textures[i]));
    // After the mount this is still an offset, counted from the end of the bundle's header part,
    // and not a pointer to pixels.
    EXPECT_EQ(t->Data, lay.bundle.data_offsets[i]);
    EXPECT_EQ(t->Lock, 0u);
  }
  EXPECT_EQ(xmtGetTextureHeader(tex.data(), 4), nullptr);
  EXPECT_EQ(xmtCheckTextureIndices(mdl.data(), 4, "data/test_xmt.gz"), 1);
}

// A mounted block must work after a plain copy, without a second mount, so its links cannot depend
// on its address. The original is overwritten before the copy is read: a link back to the old
// place would then lead to 0xEE bytes and not to stale data that still looks right.
TEST(XmtFormat, MountedBlockSurvivesAMove) {
  XmtModelSet set = SampleXmtModelSet(0);
  std::vector<uint8_t> a = BuildXmtModelBlock(set);
  ASSERT_EQ(xmtMountModelBlock(a.data(), a.size(), "moved"), 1);
  std::vector<uint8_t> b(a.size() + 64);
  // The copy starts at a multiple of 16, and the 64 extra bytes leave 16 unused behind it.
  std::memcpy(b.data() + 48, a.data(), a.size());
  std::fill(a.begin(), a.end(), 0xEE);
  // Reaching the second object goes through the object table as well as the object's own offsets,
  // so both kinds of link are tried in the copy.
  const ObjectHeader* h = xmtGetObject(b.data() + 48, 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->offset_cull_nodes[0].tweening_factor, 7u);
  EXPECT_EQ(h->offset_vtx_formats[0].numof_stream, 2);
}

TEST(XmtFormat, EdgeCasesOfTheLayout) {
  // No matrices: the matrix offset equals the model offset and nodes name no matrix.
  XmtModelSet set = SampleXmtModelSet(0);
  std::vector<uint8_t> b = BuildXmtModelBlock(set);
  ASSERT_EQ(xmtMountModelBlock(b.data(), b.size(), "f"), 1);
  const ObjectHeader* h1 = xmtGetObject(b.data(), 1);
  // Equal offsets leave no room for a matrix, so the count reads 0.
  EXPECT_EQ(xmtNumMatrices(h1), 0);
  EXPECT_EQ(h1->offset_matrices.Get(),
            reinterpret_cast<const _D3DMATRIX*>(h1->offset_models.Get()));

  // A node that draws nothing at any level still leads to its children; a group drawn only in
  // the opaque pass has {n, 0}.
  XmtModelSet s2 = SampleXmtModelSet(0);
  // The value -1 stands for no model at this level. A large positive index is a different matter
  // and is refused in the corrupt cases.
  s2.objects[0].nodes[0].index_model[0] = -1;
  s2.objects[0].vtx_groups[0].numof_mat_groups[1] = 0;
  std::vector<uint8_t> b2 = BuildXmtModelBlock(s2);
  EXPECT_EQ(xmtMountModelBlock(b2.data(), b2.size(), "f"), 1);

  // A set with no objects and a texture block with no textures are sound.
  XmtModelSet empty;
  std::vector<uint8_t> e = BuildXmtModelBlock(empty);
  EXPECT_EQ(xmtMountModelBlock(e.data(), e.size(), "f"), 1);
  // With a count of 0 even index 0 is out of range.
  EXPECT_EQ(xmtGetObject(e.data(), 0), nullptr);
  std::vector<uint8_t> et = BuildXmtTextureBlock(empty);
  EXPECT_EQ(xmtMountTextureBlock(et.data(), et.size(), "f"), 1);
  // Null is the normal answer for a sound block without textures, so code that uses the bundle has
  // to test for it before reading.
  EXPECT_EQ(xmtGetBundle(et.data()), nullptr);
}

// Offsets inside the sample's unpacked model block.
struct ModelAt {
  // BuildXmtModelBlock fills this. The methods below read it without checks, so the build has to
  // come first.
  XmtModelLayout lay;
  size_t Obj(int o) const { return lay.object_offsets[o]; }
  // Array offsets count from the object's start. By k the arrays are 0 nodes, 1 matrices, 2
  // models, 3 vertex groups, 4 material groups, 5 primitives, 6 vertex formats and 7 materials.
  size_t Arr(int o, int k) const { return lay.object_offsets[o] + lay.arrays[o][k]; }
  // The field argument is a byte offset within the 56-byte record. Node(0, 1, 28) is 56 + 28 = 84
  // bytes into object 0's nodes, where the second node keeps its matrix index. The record sizes in
  // these methods are written out by hand and must follow the file format.
  size_t Node(int o, int n, int field) const { return Arr(o, 0) + 56 * n + field; }
  size_t Model(int o, int m, int field) const { return Arr(o, 2) + 8 * m + field; }
  size_t VGroup(int o, int g, int field) const { return Arr(o, 3) + 20 * g + field; }
  size_t MGroup(int o, int g, int field) const { return Arr(o, 4) + 32 * g + field; }
  size_t Prim(int o, int p, int field) const { return Arr(o, 5) + 16 * p + field; }
  // Bytes 36 and 40 of the 44-byte record hold the vertex size and the layout type that the cases
  // patch.
  size_t Format(int o, int f, int field) const { return Arr(o, 6) + 44 * f + field; }
  size_t Material(int o, int m, int field) const { return Arr(o, 7) + 88 * m + field; }
  // Indices are 16 bits wide and their offset counts from the object's start. Index(0, 0, 7) lies
  // 14 bytes into the index data, at the eighth index.
  size_t Index(int o, int f, int i) const { return Obj(o) + lay.index_offsets[o][f] + 2 * i; }
};

// Each case damages one thing in a copy of a sound block, so a refusal can be put down to that
// thing.
TEST(XmtFormat, CorruptModelBlocksFailWithTheFileName) {
  XmtModelSet set = SampleXmtModelSet(0);
  ModelAt at;
  const std::vector<uint8_t> good = BuildXmtModelBlock(set, &at.lay);
  using Patch = std::function<void(std::vector<uint8_t>&)>;
  // A patch may overwrite words or shorten the vector. The mount then gets the patched size, not
  // the size as built.
  struct Case {
    const char* name;
    Patch patch;
  };
  // Large values try the sums as well as the comparisons: a first index of 0xFFFFFFFF plus a count
  // of 2 wraps to 1 in 32 bits and would pass a plain check of the end. Child 3 with nodes 0 to 2
  // catches a limit that is off by one. A link back to a node already reached would make a walk of
  // the tree repeat nodes or never finish.
  const Case cases[] = {
      {"object count past the end", [&](auto& b) { Put(b, 4, 100000); }},
      {"object table past the end", [&](auto& b) { Put(b, 8, uint32_t(b.size())); }},
      {"object offset past the end",
       [&](auto& b) { Put(b, at.lay.table_offset, uint32_t(b.size() - 8)); }},
      {"object offset misaligned", [&](auto& b) { Put(b, at.lay.table_offset, at.Obj(0) + 2); }},
      {"object offset zero", [&](auto& b) { Put(b, at.lay.table_offset + 4, 0); }},
      {"object inside another's header",
       [&](auto& b) { Put(b, at.lay.table_offset + 4, at.Obj(0) + 4); }},
      {"nodes after matrices", [&](auto& b) { Put(b, at.Obj(0) + 0, at.lay.arrays[0][2]); }},
      {"no nodes", [&](auto& b) { Put(b, at.Obj(0) + 0, at.lay.arrays[0][1]); }},
      {"array offset past the end", [&](auto& b) { Put(b, at.Obj(0) + 32, 0x7FFFFF00); }},
      {"negative material count", [&](auto& b) { Put(b, at.Obj(0) + 44, 0xFFFFFFFF); }},
      {"colour count past the end", [&](auto& b) { Put(b, at.Obj(0) + 48, 1000000); }},
      {"vertex format count past the end", [&](auto& b) { Put(b, at.Obj(1) + 36, 1000000); }},
      {"node matrix out of range", [&](auto& b) { Put(b, at.Node(0, 1, 28), 2); }},
      {"node matrix on an object without matrices", [&](auto& b) { Put(b, at.Node(1, 0, 28), 0); }},
      {"node child out of range", [&](auto& b) { Put(b, at.Node(0, 0, 32), 3); }},
      {"node sibling below -1", [&](auto& b) { Put(b, at.Node(0, 2, 36), uint32_t(-2)); }},
      {"culling nodes loop", [&](auto& b) { Put(b, at.Node(0, 2, 36), 1); }},
      {"node reached twice", [&](auto& b) { Put(b, at.Node(0, 2, 32), 1); }},
      {"model past the end", [&](auto& b) { Put(b, at.Node(0, 1, 40), 100000); }},
      {"vertex groups past the end", [&](auto& b) { Put(b, at.Model(0, 0, 4), 100000); }},
      {"negative vertex-group index", [&](auto& b) { Put(b, at.Model(0, 1, 0), uint32_t(-1)); }},
      {"vertex group format out of range", [&](auto& b) { Put(b, at.VGroup(0, 0, 0), 1); }},
      {"material groups past the count", [&](auto& b) { Put(b, at.VGroup(0, 0, 12), 3); }},
      {"material group index wraps", [&](auto& b) { Put(b, at.VGroup(0, 0, 8), 0xFFFFFFFF); }},
      {"material out of range", [&](auto& b) { Put(b, at.MGroup(0, 1, 4), 2); }},
      {"primitive list past the end", [&](auto& b) { Put(b, at.MGroup(0, 0, 8), 100000); }},
      {"primitive type 0", [&](auto& b) { Put(b, at.Prim(0, 0, 0), 0); }},
      {"primitive type 11", [&](auto& b) { Put(b, at.Prim(0, 1, 0), 11); }},
      {"primitives past the index data", [&](auto& b) { Put(b, at.Prim(0, 1, 8), 5); }},
      {"start index past the index data", [&](auto& b) { Put(b, at.Prim(0, 0, 4), 9); }},
      {"index past the vertices", [&](auto& b) { b[at.Index(0, 0, 7)] = 8; }},
      {"base index past the vertices", [&](auto& b) { Put(b, at.MGroup(0, 1, 0), 5); }},
      {"five streams", [&](auto& b) { Put(b, at.Format(1, 0, 0), 5); }},
      {"no stream", [&](auto& b) { Put(b, at.Format(0, 0, 0), 0); }},
      {"stream past the end", [&](auto& b) { Put(b, at.Format(1, 0, 12), 0x100000); }},
      {"vertices past the end", [&](auto& b) { Put(b, at.Format(1, 0, 28), 0x100000); }},
      {"index data past the end", [&](auto& b) { Put(b, at.Format(0, 0, 24), 0x100000); }},
      {"vertex smaller than its layout", [&](auto& b) { Put(b, at.Format(0, 0, 36), 20); }},
      {"zero bytes per vertex", [&](auto& b) { Put(b, at.Format(0, 0, 36), 0); }},
      {"bump layout larger than the vertex", [&](auto& b) { Put(b, at.Format(0, 0, 40), 1); }},
      {"material colour out of range", [&](auto& b) { Put(b, at.Material(0, 1, 0), 2); }},
      {"truncated block", [&](auto& b) { b.resize(b.size() / 2); }},
      {"shorter than its head", [&](auto& b) { b.resize(12); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = good;
    c.patch(b);
    // The refusal is printed on stdout. googletest allows one stdout capture at a time, so each
    // pass ends its own right after the mount.
    testing::internal::CaptureStdout();
    int r = xmtMountModelBlock(b.data(), b.size(), "data/broken_xmt.gz");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, 0);
    EXPECT_NE(out.find("data/broken_xmt.gz"), std::string::npos) << out;
  }
  // The unpatched block is sound.
  std::vector<uint8_t> b = good;
  // Were the sample itself refused, the cases above would pass without testing their patches.
  EXPECT_EQ(xmtMountModelBlock(b.data(), b.size(), "data/good_xmt.gz"), 1);
  EXPECT_GT(TouchMountedModelBlock(b.data()), 0u);
}

// A vertex format with no vertices still goes through the upload, which divides by its vertex
// size: a size of 0 is refused whatever the buffer holds.
TEST(XmtFormat, FormatWithoutVerticesAndZeroVertexSizeIsRefused) {
  XmtModelSet set = SampleXmtModelSet(0);
  XmtVertexFormat unused;
  // One stream that holds no vertices. The stream has to be there, since a format with no stream
  // is refused for that alone.
  unused.streams = {{}};
  // The sample's object 0 has one format, so the added one gets index 1, which is the one patched
  // below.
  set.objects[0].formats.push_back(unused);
  ModelAt at;
  std::vector<uint8_t> b = BuildXmtModelBlock(set, &at.lay);
  // Copied before the patch, so the control mount cannot change the bytes patched next. It shows
  // that an empty stream alone is no error.
  std::vector<uint8_t> sound = b;
  EXPECT_EQ(xmtMountModelBlock(sound.data(), sound.size(), "data/good_xmt.gz"), 1);
  Put(b, at.Format(0, 1, 36), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(xmtMountModelBlock(b.data(), b.size(), "data/zero_xmt.gz"), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("data/zero_xmt.gz"), std::string::npos) << out;
  // Matching the reason as well as the file name makes sure that the vertex size was refused, and
  // not something else about the added format.
  EXPECT_NE(out.find("0 bytes per vertex"), std::string::npos) << out;
}

// Two sweeps: cut the block at each length, then replace each word in turn with each listed value.
// Outside the cuts that must fail, either verdict will do, but an accepted block must stand being
// read by TouchMountedModelBlock.
TEST(XmtFormat, EveryTruncationAndScrambledWordIsRefusedOrHarmless) {
  XmtModelSet set = SampleXmtModelSet(0);
  XmtModelLayout lay;
  const std::vector<uint8_t> good = BuildXmtModelBlock(set, &lay);
  // The last object's last vertex ends the data; only alignment padding may be cut.
  size_t lastByte = good.size();
  while (lastByte > 0 && good[lastByte - 1] == 0) --lastByte;
  // One capture spans both sweeps, as refusals print messages whose text is not checked here.
  testing::internal::CaptureStdout();
  for (size_t n = 0; n < good.size(); ++n) {
    // At n = 0 the vector is empty, its data pointer may be null, and the mount gets a size of 0.
    std::vector<uint8_t> b(good.begin(), good.begin() + n);
    int r = xmtMountModelBlock(b.data(), b.size(), "cut");
    // If the last non-zero byte ends at 1000, cuts at 0 to 983 must fail. From 984 on either
    // result is accepted.
    if (n + 16 < lastByte) {
      EXPECT_EQ(r, 0) << "cut at " << n;
    }
    // Only an accepted block is read, because the links of a refused one carry no promise.
    if (r) TouchMountedModelBlock(b.data());
  }
  // Any single word replaced by an odd value either fails or mounts something the checks passed.
  static const uint32_t kValues[] = {0, 1, 3, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 56, 4096};
  // The bound w + 4 <= size keeps Put inside the block. Each try starts from a fresh copy, so
  // changes never add up.
  for (size_t w = 0; w + 4 <= good.size(); w += 4)
    for (uint32_t v : kValues) {
      std::vector<uint8_t> b = good;
      Put(b, w, v);
      // No verdict is expected, because a value may be harmless where it lands, for example when
      // the word already held it.
      if (xmtMountModelBlock(b.data(), b.size(), "scrambled")) TouchMountedModelBlock(b.data());
    }
  // Ends the capture and drops its text; left open, it would swallow later output and block the
  // next test's capture.
  testing::internal::GetCapturedStdout();
}

// The scheme of the corrupt model cases, applied to the nested parts of a texture block: its head
// and table, the bundle's header, and the texture headers inside the bundle.
TEST(XmtFormat, CorruptTextureBlocksFailWithTheFileName) {
  XmtModelSet set = SampleXmtModelSet(3);
  XmtTextureLayout lay;
  const std::vector<uint8_t> good = BuildXmtTextureBlock(set, &lay);
  const size_t bundle = lay.bundle_offset;
  // Turns a texture index and a byte offset into a place in the block. With a bundle at 32 and a
  // header at 12 within it, field 4 lies at 48.
  auto hdr = [&](int i, int field) { return bundle + lay.bundle.header_offsets[i] + field; };
  using Patch = std::function<void(std::vector<uint8_t>&)>;
  struct Case {
    const char* name;
    Patch patch;
  };
  // Format words are changed with OR, so their other bits keep their value. A total size raised by
  // 1 points past the block, while 16 appended bytes leave the total short of the end; both break
  // the rule that bundle and block end together.
  const Case cases[] = {
      {"shorter than its head", [&](auto& b) { b.resize(16); }},
      {"bundle without magic", [&](auto& b) { b[bundle] = 'Y'; }},
      {"bundle offset past the end", [&](auto& b) { Put(b, 8, uint32_t(b.size() + 4)); }},
      {"bundle offset misaligned", [&](auto& b) { Put(b, 8, uint32_t(bundle + 2)); }},
      {"header size above total", [&](auto& b) { Put(b, bundle + 8, Word(b, bundle + 4) + 4); }},
      {"header size below 12", [&](auto& b) { Put(b, bundle + 8, 8); }},
      {"total size past the block", [&](auto& b) { Put(b, bundle + 4, Word(b, bundle + 4) + 1); }},
      {"pixel data not the tail", [&](auto& b) { b.resize(b.size() + 16, 0); }},
      {"texture count past the table", [&](auto& b) { Put(b, 4, 100000); }},
      {"table past the header part", [&](auto& b) { Put(b, 12, uint32_t(b.size() - 8)); }},
      {"header outside the header part",
       [&](auto& b) { Put(b, lay.table_offset + 4, lay.bundle.header_size); }},
      {"header misaligned", [&](auto& b) { Put(b, lay.table_offset, 2); }},
      {"not a texture", [&](auto& b) { Put(b, hdr(1, 0), 0x00030001); }},
      {"pixel data offset past the end", [&](auto& b) { Put(b, hdr(2, 4), 0x01000000); }},
      {"pixels run past the end",
       [&](auto& b) { Put(b, hdr(2, 12), Word(b, hdr(2, 12)) | (9u << 20)); }},
      {"more levels than the data holds",
       [&](auto& b) { Put(b, hdr(2, 12), Word(b, hdr(2, 12)) | (0xFu << 16)); }},
      {"cube bit on a plain texture",
       [&](auto& b) { Put(b, hdr(0, 12), Word(b, hdr(0, 12)) | 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = good;
    c.patch(b);
    testing::internal::CaptureStdout();
    int r = xmtMountTextureBlock(b.data(), b.size(), "data/broken_xmt.gz");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, 0);
    EXPECT_NE(out.find("data/broken_xmt.gz"), std::string::npos) << out;
  }
  std::vector<uint8_t> b = good;
  EXPECT_EQ(xmtMountTextureBlock(b.data(), b.size(), "data/good_xmt.gz"), 1);
}

// Blocks that still mount are read through their own patched headers, so an accepted size or
// offset that leaves the pixel data would be followed here.
TEST(XmtFormat, ScrambledTextureBlocksAreRefusedOrReadInBounds) {
  XmtModelSet set = SampleXmtModelSet(4);
  const std::vector<uint8_t> good = BuildXmtTextureBlock(set);
  static const uint32_t kValues[] = {0, 4, 0xFFFFFFFF, 0x80000000, 0x00040001, 0x0FFF0F04, 12};
  testing::internal::CaptureStdout();
  // Counts accepted blocks, so the last check can tell a real sweep from one where each mount
  // failed and nothing was read.
  int mounted = 0;
  for (size_t w = 0; w + 4 <= good.size(); w += 4)
    for (uint32_t v : kValues) {
      std::vector<uint8_t> b = good;
      Put(b, w, v);
      if (!xmtMountTextureBlock(b.data(), b.size(), "scrambled")) continue;
      ++mounted;
      // What the loader and the bridge read: each header, then its pixels.
      XPR_HEADER* xpr = xmtGetBundle(b.data());
      if (!xpr) continue;  // a texture count of 0 reads nothing
      // Pixels start behind the header part, and each texture's Data offset counts from this
      // point.
      const uint8_t* pixels = reinterpret_cast<const uint8_t*>(xpr) + xpr->dwHeaderSize;
      uint64_t sum = 0;
      // The count comes from the mounted head and is not fixed at 4, since the patched word can be
      // the count itself.
      for (uint32_t i = 0; i < reinterpret_cast<TAG_XTEXHEAD*>(b.data())->texnum; ++i) {
        const D3DTexture* t = xmtGetTextureHeader(b.data(), i);
        // Held in 64 bits, like the loop counter, so a large size is not cut down before the
        // reads.
        uint64_t n = xprTextureDataSize(t);
        for (uint64_t k = 0; k < n; ++k) sum += pixels[t->Data + k];
      }
      (void)sum;
    }
  testing::internal::GetCapturedStdout();
  EXPECT_GT(mounted, 0);
}

TEST(XmtFormat, HeadAndTextureIndexChecks) {
  // The model offset must be at least 20 and below the texture offset, which must lie below the
  // file size: 19 fails, 100 with 100 fails, and 200 in a file of 200 fails. A file size of 0
  // switches the last test off, so 20 and 100 pass with it.
  struct Case {
    uint32_t mdldata, texdata;
    uint64_t file_size;
    int ok;
  } cases[] = {
      {20, 100, 200, 1},  {20, 100, 0, 1},   {19, 100, 200, 0},
      {100, 100, 200, 0}, {100, 50, 200, 0}, {20, 200, 200, 0},
  };
  for (const Case& c : cases) {
    // Both counts are 1 throughout, so the offsets and the file size alone decide the verdict.
    TAG_XMTHEAD h{0, 1, 1, c.mdldata, c.texdata};
    testing::internal::CaptureStdout();
    EXPECT_EQ(xmtCheckHead(&h, c.file_size, "data/h_xmt.gz"), c.ok)
        << c.mdldata << " " << c.texdata;
    std::string out = testing::internal::GetCapturedStdout();
    if (!c.ok) {
      EXPECT_NE(out.find("data/h_xmt.gz"), std::string::npos);
    }
  }

  XmtModelSet set = SampleXmtModelSet(2);
  std::vector<uint8_t> b = BuildXmtModelBlock(set);
  ASSERT_EQ(xmtMountModelBlock(b.data(), b.size(), "t"), 1);
  // A count of 2 allows the indices 0 and 1. The same block fails with a count of 1, as index 1 is
  // then out of range.
  EXPECT_EQ(xmtCheckTextureIndices(b.data(), 2, "t"), 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(xmtCheckTextureIndices(b.data(), 1, "data/t_xmt.gz"), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("data/t_xmt.gz"), std::string::npos);
}

TEST(XmtFormat, VertexLayoutSizesAndPackedNormals) {
  // Sizes are sums of the parts: 0x152 is 12 for the position, 4 for the normal, 4 for the colour
  // and 8 for one texture set, 28 in all, and 0x01C is 12 + 16 + 4 = 32. Code 0x000 with type 0
  // gives 0, a vertex size that the mount refuses.
  struct Case {
    uint32_t fvf, shader;
    uint32_t size;
  } cases[] = {
      {0x152, 0, 28},                  // xyz, normal, diffuse, one set
      {0x252, 2, 36},                  // tweening with two sets
      {0x004, 0, 16},                  // xyz and rhw
      {0x006, 0, 16},                  // one blend weight
      {0x01C, 0, 32},                  // four blend weights and a normal
      {0x0C2, 0, 20},                  // xyz, diffuse, specular
      {0x402, 0, 44},                  // four texture sets
      {0x000, 0, 0},  {0x152, 1, 44},  // the bump layout whatever the FVF
      {0x002, 3, 44},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xmtFileVertexSize(c.fvf, c.shader), c.size) << std::hex << c.fvf;
    // The writer has its own size function. If the two differed, the blocks it builds would not
    // match what the reader expects.
    EXPECT_EQ(XmtVertexSize(c.fvf, c.shader), c.size) << std::hex << c.fvf;
  }

  // x and y take 11 bits each and z the top 10, in two's complement. 1 becomes 1023 (0x3FF), or
  // 511 (0x1FF) for z. -1 becomes 2048 - 1023 = 1025 (0x401), or 1024 - 511 = 513 (0x201) for z.
  struct N {
    float x, y, z;
    uint32_t word;
  } normals[] = {
      {1, 0, 0, 0x3FF},
      {-1, 0, 0, 0x401},
      {0, 1, 0, 0x3FFu << 11},
      {0, -1, 0, 0x401u << 11},
      {0, 0, 1, 0x1FFu << 22},
      {0, 0, -1, 0x201u << 22},
      {0, 0, 0, 0},
  };
  for (const N& n : normals) {
    EXPECT_EQ(xmtPackNormal(n.x, n.y, n.z), n.word);
    EXPECT_EQ(PackXmtNormal(n.x, n.y, n.z), n.word);
    float out[3];
    xmtUnpackNormal(n.word, out);
    // Full-scale values and 0 come back without rounding error, so no tolerance of a step is
    // needed here.
    EXPECT_FLOAT_EQ(out[0], n.x);
    EXPECT_FLOAT_EQ(out[1], n.y);
    EXPECT_FLOAT_EQ(out[2], n.z);
  }

  // The arguments are the primitive type and the primitive count. The expected numbers are 3 * 2 =
  // 6, 10 + 2 = 12 and 2 * 3 + 2 = 8, while types 10 and 0 give no indices.
  EXPECT_EQ(xmtIndexCount(5, 2), 6u);
  EXPECT_EQ(xmtIndexCount(6, 10), 12u);
  EXPECT_EQ(xmtIndexCount(9, 3), 8u);
  EXPECT_EQ(xmtIndexCount(10, 3), 0u);
  EXPECT_EQ(xmtIndexCount(0, 3), 0u);
}
