// The object database "data/object_db_bin.gz" for fixtures and the sample data tree: model-object
// names to model ids (set << 16 | object).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Unpacked layout: 43 u32 offsets, one per first character '0' (48) to 'Z' (90), each to a list of
// pairs {u32 name offset, i32 id} in the order given, ended by a pair whose id is -1; then the
// zero-terminated names. Offsets count from the file's first byte. Names that do not begin with
// '0' to 'Z' are left out (no list could hold them).
std::vector<uint8_t> BuildObjectDb(const std::vector<std::pair<std::string, int32_t>>& entries);
// The same as a sized gzip file.
std::vector<uint8_t> BuildObjectDbFile(const std::vector<std::pair<std::string, int32_t>>& entries);

}  // namespace testsupport
