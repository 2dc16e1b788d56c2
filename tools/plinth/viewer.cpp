/*
 * Runs the model viewer on GLUT callbacks. RunViewer reads the options and run settings, opens the
 * window, loads a model set, the shader pair and the cube map, then enters the main loop. There
 * idle does the work: it delivers scripted keys, draws into the back buffer, saves a requested
 * shot and asks for a redisplay, upon which draw merely swaps and paces. Input callbacks change
 * the shared state that DrawFrame reads next time. Quitting is a flag that idle acts on at its
 * next call, so cleanup happens in one place while the window still exists.
 */
#include "tools/plinth/viewer.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "core/memory.h"
#include "platform/display.h"
#include "platform/gl_driver.h"
#include "tools/plinth/car_model.h"
#include "tools/plinth/shader.h"
#include "tools/plinth/xmt_draw.h"
#include "tools/plinth/xmt_loader.h"

namespace plinth {

int xmtKind = 1;
// The two camera angles are radians, whereas modelRot is in degrees because it goes to glRotatef.
float rotX = 0.2f;
float rotY = 0.0f;
float posY = 1.0f;
float lenV = 5.0f;
int pauseFlag = 0;
QUAT curr = {1, 0, 0, 0};
QUAT last = {1, 0, 0, 0};
int begin_x = 0;
int begin_y = 0;
bool scaling = false;
float modelRot[3] = {0, 0, 0};
// Runs on across drags and pauses; trackball_drag uses it to time its renormalising.
long dragSteps = 0;

namespace {

constexpr float kStep = 0.06283186f;  // pi / 50
constexpr int kSets = 330;

bool g_quit = false;
long g_frame = 0;
// Negative means no limit.
long g_frameLimit = -1;
bool g_paced = true;
std::vector<ScriptKey> g_script;
size_t g_scriptNext = 0;
std::map<long, std::string> g_shots;

// The old set is released before xmtKind changes and the new one is read into the same slot 0,
// which DrawFrame draws from.
void ChangeSet(int kind) {
  std::puts("FreeObjectData");
  FreeObjectData(0);
  xmtKind = kind;
  std::puts("ReadXmtset");
  ReadXmtset(xmtKind, 0);
}

// Assembles the bytes lowest first, so the result does not depend on the host's byte order or on
// p's alignment.
uint32_t ReadWord(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteShot(const std::string& path) {
  std::vector<uint8_t> px(640 * 480 * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, 640, 480, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::printf("plinth: cannot write %s\n", path.c_str());
    return;
  }
  std::fprintf(f, "P6\n640 480\n255\n");
  // OpenGL returns the bottom row first while a PPM starts at the top, so the rows are written
  // from 479 down to 0.
  for (int row = 479; row >= 0; --row) std::fwrite(&px[size_t(row) * 640 * 3], 1, 640 * 3, f);
  std::fclose(f);
}

bool ParseShots(const char* env) {
  std::stringstream list(env);
  std::string item;
  while (std::getline(list, item, ',')) {
    const size_t colon = item.find(':');
    char* stop = nullptr;
    const long frame = std::strtol(item.c_str(), &stop, 10);
    // The number must end exactly at the colon: in "12:a.ppm" both are at index 2. The colon == 0
    // test is needed because strtol also stops at index 0 when it finds no digits. A path cannot
    // contain a comma, since the list is split there first.
    if (colon == std::string::npos || stop != item.c_str() + colon || colon == 0 ||
        colon + 1 == item.size() || frame < 0)
      return false;
    g_shots[frame] = item.substr(colon + 1);
  }
  return true;
}

// Reads the unattended-run settings; false (with a line) when one is unusable.
bool ReadRunSettings() {
  if (const char* path = std::getenv("PLINTH_KEY_SCRIPT")) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!in || !ParseKeyScript(text.str(), &g_script, &error)) {
      std::printf("plinth: PLINTH_KEY_SCRIPT %s: %s\n", path, in ? error.c_str() : "cannot be read");
      return false;
    }
  }
  if (const char* frames = std::getenv("PLINTH_FRAMES")) {
    char* stop = nullptr;
    g_frameLimit = std::strtol(frames, &stop, 10);
    if (stop == frames || *stop != '\0' || g_frameLimit < 0) {
      std::printf("plinth: PLINTH_FRAMES wants a frame count\n");
      return false;
    }
  }
  if (const char* shots = std::getenv("PLINTH_SHOT")) {
    if (!ParseShots(shots)) {
      std::printf("plinth: PLINTH_SHOT wants FRAME:PATH[,FRAME:PATH...]\n");
      return false;
    }
  }
  return true;
}

}  // namespace

