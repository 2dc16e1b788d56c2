// Test seams of the race flow: states that tests put in place of ones driven to, and
// hooks they watch through. The game never calls them; they are defined beside the state they
// reach.
#pragma once

#include "platform/test_seam.h"
#include "race/quest_traffic.h"
#include "race/race.h"

// Forgets the recorded error and the attract screens' state (tests start each case afresh).
RACER_TEST_SEAM void ResetAdvOthersForTest();
// Test support: state a test puts in place of a race driven to it.
RACER_TEST_SEAM void SetGoalTimeForTest(int32_t ms, uint32_t packed_route);
RACER_TEST_SEAM void SetSectorTimeForTest(int32_t level, int32_t sector, int32_t ms);
RACER_TEST_SEAM void SetSectorTimeGCForTest(int32_t level, int32_t sector, int32_t ms_in_stage);
RACER_TEST_SEAM void SetKeepLapTimeForTest(int32_t level, int32_t ms);
// A level's kept average speed (the car's speed units).
RACER_TEST_SEAM void SetKeepAveSpeedForTest(int32_t level, float speed);
RACER_TEST_SEAM void SetRecentLapTimeForTest(int32_t ms);
// The latest sector crossed (level -1: none yet) and the sector timer (300 on the crossing frame).
RACER_TEST_SEAM void SetLatestSectorForTest(int32_t level, int32_t sector, int32_t sector_timer);
// The running total (frames), the recent sector time (ms) and the record flags the race time reads.
RACER_TEST_SEAM void SetRaceTimesForTest(int32_t total_frames, int32_t recent_sector_ms, int32_t record_lap,
                                         int32_t record_sector, int32_t goal_time);
// The running lap time (frames); the referee counts on from it.
RACER_TEST_SEAM void SetNowLapTimeForTest(int32_t frames);
// The streamer's permissions, held from frame to frame (the referee grants them again after each
// frame's own test) until set to 0.
RACER_TEST_SEAM void SetLoadStgOkForTest(int32_t ok);
RACER_TEST_SEAM void SetLoadBraOkForTest(int32_t ok);
RACER_TEST_SEAM void SetTopPlCarEventForTest(int32_t event);
RACER_TEST_SEAM void SetNonStopTimerForTest(int32_t frames);
RACER_TEST_SEAM int32_t GetReStartAdditionGameTimeForTest();
RACER_TEST_SEAM void SetStageRecordForTest(int32_t level, int32_t place);
// Levels 0 to count - 1 cleared, the others not.
RACER_TEST_SEAM void SetStageClearFlagsForTest(int32_t count);
// Every level's fork: 0 or 1, or 2 for not decided.
RACER_TEST_SEAM void SetBranchRecordForTest(int32_t fork);
// Level by level (levels past `count` keep SetBranchRecordForTest's fork).
RACER_TEST_SEAM void SetBranchRecordsForTest(const int32_t* forks, int32_t count);
RACER_TEST_SEAM void SetPlayerCarStatusCountersForTest(const int32_t* counters);
RACER_TEST_SEAM NaviPubState GetNaviPubStateForTest();
RACER_TEST_SEAM const TimeAttackState& GetTimeAttackStateForTest();
RACER_TEST_SEAM void SetTaLastBeatenForTest(int32_t beaten);
RACER_TEST_SEAM const MarkDisp& GetMarkDispForTest(int32_t slot);
RACER_TEST_SEAM void SetMarkerGroundQueryForTest(MarkerGroundQuery q);
RACER_TEST_SEAM const HeroineState& GetHeroineStateForTest();
// Test support: the running quest kind, and the heart system as a new race leaves it.
RACER_TEST_SEAM void SetNowHeartCalcModeForTest(HeartCalcMode mode);
RACER_TEST_SEAM void ResetHeartSystemForTest();
// Test seam: the runner reads these sets instead (null puts the system's set back).
RACER_TEST_SEAM void SetQuestScriptSetsForTest(const QuestCommand (*cvt)[kQuestRows],
                                               const QuestCommand (*old)[kQuestRows]);
// A test's own entry for a kind in place of the table's (null puts the table's back).
RACER_TEST_SEAM void SetHeartKindEntryForTest(HeartCalcMode kind, const HeartKindEntry* entry);
// Test seam: each call of set_icon_work, set_icon_rank, ReleaseIconWork and ArmIconSlide is
// handed to the recorder as one line of text (null: none).
RACER_TEST_SEAM void SetIconCallRecorderForTest(void (*recorder)(const char* line));
RACER_TEST_SEAM void SetAdvRankingDispRowForTest(int32_t row);
RACER_TEST_SEAM AdvDemoView GetAdvDemoViewForTest();
RACER_TEST_SEAM void ResetAdvForTest();
RACER_TEST_SEAM GADispPubView GetGADispPubViewForTest();
RACER_TEST_SEAM void SetEndingForTest(int32_t kind, int32_t end_stage, int32_t heroine);
// The reduced picture's texture size (0, 0: the screen's).
RACER_TEST_SEAM void SetEndingTargetSizeForTest(int w, int h);
// The state before the first ending (kind 16, end stage 4, both heroines).
RACER_TEST_SEAM void ResetEndingForTest();
// Test seam: each call of the quest traffic's and the traffic quests' entry points (the commands,
// the kinds' starts and finishes) is handed to the recorder as one line of text (null: none).
RACER_TEST_SEAM void SetQuestTrafficRecorderForTest(void (*recorder)(const char* line));
// Test seam: the pass count the pass-cars quest reads instead of the race score's (null: the
// score's own, GetPlayerPassOthcar() + GetPlayerPassRival()).
RACER_TEST_SEAM void SetPassCountSourceForTest(int32_t (*source)());
// Test support: the traffic quests' and the rival quest's works as a new race leaves them.
RACER_TEST_SEAM void ResetTrafficQuestsForTest();
RACER_TEST_SEAM void ResetRivalQuestForTest();
