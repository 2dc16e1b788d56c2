// The C library's heap as the operating system sees it. The game's own blocks live in the handle
// heap's fixed pools (core/memory.h); what grows and shrinks on the C heap is the driver's, the
// sound and movie layer's and the containers'. Freed blocks stay resident until the allocator
// gives their pages back, which it does by itself only at the heap's top: across loads of
// different sizes the pages between live blocks stay resident and resident memory creeps up.
#pragma once

namespace platform {

// Gives every whole page of the C heap that holds only free blocks back to the system (the
// blocks stay the allocator's; touching them again costs a page fault). For a quiet moment: it
// walks every arena.
void ReleaseFreeHeapPages();

}  // namespace platform
