/*
 * Loads both programs from the source folder, then sets the parameters whether or not loading
 * succeeded.
 */
#include "testsupport/viewer_pair.h"

#include <string>

#include "tools/plinth/shader.h"

namespace testsupport {

bool LoadViewerPair(ShaderAsmContext* pair) {
  const std::string src = RACER_SOURCE_DIR;
  bool ok = pair->loadVertexProgram((src + "/tools/plinth/pppv.asm").c_str());
  // The load stands before `&& ok` so that it runs even after the vertex program failed.
  ok = pair->loadFragmentProgram((src + "/tools/plinth/ppctf.asm").c_str()) && ok;
  pair->setDiffuse(0.8f);
  pair->setAmbient(0.5f);
  pair->setSpecular(1.0f);
  pair->setShininess(5.0f);
  pair->setEyePosition(0, 0, 1);
  pair->setLightPosition(15, 20, 10);
  return ok;
}

}  // namespace testsupport
