// Skeletal motion library: a skeleton as an array of bones built once from a bone set of the bone
// file, and the key-frame curves of one motion at a time, read in place from a loaded motion file.
//
//  file records     ST_BoneData, ST_BoneRecord, ST_MotionData (exact sizes)
//  in memory        ZR4Mfcvkey (one curve's cursor), KinematicChain (one bone), ST_ZR4MWORK
//  binding          ZR4M_InitMotionWorkExOfs, ZR4M_FreeMotionWork, ZR4M_InitMotionData
//  curves           fw2fl, ZR4M_FcurveInit, ZR4M_FcurveCalc, ZR4M_GetValue
//  unfolding        CalcChildrenSize, UnfoldKdata, UnfoldMdata, zr4mUnfoldFcv
//  evaluation       ZR4M_MotionCalc, ZR4M_MotionCalcConnect, ZR4M_MotionCalcSave and the bone,
//                   chain, blend and save steps beneath them (zr4m_calc.cpp)
//
// The bone file and the motion files are read where they lie, so their blocks must stay put (locked)
// and loaded while a work refers to them. Both are checked against their sizes when they are bound:
// a bone set that does not fit its file or whose child lists name bones outside it binds no bones,
// and a motion's channel table and key stream are read only inside its file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/dx_math.h"

// ---------------------------------------------------------------------------------------------
// 1. File records
// ---------------------------------------------------------------------------------------------

// Bone set header, one per skeleton kind at the start of the bone file.
struct ST_BoneData {
  uint16_t id;
  int16_t bone_num;
  uint8_t unused4[4];
  uint32_t bone_ofs;  // first bone record, from the start of the bone file
  uint8_t unused12[4];
};
static_assert(sizeof(ST_BoneData) == 16, "bone set header is a file record");

struct ST_BoneRecord {
  uint32_t ref_ofs;  // a datum of the bone; kept as a pointer, never read
  uint8_t kind;
  uint8_t unused5;
  uint8_t ik_type;
  uint8_t no_inherit_rot;
  uint8_t unused8[4];
  float trans[3];
  float rot[3];  // radians
  float scale[3];
  uint32_t child_count;  // the low byte, as a signed number, is the count linked
  uint32_t child_ofs;    // u16 bone numbers, from the start of the bone file
};
static_assert(sizeof(ST_BoneRecord) == 56, "bone record is a file record");

enum : uint16_t {
  kZr4mTargetsInParentFrame = 0x0001,
  kZr4mWideChannels = 0x0002,  // 16-bit channel-table pairs
};

// Motion header, an array of them at the start of a motion file, indexed by motion number.
struct ST_MotionData {
  uint16_t bone_id;
  uint16_t flags;
  uint16_t frame_num;
  uint8_t unused6[2];
  uint32_t unused8;
  uint32_t chan_ofs;  // from the start of the motion file
  uint32_t unused16;
  uint32_t key_ofs;   // from the start of the motion file
};
static_assert(sizeof(ST_MotionData) == 24, "motion header is a file record");

// Key stream words.
constexpr uint16_t kZr4mFrameMask = 0x1FFF;
constexpr uint16_t kZr4mMarkerMask = 0x3FFF;
constexpr uint16_t kZr4mConstantKey = 0x2000;
constexpr uint16_t kZr4mEndOfStream = 0x2001;
constexpr float kZr4mSecondsPerFrame = 0.016666668f;

// The nine curves of a bone in stream order, and their channel-mask bits.
enum : int { kZr4mCurves = 9 };
extern const uint16_t kZr4mCurveMask[kZr4mCurves];

// ---------------------------------------------------------------------------------------------
// 2. In memory
// ---------------------------------------------------------------------------------------------

struct ZR4Mfcvkey {
  float t0, in0, out0, val0;  // first key of the segment
  float t1, in1, out1, val1;  // second key of the segment
  uint16_t key_num;           // 0: no curve, the rest value holds
  uint16_t key_rest;          // keys after the second still to be read
  const uint8_t* keys;        // first header word in the motion file
  const uint8_t* cursor;      // next word to read
  float def_value;
};

struct KinematicChain {
  _D3DMATRIX matrix;
  const void* ref;
  uint8_t kind;
  uint8_t ik_type;
  uint8_t no_inherit_rot;
  int8_t child_num;
  ZR4Mfcvkey fcv[kZr4mCurves];
  _D3DVECTOR3 leaf_pos, trans, rot, scale;
  _D3DVECTOR3 save_leaf_pos, save_trans, save_rot, save_scale;
  KinematicChain** child;
  uint32_t node_id;
  uint32_t leaf_mode;
  _D3DVECTOR3 leaf_given;
};

struct ST_ZR4MWORK {
  uint32_t owner_id;
  int16_t bone_num;
  uint16_t frame_num;
  uint16_t bone_id;
  uint16_t mot_flag;
  const ST_BoneRecord* bone_def;
  const uint8_t* bone_file;  // the bound bone file: child lists are read from it
  KinematicChain* chain;
  void** chain_handle;
  const uint8_t* chan_tbl;
  const uint8_t* key_pos;
  const uint8_t* file_end;  // end of the bound motion file: channel table and key stream stop here
};

// ---------------------------------------------------------------------------------------------
// 3. Binding, curves and unfolding
// ---------------------------------------------------------------------------------------------

