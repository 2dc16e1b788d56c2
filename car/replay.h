// Replays: the store of four ghost records that the attract demos play, and its loaders. The
// seeking and rebinding calls of the scripted scenes and the replay behaviours are in car/car.h.
#pragma once

#include <cstdint>

#include "core/event.h"
#include "traffic/traffic.h"

// The replay slots 0 to 3. A car's slot is its event - 9 in the play demo and the attract run,
// its `node` in the versus demo.
enum { kReplaySlots = 4 };
extern GhostCarStageData replay_storage[kReplaySlots];
// The next frame of each slot's record, and the frames a replay car runs ahead when it opens.
extern uint32_t replay_frame_count[kReplaySlots];
extern uint32_t replay_init_frame[kReplaySlots];
// The attract run's records by slot, and the versus demo's.
extern const char* const replay_adv_file_name[kReplaySlots];
extern const char* const replay_vs_file_name[kReplaySlots];

// Loads the fastest valid stored record of the attract stage (or of the attract menu's choice)
// into slot 0 and gives its car kind and colour: 0 and 1 when no candidate is valid.
void RepPlCar_PreLoad(EventID id, uint8_t* kind, uint8_t* colour);
// The four versus-demo records into slots 0 to 3; a slot's record (null outside 0..3).
void RepVsCar_LoadGc();
GhostCarStageData* RepVsCar_GetGcData(long slot);
