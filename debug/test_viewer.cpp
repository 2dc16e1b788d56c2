// The model viewer test: one of the 330 model sets at a time, lit and turned under a camera on the
// cabinet's switches, the whole set or one object; the vertex-program combinations of every set
// shown are collected and written to "vs_table.txt" at the end.
//
// Sections:
//   1. state
//   2. combinations and their table file
//   3. drawing
//   4. switches
//   5. init, main, exit
#include <GL/freeglut.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "cabinet/io.h"
#include "car/car.h"
#include "car/car_work.h"
#include "core/file_load.h"
#include "debug/test_programs.h"
#include "render/draw_queue.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/render.h"
#include "render/vs_combo.h"
#include "render/xmt_format.h"
#include "render/xmtset.h"

// ---------------------------------------------------------------------------------------------
// 1. State
// ---------------------------------------------------------------------------------------------

std::set<VsCombine> s_combine_table;

namespace {

// Besides starting the viewer, these values come back when stickFunc resets the view, except for
// the distance, which that reset keeps.
constexpr testprog::ViewerCamera kStartCamera = {0.2f, 0.0f, 0.0f, {0.0f, 1.0f, 0.0f}, 5.0f, 40.0f};
constexpr testprog::ViewerState kStartState = {0, 0, 0, 0, 0, 0, 1, 0, 0.0f, kStartCamera};

// stickFunc changes this state, testViewer_main acts on its flags and idle draws from it, so a
// switch takes effect in the same call of testViewer_main.
testprog::ViewerState viewer = kStartState;

// Player-car kind drawn for sets 1 to 11; -1 draws nothing.
constexpr int32_t kCarSetKinds[11] = {0, 1, 2, 5, 4, -1, 6, 7, 8, 3, 9};

// The car record the car display reads: no work of a running car, so a still one, exterior view,
// own paint, no shadow volumes, its matrices the identity.
tagEVWORK_CAR& ViewerCar() {
  // The record is filled on the first call and then shared by each later one, so a change made to
  // it while drawing stays for the next frame.
  static tagEVWORK_CAR car;
  static bool made = false;
  if (!made) {
    mxGetUnitMatrix(&car.disp_matrix);
    mxGetUnitMatrix(&car.vibrate_matrix);
    // The body view sits in the top two bits of the byte; the shift leaves the six bits below it
    // zero.
    car.light_flags = uint8_t(kBodyExterior << 6);
    car.colour = 0;
    car.body_alpha = 1.0f;
    car.flash_button = 0;
    car.shadow_work = nullptr;
    car.shadow2_work = nullptr;
    made = true;
  }
  return car;
}

// The sets are drawn by the vertex programs, which light from their own registers and never see
// OpenGL's lights: the same light 0 goes to them as a directional light (shining from the point
// OpenGL's position names towards the origin), or every lit surface would be black.
void HandLightToPrograms() {
  Light l{};
  l.enable = 1;
  l.type = 3;
  for (int i = 0; i < 4; ++i) {
    l.diffuse[i] = 1.0f;
    l.ambient[i] = i < 3 ? 0.4f : 1.0f;
  }
  // The vector points the way the light travels, so the light comes from the side of (15, 20, 10).
  // It is handed over unnormalised, with a length of about 26.9.
  l.direction[0] = -15.0f;
  l.direction[1] = -20.0f;
  l.direction[2] = -10.0f;
  l.intensity = 2.0f;  // full strength where the intensity rule applies
  vsResetLight();
  vsSetLight(&l);
}

// A set that isn't there counts as 0 objects, so the drawing loop runs no turns and the object
// stepping in stickFunc skips its remainder by zero.
int32_t ObjectCount(int32_t set) {
  const XMTSET* x = GetXmtset(set);
  return x ? x->object_count : 0;
}

}  // namespace

// Callers get the live state, not a copy: what they write is seen by the next testViewer_main.
testprog::ViewerState& testprog::Viewer() { return viewer; }

// This resets values only and frees no model data. testViewer_exit finds the set to free through
// oldKind, so it has to run before a reset that follows a load.
void testprog::ResetViewer() {
  viewer = kStartState;
  s_combine_table.clear();
}

// ---------------------------------------------------------------------------------------------
// 2. Combinations
// ---------------------------------------------------------------------------------------------

