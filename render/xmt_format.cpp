// Model-set files: vertex layout helpers and the mounting of model and texture blocks.
//
// Sections:
//   1. vertex layout and index counts
//   2. head check
//   3. model block: relocation, then checks of what the draw path will read
//   4. texture block
//   5. lookups in mounted blocks
//
// Mounting runs in two passes. The first turns every offset field into a self-relative offset,
// refusing a target outside the block and a word that two records would both relocate. The second
// pass checks the relocated records as the draw path will read them (through the RelOff fields), so
// records that overlap one another cannot smuggle in anything that was not checked.
#include "render/xmt_format.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

// ---------------------------------------------------------------------------------------------
// 1. Vertex layout and index counts
// ---------------------------------------------------------------------------------------------

uint32_t xmtFileVertexSize(uint32_t vertex_format, uint32_t vertex_shader_type) {
  // Both bump types have one fixed layout of 44 bytes, so vertex_format is not consulted for them.
  if (vertex_shader_type == VSTYPE_BUMPDOTMAP || vertex_shader_type == VSTYPE_BUMPCUBEMAP)
    return 12 + 4 + 8 + 8 + 12;
  uint32_t size = 0;
  switch (vertex_format & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
      size += 12;
      break;
    case D3DFVF_XYZRHW:
      size += 16;
      break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
      // The blend formats are two apart, so the difference gives the number of 4-byte weights
      // after the position: D3DFVF_XYZB3 is two steps above D3DFVF_XYZB1, which makes 4 / 2 + 1 =
      // 3 weights and 24 bytes.
      size += 12 + 4 * (((vertex_format & D3DFVF_POSITION_MASK) - D3DFVF_XYZB1) / 2 + 1);
      break;
    default:
      break;
  }
  // A normal takes 4 bytes, the size of one xmtPackNormal word, not three floats.
  if (vertex_format & D3DFVF_NORMAL) size += 4;
  if (vertex_format & D3DFVF_DIFFUSE) size += 4;
  if (vertex_format & D3DFVF_SPECULAR) size += 4;
  // Each texture coordinate set counts as two floats. A position, normal, diffuse colour and two
  // sets make 12 + 4 + 4 + 16 = 36 bytes.
  size += 8 * ((vertex_format & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  return size;
}

namespace {

// Clamps to -1..1, scales, rounds and keeps the low bits as two's complement. With 11 bits and
// scale 1023, -1 becomes -1023, stored as 0x401. The scale must not exceed the largest positive
// value of the field, or the sign bit would be overwritten.
int32_t PackSigned(float v, int bits, float scale) {
  // NaN would pass both clamps below, since every comparison with it is false, and rounding it has
  // no defined result.
  if (!(v == v)) v = 0;  // NaN
  if (v > 1) v = 1;
  if (v < -1) v = -1;
  int32_t q = static_cast<int32_t>(std::lround(v * scale));
  return q & ((1 << bits) - 1);
}

float UnpackSigned(uint32_t field, int bits, float scale) {
  // Moves the field's top bit to bit 31 and shifts back arithmetically, which extends the sign:
  // 0x401 comes back as -1023. A stored 0x400 gives -1024 / 1023, just under -1, a value
  // PackSigned does not produce.
  int32_t v = static_cast<int32_t>(field << (32 - bits)) >> (32 - bits);
  return static_cast<float>(v) / scale;
}

}  // namespace

uint32_t xmtPackNormal(float x, float y, float z) {
  // x sits in bits 0 to 10, y in 11 to 21 and z in 22 to 31, so z has half the precision. The
  // vector (0, 0, 1) packs to 511 << 22, or 0x7FC00000.
  return uint32_t(PackSigned(x, 11, 1023.f)) | (uint32_t(PackSigned(y, 11, 1023.f)) << 11) |
         (uint32_t(PackSigned(z, 10, 511.f)) << 22);
}

void xmtUnpackNormal(uint32_t packed, float out[3]) {
  out[0] = UnpackSigned(packed & 0x7FF, 11, 1023.f);
  out[1] = UnpackSigned((packed >> 11) & 0x7FF, 11, 1023.f);
  // The shift leaves just z's ten bits, so no mask is needed.
  out[2] = UnpackSigned(packed >> 22, 10, 511.f);
}

// Turns a primitive count into the number of indices read. The arithmetic is 64-bit, so a huge
// count from a file cannot wrap to a small number and pass the range check in CheckVertexGroup.
uint64_t xmtIndexCount(uint32_t primitive_type, uint64_t count) {
  switch (primitive_type) {
    case 1:  // point list
      return count;
    case 2:  // line list
      return 2 * count;
    case 3:  // line loop
      // The closing line reuses the first index, so a loop needs no extra one, unlike the strip
      // below.
      return count;
    case 4:  // line strip
      return count + 1;
    case 5:  // triangle list
      return 3 * count;
    case 6:  // triangle strip
    case 7:  // triangle fan
      // Ten triangles read 12 indices. A count of 0 still yields 2, so CheckVertexGroup demands
      // room for two indices even then.
      return count + 2;
    case 8:  // quad list
      return 4 * count;
    case 9:  // quad strip
      return 2 * count + 2;
    default:  // polygon and anything else draw nothing
      return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// 2. Head
// ---------------------------------------------------------------------------------------------

namespace {

// Messages longer than 255 characters are cut, not overrun.
void Report(const char* file, const char* fmt, ...) {
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  std::printf("%s: bad model set: %s\n", file ? file : "(model set)", text);
}

}  // namespace

// Requires head, model block and texture block to follow one another in that order, with at least
// one byte for the model block. A file_size of 0 skips the test against the end of the file. The
// contents of the blocks are left to the mount functions.
int xmtCheckHead(const TAG_XMTHEAD* head, uint64_t file_size, const char* file) {
  if (!head) {
    Report(file, "no head");
    return 0;
  }
  if (head->mdldata < sizeof(TAG_XMTHEAD) || head->texdata <= head->mdldata) {
    Report(file, "block offsets %u and %u out of order", head->mdldata, head->texdata);
    return 0;
  }
  if (file_size != 0 && head->texdata >= file_size) {
    Report(file, "texture block at %u beyond the file's %llu bytes", head->texdata,
           static_cast<unsigned long long>(file_size));
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// 3. Model block
// ---------------------------------------------------------------------------------------------

namespace {

// Rewrites and checks one block in place; the memory stays the caller's. Relocate has to succeed
// before Check, because Check follows the fields as self-relative offsets. Each 4-byte word has a
// flag in done_, set once it is relocated, cleared or reserved, and a second claim on it fails, so
// no offset is converted twice. After a failure the block may be half converted and cannot be
// mounted again.
class Mounter {
 public:
  Mounter(uint8_t* block, size_t size, const char* file)
      : b_(block), size_(size), file_(file), done_((size + 3) / 4, 0) {}

  // Returns false whatever the message, so a check can report and leave in one statement.
  bool Fail(const char* fmt, ...) {
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    Report(file_, "%s", text);
    return false;
  }

  // Reads without a bounds test: the caller must have shown that four bytes at `at` lie in the
  // block.
  uint32_t Raw(uint64_t at) const {
    uint32_t v;
    std::memcpy(&v, b_ + at, 4);
    return v;
  }

  bool WordInBlock(uint64_t at) const { return at % 4 == 0 && at + 4 <= size_; }
  // Indexes the flags directly, so `at` must already be known to lie in the block.
  bool Relocated(uint64_t at) const { return done_[at / 4] != 0; }

  // Turns the word at `at` into a self-relative offset to block offset `target`.
  bool Reloc(uint64_t at, uint64_t target, const char* what) {
    // All tests come before the write, so a refused field keeps its old value. A field at 16
    // aiming at 96 ends up holding 80. A target equal to the block size passes here, as an empty
    // array may sit at the very end; the second pass tests whether real elements fit.
    if (!WordInBlock(at)) return Fail("%s field outside the block", what);
    if (Relocated(at)) return Fail("%s overlaps another record", what);
    if (target > size_)
      return Fail("%s offset %llu past the block's %zu bytes", what,
                  static_cast<unsigned long long>(target), size_);
    // The stored distance would be 0, which reads as null.
    if (target == at) return Fail("%s points at itself", what);
    // Fits in 32 bits because the mount functions refuse blocks larger than 0x7FFFFFFF bytes.
    int32_t rel = static_cast<int32_t>(static_cast<int64_t>(target) - static_cast<int64_t>(at));
    std::memcpy(b_ + at, &rel, 4);
    done_[at / 4] = 1;
    return true;
  }

  // A word that must read as null from now on.
  bool Clear(uint64_t at, const char* what) {
    if (!WordInBlock(at)) return Fail("%s field outside the block", what);
    if (Relocated(at)) return Fail("%s overlaps another record", what);
    std::memset(b_ + at, 0, 4);
    done_[at / 4] = 1;
    return true;
  }

  // An object-relative field: 0 stays null.
  bool RelocObjectField(uint64_t obj, uint64_t at, const char* what) {
    if (!WordInBlock(at)) return Fail("%s field outside the block", what);
    if (Relocated(at)) return Fail("%s overlaps another record", what);
    uint32_t raw = Raw(at);
    if (raw == 0) {
      // The null word is claimed as well, so a later record cannot turn it into an offset.
      done_[at / 4] = 1;
      return true;
    }
    return Reloc(at, obj + raw, what);
  }

  // Converts the header's offsets, then those inside its vertex formats. Offsets in the file count
  // from the object's start, hence the base passed along to RelocObjectField.
  bool RelocateObject(uint64_t obj) {
    if (obj % 4 != 0 || obj + sizeof(ObjectHeader) > size_)
      return Fail("object at %llu outside the block", static_cast<unsigned long long>(obj));
    static const char* const kNames[9] = {"culling nodes",  "matrices",        "models",
                                          "vertex groups",  "material groups", "primitives",
                                          "vertex formats", "materials",       "material colours"};
    // Counts and the vertex-format offset are read before anything of this object moves.
    uint32_t fmtOff = Raw(obj + offsetof(ObjectHeader, offset_vtx_formats));
    int32_t nfmt = static_cast<int32_t>(Raw(obj + offsetof(ObjectHeader, numof_vtx_formats)));
    // Relies on the first nine words of ObjectHeader being its offsets, in the order of kNames. A
    // member inserted among them would be relocated as an offset.
    for (int k = 0; k < 9; ++k)
      if (!RelocObjectField(obj, obj + 4 * k, kNames[k])) return false;
    if (nfmt < 0) return Fail("negative vertex-format count");
    if (nfmt == 0) return true;
    // Uses the offset saved above, because the field itself now holds a self-relative value.
    uint64_t fmt = obj + fmtOff;
    // Dividing the remaining room by the record size avoids a product that could overflow; testing
    // fmt against size_ first keeps the subtraction from wrapping.
    if (fmtOff == 0 || fmt % 4 != 0 || fmt > size_ ||
        uint64_t(nfmt) > (size_ - fmt) / sizeof(VtxFormatList))
      return Fail("%d vertex formats past the block", nfmt);
    for (int32_t f = 0; f < nfmt; ++f) {
      uint64_t rec = fmt + uint64_t(f) * sizeof(VtxFormatList);
      // The stream count is the record's first word. Had another record relocated it, the number
      // read next would be a distance, not a count.
      if (Relocated(rec)) return Fail("vertex format %d overlaps another record", f);
      int32_t streams = static_cast<int32_t>(Raw(rec));
      if (streams < 1 || streams > 4) return Fail("vertex format %d has %d streams", f, streams);
      if (!RelocObjectField(obj, rec + offsetof(VtxFormatList, offset_indices), "index data"))
        return false;
      for (int s = 0; s < 4; ++s) {
        uint64_t at = rec + offsetof(VtxFormatList, offset_vertices) + 4 * s;
        // Slots past the stream count are zeroed, so leftover file values cannot be followed as
        // offsets. With 2 streams, slots 0 and 1 are relocated and slots 2 and 3 cleared.
        bool ok = s < streams ? RelocObjectField(obj, at, "vertex data") : Clear(at, "vertex data");
        if (!ok) return false;
      }
    }
    return true;
  }

  // Words no record may relocate (the block head's counts), so what the checks read is what the
  // loader reads.
  void Reserve(uint64_t at) {
    if (WordInBlock(at)) done_[at / 4] = 1;
  }

  // Converts the head's table offset, then each table entry, then each distinct object behind the
  // entries. Table and object offsets count from the start of the block.
  bool Relocate() {
    if (size_ < sizeof(TAG_XMDLHEAD)) return Fail("model block of %zu bytes", size_);
    Reserve(offsetof(TAG_XMDLHEAD, flag));
    Reserve(offsetof(TAG_XMDLHEAD, mdlnum));
    Reserve(offsetof(TAG_XMDLHEAD, mdlname_table));
    uint32_t n = Raw(offsetof(TAG_XMDLHEAD, mdlnum));
    uint32_t table = Raw(offsetof(TAG_XMDLHEAD, mdldata_table));
    // Without objects the table offset becomes null and nothing else in the block is visited.
    if (n == 0) return Clear(offsetof(TAG_XMDLHEAD, mdldata_table), "object table");
    if (table == 0 || table % 4 != 0 || table > size_ || n > (size_ - table) / 4)
      return Fail("object table of %u entries past the block", n);
    if (!Reloc(offsetof(TAG_XMDLHEAD, mdldata_table), table, "object table")) return false;
    std::set<uint64_t> seen;
    for (uint32_t i = 0; i < n; ++i) {
      uint64_t at = table + 4ull * i;
      // Tested before the entry is read: an earlier object may have relocated this word, which
      // would then no longer hold a file offset.
      if (Relocated(at)) return Fail("object table overlaps another record");
      uint32_t obj = Raw(at);
      if (obj == 0) return Fail("object %u at offset 0", i);
      if (!Reloc(at, obj, "object")) return false;
      // Several entries may name the same object. It is relocated for the first one, since a
      // second round would fail on its own claimed words.
      if (seen.insert(obj).second && !RelocateObject(obj)) return false;
    }
    return true;
  }

  // --- checks of the relocated block -------------------------------------------------------

  bool In(const void* p, uint64_t count, uint64_t elem, uint64_t align) const {
    // Tells whether count elements starting at p fit in the block. With 100 bytes left and 48-byte
    // elements, 2 pass and 3 do not. A count of 0 tests just the position and alignment.
    const uint8_t* q = static_cast<const uint8_t*>(p);
    if (!q || q < b_ || q > b_ + size_) return false;
    if (reinterpret_cast<uintptr_t>(q) % align != 0) return false;
    uint64_t room = static_cast<uint64_t>(b_ + size_ - q);
    return elem == 0 || count <= room / elem;
  }
  uint64_t Room(const void* p, uint64_t elem) const {
    // p must already have passed In; a pointer beyond the end would make the difference wrap to a
    // huge count.
    return static_cast<uint64_t>(b_ + size_ - static_cast<const uint8_t*>(p)) / elem;
  }

  // Second-pass check of one object. The order matters: array positions first, then the formats
  // and colours, then the nodes with the models and vertex groups they lead to, and last the links
  // between nodes.
  bool CheckObject(uint32_t i, const ObjectHeader* h) {
    if (!In(h, 1, sizeof(ObjectHeader), 4)) return Fail("object %u outside the block", i);
    const uint8_t* cull = reinterpret_cast<const uint8_t*>(h->offset_cull_nodes.Get());
    const uint8_t* mats = reinterpret_cast<const uint8_t*>(h->offset_matrices.Get());
    const uint8_t* models = reinterpret_cast<const uint8_t*>(h->offset_models.Get());
    // The subtractions below are only meaningful in this order; a reversed pair would wrap to an
    // enormous count.
    if (!cull || !mats || !models || cull > mats || mats > models)
      return Fail("object %u: node, matrix and model offsets out of order", i);
    // The file stores no node or matrix count: each is the gap up to the next array. A gap of 128
    // bytes before the models means two 64-byte matrices. xmtNumCullNodes and xmtNumMatrices use
    // the same rule.
    uint64_t nn = uint64_t(mats - cull) / sizeof(CullingNode);
    uint64_t nm = uint64_t(models - mats) / sizeof(_D3DMATRIX);
    // Node 0 is the root from which the tree check starts, so one node must exist.
    if (nn == 0) return Fail("object %u has no culling node", i);
    if (!In(cull, nn, sizeof(CullingNode), 4) || !In(mats, nm, sizeof(_D3DMATRIX), 4) ||
        !In(models, 0, 1, 4))
      return Fail("object %u: nodes or matrices outside the block", i);

    struct Arr {
      const void* p;
      int32_t n;
      size_t elem;
      const char* name;
    } arrays[] = {
        {h->offset_vtx_formats.Get(), h->numof_vtx_formats, sizeof(VtxFormatList),
         "vertex formats"},
        {h->offset_mat_groups.Get(), h->numof_mat_groups, sizeof(MatGroupInfo), "material groups"},
        {h->offset_materials.Get(), h->numof_materials, sizeof(MaterialList), "materials"},
        {h->offset_mat_colors.Get(), h->numof_mat_colors, sizeof(MaterialColor),
         "material colours"},
    };
    for (const Arr& a : arrays) {
      if (a.n < 0) return Fail("object %u: negative count of %s", i, a.name);
      // An array with a count of 0 may have any offset, null included.
      if (a.n > 0 && !In(a.p, uint64_t(a.n), a.elem, 4))
        return Fail("object %u: %d %s outside the block", i, a.n, a.name);
    }
    const VtxGroupInfo* vgs = h->offset_vtx_groups.Get();
    const PrimitiveList* prims = h->offset_primitives.Get();
    if ((vgs && !In(vgs, 0, 1, 4)) || (prims && !In(prims, 0, 1, 4)))
      return Fail("object %u: vertex groups or primitives misplaced", i);
    // Models, vertex groups and primitives have no stored count, so the room up to the end of the
    // block limits their indices. A null array has room for none, which makes any index into it
    // fail.
    uint64_t maxModels = Room(models, sizeof(ModelHeader));
    uint64_t maxVgs = vgs ? Room(vgs, sizeof(VtxGroupInfo)) : 0;
    uint64_t maxPrims = prims ? Room(prims, sizeof(PrimitiveList)) : 0;

    // Comes before the vertex groups, whose check reads index data through these formats.
    if (!CheckFormats(i, h)) return false;
    const MaterialList* mtl = h->offset_materials.Get();
    for (int32_t m = 0; m < h->numof_materials; ++m)
      if (mtl[m].index_color < 0 || mtl[m].index_color >= h->numof_mat_colors)
        return Fail("object %u: material %d uses colour %d of %d", i, m, mtl[m].index_color,
                    h->numof_mat_colors);

    const CullingNode* nodes = h->offset_cull_nodes.Get();
    const ModelHeader* mh = h->offset_models.Get();
    // Models may share vertex groups. Checking one reads all its indices, so each group is checked
    // once per object.
    std::set<uint64_t> vgChecked;
    for (uint64_t k = 0; k < nn; ++k) {
      const CullingNode& c = nodes[k];
      // -1 stands for no link and passes; other negative values and anything from n up are
      // refused.
      auto bad = [](int32_t v, uint64_t n) { return v != -1 && (v < 0 || uint64_t(v) >= n); };
      if (bad(c.index_matrix, nm))
        return Fail("object %u node %llu: matrix %d of %llu", i, (unsigned long long)k,
                    c.index_matrix, (unsigned long long)nm);
      if (bad(c.index_child, nn) || bad(c.index_sibling, nn))
        return Fail("object %u node %llu: child or sibling out of range", i, (unsigned long long)k);
      for (int l = 0; l < 4; ++l) {
        int32_t mi = c.index_model[l];
        if (bad(mi, maxModels))
          return Fail("object %u node %llu: model %d outside the block", i, (unsigned long long)k,
                      mi);
        if (mi < 0) continue;
        const ModelHeader& m = mh[mi];
        // Negative values are refused before the conversion to unsigned, and the sum is made in 64
        // bits so that it cannot wrap.
        if (m.index_vtx_groups < 0 || m.numof_vtx_groups < 0 ||
            uint64_t(m.index_vtx_groups) + uint64_t(m.numof_vtx_groups) > maxVgs)
          return Fail("object %u model %d: vertex groups outside the block", i, mi);
        for (int32_t g = 0; g < m.numof_vtx_groups; ++g) {
          uint64_t gi = uint64_t(m.index_vtx_groups) + g;
          if (!vgChecked.insert(gi).second) continue;
          if (!CheckVertexGroup(i, h, vgs[gi], maxPrims)) return false;
        }
      }
    }
    // Words the game rewrites at run time (the root's flags, each format's shader type) must not
    // be offsets, or a rewrite would send an offset anywhere.
    if (RelocatedAt(&nodes[0].flags)) return Fail("object %u: root node overlaps an offset", i);
    for (int32_t k = 0; k < h->numof_vtx_formats; ++k)
      if (RelocatedAt(&h->offset_vtx_formats.Get()[k].vertex_shader_type))
        return Fail("object %u format %d overlaps an offset", i, k);
    // Runs after the loop above because CheckTree uses child and sibling numbers as indices
    // without testing their upper bound.
    return CheckTree(i, nodes, nn);
  }

  bool RelocatedAt(const void* p) const {
    // A pointer before the block wraps to a huge offset, which the size test below turns into
    // false.
    uint64_t at = uint64_t(static_cast<const uint8_t*>(p) - b_);
    return at / 4 < done_.size() && done_[at / 4] != 0;
  }

  bool CheckFormats(uint32_t i, const ObjectHeader* h) {
    const VtxFormatList* f = h->offset_vtx_formats.Get();
    for (int32_t k = 0; k < h->numof_vtx_formats; ++k) {
      const VtxFormatList& v = f[k];
      // Tested again although the first pass did so, because an overlapping record relocated later
      // may have changed the word.
      if (v.numof_stream < 1 || v.numof_stream > 4)
        return Fail("object %u format %d: %d streams", i, k, v.numof_stream);
      if (v.index_buffer_size > 0 && !In(v.offset_indices.Get(), v.index_buffer_size, 1, 2))
        return Fail("object %u format %d: index data outside the block", i, k);
      // A format without vertices still reaches the upload, which divides by the vertex size.
      if (v.vertex_format_size == 0) return Fail("object %u format %d: 0 bytes per vertex", i, k);
      // With no vertex bytes, neither layout nor streams matter. CheckVertexGroup then counts 0
      // vertices and refuses any primitive that reads an index.
      if (v.vertex_buffer_size == 0) continue;
      uint32_t need = xmtFileVertexSize(v.vertex_format, v.vertex_shader_type);
      // The stored size may exceed the layout, leaving unused bytes in each vertex: 36 stored for
      // a need of 32 passes.
      if (need > v.vertex_format_size)
        return Fail("object %u format %d: %u bytes per vertex, the layout needs %u", i, k,
                    v.vertex_format_size, need);
      // Every stream must hold the full vertex_buffer_size, at any alignment.
      for (int s = 0; s < v.numof_stream; ++s)
        if (!In(v.offset_vertices[s].Get(), v.vertex_buffer_size, 1, 1))
          return Fail("object %u format %d: stream %d outside the block", i, k, s);
    }
    return true;
  }

  // Follows one vertex group through both passes to its material groups and primitive lists, down
  // to the single indices. The formats must have been checked before.
  bool CheckVertexGroup(uint32_t i, const ObjectHeader* h, const VtxGroupInfo& g,
                        uint64_t maxPrims) {
    if (g.index_vtxfmt < 0 || g.index_vtxfmt >= h->numof_vtx_formats)
      return Fail("object %u: vertex group uses format %d of %d", i, g.index_vtxfmt,
                  h->numof_vtx_formats);
    const VtxFormatList& f = h->offset_vtx_formats.Get()[g.index_vtxfmt];
    uint64_t indexCount = f.index_buffer_size / 2;
    // Rounds down, so a partial vertex at the end does not count: 100 bytes at 36 each are 2
    // vertices.
    uint64_t vertexCount = f.vertex_format_size ? f.vertex_buffer_size / f.vertex_format_size : 0;
    const uint16_t* indices = f.offset_indices.Get();
    const MatGroupInfo* mgs = h->offset_mat_groups.Get();
    const PrimitiveList* prims = h->offset_primitives.Get();
    for (int p = 0; p < 2; ++p) {
      if (g.numof_mat_groups[p] < 0 ||
          uint64_t(g.index_mat_groups[p]) + uint64_t(g.numof_mat_groups[p]) >
              uint64_t(h->numof_mat_groups))
        return Fail("object %u: pass %d material groups out of range", i, p);
      for (int32_t m = 0; m < g.numof_mat_groups[p]; ++m) {
        const MatGroupInfo& mg = mgs[g.index_mat_groups[p] + m];
        if (mg.index_material < 0 || mg.index_material >= h->numof_materials)
          return Fail("object %u: material group uses material %d of %d", i, mg.index_material,
                      h->numof_materials);
        if (mg.index_primitives < 0 || uint64_t(mg.index_primitives) >= maxPrims)
          return Fail("object %u: primitive list %d outside the block", i, mg.index_primitives);
        const PrimitiveList& pl = prims[mg.index_primitives];
        // Type 10 is accepted, but xmtIndexCount gives 0 for it, so none of its indices are read.
        if (pl.primitive_type < 1 || pl.primitive_type > 10)
          return Fail("object %u: primitive type %u", i, pl.primitive_type);
        uint64_t n = xmtIndexCount(pl.primitive_type, pl.primitive_count);
        if (uint64_t(pl.start_index) + n > indexCount)
          return Fail("object %u: primitives read indices %u to %llu of %llu", i, pl.start_index,
                      (unsigned long long)(pl.start_index + n), (unsigned long long)indexCount);
        for (uint64_t x = 0; x < n; ++x) {
          uint16_t v;
          std::memcpy(&v, indices + pl.start_index + x, 2);
          // The vertex reached is the index plus the group's base. With base 100 and 105 vertices,
          // index 4 is the last one allowed.
          if (uint64_t(mg.base_index) + v >= vertexCount)
            return Fail("object %u: index %u past the %llu vertices", i,
                        unsigned(mg.base_index + v), (unsigned long long)vertexCount);
        }
      }
    }
    return true;
  }

  // The draw walk follows child and sibling links from node 0: they must form a tree.
  bool CheckTree(uint32_t i, const CullingNode* nodes, uint64_t nn) {
    // Uses its own stack instead of recursion, so a long chain of links cannot exhaust the call
    // stack. A cycle or a node with two parents shows up as a second visit and fails. Nodes that
    // no link reaches are not refused.
    std::vector<uint8_t> seen(nn, 0);
    std::vector<int32_t> stack{0};
    while (!stack.empty()) {
      int32_t k = stack.back();
      stack.pop_back();
      if (seen[k]) return Fail("object %u: culling node %d reached twice", i, k);
      seen[k] = 1;
      if (nodes[k].index_sibling >= 0) stack.push_back(nodes[k].index_sibling);
      if (nodes[k].index_child >= 0) stack.push_back(nodes[k].index_child);
    }
    return true;
  }

  bool Check() {
    const TAG_XMDLHEAD* head = reinterpret_cast<const TAG_XMDLHEAD*>(b_);
    // Relocate cleared the table offset in this case, so it must not be followed.
    if (head->mdlnum == 0) return true;
    const RelOff<ObjectHeader>* table = head->mdldata_table.Get();
    if (!In(table, head->mdlnum, 4, 4)) return Fail("object table outside the block");
    std::set<const ObjectHeader*> seen;
    for (uint32_t i = 0; i < head->mdlnum; ++i) {
      const ObjectHeader* h = table[i].Get();
      // Compares addresses after relocation, so entries sharing an object cost one check.
      if (!seen.insert(h).second) continue;
      if (!CheckObject(i, h)) return false;
    }
    return true;
  }

  uint8_t* b_;
  size_t size_;
  const char* file_;
  std::vector<uint8_t> done_;
};

}  // namespace

// Mounts in place: on success the offsets are self-relative and the lookups in section 5 may be
// used. A block that fails, or that is already mounted, must not be passed in again, since its
// offsets no longer count from the block or object.
int xmtMountModelBlock(uint8_t* block, size_t size, const char* file) {
  if (!block || reinterpret_cast<uintptr_t>(block) % 4 != 0) {
    Report(file, "model block missing or misaligned");
    return 0;
  }
  // Self-relative offsets are signed 32-bit, so any distance within the block has to fit in 31
  // bits.
  if (size > 0x7FFFFFFF) {
    Report(file, "model block of %zu bytes", size);
    return 0;
  }
  Mounter m(block, size, file);
  return m.Relocate() && m.Check() ? 1 : 0;
}

// Needs a mounted object: CheckObject has shown that the matrices do not lie before the nodes and
// that the result is at least 1.
int32_t xmtNumCullNodes(const ObjectHeader* h) {
  const uint8_t* a = reinterpret_cast<const uint8_t*>(h->offset_cull_nodes.Get());
  const uint8_t* b = reinterpret_cast<const uint8_t*>(h->offset_matrices.Get());
  return static_cast<int32_t>((b - a) / static_cast<ptrdiff_t>(sizeof(CullingNode)));
}

int32_t xmtNumMatrices(const ObjectHeader* h) {
  const uint8_t* a = reinterpret_cast<const uint8_t*>(h->offset_matrices.Get());
  const uint8_t* b = reinterpret_cast<const uint8_t*>(h->offset_models.Get());
  return static_cast<int32_t>((b - a) / static_cast<ptrdiff_t>(sizeof(_D3DMATRIX)));
}

// ---------------------------------------------------------------------------------------------
// 4. Texture block
// ---------------------------------------------------------------------------------------------

int xmtMountTextureBlock(uint8_t* block, size_t size, const char* file) {
  if (!block || reinterpret_cast<uintptr_t>(block) % 4 != 0 || size > 0x7FFFFFFF) {
    Report(file, "texture block missing, misaligned or too large");
    return 0;
  }
  // Lends its word flags and reports here; its model passes Relocate and Check are not used.
  Mounter m(block, size, file);
  // Fail returns false; the comma drops that and yields the int 0.
  if (size < sizeof(TAG_XTEXHEAD)) return m.Fail("texture block of %zu bytes", size), 0;
  uint32_t texnum = m.Raw(offsetof(TAG_XTEXHEAD, texnum));
  uint32_t bundleOff = m.Raw(offsetof(TAG_XTEXHEAD, texdata_offset));
  uint32_t tableOff = m.Raw(offsetof(TAG_XTEXHEAD, texofst_table));
  if (texnum == 0) {
    // Nothing is read: the offsets read as null.
    std::memset(block + offsetof(TAG_XTEXHEAD, texdata_offset), 0, 8);
    // The table is not followed later either, because xmtGetTextureHeader refuses every index when
    // texnum is 0.
    return 1;
  }
  if (bundleOff == 0 || bundleOff % 4 != 0 || bundleOff > size)
    return m.Fail("texture bundle at %u", bundleOff), 0;
  // The bundle is checked before its header is copied and its sizes are used.
  if (!xprCheckBundle(block + bundleOff, size - bundleOff, file)) return 0;
  XPR_HEADER xpr;
  std::memcpy(&xpr, block + bundleOff, sizeof xpr);
  // The loader drops the pixel data by shrinking the block: it must be the block's tail, and
  // everything that stays (this head, the header table) must lie before it.
  uint64_t kept = uint64_t(bundleOff) + xpr.dwHeaderSize;
  // A bundle at 64 with 512 header bytes and 4608 in total needs a block of exactly 4672 bytes, of
  // which the first 576 are kept.
  if (uint64_t(bundleOff) + xpr.dwTotalSize != size)
    return m.Fail("pixel data is not the texture block's tail"), 0;
  // The table stays in front of the bundle: texture headers get their names and flags written at
  // run time, which must never land on a table entry.
  if (bundleOff < sizeof(TAG_XTEXHEAD) || tableOff < sizeof(TAG_XTEXHEAD) || tableOff % 4 != 0 ||
      tableOff > bundleOff || texnum > (bundleOff - tableOff) / 4)
    return m.Fail("texture table of %u entries outside the header part", texnum), 0;
  m.Reserve(offsetof(TAG_XTEXHEAD, flag));
  m.Reserve(offsetof(TAG_XTEXHEAD, texnum));
  m.Reserve(offsetof(TAG_XTEXHEAD, texname_table));
  if (!m.Reloc(offsetof(TAG_XTEXHEAD, texdata_offset), bundleOff, "texture bundle") ||
      !m.Reloc(offsetof(TAG_XTEXHEAD, texofst_table), tableOff, "texture table"))
    return 0;
  for (uint32_t i = 0; i < texnum; ++i) {
    uint64_t at = tableOff + 4ull * i;
    // Must precede the read in the next step, which expects the entry's original file offset.
    if (m.Relocated(at)) return m.Fail("texture table overlaps another record"), 0;
    // An entry counts from just after the bundle's XPR_HEADER, not from the block's start, so both
    // are added before relocation.
    uint64_t target = uint64_t(bundleOff) + sizeof(XPR_HEADER) + m.Raw(at);
    if (target >= kept) return m.Fail("texture %u header outside the header part", i), 0;
    // Claims the table entry and not the header it aims at, so two entries may share one texture
    // header.
    if (!m.Reloc(at, target, "texture header")) return 0;
  }
  // Check what the loader will read, after relocation.
  const TAG_XTEXHEAD* th = reinterpret_cast<const TAG_XTEXHEAD*>(block);
  const uint8_t* bundle = reinterpret_cast<const uint8_t*>(th->texdata_offset.Get());
  if (!xprCheckBundle(bundle, size - bundleOff, file)) return 0;
  const RelOff<D3DTexture>* table = th->texofst_table.Get();
  for (uint32_t i = 0; i < texnum; ++i) {
    const uint8_t* hdr = reinterpret_cast<const uint8_t*>(table[i].Get());
    if (!hdr || hdr < bundle || hdr >= block + size) return m.Fail("texture %u header lost", i), 0;
    if (!xprCheckTexture(bundle, uint32_t(hdr - bundle), file, int(i))) return 0;
  }
  return 1;
}

// Run this after the model block has been mounted: it follows relocated offsets and tests neither
// the pointer nor the offsets itself. It is separate from the mount because the number of textures
// comes from the other block.
int xmtCheckTextureIndices(const uint8_t* model_block, uint32_t texnum, const char* file) {
  // The cast just satisfies xmtGetObject's signature; nothing is written through it.
  uint8_t* b = const_cast<uint8_t*>(model_block);
  const TAG_XMDLHEAD* head = reinterpret_cast<const TAG_XMDLHEAD*>(model_block);
  for (uint32_t i = 0; i < head->mdlnum; ++i) {
    const ObjectHeader* h = xmtGetObject(b, i);
    const MaterialList* m = h->offset_materials.Get();
    for (int32_t k = 0; k < h->numof_materials; ++k)
      for (int s = 0; s < 4; ++s) {
        int32_t t = m[k].texture[s].index;
        // -1 means no texture on the stage. With texnum 0 it is the one value that passes.
        if (t != -1 && (t < 0 || uint32_t(t) >= texnum)) {
          Report(file, "object %u material %d stage %d uses texture %d of %u", i, k, s, t, texnum);
          return 0;
        }
      }
  }
  return 1;
}

namespace {

// An aligned copy of a block, as the mounts need it.
std::vector<uint32_t> AlignedCopy(const uint8_t* block, size_t size) {
  // Words of 32 bits give the 4-byte alignment the mounts insist on. The spare word keeps the
  // vector non-empty, so data() is not null even for a size of 0.
  std::vector<uint32_t> copy((size + 3) / 4 + 1, 0);
  if (size) std::memcpy(copy.data(), block, size);
  return copy;
}

}  // namespace

// Mounts a copy, so the caller's bytes keep their file offsets and can still be mounted
// afterwards.
int xmtCheckModelBlock(const uint8_t* block, size_t size, uint32_t texnum, const char* file) {
  // Takes the mount's own path for a null block, which reports it and returns 0.
  if (!block) return xmtMountModelBlock(nullptr, 0, file);
  std::vector<uint32_t> copy = AlignedCopy(block, size);
  uint8_t* b = reinterpret_cast<uint8_t*>(copy.data());
  // The texture indices are looked at only if the mount succeeded, as they are found through
  // relocated offsets.
  return xmtMountModelBlock(b, size, file) && xmtCheckTextureIndices(b, texnum, file) ? 1 : 0;
}

// Tests a copy too, for the same reason as xmtCheckModelBlock; the relocated copy is dropped on
// return.
int xmtCheckTextureBlock(const uint8_t* block, size_t size, const char* file) {
  if (!block) return xmtMountTextureBlock(nullptr, 0, file);
  std::vector<uint32_t> copy = AlignedCopy(block, size);
  return xmtMountTextureBlock(reinterpret_cast<uint8_t*>(copy.data()), size, file);
}

// ---------------------------------------------------------------------------------------------
// 5. Lookups
// ---------------------------------------------------------------------------------------------

ObjectHeader* xmtGetObject(uint8_t* model_block, uint32_t i) {
  if (!model_block) return nullptr;
  TAG_XMDLHEAD* head = reinterpret_cast<TAG_XMDLHEAD*>(model_block);
  // Also covers the block without objects, whose table offset is null.
  if (i >= head->mdlnum) return nullptr;
  // Both steps add a distance to the field's own address, so a mounted block can be moved as a
  // whole and still resolve.
  return head->mdldata_table.Get()[i].Get();
}

D3DTexture* xmtGetTextureHeader(uint8_t* texture_block, uint32_t i) {
  if (!texture_block) return nullptr;
  TAG_XTEXHEAD* head = reinterpret_cast<TAG_XTEXHEAD*>(texture_block);
  if (i >= head->texnum) return nullptr;
  return head->texofst_table.Get()[i].Get();
}

XPR_HEADER* xmtGetBundle(uint8_t* texture_block) {
  if (!texture_block) return nullptr;
  // Gives null for a block mounted with no textures, because its offset was cleared, so callers
  // must test the result.
  return reinterpret_cast<TAG_XTEXHEAD*>(texture_block)->texdata_offset.Get();
}
