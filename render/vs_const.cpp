// Vertex-program constants: the transform and light mirror and the register writes.
//
// Sections:
//   1. the mirror and small helpers
//   2. transforms
//   3. lights and the halved-intensity rule
//   4. material and texture coordinates
#include "render/vs_const.h"

#include <cmath>
#include <cstring>

#include "core/prj_math.h"
#include "render/dx_light.h"
#include "render/dx_material.h"
#include "render/glVertexShader.h"
#include "render/ps_combiner.h"
#include "render/xmt_format.h"

// ---------------------------------------------------------------------------------------------
// 1. The mirror
// ---------------------------------------------------------------------------------------------

namespace {

// Zero bytes are also 0.0f in every element, so just the diagonal is left to fill in.
void Identity(_D3DMATRIX* m) {
  std::memset(m, 0, sizeof(*m));
  m->_11 = m->_22 = m->_33 = m->_44 = 1.0f;
}

// out = a x b (row vectors: a acts first); out may be a or b.
void Mul(_D3DMATRIX* out, const _D3DMATRIX* a, const _D3DMATRIX* b) {
  // The product is gathered in a local and copied out last. Writing straight to out would destroy
  // elements still to be read whenever out is also a or b.
  _D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                  a->m[i][3] * b->m[3][j];
  *out = r;
}

// Four registers from `reg` on: column i of m in register reg + i.
void SetMatrixRegisters(int reg, const _D3DMATRIX* m) {
  // With row vectors the translation sits in row 3, so it lands in the w components. A shift of
  // (5, 6, 7) puts 5 in w of the first register, and a DP4 with (x, y, z, 1) adds it to x.
  for (int i = 0; i < 4; ++i) GlVertexShader_setConstant4(reg + i, m->m[0][i], m->m[1][i], m->m[2][i], m->m[3][i]);
}

void SetReg(int reg, const float* v) { GlVertexShader_setConstant4(reg, v[0], v[1], v[2], v[3]); }

const float intensity_one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// Three halves for the colour and 1 for alpha. The doubled modulate of stage 0 brings the colour
// back, 0.5 x 2 = 1, while alpha isn't halved.
const float intensity_r_mag[4] = {0.5f, 0.5f, 0.5f, 1.0f};

// The one mirror behind the setters in this file. Setters store here first and derive registers
// from it, so a later call can rebuild a register without being handed the same input again.
TConstRegWork s_ConstRegWork;
VsIntensityState intensity_state;
uint32_t s_load_management = 0;

}  // namespace

// The memset runs over the whole object, so its members have to stay plain data. A member with its
// own constructor would be wiped after it had been built.
TConstRegWork::TConstRegWork() {
  std::memset(this, 0, sizeof(*this));
  for (_D3DMATRIX& m : matrix) Identity(&m);
}

// This pointer and the next one show the live state, not a snapshot: what they point at changes
// with later setter calls.
const TConstRegWork* vsGetConstRegWork() { return &s_ConstRegWork; }
const VsIntensityState* vsGetIntensityState() { return &intensity_state; }
void vsSetIntensityKind(uint32_t kind) { intensity_state.kind = kind; }

// Resets the mirror without writing a register, so the registers keep their old contents until the
// matching setters run. Lights, hemisphere colours and the eye position are left alone.
void vsResetMirror() {
  TConstRegWork& w = s_ConstRegWork;
  for (int i = 0; i <= VSM_WORLD_VIEW_PROJECTION; ++i) Identity(&w.matrix[i]);
  std::memset(w.texgen, 0, sizeof(w.texgen));
  std::memset(w.texflags, 0, sizeof(w.texflags));
  std::memset(w.tex_follows_world, 0, sizeof(w.tex_follows_world));
}

void vsSetConstant(int reg, float x, float y, float z, float w) { GlVertexShader_setConstant4(reg, x, y, z, w); }

void vsResetLoadManagement() { s_load_management = 0; }

// ---------------------------------------------------------------------------------------------
// 2. Transforms
// ---------------------------------------------------------------------------------------------

