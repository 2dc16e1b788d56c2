// The stage result panel on the branch road after a stage clear: the stage's quest ranks and
// hearts, then the stage's rank.
#include <cstdio>

#include "cabinet/bookkeeping.h"
#include "chara/chara.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "race/race.h"
#include "render/draw_queue.h"
#include "render/dx_matrix.h"
#include "sound/sound.h"
#include "sprite/sprani.h"

namespace {

const uint32_t result_dsp_stage[5] = {0x2C009A, 0x2C009B, 0x2C009C, 0x2C009D, 0x2C009E};
const uint32_t reslt_dsp_rank[8] = {0x2C0096, 0x2C0096, 0x2C0095, 0x2C0094, 0x2C0093, 0x2C0090, 0x2C0091, 0x2C0092};
const uint32_t reslt_dsp_stage_rank[8] = {0x2C008F, 0x2C008F, 0x2C008E, 0x2C008D,
                                          0x2C008C, 0x2C008B, 0x2C008A, 0x2C0089};
const uint32_t count_label[3] = {0x2C0097, 0x2C0098, 0x2C0099};
const int32_t result_rank_y[3] = {124, 156, 188};
const int32_t result_heart_y[3] = {142, 174, 206};
const uint32_t result_rank_se[8] = {0x1005A, 0x1005A, 0x1005A, 0x10059, 0x10059, 0x10058, 0x10058, 0x10058};
const uint32_t atanim_result[8] = {0x2B000D, 0x2B000D, 0x2B000C, 0x2B000B, 0x2B000A, 0x2B0009, 0x2B0008, 0x2B0007};
const uint32_t heroine_quest_stage_rank_tbl[8] = {0x230003, 0x230003, 0x230003, 0x260010,
                                                  0x260010, 0x260012, 0x260003, 0x260008};
const uint32_t heroine_quest_stage_rank_tbl_roof[8] = {0x230003, 0x230003, 0x230003, 0x260010,
                                                       0x260010, 0x260009, 0x260009, 0x260009};
constexpr uint32_t kStageRankFrame = 0x2C0088;

void Draw(uint32_t id, float x, float y) {
  float w = 0.0f, h = 0.0f;
  sprani_get_size(id, &w, &h);
  sprani_play_ae_auth(id, w + x, h + y, 9, 0);
}

}  // namespace

