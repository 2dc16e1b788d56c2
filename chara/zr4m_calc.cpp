// Skeletal evaluation: forward kinematics from the curves, the two chain solvers, blending from the
// saved pose and the save walk.
//
// Sections:
//   1. evaluation mode and small maths
//   2. blending and saving one group
//   3. bones
//   4. chains
//   5. whole skeletons
//   6. binding check of chains
#include <algorithm>
#include <cmath>

#include "chara/zr4m.h"
#include "render/dx_matrix.h"

int32_t smth_flag = kSmthPlain;
float smth_rate = 0.0f;

// ---------------------------------------------------------------------------------------------
// 1. Evaluation mode and small maths
// ---------------------------------------------------------------------------------------------

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = 1.5707964f;

float Length(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

using vec::Cross;

// Normalises v in place when its length is above 0.01; false (v kept) when it is not.
bool Normalise(_D3DVECTOR3* v) {
  const float n = Length(v->x, v->y, v->z);
  if (!(n > 0.01f)) return false;
  v->x /= n;
  v->y /= n;
  v->z /= n;
  return true;
}

// A unit matrix turned about Z by r.z, then Y by r.y, then X by r.x.
void RotationOf(const _D3DVECTOR3& r, _D3DMATRIX* out) {
  mxPushUnitMatrix();
  mxRotateZYX(r.x, r.y, r.z);
  mxGetMatrix(out);
  mxPopMatrix();
}

void ScaleUnlessUnit(const _D3DVECTOR3& s) {
  if (std::fabs(s.x - 1.0f) <= 0.01f && std::fabs(s.y - 1.0f) <= 0.01f && std::fabs(s.z - 1.0f) <= 0.01f)
    return;
  mxScale(s.x, s.y, s.z);
}

bool HasTranslationKeys(const KinematicChain* b) {
  return b->fcv[0].key_num || b->fcv[1].key_num || b->fcv[2].key_num;
}

void RestTranslation(KinematicChain* b) {
  b->trans = {b->fcv[0].def_value, b->fcv[1].def_value, b->fcv[2].def_value};
}

KinematicChain* FirstChild(const KinematicChain* b) {
  return b && b->child && b->child_num > 0 ? b->child[0] : nullptr;
}

}  // namespace

float utiCalcLinearFloat(float a, float b, float t) { return a + (b - a) * t; }

void utiCalcLinearVector3(_D3DVECTOR3* out, const _D3DVECTOR3* a, const _D3DVECTOR3* b, float t) {
  *out = {utiCalcLinearFloat(a->x, b->x, t), utiCalcLinearFloat(a->y, b->y, t),
          utiCalcLinearFloat(a->z, b->z, t)};
}

float utiNormalizeRadian(float a) {
  if (!std::isfinite(a)) return a;
  // One remainder instead of whole turns taken off one by one: a huge angle costs nothing.
  a = std::remainder(a, 2.0f * kPi);
  if (a < -kPi) a += 2.0f * kPi;
  if (a > kPi) a -= 2.0f * kPi;
  if (std::fabs(a - kPi) < 0.00001f || std::fabs(a + kPi) < 0.00001f) return kPi;
  return a;
}

void zr4mCosineTheoremfSC(float a, float b, float c, int32_t side, float* s, float* co) {
  const float den = 2.0f * a * b;
  float k = (a * a + b * b - c * c) / den;
  // A side of length 0 (the target on the chain's root) leaves no angle to find: no turn.
  if (std::isnan(k)) k = 1.0f;
  k = std::min(1.0f, std::max(-1.0f, k));
  *co = k;
  *s = std::sqrt(std::max(0.0f, 1.0f - k * k));
  if (side == 0) *s = -*s;
}

void rotate_smooth_mat(_D3DMATRIX* out, const _D3DMATRIX* a, const _D3DMATRIX* b, float r) {
  const float q = 1.0f - r;
  _D3DVECTOR3 x{r * a->_11 + q * b->_11, r * a->_21 + q * b->_21, r * a->_31 + q * b->_31};
  const _D3DVECTOR3 y{r * a->_12 + q * b->_12, r * a->_22 + q * b->_22, r * a->_32 + q * b->_32};
  _D3DVECTOR3 z = Cross(x, y);
  _D3DVECTOR3 y2 = Cross(z, x);
  // Two nearly opposite rotations blend into a column too short to give a direction: the nearer
  // rotation is taken whole, so the result is a rotation at every rate.
  if (!Normalise(&x) || !Normalise(&z) || !Normalise(&y2)) {
    const _D3DMATRIX* near = r >= 0.5f ? a : b;
    mxGetUnitMatrix(out);
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) out->m[i][k] = near->m[i][k];
    return;
  }
  mxGetUnitMatrix(out);
  out->_11 = x.x, out->_21 = x.y, out->_31 = x.z;
  out->_12 = y2.x, out->_22 = y2.y, out->_32 = y2.z;
  out->_13 = z.x, out->_23 = z.y, out->_33 = z.z;
}

