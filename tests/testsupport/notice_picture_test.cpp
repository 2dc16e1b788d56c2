// The judge of the notice's pictures (testsupport/notice_picture.h) passes the notice over the
// whole screen with its words in the middle, and nothing else: a black or a white screen, the
// notice over only the upper left quarter (the white clear colour beside it), the notice without
// words, or with its words off the middle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/boot_tree.h"
#include "testsupport/glyphs.h"
#include "testsupport/notice_picture.h"

namespace {

constexpr int kW = 800, kH = 480;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

// A screen of `background` with the notice's colour over [0, nw) x [0, nh) and its two lines of
// words centred on (cx, cy) when `words`.
testsupport::PpmImage Screen(uint32_t background, int nw, int nh, bool words, int cx, int cy) {
  const uint32_t stored = testsupport::BootSetColour(19, 0) & 0xFFF0F0F0u;
  std::vector<uint32_t> argb(size_t(kW) * kH, background);
  for (int y = 0; y < nh; ++y)
    for (int x = 0; x < nw; ++x) argb[size_t(y) * kW + size_t(x)] = stored | (stored & 0xF0F0F0u) >> 4;
  if (words) {
    testsupport::DrawText(&argb, kW, kH, cx - testsupport::TextWidth("19:0", 6) / 2, cy - 47, "19:0", 6, kWhite, kBlack);
    testsupport::DrawText(&argb, kW, kH, cx - testsupport::TextWidth("WARNING NOTICE", 4) / 2, cy + 7,
                          "WARNING NOTICE", 4, kWhite, kBlack);
  }
  testsupport::PpmImage pic;
  pic.w = kW;
  pic.h = kH;
  for (uint32_t p : argb)
    for (int shift : {16, 8, 0}) pic.rgb.push_back(uint8_t(p >> shift));
  return pic;
}

TEST(NoticePictureJudge, PassesTheNoticeOverTheWholeScreenWithItsWordsInTheMiddleOnly) {
  const struct Case {
    const char* what;
    testsupport::PpmImage pic;
    const char* fault;  // a part of the judge's answer; "" for none at all
  } cases[] = {
      {"the notice over the screen, words in the middle", Screen(kWhite, kW, kH, true, kW / 2, kH / 2), ""},
      {"a black screen", Screen(kBlack, 0, 0, false, 0, 0), "the notice's colour 0.0 %"},
      {"a white screen", Screen(kWhite, 0, 0, false, 0, 0), "plain white 100.0 %"},
      {"the upper left quarter on white", Screen(kWhite, kW / 2, kH / 2, true, kW / 4, kH / 4), "plain white"},
      {"no words", Screen(kWhite, kW, kH, false, 0, 0), "the letters' outline 0.0 %"},
      {"the words in the upper left", Screen(kWhite, kW, kH, true, kW / 4, kH / 4), "the words' middle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string fault = testsupport::NoticePictureFault(c.pic);
    if (*c.fault == '\0') EXPECT_EQ(fault, "");
    else EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
  }
}

}  // namespace
