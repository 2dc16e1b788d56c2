// Character display: set-up by character set, the face, eye and hand calls, the body and the
// shadow model.
#include "chara/rob_disp.h"

#include <cstdio>
#include <cstring>

#include "chara/osage.h"
#include "core/mode.h"
#include "render/draw_queue.h"
#include "render/dx_blend.h"
#include "render/dx_matrix.h"
#include "render/render.h"
#include "render/vs_select.h"
#include "render/xmt_format.h"
#include "render/xmtset.h"

// One display state per character work, reached by robot->index through GetRobDispWork. It is
// static storage, so Init must overwrite whatever the last character left there.
ROBDISPWORK RobDispWork[kRobWorks];
// Kept apart from ROBDISPWORK but indexed the same way. Init gives it a model for sets 9 and 10
// only and kNone otherwise, which DrawOnBone skips.
uint32_t rob_hair_id[kRobWorks];
// Selects how Disp draws the body: 1 puts it in the deferred queue, 2 draws a small model on every
// bone instead, and any other value uses the immediate queue.
int32_t rob_disp_body_switch;
// Scratch maps from a bone number (here) or a strand number (below) to its place in bone_ref,
// which is also its place in inv_bind; -1 means not listed. DrawBody refills both for every body,
// so nothing in them outlives one call.
int16_t pid_tbl[kRobPaletteMap];
int16_t pid_tbl_osg[kRobPaletteMap];

namespace {

constexpr float kHalfPi = 1.57079632679489662f;
// Stands for "no model". DrawOnBone and DispFace test for it before drawing.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kDefaultFaceBone = 25;
constexpr uint32_t kMatSortFlag = 0x200;

}  // namespace

// Per eye come first the position and then the angles, both relative to the face bone. The two
// eyes mirror each other in y only, here +0.0275 and -0.0275.
const ROB_OPTION_FACE option_face_mal = {
    25, "FACE_MAL_DEFORUT_OP", {"EYE_MAL_L", "EYE_MAL_R"},
    {{0.0765f, 0.0275f, 0.0912f}, {0.0765f, -0.0275f, 0.0912f}},
    {{kHalfPi, 0, -kHalfPi}, {kHalfPi, 0, -kHalfPi}}};
const ROB_OPTION_FACE option_face_fal = {
    25, "FACE_FAL_DEFORUT_CL", {"EYE_FAL_L", "EYE_FAL_R"},
    {{0.067f, 0.0295f, 0.0797f}, {0.067f, -0.0295f, 0.0797f}},
    {{kHalfPi, 0, -kHalfPi}, {kHalfPi, 0, -kHalfPi}}};
const ROB_OPTION_FACE option_face_gal = {
    25, "FACE_GAL_DEFORUT_CL", {"EYE_GAL_L", "EYE_GAL_R"},
    {{0.0672f, 0.0268f, 0.0608f}, {0.0672f, -0.0268f, 0.0608f}},
    {{kHalfPi, 0, -kHalfPi}, {kHalfPi, 0, -kHalfPi}}};
// Same placement as option_face_gal; only the model names differ.
const ROB_OPTION_FACE option_face_gal_usa = {
    25, "FACE_GAL_DEFORUT_CL_USA", {"EYE_GAL_L_USA", "EYE_GAL_R_USA"},
    {{0.0672f, 0.0268f, 0.0608f}, {0.0672f, -0.0268f, 0.0608f}},
    {{kHalfPi, 0, -kHalfPi}, {kHalfPi, 0, -kHalfPi}}};