void vsSetTransform(int slot, const _D3DMATRIX* m) {
  // Slots 0-9 are accepted. The derived matrices above them can't be set from here, since they
  // have to agree with their sources.
  if (slot < 0 || slot > VSM_WORLD3 || !m) return;
  TConstRegWork& w = s_ConstRegWork;
  // m may point into the mirror itself, as vsGetTransform hands out such addresses, so the value
  // is saved before anything is overwritten.
  const _D3DMATRIX copy = *m;
  w.matrix[slot] = copy;
  // A new projection is just stored; it reaches the combined matrices when the view is set next,
  // and the registers when the world is set after that. The order is therefore projection, view,
  // world.
  if (slot == VSM_VIEW) {
    Mul(&w.matrix[VSM_VIEW_PROJECTION], &copy, &w.matrix[VSM_PROJECTION]);
    D3DXMatrixInverse(&w.matrix[VSM_INVERSE_VIEW], nullptr, &copy);
    // The translation row of the inverse view is the camera's place in the world. A view that
    // shifts by (0, 0, 10) has an inverse with (0, 0, -10) there, so the eye stands at z = -10.
    w.eye[0] = w.matrix[VSM_INVERSE_VIEW].m[3][0];
    w.eye[1] = w.matrix[VSM_INVERSE_VIEW].m[3][1];
    w.eye[2] = w.matrix[VSM_INVERSE_VIEW].m[3][2];
    SetViewMatrixEnvCube(&w.matrix[VSM_INVERSE_VIEW]);
  } else if (slot == VSM_WORLD) {
    vsSetWorldMatrix(&copy);
  } else if (slot >= VSM_WORLD1) {
    // Relative to the first world matrix, a blended vertex can go through the common world x view
    // x projection: Wn x inverse(W) x W x V x P is Wn x V x P. The inverse must be current, so
    // slot 6 is set before slots 7-9. Slot 7 writes registers 28-31 and slot 9 writes 36-39.
    _D3DMATRIX rel;
    Mul(&rel, &copy, &w.matrix[VSM_INVERSE_WORLD]);
    SetMatrixRegisters(4 * slot, &rel);
  }
}

_D3DMATRIX* vsGetTransform(int slot) {
  // Unlike vsSetTransform this also admits the derived slots 10-14. The pointer is writable, but a
  // write through it derives nothing and reaches no register.
  if (slot < 0 || slot >= kVsTransformMirrorSlots) return nullptr;
  return &s_ConstRegWork.matrix[slot];
}

_D3DMATRIX* vsGetWorldViewMatrix() { return &s_ConstRegWork.matrix[VSM_WORLD_VIEW]; }
_D3DMATRIX* vsGetInverseViewMatrix() { return &s_ConstRegWork.matrix[VSM_INVERSE_VIEW]; }
_D3DMATRIX* vsGetInverseWorldMatrix() { return &s_ConstRegWork.matrix[VSM_INVERSE_WORLD]; }

void vsSetWorldMatrix(const _D3DMATRIX* world) {
  if (!world) return;
  TConstRegWork& w = s_ConstRegWork;
  // world may be one of the mirror's own matrices, and the products below overwrite several of
  // them. Slot 6 isn't written here: vsSetTransform stores it before calling.
  const _D3DMATRIX W = *world;
  Mul(&w.matrix[VSM_WORLD_VIEW], &W, &w.matrix[VSM_VIEW]);
  Mul(&w.matrix[VSM_WORLD_VIEW_PROJECTION], &W, &w.matrix[VSM_VIEW_PROJECTION]);
  SetMatrixRegisters(VSC_WVP, &w.matrix[VSM_WORLD_VIEW_PROJECTION]);

  _D3DMATRIX* inv = &w.matrix[VSM_INVERSE_WORLD];
  D3DXMatrixInverse(inv, nullptr, &W);
  // The eye and the lights are carried into object space through the inverse world, so a program
  // can light untransformed vertices. They must be redone for each new world matrix.
  _D3DVECTOR3 eye = {w.eye[0], w.eye[1], w.eye[2]};
  _D3DVECTOR3 eye_obj;
  D3DXVec3TransformCoord(&eye_obj, &eye, inv);
  GlVertexShader_setConstant3(VSC_EYE, eye_obj.x, eye_obj.y, eye_obj.z);

  // The light setters write no direction or position, so these reach the registers here, and
  // lights have to be set before the world matrix of the object they shine on. Type 1 has no
  // direction and type 3 no position; type 2 gets both.
  for (int s = 0; s < VSL_SLOTS; ++s) {
    if (!w.light_on[s]) continue;
    const Light& l = w.light[s];
    if (l.type != 1) {
      _D3DVECTOR3 d = {l.direction[0], l.direction[1], l.direction[2]};
      _D3DVECTOR3 od;
      D3DXVec3TransformNormal(&od, &d, inv);
      // A scaled world changes the length: with a scale of 2 the inverse halves the direction, and
      // normalising brings it back to 1.
      D3DXVec3Normalize(&od, &od);
      GlVertexShader_setConstant3(VSC_LIGHT_DIRECTION + s, od.x, od.y, od.z);
    }
    if (l.type != 3) {
      _D3DVECTOR3 p = {l.position[0], l.position[1], l.position[2]};
      _D3DVECTOR3 op;
      D3DXVec3TransformCoord(&op, &p, inv);
      GlVertexShader_setConstant3(VSC_LIGHT_POSITION + s, op.x, op.y, op.z);
    }
  }
  // Stages whose matrix contains world x view went stale with the new world. Replaying their
  // stored flags rebuilds them, which has to wait until the world-view matrix above is up to date.
  for (int st = 0; st < 4; ++st)
    if (w.tex_follows_world[st]) vsSetTextureTransformFlags(st, w.texflags[st]);
}

