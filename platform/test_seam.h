// Marks a test seam: a function that only tests call, declared in a subsystem's testing.h and
// defined beside the state it reaches. Seams go into a section of their own, which the programs'
// links drop as unreferenced (--gc-sections), so `racer` carries no test code while the test
// programs link the seams from the same libraries.
#pragma once

#define RACER_TEST_SEAM __attribute__((section(".text.racer_test_seam")))
