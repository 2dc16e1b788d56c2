// The Entry step's set-up, which runs on every selection: it resets what the later steps keep
// across a selection and, on a machine set up alone, skips the Entry step for the first step a
// player sees.
#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "link/link.h"
#include "select/sel_common.h"
#include "sprite/sprani.h"

int32_t refuse_fight_flag_before = 0;
int32_t refuse_fight_flag_after = 0;
int32_t car_sel_color = 0;
int32_t ani_timer = 0;
int32_t menu_flg = 0;

void pre_Entry_Init(evwork_sel_t* work) {
  if (!work) return;
  refuse_fight_flag_before = 0;
  refuse_fight_flag_after = 0;
  col_chk_bk = 12;
  sel_DeleteHandle(SEL_ANI_BG_LOOP);
  sel_PlaySection(SEL_ANI_BG_TRANS, back_disp[12], 2, SPRANI_ONCE);
  col_chk_bk_old = 0;
  ani_timer = 0;
  menu_flg = 0;

  work->shortcut_allowed = 1;
  work->bgm_visited = 0;
  work->vs_perf = 1;
  work->course_ver = -1;
  const bool twin = CabinetCtrl_IsTwinSteer() != 0;
  if (!twin) {
    work->main_driver = 0;
    work->driver_count = 0;
  }

  if (asgGetTotalMachine() < 2) {
    work->step_list = gm_ac_sel_tbl;
    car_sel_color = 0;
    sel_HandOverSearch(work, twin ? SEL_MAINDRIVER : SEL_CAR);
    return;
  }
  work->no_handi_asked = 0;
  work->player_only_asked = 0;
  handle_param = 0;
  handle_asobi_now = 0.0f;
  old_mode_num = -1;
  refuse_fight_flag_before = CommMatching_GetRefuseFightBefore();
}
