// The viewer's assembly shader pair as the viewer sets it up: the project's programs from the
// source folder, then the material and light parameters the viewer gives once at start.
#pragma once

class ShaderAsmContext;

namespace testsupport {

// True when both programs loaded; they print their lines on standard output.
bool LoadViewerPair(ShaderAsmContext* pair);

}  // namespace testsupport