int analyzeXmtSet(int32_t set) {
  // An absent or empty set returns 0 and adds nothing. Past this point the result is 1, even if
  // objects without a header, formats or materials are skipped.
  const XMTSET* x = GetXmtset(set);
  if (!x || !x->object_table_handle || !*x->object_table_handle || x->object_count <= 0) return 0;
  for (int32_t o = 0; o < x->object_count; ++o) {
    // The object's number packs the set into the high 16 bits and the index into the low 16: set
    // 5, object 3 gives 0x00050003.
    const XMTOBJECT* obj = GetXmtObject((uint32_t(set) << 16) | uint32_t(o));
    if (!obj || !obj->header || !obj->vtx_formats || !obj->materials) continue;
    const int32_t formats = obj->header->numof_vtx_formats, materials = obj->header->numof_materials;
    // Each vertex format is paired with each material of the object, whether or not a mesh uses
    // the two together: 3 formats and 4 materials give 12 decisions. The std::set keeps equal
    // results once.
    for (int32_t f = 0; f < formats; ++f)
      for (int32_t m = 0; m < materials; ++m)
        s_combine_table.insert(vsDecideShaderCombination(&obj->vtx_formats[f], &obj->materials[m]));
  }
  return 1;
}

namespace {

// In this and the following lists the position of a name is the field value it stands for, so a
// new name must go at the index of its value.
const char* const kPositionNames[] = {"VSUPO_BASIS", "VSUPO_TWEENING", "VSUPO_BLEND2", "VSUPO_BLEND3",
                                      "VSUPO_BLEND4"};
const char* const kDiffuseNames[] = {"VSUDI_MATERIAL", "VSUDI_VERTEX", "VSUDI_TWEENING"};
const char* const kLightingNames[] = {"VSULT_DOUBLE_LAMBERT",        "VSULT_DOUBLE_SPECULAR",
                                      "VSULT_TWOSIDE_LAMBERT",       "VSULT_TWOSIDE_SPECULAR",
                                      "VSULT_DOUBLE_LAMBERT_NIGHT0", "VSULT_DOUBLE_SPECULAR_NIGHT0",
                                      "VSULT_DOUBLE_LAMBERT_NIGHT1", "VSULT_DOUBLE_SPECULAR_NIGHT1"};
const char* const kCoordNames[] = {"VSUTC_NULL",           "VSUTC_INDEX0",           "VSUTC_INDEX1",
                                   "VSUTC_INDEX2",         "VSUTC_INDEX3",           "VSUTC_INDEX0_TWEENING",
                                   "VSUTC_INDEX1_TWEENING", "VSUTC_INDEX2_TWEENING", "VSUTC_INDEX3_TWEENING",
                                   "VSUTC_NORMAL",         "VSUTC_POSITION",         "VSUTC_REFLECTION",
                                   "VSUTC_FRESNEL"};
const char* const kTransformNames[] = {"VSUTT_NULL", "VSUTT_COUNT2", "VSUTT_COUNT3", "VSUTT_COUNT4"};
const char* const kEffectNames[] = {"VSUE3_NULL", "VSUE3_RENDERSHADOW", "VSUE3_HEADLIGHT"};

// A field's name, or its decimal number when the list has none for it.
template <size_t N>
std::string FieldName(const char* const (&names)[N], uint32_t value) {
  // The value is unsigned, so one comparison guards both ends. In a list of three names, 2 gives
  // the last name and 3 gives the text "3".
  return value < N ? names[value] : std::to_string(value);
}

// Builds one row of the C++ table, with each coordinate source followed by its own transform. Nine
// commas separate the ten fields.
std::string CodeLine(VsCombine code) {
  const VsComboUnits u = vsUnpackCombine(code);
  const std::string fields[10] = {
      FieldName(kPositionNames, u.position),   FieldName(kDiffuseNames, u.diffuse),
      FieldName(kLightingNames, u.lighting),   FieldName(kCoordNames, u.coords[0]),
      FieldName(kTransformNames, u.transform[0]), FieldName(kCoordNames, u.coords[1]),
      FieldName(kTransformNames, u.transform[1]), FieldName(kCoordNames, u.coords[2]),
      FieldName(kTransformNames, u.transform[2]), FieldName(kEffectNames, u.effect)};
  std::string line = "\t{ ";
  for (int i = 0; i < 10; ++i) line += fields[i] + (i < 9 ? ", " : " ");
  return line + "},\n";
}

}  // namespace

