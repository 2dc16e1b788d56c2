// Link play's per-frame exchange: at the start of each frame the node blocks, the owner's board,
// the traffic table and driver-change requests are taken from what the other cabinets sent; near
// the end of the frame the COMM_TRANS task writes and sends this cabinet's datagram. The player
// cars of the other cabinets and the traffic they drive move by the car records.
//
// Sections:
//   1. frame start and end, node blocks
//   2. car records
//   3. the race owner's side (entry matching; stand-ins in pending/ until it is built)
//   4. the plain functions on the game's own cabinet that link/link.h does not declare
#pragma once

#include <cstdint>

#include "car/car_work.h"
#include "link/link_startup.h"

// ---------------------------------------------------------------------------------------------
// 1. Frame start and end, node blocks
// ---------------------------------------------------------------------------------------------

void LinkControlReceive(LinkContext& c);
void LinkControlTrans(LinkContext& c);
void WriteSysBuffer(LinkContext& c);
void CheckSumData(LinkContext& c);
// Looks for a driver-change request aimed at this cabinet (the first other entrant in entry order
// whose target it is) and opens the driver change once per request.
void SearchDriverChg(LinkContext& c);
// The program-end line: frames exchanged, checksum repairs, refused records, timed-out waits.
void LinkPrintSummary(LinkContext& c);
// The filler record a cabinet that is not the owner sends for a car another cabinet drives.
LinkOthCarRecord LinkFillerRecord();

// ---------------------------------------------------------------------------------------------
// 2. Car records
// ---------------------------------------------------------------------------------------------

void TransPlCarData(LinkContext& c);
void ReceiveEntryCarData(LinkContext& c, tagEVWORK_CAR* car);
void TransOthCarData(LinkContext& c);
void ReceiveOthCarDataArray(LinkContext& c);
int32_t ReceiveOthCarData(LinkContext& c, tagEVWORK_CAR* car);
void ReceiveOthCarDataSub1(LinkContext& c, tagEVWORK_CAR* car);
void ReceiveOthCarDataSub2(LinkContext& c, tagEVWORK_CAR* car);
int32_t CheckReceiveOthDataOpen(LinkContext& c, int32_t slot);
int32_t CheckReceiveOthDataDevolution(LinkContext& c, int32_t slot);
int32_t CheckReceiveOthDataIdentify(LinkContext& c, int32_t slot, uint16_t identity);
void CheckRemoteOrLocalEvent(LinkContext& c);

// Range checks of what a datagram carries, before any of it indexes or selects anything.
bool LinkPlCarRecordSound(const LinkPlCarRecord& r);
bool LinkOthCarRecordSound(const LinkOthCarRecord& r);

// ---------------------------------------------------------------------------------------------
// 3. The race owner's side
// ---------------------------------------------------------------------------------------------

// Points owner_block at the race owner's slot.
void ReadOwnerBuffer(LinkContext& c);
// The owner's fields of the own block (when this cabinet owns the race).
void RaceOwnerBoard(LinkContext& c);
// The owner's race time stamp as this cabinet knows it.
uint32_t CommRace_GetTimeStampTimer(LinkContext& c);
// The next free group, chosen by node 0.
uint32_t SearchUseGroup(LinkContext& c);
inline bool LinkIsOwner(const LinkContext& c) { return c.link.owner_id == c.link.node_id; }

// ---------------------------------------------------------------------------------------------
// 4. Plain functions on the game's own cabinet
// ---------------------------------------------------------------------------------------------

void WriteSysBuffer();
void CheckSumData();
void SearchDriverChg();
void TransPlCarData();
void TransOthCarData();
void ReceiveOthCarDataArray();
int32_t CheckReceiveOthDataDevolution(int32_t slot);
uint32_t CommRace_GetTimeStampTimer();
// The common clock: the master's frame counter while linked, else the local frame count.
uint32_t LinkGetCommonClock();