// ---------------------------------------------------------------------------------------------
// 3. Lights
// ---------------------------------------------------------------------------------------------

namespace {

void CopyDesc(Light* d, const Light* l) { *d = *l; }

void ScaledColour(float out[4], const Light* l) {
  const float s = vsLightScale(l->intensity);
  out[0] = l->diffuse[0] * s;
  out[1] = l->diffuse[1] * s;
  out[2] = l->diffuse[2] * s;
  out[3] = l->diffuse[3];
}

// Spot (cone) and point lights share everything but the cone.
void SetLocalLight(int slot, const Light* light, bool spot) {
  TConstRegWork& w = s_ConstRegWork;
  const int atten_reg = VSC_LIGHT_ATTEN + slot;
  // With light_on at 0 the world, material and intensity code skip this slot. The registers hold a
  // constant attenuation of 1, which keeps the division finite, and a range of 0. vsSetLight drops
  // disabled local lights itself, so this branch serves direct callers.
  if (!light->enable) {
    w.light_on[slot] = 0;
    GlVertexShader_setConstant4(atten_reg, 1.0f, 0.0f, 0.0f, 0.0f);
    return;
  }
  w.light_on[slot] = 1;
  CopyDesc(&w.light[slot], light);
  // The plain colour goes to the register and the scaled one just to the mirror, where
  // vsSetLightIntensity finds both when it switches between them.
  SetReg(VSC_LIGHT_DIFFUSE + slot, light->diffuse);
  SetReg(VSC_LIGHT_AMBIENT + slot, light->ambient);
  ScaledColour(w.light_colour[slot], light);
  GlVertexShader_setConstant4(atten_reg, light->attenuation0, light->attenuation1, light->attenuation2,
                              light->range);
  if (spot) {
    // phi and theta are full cone angles, while the cosine is measured from the axis, hence the
    // halves. For 90 and 60 degrees the cosines are 0.707 and 0.866, giving a scale of about 6.29
    // and a bias of about -4.45: the ramp is 0 at the outer edge and 1 at the inner.
    const float c_o = Cosf(light->phi * 0.5f);
    const float c_i = Cosf(light->theta * 0.5f);
    // Equal cone angles would divide by zero: the cone becomes a hard edge at the outer angle.
    float span = c_i - c_o;
    if (std::fabs(span) < 1e-6f) span = 1e-6f;
    // The fourth component is left to us: 1, so the register reads as a plain (scale, bias,
    // falloff, 1) row.
    GlVertexShader_setConstant4(VSC_SPOT_CONE + slot, 1.0f / span, -c_o / span, light->falloff, 1.0f);
  }
}

}  // namespace

float vsLightScale(float intensity) {
  if (intensity < 1.0f) return 0.5f;
  if (intensity > 2.0f) return 1.0f;
  return intensity * 0.5f;
}

// Starts a new round of lights. The counters go back to 0, so the vsSetLight calls that follow
// fill the slots from the first one again.
void vsResetLight() {
  TConstRegWork& w = s_ConstRegWork;
  std::memset(w.light_count, 0, sizeof(w.light_count));
  std::memset(w.light_on, 0, sizeof(w.light_on));
  intensity_state.applied = 0;
  intensity_state.armed = 0;
  intensity_state.kind = 0;
  SetReg(VSC_INTENSITY, intensity_one);
  // Every local light is off until it is set again, and its registers say so. A program that
  // reads a light nobody set (the head-light programs read both spots) would otherwise divide by
  // an attenuation of 0 and multiply the infinity by the range test's 0: the NV rule that 0 times
  // anything is 0 does not hold once the program runs as an ARB program, and the NaN lit every
  // vertex white.
  for (int s = VSL_SPOT0; s < VSL_SLOTS; ++s) GlVertexShader_setConstant4(VSC_LIGHT_ATTEN + s, 1.0f, 0.0f, 0.0f, 0.0f);
}

