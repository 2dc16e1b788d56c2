// Morph animation: looping key sequences that pick two vertex streams of a morphing vertex format
// and the weights that blend them (vertex-program constant 107).
//
//  morph_data        1024 sequences, filled at boot from "media/morph_var.dat"
//  app_time          the morph clock, one count a frame
//  SetTweeningFactor applies a sequence; GetTweeningStreamIndex then names the two streams
#pragma once

#include <cstdint>

constexpr int kMorphEntries = 1024;
constexpr int kMorphWeightRegister = 107;

struct MORPH_DATA {
  uint32_t phase;
  uint32_t key_count;
  const float* keys;  // key_count stream positions: integer part the pair, fraction the blend
};

extern MORPH_DATA morph_data[kMorphEntries];
extern uint32_t app_time;
extern int32_t current_tweening_index;

// Clears the table and fills it from "media/morph_var.dat" below the data root; returns 1 (a
// missing or broken file leaves the table empty).
int32_t LoadMorphData();
// Reads a whole file into a locked block of the "MAIN" heap that is kept for the rest of the run;
// its address, or null when the file cannot be opened or the heap has no room. *size gets the
// file's bytes when given.
void* ReadMorphFile(const char* path, uint32_t* size = nullptr);
// Drops the table and its block (tests; the game keeps them).
void FreeMorphData();

void InitTweening();      // app_time = 0
void SetTweeningTable();  // app_time + 1, once a frame
void SetTweeningFactor(uint32_t entry);
void GetTweeningStreamIndex(int32_t streams, int32_t* first, int32_t* second);
