// Model hierarchies: mounting the model and motion files, evaluating a model at a frame, and
// queuing its shapes as matrix sprite requests.
//
//  1. mounting (each offset field relocated once, even when records share it; records that hold
//     offsets or evaluated values may not overlap records of another kind, and every link to a
//     shape, material or texture track must land on a record of the model's arrays)
//  2. evaluation
//  3. drawing
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <unordered_set>

#include "render/dx_matrix.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"

// ---------------------------------------------------------------------------------------------
// 1. Mounting
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int kMaxSubDepth = 64;  // sub-node nesting a model may have

class Mounter {
 public:
  // `file`: the file's name, for the refusals.
  Mounter(uint8_t* base, size_t size, const char* file) : base_(base), size_(size), file_(file) {}

  // Relocates a field once. A field already relocated (a record shared by two owners) must still
  // leave room for what this owner reads through it. Records are read in place, so a target of
  // records with 4-byte fields must lie on a 4-byte boundary (the block itself does).
  template <typename T>
  bool Field(RelOff<T>* f, int64_t count = 1, uint64_t elem = sizeof(T)) {
    if (count < 0) return false;
    const uint64_t align = elem % 4 == 0 ? 4 : alignof(T);
    if (done_.insert(&f->off).second) {
      uint32_t file_off;
      std::memcpy(&file_off, &f->off, 4);
      if (file_off % align != 0) return false;
      return RelocateOffset(base_, size_, &f->off, uint64_t(count), elem);
    }
    if (f->off == 0) return true;
    const uint8_t* target = reinterpret_cast<const uint8_t*>(&f->off) + f->off;
    if (uint64_t(target - base_) % align != 0) return false;
    return BlockView{base_, size_}.Contains(uint64_t(target - base_), uint64_t(count), elem);
  }
  // An array field: a count with no array is refused (the records would be read from address 0).
  template <typename T>
  bool Array(RelOff<T>* f, int32_t n) {
    if (n < 0 || (n > 0 && f->off == 0)) return false;
    return Field(f, n);
  }
  bool Visit(const void* record) { return visited_.insert(record).second; }
  size_t size() const { return size_; }
  const char* file() const { return file_; }
  // A refusal that has said why: the mount adds no line of its own.
  void Said() { said_ = true; }
  bool said() const { return said_; }

  // Claims `bytes` at `record` for records of kind `kind`. The same record claimed again by the
  // same kind is shared; any other overlap is refused, since evaluation writes into these
  // records and relocation rewrites their offsets.
  bool Claim(const void* record, uint64_t bytes, int kind) {
    if (bytes == 0) return true;
    uintptr_t a = reinterpret_cast<uintptr_t>(record), b = a + bytes;
    auto next = claims_.lower_bound(a);
    if (next != claims_.end() && next->first == a)
      return next->second.end == b && next->second.kind == kind;
    if (next != claims_.end() && next->first < b) return false;
    if (next != claims_.begin() && std::prev(next)->second.end > a) return false;
    claims_[a] = {b, kind};
    return true;
  }

 private:
  struct Span {
    uintptr_t end;
    int kind;
  };
  uint8_t* base_;
  size_t size_;
  const char* file_;
  bool said_ = false;
  std::unordered_set<const void*> done_;
  std::unordered_set<const void*> visited_;
  std::map<uintptr_t, Span> claims_;
};

enum { kModelRec, kNodeRec, kShapeArr, kMatRefRec, kMaterialArr, kTexTrackArr, kTexDataRec,
       kTexItemArr, kRec52 };

// True when `p` is null or the start of one of `n` records of `elem` bytes at `first`.
bool NullOrRecordOf(const void* p, const void* first, int32_t n, size_t elem) {
  if (!p) return true;
  if (!first || n <= 0) return false;
  const uint8_t* q = static_cast<const uint8_t*>(p);
  const uint8_t* f = static_cast<const uint8_t*>(first);
  if (q < f) return false;
  size_t d = size_t(q - f);
  return d % elem == 0 && d / elem < size_t(n);
}