// Slots are handed out in call order, separately for each type. The counter moves on even when the
// setter refuses the light, so a third enabled point light arrives with n = 2 and is dropped.
void vsSetLight(const Light* light) {
  if (!light) return;
  TConstRegWork& w = s_ConstRegWork;
  switch (light->type) {
    case 1:
      if (light->enable) vsSetPointLight(w.light_count[2]++, light);
      break;
    case 2:
      if (light->enable) vsSetSpotLight(w.light_count[1]++, light);
      break;
    case 3:
      vsSetDirctinalLight(w.light_count[0]++, light);
      break;
    default:
      break;
  }
}

// One directional light is taken and later ones in the round are ignored. The hemisphere colours
// are read here, so they have to be set first.
void vsSetDirctinalLight(int n, const Light* light) {
  if (!light || light->type != 3 || n != 0) return;
  TConstRegWork& w = s_ConstRegWork;
  w.light_on[VSL_DIRECTIONAL] = 1;
  CopyDesc(&w.light[VSL_DIRECTIONAL], light);
  SetReg(VSC_LIGHT_DIFFUSE, light->diffuse);
  ScaledColour(w.light_colour[VSL_DIRECTIONAL], light);
  float h[4];
  for (int i = 0; i < 3; ++i) {
    // The registers describe a blend, base + delta x t with t from -1 to 1. With up 0.6, down 0.2
    // and ambient 0.1, delta is 0.2 and base 0.5: t = 1 gives 0.7, which is ambient plus up, and t
    // = -1 gives 0.3, ambient plus down.
    h[i] = (w.hemisphere_up[i] - w.hemisphere_down[i]) * 0.5f;
    w.ambient_base[i] = light->ambient[i] + w.hemisphere_down[i];
  }
  h[3] = 0.0f;
  w.ambient_base[3] = 0.0f;
  SetReg(VSC_HEMI_DELTA, h);
  GlVertexShader_setConstant4(VSC_HEMI_BASE, w.ambient_base[0] + h[0], w.ambient_base[1] + h[1],
                              w.ambient_base[2] + h[2], 0.0f);
}

void vsSetSpotLight(int n, const Light* light) {
  if (!light || light->type != 2 || n < 0 || n > 1) return;
  SetLocalLight(VSL_SPOT0 + n, light, true);
}

void vsSetPointLight(int n, const Light* light) {
  if (!light || light->type != 1 || n < 0 || n > 1) return;
  SetLocalLight(VSL_POINT0 + n, light, false);
}

// Copies four floats, so colour must point at that many; null keeps the old colour. As with the
// downward one, the registers change at the next directional light.
void vsSetUpwardHemisphere(const float* colour) {
  if (colour) std::memcpy(s_ConstRegWork.hemisphere_up, colour, sizeof(s_ConstRegWork.hemisphere_up));
}

void vsSetDownwardHemisphere(const float* colour) {
  if (colour) std::memcpy(s_ConstRegWork.hemisphere_down, colour, sizeof(s_ConstRegWork.hemisphere_down));
}

// Decides whether drawing will use halved light with a doubled modulate. It just arms the rule;
// the registers follow when vsSetLightIntensity is called, so that call has to come after this
// one.
uint32_t vsGetLightIntensityTextereOp(int stage, uint32_t op) {
  if (stage != 0) return op;
  intensity_state.armed = 0;
  if (op == VS_D3DTOP_MODULATE && intensity_state.kind == 1) {
    intensity_state.armed = 1;
    return VS_D3DTOP_MODULATE2X;
  }
  return op;
}