// Runs on a frame count it advances itself, so it must be called once a frame: nothing is drawn
// before 120, quest ranks and hearts up to 359, a rolling stage rank up to 419, the settled rank
// up to 539, then the notice for the next stage. The tests for one exact count make the sounds and
// bookings happen once.
void dispHeartBKResult() {
  const tagEVWORK_CAR& car = evwork_car[0];
  // Leaving before the count moves means the panel's time stands still off the branch road.
  if (car.place.road != 1) return;
  const int32_t place = int32_t(car.place.stage);
  const int32_t level = GetNowStageLevel(place);
  if (level == 4 || level < 0 || level >= 5) return;
  const QuestSpecialRecord& rec = quest_special_record[level];
  const QuestInfoWork& q = quest_work;
  const int32_t n = ++haert_result_disp_count;
  if (n < 120) return;
  if (n == 120) SetSndQueue(0x10057);
  if (n < 360) {
    Draw(result_dsp_stage[level], -320.0f, -240.0f);
    // The panel has three slots: a longer count shows the first three.
    const int32_t slots = q.quest_index < 0 ? 0 : q.quest_index > 3 ? 3 : q.quest_index;
    if (slots > 0) Draw(count_label[slots - 1], 0.0f, 0.0f);
    for (int32_t i = 0; i < slots; ++i) {
      const int32_t r = rec.rank[i];
      const float y = float(result_rank_y[i]) - 240.0f;
      // Slot i rolls for 60 frames and then settles: slot 0 rolls from 120 to 179, slot 1 from 180
      // and slot 2 from 240, which settles at 300 and leaves 60 frames to read it. The heart
      // numbers below do not wait for this.
      if (n >= 120 + 60 * i && n <= 179 + 60 * i) {
        // The picture changes every 4 frames: at 120 it is entry 30 % 8 = 6, at 124 entry 7, at
        // 128 entry 0.
        Draw(reslt_dsp_rank[(n / 4) % 8], -44.0f, y);
      } else if (n >= 180 + 60 * i && r >= 0 && r <= 7) {
        // A slot still without a rank shows no picture and plays no sound.
        Draw(reslt_dsp_rank[r], -44.0f, y);
        if (n == 180 + 60 * i) SetSndQueue(result_rank_se[r]);
      }
      char text[16];
      std::snprintf(text, sizeof text, "%3d", rec.heart[i]);
      PutNumScr(10, 413, result_heart_y[i], text);
    }
  } else if (n < 420) {
    Draw(kStageRankFrame, -320.0f, -244.0f);
    Draw(reslt_dsp_stage_rank[(n / 4) % 8], -320.0f, -244.0f);
  } else if (n < 540) {
    // The average rank is cut, not rounded: a sum of 17 over 3 quests gives 5. With no quests the
    // divisor is 1, which avoids a division by zero.
    int32_t a = rec.rank_sum / (rec.quest_num != 0 ? rec.quest_num : 1);
    a = a < 0 ? 0 : a > 7 ? 7 : a;
    if (n == 420) {
      Book_inc_ham_result(uint16_t(GetGameVer()), uint16_t(place), uint16_t(isSpecialQuest(place)), int16_t(a));
      SetSndQueue(result_rank_se[a]);
      sprani_add_list(atanim_result[a], 9, SPRANI_ONCE_FREE);
      const int32_t kind = GetSelCarKind();
      const bool roof = kind == 2 || kind == 3 || kind == 5 || kind == 8 || kind == 9;
      const int32_t m = a < 1 ? 1 : a;
      SetRobMotion(1, long(roof ? heroine_quest_stage_rank_tbl_roof[m] : heroine_quest_stage_rank_tbl[m]));
    }
    Draw(kStageRankFrame, -320.0f, -244.0f);
  } else {
    const int32_t fork = GetBranchRecord(level);
    if (fork == 2) return;
    // A result of 0 gets neither animation nor sound; 1 to 3 pick the animation at 630 and the
    // sounds 30 frames later.
    const int32_t g = isSpecialQuest(GetNextStageNum(place, fork));
    if (n == 630 && g >= 1 && g <= 3) sprani_add_list(0x2B0044 + uint32_t(g - 1), 7, SPRANI_ONCE_FREE);
    if (n == 660) {
      if (g == 1) SetSndQueue(0x40001);
      if (g == 2) {
        SetSndQueue(0x40002);
        SetSndQueue(0x10062);
      }
      if (g == 3) {
        SetSndQueue(0x40003);
        SetSndQueue(0x10063);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The line plates at a quest's start and end
// ---------------------------------------------------------------------------------------------

namespace {

void DrawPlate(HeartLineStruct* line) {
  if (!line) return;
  if (line->searched == 0) {
    // Marked before the search, so the search runs once for a line even when it finds no place.
    line->searched = 1;
    search_len2(line, -1);
    line->ofs[0] = line->ofs[1] = line->ofs[2] = 0.0f;
  }
  // A line the road had no place for has no model and is not drawn.
  if (line->model == 0) return;
  // Loads rather than multiplies, so each plate starts from the stage's matrix and nothing carries
  // over from the plate before.
  mxLoadMatrix(GetStageDispMatrix());
  mxTranslate(line->pos[0], line->pos[1], line->pos[2]);
  mxRotateY(line->ang[1]);
  mxRotateX(line->ang[0]);
  mxRotateZ(line->ang[2]);
  // Applied after the rotations, so the offset and the bobbing plate_trans_val act along the
  // plate's own axes.
  mxTranslate(line->ofs[0], line->ofs[1] + plate_trans_val, line->ofs[2]);
  DrawObject_Internal(line->model, 0, nullptr, nullptr, 0, 0);
}

}  // namespace

void draw_quest_section() {
  QuestInfoWork& q = quest_work;
  // Without both main lines the dual ones are not drawn either; the dual pointers may be null,
  // which DrawPlate accepts.
  if (!q.start_line || !q.end_line) return;
  Begin_DrawObject();
  mxPushMatrix();
  DrawPlate(q.start_line);
  DrawPlate(q.end_line);
  DrawPlate(q.dual_start_line);
  DrawPlate(q.dual_end_line);
  mxPopMatrix();
  End_DrawObject();
}
