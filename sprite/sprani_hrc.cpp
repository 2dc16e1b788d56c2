// Model hierarchies: mounting the model and motion files, evaluating a model at a frame, and
// queuing its shapes as matrix sprite requests.
//
//  1. mounting (each offset field relocated once, even when records share it)
//  2. evaluation
//  3. drawing
#include <cstdio>
#include <cstring>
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

class Mounter {
 public:
  Mounter(uint8_t* base, size_t size) : base_(base), size_(size) {}

  // Relocates a field once; a field already relocated is left alone.
  template <typename T>
  bool Field(RelOff<T>* f, int64_t count = 1, uint64_t elem = sizeof(T)) {
    if (count < 0) return false;
    if (!done_.insert(&f->off).second) return true;
    return RelocateOffset(base_, size_, &f->off, uint64_t(count), elem);
  }
  bool Visit(const void* record) { return visited_.insert(record).second; }
  size_t size() const { return size_; }

 private:
  uint8_t* base_;
  size_t size_;
  std::unordered_set<const void*> done_;
  std::unordered_set<const void*> visited_;
};

bool MountHrc(Mounter& m, tagAT_Hrc* node, int depth) {
  // Sibling chains are walked in a loop, sub-trees by recursion bounded by the block's node count.
  for (; node; node = node->next.Get()) {
    if (depth > 64) return false;
    if (!m.Visit(node)) return true;  // already mounted (shared or cyclic): stop here
    if (!m.Field(&node->shape) || !m.Field(&node->next) || !m.Field(&node->sub)) return false;
    if (!MountHrc(m, node->sub.Get(), depth + 1)) return false;
  }
  return true;
}

bool MountShape(Mounter& m, tagAT_Shape* s) {
  if (!m.Field(&s->points, 4) || !m.Field(&s->o16, 1) || !m.Field(&s->o24, 1) ||
      !m.Field(&s->o28, 1) || !m.Field(&s->o32, 1) || !m.Field(&s->uv, 4) || !m.Field(&s->o40, 1))
    return false;
  if (!m.Field(&s->material)) return false;
  if (AT_MaterialRef* ref = s->material.Get())
    if (!m.Field(&ref->material)) return false;
  if (!m.Field(&s->o52, 1, 8)) return false;
  if (uint8_t* rec = s->o52.Get())
    if (!m.Field(reinterpret_cast<RelOff<uint8_t>*>(rec + 4), 1)) return false;
  return true;
}

// The entries of the 0-ended table at the block's start, each checked to leave room for `elem`.
bool ForEachTableEntry(uint8_t* block, size_t size, uint32_t elem,
                       bool (*fn)(Mounter&, uint8_t*), Mounter& m) {
  for (size_t i = 0; i * 4 + 4 <= size; ++i) {
    uint32_t ofs;
    std::memcpy(&ofs, block + 4 * i, 4);
    if (ofs == 0) return true;
    if (ofs > size || size - ofs < elem) return false;
    if (m.Visit(block + ofs) && !fn(m, block + ofs)) return false;
  }
  return false;  // no end word
}