// Switches the registers between plain and scaled colours. Turning it on without the rule being
// armed takes the second branch and restores the plain colours. The applied flag saves rewriting
// registers that already hold the right set.
void vsSetLightIntensity(int on) {
  const TConstRegWork& w = s_ConstRegWork;
  if (on && intensity_state.armed) {
    if (intensity_state.applied) return;
    intensity_state.applied = 1;
    SetReg(VSC_INTENSITY, intensity_r_mag);
    for (int s = 0; s < VSL_SLOTS; ++s)
      if (w.light_on[s]) SetReg(VSC_LIGHT_DIFFUSE + s, w.light_colour[s]);
  } else if (intensity_state.applied) {
    intensity_state.applied = 0;
    SetReg(VSC_INTENSITY, intensity_one);
    for (int s = 0; s < VSL_SLOTS; ++s)
      if (w.light_on[s]) SetReg(VSC_LIGHT_DIFFUSE + s, w.light[s].diffuse);
  }
}

// ---------------------------------------------------------------------------------------------
// 4. Material and texture coordinates
// ---------------------------------------------------------------------------------------------

void vsSetMaterial(const MaterialColor* colour, int to_pixel) {
  if (!colour) return;
  const TConstRegWork& w = s_ConstRegWork;
  SetReg(VSC_MAT_DIFFUSE, colour->diffuse);
  SetReg(VSC_MAT_AMBIENT, colour->ambient);
  SetReg(VSC_MAT_EMISSIVE, colour->emissive);
  // The specular product handed on is the directional slot's; without that slot it is zero
  // rather than whatever slot happened to be handled last.
  float directional_specular[4] = {0.0f, 0.0f, 0.0f, colour->power};
  // The products are formed from the lights on at this moment, so lights are set before the
  // material. Slot s writes register 132 + s, with the material's power in w.
  for (int s = VSL_POINT1; s >= VSL_DIRECTIONAL; --s) {
    if (!w.light_on[s]) continue;
    float sp[4];
    for (int i = 0; i < 3; ++i) sp[i] = w.light[s].specular[i] * colour->specular[i];
    sp[3] = colour->power;
    SetReg(VSC_LIGHT_SPECULAR + s, sp);
    if (s == VSL_DIRECTIONAL) std::memcpy(directional_specular, sp, sizeof(sp));
  }
  // The pixel side gets light and material already multiplied: the directional diffuse with the
  // material's alpha, and the ambient base times the material's ambient plus the emissive colour.
  if (to_pixel) {
    float d[4], a[4];
    for (int i = 0; i < 3; ++i) {
      d[i] = w.light[VSL_DIRECTIONAL].diffuse[i] * colour->diffuse[i];
      a[i] = w.ambient_base[i] * colour->ambient[i] + colour->emissive[i];
    }
    d[3] = colour->diffuse[3];
    a[3] = 0.0f;
    psSetMaterial(d, a, directional_specular);
  }
}

void vsSetTexCoordIndex(int stage, uint32_t value) {
  if (stage < 0 || stage > 3) return;
  // The high half selects how coordinates are generated and the low half is dropped: 0x00020001 is
  // kept as 0x20000. The matrix registers follow at the next vsSetTextureTransformFlags.
  s_ConstRegWork.texgen[stage] = value & 0xFFFF0000u;
}

void vsSetTextureTransformFlags(int stage, uint32_t flags) {
  if (stage < 0 || stage > 3) return;
  TConstRegWork& w = s_ConstRegWork;
  w.texflags[stage] = flags;
  // Cleared first, so a stage that leaves a generated mode is no longer rebuilt with each world
  // matrix. The two generated branches below set it again.
  w.tex_follows_world[stage] = 0;
  const int reg = VSC_TEXMAT + 4 * stage;
  if (flags == 0) {
    _D3DMATRIX id;
    Identity(&id);
    SetMatrixRegisters(reg, &id);
    return;
  }
  const _D3DMATRIX& T = w.matrix[VSM_TEXTURE0 + stage];
  _D3DMATRIX R;
  switch (w.texgen[stage]) {
    case 0x10000:
    case 0x30000: {
      _D3DMATRIX N = w.matrix[VSM_WORLD_VIEW];
      // These two modes work on directions, which a translation must not move, so that row is
      // cleared in a copy; the mirror's world-view matrix stays whole. Mode 0x20000 below keeps
      // the translation.
      N.m[3][0] = N.m[3][1] = N.m[3][2] = 0.0f;
      Mul(&R, &N, &T);
      w.tex_follows_world[stage] = 1;
      break;
    }
    case 0x20000:
      Mul(&R, &w.matrix[VSM_WORLD_VIEW], &T);
      w.tex_follows_world[stage] = 1;
      break;
    default:
      R = T;
      break;
  }
  SetMatrixRegisters(reg, &R);
}
