// The check-only forms of the model-set mounts: same verdicts as the mounts, the block untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/xmt_format.h"
#include "testsupport/xmt_writer.h"

namespace {

using namespace testsupport;

TEST(XmtCheckOnly, LeavesTheBlocksAsStoredAndAgreesWithTheMounts) {
  XmtModelSet set = SampleXmtModelSet(2);
  XmtModelLayout ml;
  const std::vector<uint8_t> model = BuildXmtModelBlock(set, &ml);
  const std::vector<uint8_t> tex = BuildXmtTextureBlock(set);

  std::vector<uint8_t> m = model, t = tex;
  EXPECT_EQ(xmtCheckModelBlock(m.data(), m.size(), 2, "sample"), 1);
  EXPECT_EQ(xmtCheckTextureBlock(t.data(), t.size(), "sample"), 1);
  EXPECT_EQ(m, model);
  EXPECT_EQ(t, tex);

  // A texture index at the count is refused by the model check.
  testing::internal::CaptureStdout();
  EXPECT_EQ(xmtCheckModelBlock(m.data(), m.size(), 1, "sample"), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("sample: bad model set"),
            std::string::npos);

  // An object offset past the block: both forms refuse, the check-only form changes nothing.
  uint32_t past = uint32_t(m.size()) + 16;
  std::memcpy(m.data() + ml.table_offset, &past, 4);
  std::vector<uint8_t> before = m;
  testing::internal::CaptureStdout();
  EXPECT_EQ(xmtCheckModelBlock(m.data(), m.size(), 2, "sample"), 0);
  EXPECT_EQ(m, before);
  EXPECT_EQ(xmtMountModelBlock(m.data(), m.size(), "sample"), 0);
  testing::internal::GetCapturedStdout();
}

}  // namespace
