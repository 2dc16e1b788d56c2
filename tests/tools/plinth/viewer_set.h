// Loading a fixture model set into the viewer's slot 0 from a temporary working folder.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "testsupport/temp_dir.h"
#include "testsupport/xmt_writer.h"
#include "tools/plinth/xmt_loader.h"

namespace viewertest {

// The working folder changed for the lifetime of the object.
class CurrentDir {
 public:
  explicit CurrentDir(const std::string& dir) {
    char buf[4096];
    old_ = getcwd(buf, sizeof buf) ? buf : ".";
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~CurrentDir() { EXPECT_EQ(chdir(old_.c_str()), 0); }

 private:
  std::string old_;
};

// The drawing leaves its state behind, as the viewer does between frames; the other tests of the
// program must not inherit it. Saves the GL state for the lifetime of the object.
class KeptGlState {
 public:
  KeptGlState() {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  }
  ~KeptGlState() {
    glPopClientAttrib();
    glPopAttrib();
  }
};

inline std::string SetPath(int kind) {
  return std::string("data/") + plinth::fileInfo[kind].mdlFileName;
}

// Writes `set` as model set `kind` below `dir` and loads it into slot 0 (freeing what it held);
// the loader's lines are swallowed. The result of ReadXmtset.
inline int LoadSet(const testsupport::TempDir& dir, int kind, const testsupport::XmtModelSet& set) {
  plinth::FreeObjectData(0);
  dir.Write(SetPath(kind), testsupport::BuildXmtFile(set));
  CurrentDir cwd(dir.path());
  testing::internal::CaptureStdout();
  int r = plinth::ReadXmtset(kind, 0);
  testing::internal::GetCapturedStdout();
  return r;
}

}  // namespace viewertest