// Whether the bone set `set` of a bone file of `size` bytes at `base` can be bound: the header and
// its bone records inside the file, at least one bone, rest values finite, child counts not
// negative and within the slots the 32-bit counts reserve, child lists inside the file naming bones
// of the set, no bone named as a child twice nor bone 0 at all (so what hangs below bone 0 is a
// tree), and that tree no deeper than kZr4mDepthMax. On failure *why says what is wrong.
// Evaluation pushes one matrix per level of the tree (and two more for a chain) on a stack of 64
// that the caller has already climbed a little.
constexpr int kZr4mDepthMax = 48;
bool ZR4M_CheckBoneSet(const ST_BoneData* set, const void* base, size_t size, const char** why);

// 1 with the bone set bound; 0 when it fails the check above or its block cannot be had (the work
// then has no bones). A work that was bound is freed first.
int32_t ZR4M_InitMotionWorkExOfs(ST_ZR4MWORK* work, int32_t owner_id, const ST_BoneData* set,
                                 void* bone_file, size_t bone_file_size);
int32_t ZR4M_FreeMotionWork(ST_ZR4MWORK* work);
// Attaches a motion's curves to the bound bones. 0, every curve at its rest value, when the work
// has no bones or the header, its channel table or its key stream does not start inside the file.
int32_t ZR4M_InitMotionData(ST_ZR4MWORK* work, const ST_MotionData* motion, char* motion_file,
                            size_t motion_file_size);

// Whether a motion header and the starts of its channel table and key stream lie inside its file.
bool ZR4M_CheckMotion(const ST_MotionData* motion, const void* motion_file, size_t motion_file_size);

void ZR4M_GetValue(ZR4Mfcvkey* three, float* out3, float seconds);
void ZR4M_FcurveInit(ZR4Mfcvkey* curve);
float ZR4M_FcurveCalc(ZR4Mfcvkey* curve, float seconds);
float fw2fl(short w);

void* PX2_malloc(void*** handle, int32_t size);
void PX2_free(void*** handle);

uint64_t CalcChildrenSize(const ST_ZR4MWORK* work);
void UnfoldKdata(ST_ZR4MWORK* work);
void UnfoldMdata(ST_ZR4MWORK* work);
void zr4mUnfoldFcv(ZR4Mfcvkey* curve, int32_t present, ST_ZR4MWORK* work);

void ZR4M_LoadAttachedMatrix(ST_ZR4MWORK* work, int32_t bone);
void ZR4M_LoadAttachedMatrix2(ST_ZR4MWORK* work);
void* _ZR4M_Malloc(size_t size);
void _ZR4M_Free(void* p);
void mxRotateXYZ(float x, float y, float z);

// ---------------------------------------------------------------------------------------------
// 4. Evaluation (frames are motion frames; seconds = frame x kZr4mSecondsPerFrame)
// ---------------------------------------------------------------------------------------------

// Set around one evaluation, 0 otherwise.
enum : int32_t { kSmthPlain = 0, kSmthBlend = 2, kSmthSave = 4 };
extern int32_t smth_flag;
extern float smth_rate;

// Blend groups of mot_smth_value.
enum : int32_t { kSmthTrans = 1, kSmthRot = 2, kSmthScale = 4, kSmthLeaf = 8 };

// Whether every chain bone (kind 2) of a bound work has a chain type of 1 or 2 and the children
// its type walks (aim: two levels of first children below it; two-bone: three). On failure *bone
// is the bone at fault and *why says what it lacks.
bool ZR4M_CheckChains(const ST_ZR4MWORK* work, int32_t* bone, const char** why);

// Every bone's matrix in the character's own frame, from bone 0 down; the matrix stack ends at the
// depth it had.
void ZR4M_MotionCalc(ST_ZR4MWORK* work, float frame);
// The same with every animated value blended from the saved values at `rate` (0 the saved pose).
void ZR4M_MotionCalcConnect(ST_ZR4MWORK* work, float frame, float rate);
// The values last evaluated become the saved values; nothing is evaluated.
void ZR4M_MotionCalcSave(ST_ZR4MWORK* work, float frame);
void _ZR4M_MotionCalc(ST_ZR4MWORK* work, float frame);
void _zr4mMotionCalc(KinematicChain* bone, float seconds, uint32_t mot_flag);
void zr4mMotionCalcChain(KinematicChain* bone, float seconds, uint32_t mot_flag);
void _zr4mMotionCalcSave(KinematicChain* bone);
void zr4mMotionCalcChainSave(KinematicChain* bone);

// Sine and cosine of the angle between sides a and b of a triangle whose third side is c; the
// sine negative when `side` is 0. A degenerate or impossible triangle gives a clamped cosine.
void zr4mCosineTheoremfSC(float a, float b, float c, int32_t side, float* s, float* co);
void mot_smth_value(KinematicChain* bone, int32_t group);
// A rotation between b (rate 0) and a (rate 1); always a rotation.
void rotate_smooth_mat(_D3DMATRIX* out, const _D3DMATRIX* a, const _D3DMATRIX* b, float rate);
// Angles x, y, z with m = rotation about Z by z, then Y by y, then X by x.
void utiSolveMatrixRotation(const _D3DMATRIX* m, _D3DVECTOR3* out);
float utiCalcLinearFloat(float a, float b, float t);
void utiCalcLinearVector3(_D3DVECTOR3* out, const _D3DVECTOR3* a, const _D3DVECTOR3* b, float t);
float utiNormalizeRadian(float angle);
