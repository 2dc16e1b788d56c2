// Link play: the link state, entry matching and synchronisation, entries, linked cars, the catch-up
// handicap and driver-change requests.
//
// Sections:
//   1. link state
//   2. entry and synchronisation
//   3. entries
//   4. linked cars and handicap
//   5. driver change
//   6. behaviours
#pragma once

#include <cstdint>

#include "car/car_work.h"

// ---------------------------------------------------------------------------------------------
// 1. Link state
// ---------------------------------------------------------------------------------------------

void InitNetwork();
int32_t CheckNetwork();  // 1 when the start-up link check has finished
void CommDisconnection();
void nlCbRestart();
void LinkControlReceive();

// ---------------------------------------------------------------------------------------------
// 2. Entry and synchronisation
// ---------------------------------------------------------------------------------------------

void CommMatching_Initialize();
int32_t CommMatching_WaitEntry();  // 1 entered (or not linked)
// 1 when the entry is closed and every entrant is ready to start.
int32_t CommMatching_Completion();
int32_t CommMatching_IsEntryCancelEnd();
void CommMatching_ClrEntryCancelEnd();
int32_t CommMatching_GetEntryStatus();  // 1 the entry is closed (also when not linked), 0 still open
// This cabinet declined a versus race when the matching began / during the countdown.
int32_t CommMatching_GetRefuseFightBefore();
int32_t CommMatching_GetRefuseFightAfter();
void CommMatching_InitRank();  // the owner: ranks 0, 1, ... in entry order
// 1 when some cabinet's entry countdown runs; that cabinet's entry is the one to follow.
int32_t EntryCallSearch();
int32_t SearchVacantMachine();
void SetVacant();    // this cabinet is free to join an entry
void ClearVacant();
void CommRaceClear();
void CommRaceBranchClear();
// Steps the entrants take together: each publishes its state and goes on once every entrant shows
// it (at once alone or with the link dropped).
int32_t CommRace_SyncRaceStart();
int32_t CommRace_SyncGameOver();
// The attract loop in step: 1 restart it now (the last race is over everywhere); 1 the cabinets in
// INFO agree (the record of the lowest one is taken over) and every cabinet in the attract modes
// is there.
int32_t CommAdvLoopRestart();
int32_t CommAdvModeSync();
int32_t CommAdvLoopSync();
// Leaving the attract replay together: alone the argument; while watching (0) 1 once another
// cabinet has left; when leaving (1) 1 once the own block came back without a sync state.
int32_t CommSyncExitReplay(int32_t leaving);
// The entrants' votes. No-handicap and player-only: decided (1) when all or none voted yes, the
// state then the owner's result. Course set (0 to 4) and performance mode: 0 until every entrant
// voted, then the owner's result taken; 1 when every vote went to it.
void SetNoHandiMode(int32_t on);
int32_t GetNoHandiMode();
int32_t ChkNoHandiMode();  // 1 when at least two entrants all vote for it
int32_t DecideNoHandiMode();
void SetPlayerOnlyMode(int32_t on);
int32_t ChkPlayerOnlyMode();
int32_t DecidePlayerOnlyMode();
void SetContinentalCourse(int32_t ver);   // the own choice while it is not cast
void VoteContinentalCourse(int32_t ver);  // cast once
int32_t CheckContinentalCourseOfOthers(int32_t n);  // entrant n has cast its vote
int32_t GetContinentalCourseOfOthers(int32_t n);    // entrant n's choice, -1 none
int32_t GetContinentalCourse();                     // the own choice, -1 none
int32_t DecideContinentalCourse();
void SetActualPerformanceMode(int32_t on);
int32_t GetActualPerformanceModeOfOthers(int32_t n);  // 0, 1, -1 undecided
int32_t DecideActualPerformanceMode();
void SetSelCarEndFlag(int32_t on);

// ---------------------------------------------------------------------------------------------
// 3. Entries
// ---------------------------------------------------------------------------------------------