bool MountHrc(Mounter& m, const AT_ModelData* d, tagAT_Hrc* node, int depth) {
  // Sibling chains are walked in a loop, sub-trees by recursion to a bounded depth.
  for (; node; node = node->next.Get()) {
    if (depth > kMaxSubDepth) return false;
    if (!m.Claim(node, sizeof *node, kNodeRec)) return false;
    if (!m.Visit(node)) return true;  // already mounted (shared or cyclic): stop here
    if (!m.Field(&node->shape) || !m.Field(&node->next) || !m.Field(&node->sub)) return false;
    if (!NullOrRecordOf(node->shape.Get(), d->shapes.Get(), d->shape_count, sizeof(tagAT_Shape)))
      return false;
    if (!MountHrc(m, d, node->sub.Get(), depth + 1)) return false;
  }
  return true;
}

bool MountShape(Mounter& m, const AT_ModelData* d, tagAT_Shape* s) {
  if (!m.Field(&s->points, 4) || !m.Field(&s->o16, 1) || !m.Field(&s->o24, 1) ||
      !m.Field(&s->o28, 1) || !m.Field(&s->o32, 1) || !m.Field(&s->uv, 4) || !m.Field(&s->o40, 1))
    return false;
  if (!m.Field(&s->material)) return false;
  if (AT_MaterialRef* ref = s->material.Get()) {
    if (!m.Claim(ref, sizeof *ref, kMatRefRec) || !m.Field(&ref->material)) return false;
    if (!NullOrRecordOf(ref->material.Get(), d->materials.Get(), d->material_count,
                        sizeof(AT_Material)))
      return false;
  }
  if (!m.Field(&s->o52, 1, 8)) return false;
  if (uint8_t* rec = s->o52.Get()) {
    if (!m.Claim(rec, 8, kRec52)) return false;
    if (!m.Field(reinterpret_cast<RelOff<uint8_t>*>(rec + 4), 1)) return false;
  }
  return true;
}

// The entries of the 0-ended table at the block's start, each checked to leave room for `elem`.
bool ForEachTableEntry(uint8_t* block, size_t size, uint32_t elem,
                       bool (*fn)(Mounter&, uint8_t*), Mounter& m) {
  for (size_t i = 0; i * 4 + 4 <= size; ++i) {
    uint32_t ofs;
    std::memcpy(&ofs, block + 4 * i, 4);
    if (ofs == 0) return true;
    if (ofs % 4 != 0 || ofs > size || size - ofs < elem) return false;
    if (!fn(m, block + ofs)) return false;
  }
  return false;  // no end word
}

