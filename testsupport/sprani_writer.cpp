// Sprite-animation file writers for fixtures.
#include "testsupport/sprani_writer.h"

#include <algorithm>

#include "testsupport/byte_builder.h"
#include "testsupport/gzip_writer.h"

namespace testsupport {

namespace {

// Writes the keys of a curve and patches its 8-byte record at `rec`.
void WriteCurve(ByteBuilder& b, size_t rec, const AnimCurve& c) {
  // The caller has already reserved the record as zeros, so an empty curve ends up with count 0
  // and offset 0. Each key takes 16 bytes.
  b.PatchU32(rec, uint32_t(c.size()));
  if (c.empty()) return;
  b.PatchU32(rec + 4, uint32_t(b.size()));
  for (const AnimKey& k : c) b.F32(k.frame).F32(k.value).F32(k.in_slope).F32(k.out_slope);
}

}  // namespace

// The scale and opacity curves stay empty here and become the constant 100 in BuildAetContent;
// rotation stays without keys.
AetLayerW FootageLayer(float x, float y) {
  AetLayerW l;
  l.source = 0;
  l.curves[0] = {{0, 0.0f}};
  l.curves[1] = {{0, 0.0f}};
  l.curves[2] = {{0, x}};
  l.curves[3] = {{0, y}};
  return l;
}

AetSceneW OneLayerScene(const AetFootageW& f, AetCompW root, const AetLayerW& l) {
  // Replaces layers that `root` already had.
  root.layers = {l};
  AetSceneW scene;
  scene.footages = {f};
  scene.comps = {std::move(root)};
  return scene;
}

// Works in two passes per scene: first it reserves the fixed-size records as zeros, then it fills
// them in while appending names, entries, markers and keys behind them. Offsets count from the
// first byte of the content, and a field that is not patched stays 0.
std::vector<uint8_t> BuildAetContent(const std::vector<AetSceneW>& scenes) {
  ByteBuilder b;
  // One entry more than there are scenes; the extra one stays 0 and ends the table. Two scenes
  // give a 12-byte table, with the first scene at 12.
  for (size_t i = 0; i <= scenes.size(); ++i) b.U32(0);
  for (size_t s = 0; s < scenes.size(); ++s) {
    const AetSceneW& sc = scenes[s];
    size_t sceneAt = b.size();
    b.PatchU32(4 * s, uint32_t(sceneAt));
    b.Zeros(32);
    size_t compsAt = b.size();
    b.Zeros(40 * sc.comps.size());
    size_t footAt = b.size();
    b.Zeros(24 * sc.footages.size());
    // Layer records of every composition are reserved before any is filled, so each composition's
    // layers stay contiguous and a parent may come later in the list than its child.
    std::vector<size_t> layersAt;
    for (const AetCompW& c : sc.comps) {
      layersAt.push_back(b.size());
      b.Zeros(188 * c.layers.size());
    }
    b.PatchU32(sceneAt, uint32_t(sc.comps.size()));
    if (!sc.comps.empty()) b.PatchU32(sceneAt + 4, uint32_t(compsAt));
    b.PatchU32(sceneAt + 8, uint32_t(sc.footages.size()));
    if (!sc.footages.empty()) b.PatchU32(sceneAt + 12, uint32_t(footAt));

    for (size_t f = 0; f < sc.footages.size(); ++f) {
      const AetFootageW& ft = sc.footages[f];
      size_t rec = footAt + 24 * f;
      b.PatchU32(rec, uint32_t(ft.w));
      b.PatchU32(rec + 4, uint32_t(ft.h));
      b.PatchU32(rec + 8, uint32_t(ft.rate));
      b.PatchU32(rec + 12, uint32_t(ft.entries.size()));
      // The offset is taken just before the entries are appended, so it points at the first of
      // them; an entry is 20 bytes.
      if (!ft.entries.empty()) b.PatchU32(rec + 16, uint32_t(b.size()));
      for (const auto& e : ft.entries) b.U32(e.sprite).F32(e.l).F32(e.t).F32(e.r).F32(e.b);
    }
    for (size_t c = 0; c < sc.comps.size(); ++c) {
      const AetCompW& cp = sc.comps[c];
      size_t rec = compsAt + 40 * c;
      b.PatchU32(rec, uint32_t(cp.w));
      b.PatchU32(rec + 4, uint32_t(cp.h));
      b.PatchF32(rec + 8, cp.start);
      b.PatchF32(rec + 12, cp.end);
      b.PatchF32(rec + 16, cp.fps);
      b.PatchU32(rec + 32, uint32_t(cp.layers.size()));
      if (!cp.layers.empty()) b.PatchU32(rec + 36, uint32_t(layersAt[c]));
      for (size_t l = 0; l < cp.layers.size(); ++l) {
        const AetLayerW& ly = cp.layers[l];
        size_t at = layersAt[c] + 188 * l;
        b.PatchU32(at, uint32_t(b.size()));
        // The terminator and padding keep what follows on a 4-byte boundary: "layer" takes 8
        // bytes.
        b.Str(ly.name).U8(0).Align(4);
        b.PatchF32(at + 4, ly.start);
        b.PatchF32(at + 8, ly.end);
        b.PatchF32(at + 12, ly.offset);
        b.PatchF32(at + 16, ly.stretch);
        b.PatchU16(at + 20, ly.flags);
        // The buffer is fetched again for each single-byte write, because appending can move its
        // storage.
        b.bytes()[at + 23] = ly.kind;
        // Kind 2 reads `source` as a composition index, other kinds as a footage index. Footage 1
        // becomes footAt + 24; a negative source leaves the offset 0. The index is not checked
        // against the table.
        if (ly.source >= 0)
          b.PatchU32(at + 24, uint32_t(ly.kind == 2 ? compsAt + 40 * size_t(ly.source)
                                                    : footAt + 24 * size_t(ly.source)));
        // The parent is looked up among this composition's own layers: parent 2 is 376 bytes past
        // the first one.
        if (ly.parent >= 0) b.PatchU32(at + 28, uint32_t(layersAt[c] + 188 * size_t(ly.parent)));
        if (ly.markers > 0) {
          b.PatchU32(at + 32, uint32_t(ly.markers));
          b.PatchU32(at + 36, uint32_t(b.size()));
          // Kept before the loop because each 8-byte marker carries the offset of the first
          // marker, not its own: three markers are written as (0, first), (1, first), (2, first).
          size_t first = b.size();
          for (int m = 0; m < ly.markers; ++m) b.U32(uint32_t(m)).U32(uint32_t(first));
        }
        b.bytes()[at + 40] = ly.blend;
        b.bytes()[at + 42] = ly.matte;
        // The eight curve records fill bytes 76 to 139 of the layer, in the order of
        // AetLayerW::curves.
        for (int i = 0; i < 8; ++i) {
          AnimCurve c = ly.curves[size_t(i)];
          // Only scale x, scale y and opacity get a default key. It goes into a copy, as the
          // scenes are const.
          if (c.empty() && (i == 4 || i == 5 || i == 7)) c = {{0.0f, 100.0f}};
          WriteCurve(b, at + 76 + 8 * size_t(i), c);
        }
      }
    }
  }
  return b.bytes();
}

std::vector<uint8_t> BuildAetFile(const std::vector<AetSceneW>& scenes) {
  return SizedGzip(BuildAetContent(scenes));
}

// Follows the same reserve-then-patch scheme as BuildAetContent, so nodes, shapes and materials
// can refer to each other by index in either direction.
std::vector<uint8_t> BuildHrcModelContent(const std::vector<HrcModelW>& models) {
  ByteBuilder b;
  for (size_t i = 0; i <= models.size(); ++i) b.U32(0);
  for (size_t mi = 0; mi < models.size(); ++mi) {
    const HrcModelW& m = models[mi];
    size_t rec = b.size();
    b.PatchU32(4 * mi, uint32_t(rec));
    // The 28 bytes hold the node offset, then count and offset pairs for shapes, materials and
    // texture tracks. No node count is stored; nodes are linked by offsets.
    b.Zeros(28);
    size_t nodesAt = b.size();
    b.Zeros(56 * m.nodes.size());
    size_t shapesAt = b.size();
    b.Zeros(56 * m.shapes.size());
    size_t matsAt = b.size();
    b.Zeros(88 * m.materials.size());
    size_t ttAt = b.size();
    b.Zeros(12 * m.textracks.size());
    if (!m.nodes.empty()) b.PatchU32(rec, uint32_t(nodesAt));
    b.PatchU32(rec + 4, uint32_t(m.shapes.size()));
    if (!m.shapes.empty()) b.PatchU32(rec + 8, uint32_t(shapesAt));
    b.PatchU32(rec + 12, uint32_t(m.materials.size()));
    if (!m.materials.empty()) b.PatchU32(rec + 16, uint32_t(matsAt));
    b.PatchU32(rec + 20, uint32_t(m.textracks.size()));
    if (!m.textracks.empty()) b.PatchU32(rec + 24, uint32_t(ttAt));
    for (size_t n = 0; n < m.nodes.size(); ++n) {
      const HrcNodeW& nd = m.nodes[n];
      size_t at = nodesAt + 56 * n;
      b.PatchU32(at, uint32_t(nd.track));
      // Indices become offsets: node 2 is nodesAt + 112. A value of -1 leaves the link 0.
      if (nd.shape >= 0) b.PatchU32(at + 44, uint32_t(shapesAt + 56 * size_t(nd.shape)));
      if (nd.next >= 0) b.PatchU32(at + 48, uint32_t(nodesAt + 56 * size_t(nd.next)));
      if (nd.sub >= 0) b.PatchU32(at + 52, uint32_t(nodesAt + 56 * size_t(nd.sub)));
    }
    for (size_t s = 0; s < m.shapes.size(); ++s) {
      const HrcShapeW& sh = m.shapes[s];
      size_t at = shapesAt + 56 * s;
      b.PatchU32(at + 8, uint32_t(b.size()));
      // Four points take 48 bytes and the four uv pairs after them 32.
      for (const auto& p : sh.points) b.F32(p[0]).F32(p[1]).F32(p[2]);
      b.PatchU32(at + 36, uint32_t(b.size()));
      for (const auto& u : sh.uv) b.F32(u[0]).F32(u[1]);
      b.PatchU32(at + 44, uint32_t(b.size()));
      // The shape's field at +44 points at this word, which in turn holds the material's offset.
      // The index is used unchecked, so a shape needs an existing material.
      b.U32(uint32_t(matsAt + 88 * size_t(sh.material)));
    }
    for (size_t i = 0; i < m.materials.size(); ++i) {
      const HrcMaterialW& mt = m.materials[i];
      size_t at = matsAt + 88 * i;
      b.PatchU32(at, mt.attr);
      b.PatchU32(at + 4, uint32_t(mt.track));
      // The default index is 0, so a material without a texture track must set -1.
      if (mt.textrack >= 0) b.PatchU32(at + 76, uint32_t(ttAt + 12 * size_t(mt.textrack)));
    }
    for (size_t i = 0; i < m.textracks.size(); ++i) {
      size_t at = ttAt + 12 * i;
      b.PatchU32(at, uint32_t(m.textracks[i].track));
      b.PatchU32(at + 4, 0);
      b.PatchU32(at + 8, uint32_t(b.size()));
      b.Zeros(36);
    }
  }
  return b.bytes();
}

// Nests three levels: a motion points at pack tables, a pack at its curve records, and a curve at
// its keys. Each level is reserved in full before the next is appended, which keeps its records
// side by side.
std::vector<uint8_t> BuildHrcMotionContent(const std::vector<HrcMotionW>& motions) {
  ByteBuilder b;
  for (size_t i = 0; i <= motions.size(); ++i) b.U32(0);
  for (size_t mi = 0; mi < motions.size(); ++mi) {
    const HrcMotionW& m = motions[mi];
    size_t rec = b.size();
    b.PatchU32(4 * mi, uint32_t(rec));
    // The record is 44 bytes: 12 of timing, then four count and offset pairs.
    b.I32(m.start).I32(m.end).F32(m.fps).Zeros(32);
    // The second slot is never filled, but it keeps its place so that the material pair lands at
    // +28 and the texture pair at +36.
    const std::vector<std::vector<AnimCurve>>* tables[4] = {&m.node_packs, nullptr,
                                                            &m.material_packs, &m.texture_packs};
    for (int t = 0; t < 4; ++t) {
      if (!tables[t] || tables[t]->empty()) continue;
      const auto& packs = *tables[t];
      size_t packsAt = b.size();
      b.PatchU32(rec + 12 + 8 * size_t(t), uint32_t(packs.size()));
      b.PatchU32(rec + 16 + 8 * size_t(t), uint32_t(packsAt));
      b.Zeros(12 * packs.size());
      for (size_t p = 0; p < packs.size(); ++p) {
        size_t curvesAt = b.size();
        b.PatchU32(packsAt + 12 * p + 4, uint32_t(packs[p].size()));
        // An empty pack still has its 12-byte record, so later packs keep their index.
        if (packs[p].empty()) continue;
        b.PatchU32(packsAt + 12 * p + 8, uint32_t(curvesAt));
        // Space for the curve records comes first, since WriteCurve appends keys at the end of the
        // buffer.
        b.Zeros(8 * packs[p].size());
        for (size_t c = 0; c < packs[p].size(); ++c) WriteCurve(b, curvesAt + 8 * c, packs[p][c]);
      }
    }
  }
  return b.bytes();
}

std::vector<AetLayerW> FrameDigitLayers(int source, float end, const FrameDigitsPlace& at) {
  std::vector<AetLayerW> layers;
  auto add = [&](int position, float start, float stop, float stretch) {
    AetLayerW l;
    l.source = source;
    l.start = start;
    l.end = stop;
    l.stretch = stretch;
    l.curves[0] = {{0, 0.0f}};
    l.curves[1] = {{0, 0.0f}};
    // Position 0 is the hundreds, 1 the tens, 2 the units, each one digit size further right.
    l.curves[2] = {{0, at.x + at.size * float(position)}};
    l.curves[3] = {{0, at.y}};
    // Scale is in percent of a 16-texel tile: size 24 gives 150.
    l.curves[4] = {{0, at.size / 16.0f * 100.0f}};
    l.curves[5] = {{0, at.size / 16.0f * 100.0f}};
    layers.push_back(l);
  };
  // With `end` 250 this makes 1 hundreds layer, 3 tens layers and 25 units layers. At frame 249
  // their local times are 2.49, 4.9 and 9, so the tiles show 2, 4 and 9. The hundreds layer never
  // restarts, so ten tiles last for frames below 1000.
  add(0, 0.0f, end, 0.01f);
  // The min cuts the last run at `end`: here the third tens layer covers 200 to 250.
  for (float t = 0.0f; t < end; t += 100.0f) add(1, t, std::min(t + 100.0f, end), 0.1f);
  for (float t = 0.0f; t < end; t += 10.0f) add(2, t, std::min(t + 10.0f, end), 1.0f);
  return layers;
}

}  // namespace testsupport
