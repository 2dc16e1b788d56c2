// The object database: the input, unpacked, as "data/object_db_bin.gz", loaded as the boot mode
// steps it, then names looked up through both lookups.
#include <cstdint>
#include <string>

#include "core/file_load.h"
#include "fuzz/fuzz_support.h"
#include "render/xmtset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DataTree& tree = fuzz::DataTree::Get();
  tree.Start();
  tree.WritePacked("data/object_db_bin.gz", std::vector<uint8_t>(data, data + size));
  InitLoadObjectDataBase();
  for (int frame = 0; frame < 2000 && LoadObjectDataBase(); ++frame) fuzz::Frame();
  // Names stored in the input itself are the likeliest to be found.
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"0", "A", "Z_OBJ", "obj", ""}) {
    GetObjId(name);
    GetObjId_map(name);
  }
  for (size_t at = 0; at < text.size() && at < 4096; at = text.find('\0', at) + 1) {
    const std::string name = text.substr(at, text.find('\0', at) - at);
    GetObjId(name.c_str());
    GetObjId_map(name.c_str());
    if (text.find('\0', at) == std::string::npos) break;
  }
  FreeObjectDataBase();
  FileLoadRequestCancelAll();
  return 0;
}
