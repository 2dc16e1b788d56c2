// Layered compositions: mounting in place, curve and layer evaluation, and drawing through the
// matrix stack into matrix sprite requests.
//
//  1. mounting (every link checked: it must stay inside the block and lead to a record of the
//     same scene, so a corrupt file cannot send the evaluator outside it; records that mounting
//     rewrites may not overlap, or an offset would be relocated twice)
//  2. evaluation
//  3. drawing, the drawing state and the mask store
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "render/dx_matrix.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"

// ---------------------------------------------------------------------------------------------
// 1. Mounting
// ---------------------------------------------------------------------------------------------

namespace {

bool Reloc(uint8_t* base, size_t size, RelOff<uint8_t>* f, uint64_t count, uint64_t elem) {
  return RelocateOffset(base, size, &f->off, count, elem);
}
template <typename T>
bool Reloc(uint8_t* base, size_t size, RelOff<T>* f, int64_t count) {
  if (count < 0) return false;
  return RelocateOffset(base, size, f, uint64_t(count));
}

// The file offset a field holds before relocation.
uint32_t FileOff(const void* field) {
  uint32_t v;
  std::memcpy(&v, field, 4);
  return v;
}

// True when `ofs` is the start of one of `n` records of `elem` bytes at `first`.
bool IsRecordOf(uint32_t ofs, uint32_t first, int32_t n, uint32_t elem) {
  if (ofs < first || n <= 0) return false;
  uint64_t d = ofs - first;
  return d % elem == 0 && d / elem < uint64_t(n);
}

bool CurveReloc(AET_Fcurve* c, uint8_t* base, size_t size) {
  if (c->n < 0) return false;
  if (c->n == 0) {
    c->keys.off = 0;
    return true;
  }
  if (FileOff(&c->keys) % 4 != 0) return false;  // keys are floats, read in place
  if (!Reloc(base, size, &c->keys, c->n)) return false;
  // A key that is not a number, or infinite, would carry into every value of its curve, and on
  // into the integers drawing makes of them (the opacity's alpha byte).
  const AET_Key* k = c->keys.Get();
  for (int32_t i = 0; k && i < c->n; ++i)
    if (!std::isfinite(k[i].frame) || !std::isfinite(k[i].value) || !std::isfinite(k[i].in_slope) ||
        !std::isfinite(k[i].out_slope))
      return false;
  return true;
}

// Frames are counted in floats, whose whole numbers run without a gap up to 2^24 (77 hours at
// 60 frames a second): the player truncates a composition's end to a whole frame and steps its
// frame by the composition's rate each tick, so times and rates beyond that, or not numbers at
// all, are no animation's.
constexpr float kMaxFrame = 16777216.0f;

}  // namespace

bool sprAniFrameInRange(float v) { return std::fabs(v) <= kMaxFrame; }

namespace {

// Composition `c`'s start, end and rate; false, with the reason, when one lies outside the frames.
bool CompTimesInRange(const AET_Comp& comp, int32_t c, const char* file) {
  if (sprAniFrameInRange(comp.start) && sprAniFrameInRange(comp.end) && sprAniFrameInRange(comp.fps)) return true;
  std::printf("AET_convScene: %s: composition %d has start %g, end %g and rate %g outside the frames\n", file, int(c),
              double(comp.start), double(comp.end), double(comp.fps));
  return false;
}

}  // namespace

int32_t AET_convLayer(AET_Layer* l, uint8_t* base, size_t size) {
  if (!l) return 0;
  // The name is compared as text: it must end inside the block.
  uint32_t name = FileOff(&l->name);
  if (name && (name >= size || !std::memchr(base + name, 0, size - name))) return 0;
  if (!RelocateOffset(base, size, &l->name.off, 1, 1)) return 0;
  if (l->marker_count < 0) return 0;
  if (l->marker_count == 0) {
    l->markers.off = 0;
  } else {
    if (!Reloc(base, size, &l->markers, l->marker_count)) return 0;
    uint8_t* mk = reinterpret_cast<uint8_t*>(l->markers.Get());
    for (int32_t i = 0; i < l->marker_count; ++i) {
      int32_t* w1 = reinterpret_cast<int32_t*>(mk + 8 * size_t(i) + 4);
      if (!RelocateOffset(base, size, w1, 1, 1)) return 0;
    }
  }
  for (AET_Fcurve& c : l->curve)
    if (!CurveReloc(&c, base, size)) return 0;
  for (AET_Fcurve& c : l->ext_curve)
    if (!CurveReloc(&c, base, size)) return 0;
  return 1;
}

