// Link exchange internals shared by its source files.
#pragma once

#include <cstdint>

#include "link/link_exchange.h"

namespace link_internal {

int32_t Mode(const LinkContext& c);
tagEVWORK_CAR* Car(LinkContext& c, int32_t ev);  // events 9 to 32
int32_t EventState(const LinkContext& c, int32_t ev);
// A node's datagram as received; the own one as the network returned it.
LinkDatagram* Slot(LinkContext& c, int32_t node);
LinkDatagram* Tx(LinkContext& c);
bool RaceMode(int32_t mode);  // START, GAME, GOAL
bool NodeOk(uint32_t node, const LinkContext& c);
int32_t Entrants(const LinkContext& c);  // 1 to 4

}  // namespace link_internal