// The frame counter, frame limit, script position and shot list are not touched, so a reset does
// not replay a script.
void ResetViewerState() {
  xmtKind = 1;
  rotX = 0.2f;
  rotY = 0.0f;
  posY = 1.0f;
  lenV = 5.0f;
  pauseFlag = 0;
  shadeFlag = 0;
  testFlag = 1;
  quat_identity(&curr);
  quat_identity(&last);
  begin_x = begin_y = 0;
  scaling = false;
  modelRot[0] = modelRot[1] = modelRot[2] = 0;
  dragSteps = 0;
  g_quit = false;
}

ShaderKind ChooseShader(int argc, char** argv) {
  ShaderKind kind = ShaderKind::kCg;
  // argv[0] is the program's own name: a path such as "/abc/plinth" is no option.
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // Only the letter after the mark counts, so "-asm" works like "-a"; a lone "-" has the
    // terminator there and falls to the default.
    if (a[0] != '-' && a[0] != '/') continue;
    switch (a[1]) {
      case 'a':
      case 'A':
        kind = ShaderKind::kAsm;
        std::puts("ASM(TEXT) shader");
        break;
      case 'c':
      case 'C':
        kind = ShaderKind::kCg;
        std::puts("CG shader");
        break;
      default:
        break;
    }
  }
  return kind;
}

// Needs a current OpenGL context for loading programs. The caller owns the result; RunViewer
// stores it in s_shader_context and Leave deletes it.
ShaderBase* BuildShaderPair(ShaderKind kind) {
  ShaderBase* pair;
  if (kind == ShaderKind::kAsm) {
    pair = new ShaderAsmContext;
    pair->loadVertexProgram("pppv.asm");
    pair->loadFragmentProgram("ppctf.asm");
  } else {
    pair = new CCgContext;
    pair->loadVertexProgram("pppv.cg");
    pair->loadFragmentProgram("ppctf.cg");
  }
  pair->setDiffuse(0.8f);
  pair->setAmbient(0.5f);
  pair->setSpecular(1.0f);
  pair->setShininess(5.0f);
  pair->setEyePosition(0, 0, 1);
  // The same three numbers as the position of light 0 in DrawFrame.
  pair->setLightPosition(15, 20, 10);
  return pair;
}

int loadCubemapTexture(const char* filename, int width, int height) {
  std::FILE* f = std::fopen(filename, "rb");
  if (!f) {
    std::printf("\"%s\" file open error.\n", filename);
    return -1;
  }
  std::vector<uint8_t> buf;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) buf.insert(buf.end(), chunk, chunk + n);
  std::fclose(f);
  // The file opens with six 4-byte offsets, one per face in the order of `targets`, so anything
  // under 24 bytes cannot hold the table.
  if (buf.size() < 6 * 4) {
    std::printf("\"%s\" file size error.\n", filename);
    return -1;
  }
  static const GLenum targets[6] = {
      GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
      GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z};
  static const char* const names[6] = {"-X", "-Y", "-Z", "+X", "+Y", "+Z"};
  const uint64_t faceBytes = uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0) * 4;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  for (int i = 0; i < 6; ++i) {
    // Offsets count 4-byte units from the start of the file: a stored 6 means byte 24. The 64-bit
    // arithmetic keeps a large offset from wrapping round and passing the range check. A width or
    // height of zero or less makes faceBytes 0, which skips every face.
    const uint64_t at = uint64_t(ReadWord(&buf[size_t(i) * 4])) * 4;
    if (faceBytes == 0 || at + faceBytes > buf.size()) {
      std::printf("\"%s\" face %s lies past the end of the file.\n", filename, names[i]);
      continue;
    }
    glTexImage2D(targets[i], 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, &buf[at]);
  }
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Only level 0 is supplied, and OpenGL's default minifying filter expects mipmaps, which would
  // leave the texture incomplete.
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  return 0;
}

