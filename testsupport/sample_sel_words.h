// The words of the selection's pictures in the sample tree. Every frame of a selection animation
// that stands for a choice shows, over its label, what the screen asks and the options it offers,
// the highlighted option as black letters on a yellow box and the others as white letters: the
// game-mode list names every case ("15" for the fifteen-stage sets), under the page's course set
// when the cases fit one line,
// the car and music lists the highlighted item with its neighbours, the two-way steps
// (transmission, seats, drivers, go on, assist, the last game's settings, balance) both options,
// the summary icons the choice they stand for, the mode step's backdrop, explanation and decided
// text the case they show, the operation guides what the controls do, and 46:26 the decided car
// (the versus vote's performance choice on its later frames), the linked course-set vote its
// waiting mark, caution, mask and decided set. Numbers a player reads count from one (the first
// course set is "SET 1", the first car "CAR 1 OF 10"). A player reads the screen; a test finds the yellow box where the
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

// The set's caption pictures in the order the runs count them: kSelCaptionW x kSelCaptionH texels
// on the label's colour, two lines of small letters, drawn over the upper half of the label at the
// label's scale (the frame's digits below stay in sight).
std::vector<SprsetTexture> SampleSelCaptionTextures(int32_t set);
constexpr int kSelCaptionW = 128, kSelCaptionH = 16;
// The scale animation n's captions are drawn at: 2 over a label drawn twice its size, 1 over the
// summary icons, drawn at their own size.
int SelCaptionScale(int32_t set, int32_t n);

// The caption picture of animation n of `set` showing `c`, as the set holds it.
SprsetTexture SampleSelCaptionTexture(int32_t set, int32_t n, const SelCaption& c);

// Where option `item` of `c` stands in animation n's caption picture, in texels from its top left:
// its letters with a margin of a texel (none below), the yellow box when it is the highlighted one; false for no
// such option.
struct SelBox {
  int x0, y0, x1, y1;  // x1, y1 past the box
};
bool SelCaptionItemBox(int32_t set, int32_t n, const SelCaption& c, int item, SelBox* box);

constexpr uint32_t kSelHighlight = 0xFFFFFF00u;  // the highlighted option's box

}  // namespace testsupport
