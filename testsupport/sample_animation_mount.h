// An animation set of the sample tree mounted in-process, without its sprites: its file written
// into `dir`, the kit's root moved there, the heap, file loader and set tables started afresh and
// the set loaded through the game's loader, so the animations it holds resolve (and play under
// Sprani_Ctrl) while nothing is drawn.
//
//   testsupport::TempDir dir;
//   ASSERT_TRUE(testsupport::MountSampleAnimationSet(&dir, 43));
//   ... sprani_add_list(0x2B000E, ...) ...
//   testsupport::UnmountSampleAnimationSet(43);
#pragma once

#include <cstdint>

#include "testsupport/temp_dir.h"

namespace testsupport {

// False when the set did not load.
bool MountSampleAnimationSet(TempDir* dir, int32_t set);
// Frees every animation slot and the set, and puts the kit's root back.
void UnmountSampleAnimationSet(int32_t set);

}  // namespace testsupport
