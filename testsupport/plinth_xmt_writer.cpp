#include "testsupport/plinth_xmt_writer.h"

#include <cstring>

namespace testsupport {

namespace {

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

// One node drawing one triangle from format `fvf` with textures `t0` and `t1`.
XmtObject Triangle(const std::string& name, uint32_t fvf, int32_t t0, int32_t t1) {
  XmtObject o;
  o.name = name;
  XmtCullNode root;
  root.index_model[0] = 0;
  o.nodes = {root};
  o.models = {{0, 1}};
  XmtVtxGroup g;
  g.numof_mat_groups[0] = 1;
  o.vtx_groups = {g};
  o.mat_groups = {XmtMatGroup{}};
  XmtPrimitive p;
  p.primitive_count = 1;
  p.polygon_count = 1;
  o.primitives = {p};
  XmtVertexFormat f;
  f.fvf = fvf;
  f.streams = {{Vertex(0, 0, 0, -1, 1, 1, 0xFF0000FF), Vertex(1, 0, 0, 5.f / 1023, 0, 1, 0x8000FF00),
                Vertex(0, 1, 0, 0, 0, -1, 0xFFFF0000)}};
  f.indices = {0, 1, 2};
  o.formats = {f};
  XmtMaterial m;
  m.tex[0].index = t0;
  m.tex[1].index = t1;
  o.materials = {m};
  o.colors = {XmtColor{}};
  return o;
}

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
    uint32_t fvf = kinds[i] | 0x40 | 0x200 | (normal ? 0x10 : 0);
    s.objects.push_back(Triangle("VIEW_" + std::to_string(i), fvf, int32_t(i % 7), 6));
  }
  uint32_t codes[] = {2, 4, 5, 6, 12, 14, 15};
  for (uint32_t k = 0; k < 7; ++k) s.textures.push_back(MakeTextureDesc(codes[k], 3, 2, 1, false, k));
  return s;
}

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
  const std::vector<uint8_t> model = BuildXmtModelBlock(good, &ml);
  const std::vector<uint8_t> tex = BuildXmtTextureBlock(good, &tl);
  auto file = [&](const std::vector<uint8_t>& m, const std::vector<uint8_t>& t) {
    return BuildXmtFileFromBlocks(m, t, 2, 1);
  };
  auto fromSet = [](const XmtModelSet& s) { return BuildXmtFile(s); };
  const uint32_t obj0 = ml.object_offsets[0];
  const uint32_t fmt0 = obj0 + ml.arrays[0][6];
  const char* bad = "bad model set";
  std::vector<BrokenXmtFile> out;

  std::vector<uint8_t> noPx2 = file(model, tex);
  std::memcpy(noPx2.data() + 20, "pz2", 3);
  out.push_back({"no px2 prefix", noPx2, "file format error! can't find 'px2' strings."});

  // The first deflate byte of the model member made an invalid block type.
  std::vector<uint8_t> corrupt = file(model, tex);
  size_t at = 20 + 4;
  while (corrupt[at] != ' ') ++at;
  corrupt[at + 1 + 10] = 0x07;
  out.push_back({"corrupt member", corrupt, "decode failed -3"});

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
  out.push_back({"texture data past the bundle",
                 file(model, Patch32(tex, tl.bundle_offset + tl.bundle.header_offsets[0] + 4,
                                     tl.bundle.total_size)),
                 "out of range"});
  out.push_back({"blocks out of order", Patch32(file(model, tex), 16, 8), bad});
  {
    XmtModelSet s = good;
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
    s.objects[1].primitives[0].primitive_count = 9;
    out.push_back({"index range outside", fromSet(s), bad});
  }
  {
    XmtModelSet s = good;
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

}  // namespace testsupport
