// The quest line file: "media/heart_startend.bin" written from the input and read as the start-up
// reads it (whole, record by record, any size), then a heart frame run over the table.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "race/race.h"
#include "testsupport/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testsupport::TempDir* dir = nullptr;
  if (!dir) {
    dir = &fuzz::ProcessFolder<testsupport::TempDir>();
    if (chdir(dir->path().c_str()) != 0) return 0;
  }
  dir->Write(kHeartLineFile, std::vector<uint8_t>(data, data + size));
  HeartFileLoad();
  HeartInit();
  HeartCtrl();
  return 0;
}
