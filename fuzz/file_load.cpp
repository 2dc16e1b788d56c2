// The background file loader's streamed reads: the input as a sized gzip file inflated in time
// slices into a loader block, and as a plain file read at an offset into a caller's buffer.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/file_load.h"
#include "core/memory.h"
#include "fuzz/fuzz_support.h"

namespace {

void Finish(TAG_fld_node* node) {
  if (!node) return;
  fuzz::RunFrames([&] { return FileLoadRequestIsDone(node) != 0; });
  void* addr = nullptr;
  uint32_t size = 0;
  void** handle = nullptr;
  FileLoadRequestCloseGetBufAddr(node, &addr, &size, &handle);
  if (addr) fuzz::ReadAll(addr, size);
  if (handle) hmmFreeH(&handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DataTree& tree = fuzz::DataTree::Get();
  tree.Start();
  std::vector<uint8_t> bytes(data, data + size);
  tree.Write("data/input.gz", bytes);
  tree.Write("data/input.bin", bytes);

  Finish(FileLoadRequestOpen("data/input.gz", HMM_TEMP));

  // A plain read of part of the file into the caller's buffer, from an offset the input picks.
  uint32_t offset = 0;
  if (size >= 4) std::memcpy(&offset, data, 4);
  offset %= uint32_t(size + 4096);
  std::vector<uint8_t> buf(8192);
  FLReqOBArg_t arg{};
  arg.fname = "data/input.bin";
  arg.buf = buf.data();
  arg.buf_size = uint32_t(buf.size());
  arg.read_bytes = uint32_t(size % 5000);
  arg.offset = offset;
  arg.packing = FLD_PACK_PLAIN;
  arg.heap = HMM_TEMP;
  Finish(FileLoadRequestOpenBuf(&arg));
  FileLoadRequestCancelAll();
  return 0;
}