bool MountModel(Mounter& m, uint8_t* rec) {
  AT_ModelData* d = reinterpret_cast<AT_ModelData*>(rec);
  if (d->shape_count < 0 || d->material_count < 0 || d->textrack_count < 0) return false;
  if (!m.Claim(d, sizeof *d, kModelRec)) return false;
  if (!m.Visit(d)) return true;  // named twice in the table
  if (!m.Field(&d->root) || !m.Array(&d->shapes, d->shape_count) ||
      !m.Array(&d->materials, d->material_count) || !m.Array(&d->textracks, d->textrack_count))
    return false;
  if (!m.Claim(d->shapes.Get(), uint64_t(d->shape_count) * sizeof(tagAT_Shape), kShapeArr) ||
      !m.Claim(d->materials.Get(), uint64_t(d->material_count) * sizeof(AT_Material),
               kMaterialArr) ||
      !m.Claim(d->textracks.Get(), uint64_t(d->textrack_count) * sizeof(AT_TexTrack),
               kTexTrackArr))
    return false;
  if (!MountHrc(m, d, d->root.Get(), 0)) return false;
  for (int32_t i = 0; i < d->shape_count; ++i)
    if (!MountShape(m, d, &d->shapes[size_t(i)])) return false;
  for (int32_t i = 0; i < d->material_count; ++i) {
    AT_Material& mt = d->materials[size_t(i)];
    if (!m.Field(&mt.tex) || !m.Field(&mt.unused84, 1)) return false;
    if (!NullOrRecordOf(mt.tex.Get(), d->textracks.Get(), d->textrack_count, sizeof(AT_TexTrack)))
      return false;
  }
  for (int32_t i = 0; i < d->textrack_count; ++i) {
    AT_TexTrack& t = d->textracks[size_t(i)];
    if (t.kind == 0) {
      if (!m.Field(&t.data, 1, sizeof(AT_TexData0))) return false;
      if (!m.Claim(t.data.Get(), sizeof(AT_TexData0), kTexDataRec)) return false;
    } else if (t.kind == 1) {
      if (!m.Field(&t.data, 1, sizeof(AT_TexData1))) return false;
      if (AT_TexData1* d1 = reinterpret_cast<AT_TexData1*>(t.data.Get())) {
        if (!m.Claim(d1, sizeof *d1, kTexDataRec) || !m.Array(&d1->items, d1->n)) return false;
        if (!m.Claim(d1->items.Get(), uint64_t(d1->n) * sizeof(AT_TexItem), kTexItemArr))
          return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

bool MountPackTable(Mounter& m, AT_PackTable* pt) {
  if (!m.Array(&pt->packs, pt->n)) return false;
  for (int32_t i = 0; i < pt->n; ++i) {
    AT_Pack& p = pt->packs[size_t(i)];
    if (!m.Array(&p.curves, p.n)) return false;
    for (int32_t c = 0; c < p.n; ++c) {
      AT_Fcurve& f = p.curves[size_t(c)];
      if (!m.Array(&f.keys, f.n)) return false;
    }
  }
  return true;
}

bool MountMotion(Mounter& m, uint8_t* rec) {
  AT_AnimData* a = reinterpret_cast<AT_AnimData*>(rec);
  if (!m.Visit(a)) return true;  // named twice in the table
  // The player steps a frame by the rate and reads it back as a whole frame.
  if (!sprAniFrameInRange(float(a->start)) || !sprAniFrameInRange(float(a->end)) || !sprAniFrameInRange(a->fps)) {
    std::printf("ani_data_mount: %s: a motion has start %d, end %d and rate %g outside the frames\n", m.file(),
                int(a->start), int(a->end), double(a->fps));
    m.Said();
    return false;
  }
  return MountPackTable(m, &a->node) && MountPackTable(m, &a->unused) &&
         MountPackTable(m, &a->material) && MountPackTable(m, &a->texture);
}

}  // namespace

int32_t mdl_data_mount(uint8_t* block, size_t size, const char* file) {
  if (!block) return 0;
  Mounter m(block, size, file);
  if (!ForEachTableEntry(block, size, sizeof(AT_ModelData), MountModel, m)) {
    std::printf("mdl_data_mount: %s: an offset lies outside the model file\n", file);
    return 0;
  }
  return 1;
}

int32_t ani_data_mount(uint8_t* block, size_t size, const char* file) {
  if (!block) return 0;
  Mounter m(block, size, file);
  if (!ForEachTableEntry(block, size, sizeof(AT_AnimData), MountMotion, m)) {
    if (!m.said()) std::printf("ani_data_mount: %s: an offset lies outside the motion file\n", file);
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// 2. Evaluation
// ---------------------------------------------------------------------------------------------

float __fcvEval(const AT_Fcurve* c, float t) {
  if (!c || c->n <= 0 || !c->keys.Get()) return 0.0f;
  const AET_Key* k = c->keys.Get();
  int n = c->n;
  if (n == 1) return k[0].value;
  if (t >= k[n - 1].frame) return k[n - 1].value;
  if (t <= k[0].frame) return k[0].value;
  int lo = 0, hi = n - 1;  // k[lo].frame <= t < k[hi].frame
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (k[mid].frame <= t) lo = mid;
    else hi = mid;
  }
  const AET_Key& k0 = k[lo];
  const AET_Key& k1 = k[hi];
  float d = k1.frame - k0.frame;
  if (d == 0.0f) return k1.value;
  float s = (t - k0.frame) / d, s2 = s * s, s3 = s2 * s;
  return (2 * s3 - 3 * s2 + 1) * k0.value + (3 * s2 - 2 * s3) * k1.value +
         (s3 - 2 * s2 + s) * d * k0.out_slope + (s3 - s2) * d * k1.in_slope;
}

int32_t AT_animGetStartFrame(const AT_AnimData* a) { return a ? a->start : 1; }
int32_t AT_animGetEndFrame(const AT_AnimData* a) { return a ? a->end : 100; }
float AT_animGetFps(const AT_AnimData* a) { return a ? a->fps : 60.0f; }

namespace {

// Truncates a curve value to an integer; values beyond the integers (or not numbers) are held at
// the nearest bound (0 for not a number) instead of overflowing the conversion.
int32_t Trunc(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return int32_t(v);
}

const AT_Pack* PackOf(const AT_PackTable& pt, int32_t track) {
  if (track < 0 || track >= pt.n || !pt.packs.Get()) return nullptr;
  return &pt.packs[size_t(track)];
}

float CurveOf(const AT_Pack* p, int i, float t) {
  if (!p || i >= p->n || !p->curves.Get()) return 0.0f;
  return __fcvEval(&p->curves[size_t(i)], t);
}

constexpr int kMaxNodeVisits = 4096;  // a shared or cyclic node graph still ends

void CalcNode(tagAT_Hrc* node, const AT_AnimData* a, float t, int* budget, int depth) {
  if (depth > kMaxSubDepth) return;
  for (; node && --*budget > 0; node = node->next.Get()) {
    const AT_Pack* p = PackOf(a->node, node->track);
    for (int i = 0; i < 9; ++i) node->val[i] = CurveOf(p, i, t);
    node->visible = Trunc(CurveOf(p, 9, t) + 0.5f);
    CalcNode(node->sub.Get(), a, t, budget, depth + 1);
    if (!node->visible) break;
  }
}

}  // namespace

void AT_animCalc(AT_ModelData* model, const AT_AnimData* a, int frame) {
  if (!model || !a) return;
  float fps = a->fps != 0.0f ? a->fps : 60.0f;
  float t = float(frame) / fps;
  int budget = kMaxNodeVisits;
  CalcNode(model->root.Get(), a, t, &budget, 0);
  for (int32_t i = 0; i < model->material_count; ++i) {
    AT_Material& m = model->materials[size_t(i)];
    const AT_Pack* p = PackOf(a->material, m.track);
    for (int c = 0; c < 17; ++c) m.val[c] = CurveOf(p, c, t);
    m.extra = CurveOf(p, 17, t);
  }
  for (int32_t i = 0; i < model->textrack_count; ++i) {
    AT_TexTrack& tt = model->textracks[size_t(i)];
    const AT_Pack* p = PackOf(a->texture, tt.track);
    if (tt.kind == 0) {
      AT_TexData0* d = reinterpret_cast<AT_TexData0*>(tt.data.Get());
      if (!d) continue;
      for (int c = 0; c < 5; ++c) d->val[c] = CurveOf(p, c, t);
      d->wrap = Trunc(CurveOf(p, 5, t));
      d->word28 = Trunc(CurveOf(p, 6, t));
      d->texture = Trunc(CurveOf(p, 7, t) + 0.5f);
    } else if (tt.kind == 1) {
      AT_TexData1* d = reinterpret_cast<AT_TexData1*>(tt.data.Get());
      if (!d) continue;
      for (int32_t l = 0; l < d->n; ++l) d->items[size_t(l)].value = CurveOf(p, l, t);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// 3. Drawing
// ---------------------------------------------------------------------------------------------

namespace {

// out = a x b (row vectors: a acts first).
void Mul(_D3DMATRIX* out, const _D3DMATRIX& a, const _D3DMATRIX& b) {
  _D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
  *out = r;
}

void Translation(_D3DMATRIX* out, float x, float y, float z) {
  D3DXMatrixScaling(out, 1.0f, 1.0f, 1.0f);
  out->_41 = x;
  out->_42 = y;
  out->_43 = z;
}

void Multiply(D3DXMATRIX* p, const _D3DMATRIX& t) { Mul(p, t, *p); }

void DrawNode(const tagXSTSET* set, const tagAT_Hrc* node, D3DXMATRIX* P, long prio, int* budget,
              int depth);

// A node and, while the node just drawn is visible, its next nodes, all on the one matrix P. The
// budget is shared by the whole draw, so a file whose links loop back still ends; sub-trees end
// at the depth the mounting accepts.
void DrawChain(const tagXSTSET* set, const tagAT_Hrc* node, D3DXMATRIX* p, long prio, int* budget,
               int depth) {
  for (; node && *budget > 0 && depth <= kMaxSubDepth; node = node->next.Get()) {
    DrawNode(set, node, p, prio, budget, depth);
    if (!node->visible) break;
  }
}

}  // namespace

void put_sprani_sub(const tagXSTSET* set, long prio, const D3DXMATRIX* m, const tagAT_Hrc* root) {
  D3DXMATRIX P;
  _D3DMATRIX t;
  Translation(&t, 320.0f, 240.0f, 0.0f);
  if (m) Mul(&P, *m, t);
  else std::memcpy(&P, &t, sizeof t);
  int budget = kMaxNodeVisits;
  DrawChain(set, root, &P, prio, &budget, 0);
}

void put_sprani_hrc(const tagXSTSET* set, const tagAT_Hrc* node, D3DXMATRIX* P, long prio) {
  int budget = kMaxNodeVisits;
  DrawNode(set, node, P, prio, &budget, 0);
}

namespace {

void DrawNode(const tagXSTSET* set, const tagAT_Hrc* node, D3DXMATRIX* P, long prio, int* budget,
              int depth) {
  if (!node || !P || --*budget < 0) return;
  if (node->sub.Get()) {
    D3DXMATRIX C = *P;
    DrawChain(set, node->sub.Get(), &C, prio, budget, depth + 1);
  }
  if (!node->visible) return;
  float x = node->val[0], y = node->val[1], rot = node->val[5];
  float sx = node->val[6], sy = node->val[7];
  _D3DMATRIX t;
  if (x != 0.0f || y != 0.0f) {
    Translation(&t, x, -y, 0.0f);
    Multiply(P, t);
  }
  if (rot != 0.0f) {
    D3DXMatrixRotationZ(&t, -rot * 0.017453292f);
    Multiply(P, t);
  }
  if (sx != 1.0f || sy != 1.0f) {
    D3DXMatrixScaling(&t, sx, sy, 1.0f);
    Multiply(P, t);
  }
  const tagAT_Shape* shape = node->shape.Get();
  if (!shape || !set || !set->head || !set->textures) return;
  const AT_MaterialRef* ref = shape->material.Get();
  const AT_Material* mat = ref ? ref->material.Get() : nullptr;
  const AT_TexTrack* tt = mat ? mat->tex.Get() : nullptr;
  if (!tt || tt->kind != 0 || !tt->data.Get() || !shape->points.Get() || !shape->uv.Get()) return;
  const AT_TexData0* td = reinterpret_cast<const AT_TexData0*>(tt->data.Get());
  tagSPRARGS2 r;
  init_sprargs2(&r);
  std::memcpy(&r.matrix, P, sizeof r.matrix);
  const AT_Point3* pts = shape->points.Get();
  const AT_UV* uv = shape->uv.Get();
  for (int i = 0; i < 4; ++i) {
    r.pos[i][0] = pts[i].x;
    r.pos[i][1] = pts[i].y;
    r.pos[i][2] = pts[i].z;
  }
  float a = (1.0f - mat->val[16]) * 255.0f;
  uint32_t ab = a <= 0.0f ? 0u : a >= 255.0f ? 255u : uint32_t(a);
  r.color = (sprani_current_color & 0xFFFFFF) | ab << 24;
  r.attr = mat->attr;
  r.wrap_u = r.wrap_v = 3;
  float uo = td->val[2], vo = td->val[3];
  D3DTexture* movie = (mat->attr & (SPR2_ATTR_TEXEL | SPR2_ATTR_TEXEL2)) ? GetMovieTexture() : nullptr;
  if (movie) {
    r.texture = movie;
    for (int k = 0; k < 4; ++k) {
      r.uv[k][0] = uv[k].u + uo;
      r.uv[k][1] = uv[(k + 2) % 4].v + vo;
    }
  } else {
    // The texture index comes from the motion: beyond the set's textures nothing is drawn.
    r.texture = td->texture >= 0 ? XstsetTexture(set, uint32_t(td->texture)) : nullptr;
    for (int k = 0; k < 4; ++k) {
      r.uv[k][0] = uv[k].u + uo;
      r.uv[k][1] = uv[k].v + vo;
    }
    if (!(mat->attr & (SPR2_ATTR_TEXEL | SPR2_ATTR_TEXEL2))) {
      if (td->wrap & 1) r.wrap_u = 1;
      if (td->wrap & 2) r.wrap_v = 1;
    }
  }
  put_sprite_ex2(&r, float(prio));
}

}  // namespace