void DrawFrame() {
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(40.0, 4.0 / 3.0, 1.0, 2000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The eye circles the point (0, posY, 0) at distance lenV, rotX being its elevation and rotY its
  // heading. The start values put it at about (0, 1.99, 4.90). As posY is in both eye and target,
  // changing it shifts the view without tilting it.
  gluLookAt(lenV * std::cos(rotX) * std::sin(rotY), lenV * std::sin(rotX) + posY,
            lenV * std::cos(rotX) * std::cos(rotY), 0, posY, 0, 0, 1, 0);

  glEnable(GL_NORMALIZE);
  glEnable(GL_LIGHTING);
  const GLfloat ambient[4] = {0.4f, 0.4f, 0.4f, 1}, diffuse[4] = {1, 1, 1, 1};
  const GLfloat position[4] = {15, 20, 10, 0};  // directional, fixed to the scene
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  // OpenGL transforms the position by the modelview matrix current at this call, so it must stay
  // after gluLookAt and before the model's own rotation, or the light would turn with the model.
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glEnable(GL_LIGHT0);

  // Paused, the model shows the trackball orientation; otherwise it spins 0.3 degrees per frame, a
  // full turn in 1200 frames. modelRot is kept during a pause, so the spin resumes at the angle
  // where it stopped.
  if (pauseFlag) {
    float m[4][4];
    create_rotation_matrix(m, &curr);
    glMultMatrixf(&m[0][0]);
  } else {
    modelRot[1] += 0.3f;
    glRotatef(modelRot[1], 0, 1, 0);
  }
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);

  // Kinds 1 to 13 map to car models 0 to 12. For any other kind the whole object list is drawn
  // with alpha 0 before any object is drawn with alpha 1.
  if (xmtKind >= 1 && xmtKind <= 13) {
    drawCarModel(xmtKind - 1);
  } else {
    const XMTSET* set = GetXmtset(0);
    for (int alpha = 0; alpha < 2; ++alpha) {
      SetAlphaRenderState(alpha);
      for (uint32_t i = 0; i < set->objnum; ++i) drawObject(i, alpha);
    }
  }
}

void draw() {
  glutSwapBuffers();
  if (g_paced) platform::PaceFrame();
}

// Esc or the frame limit: leave in order while GLUT still has its window (its main loop tears
// everything down when it returns), the display's own mode back last.
namespace {
void Leave() {
  FreeObjectData(0);
  delete s_shader_context;
  s_shader_context = nullptr;
  platform::CloseGameDisplay();
  // Makes glutMainLoop return, so that RunViewer can hand back its exit status.
  glutLeaveMainLoop();
}
}  // namespace

void idle() {
  if (g_quit) {
    Leave();
    return;
  }
  // Relies on the frames being in ascending order, which ParseKeyScript enforces. Several keys for
  // one frame are all delivered, in file order, before it is drawn.
  for (; g_scriptNext < g_script.size() && g_script[g_scriptNext].frame <= g_frame; ++g_scriptNext) {
    const ScriptKey& k = g_script[g_scriptNext];
    if (k.special)
      special_func(k.key, 0, 0);
    else
      keyboard_func(static_cast<unsigned char>(k.key), 0, 0);
  }
  // A scripted Esc takes effect before drawing: "10 esc" leaves frames 0 to 9 drawn, and the next
  // idle call cleans up.
  if (g_quit) return;
  DrawFrame();
  const auto shot = g_shots.find(g_frame);
  // Must precede the swap in draw, after which the back buffer's contents are undefined.
  if (shot != g_shots.end()) WriteShot(shot->second);
  ++g_frame;
  // With a limit of 3, frames 0, 1 and 2 are drawn. The flag is only read at the next call, so the
  // last frame's redisplay is still requested.
  if (g_frameLimit >= 0 && g_frame >= g_frameLimit) g_quit = true;
  glutPostRedisplay();
}

void keyboard_func(unsigned char key, int x, int y) {
  if (key >= '0' && key <= '9') {
    // '/' comes just before '0' in ASCII, so '0' selects set 1 and '9' set 10.
    ChangeSet(key - '/');
    return;
  }
  switch (key) {
    case 'p':
      // Adding kSets first keeps the left side of % from going negative: set 0 steps back to 329.
      ChangeSet((xmtKind + kSets - 1) % kSets);
      break;
    case 'n':
      ChangeSet((xmtKind + 1) % kSets);
      break;
    case ' ':
      pauseFlag = !pauseFlag;
      // Resuming the spin discards the dragged orientation. Drags made while spinning still
      // collect in curr and appear at the next pause.
      if (!pauseFlag) {
        quat_identity(&curr);
        quat_identity(&last);
      }
      break;
    case 's':
      shadeFlag = !shadeFlag;
      break;
    case 't':
      testFlag = !testFlag;
      std::printf("test: %d\n", testFlag);
      break;
    case 27:  // Esc: the way out a viewer is expected to have
      g_quit = true;
      break;
    default:
      break;
  }
}

void special_func(int key, int x, int y) {
  switch (key) {
    // Raising rotY moves the eye towards +x, so the model appears to turn left.
    case GLUT_KEY_LEFT: rotY += kStep; break;
    case GLUT_KEY_RIGHT: rotY -= kStep; break;
    case GLUT_KEY_UP: rotX += kStep; break;
    case GLUT_KEY_DOWN: rotX -= kStep; break;
    case GLUT_KEY_PAGE_UP: posY += 0.1f; break;
    case GLUT_KEY_PAGE_DOWN: posY -= 0.1f; break;
    case GLUT_KEY_HOME: lenV -= 0.5f; break;
    case GLUT_KEY_END: lenV += 0.5f; break;
    default: break;
  }
}

