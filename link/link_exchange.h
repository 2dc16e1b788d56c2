// Link play's per-frame exchange: at the start of each frame the node blocks, the owner's board,
// the traffic table and driver-change requests are taken from what the other cabinets sent; near
// the end of the frame the COMM_TRANS task writes and sends this cabinet's datagram. The player
// cars of the other cabinets and the traffic they drive move by the car records.
//
// Sections:
//   1. frame start and end, node blocks
//   2. car records
//   3. the race owner's side (entry matching)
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

// The entry: a cabinet opens one (960 frames), joins a running one or declines; entries opened
// together merge into the one of the lowest node id; the owner closes it when the time is over, no
// vacant cabinet is left or (operation mode) the tower says so.
void CommMatching_Initialize(LinkContext& c);
int32_t CommMatching_WaitEntry(LinkContext& c);  // 1 entered (or not linked)
int32_t CommMatching_Completion(LinkContext& c);
int32_t EntryCallSearch(LinkContext& c);  // 1 when some node's entry timer runs (it becomes the owner)
int32_t SearchVacantMachine(LinkContext& c);  // other cabinets free to join
void IntegrateRaceGroup(LinkContext& c);
int32_t CheckEntrant(LinkContext& c);
int32_t CheckExitEntryWait(LinkContext& c);
int32_t CheckOtherRaceOwner(LinkContext& c);
int32_t CheckReadyToStart(LinkContext& c);
int32_t CheckEntryTimerSkipRequest(LinkContext& c);
void CheckEntryTowerOperation(LinkContext& c);
int32_t CheckEntryTimerStopRequest(LinkContext& c);
int32_t CheckEntryEndRequest(LinkContext& c);
void ownerEntryCancel(LinkContext& c);
void SetVacant(LinkContext& c);
void ClearVacant(LinkContext& c);
void CommRaceClear(LinkContext& c);
void CommRaceBranchClear(LinkContext& c);
void CommMatching_InitRank(LinkContext& c);

// Points owner_block at the race owner's block and takes the race's entrants, ranks and passage
// ranks from it, each range-checked.
void ReadOwnerBuffer(LinkContext& c);
// The owner's fields of the own block (when this cabinet owns the race).
void RaceOwnerBoard(LinkContext& c);
void SortRaceRank(LinkContext& c);
void SetPassageRank(LinkContext& c);
void SetBranchScene(LinkContext& c);
// The owner's race time stamp as this cabinet knows it.
uint32_t CommRace_GetTimeStampTimer(LinkContext& c);
// The next free group, chosen by node 0.
uint32_t SearchUseGroup(LinkContext& c);
bool LinkIsOwner(const LinkContext& c);  // the owner block is the own received block
// Linked and up: the queries answer the race's values, else a single cabinet's.
bool LinkRaceLinked(const LinkContext& c);
int32_t CommRace_GetEntryNodes(LinkContext& c);
int32_t CommRace_GetRank(LinkContext& c, int32_t n);
int32_t CommRace_GetPlayerRank(LinkContext& c);
int32_t CommRace_IsEntry(LinkContext& c);
int32_t CommRace_GetAcuRaceStat(LinkContext& c);
int16_t CommRace_GetEntryTimer(LinkContext& c);
int32_t CommRace_CheckRankDecided(LinkContext& c, int32_t n);
int32_t CommRace_GetPassageRank(LinkContext& c, int32_t n, int32_t level);
uint32_t CommRace_GetPackedBranchRecord(LinkContext& c);
int32_t CommRace_GetBranchLeader(LinkContext& c, int32_t level);
int32_t CommRace_GetBraRendType(LinkContext& c, int32_t level);
int32_t CommRace_GetBraRendRank(LinkContext& c, int32_t level);
int32_t CommRace_GetBraRendStat(LinkContext& c, int32_t node);

// The votes, loss time, steps together, attract loop, driver change and catch-up handicap
// (link/link_votes.cpp). Alone or with the link dropped, decisions answer decided (1) and the steps
// go on at once.
void LinkResetVotes(LinkContext& c);  // with the race (CommRaceClear) and the matching's start
void LinkWriteVotes(LinkContext& c, LinkNodeBlock& b);  // the own block's vote bytes and record
void SetNoHandiMode(LinkContext& c, int32_t on);
int32_t GetNoHandiMode(LinkContext& c);
int32_t ChkNoHandiMode(LinkContext& c);
int32_t DecideNoHandiMode(LinkContext& c);
void SetPlayerOnlyMode(LinkContext& c, int32_t on);
int32_t GetPlayerOnlyMode(LinkContext& c);
int32_t ChkPlayerOnlyMode(LinkContext& c);
int32_t DecidePlayerOnlyMode(LinkContext& c);
void SetContinentalCourse(LinkContext& c, int32_t ver);
void VoteContinentalCourse(LinkContext& c, int32_t ver);
int32_t CheckContinentalCourseOfOthers(LinkContext& c, int32_t n);
int32_t GetContinentalCourseOfOthers(LinkContext& c, int32_t n);
int32_t GetContinentalCourse(LinkContext& c);
int32_t DecideContinentalCourse(LinkContext& c);
void SetActualPerformanceMode(LinkContext& c, int32_t on);
int32_t GetActualPerformanceMode(LinkContext& c);
int32_t GetActualPerformanceModeOfOthers(LinkContext& c, int32_t n);
int32_t DecideActualPerformanceMode(LinkContext& c);
void SetSelCarEndFlag(LinkContext& c, int32_t on);
int32_t CommRace_RequestLossTime(LinkContext& c);
int32_t CommRace_SearchLossTimeRequest(LinkContext& c);
int32_t CommRace_CheckLossTime(LinkContext& c);
int32_t CommRace_SyncRaceStart(LinkContext& c);
int32_t CommRace_SyncGameOver(LinkContext& c);
int32_t CommSyncExitReplay(LinkContext& c, int32_t leaving);
int32_t CommAdvLoopRestart(LinkContext& c);
int32_t CommAdvModeSync(LinkContext& c);
int32_t CommAdvLoopSync(LinkContext& c);
int32_t CommRace_GetTotalRaceBoard(LinkContext& c);
void CommRace_SetDriverChgReq(LinkContext& c, int32_t node, int32_t hit, int32_t oth_hit, int32_t effect);
int32_t CommRace_IsDriverChg(LinkContext& c);
void HandicapControl(LinkContext& c, tagEVWORK_CAR* car);
// Catch-up level per course-length unit behind, for 2, 3 and 4 entrants.
extern const float group_handi_tbl[3];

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
