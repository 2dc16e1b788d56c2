// The text manifest make_sound_pack turns into a cue-sheet pack. One statement a line; "#" starts
// a comment; numbers may be decimal or 0x hexadecimal.
//
//   cue NUMBER KIND [volume V]      a cue: KIND is oneshot, loop or interactive
//   tone HZ SECONDS [amplitude A] [rate R] [channels C] [gain G]
//                                   a layer of the last cue: a generated sine
//   wav PATH [gain G] [loop START END]
//                                   a layer from a 16-bit PCM wave file (relative to the manifest)
//   gain-curve C V [C V ...]        the last layer's gain by control value (0-1000)
//   pitch-curve C V [C V ...]       the last layer's pitch (1/3000 octave) by control value
//
// Example: a one-shot beep and an engine that rises an octave and fades its hum into a whine.
//
//   cue 0x10 oneshot
//     tone 880 0.2
//   cue 0 interactive volume 0.9
//     tone 110 0.5
//     gain-curve 0 1 600 0
//     pitch-curve 0 0 1000 3000
//     wav engine_high.wav gain 0.8
//     gain-curve 400 0 1000 1
//     pitch-curve 0 0 1000 3000
#pragma once

#include <string>

#include "testsupport/sound_pack_writer.h"

namespace testsupport {

// Reads the manifest text (`dir` resolves wave file names). False with "LINE: what" in `why`.
bool ParseSoundManifest(const std::string& text, const std::string& dir, SoundPack* pack, std::string* why);

}  // namespace testsupport
