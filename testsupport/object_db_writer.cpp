// Object database writer.
#include "testsupport/object_db_writer.h"

#include "testsupport/byte_builder.h"
#include "testsupport/gzip_writer.h"

namespace testsupport {

std::vector<uint8_t> BuildObjectDb(const std::vector<std::pair<std::string, int32_t>>& entries) {
  constexpr int kFirst = '0', kLast = 'Z', kLists = kLast - kFirst + 1;
  static_assert(kLists == 43, "one list per character from '0' to 'Z'");
  ByteBuilder b;
  // Reserves the offset table, since a list's position is known only when the loop reaches it.
  b.Zeros(4 * kLists);
  // Pairs whose name offsets are patched once the names are placed.
  std::vector<std::pair<size_t, size_t>> patches;  // pair position, entry index
  for (int c = kFirst; c <= kLast; ++c) {
    b.PatchU32(4 * size_t(c - kFirst), uint32_t(b.size()));
    // Scanning the entries afresh for each character keeps a list's pairs in the order given,
    // duplicates included.
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string& n = entries[i].first;
      if (n.empty() || static_cast<unsigned char>(n[0]) != c) continue;
      patches.push_back({b.size(), i});
      // The name offset stays 0 until the last loop fills it in.
      b.U32(0).I32(entries[i].second);
    }
    b.U32(0).I32(-1);
  }
  std::vector<uint32_t> nameAt(entries.size(), 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    // Names are placed for all entries; one that fits no list has its text here but no pair
    // pointing to it.
    nameAt[i] = uint32_t(b.size());
    b.Str(entries[i].first).U8(0);
  }
  for (const auto& p : patches) b.PatchU32(p.first, nameAt[p.second]);
  return b.bytes();
}

std::vector<uint8_t> BuildObjectDbFile(
    const std::vector<std::pair<std::string, int32_t>>& entries) {
  return SizedGzip(BuildObjectDb(entries));
}

}  // namespace testsupport
