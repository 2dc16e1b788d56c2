// Heart icons: the speech balloon with the quest or rank icon, and the small hearts that fly
// across the screen when hearts are won or a quest ends.
#include <cstdio>
#include <cstring>

#include "car/car_work.h"
#include "chara/chara.h"
#include "core/event.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/dx_math.h"
#include "sprite/sprani.h"

// Runs two separate sets of sprite animations: one balloon with its icon, and a pool of small
// flying hearts. A balloon request replaces the current pair, and ctrl_icon_work then moves it
// step by step through pop-up, hold and either removal or a swap to the requested icon. A heart
// request claims a free record, which calcHeartGet takes through delay, flight and closing
// animation before freeing it. Both sets mark a missing animation with handle -1, so their init
// functions must run before the first step.
IconInfoWork icon_work;
HeartGetWork heart_work[kHeartGetWorks];
// Must equal the number of active records, because calcHeartGet stops looking once it has seen
// this many.
int32_t heart_fly_live_num = 0;
// Where the next search for a free record begins; a finished heart points it at its own record,
// which is then found at once.
int32_t last_find_work_index = 0;

// Entry 0 is a filler that PopUp refuses. Entry 12 is the same animation as kGenericQuestIcon.
const uint32_t sprani_icon_array[kIconCount] = {
    0,        0x2B002A, 0x2B002B, 0x2B002C, 0x2B003B, 0x2B002D, 0x2B002E, 0x2B002F, 0x2B0030,
    0x2B0031, 0x2B0032, 0x2B0033, 0x2B0042, 0x2B0023, 0x2B0025, 0x2B0038, 0x2B0039, 0x2B003C,
    0x2B0036, 0x2B0021, 0x2B0022, 0x2B0034, 0x2B003A, 0x2B003D, 0x2B003E, 0x2B003F, 0x2B0040,
    0x2B0041, 0x2B0024, 0x2B0035, 0x2B0037, 0x2B0029, 0x2B0026, 0x2B0027, 0x2B0028,
};
const uint32_t hukidasi_dai_type[kBalloonTypes] = {0x2B001E, 0x2B001F, 0x2B0020};
const uint32_t sprani_heart_level_tbl[kHeartLooks] = {0x2B000F, 0x2B0010, 0x2B0011, 0x2B0012,
                                                      0x2B0013, 0x2B0014, 0x2B0015};

namespace {

constexpr uint32_t kGenericQuestIcon = 0x2B0042;
constexpr uint32_t kHeroineIconMotion = 0x25000C;
constexpr float kIconX = 176.0f;
constexpr float kIconY = -18.0f;

void (*icon_call_recorder)(const char*) = nullptr;

template <typename... A>
void Record(const char* fmt, A... a) {
  // Without a recorder nothing is formatted, so normal play pays just this test.
  if (!icon_call_recorder) return;
  char line[96];
  std::snprintf(line, sizeof line, fmt, a...);
  icon_call_recorder(line);
}

bool PlayerOnCourseRoad() { return evwork_car[0].place.road == 0; }

// Direct3D matrices keep the translation in the fourth row, so the position goes to _41 and _42.
D3DXMATRIX ScaleAt(float sx, float sy, float tx, float ty) {
  D3DXMATRIX m{};
  m._11 = sx;
  m._22 = sy;
  m._33 = 1.0f;
  m._44 = 1.0f;
  m._41 = tx;
  m._42 = ty;
  return m;
}

void SetBoth(const D3DXMATRIX& m) {
  sprani_set_matrix(icon_work.balloon_anim, &m);
  sprani_set_matrix(icon_work.icon_anim, &m);
}

// Starts the balloon and its icon, both squeezed to nothing at the pop-up's first place.
void StartBalloon(uint32_t balloon_id, uint32_t icon_id) {
  // The old handles are overwritten here, so the caller must delete the previous pair first. The
  // icon is held still until ctrl_icon_work sets it looping at the end of the pop-up.
  IconInfoWork& w = icon_work;
  w.balloon_anim = sprani_add_list(balloon_id, 2, SPRANI_LOOP);
  w.icon_anim = sprani_add_list(icon_id, 3, SPRANI_HOLD);
  sprani_set_color(w.balloon_anim, 0xFFFFFFFF);
}

}  // namespace

