/*
 * Names the viewer's four files and writes them by pairing the name list with a list of contents
 * in the same order.
 */
#include "testsupport/viewer_tree.h"

#include <cstdio>

#include "render/xmtset.h"
#include "testsupport/plinth_xmt_writer.h"
#include "testsupport/room_cubemap_writer.h"
#include "testsupport/temp_dir.h"
#include "testsupport/xmt_writer.h"

namespace testsupport {

std::vector<std::string> ViewerSampleFiles() {
  return {GetXmtFileName(1), "room.bin", "pppv.asm", "ppctf.asm"};
}

bool WriteViewerSampleFiles(const std::string& root, bool car_set) {
  const std::vector<std::string> files = ViewerSampleFiles();
  const std::string src = std::string(RACER_SOURCE_DIR) + "/tools/plinth/";
  // Index i here must match files[i]; without the car set, entry 0 stays empty and the loop below
  // starts at 1.
  const std::vector<std::vector<uint8_t>> bytes = {
      car_set ? BuildXmtFile(ViewerCarSet()) : std::vector<uint8_t>(), RoomCubeMapFile(), ReadFileBytes(src + files[2]),
      ReadFileBytes(src + files[3])};
  bool ok = true;
  for (size_t i = car_set ? 0 : 1; i < files.size(); ++i) {
    // Empty contents count as a failure, and the remaining files are still tried.
    if (!bytes[i].empty() && WriteFileBytes(root + "/" + files[i], bytes[i])) continue;
    std::fprintf(stderr, "cannot write %s/%s\n", root.c_str(), files[i].c_str());
    ok = false;
  }
  return ok;
}

}  // namespace testsupport