bool MountModel(Mounter& m, uint8_t* rec) {
  AT_ModelData* d = reinterpret_cast<AT_ModelData*>(rec);
  if (d->shape_count < 0 || d->material_count < 0 || d->textrack_count < 0) return false;
  if (!m.Field(&d->root) || !m.Field(&d->shapes, d->shape_count) ||
      !m.Field(&d->materials, d->material_count) || !m.Field(&d->textracks, d->textrack_count))
    return false;
  if (!MountHrc(m, d->root.Get(), 0)) return false;
  for (int32_t i = 0; i < d->shape_count; ++i)
    if (!MountShape(m, &d->shapes[size_t(i)])) return false;
  for (int32_t i = 0; i < d->material_count; ++i) {
    AT_Material& mt = d->materials[size_t(i)];
    if (!m.Field(&mt.tex) || !m.Field(&mt.unused84, 1)) return false;
  }
  for (int32_t i = 0; i < d->textrack_count; ++i) {
    AT_TexTrack& t = d->textracks[size_t(i)];
    if (t.kind == 0) {
      if (!m.Field(&t.data, 1, sizeof(AT_TexData0))) return false;
    } else if (t.kind == 1) {
      if (!m.Field(&t.data, 1, sizeof(AT_TexData1))) return false;
      if (AT_TexData1* d1 = reinterpret_cast<AT_TexData1*>(t.data.Get()))
        if (!m.Field(&d1->items, d1->n)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool MountPackTable(Mounter& m, AT_PackTable* pt) {
  if (!m.Field(&pt->packs, pt->n)) return false;
  for (int32_t i = 0; i < pt->n; ++i) {
    AT_Pack& p = pt->packs[size_t(i)];
    if (!m.Field(&p.curves, p.n)) return false;
    for (int32_t c = 0; c < p.n; ++c) {
      AT_Fcurve& f = p.curves[size_t(c)];
      if (!m.Field(&f.keys, f.n)) return false;
    }
  }
  return true;
}

bool MountMotion(Mounter& m, uint8_t* rec) {
  AT_AnimData* a = reinterpret_cast<AT_AnimData*>(rec);
  return MountPackTable(m, &a->node) && MountPackTable(m, &a->unused) &&
         MountPackTable(m, &a->material) && MountPackTable(m, &a->texture);
}

}  // namespace

int32_t mdl_data_mount(uint8_t* block, size_t size) {
  if (!block) return 0;
  Mounter m(block, size);
  if (!ForEachTableEntry(block, size, sizeof(AT_ModelData), MountModel, m)) {
    std::printf("mdl_data_mount: an offset lies outside the model file\n");
    return 0;
  }
  return 1;
}

int32_t ani_data_mount(uint8_t* block, size_t size) {
  if (!block) return 0;
  Mounter m(block, size);
  if (!ForEachTableEntry(block, size, sizeof(AT_AnimData), MountMotion, m)) {
    std::printf("ani_data_mount: an offset lies outside the motion file\n");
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

const AT_Pack* PackOf(const AT_PackTable& pt, int32_t track) {
  if (track < 0 || track >= pt.n || !pt.packs.Get()) return nullptr;
  return &pt.packs[size_t(track)];
}

float CurveOf(const AT_Pack* p, int i, float t) {
  if (!p || i >= p->n || !p->curves.Get()) return 0.0f;
  return __fcvEval(&p->curves[size_t(i)], t);
}

constexpr int kMaxNodeVisits = 4096;  // a shared or cyclic node graph still ends

void CalcNode(tagAT_Hrc* node, const AT_AnimData* a, float t, int* budget) {
  for (; node && --*budget > 0; node = node->next.Get()) {
    const AT_Pack* p = PackOf(a->node, node->track);
    for (int i = 0; i < 9; ++i) node->val[i] = CurveOf(p, i, t);
    node->visible = int32_t(CurveOf(p, 9, t) + 0.5f);
    CalcNode(node->sub.Get(), a, t, budget);
    if (!node->visible) break;
  }
}

}  // namespace

void AT_animCalc(AT_ModelData* model, const AT_AnimData* a, int frame) {
  if (!model || !a) return;
  float fps = a->fps != 0.0f ? a->fps : 60.0f;
  float t = float(frame) / fps;
  int budget = kMaxNodeVisits;
  CalcNode(model->root.Get(), a, t, &budget);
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
      d->wrap = int32_t(CurveOf(p, 5, t));
      d->word28 = int32_t(CurveOf(p, 6, t));
      d->texture = int32_t(CurveOf(p, 7, t) + 0.5f);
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

void DrawChain(const tagXSTSET* set, const tagAT_Hrc* node, D3DXMATRIX* p, long prio, int depth) {
  for (; node && depth < 64; node = node->next.Get()) {
    put_sprani_hrc(set, node, p, prio);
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
  DrawChain(set, root, &P, prio, 0);
}

void put_sprani_hrc(const tagXSTSET* set, const tagAT_Hrc* node, D3DXMATRIX* P, long prio) {
  static int s_depth = 0;  // sub-trees deeper than this are not drawn (cyclic files)
  if (!node || !P) return;
  if (node->sub.Get() && s_depth < 64) {
    D3DXMATRIX C = *P;
    ++s_depth;
    DrawChain(set, node->sub.Get(), &C, prio, 0);
    --s_depth;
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