int32_t AET_convScene(AET_Scene* scene, uint8_t* base, size_t size, const char* file) {
  if (!scene) return 1;
  if (scene->comp_count < 0 || scene->footage_count < 0 || scene->n3 < 0 || scene->n4 < 0)
    return 0;
  uint32_t comps = FileOff(&scene->comps), foots = FileOff(&scene->footages);
  BlockView v{base, size};
  // Records are read in place: arrays of them start on word boundaries.
  if (comps % 4 != 0 || foots % 4 != 0) return 0;
  // A count with no array (offset 0) would read the records from the block's start.
  if (scene->comp_count &&
      (!comps || !v.ContainsArray<AET_Comp>(comps, uint32_t(scene->comp_count))))
    return 0;
  if (scene->footage_count &&
      (!foots || !v.ContainsArray<AET_Footage>(foots, uint32_t(scene->footage_count))))
    return 0;
  // Links between records are checked before anything is changed.
  for (int32_t c = 0; c < scene->comp_count; ++c) {
    const AET_Comp* comp = reinterpret_cast<const AET_Comp*>(base + comps) + c;
    if (!CompTimesInRange(*comp, c, file)) return 0;
    uint32_t layers = FileOff(&comp->layers);
    if (comp->layer_count < 0 || layers % 4 != 0) return 0;
    if (comp->layer_count &&
        (!layers || !v.ContainsArray<AET_Layer>(layers, uint32_t(comp->layer_count))))
      return 0;
    for (int32_t i = 0; i < comp->layer_count; ++i) {
      const AET_Layer* l = reinterpret_cast<const AET_Layer*>(base + layers) + i;
      uint32_t src = FileOff(&l->source), par = FileOff(&l->parent);
      if (src && l->source_kind == 0 && !IsRecordOf(src, foots, scene->footage_count, 24)) return 0;
      if (src && l->source_kind == 2 && !IsRecordOf(src, comps, scene->comp_count, 40)) return 0;
      if (par && !IsRecordOf(par, layers, comp->layer_count, 188)) return 0;
    }
  }
  for (int32_t f = 0; f < scene->footage_count; ++f) {
    const AET_Footage* ft = reinterpret_cast<const AET_Footage*>(base + foots) + f;
    uint32_t entries = FileOff(&ft->entries);
    if (ft->n < 0 || entries % 4 != 0) return 0;
    if (ft->n && (!entries || !v.ContainsArray<AET_FootEntry>(entries, uint32_t(ft->n)))) return 0;
  }
  // Relocate: the arrays' own fields first, then the scene's.
  AET_Comp* comp0 = reinterpret_cast<AET_Comp*>(base + comps);
  AET_Footage* foot0 = reinterpret_cast<AET_Footage*>(base + foots);
  for (int32_t c = 0; c < scene->comp_count; ++c) {
    AET_Comp& comp = comp0[c];
    if (!comp.layer_count) {
      comp.layers.off = 0;
      continue;
    }
    AET_Layer* l0 = reinterpret_cast<AET_Layer*>(base + FileOff(&comp.layers));
    for (int32_t i = 0; i < comp.layer_count; ++i) {
      AET_Layer& l = l0[i];
      uint32_t elem = l.source_kind == 0 ? 24 : l.source_kind == 2 ? 40 : 1;
      if (!Reloc(base, size, &l.source, 1, elem)) return 0;
      if (!Reloc(base, size, &l.parent, 1)) return 0;
      if (!AET_convLayer(&l, base, size)) {
        std::printf("AET_convScene: %s: layer %d of composition %d is broken\n", file, int(i), int(c));
        return 0;
      }
    }
    if (!Reloc(base, size, &comp.layers, comp.layer_count)) return 0;
  }
  for (int32_t f = 0; f < scene->footage_count; ++f) {
    if (!foot0[f].n) foot0[f].entries.off = 0;
    else if (!Reloc(base, size, &foot0[f].entries, foot0[f].n)) return 0;
  }
  if (scene->comp_count ? !Reloc(base, size, &scene->comps, scene->comp_count)
                        : (scene->comps.off = 0, false))
    return 0;
  if (scene->footage_count ? !Reloc(base, size, &scene->footages, scene->footage_count)
                           : (scene->footages.off = 0, false))
    return 0;
  if (!Reloc(base, size, &scene->t3, 1, 1) || !Reloc(base, size, &scene->t4, 1, 1)) return 0;
  return 1;
}