// Forgets the handles without deleting their animations; DeleteIconAnimations does both in the
// right order.
void InitIconWork() {
  IconInfoWork& w = icon_work;
  w.shown = 0;
  w.count = 0;
  w.balloon_anim = w.icon_anim = -1;
  w.wait_time = 0;
  w.icon = 0;
  w.balloon = 0;
  w.x = w.y = 0.0f;
  w.slide_count = 0;
  w.color = 0xFFFFFFFF;
}

void SetIconCallRecorderForTest(void (*recorder)(const char* line)) { icon_call_recorder = recorder; }

namespace {
void DeleteIconAnimations() {
  sprani_delete_list(icon_work.balloon_anim);
  sprani_delete_list(icon_work.icon_anim);
  InitIconWork();
}
}  // namespace

void ReleaseIconWork() {
  Record("ReleaseIconWork");
  DeleteIconAnimations();
}

// Call it after the pop-up request, which resets the slide count. Frames 3, offset 10 and step -5
// give offsets 10, 5 and 0.
void ArmIconSlide(short frames, short offset, short step) {
  Record("ArmIconSlide %d %d %d", frames, offset, step);
  icon_work.slide_count = frames;
  icon_work.slide = offset;
  icon_work.slide_step = step;
}

namespace {
void PopUp(long type, long icon, int32_t balloon, short wait, short disp) {
  // Icon numbers and balloon types come from the scripts: anything outside the tables pops up
  // nothing rather than reading past them.
  if (icon < 1 || icon >= kIconCount || balloon < 0 || balloon >= kBalloonTypes) return;
  DeleteIconAnimations();
  IconInfoWork& w = icon_work;
  // Type 1 shows the requested icon at once. Other types start with the generic icon, and
  // ctrl_icon_work brings in the requested one after the wait.
  StartBalloon(hukidasi_dai_type[balloon], type == 1 ? sprani_icon_array[icon] : kGenericQuestIcon);
  w.icon = int32_t(icon);
  w.balloon = balloon;
  w.wait_time = wait;
  w.disp_time = disp;
  w.shown = int32_t(type);
  w.count = 0;
  w.x = kIconX;
  w.y = kIconY;
  w.pos_x = 176.0f;
  w.pos_y = 96.0f;
  // Positions here grow downwards and the matrix upwards, hence the minus sign. The zero scale
  // hides the pair until the first control step.
  SetBoth(ScaleAt(0.0f, 0.0f, kIconX, -kIconY));
}
}  // namespace

void set_icon_work(long type, long icon, int32_t balloon, short wait, short disp) {
  Record("set_icon_work %ld %ld %d %d %d", type, icon, balloon, wait, disp);
  PopUp(type, icon, balloon, wait, disp);
}

void set_icon_rank(int32_t r) {
  static const int32_t icon_by_rank[8] = {11, 11, 10, 9, 8, 7, 6, 5};
  // Ranks outside 0 to 7 use the nearest end of the table, while the recorder still gets the
  // number as passed.
  const int32_t i = r < 0 ? 0 : r > 7 ? 7 : r;
  Record("set_icon_rank %d", r);
  PopUp(1, icon_by_rank[i], r <= 2 ? 1 : 0, -1, 120);
}

D3DXMATRIX IconPopUpMatrix(int32_t c, float x, float y) {
  // With y at -18, k is 242 / 128, about 1.89. Over steps 0 to 5 the width shrinks from k to 0 as
  // the height grows from 0 to k, with the edge at y staying put.
  const float k = (224.0f - y) / 128.0f;
  if (c <= 5) {
    const float t = float(c) / 5.0f;
    const float sx = k * (1.0f - t), sy = k * t;
    return ScaleAt(sx, sy, x, -y - 64.0f * sy);
  }
  // The second half widens from 0 to 1 while the height settles from k to 1. Step 10 ends at scale
  // 1 and _42 = -96, matching the 96 in pos_y. The switch of formula is unseen because the width
  // is 0 at step 5.
  const float t = float(c - 5) / 5.0f;
  const float sx = t, sy = k + (1.0f - k) * t;
  return ScaleAt(sx, sy, x, -160.0f + 64.0f * sy);
}

