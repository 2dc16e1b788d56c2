// The model viewer `plinth`: its state, start-up pieces, GLUT callbacks and the cube map.
//
// Besides the viewer itself, three settings drive unattended runs (tests, screenshots):
//   PLINTH_KEY_SCRIPT  a file of "FRAME KEY" lines: KEY reaches keyboard_func or special_func just
//                      before frame FRAME (from 0) is drawn. KEY is one printable character or
//                      one of space, esc, left, right, up, down, pageup, pagedown, home, end;
//                      '#' starts a comment.
//   PLINTH_FRAMES      the run ends, as by Esc, once that many frames are drawn.
//   PLINTH_SHOT        "N:PATH[,N:PATH...]": frame N is written to PATH as a PPM picture.
#pragma once

#include <string>
#include <vector>

#include "tools/plinth/trackball.h"

class ShaderBase;

namespace plinth {

// --- viewer state (shadeFlag, testFlag and s_shader_context live with the drawing) -------------
extern int xmtKind;
extern float rotX, rotY, posY, lenV;
extern int pauseFlag;
extern QUAT curr, last;
extern int begin_x, begin_y;
extern bool scaling;
extern float modelRot[3];
extern long dragSteps;

// Puts every value above (and the two drawing flags) back to its start value.
void ResetViewerState();

// --- start-up ----------------------------------------------------------------------------------
enum class ShaderKind { kCg, kAsm };
// The pair chosen by the options among argv[1..] ("-a" or "/A" assembly, "-c" or "/C" Cg, the
// last one winning; Cg without any), printing one line per recognised option. The program's own
// name is not an option.
ShaderKind ChooseShader(int argc, char** argv);
// The pair of `kind` with its programs loaded from the working folder and its parameters set.
ShaderBase* BuildShaderPair(ShaderKind kind);
// The six faces of `filename` (-X, -Y, -Z, +X, +Y, +Z, each width x height RGBA) into the cube-map
// texture bound now; 0, or -1 when the file is missing or shorter than its offset table. A face
// lying past the end of the file is left out with a line naming it.
int loadCubemapTexture(const char* filename, int width, int height);

// --- callbacks ---------------------------------------------------------------------------------
void draw();
void idle();
void keyboard_func(unsigned char key, int x, int y);
void special_func(int key, int x, int y);
void mouse(int button, int state, int x, int y);
void mouse_motion(int x, int y);
// The frame of `idle` without the redisplay request.
void DrawFrame();

// True once Esc (or the frame limit) asked the viewer to end.
bool QuitRequested();

// --- key script --------------------------------------------------------------------------------
struct ScriptKey {
  long frame;
  bool special;  // a GLUT special key for special_func, else a character for keyboard_func
  int key;
};
// False with `error` naming the line when a line is malformed; nothing is kept then.
bool ParseKeyScript(const std::string& text, std::vector<ScriptKey>* keys, std::string* error);

// --- the program -------------------------------------------------------------------------------
// Everything of main after the shader choice; returns the exit status.
int RunViewer(int argc, char** argv);

}  // namespace plinth
