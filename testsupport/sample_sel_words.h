// The words of the selection's pictures in the sample tree. Every frame of a selection animation
// that stands for a choice shows, over its label, what the screen asks and the options it offers,
// the highlighted option as black letters on a yellow box and the others as white letters: the
// lists (cars, game modes with their course sets, music) name every item, the two-way steps
// (transmission, drivers, assist, the last game's settings) both options, and the summary icons
// the choice they stand for. A player reads the screen; a test finds the yellow box where the
// highlighted option stands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/sprset_writer.h"

namespace testsupport {

struct SelCaption {
  std::string title;               // what the screen asks
  std::vector<std::string> items;  // its options, in their order on the screen
  int highlight = -1;              // the highlighted option; -1 none
  bool empty() const { return title.empty() && items.empty(); }
  bool operator==(const SelCaption& o) const {
    return title == o.title && items == o.items && highlight == o.highlight;
  }
};

// What frame `frame` of animation n of `set` shows; empty for a frame (or an animation) without a
// meaning of its own.
SelCaption SampleSelCaption(int32_t set, int32_t n, int32_t frame);
// The frames animation n's captions cover (0: none): the sample animation lasts at least as long.
int32_t SampleSelCaptionEnd(int32_t set, int32_t n);

// A stretch of frames [first, end) of one animation showing caption `caption` (an index into
// SampleSelCaptionTextures' order for the set).
struct SelCaptionRun {
  int32_t first, end;
  int caption;
};
// The captioned stretches of animation n over its frames 0 to end - 1.
std::vector<SelCaptionRun> SampleSelCaptionRuns(int32_t set, int32_t n, int32_t end);

// The set's caption pictures in the order the runs count them, each the size its label takes on
// the design screen (w x h texels, drawn at their own size over it) on the label's colour.
std::vector<SprsetTexture> SampleSelCaptionTextures(int32_t set);
// Size in texels of animation n's caption pictures: 256 x 64 over a label drawn twice its size,
// 128 x 32 over the summary icons, drawn at their own size.
void SelCaptionSize(int32_t set, int32_t n, int* w, int* h);

// The caption picture of animation n of `set` showing `c`, as the set holds it.
SprsetTexture SampleSelCaptionTexture(int32_t set, int32_t n, const SelCaption& c);

// Where option `item` of `c` stands in a caption picture of w x h texels, from its top left: its
// letters with a margin of two texels, the yellow box when it is the highlighted one; false for no
// such option.
struct SelBox {
  int x0, y0, x1, y1;  // x1, y1 past the box
};
bool SelCaptionItemBox(const SelCaption& c, int w, int h, int item, SelBox* box);

constexpr uint32_t kSelHighlight = 0xFFFFFF00u;  // the highlighted option's box

}  // namespace testsupport