int32_t AET_checkScenes(const uint8_t* base, size_t size, const uint32_t* scenes, uint32_t n) {
  // The byte ranges of every record that mounting rewrites or evaluation writes into.
  // Footage items may share one entry array (the set's index is ORed in, twice is harmless).
  struct Span {
    uint64_t begin, end;
    bool entries;
    bool operator<(const Span& o) const { return begin != o.begin ? begin < o.begin : end < o.end; }
  };
  std::vector<Span> spans;
  BlockView v{base, size};
  // Every record here has 4-byte fields and is read in place: it must start on a word boundary.
  auto add = [&](uint64_t at, uint64_t count, uint64_t elem) {
    if (count == 0) return true;
    if (at % 4 != 0 || !v.Contains(at, count, elem)) return false;
    spans.push_back({at, at + count * elem, elem == sizeof(AET_FootEntry)});
    return true;
  };
  auto word = [&](uint64_t at) {
    uint32_t w = 0;
    v.ReadU32(at, &w);
    return w;
  };
  auto count = [&](uint64_t at) { return int32_t(word(at)); };
  if (!add(0, uint64_t(n) + 1, 4)) return 0;  // the offset table
  for (uint32_t i = 0; i < n; ++i) {
    bool seen = false;
    for (uint32_t j = 0; j < i; ++j) seen = seen || scenes[j] == scenes[i];
    if (seen) continue;  // one scene named twice is mounted once
    uint64_t sc = scenes[i];
    if (!add(sc, 1, sizeof(AET_Scene))) return 0;
    int32_t nc = count(sc), nf = count(sc + 8);
    uint32_t comps = word(sc + 4), foots = word(sc + 12);
    if (nc < 0 || nf < 0 || !add(comps, uint32_t(nc), 40) || !add(foots, uint32_t(nf), 24)) return 0;
    for (int32_t c = 0; c < nc; ++c) {
      uint64_t cp = comps + 40ull * uint32_t(c);
      int32_t nl = count(cp + 32);
      uint32_t layers = word(cp + 36);
      if (nl < 0 || !add(layers, uint32_t(nl), 188)) return 0;
      for (int32_t l = 0; l < nl; ++l) {
        uint64_t ly = layers + 188ull * uint32_t(l);
        int32_t nm = count(ly + 32);
        if (nm < 0 || !add(word(ly + 36), uint32_t(nm), 8)) return 0;
      }
    }
    for (int32_t f = 0; f < nf; ++f) {
      uint64_t ft = foots + 24ull * uint32_t(f);
      int32_t ne = count(ft + 12);
      if (ne < 0 || !add(word(ft + 16), uint32_t(ne), 20)) return 0;
    }
  }
  std::sort(spans.begin(), spans.end());
  // Compared with the span reaching furthest so far, so a short span inside a long one is seen.
  size_t far = 0;
  for (size_t i = 1; i < spans.size(); ++i) {
    const Span &a = spans[far], &b = spans[i];
    bool shared = a.entries && b.entries && a.begin == b.begin && a.end == b.end;
    if (b.begin < a.end && !shared) return 0;
    if (b.end > a.end) far = i;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// 2. Evaluation
// ---------------------------------------------------------------------------------------------

namespace {

float Hermite(const AET_Key& k0, const AET_Key& k1, float t) {
  float d = k1.frame - k0.frame;
  if (d == 0.0f) return k1.value;
  float s = (t - k0.frame) / d, s2 = s * s, s3 = s2 * s;
  return (2 * s3 - 3 * s2 + 1) * k0.value + (3 * s2 - 2 * s3) * k1.value +
         (s3 - 2 * s2 + s) * d * k0.out_slope + (s3 - s2) * d * k1.in_slope;
}

}  // namespace

float AET_animCalcFcurve(const AET_Fcurve* c, float t) {
  if (!c || c->n <= 0 || !c->keys.Get()) return 0.0f;
  const AET_Key* k = c->keys.Get();
  if (c->n == 1) return k[0].value;
  int i = 0;
  while (i < c->n && k[i].frame < t) ++i;
  if (i == c->n) return k[c->n - 1].value;
  if (i == 0) return k[0].value;
  return Hermite(k[i - 1], k[i], t);
}

void AET_animCalcLayer(AET_Layer* l, float t) {
  if (!l) return;
  for (int i = 0; i < 8; ++i) l->val[i] = AET_animCalcFcurve(&l->curve[i], t);
  for (int i = 0; i < 4; ++i) l->ext[i] = AET_animCalcFcurve(&l->ext_curve[i], t);
}

void AET_animCalcFootage(AET_Footage* f, float t) {
  if (!f) return;
  const AET_FootEntry* e = f->entries.Get();
  if (f->n <= 0 || !e) {
    f->current = 0xFFFFFFFFu;
    return;
  }
  if (f->n == 1) {
    f->current = e[0].sprite;
    return;
  }
  float fi = t * float(f->rate) + 0.001f;
  // Before the source's start (a layer drawn only because a mask is pending) shows entry 0; the
  // bounds are applied before the conversion, which a huge or infinite frame would overflow.
  int32_t i;
  if (!(fi > 0.0f)) i = 0;
  else if (fi >= float(f->n)) i = f->n - 1;
  else i = int32_t(fi);
  f->current = e[i].sprite;
}

int32_t AET_animLayerIsVisible(const AET_Layer* l, float t) {
  return l && (l->flags & 1) && l->start <= t && t < l->end;
}

int32_t AET_animCompIsVisible(const AET_Comp* c, float t) { return c && c->start <= t && t < c->end; }

AET_Layer* AET_compFindLayer(AET_Comp* comp, const char* name) {
  if (!comp || !name) return nullptr;
  for (int32_t i = 0; i < comp->layer_count; ++i) {
    AET_Layer& l = comp->layers[size_t(i)];
    const char* n = l.name.Get();
    if (n && std::strcmp(n, name) == 0) return &l;
  }
  return nullptr;
}

AET_Comp* AET_animGetRootComp(AET_Scene* scene) {
  if (!scene || scene->comp_count <= 0 || !scene->comps.Get()) return nullptr;
  return &scene->comps[size_t(scene->comp_count - 1)];
}

// ---------------------------------------------------------------------------------------------
// 3. Drawing
// ---------------------------------------------------------------------------------------------

SPRANIME::SPRANIME() {
  std::memset(rot_stack, 0, sizeof rot_stack);
  std::memset(scale_stack, 0, sizeof scale_stack);
  rot = 0.0f;
  scale_x = scale_y = 0.0f;
  depth = 0;
  unused = 0;
  flag_3d = 0;
}
SPRANIME sprani_aeauth;

struct SPR_MASK {
  uint32_t pending;
  uint32_t unused;
  uint32_t counter;
  tagSPRARGS2 slot[48];
};
SPR_MASK spr_mask;

void sprMaskClearPending() { spr_mask.pending = 0; }

namespace {

void LayerTransform(AET_Layer* l, float t) {
  AET_animCalcLayer(l, t);
  mxTranslate(l->val[AET_POS_X], l->val[AET_POS_Y], 0.0f);
  mxRotateZ(l->val[AET_ROT] * 0.017453292f);
  mxScale(l->val[AET_SCALE_X] * 0.01f, l->val[AET_SCALE_Y] * 0.01f, 1.0f);
  mxTranslate(-l->val[AET_ANCHOR_X], -l->val[AET_ANCHOR_Y], 0.0f);
  sprani_aeauth.rot += l->val[AET_ROT] * 0.017453292f;
  sprani_aeauth.scale_x *= l->val[AET_SCALE_X] * 0.01f;
  sprani_aeauth.scale_y *= l->val[AET_SCALE_Y] * 0.01f;
}

// Parent chains longer than this are cut (a cycle would never end).
constexpr int kMaxParentChain = 16;

void ApplyParents(AET_Layer* l, float t, int depth) {
  if (!l || depth >= kMaxParentChain) return;
  ApplyParents(l->parent.Get(), t, depth + 1);
  LayerTransform(l, t);
}

}  // namespace

void applyLayerMatrix(AET_Layer* l, float t) { ApplyParents(l, t, 0); }

void drawLayer(AET_Layer* l, float t, float alpha, long prio) {
  if (!l || !l->source.Get()) return;
  SPRANIME& st = sprani_aeauth;
  // Nesting deeper than the drawing state can save would unbalance the matrix stack (and a
  // composition that contains itself would never end): such layers are not drawn.
  if (st.depth >= kAetStackDepth) return;
  st.rot_stack[st.depth] = st.rot;
  st.scale_stack[st.depth][0] = st.scale_x;
  st.scale_stack[st.depth][1] = st.scale_y;
  ++st.depth;
  mxPushMatrix();

  applyLayerMatrix(l->parent.Get(), t);
  LayerTransform(l, t);
  if (AET_animLayerIsVisible(l, t) || spr_mask.pending) {
    float ts = (t - l->start) * l->stretch + l->offset;
    float a = 0.01f * l->val[AET_OPACITY] * alpha;
    if (AET_Comp* c = l->comp()) {
      if (AET_animCompIsVisible(c, ts))
        for (int32_t i = c->layer_count - 1; i >= 0; --i)
          drawLayer(&c->layers[size_t(i)], ts, a, prio);
    } else if (AET_Footage* f = l->footage()) {
      drawFootage(l, f, ts, a, prio);
    }
  }

  --st.depth;
  st.rot = st.rot_stack[st.depth];
  st.scale_x = st.scale_stack[st.depth][0];
  st.scale_y = st.scale_stack[st.depth][1];
  mxPopMatrix();
}

void drawFootage(AET_Layer* l, AET_Footage* f, float t, float alpha, long prio) {
  if (!l || !f) return;
  _D3DMATRIX m;
  mxGetMatrix(&m);
  AET_animCalcFootage(f, t);
  if (int32_t(f->current) < 0 || f->n <= 0) return;
  tagSPRARGS2 r;
  init_sprargs2(&r);
  std::memcpy(&r.matrix, &m, sizeof m);
  float a = alpha * 255.0f;
  // Finite keys can still overflow into infinities (steep slopes, opacities multiplied down the
  // nesting) and those into a NaN, which no comparison bounds: it draws nothing.
  uint32_t ab = !(a > 0.0f) ? 0u : a >= 255.0f ? 255u : uint32_t(a);
  r.color = (sprani_current_color & 0xFFFFFF) | ab << 24;
  r.texture = get_texture(int(f->current));
  float W = 1.0f, H = 1.0f;
  if (r.texture) {
    _D3DSURFACE_DESC d{};
    r.texture->GetLevelDesc(0, &d);
    W = float(d.Width);
    H = float(d.Height);
  }
  float w = float(f->w), h = float(f->h);
  const float pos[4][3] = {{0, 0, 0}, {0, h, 0}, {w, 0, 0}, {w, h, 0}};
  std::memcpy(r.pos, pos, sizeof pos);
  const AET_FootEntry& e = f->entries[0];
  r.uv[0][0] = e.r / W;
  r.uv[0][1] = 1.0f - e.t / H;
  r.uv[1][0] = e.r / W;
  r.uv[1][1] = 1.0f - e.b / H;
  r.uv[2][0] = e.l / W;
  r.uv[2][1] = 1.0f - e.b / H;
  r.uv[3][0] = e.l / W;
  r.uv[3][1] = 1.0f - e.t / H;
  r.scale_x = sprani_aeauth.scale_x;
  r.scale_y = sprani_aeauth.scale_y;
  r.wrap_u = r.wrap_v = 3;
  r.attr = (l->blend == 4 ? 0x41u : 0x45u) | (sprani_aeauth.flag_3d ? SPR2_ATTR_DEPTH : 0u);
  r.next = nullptr;
  if (l->matte && !spr_mask.pending) {
    spr_mask.slot[spr_mask.counter] = r;
    spr_mask.pending = 1;
    return;
  }
  if (!spr_mask.pending) {
    put_sprite_ex2(&r, float(prio));
    return;
  }
  r.attr |= SPR2_ATTR_MULTI | SPR2_ATTR_MASK;
  r.next = &spr_mask.slot[spr_mask.counter];
  put_sprite_ex2(&r, float(prio));
  if (++spr_mask.counter > 47) spr_mask.counter = 0;
  spr_mask.pending = 0;
}
