// Link transport internals shared by its source files.
#pragma once

#include <cstddef>

#include "link/nlcb.h"

namespace nlcb_internal {

inline size_t SlotOffset(const NlCbContext& c, int slot) {
  return static_cast<size_t>(slot) * c.rec.stride;
}

// Copies the back buffers the receive thread filled into the slots the main thread reads.
void Publish(NlCbContext& c);
void PublishLocked(NlCbContext& c);  // with c.lock held
// The own node's slot into the fifth slot: the own datagram as the network returned it.
void CopyOwnToEcho(NlCbContext& c);
void CloseSockets(NlCbContext& c);
// The slot a datagram of n bytes from `src` (host order) goes to, -1 none; with c.lock held.
int PickSlot(NlCbContext& c, const uint8_t* d, size_t n, uint32_t src);
// Takes a datagram into its slot's back buffer and sets the slot's arrival bit; with c.lock held.
void Arrive(NlCbContext& c, const uint8_t* d, size_t n, uint32_t src);
// The in-memory network's send.
void MemorySend(NlCbContext& c);

}  // namespace nlcb_internal
