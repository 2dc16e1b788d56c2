// Placeholder for the selection and records subsystem: the selection work, empty step, ranking and
// name-entry behaviours, and the answers of a selection that has nothing to show.
#include "select/select.h"
#include "pending/pending_test.h"

#include "core/mode.h"

evwork_sel_t evwork_sel;

// The first step makes the common choice at once and completes the selection: car kind 0 in
// colour 1, automatic, the main mode on course set 0, no driving assist, the first music.
void Sel_Start_Init(void*) { evwork_sel.flags &= uint8_t(~0x0F); }
void Sel_Start_Ctrl(void*) {
  if (evwork_sel.flags & 0x08) return;
  evwork_sel.car = 0;
  evwork_sel.colour = 1;
  evwork_sel.mission = 0;
  evwork_sel.game_mode = 1;
  evwork_sel.course_ver = 0;
  evwork_sel.ability = 0;
  evwork_sel.bgm = 0;
  SetSelCarKind(0);
  SetSelCarColor(1);
  SetSelMission(0);
  SetSelAbility(0);
  SetSelBgmKind(0);
  SetGameMode(1);
  SetGameVer(0);
  evwork_sel.flags |= 0x08;
}
void Sel_Start_Disp(void*) {}
void Sel_Start_Dest(void*) {}
void Sel_RouteSel_Init(void*) {}
void Sel_RouteSel_Ctrl(void*) {}
void Sel_RouteSel_Disp(void*) {}
void Sel_RouteSel_Dest(void*) {}
void Sel_AbilitySel_Init(void*) {}
void Sel_AbilitySel_Ctrl(void*) {}
void Sel_AbilitySel_Disp(void*) {}
void Sel_AbilitySel_Dest(void*) {}
void Sel_NameEntry_Init(void*) {}
void Sel_NameEntry_Ctrl(void*) {}
void Sel_NameEntry_Disp(void*) {}
void Sel_NameEntry_Dest(void*) {}
void Sel_ModeSel_Init(void*) {}
void Sel_ModeSel_Ctrl(void*) {}
void Sel_ModeSel_Disp(void*) {}
void Sel_ModeSel_Dest(void*) {}
void Sel_Car_Init(void*) {}
void Sel_Car_Ctrl(void*) {}
void Sel_Car_Disp(void*) {}
void Sel_Car_Dest(void*) {}
void Sel_Mission_Init(void*) {}
void Sel_Mission_Ctrl(void*) {}
void Sel_Mission_Disp(void*) {}
void Sel_Mission_Dest(void*) {}
void Sel_CarRank_Init(void*) {}
void Sel_CarRank_Ctrl(void*) {}
void Sel_CarRank_Disp(void*) {}
void Sel_CarRank_Dest(void*) {}
void Sel_Bgm_Init(void*) {}
void Sel_Bgm_Ctrl(void*) {}
void Sel_Bgm_Disp(void*) {}
void Sel_Bgm_Dest(void*) {}
void Sel_Vol_Init(void*) {}
void Sel_Vol_Ctrl(void*) {}
void Sel_Vol_Disp(void*) {}
void Sel_Vol_Dest(void*) {}
void Sel_Finish_Init(void*) {}
void Sel_Finish_Ctrl(void*) {}
void Sel_Finish_Disp(void*) {}
void Sel_Finish_Dest(void*) {}
void Sel_Entry_Init(void*) {}
void Sel_Entry_Ctrl(void*) {}
void Sel_Entry_Disp(void*) {}
void Sel_Entry_Dest(void*) {}
void Sel_VsGameMode_Init(void*) {}
void Sel_VsGameMode_Ctrl(void*) {}
void Sel_VsGameMode_Disp(void*) {}
void Sel_VsGameMode_Dest(void*) {}
void Sel_Continental_Init(void*) {}
void Sel_Continental_Ctrl(void*) {}
void Sel_Continental_Disp(void*) {}
void Sel_Continental_Dest(void*) {}
void Sel_ShortCut_Init(void*) {}
void Sel_ShortCut_Ctrl(void*) {}
void Sel_ShortCut_Disp(void*) {}
void Sel_ShortCut_Dest(void*) {}
void Sel_MainDriver_Init(void*) {}
void Sel_MainDriver_Ctrl(void*) {}
void Sel_MainDriver_Disp(void*) {}
void Sel_MainDriver_Dest(void*) {}
void Sel_DriverNum_Init(void*) {}
void Sel_DriverNum_Ctrl(void*) {}
void Sel_DriverNum_Disp(void*) {}
void Sel_DriverNum_Dest(void*) {}
void Sel_DriverNumConfirm_Init(void*) {}
void Sel_DriverNumConfirm_Ctrl(void*) {}
void Sel_DriverNumConfirm_Disp(void*) {}
void Sel_DriverNumConfirm_Dest(void*) {}
void Ranking_Init(void*) {}
void Ranking_Ctrl(void*) {}
void Ranking_Disp(void*) {}
void Ranking_Dest(void*) {}
void GhostCarNameEntry_Init(void*) {}
void GhostCarNameEntry_Ctrl(void*) {}
void GhostCarNameEntry_Disp(void*) {}
void GhostCarNameEntry_Dest(void*) {}

void Password_Disp_Init() {}
void Password_Disp() {}
void Password_ChangeDispMode() {}
void Password_Disp_Dest() {}
int32_t is_end_ranking_event() { return 1; }

// Ranking tables: nothing is loaded or written; the tables count as freshly defaulted.
int32_t init_ranking_database() { return 0; }
void defaultrankingdata() {}
void load_ranking_data() {}
void save_ranking_data() {}

void Sel_SetFixedCarTbl(const int32_t* kinds) {
  if (!kinds) return;
  pending::LogCall("Sel_SetFixedCarTbl %d %d %d %d", kinds[0], kinds[1], kinds[2], kinds[3]);
}