void utiSolveMatrixRotation(const _D3DMATRIX* m, _D3DVECTOR3* out) {
  float x, y, z;
  if (std::fabs(m->_33) > 1e-8f) {
    x = std::atan(m->_23 / m->_33);
    y = std::atan2(-m->_13, m->_33 / std::cos(x));
    z = std::fabs(y) < kHalfPi ? std::atan2(m->_12, m->_11) : std::atan2(-m->_12, -m->_11);
  } else if (std::fabs(m->_23) <= 1e-8f) {
    x = 0.0f;
    z = std::atan2(-m->_21, m->_22);
    y = m->_13 > 0.0f ? -kHalfPi : kHalfPi;
  } else {
    x = kHalfPi;
    y = std::atan2(-m->_13, m->_23);
    z = std::atan2(m->_31, -m->_32);
  }
  *out = {x, y, z};
}

// ---------------------------------------------------------------------------------------------
// 2. Blending and saving one group
// ---------------------------------------------------------------------------------------------

void mot_smth_value(KinematicChain* b, int32_t group) {
  if (smth_flag == kSmthSave) {
    switch (group) {
      case kSmthTrans: b->save_trans = b->trans; break;
      case kSmthRot: b->save_rot = b->rot; break;
      case kSmthScale: b->save_scale = b->scale; break;
      case kSmthLeaf: b->save_leaf_pos = b->leaf_pos; break;
      default: break;
    }
    return;
  }
  if (smth_flag != kSmthBlend) return;
  const float r = smth_rate;
  switch (group) {
    case kSmthTrans: {
      const float y = b->trans.y;
      utiCalcLinearVector3(&b->trans, &b->save_trans, &b->trans, r);
      // The root's height eases in more slowly, so a blend does not lift or drop the body at once.
      if (b->node_id == 0) b->trans.y = utiCalcLinearFloat(b->save_trans.y, y, r * r);
      break;
    }
    case kSmthRot: {
      _D3DMATRIX a, s, c;
      RotationOf(b->rot, &a);
      RotationOf(b->save_rot, &s);
      rotate_smooth_mat(&c, &a, &s, r);
      utiSolveMatrixRotation(&c, &b->rot);
      break;
    }
    case kSmthScale: utiCalcLinearVector3(&b->scale, &b->save_scale, &b->scale, r); break;
    case kSmthLeaf: utiCalcLinearVector3(&b->leaf_pos, &b->save_leaf_pos, &b->leaf_pos, r); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------
// 3. Bones
// ---------------------------------------------------------------------------------------------

namespace {

void RotateAndScale(KinematicChain* b, float t) {
  if (b->no_inherit_rot) mxUnitRotation();
  mxRotateZYX(b->rot.x, b->rot.y, b->rot.z);
  ZR4M_GetValue(&b->fcv[6], &b->scale.x, t);
  mot_smth_value(b, kSmthScale);
  ScaleUnlessUnit(b->scale);
}

// Kinds 0 to 2 without their children: translation, rotation and scale from the curves.
void OrdinaryBone(KinematicChain* b, float t) {
  ZR4M_GetValue(&b->fcv[0], &b->trans.x, t);
  ZR4M_GetValue(&b->fcv[3], &b->rot.x, t);
  mot_smth_value(b, kSmthTrans);
  mot_smth_value(b, kSmthRot);
  mxTranslateV(&b->trans);
  RotateAndScale(b, t);
}

}  // namespace

void _zr4mMotionCalc(KinematicChain* b, float t, uint32_t flags) {
  mxPushMatrix();
  switch (b->kind) {
    case 0:
    case 1: OrdinaryBone(b, t); break;
    case 2:
      OrdinaryBone(b, t);
      mxPushMatrix();
      zr4mMotionCalcChain(b, t, flags);
      mxPopMatrix();
      break;
    case 3: mxLoadMatrix(&b->matrix); break;
    case 4:
      RestTranslation(b);
      mxTranslateV(&b->trans);
      ZR4M_GetValue(&b->fcv[3], &b->rot.x, t);
      mot_smth_value(b, kSmthRot);
      RotateAndScale(b, t);
      break;
    default: break;  // kind 5, and kinds the file should not hold: the parent's matrix
  }
  mxGetMatrix(&b->matrix);
  if (b->child)
    for (int i = 0; i < b->child_num; ++i) _zr4mMotionCalc(b->child[i], t, flags);
  mxPopMatrix();
}

// ---------------------------------------------------------------------------------------------
// 4. Chains
// ---------------------------------------------------------------------------------------------

namespace {

// The end bone's target in the character's frame (blended), and that target seen from the
// current matrix.
_D3DVECTOR3 Target(KinematicChain* end, _D3DVECTOR3 p, uint32_t flags) {
  if (flags & kZr4mTargetsInParentFrame)
    mxCalcPoint(&end->leaf_pos, &p);
  else
    end->leaf_pos = p;
  mot_smth_value(end, kSmthLeaf);
  mxCalcInvertPoint(&p, &end->leaf_pos);
  return p;
}

// Turns the current matrix about Z, then Y, so that its X axis points at p. A target on the Z
// axis needs no turn about Z, and one on the origin none at all.
void AimX(const _D3DVECTOR3& p) {
  const float r1 = std::sqrt(p.x * p.x + p.y * p.y);
  const float r = Length(p.x, p.y, p.z);
  if (r1 > 0.0f) mxRotateZSC(p.y / r1, p.x / r1);
  if (r > 0.0f) mxRotateYSC(-p.z / r, r1 / r);
}

void ScaleCurves(KinematicChain* b, float t) {
  ZR4M_GetValue(&b->fcv[6], &b->scale.x, t);
  mot_smth_value(b, kSmthScale);
  ScaleUnlessUnit(b->scale);
}

void Aim(KinematicChain* a, float t, uint32_t flags) {
  KinematicChain* e = FirstChild(a);
  if (!HasTranslationKeys(e)) {
    e->leaf_mode = 0;
    OrdinaryBone(a, t);
    mxGetMatrix(&a->matrix);
    return;
  }
  RestTranslation(a);
  mxTranslateV(&a->trans);
  _D3DVECTOR3 p;
  ZR4M_GetValue(&e->fcv[0], &p.x, t);
  e->leaf_mode = 0;
  p = Target(e, p, flags);
  AimX(p);
  ScaleCurves(a, t);
  mxGetMatrix(&a->matrix);
}

void TwoBones(KinematicChain* u, float t, uint32_t flags) {
  KinematicChain* l = FirstChild(u);
  KinematicChain* e = FirstChild(l);
  if (!HasTranslationKeys(e)) {
    e->leaf_mode = 0;
    OrdinaryBone(u, t);
    mxGetMatrix(&u->matrix);
    OrdinaryBone(l, t);
    mxGetMatrix(&l->matrix);
    return;
  }
  RestTranslation(u);
  mxTranslateV(&u->trans);
  _D3DVECTOR3 p;
  if (e->leaf_mode == 1) {
    p = e->leaf_given;
  } else {
    ZR4M_GetValue(&e->fcv[0], &p.x, t);
    if (e->leaf_mode == 2 && !(p.y < e->leaf_given.y)) p.y = e->leaf_given.y;
  }
  e->leaf_mode = 0;
  p = Target(e, p, flags);
  const float d = Length(p.x, p.y, p.z);
  const float upper = l->fcv[0].def_value, lower = e->fcv[0].def_value;
  // Any side other than 0 bends the same way as 1, so the two turns always oppose each other.
  const int32_t side = l->ik_type ? 1 : 0;

  float s, c;
  _D3DMATRIX turn;
  mxPushUnitMatrix();
  AimX(p);
  zr4mCosineTheoremfSC(upper, d, lower, side, &s, &c);
  mxRotateZSC(s, c);
  mxGetMatrix(&turn);
  mxPopMatrix();
  mxMultiMatrix(&turn);
  ScaleCurves(u, t);
  mxGetMatrix(&u->matrix);

  RestTranslation(l);
  mxTranslateV(&l->trans);
  zr4mCosineTheoremfSC(upper, lower, d, 1 - side, &s, &c);
  mxRotateZSC(s, -c);
  ScaleCurves(l, t);
  mxGetMatrix(&l->matrix);
}

void SaveGroups(KinematicChain* b, bool trans, bool rot, bool scale) {
  if (trans) mot_smth_value(b, kSmthTrans);
  if (rot) mot_smth_value(b, kSmthRot);
  if (scale) mot_smth_value(b, kSmthScale);
}

}  // namespace

// A chain that fails ZR4M_CheckChains is refused when it is bound; one met here anyway (a work
// bound without that check) is left unsolved.
void zr4mMotionCalcChain(KinematicChain* b, float t, uint32_t flags) {
  KinematicChain* a = FirstChild(b);
  KinematicChain* e = FirstChild(a);
  if (!e) return;
  if (b->ik_type == 1) {
    Aim(a, t, flags);
  } else if (b->ik_type == 2 && FirstChild(e)) {
    TwoBones(a, t, flags);
  }
}

void zr4mMotionCalcChainSave(KinematicChain* b) {
  KinematicChain* a = FirstChild(b);
  KinematicChain* l = FirstChild(a);
  if (!l) return;
  if (b->ik_type == 1) {
    if (HasTranslationKeys(l)) {
      mot_smth_value(l, kSmthLeaf);
      SaveGroups(a, false, false, true);
    } else {
      SaveGroups(a, true, true, true);
    }
  } else if (b->ik_type == 2) {
    KinematicChain* e = FirstChild(l);
    if (!e) return;
    const bool solved = HasTranslationKeys(e);
    if (solved) mot_smth_value(e, kSmthLeaf);
    SaveGroups(a, !solved, !solved, true);
    SaveGroups(l, !solved, !solved, true);
  }
}

void _zr4mMotionCalcSave(KinematicChain* b) {
  switch (b->kind) {
    case 0:
    case 1: SaveGroups(b, true, true, true); break;
    case 2:
      SaveGroups(b, true, true, true);
      zr4mMotionCalcChainSave(b);
      break;
    case 4: SaveGroups(b, false, true, true); break;
    default: break;
  }
  if (b->child)
    for (int i = 0; i < b->child_num; ++i) _zr4mMotionCalcSave(b->child[i]);
}

// ---------------------------------------------------------------------------------------------
// 5. Whole skeletons
// ---------------------------------------------------------------------------------------------

void _ZR4M_MotionCalc(ST_ZR4MWORK* work, float frame) {
  if (!work || !work->chain || work->bone_num < 1) return;
  mxPushUnitMatrix();
  _zr4mMotionCalc(&work->chain[0], frame * kZr4mSecondsPerFrame, work->mot_flag);
  mxPopMatrix();
}

void ZR4M_MotionCalc(ST_ZR4MWORK* work, float frame) {
  smth_flag = kSmthPlain;
  _ZR4M_MotionCalc(work, frame);
}

void ZR4M_MotionCalcConnect(ST_ZR4MWORK* work, float frame, float rate) {
  smth_flag = kSmthBlend;
  smth_rate = rate;
  _ZR4M_MotionCalc(work, frame);
  smth_flag = kSmthPlain;
}

void ZR4M_MotionCalcSave(ST_ZR4MWORK* work, float) {
  if (!work || !work->chain || work->bone_num < 1) return;
  smth_flag = kSmthSave;
  _zr4mMotionCalcSave(&work->chain[0]);
  smth_flag = kSmthPlain;
}

// ---------------------------------------------------------------------------------------------
// 6. Binding check of chains
// ---------------------------------------------------------------------------------------------

bool ZR4M_CheckChains(const ST_ZR4MWORK* work, int32_t* bone, const char** why) {
  for (int i = 0; work->chain && i < work->bone_num; ++i) {
    const KinematicChain* b = &work->chain[i];
    if (b->kind != 2) continue;
    *bone = i;
    if (b->ik_type != 1 && b->ik_type != 2) {
      *why = "its chain type is neither 1 (aim) nor 2 (two bones)";
      return false;
    }
    const int levels = b->ik_type == 1 ? 2 : 3;
    const KinematicChain* p = b;
    for (int k = 0; k < levels; ++k) {
      p = FirstChild(p);
      if (!p) {
        *why = levels == 2 ? "an aim chain needs two levels of children below its bone"
                           : "a two-bone chain needs three levels of children below its bone";
        return false;
      }
    }
  }
  return true;
}