void ctrl_icon_work() {
  IconInfoWork& w = icon_work;
  if (w.icon_anim == -1) return;
  const int32_t c = w.count;
  if (c <= 10) {
    w.matrix = IconPopUpMatrix(c, w.x, w.y);
    SetBoth(w.matrix);
    w.count += 1;
    if (c == 10) {
      sprani_set_play_type(w.icon_anim, SPRANI_LOOP);
      w.y = 160.0f;
    }
  } else if (w.shown == 1) {
    // A negative time holds the balloon until it is replaced or released. With 120 it is removed
    // on the step where the count is 130.
    if (w.disp_time < 0 || c - 10 < w.disp_time) {
      w.count += 1;
    } else {
      DeleteIconAnimations();
      return;
    }
  } else {
    // The wait is measured from count 20, so a wait of 0 still holds the generic icon through
    // count 19; a negative wait never swaps.
    if (w.wait_time < 0 || c - 20 < w.wait_time) {
      w.count += 1;
    } else {
      sprani_delete_list(w.balloon_anim);
      sprani_delete_list(w.icon_anim);
      w.balloon_anim = w.icon_anim = -1;
      const int32_t b = w.balloon >= 0 && w.balloon < kBalloonTypes ? w.balloon : 0;
      // The fallback 12 is the generic quest icon's entry.
      const int32_t i = w.icon >= 1 && w.icon < kIconCount ? w.icon : 12;
      StartBalloon(hukidasi_dai_type[b], sprani_icon_array[i]);
      // Becoming type 1 with the count at 0 replays the pop-up and then follows the timed branch
      // above, using the disp_time stored with the request.
      w.shown = 1;
      w.count = 0;
      w.balloon = 0;
      w.x = kIconX;
      w.y = kIconY;
      SetBoth(ScaleAt(0.0f, 0.0f, kIconX, -kIconY));
      w.slide_count = 0;
      SetRobMotion(1, long(kHeroineIconMotion));
    }
  }
  // Off road 0 the slide pauses with its remaining count kept.
  if (PlayerOnCourseRoad() && w.slide_count > 0) {
    const float s = float(w.slide);
    // Each offset is added to a copy of the resting matrix, so offsets from earlier steps don't
    // pile up.
    D3DXMATRIX m = w.matrix;
    m._41 += 2.4f * s;
    m._42 += -6.2f * s;
    SetBoth(m);
    w.x = 2.4f * s;
    w.y = -6.2f * s;
    w.pos_x = 176.0f + 2.4f * s;
    w.pos_y = 96.0f + 6.2f * s;
    w.slide_count -= 1;
    w.slide = short(w.slide + w.slide_step);
  }
}

// ---------------------------------------------------------------------------------------------
// Flying hearts
// ---------------------------------------------------------------------------------------------

namespace {

D3DXMATRIX At(float x, float y) { return ScaleAt(1.0f, 1.0f, x, y); }

// Replaces the handle, so a section already playing must be deleted first. The place is set at
// once, so the new section starts where the heart is.
void StartSection(HeartGetWork& h, long start, long end) {
  const int32_t look = h.level < 0 ? 0 : h.level > 6 ? 6 : h.level;
  h.anim = sprani_add_list_section(sprani_heart_level_tbl[look], 3, SPRANI_ONCE, start, end);
  sprani_set_play_rate(h.anim, h.speed);
  const D3DXMATRIX m = At(h.pos[0], h.pos[1]);
  sprani_set_matrix(h.anim, &m);
}

float Trunc(float v) { return float(int32_t(v)); }

}  // namespace

void InitHeartGetWork() {
  for (HeartGetWork& h : heart_work) {
    h = HeartGetWork{};
    h.anim = -1;
  }
  heart_fly_live_num = 0;
  last_find_work_index = 0;
}

void DestHeartGetWork() {
  for (HeartGetWork& h : heart_work) {
    // A heart still in its delay is active but has no animation yet, so both conditions are
    // needed.
    if (h.active && h.anim != -1) sprani_delete_list(h.anim);
    h.anim = -1;
  }
  InitHeartGetWork();
}