namespace {

uint32_t Id(const char* name) { return name ? uint32_t(GetObjId_map(name)) : kNone; }

struct HandNames {
  const char* def[2];
  const char* gu[2];  // null: as the default
};

// Hand models of sets 5 to 16 (sets 13 to 16 have neither fist nor open hand).
const HandNames kHands[12] = {
    {{"TEL_DR_G00_PA", "TER_DR_G00_PA"}, {"TEL_DR_G00_GU", "TER_DR_G00_GU"}},
    {{"TEL_DR_G00_PA_USA", "TER_DR_G00_PA_USA"}, {"TEL_DR_G00_GU_USA", "TER_DR_G00_GU_USA"}},
    {{"TEL_DR_GH00_PA", "TER_DR_GH00_PA"}, {"TEL_DR_GH00_GU", "TER_DR_GH00_GU"}},
    {{"TEL_DR_GH00_PA_USA", "TER_DR_GH00_PA_USA"}, {"TEL_DR_GH00_GU_USA", "TER_DR_GH00_GU_USA"}},
    {{"TEL_DR_L00_PA", "TER_DR_L00_PA"}, {"TEL_DR_L00_GU", "TER_DR_L00_GU"}},
    {{"TEL_DR_LH00_PA", "TER_DR_LH00_PA"}, {"TEL_DR_LH00_GU", "TER_DR_LH00_GU"}},
    {{"TEL_DR_M00_DF", "TER_DR_M00_DF"}, {"TEL_DR_M00_GU", "TER_DR_M00_GU"}},
    {{"TEL_DR_MH00_DF", "TER_DR_MH00_DF"}, {"TEL_DR_MH00_GU", "TER_DR_MH00_GU"}},
    {{"HAND_FAL_DEFORUT_L", "HAND_FAL_DEFORUT_R"}, {nullptr, nullptr}},
    {{"HAND_GAL_DEFORUT_L", "HAND_GAL_DEFORUT_R"}, {nullptr, nullptr}},
    {{"HAND_GAL_DEFORUT_L_USA", "HAND_GAL_DEFORUT_R_USA"}, {nullptr, nullptr}},
    {{"HAND_MAL_DEFORUT_L", "HAND_MAL_DEFORUT_R"}, {nullptr, nullptr}},
};

// Row 0 is set 5 and row 11 is set 16, so the range test is what keeps the index inside the 12
// rows.
const HandNames* HandsOf(int32_t set) { return set >= 5 && set <= 16 ? &kHands[set - 5] : nullptr; }

// Must agree with the rows of kHands that have null fist names: those are sets 13 to 16.
bool HasFistAndOpen(int32_t set) { return set >= 5 && set <= 12; }

const ROB_OPTION_FACE* OptionFace(int32_t set) {
  switch (set) {
    case 13: return &option_face_fal;
    case 14: return &option_face_gal;
    case 15: return &option_face_gal_usa;
    case 16: return &option_face_mal;
    default: return nullptr;
  }
}

// Both face ids get the same model, so SetFace, which compares against prev_face_id, accepts later
// faces of this character's own family.
void UseOptionFace(ROBDISPWORK* w, const ROB_OPTION_FACE& f) {
  w->face_bone = f.face_bone;
  w->face_id = w->prev_face_id = Id(f.face);
  for (int e = 0; e < 2; ++e) {
    w->eye_id[e] = Id(f.eye[e]);
    w->eye_pos[e] = {f.eye_pos[e][0], f.eye_pos[e][1], f.eye_pos[e][2]};
    w->eye_ang[e] = {f.eye_ang[e][0], f.eye_ang[e][1], f.eye_ang[e][2]};
  }
}

// Faces morph through the vertex-program type that blends two streams.
void MorphingFace(uint32_t face) {
  RewriteVertexShaderType(face, 2);
  vsRecreateVertexShader(face, 1);
}

// The unsigned compare bounds the index on both sides; -1 covers a null robot as well.
int Index(const tagEvWorkRobot* robot) {
  return robot && robot->index < uint32_t(kRobWorks) ? int(robot->index) : -1;
}

// Has its own limit besides Index: a work numbered kRobMotionPlayers or above has no player, and
// Disp then draws nothing.
RobMotion* Player(const tagEvWorkRobot* robot) {
  const int i = Index(robot);
  return i >= 0 && i < kRobMotionPlayers ? &rob_motion[i] : nullptr;
}

// The character file of a set; says once per set when there is none to draw.
const ST_Rd_chara_tbl* DrawableFile(int32_t set) {
  static bool told[kChrsetMax];
  if (set >= 0 && set < kChrsetMax && rd_chara_tbl[set]) return rd_chara_tbl[set];
  // Set numbers outside the table share the latch of set 0, so told is never indexed out of range.
  const int slot = set >= 0 && set < kChrsetMax ? set : 0;
  if (!told[slot]) {
    std::printf("rob_disp_disp: character set %d has no usable character file; its characters are not drawn\n",
                set);
    told[slot] = true;
  }
  return nullptr;
}

// kRobOnScreen matters only while kRobScreenClip is set: a visible character without clipping is
// shown whatever its on-screen flag says.
bool Shown(const tagEvWorkRobot* robot) {
  if (!(robot->flags & kRobVisible)) return false;
  return !((robot->flags & kRobScreenClip) && !(robot->flags & kRobOnScreen));
}

// Draws `id` into the immediate queue at `alpha` (255: the materials' own).
void DrawPart(uint32_t id, const uint32_t* const* textures, uint32_t alpha) {
  const int32_t variant = textures ? 1 : 0;
  // From 255 up the plain call is used; below that, 128 for example becomes about 0.502.
  if (alpha >= 255) DrawObject_Internal(id, 1, nullptr, textures, variant, 0);
  else DrawObjectAlpha_Internal(id, float(alpha) / 255.0f, textures, variant);
}

// Draws a model on a bone of the player, nothing without the bone.
void DrawOnBone(RobMotion& motion, uint32_t bone, uint32_t id) {
  // A bone above 0x7FFF would turn negative in the int16_t cast, so it is refused before the
  // lookup.
  if (id == kNone || bone > 0x7FFF) return;
  const _D3DMATRIX* m = motion.get_matrix(int16_t(bone));
  if (!m) return;
  mxPushMatrix();
  mxMultiMatrix(m);
  DrawObject_Internal(id, 1, nullptr, nullptr, 0, 0);
  mxPopMatrix();
}

// The matrix a part reference rides on: a strand matrix (bit 15) or a bone; the unit matrix for a
// strand without strand matrices or a bone the skeleton lacks. False when the reference lies
// beyond the skeleton or the strand storage.
bool PartMatrix(RobMotion& motion, int n, const _D3DMATRIX* strands, uint16_t ref, _D3DMATRIX* out) {
  // The low 15 bits are the number and bit 15 chooses the source: 0x0003 is bone 3, 0x8003 is
  // strand matrix 3.
  const int num = ref & 0x7FFF;
  // The bone count limits strand numbers too, before their own limit below.
  if (num >= n) return false;
  // Written first so that both fallbacks return true with a usable matrix; only an out-of-range
  // reference returns false.
  mxGetUnitMatrix(out);
  if (ref & 0x8000) {
    if (num >= kOsageMatrices) return false;
    if (strands) *out = strands[num];
  } else if (const _D3DMATRIX* b = motion.get_matrix(int16_t(num))) {
    *out = *b;
  }
  return true;
}

// The model-set word of a part is filled in by add_offset_chara_tbl when the character file is
// loaded, so ids can be formed only from a table that passed it.
uint32_t PartId(uint16_t model_set, uint16_t object) { return xmtMakeId(model_set, object); }

// Body drawing for both queues: the immediate batch (texture table, alpha) or the deferred queue.
void DrawBody(RobMotion* motion, const ST_Rd_chara_tbl* tbl, const _D3DMATRIX* strands,
              const uint32_t* const* textures, uint32_t alpha, int immediate) {
  if (!motion || !tbl) return;
  const int n = motion->get_zr4mwork()->bone_num;
  // Filling the bytes with 0xFF makes each 16-bit entry -1, so references of the character drawn
  // before cannot be mistaken for this one's.
  std::memset(pid_tbl, 0xFF, sizeof pid_tbl);
  std::memset(pid_tbl_osg, 0xFF, sizeof pid_tbl_osg);
  for (int i = 0; i < tbl->bone_ref_num; ++i) {
    const uint16_t ref = uint16_t(tbl->bone_ref[i]);
    const int num = ref & 0x7FFF;
    // The maps hold 256 references; one beyond them is never looked up.
    if (num >= kRobPaletteMap) continue;
    // Bones and strands are numbered separately, hence two maps: reference 0x8005 at place 7 sets
    // pid_tbl_osg[5] to 7 and leaves pid_tbl[5] alone. If a reference is listed twice, the later
    // place wins.
    if (ref & 0x8000) pid_tbl_osg[num] = int16_t(i);
    else pid_tbl[num] = int16_t(i);
  }
  _D3DMATRIX M;
  // The matrix on entry, the character's base. Each rigid part multiplies onto the current matrix
  // and then reloads this one, so parts do not accumulate.
  mxGetMatrix(&M);
  for (int i = 0; i < tbl->rigid_num; ++i) {
    const ST_RobRigidPart& p = tbl->rigid[i];
    _D3DMATRIX on;
    // Skipping here needs no reload, since the current matrix has not been touched yet.
    if (!PartMatrix(*motion, n, strands, p.bone, &on)) continue;
    mxMultiMatrix(&on);
    const uint32_t id = PartId(p.model_set, p.object);
    if (immediate) DrawPart(id, textures, alpha);
    else DrawObject_Internal(id, 0, nullptr, nullptr, 0, 0);
    mxLoadMatrix(&M);
  }
  for (int i = 0; i < tbl->skin_num; ++i) {
    const ST_RobSkinPart& p = tbl->skin[i];
    // Bounds the writes into palette; add_offset_chara_tbl already refuses files with larger
    // counts.
    const int c = p.bone_num < kSkinPartBonesMax ? p.bone_num : kSkinPartBonesMax;
    _D3DMATRIX palette[kSkinPartBonesMax];
    for (int j = 0; j < c; ++j) {
      // An entry whose reference is out of range keeps the base matrix. Without this the draw call
      // would receive an uninitialised matrix, as all c entries are passed on.
      palette[j] = M;
      const uint16_t ref = uint16_t(p.bone[j]);
      _D3DMATRIX on;
      if (!PartMatrix(*motion, n, strands, ref, &on)) continue;
      const int num = ref & 0x7FFF;
      // A number beyond the map gives -1, and the entry is then built without an inverse bind
      // matrix.
      const int16_t pid = num < kRobPaletteMap ? ((ref & 0x8000) ? pid_tbl_osg[num] : pid_tbl[num]) : -1;
      mxPushMatrix();
      mxMultiMatrix(&on);
      // Multiplied after the bone so that it acts on the vertex first: bind pose to bone space,
      // then the bone's present pose, then the character's base.
      if (pid >= 0 && pid < tbl->bone_ref_num) mxMultiMatrix(&tbl->inv_bind[pid]);
      mxGetMatrix(&palette[j]);
      mxPopMatrix();
    }
    // The immediate flag also picks the queue here, and a texture table is handed over only for
    // the immediate one.
    DrawObjectVertexBlend_Internal(PartId(p.model_set, p.object), immediate, immediate ? textures : nullptr,
                                   immediate && textures ? 1 : 0, palette, c);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Set-up and control
// ---------------------------------------------------------------------------------------------

void ROBDISPWORK::Init(const tagEvWorkRobot* robot) {
  // Starts from values that suit any set and then overrides them by set number, so a set with no
  // case of its own still ends fully initialised.
  const int32_t set = robot->chara;
  fixed_face = 1;
  face_blend_len = face_blend_cnt = 0;
  UseOptionFace(this, option_face_mal);
  face_bone = kDefaultFaceBone;
  hand_bone[0] = 39;
  hand_bone[1] = 56;
  hand_id[0] = Id("HAND_MAL_DEFORUT_L");
  hand_id[1] = Id("HAND_MAL_DEFORUT_R");
  // Set 16 matches no branch and keeps 39 and 56; set 12, for example, ends with 21 and 32.
  if (set >= 5 && set <= 10) hand_bone[0] = 45, hand_bone[1] = 29;
  else if (set == 11 || set == 12) hand_bone[0] = 21, hand_bone[1] = 32;
  else if (set >= 13 && set <= 15) hand_bone[0] = 40, hand_bone[1] = 56;
  // Only sets 13 to 16 have an option face; the others keep the default face with fixed_face at 1.
  if (const ROB_OPTION_FACE* f = OptionFace(set)) {
    fixed_face = 0;
    UseOptionFace(this, *f);
    MorphingFace(face_id);
  }
  // Replaces both hand ids for every set; those outside 5 to 16 get kNone and so draw no hands.
  SetDefaultHand(set);
  const int i = Index(robot);
  if (i >= 0) rob_hair_id[i] = set == 9 ? Id("KAM_DR_L00") : set == 10 ? Id("KAM_DR_LH00") : kNone;
  // Clears the sort flag on this character's models. The table entry may be null when the set's
  // file was unusable, which RewritePartFlags accepts.
  if (set >= 0 && set < kChrsetMax) rob_reset_matsort_flag(rd_chara_tbl[set]);
}

// Each call moves a face blend one step on and stops at 0, where FaceWeight reaches 1.
void ROBDISPWORK::Ctrl() {
  if (face_blend_cnt > 0) --face_blend_cnt;
}

void ROBDISPWORK::SetFace(uint32_t face, uint32_t frames) {
  // Faces blend only within one family, told by the upper 16 bits of the id. A face from another
  // family is ignored and the current one stays.
  if ((face >> 16) != (prev_face_id >> 16)) return;
  // The blend starts from the previous target. If an earlier blend is still running, its
  // in-between shape is dropped and the new one starts from that blend's full target.
  prev_face_id = face_id;
  face_id = face;
  face_blend_len = face_blend_cnt = frames;
}

// Weight of the new face. After SetFace with 10 frames it is 0, after one Ctrl 0.1, after ten 1. A
// length of 0 gives 1 at once, which also avoids the division by zero.
float ROBDISPWORK::FaceWeight() const {
  if ((face_id >> 16) != (prev_face_id >> 16) || face_blend_len == 0) return 1.0f;
  return 1.0f - float(face_blend_cnt) / float(face_blend_len);
}

void ROBDISPWORK::SetHand(uint32_t model, int right) { hand_id[right ? 1 : 0] = model; }

void ROBDISPWORK::SetDefaultHand(int32_t set) {
  const HandNames* h = HandsOf(set);
  for (int s = 0; s < 2; ++s) hand_id[s] = h ? Id(h->def[s]) : kNone;
}

// Sets outside 5 to 12 get kNone for both hands, so none are drawn until another hand call.
void ROBDISPWORK::SetHandGu(int32_t set) {
  const HandNames* h = HasFistAndOpen(set) ? HandsOf(set) : nullptr;
  for (int s = 0; s < 2; ++s) hand_id[s] = h ? Id(h->gu[s]) : kNone;
}

// Uses the default names, so for sets 5 to 12 it equals SetDefaultHand; for sets 13 to 16 it gives
// kNone where SetDefaultHand gives a model.
void ROBDISPWORK::SetHandPa(int32_t set) {
  const HandNames* h = HasFistAndOpen(set) ? HandsOf(set) : nullptr;
  for (int s = 0; s < 2; ++s) hand_id[s] = h ? Id(h->def[s]) : kNone;
}

void ROBDISPWORK::SetEyeAngle(const _D3DVECTOR3* angles, int right) {
  // A null pointer leaves the eye as it was.
  if (angles) eye_ang[right ? 1 : 0] = *angles;
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

void ROBDISPWORK::DispFace(RobMotion& motion) {
  const _D3DMATRIX* bone = face_bone <= 0x7FFF ? motion.get_matrix(int16_t(face_bone)) : nullptr;
  if (!bone) return;
  mxPushMatrix();
  mxMultiMatrix(bone);
  // The same condition under which FaceWeight returns a fraction. Otherwise the face is passed as
  // both shapes, at weight 1. After the countdown ends the old face is still passed, but the
  // weight is 1 by then.
  const bool blend = (face_id >> 16) == (prev_face_id >> 16) && face_blend_len != 0;
  SetTweeningWeight(FaceWeight());
  if (face_id != kNone) DrawObjectTweening_Internal(face_id, blend ? prev_face_id : face_id, 1, nullptr, 0);
  for (int e = 0; e < 2; ++e) {
    if (eye_id[e] == kNone) continue;
    // Each eye starts again from the face bone's matrix, so the first eye's offset does not carry
    // into the second.
    mxPushMatrix();
    // Moving before turning makes the eye rotate about its own centre on the face. Only the z and
    // x angles are used.
    mxTranslateV(&eye_pos[e]);
    mxRotateZ(eye_ang[e].z);
    mxRotateX(eye_ang[e].x);
    DrawObject_Internal(eye_id[e], 1, nullptr, nullptr, 0, 0);
    mxPopMatrix();
  }
  mxPopMatrix();
}

void ROBDISPWORK::Disp(const tagEvWorkRobot* robot) {
  RobMotion* motion = Player(robot);
  // A non-null player also proves that Index(robot) is valid, which the rob_hair_id lookup further
  // down relies on.
  if (!motion || !Shown(robot)) return;
  const int32_t set = robot->chara;
  const ST_Rd_chara_tbl* tbl = DrawableFile(set);
  if (!tbl) return;
  Begin_DrawObject();
  // Bone and strand matrices are multiplied onto this one, so base_mat places the whole character.
  mxPushLoadMatrix(&robot->base_mat);
  mxPushMatrix();
  _D3DMATRIX* strands = get_rob_osage_mat(const_cast<tagEvWorkRobot*>(robot));
  switch (rob_disp_body_switch) {
    case 1: disp_body(motion, tbl, strands); break;
    case 2: disp_body_yaji(motion); break;
    default: disp_body_texchg(motion, tbl, strands, nullptr, 255); break;
  }
  // A depth-only pass of the body first, so the colour pass draws each pixel of it once.
  SetAlphaState(AC_OPAQUE, 0, 0, 128, 0);
  SetAlphaState(AC_TRANSPARENT, 0, 0, 128, 0x10010101);
  Multiple_DrawObject();
  // The two states above are meant for the body alone, so the default returns before the shadow,
  // hands and face are drawn.
  SetDefaultAlphaState();
  mxPopMatrix();
  vsResetLoadManagement();
  if (set == 3 || set == 4) {
    if (const _D3DMATRIX* root = motion->get_matrix(0)) {
      mxPushMatrix();
      // Follows the root bone in x and z but keeps a fixed height of 0.02 above the base, so the
      // shadow does not rise with the body. The scale widens it in the same two directions only.
      mxTranslate(root->_41, 0.02f, root->_43);
      mxScale(20.0f, 1.0f, 20.0f);
      DrawObject_Internal(FlagManShadowId(), 1, nullptr, nullptr, 0, 0);
      mxPopMatrix();
    }
  }
  mxPushMatrix();
  for (int s = 0; s < 2; ++s) DrawOnBone(*motion, hand_bone[s], hand_id[s]);
  // Sets with an option face draw face and eyes; the rest try a hair model, which is kNone except
  // for sets 9 and 10.
  if (set >= 13 && set <= 16) DispFace(*motion);
  else DrawOnBone(*motion, kRobHairBone, rob_hair_id[Index(robot)]);
  mxPopMatrix();
  mxPopMatrix();
  End_DrawObject();
}

void ROBDISPWORK::DispShadowModel(const tagEvWorkRobot* robot) {
  RobMotion* motion = Player(robot);
  if (!motion || !Shown(robot)) return;
  const ST_Rd_chara_tbl* tbl = DrawableFile(robot->chara);
  if (!tbl) return;
  Begin_DrawObject();
  mxPushLoadMatrix(&robot->base_mat);
  // Ignores rob_disp_body_switch: the shadow body always goes to the immediate queue.
  disp_body_texchg(motion, tbl, get_rob_osage_mat(const_cast<tagEvWorkRobot*>(robot)), nullptr, 255);
  // Called for every set, unlike in Disp; sets without an option face use the default face that
  // Init gave them. Hair is not drawn here.
  DispFace(*motion);
  for (int s = 0; s < 2; ++s) DrawOnBone(*motion, hand_bone[s], hand_id[s]);
  mxPopMatrix();
  End_DrawObject();
}

uint32_t FlagManShadowId() {
  const game_ver_t ver = GetGameVer();
  // Versions 1 and 4 take the object from model set 195, the others from 299; the object number is
  // 35 in both.
  return xmtMakeId(ver == 1 || ver == 4 ? 195 : 299, 35);
}

void disp_body_texchg(RobMotion* motion, const ST_Rd_chara_tbl* tbl, const _D3DMATRIX* strands,
                      const uint32_t* const* textures, uint32_t alpha) {
  DrawBody(motion, tbl, strands, textures, alpha, 1);
}

// The deferred path has no texture table or alpha, so neutral values are passed.
void disp_body(RobMotion* motion, const ST_Rd_chara_tbl* tbl, const _D3DMATRIX* strands) {
  DrawBody(motion, tbl, strands, nullptr, 255, 0);
}

// Shows the skeleton instead of the body: one model at a fiftieth of its size on each bone that
// has a matrix.
void disp_body_yaji(RobMotion* motion) {
  if (!motion) return;
  const int n = motion->get_zr4mwork()->bone_num;
  for (int b = 0; b < n; ++b) {
    const _D3DMATRIX* m = motion->get_matrix(int16_t(b));
    if (!m) continue;
    mxPushMatrix();
    mxMultiMatrix(m);
    mxScale(0.02f, 0.02f, 0.02f);
    DrawObject_Internal(xmtMakeId(0, 3), 1, nullptr, nullptr, 0, 0);
    mxPopMatrix();
  }
}

// ---------------------------------------------------------------------------------------------
// Calls by character work
// ---------------------------------------------------------------------------------------------

ROBDISPWORK* GetRobDispWork(const tagEvWorkRobot* robot) {
  // Null for a missing robot or an index out of range. The calls below depend on this: once they
  // hold a work, robot can be dereferenced.
  const int i = Index(robot);
  return i >= 0 ? &RobDispWork[i] : nullptr;
}

void rob_disp_init(tagEvWorkRobot* robot) {
  if (ROBDISPWORK* w = GetRobDispWork(robot)) w->Init(robot);
}

void rob_disp_ctrl(tagEvWorkRobot* robot) {
  if (ROBDISPWORK* w = GetRobDispWork(robot)) w->Ctrl();
}

void rob_disp_disp(tagEvWorkRobot* robot) {
  if (ROBDISPWORK* w = GetRobDispWork(robot)) w->Disp(robot);
}

void rob_disp_shadow(tagEvWorkRobot* robot) {
  if (ROBDISPWORK* w = GetRobDispWork(robot)) w->DispShadowModel(robot);
}

// Nothing to release, as the works are static and Init resets them.
void rob_disp_dest(tagEvWorkRobot*) {}

void set_rob_face(tagEvWorkRobot* robot, uint32_t face, uint32_t frames) {
  ROBDISPWORK* w = GetRobDispWork(robot);
  if (!w) return;
  w->SetFace(face, frames);
  // Faces chosen at run time need the same vertex-program type that Init gives the starting face;
  // kNone names no model to change.
  if (face != kNone) MorphingFace(face);
}

void set_rob_hand(tagEvWorkRobot* robot, uint32_t model, int right) {
  if (ROBDISPWORK* w = GetRobDispWork(robot)) w->SetHand(model, right);
}

void set_hand_gu(tagEvWorkRobot* robot) {
  if (ROBDISPWORK* w = GetRobDispWork(robot)) w->SetHandGu(robot->chara);
}

void set_hand_pa(tagEvWorkRobot* robot) {
  if (ROBDISPWORK* w = GetRobDispWork(robot)) w->SetHandPa(robot->chara);
}

void set_default_rob_hand(tagEvWorkRobot* robot) {
  if (ROBDISPWORK* w = GetRobDispWork(robot)) w->SetDefaultHand(robot->chara);
}

void set_eye_angle(tagEvWorkRobot* robot, const _D3DVECTOR3* angles, int right) {
  if (ROBDISPWORK* w = GetRobDispWork(robot)) w->SetEyeAngle(angles, right);
}

namespace {

// The flags belong to the models, found by id, not to the character, so a change shows on every
// character that uses the same model.
void RewritePartFlags(const ST_Rd_chara_tbl* tbl, uint32_t and_mask, uint32_t or_mask) {
  if (!tbl) return;
  for (int i = 0; i < tbl->rigid_num; ++i)
    RewriteCullingNodeFlags(PartId(tbl->rigid[i].model_set, tbl->rigid[i].object), and_mask, or_mask);
  for (int i = 0; i < tbl->skin_num; ++i)
    RewriteCullingNodeFlags(PartId(tbl->skin[i].model_set, tbl->skin[i].object), and_mask, or_mask);
}

}  // namespace

// Keeps all existing flags and adds 0x200; the reset below keeps all but 0x200 and adds nothing.
void rob_set_matsort_flag(const ST_Rd_chara_tbl* tbl) { RewritePartFlags(tbl, ~0u, kMatSortFlag); }

void rob_reset_matsort_flag(const ST_Rd_chara_tbl* tbl) { RewritePartFlags(tbl, ~kMatSortFlag, 0); }