void mouse(int button, int state, int x, int y) {
  if (button != GLUT_LEFT_BUTTON || state != GLUT_DOWN) return;
  begin_x = x;
  begin_y = y;
  // Sampled at the press because GLUT only allows glutGetModifiers inside keyboard, special and
  // mouse callbacks, not in the motion callback. It then holds for the whole drag.
  scaling = (glutGetModifiers() & GLUT_ACTIVE_SHIFT) != 0;
}

void mouse_motion(int x, int y) {
  if (!scaling) trackball_drag(&curr, &last, &dragSteps, begin_x, begin_y, x, y);
  // Each event becomes the start of the next step, so a step covers only the movement since the
  // last event. This also runs while scaling is set.
  begin_x = x;
  begin_y = y;
  glutPostRedisplay();
}

bool QuitRequested() { return g_quit; }

bool ParseKeyScript(const std::string& text, std::vector<ScriptKey>* keys, std::string* error) {
  static const struct {
    const char* name;
    bool special;
    int key;
  } kNames[] = {
      {"space", false, ' '},          {"esc", false, 27},
      {"left", true, GLUT_KEY_LEFT},  {"right", true, GLUT_KEY_RIGHT},
      {"up", true, GLUT_KEY_UP},      {"down", true, GLUT_KEY_DOWN},
      {"pageup", true, GLUT_KEY_PAGE_UP}, {"pagedown", true, GLUT_KEY_PAGE_DOWN},
      {"home", true, GLUT_KEY_HOME},  {"end", true, GLUT_KEY_END},
  };
  // Keys collect here and reach *keys only after the last line parses, so a failure leaves the
  // caller's list as it was.
  std::vector<ScriptKey> out;
  std::stringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::stringstream words(line);
    std::string frame, key, rest;
    // Blank and comment-only lines end here but have been counted, so error messages give true
    // line numbers.
    if (!(words >> frame)) continue;
    auto fail = [&](const char* what) {
      if (error) *error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    char* stop = nullptr;
    const long f = std::strtol(frame.c_str(), &stop, 10);
    if (*stop != '\0' || f < 0) return fail("a frame number comes first");
    if (!(words >> key) || (words >> rest)) return fail("one key follows the frame");
    ScriptKey k{f, false, 0};
    bool found = false;
    for (const auto& n : kNames)
      if (key == n.name) {
        k.special = n.special;
        k.key = n.key;
        found = true;
      }
    if (!found) {
      // Names are matched first; anything else must be a single character. '#' itself cannot be a
      // key, as it has already been cut off as a comment.
      if (key.size() != 1) return fail("unknown key name");
      k.key = static_cast<unsigned char>(key[0]);
    }
    // Equal frames are accepted: 5 after 5 passes, 4 after 5 fails.
    if (!out.empty() && f < out.back().frame) return fail("frames run forward");
    out.push_back(k);
  }
  *keys = out;
  return true;
}

int RunViewer(int argc, char** argv) {
  const ShaderKind kind = ChooseShader(argc, argv);
  // Bad settings end the run with status 2 before any window is opened.
  if (!ReadRunSettings()) return 2;
  g_paced = !platform::Unpaced();
  platform::PinGLDriver();
  glutInit(&argc, argv);
  // Without this option freeglut would end the process when the main loop finishes instead of
  // returning here.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(640, 480);
  glutInitWindowPosition(0, 0);
  // GLUT ties callbacks to the current window and OpenGL calls need its context, so everything
  // below must come after this.
  platform::OpenGameDisplay("640x480:32@60", 640, 480, "plinth");
  glutDisplayFunc(draw);
  glutIdleFunc(idle);
  glutKeyboardFunc(keyboard_func);
  glutSpecialFunc(special_func);
  glutMouseFunc(mouse);
  glutMotionFunc(mouse_motion);
  glEnable(GL_DEPTH_TEST);

  hmmInit();  // the texture upload's scratch heap
  ReadXmtset(xmtKind, 0);
  s_shader_context = BuildShaderPair(kind);
  // The result is not checked: when the file cannot be used a line is printed and the viewer
  // carries on.
  loadCubemapTexture("room.bin", 128, 128);
  quat_identity(&curr);
  quat_identity(&last);
  glutMainLoop();
  return 0;
}

}  // namespace plinth