int16_t CommRace_GetEntryTimer();
int32_t CommRace_GetEntryNodes();
// The branch rendition of a versus race's level as the race owner chose it: its type and the
// player's rank, both from 1 (below 1: none).
int32_t CommRace_GetBraRendType(int32_t level);
int32_t CommRace_GetBraRendRank(int32_t level);
int32_t CommRace_GetPlayerCarID();
// This cabinet's rank in a linked race, 0 the leader.
int32_t CommRace_GetPlayerRank();
// Entrant i's selections and flags as its block carries them (0 beyond the entrants).
int32_t CommRace_GetCarKind(int32_t i);
int32_t CommRace_GetCarColor(int32_t i);
int32_t CommRace_GetSelBGM(int32_t i);
int32_t CommRace_GetSelMission(int32_t i);
int32_t CommRace_GetGoalFlag(int32_t i);
int32_t CommRace_GetTimeUpFlag(int32_t i);
int32_t CommRace_GetNoHandiFlag(int32_t i);
int32_t CommRace_GetPlayerOnlyFlag(int32_t i);
int32_t CommRace_GetSelCarEndFlag(int32_t i);
int32_t CommRace_GetRank(int32_t i);
int32_t CommRace_CheckRankDecided(int32_t i);
// Entrant i's rank when it left a stage level (-1 not yet).
int32_t CommRace_GetPassageRank(int32_t i, int32_t level);
int32_t CommRace_GetNodeID(int32_t i);
// The race owner's loss time: a request (alone 1; linked whether the owner's loss-time byte is set),
// whether some cabinet asks for it (on the owner), whether it runs (alone the goal flag).
int32_t CommRace_RequestLossTime();
int32_t CommRace_SearchLossTimeRequest();
int32_t CommRace_CheckLossTime();
// The owner's game timer (the owner answers its own value) and whether it has run out.
int32_t CommRace_GetGameTimer(int32_t own);
int32_t CommRace_CheckGameTimer();
// The owner's count of time extensions, its stage place and its packed fork record.
int32_t CommRace_GetTimeExtendCount();
int32_t CommRace_GetTopStageNum();
uint32_t CommRace_GetPackedBranchRecord();
int32_t CommRace_GetBranchLeader(int32_t level);  // the entrant that led at a level's fork, -1 none
int32_t CommRace_GetTotalNodes();     // linked cabinets seen
int32_t CommRace_IsStopEntryTimer();  // 1 once the race owner has stopped the entry timer
int32_t CommRace_IsEntry();          // 1 when this cabinet is an entrant of the linked race
// The race-state byte of the actuator's tower lamps: race group x 16 plus the bit of this cabinet's
// rank; 0 when not entered.
int32_t CommRace_GetAcuRaceStat();
int32_t CommRace_GetTotalRaceBoard();
// This cabinet is the race owner; the branch-rendition status byte of an entrant as the owner
// publishes it.
int32_t IsRaceOwner();
int32_t CommRace_GetBraRendStat(int32_t node);
int32_t GetActualPerformanceMode();

// ---------------------------------------------------------------------------------------------
// 4. Linked cars and handicap
// ---------------------------------------------------------------------------------------------

void ReceiveEntryCarData(tagEVWORK_CAR* car);
// The traffic record received for the car's slot applied to the car: 1 when one was (the car then
// stands where the record puts it), 0 when none.
int32_t ReceiveOthCarData(tagEVWORK_CAR* car);
// The link identity, link counter, owner node, vanish request and reason of the car's slot record.
void ReceiveOthCarDataSub1(tagEVWORK_CAR* car);
// The received traffic table: slot n (event 13 + n) holds a record; that record is the car of
// `identity`; the record unpacked into the car's work.
int32_t CheckReceiveOthDataOpen(int32_t slot);
int32_t CheckReceiveOthDataIdentify(int32_t slot, uint16_t identity);
void ReceiveOthCarDataSub2(tagEVWORK_CAR* car);
// Each traffic car driven here or from link data by its control node.
void CheckRemoteOrLocalEvent();
// The linked cabinets voted for racing without traffic.
int32_t GetPlayerOnlyMode();
// Tests of the traffic and player-car code script the link's car records with this (null: the
// link's own records); a member left null answers as the link does.
struct LinkCarRecordDouble {
  void (*receive_entry_car)(tagEVWORK_CAR* car);
  int32_t (*receive_oth_car)(tagEVWORK_CAR* car);
  void (*receive_oth_car_sub1)(tagEVWORK_CAR* car);
  void (*receive_oth_car_sub2)(tagEVWORK_CAR* car);
  int32_t (*open)(int32_t slot);
  int32_t (*identify)(int32_t slot, uint16_t identity);
  void (*remote_or_local)();
};
void InitHandicap(tagEVWORK_CAR* car);
void HandicapControl(tagEVWORK_CAR* car);

// ---------------------------------------------------------------------------------------------
// 5. Driver change
// ---------------------------------------------------------------------------------------------

int32_t CommRace_IsDriverChg();
uint8_t CommRace_GetDriverChgHit();
uint8_t CommRace_GetDriverChgOthHit();
uint8_t CommRace_GetDriverChgEff();
void CommRace_SetDriverChgReq(int32_t node, int32_t hit, int32_t oth_hit, int32_t effect);

// ---------------------------------------------------------------------------------------------
// 6. Behaviours
// ---------------------------------------------------------------------------------------------

void LinkControlTrans(void* work);
