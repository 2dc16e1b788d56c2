// A copy of a generated data tree kept between test processes. Building the boot tree or the
// sample tree writes hundreds of files (sprite packs, model sets, movies encoded frame by frame)
// and costs seconds under the sanitizers; every frame-stepped test of the modes builds one. Once a
// test program names a cache directory (tests/test_main.cpp: the build folder's "tree-cache"), the
// first build of a tree by that program writes it there once, and every later build of the same
// tree by the same program, in any of its processes, copies it. The program's own file (size and
// time) is part of the key, so a rebuilt program never reads a tree an older writer made. Other
// programs (the sample data tool the tests start) never use it.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// Turns the cache on for this process.
void UseTreeCache(const std::string& dir);

// Writes below `root` what `build(root)` writes: directly when no cache is set, else through the
// cached copy named `key`. Files already below `root` are replaced, nothing else is touched.
bool CachedTree(const std::string& root, const std::string& key, const std::function<bool(const std::string&)>& build);

}  // namespace testsupport
