// The stress stage (see testsupport/stress_stage.h).
#include "testsupport/stress_stage.h"

#include <cstdio>

#include "testsupport/boot_tree.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/short_course.h"
#include "testsupport/temp_dir.h"

namespace testsupport {

std::vector<OsoRecordDesc> StressObjects(int count, float length) {
  static const float kColumns[5] = {-10.5f, 10.5f, -15.0f, 15.0f, -22.0f};
  // Rounded up, so a part-filled last row counts: 250 objects make 50 rows, 26 make 6.
  const int rows = (count + 4) / 5;
  // The guard avoids a division by zero when count is 0.
  const float step = length / float(rows > 0 ? rows : 1);
  std::vector<OsoRecordDesc> r;
  for (int i = 0; i < count; ++i) {
    const float x = kColumns[i % 5];
    // The first row lies at z = -4 and each later one a step further along -z. With 50 rows over
    // 100 units the step is 2 and the last row lies at -102.
    const float z = -4.0f - step * float(i / 5);
    // Six kinds over five columns share no factor, so the pairing shifts from row to row and
    // repeats only after 30 objects.
    switch (i % 6) {
      case 0: r.push_back(PylonRecord(x, 0.0f, z)); break;
      case 1: r.push_back(BoardRecord(x, 0.0f, z)); break;
      case 2: r.push_back(FlagRecord(x, 0.0f, z)); break;
      case 3: r.push_back(BillboardRecord(x, 3.0f, z)); break;
      case 4: r.push_back(WingRecord(x, 0.0f, z)); break;
      default: r.push_back(DynamicRecord(x, 6.0f, z, 0)); break;
    }
  }
  return r;
}

bool BuildStressTree(const std::string& root) {
  // The sample tree comes first, because the loop below replaces tables inside it.
  if (!BuildSampleTree(root)) return false;
  bool ok = true;
  for (const std::string& name : SampleRaceFiles()) {
    // Names starting with oso_dyn_ or oso_qt_ share the oso_ prefix but keep their sample
    // contents.
    if (name.rfind("oso_", 0) != 0 || name.rfind("oso_dyn_", 0) == 0 || name.rfind("oso_qt_", 0) == 0) continue;
    const bool branch = name.rfind("oso_bk_", 0) == 0;
    const std::vector<OsoRecordDesc> objects =
        StressObjects(branch ? kStressBranchObjects : kStressCourseObjects, kShortSampleLength);
    const std::string path = root + "/data/" + name;
    if (!WriteFileBytes(path, SizedGzip(OsoTableBytes(objects)))) {
      std::fprintf(stderr, "BuildStressTree: cannot write %s\n", path.c_str());
      // The loop goes on after a failure, so each path that cannot be written is reported.
      ok = false;
    }
  }
  return ok;
}

}  // namespace testsupport