int outputCbCode() {
  // An earlier table in the current folder is overwritten. The rows follow the sorted order of the
  // std::set, so the order in which the sets were shown doesn't affect the file.
  FILE* f = std::fopen("vs_table.txt", "w");
  if (!f) return 0;
  std::string text = "VsCombine combine_table[] = {\n";
  for (VsCombine code : s_combine_table) text += CodeLine(code);
  text += "};\n\n";
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// 3. Drawing
// ---------------------------------------------------------------------------------------------

namespace {

void DrawShownSet() {
  const int32_t set = viewer.xmtKind;
  const int32_t count = ObjectCount(set);
  // Single-object mode is tested before the car sets, so the objects of sets 1 to 11 can be looked
  // at one by one too, even for the set whose car kind is -1.
  if (viewer.partsFlag) {
    // Leaving here, before Begin_DrawObject, keeps the begin and end calls paired.
    if (viewer.partsNo < 0 || viewer.partsNo >= count) return;
    Begin_DrawObject();
    DrawObject_Internal((uint32_t(set) << 16) | uint32_t(viewer.partsNo), 1, nullptr, nullptr, 0, 0);
    End_DrawObject();
  } else if (set >= 1 && set <= 11) {
    // The table starts at set 1, hence the minus one: set 4 draws kind 5, and set 6 finds -1 and
    // draws nothing.
    const int32_t kind = kCarSetKinds[set - 1];
    if (kind >= 0) DispPlCarModel(&ViewerCar(), kind, 0);
  } else {
    Begin_DrawObject();
    for (int32_t o = 0; o < count; ++o)
      DrawObject_Internal((uint32_t(set) << 16) | uint32_t(o), 1, nullptr, nullptr, 0, 0);
    End_DrawObject();
  }
}

}  // namespace

void idle() {
  const testprog::ViewerCamera& c = viewer.cam;
  // The OpenGL state enabled below is put back by the two pops at the end, so an early return
  // added between them would leave the attribute stacks unbalanced.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glEnable(GL_DEPTH_TEST);

  mxPushUnitMatrix();
  // The field of view is kept in degrees and converted here, so the starting 40 becomes about
  // 0.698 radians. The picture is 5:3.
  mxPerspective(c.fov * float(M_PI) / 180.0f, 1.6666666f, 1.0f, 2000.0f, 0.0f, 0.0f);
  mxSetTransform(D3DTS_PROJECTION);
  mxSetD3DTransform(D3DTS_PROJECTION);
  // The eye lies on a sphere around the look point. With both angles 0 it sits at distance along
  // +z; azimuth swings it around the y axis and elevation lifts it.
  const _D3DVECTOR3 eye = {c.look.x + c.distance * std::cos(c.elevation) * std::sin(c.azimuth),
                           c.look.y + c.distance * std::sin(c.elevation),
                           c.look.z + c.distance * std::cos(c.elevation) * std::cos(c.azimuth)};
  const _D3DVECTOR3 up = {0.0f, 1.0f, 0.0f};
  mxLookAt(&eye, &c.look, &up);
  mxSetTransform(D3DTS_VIEW);
  mxSetD3DTransform(D3DTS_VIEW);
  mxPopMatrix();

  glEnable(GL_NORMALIZE);
  SetTestLight0();
  HandLightToPrograms();

  mxPushUnitMatrix();
  mxRotateY(viewer.spin);
  // The turn advances per drawn frame, not by time, so it follows the frame rate and stands still
  // while a set is loading.
  if (!viewer.pauseFlag) viewer.spin += 0.005f;
  glEnable(GL_CULL_FACE);
  DrawShownSet();
  mxPopMatrix();

  glPopClientAttrib();
  glPopAttrib();
}

// ---------------------------------------------------------------------------------------------
// 4. Switches
// ---------------------------------------------------------------------------------------------

namespace {

constexpr float kStep = 0.06283186f;      // pi / 50
constexpr float kFineStep = 0.03141593f;  // pi / 100

// Only marks the change; testViewer_main does the loading. analyze_flag stays up until the set has
// arrived, so its combinations are gathered once per showing and not on each frame.
void NewSet(int32_t set) {
  viewer.xmtKind = set;
  viewer.chgMdlFlag = 1;
  viewer.analyze_flag = 1;
}

}  // namespace

void stickFunc() {
  testprog::ViewerCamera& c = viewer.cam;
  if (SwitchNow(SW_P1_DOWN)) c.elevation -= kStep;
  if (SwitchNow(SW_P1_UP)) c.elevation += kStep;
  if (SwitchNow(SW_P1_RIGHT)) c.azimuth -= kStep;
  if (SwitchNow(SW_P1_LEFT)) c.azimuth += kStep;
  if (SwitchOn(SW_P1_START | SW_P2_START)) {
    // The distance is carried across the reset, so a zoom chosen for a large or small model
    // survives it.
    const float distance = c.distance;
    c = kStartCamera;
    c.distance = distance;
  }
  // Adding kViewerSets - 1 steps back without going negative, which % would keep negative: set 0
  // wraps to the last set.
  if (SwitchOn(SW_P1_PUSH1)) NewSet((viewer.xmtKind + kViewerSets - 1) % kViewerSets);
  if (SwitchOn(SW_P1_PUSH2)) NewSet((viewer.xmtKind + 1) % kViewerSets);
  if (SwitchNow(SW_P1_PUSH3)) c.distance -= 0.5f;
  if (SwitchNow(SW_P1_PUSH4)) c.distance += 0.5f;
  if (SwitchNow(SW_P1_PUSH5)) c.look.y += 0.1f;
  if (SwitchNow(SW_P1_PUSH6)) c.look.y -= 0.1f;
  if (SwitchNow(SW_P1_PUSH7)) {
    // Moves the look point one unit along the line of sight, away from the eye. The eye is
    // computed from the look point, so the whole camera moves forward and the distance stays the
    // same.
    c.look.x -= std::sin(c.azimuth) * std::cos(c.elevation);
    c.look.y -= std::sin(c.elevation);
    c.look.z -= std::cos(c.azimuth) * std::cos(c.elevation);
  }
  if (SwitchNow(SW_P2_PUSH6)) {
    c.fov += 0.2f;
    if (c.fov > 90.0f) c.fov = 90.0f;
  }
  if (SwitchNow(SW_P2_PUSH3)) {
    c.fov -= 0.2f;
    if (c.fov < 15.0f) c.fov = 15.0f;
  }
  if (SwitchNow(SW_P2_PUSH1)) c.look.y -= 0.5f;
  if (SwitchNow(SW_P2_PUSH2)) c.look.y += 0.5f;
  if (SwitchOn(SW_P2_PUSH4)) {
    viewer.partsFlag = !viewer.partsFlag;
    viewer.partsNo = 0;
  }
  // Taken after the set switches, so it belongs to the set just chosen, whose objects may not be
  // loaded yet and then count as 0.
  const int32_t count = ObjectCount(viewer.xmtKind);
  // Both directions wrap: with 3 objects, stepping on from 2 gives 0 and stepping back from 0
  // gives 2.
  if (SwitchOn(SW_P2_DOWN)) viewer.partsNo = count > 0 ? (viewer.partsNo + 1) % count : 0;
  if (SwitchOn(SW_P2_UP)) viewer.partsNo = count > 0 ? (viewer.partsNo + count - 1) % count : 0;
  if (SwitchNow(SW_P2_RIGHT)) c.azimuth -= kFineStep;
  if (SwitchNow(SW_P2_LEFT)) c.azimuth += kFineStep;
  if (SwitchOn(SW_P2_PUSH7)) {
    // The table is written before end is raised, because testViewer_main returns end at the close
    // of this same call.
    outputCbCode();
    viewer.end = 1;
  }
}

// ---------------------------------------------------------------------------------------------
// 5. Init, main, exit
// ---------------------------------------------------------------------------------------------

int testViewer_init() {
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowPosition(0, 0);
  // Raised so that the first testViewer_main requests the current set without a switch being
  // pressed.
  viewer.chgMdlFlag = 1;
  viewer.end = 0;
  return 0;
}

int testViewer_main() {
  // Gives the file loader its turn on each call, including those where nothing is drawn because a
  // set is still on its way.
  FileLoad_Ctrl(nullptr);
  stickFunc();
  if (viewer.chgMdlFlag) {
    viewer.chgMdlFlag = 0;
    // Pending requests are cancelled before the old set is freed and the new one asked for, so no
    // leftover load runs into either step.
    FileLoadRequestCancelAll();
    ReadXmtsetCancelAll();
    FreeObjectData(viewer.oldKind);
    std::printf("-------------------------------------\n");
    LoadXmtsetObjectRequestOpen(viewer.xmtKind, HMM_CS);
    // An index from the previous set could lie beyond the end of the new one.
    viewer.partsNo = 0;
    viewer.oldKind = viewer.xmtKind;
  }
  // Until the requests are finished nothing is drawn, and the switches still work, so another set
  // can be chosen during a load.
  if (LoadXmtsetObjectRequestIsDoneAll()) {
    if (GetXmtLoadCondition(viewer.xmtKind) == 1) {
      if (viewer.analyze_flag) {
        analyzeXmtSet(viewer.xmtKind);
        viewer.analyze_flag = 0;
      }
      idle();
    } else if (!viewer.chgMdlFlag) {
      // The message says that the file does not exist. The viewer then moves on to the next set,
      // which is requested on the following call.
      std::printf("$$$$$ ファイルが存在しない $$$$$\n");
      NewSet((viewer.xmtKind + 1) % kViewerSets);
    }
  }
  return viewer.end;
}

int testViewer_exit() {
  FileLoadRequestCancelAll();
  ReadXmtsetCancelAll();
  // oldKind names the set last requested, which is the one to free even if a switch has since
  // changed xmtKind.
  FreeObjectData(viewer.oldKind);
  return 0;
}
