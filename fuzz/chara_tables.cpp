// Character files and the motion table: each checked against its size and relocated in place, as
// the loaders do with the block a file arrives in; a file that passes is then read through.
// Input: two pieces (fuzz_support.h): a character file, a motion table.
#include <cstdint>
#include <cstring>
#include <vector>

#include "chara/chara.h"
#include "fuzz/fuzz_support.h"

namespace {

// The loaders hand over 8-byte aligned blocks.
struct Block {
  explicit Block(const std::vector<uint8_t>& bytes) : words((bytes.size() + 7) / 8 + 1) {
    if (!bytes.empty()) std::memcpy(words.data(), bytes.data(), bytes.size());
  }
  uint8_t* data() { return reinterpret_cast<uint8_t*>(words.data()); }
  std::vector<uint64_t> words;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto p = fuzz::Pieces(data, size, 2);

  Block chara(p[0]);
  auto* tbl = reinterpret_cast<ST_Rd_chara_tbl*>(chara.data());
  if (!add_offset_chara_tbl(tbl, uint32_t(p[0].size()), 3)) {
    volatile uint32_t sum = 0;
    for (int32_t i = 0; i < tbl->rigid_num; ++i) sum = sum + tbl->rigid[i].object;
    for (int32_t i = 0; i < tbl->skin_num; ++i) sum = sum + tbl->skin[i].object;
  }

  Block table(p[1]);
  const char* why = nullptr;
  const int32_t files = mottable_add_offset(table.data(), uint32_t(p[1].size()), &why);
  if (files > 0) {
    volatile size_t names = 0;
    const auto* rec = reinterpret_cast<const ST_MotTableRecord*>(table.data());
    for (int32_t i = 0; i < files; ++i) {
      if (!rec[i].name.IsNull()) names = names + std::strlen(rec[i].name.Get());
      if (rec[i].names.IsNull()) continue;
      for (uint32_t n = 0; n < rec[i].name_num; ++n)
        if (!rec[i].names[n].IsNull()) names = names + std::strlen(rec[i].names[n].Get());
    }
  }
  return 0;
}