void addHeartGet2(const _D3DVECTOR2* from, const _D3DVECTOR2* to, long path, long level, float speed,
                  short delay) {
  // Looks at each record once, going round from the last index. When all are busy the request is
  // dropped without notice.
  for (int tried = 0; tried < kHeartGetWorks; ++tried) {
    const int32_t i = last_find_work_index % kHeartGetWorks;
    last_find_work_index = (i + 1) % kHeartGetWorks;
    HeartGetWork& h = heart_work[i];
    if (h.active) continue;
    h.active = 1;
    h.state = 0;
    h.frame = 0;
    h.start[0] = from->x;
    h.start[1] = from->y;
    h.target[0] = to->x;
    h.target[1] = to->y;
    if (path == 0) {
      // This is the point of the path 0 curve at y = 0: 100 * 100 * 0.008 + 200 = 280.
      h.pos[0] = 280.0f;
      h.pos[1] = 0.0f;
    } else {
      h.pos[0] = from->x;
      h.pos[1] = from->y;
    }
    h.anim = -1;
    h.path = int32_t(path);
    h.speed = speed;
    h.delay = delay;
    h.level = int32_t(level > 6 ? 6 : level < 0 ? 0 : level);
    heart_fly_live_num += 1;
    return;
  }
}

void calcHeartGet() {
  int32_t seen = 0;
  // The live count steers the walk, but never past the records themselves.
  for (int32_t i = 0; i < kHeartGetWorks && seen < heart_fly_live_num; ++i) {
    HeartGetWork& h = heart_work[i];
    if (!h.active) continue;
    ++seen;
    switch (h.state) {
      case 0:
        h.delay = short(h.delay - 1);
        // With delay 0 this happens on the first step, and the animation starts two steps later.
        if (h.delay < 0) h.state = 1;
        break;
      case 1:
        h.state = 2;
        break;
      case 2:
        StartSection(h, 76, 90);
        h.state = 3;
        break;
      case 3: {
        // The end of the animation section finishes the flight, not arrival at the target.
        if (sprani_get_end_flag(h.anim) == 3) {
          sprani_delete_list(h.anim);
          StartSection(h, 91, 105);
          h.state = 5;
          break;
        }
        // The factor is 1/15, so at speed 1 the flight fraction reaches 1 at frame 15. The play
        // rate uses the same speed, keeping movement and animation in step.
        const float f = float(h.frame) * h.speed * 0.06666667f;
        switch (h.path) {
          case 0:
            h.pos[1] = h.start[1] + Trunc((h.target[1] - h.start[1]) * f);
            // The height drives a sideways parabola with x = 200 at y = 100 and 280 at y = 0 or
            // 200; the target's x is not used.
            h.pos[0] = (h.pos[1] - 100.0f) * (h.pos[1] - 100.0f) * 0.008f + 200.0f;
            break;
          case 1:
            h.pos[0] = h.start[0] + Trunc((h.target[0] - h.start[0]) * f);
            // Closes a share of the remaining gap each step, 33.5% at speed 1: a gap of 100
            // becomes 66.5, then about 44.
            h.pos[1] += (h.target[1] - h.pos[1]) * h.speed * 0.335f;
            break;
          case 2:
            h.pos[0] = h.start[0] + Trunc((h.target[0] - h.start[0]) * f);
            h.pos[1] = h.start[1] + Trunc((h.target[1] - h.start[1]) * f);
            break;
          case 3:
            h.pos[0] += (h.target[0] - h.pos[0]) * h.speed * 0.335f;
            h.pos[1] = h.start[1] + Trunc((h.target[1] - h.start[1]) * f);
            break;
          default:
            break;
        }
        const D3DXMATRIX m = At(h.pos[0], h.pos[1]);
        sprani_set_matrix(h.anim, &m);
        h.frame += 1;
        break;
      }
      case 4:
        StartSection(h, 91, 105);
        h.state = 5;
        break;
      case 5:
        if (sprani_get_end_flag(h.anim) == 3) {
          sprani_delete_list(h.anim);
          h.active = 0;
          h.anim = -1;
          heart_fly_live_num -= 1;
          last_find_work_index = i;
        }
        break;
      default:
        break;
    }
  }
}
