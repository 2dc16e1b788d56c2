// Skeletal motion library: binding bone sets and motions, unfolding them, evaluating curves.
//
// Sections:
//   1. packed floats and keys
//   2. curves
//   3. bone sets
//   4. motions
//   5. small helpers
#include "chara/zr4m.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/memory.h"
#include "render/dx_matrix.h"

// Turns bone files and motion files into curves that can be read at a given time.
// ZR4M_InitMotionWorkExOfs checks a bone set, allocates one block and has UnfoldKdata fill it;
// ZR4M_InitMotionData then has UnfoldMdata cut the motion's single key stream into one run per
// curve. ZR4M_GetValue reads those curves by seconds. A bone set must be bound before a motion,
// because the curves live in its chain block. Key data is not copied: curves point into the motion
// file and read further keys during evaluation, relying on the bounds checks made at binding.
const uint16_t kZr4mCurveMask[kZr4mCurves] = {0x020, 0x010, 0x008, 0x004, 0x002,
                                              0x001, 0x100, 0x080, 0x040};

// ---------------------------------------------------------------------------------------------
// 1. Packed floats and keys
// ---------------------------------------------------------------------------------------------

namespace {

// Stream words are read byte-wise: a key stream or channel table may start at any even or odd
// offset of its file.
uint16_t Word(const uint8_t* p) {
  uint16_t w;
  std::memcpy(&w, p, 2);
  return w;
}

// Reads one key at *p (already known to lie inside its file) and moves *p past it.
void ReadKey(const uint8_t** p, float* t, float* val, float* in, float* out) {
  const uint16_t h = Word(*p);
  *p += 2;
  *t = static_cast<float>(h & kZr4mFrameMask) * kZr4mSecondsPerFrame;
  // The top two bits give the number of value words, 0 to 3: the value, then tangents. A key
  // without words has value 0.
  const int type = h >> 14;
  float v[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < type; ++i, *p += 2) v[i] = fw2fl(static_cast<short>(Word(*p)));
  *val = v[0];
  // Two words share one tangent for both sides, three give the incoming and outgoing ones apart,
  // and fewer leave the key flat.
  switch (type) {
    case 2: *in = *out = v[1]; break;
    case 3: *in = v[1]; *out = v[2]; break;
    default: *in = *out = 0.0f; break;
  }
}

}  // namespace

// Widens a 16-bit float with 5 exponent and 10 mantissa bits by shifting it into place and adding
// 112 to the exponent. 0x3C00 becomes 0x07800000 + 0x38000000 = 0x3F800000, which is 1.0. The top
// exponent gets no special case, so the result is always finite.
float fw2fl(short w) {
  const uint32_t u = static_cast<uint16_t>(w);
  // Without this case the added bias would turn zero into 2 to the power -15.
  if (u == 0) return 0.0f;
  const uint32_t bits = ((u & 0x8000u) << 16) | (((u & 0x7FFFu) << 13) + 0x38000000u);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// ---------------------------------------------------------------------------------------------
// 2. Curves
// ---------------------------------------------------------------------------------------------

void ZR4M_FcurveInit(ZR4Mfcvkey* c) {
  if (c->key_num == 0) return;
  const uint8_t* p = c->keys;
  ReadKey(&p, &c->t0, &c->val0, &c->in0, &c->out0);
  if (c->key_num < 2) {
    // A lone key (not a constant key) holds its own value.
    c->key_rest = 0;
    c->cursor = p;
    return;
  }
  // key_rest counts the keys not yet read: with 5 keys, 3 remain behind the window from t0 to t1.
  c->key_rest = static_cast<uint16_t>(c->key_num - 2);
  ReadKey(&p, &c->t1, &c->val1, &c->in1, &c->out1);
  c->cursor = p;
}

// Keeps a window of two neighbouring keys and slides it forward to t, so steady forward play reads
// few keys. A time before the window reloads the curve from its first key. Times outside the curve
// hold the first or last value.
float ZR4M_FcurveCalc(ZR4Mfcvkey* c, float t) {
  constexpr float kEps = 1.1920929e-7f;
  if (c->key_num == 1) return c->val0;
  if (t < c->t0) {
    if (c->key_rest == c->key_num - 2) return c->val0;
    ZR4M_FcurveInit(c);
    if (t < c->t0) return c->val0;
  }
  if (std::fabs(t - c->t0) < kEps) return c->val0;
  for (;;) {
    if (t < c->t1) {
      // t is at least t0 and below t1 here, so d is above zero.
      const float d = c->t1 - c->t0;
      const float u = (t - c->t0) * (1.0f / d);
      const float u2 = u * u, u3 = u2 * u;
      // Cubic Hermite weights; tangents are slopes per second, hence the factor d below. Halfway,
      // u = 0.5 gives 0.5 for both values, and 0.125 and -0.125 for the tangents.
      const float h00 = 2.0f * u3 - 3.0f * u2 + 1.0f;
      const float h01 = -2.0f * u3 + 3.0f * u2;
      const float h10 = u3 - 2.0f * u2 + u;
      const float h11 = u3 - u2;
      return h00 * c->val0 + h01 * c->val1 + h10 * d * c->out0 + h11 * d * c->in1;
    }
    // The key_rest test also keeps the ReadKey below from running on into the next curve's keys.
    if (std::fabs(c->t1 - t) < kEps || c->key_rest == 0) return c->val1;
    c->t0 = c->t1;
    c->in0 = c->in1;
    c->val0 = c->val1;
    c->out0 = c->out1;
    --c->key_rest;
    ReadKey(&c->cursor, &c->t1, &c->val1, &c->in1, &c->out1);
  }
}

// A curve without keys gives the rest value that UnfoldKdata stored, so bones the motion does not
// mention keep their rest pose.
void ZR4M_GetValue(ZR4Mfcvkey* three, float* out3, float seconds) {
  for (int i = 0; i < 3; ++i)
    out3[i] = three[i].key_num ? ZR4M_FcurveCalc(&three[i], seconds) : three[i].def_value;
}

// ---------------------------------------------------------------------------------------------
// 3. Bone sets
// ---------------------------------------------------------------------------------------------

namespace {

bool Inside(const void* base, size_t size, const void* p, uint64_t bytes) {
  const uintptr_t b = reinterpret_cast<uintptr_t>(base), q = reinterpret_cast<uintptr_t>(p);
  // The room left is compared rather than a sum, so a huge length cannot wrap round and pass.
  return q >= b && q - b <= size && bytes <= size - (q - b);
}

// Only the low byte, read as signed, counts linked children, while the whole field reserves slots:
// 0x0102 reserves 258 and links 2.
int8_t LinkedChildren(const ST_BoneRecord& r) { return static_cast<int8_t>(r.child_count & 0xFF); }

// Evaluation and saving walk the child lists from bone 0 recursively: a loop would never end and a
// bone reachable twice doubles the work at every level. With no bone a child twice and bone 0 no
// child, everything below bone 0 is a tree. Child lists are already known to lie in the file.
bool TreeBelowBoneZero(const ST_BoneRecord* bones, int n, const uint8_t* base, const char** why) {
  std::vector<uint8_t> parented(size_t(n), 0);
  std::vector<uint8_t> depth(size_t(n), 0);
  for (int i = 0; i < n; ++i) {
    if (bones[i].child_count == 0) continue;
    for (int k = 0; k < LinkedChildren(bones[i]); ++k) {
      const uint16_t c = Word(base + bones[i].child_ofs + 2u * k);
      if (c == 0 || parented[c]) {
        *why = "a bone is named as a child twice, or bone 0 as a child";
        return false;
      }
      parented[c] = 1;
    }
  }
  // Depth first from bone 0; each bone is pushed once at most, so the list stays short.
  std::vector<uint16_t> todo{0};
  // Bone 0 counts as level 1, so a tree of exactly kZr4mDepthMax levels passes.
  depth[0] = 1;
  while (!todo.empty()) {
    const uint16_t i = todo.back();
    todo.pop_back();
    if (bones[i].child_count == 0) continue;
    for (int k = 0; k < LinkedChildren(bones[i]); ++k) {
      const uint16_t c = Word(base + bones[i].child_ofs + 2u * k);
      if (depth[i] >= kZr4mDepthMax) {
        *why = "its tree is deeper than the matrix stack allows";
        return false;
      }
      depth[c] = uint8_t(depth[i] + 1);
      todo.push_back(c);
    }
  }
  return true;
}

}  // namespace

// UnfoldKdata follows offsets and bone numbers without testing them, so they have to be tested
// here. Later tests lean on earlier ones and the order matters; the tree walk comes last because
// it indexes by the child numbers checked before it.
bool ZR4M_CheckBoneSet(const ST_BoneData* set, const void* base, size_t size, const char** why) {
  const char* unused;
  if (!why) why = &unused;
  const uint8_t* b = static_cast<const uint8_t*>(base);
  if (!set || !base || !Inside(base, size, set, sizeof *set) ||
      (reinterpret_cast<uintptr_t>(set) - reinterpret_cast<uintptr_t>(base)) % 4) {
    *why = "its header lies outside the file";
    return false;
  }
  if (set->bone_num < 1) {
    *why = "it has no bones";
    return false;
  }
  if (set->bone_ofs % 4 || set->bone_ofs > size ||
      uint64_t(set->bone_num) * sizeof(ST_BoneRecord) > size - set->bone_ofs) {
    *why = "its bone records run past the end of the file";
    return false;
  }
  const ST_BoneRecord* bones = reinterpret_cast<const ST_BoneRecord*>(b + set->bone_ofs);
  for (int i = 0; i < set->bone_num; ++i) {
    const ST_BoneRecord& r = bones[i];
    for (int a = 0; a < 3; ++a) {
      if (!std::isfinite(r.trans[a]) || !std::isfinite(r.rot[a]) || !std::isfinite(r.scale[a])) {
        *why = "a rest value is not a finite number";
        return false;
      }
    }
  }
  uint64_t reserved = 0;
  for (int i = 0; i < set->bone_num; ++i) reserved += bones[i].child_count;
  const uint64_t bytes = uint64_t(set->bone_num) * sizeof(KinematicChain) + reserved * sizeof(void*);
  // PX2_malloc takes the size as a signed 32-bit number.
  if (bytes > 0x7FFFFFFF) {
    *why = "its child counts are too large";
    return false;
  }
  uint64_t used = 0;
  for (int i = 0; i < set->bone_num; ++i) {
    const ST_BoneRecord& r = bones[i];
    const int8_t n = LinkedChildren(r);
    if (n < 0) {
      *why = "a child count is negative";
      return false;
    }
    if (r.child_count == 0) continue;
    used += uint64_t(n);
    if (used > reserved) {
      *why = "its child counts need more slots than they reserve";
      return false;
    }
    if (n == 0) continue;
    if (r.child_ofs > size || uint64_t(n) * 2 > size - r.child_ofs) {
      *why = "a child list runs past the end of the file";
      return false;
    }
    for (int k = 0; k < n; ++k) {
      if (Word(b + r.child_ofs + 2u * k) >= uint32_t(set->bone_num)) {
        *why = "a child list names a bone outside the set";
        return false;
      }
    }
  }
  return TreeBelowBoneZero(bones, set->bone_num, b, why);
}

uint64_t CalcChildrenSize(const ST_ZR4MWORK* work) {
  uint64_t n = 0;
  // Counts slots, not bytes, and uses the whole child_count so that it agrees with the size
  // ZR4M_CheckBoneSet limited.
  for (int i = 0; i < work->bone_num; ++i) n += work->bone_def[i].child_count;
  return n;
}

void UnfoldKdata(ST_ZR4MWORK* work) {
  const uint8_t* base = work->bone_file;
  // The child slots follow the last KinematicChain in the same block, and the bones take their
  // lists from them in turn.
  KinematicChain** slot = reinterpret_cast<KinematicChain**>(work->chain + work->bone_num);
  for (int i = 0; i < work->bone_num; ++i) {
    const ST_BoneRecord& r = work->bone_def[i];
    KinematicChain& k = work->chain[i];
    k.node_id = static_cast<uint32_t>(i);
    k.kind = r.kind;
    k.ik_type = r.ik_type;
    k.no_inherit_rot = r.no_inherit_rot;
    k.ref = r.ref_ofs ? base + r.ref_ofs : nullptr;  // kept, never read
    for (int a = 0; a < 3; ++a) {
      k.fcv[a].def_value = r.trans[a];
      k.fcv[3 + a].def_value = r.rot[a];
      k.fcv[6 + a].def_value = r.scale[a];
    }
    k.child_num = LinkedChildren(r);
    k.child = nullptr;
    if (r.child_count == 0) continue;
    k.child = slot;
    slot += k.child_num;
    for (int c = 0; c < k.child_num; ++c) k.child[c] = &work->chain[Word(base + r.child_ofs + 2u * c)];
  }
}

int32_t ZR4M_InitMotionWorkExOfs(ST_ZR4MWORK* work, int32_t owner_id, const ST_BoneData* set,
                                 void* bone_file, size_t bone_file_size) {
  // This reads the work's old pointers, so a new work must be zeroed before its first use.
  ZR4M_FreeMotionWork(work);
  const char* why = nullptr;
  if (!ZR4M_CheckBoneSet(set, bone_file, bone_file_size, &why)) {
    std::printf("ZR4M_InitMotionWorkExOfs: bone set refused: %s\n", why);
    return 0;
  }
  const uint8_t* base = static_cast<const uint8_t*>(bone_file);
  work->owner_id = static_cast<uint32_t>(owner_id);
  work->bone_num = set->bone_num;
  work->bone_id = set->id;
  work->bone_file = base;
  work->bone_def = reinterpret_cast<const ST_BoneRecord*>(base + set->bone_ofs);
  const uint64_t bytes =
      uint64_t(work->bone_num) * sizeof(KinematicChain) + CalcChildrenSize(work) * sizeof(void*);
  void* block = PX2_malloc(&work->chain_handle, static_cast<int32_t>(bytes));
  if (!block) {
    std::memset(work, 0, sizeof *work);
    return 0;
  }
  // Child slots point into the block and callers keep bone pointers: it never moves.
  hmmLockH(work->chain_handle);
  hmmKeepH(work->chain_handle);
  work->chain = static_cast<KinematicChain*>(block);
  // Zeroed curves have no keys, so they yield rest values until a motion is bound.
  std::memset(work->chain, 0, sizeof(KinematicChain) * work->bone_num);
  UnfoldKdata(work);
  return 1;
}

int32_t ZR4M_FreeMotionWork(ST_ZR4MWORK* work) {
  if (work->chain)
    for (int i = 0; i < work->bone_num; ++i) work->chain[i].child = nullptr;
  if (work->chain_handle) PX2_free(&work->chain_handle);
  // Zeroing makes a second call harmless and leaves chain null, which is how ZR4M_InitMotionData
  // tells an unbound work.
  std::memset(work, 0, sizeof *work);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// 4. Motions
// ---------------------------------------------------------------------------------------------

void zr4mUnfoldFcv(ZR4Mfcvkey* c, int32_t present, ST_ZR4MWORK* work) {
  c->key_num = 0;
  c->key_rest = 0;
  // An absent curve takes nothing from the stream.
  if (!present) return;
  const uint8_t* p = work->key_pos;
  const uint8_t* end = work->file_end;
  c->keys = p;
  uint32_t count = 0;
  bool constant = false;
  // A stream that ends without its end marker, or in the middle of a key, ends there: this curve
  // keeps the whole keys it has, and every later curve finds the stream empty.
  while (p && end - p >= 2 && count < 0xFFFF) {
    const uint16_t h = Word(p);
    if ((h & kZr4mMarkerMask) == kZr4mEndOfStream) break;
    // Frame 0 starts the next curve: frames 0, 10, 30, 0, 5 give this curve three keys and leave
    // two for the next.
    if (count > 0 && (h & kZr4mFrameMask) == 0) break;
    if ((h & kZr4mMarkerMask) == kZr4mConstantKey) {
      if (end - p < 4) {
        p = end;
        break;
      }
      // ZR4M_FcurveCalc returns val0 for a single key, so a constant needs no ZR4M_FcurveInit.
      c->val0 = fw2fl(static_cast<short>(Word(p + 2)));
      p += 4;
      count = 1;
      constant = true;
      break;
    }
    // A header word plus two bytes per value: top bits of 2 make a key of 6 bytes.
    const ptrdiff_t bytes = 2 + 2 * (h >> 14);
    if (end - p < bytes) {
      p = end;
      break;
    }
    p += bytes;
    ++count;
  }
  work->key_pos = p;
  c->key_num = static_cast<uint16_t>(count);
  if (count >= 2 || (count == 1 && !constant)) ZR4M_FcurveInit(c);
}

// The stream carries no index: its runs belong to curves purely by order, bone by bone and then
// curve by curve. Changing the loops, or skipping a curve that is present, would hand later curves
// the wrong keys.
void UnfoldMdata(ST_ZR4MWORK* work) {
  const bool wide = (work->mot_flag & kZr4mWideChannels) != 0;
  const ptrdiff_t pair = wide ? 4 : 2;
  const uint8_t* tbl = work->chan_tbl;
  for (int i = 0; i < work->bone_num; ++i) {
    uint32_t mask = 0;
    // Pairs rise by bone number; one naming a bone the skeleton lacks is never matched, and the
    // bones after it keep their rest values.
    if (tbl && work->file_end - tbl >= pair) {
      const uint32_t bone = wide ? Word(tbl) : tbl[0];
      if (bone == static_cast<uint32_t>(i)) {
        mask = wide ? Word(tbl + 2) : tbl[1];
        tbl += pair;
      }
    }
    // Curves 0 to 2 are translation, 3 to 5 rotation, 6 to 8 scale. A mask of 0x30 selects curves
    // 0 and 1; a narrow mask is one byte and cannot reach curve 6, whose bit is 0x100.
    for (int k = 0; k < kZr4mCurves; ++k)
      zr4mUnfoldFcv(&work->chain[i].fcv[k], (mask & kZr4mCurveMask[k]) != 0, work);
  }
}

// Tests only where the two tables start; their ends are not known here and are bounded by file_end
// while unfolding.
bool ZR4M_CheckMotion(const ST_MotionData* motion, const void* base, size_t size) {
  return motion && base && Inside(base, size, motion, sizeof *motion) && motion->chan_ofs < size &&
         motion->key_ofs < size;
}

int32_t ZR4M_InitMotionData(ST_ZR4MWORK* work, const ST_MotionData* motion, char* motion_file,
                            size_t size) {
  if (!work->chain) return 0;
  const uint8_t* base = reinterpret_cast<const uint8_t*>(motion_file);
  if (!ZR4M_CheckMotion(motion, base, size)) {
    // No curve of the previous motion survives: it may lie in a file already freed.
    work->mot_flag = 0;
    work->frame_num = 0;
    work->chan_tbl = work->key_pos = work->file_end = nullptr;
    for (int i = 0; i < work->bone_num; ++i)
      for (ZR4Mfcvkey& c : work->chain[i].fcv) c.key_num = c.key_rest = 0;
    return 0;
  }
  work->mot_flag = motion->flags;
  work->frame_num = motion->frame_num;
  work->chan_tbl = base + motion->chan_ofs;
  work->key_pos = base + motion->key_ofs;
  work->file_end = base + size;
  UnfoldMdata(work);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// 5. Small helpers
// ---------------------------------------------------------------------------------------------

void* PX2_malloc(void*** handle, int32_t size) {
  hmmAlloc(HMM_MAIN, handle, size);
  return *handle ? **handle : nullptr;
}

void PX2_free(void*** handle) { hmmFreeH(handle); }

void ZR4M_LoadAttachedMatrix(ST_ZR4MWORK* work, int32_t bone) {
  if (bone >= 0 && bone < work->bone_num && work->chain) mxMultiMatrix(&work->chain[bone].matrix);
}

void ZR4M_LoadAttachedMatrix2(ST_ZR4MWORK* work) {
  if (work->bone_num > 0 && work->chain) mxGetUnitMatrix(&work->chain[0].matrix);
}

// These blocks come from the C heap, so they go back through _ZR4M_Free and not PX2_free.
void* _ZR4M_Malloc(size_t size) { return std::malloc(size + 64); }

// Gives the block back: a free that kept it would lose every block taken.
void _ZR4M_Free(void* p) { std::free(p); }

// The order is part of the result, since rotations about different axes do not commute.
void mxRotateXYZ(float x, float y, float z) {
  mxRotateX(x);
  mxRotateY(y);
  mxRotateZ(z);
}
