// The versus rank panel and the heroine: the standings rows (car icon, rank number, the driver's
// face and speech text, the player's marker), the exclamations over crashing rivals, and the
// heroine's panel, voice and in-car cheer, all driven by the fight states of
// race/navi_pub_fight.cpp.
//
//   1. what each fight state shows
//   2. the module state
//   3. DispRank
//   4. DispGirl
#include <cmath>
#include <cstdint>
#include <cstring>

#include "car/car.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "link/link.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/dx_matrix.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"

namespace {

// Turns each car's fight state into a row of the rank panel, and the player's own state into the
// heroine's picture, voice and in-car cheer. The state indexes the tables; an entry other than its
// table's none value stores a kind and starts a countdown, and later calls go on drawing from the
// stored values after the state has moved on. Row values live in fight_param, while the heroine's
// values and the faces' wobble live in heroine, which ResetHeroineState sets up. Within a row
// Slide runs first, because the other steps add its offsets. The countdowns step once per call, so
// durations are counted in calls.
constexpr uint32_t Anim(uint32_t set, uint32_t n) { return (set << 16) | n; }

// ---------------------------------------------------------------------------------------------
// 1. Tables by fight state 0 to 35 (the "none" values: face 7, text 9, look 4, voice 0,
//    exclamation 6, icon action 3, in-car kind 2)
// ---------------------------------------------------------------------------------------------

constexpr int kStates = 36;
constexpr int32_t kNoFace = 7, kNoText = 9, kNoLook = 4, kNoExclaim = 6, kNoAction = 3, kNoInCar = 2;

// Faces 3 and 4 do not occur here: Face picks them itself once its timer has run out.
const int32_t face_tbl[kStates] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 5, 5, 5, 2, 2, 2, 7,
                                   6, 5, 5, 1, 1, 6, 6, 6, 1, 7, 7, 1, 1, 7, 7, 7, 7, 7};
const int32_t text_tbl[kStates] = {9, 0, 0, 1, 1, 1, 9, 9, 9, 9, 9, 2, 2, 2, 9, 9, 9, 3,
                                   4, 4, 5, 6, 9, 9, 9, 9, 9, 9, 9, 7, 8, 9, 9, 9, 9, 9};
// Heroine type 1's columns (every node uses type 1).
const int32_t look_tbl[kStates] = {4, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 1, 1, 1, 0,
                                   0, 0, 0, 1, 4, 0, 0, 4, 4, 0, 4, 4, 4, 4, 4, 4, 4, 4};
// Text 0 belongs to state 1 and also fills the states without a line. DispGirl reads this table
// just for states with a look in look_tbl, so the filler is not shown.
const int32_t girl_text_tbl[kStates] = {0, 0,  1,  2,  3,  4,  5,  6,  7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                        17, 18, 19, 20, 0, 22, 21, 0, 0, 23, 0, 0, 0, 0, 0, 0, 0, 0};
// Voice 0 means silence. Picture and voice are independent: states 18 to 21 show the panel without
// a voice, state 32 speaks without the panel.
const uint32_t voice_tbl[kStates] = {
    0,       0x4003f, 0x40040, 0x40047, 0x40048, 0x40049, 0x4005b, 0x4005d, 0x4005c,
    0x4004b, 0x4004a, 0x4004d, 0x4004e, 0x4004f, 0x40063, 0x4005f, 0x40060, 0x40050,
    0,       0,       0,       0,       0,       0x40043, 0x40044, 0,       0,
    0x40046, 0,       0,       0,       0,       0x40067, 0,       0,       0};
const int32_t exclaim_tbl[kStates] = {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
                                      6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 0, 1, 2, 6, 6, 6, 6, 6};
const char* const exclaim_text[3] = {"Ooooops", "Whoaaaaaa!!", "Noooooooo!!"};
// Character counts of exclaim_text, used to place the start of the line; a changed text needs its
// count changed too.
const int32_t exclaim_width[3] = {7, 11, 11};
// 0 the slow spin, 1 the fast one.
const int32_t action_tbl[kStates] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                                     3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 1, 3, 3, 3, 3, 3};
// Degrees per call: 14.4 makes a full turn in 25 calls, 24 in 15.
const float spin_step[2] = {14.4f, 24.0f};
const int32_t incar_tbl[kStates] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                                    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 1};
const uint32_t incar_anim[2] = {Anim(43, 74), Anim(43, 73)};

// The heroine type of each link node.
const int32_t girl_auth_tbl[4] = {1, 1, 1, 1};

constexpr uint32_t kIconFlash = Anim(45, 90), kRankOwn = Anim(45, 105), kRankOther = Anim(45, 104);
constexpr uint32_t kFace = Anim(45, 102), kBubble = Anim(45, 103), kOwnMarker = Anim(44, 15);
constexpr uint32_t kHeroine = Anim(45, 97), kHeroineText = Anim(45, 100);
constexpr float kWobbleStep = 2.3f, kExclaimLift = 40.0f, kExclaimScale = 0.7f;
constexpr uint32_t kExclaimRed = 0xFFFF0000u;
constexpr float kPi = 3.14159265358979f;

float Rad(float deg) { return deg * kPi / 180.0f; }
// Adding 20 before the second remainder keeps a negative count within 0 to 19: -1 gives 19.
int32_t Mod20(int32_t t) { return ((t % 20) + 20) % 20; }
// Guards the table lookups. Callers replace a state outside the tables with 0, which starts
// nothing in any of them.
bool StateOk(int32_t s) { return s >= 0 && s < kStates; }
// These states hold face, text and panel for 6000 calls instead of 300, and in DispGirl they
// replace a panel that is already up.
bool LongState(int32_t s) { return s >= 18 && s <= 21; }

// ---------------------------------------------------------------------------------------------
// 2. Module state
// ---------------------------------------------------------------------------------------------

HeroineState heroine;

// An identity matrix with the offset in its fourth row, where Direct3D's row-vector convention
// keeps the translation.
D3DXMATRIX Translation(float x, float y) {
  D3DXMATRIX m;
  std::memset(&m, 0, sizeof m);
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  m._41 = x;
  m._42 = y;
  return m;
}

}  // namespace

// Indexed by car kind 0 to 9. The time-attack panel draws its ghosts' icons from the same table,
// so the order serves both.
const uint32_t car_icon[10] = {Anim(44, 212), Anim(44, 209), Anim(44, 213), Anim(44, 214), Anim(44, 208),
                               Anim(44, 210), Anim(44, 216), Anim(44, 207), Anim(44, 211), Anim(44, 215)};

const int32_t* GetGirlAuthTable() { return girl_auth_tbl; }

// Clearing alone is not enough. An idle timer is below 0, so a zero would still count as running
// and turn down a state on the first call; a zero wobble step would leave the faces still; and
// panel_pos 200 is the slid-out end from which the panel comes in.
void ResetHeroineState() {
  std::memset(&heroine, 0, sizeof heroine);
  heroine.panel_timer = -1;
  heroine.panel_pos = 200.0f;
  heroine.look = kNoLook;
  heroine.voice_timer = -1;
  heroine.incar_timer = -1;
  heroine.incar_kind = kNoInCar;
  for (float& s : heroine.wobble_step) s = kWobbleStep;
}

const HeroineState& GetHeroineStateForTest() { return heroine; }

// ---------------------------------------------------------------------------------------------
// 3. DispRank
// ---------------------------------------------------------------------------------------------

namespace {

// Moves a row along an arc from its neighbour's place to its own. With slide_angle at -45 and
// direction 0, slide_y is 60, one row below; at 0 it is 30 with a sideways bulge of about 38; at
// 45 both offsets are 0. Direction 1 mirrors this from the row above.
void Slide(FightParam& f, int32_t s) {
  if (s >= 23 && s <= 25) {
    f.slide_dir = 0;
    f.slide_timer = 300;
  } else if (s == 26) {
    f.slide_dir = 1;
    f.slide_timer = 300;
  }
  // The angle ends the slide, not the timer: at 3 degrees per call, -45 to 45 takes 31 calls.
  // Nothing here sets the angle back, so past 45 a fresh timer alone starts no new slide.
  if (f.slide_timer > 0 && f.slide_angle <= 45.0f) {
    --f.slide_timer;
    const float a = Rad(f.slide_angle), c = std::cos(Rad(45.0f)), n = std::sin(Rad(45.0f));
    const float bulge = (std::cos(a) - c) * 130.0f;
    const float g = (n + std::sin(a)) * 60.0f / (2.0f * n);
    f.slide_angle += 3.0f;
    if (f.slide_dir == 0) {
      f.slide_y = 60.0f - g;
      f.slide_x = bulge;
    } else {
      f.slide_y = g - 60.0f;
      f.slide_x = -bulge;
    }
  } else {
    f.slide_x = f.slide_y = 0.0f;
  }
}

// The icon's frame by colour: colours above 4 show frame 3, kinds 0 and 7 in colour 8 frame 7.
int32_t IconFrame(int32_t kind, int32_t colour) {
  // This case must come before the general rule, which would give colour 8 frame 3.
  if ((kind == 0 || kind == 7) && colour == 8) return 7;
  // Colours 1 to 4 give frames 0 to 3. Colour 0 would give -1, which Icon's drawn test keeps out.
  return colour > 4 ? 3 : colour - 1;
}

void Icon(FightParam& f, const tagEVWORK_CAR* car, int32_t s, float y0) {
  // A state that lasts sets the timer again on each call, so the effect runs on for 300 calls
  // counted from the state's last one.
  if (action_tbl[s] != kNoAction) {
    f.icon_action = action_tbl[s];
    f.icon_timer = 300;
  }
  const int32_t kind = car->kind, colour = car->colour;
  // A kind without an icon, or colour 0 (no colour), draws none.
  const bool drawn = kind >= 0 && kind <= 9 && colour != 0;
  const D3DXMATRIX m = Translation(560.0f + f.slide_x, y0 + 60.0f + f.slide_y);
  if (f.icon_timer > 0) {
    --f.icon_timer;
    if (drawn) put_sprani_frame_scale_rot(car_icon[kind], 4, &m, IconFrame(kind, colour), 1.0f, Rad(f.icon_angle));
    // The test keeps icon_action inside spin_step's two entries. The angle is not reset
    // afterwards; the plain drawing below ignores it, and the next spin goes on from there.
    if (f.icon_action == 0 || f.icon_action == 1) f.icon_angle += spin_step[f.icon_action];
    // The timer counts down but the flash plays forwards: after the decrement 299 gives frame 0,
    // 298 frame 1, and every 20 calls it starts again. It shows even when the car has no icon.
    sprani_play_ae_auth(kIconFlash, 245.0f, y0 - 180.0f, 0, 19 - Mod20(f.icon_timer));
  } else if (drawn) {
    put_sprani_frame(car_icon[kind], 4, &m, IconFrame(kind, colour));
  }
}

// Returns the vertical wobble so that DispRank can bob the player's marker in step with the face.
// An event face stands still and returns 0.
float Face(FightParam& f, int32_t i, int32_t s, int32_t r, float y0) {
  if (face_tbl[s] != kNoFace) {
    f.face_kind = face_tbl[s];
    f.face_timer = LongState(s) ? 6000 : 300;
  }
  float wobble = 0.0f;
  if (f.face_timer <= 0) {
    f.face_kind = r == 0 ? 4 : 3;
    float& angle = heroine.wobble_angle[i];
    float& step = heroine.wobble_step[i];
    angle += step;
    // The step turns only once the angle has passed 90, and the next call undoes the overshoot:
    // from 0 the angle reaches 92 after 40 steps, then 89.7. The sine turns this into a swing of
    // up to 4 units either way.
    if (angle > 90.0f || angle < -90.0f) step = -step;
    wobble = 4.0f * std::sin(Rad(angle));
  } else {
    --f.face_timer;
  }
  sprani_play_ae_auth(kFace, f.slide_x + 230.0f, y0 - 195.0f + f.slide_y + wobble, 3, f.face_kind);
  return wobble;
}

void Text(FightParam& f, int32_t s, float y0) {
  if (text_tbl[s] != kNoText) {
    f.text_kind = text_tbl[s];
    f.text_timer = LongState(s) ? 6000 : 300;
  }
  // The bubble is drawn for timer values down to 2, so a single trigger of 300 shows it for 299
  // calls.
  if (f.text_timer >= 2) sprani_play_ae_auth(kBubble, f.slide_x + 138.0f, y0 - 195.0f + f.slide_y, 5, f.text_kind);
  if (f.text_timer > 0) --f.text_timer;
}

// The view matrix is pushed for this projection alone; the pop has to match it, or later users of
// the matrix stack would find the camera's view there.
void ScreenPoint(const tagEVWORK_CAR* car, _D3DVECTOR3* out) {
  const _D3DVECTOR3 p = {car->pos[0], car->pos[1], car->pos[2]};
  mxPushLoadMatrix(&evwork_camera.view);
  Calc3D2D(evwork_camera.proj_scale, &p, out);
  mxPopMatrix();
}

void Exclamations(FightParam& f, const tagEVWORK_CAR* car, int32_t s) {
  // While the state lasts and the car is in sight, each call fills one more free entry, so
  // repeated copies pile up along the car's path on the screen.
  if (exclaim_tbl[s] != kNoExclaim && DispMarkerCheck(&evwork_camera, car)) {
    for (FightExclamation& e : f.exclaim) {
      if (e.timer > 0) continue;
      _D3DVECTOR3 sp{};
      ScreenPoint(car, &sp);
      // The point is taken once, 40 units above the car, and the text stays there for its 100
      // calls instead of following the car. The values are listed in the struct's field order.
      e = {int32_t(sp.x), int32_t(sp.y + kExclaimLift), kExclaimRed, 100, kExclaimScale, exclaim_tbl[s]};
      break;
    }  // all 16 live: this one is dropped
  }
  for (FightExclamation& e : f.exclaim) {
    if (e.timer > 0 && e.kind >= 0 && e.kind < 3) {
      const char* text = exclaim_text[e.kind];
      // The start moves left by 10 scaled units per character: for the 7 letters of kind 0 at
      // scale 0.7 and x 0, that is 320 - 49 = 271. The letters then advance by 14 * 0.7 = 9.8
      // each.
      const float x = float(e.x) - e.scale * 20.0f * float(exclaim_width[e.kind]) / 2.0f + 320.0f;
      const float y = 240.0f - float(e.y);
      sprSetPrintFont(3);
      sprSetFontScale(e.scale, e.scale);
      sprSetFontColor(e.colour);
      sprSetFontAttr(0x8000);
      sprSetFontPriority(13);
      for (int32_t k = 0; text[k]; ++k) {
        sprLocateP(int(x + float(k) * 14.0f * e.scale), int(y));
        sprPutChar(text[k]);
      }
      // Puts the font attribute back to 0 so that text printed later does not inherit it.
      sprSetFontAttr(0);
    }
    // Counts down outside the drawing test, so an entry with a kind that has no text still expires
    // and frees its place.
    if (e.timer > 0) --e.timer;
  }
}

}  // namespace

void DispRank(tagEVWORK_CAR* player) {
  if (!player || !FightRuns()) return;
  // Bit i stands for fight car i; cars without their bit get no row, and their timers stand still.
  const uint32_t mask = FightPresentMask(player);
  for (int32_t i = 0; i < kFightCars; ++i) {
    if (!(mask & (1u << i))) continue;
    const tagEVWORK_CAR* car = FightCar(i, player);
    if (!car) continue;
    FightParam& f = fight_param[i];
    const int32_t r = FightRankOf(car);
    // A rank from another cabinet outside the four rows leaves the row undrawn this frame.
    if (r < 0 || r > 3) continue;
    const int32_t s = StateOk(f.state) ? f.state : 0;
    // Rows are 60 units apart and chosen by rank, while fight_param and the wobble are indexed by
    // car, so a car keeps its running effects when its rank changes.
    const float y0 = 60.0f * float(r);
    Slide(f, s);
    Icon(f, car, s, y0);
    sprani_play_ae_auth(i == 0 ? kRankOwn : kRankOther, f.slide_x + 230.0f, y0 - 195.0f + f.slide_y, 5, r);
    const float wobble = Face(f, i, s, r, y0);
    if (i == 0) sprani_play_ae_auth(kOwnMarker, f.slide_x + 590.0f, y0 + 20.0f + f.slide_y + wobble, 4, 0);
    Text(f, s, y0);
    if (i != 0) Exclamations(f, car, s);
  }
}

// ---------------------------------------------------------------------------------------------
// 4. DispGirl
// ---------------------------------------------------------------------------------------------

void DispGirl(tagEVWORK_CAR* player) {
  // Follows fight_param[0] alone. Panel, voice and in-car cheer each have their own timer and take
  // a new state only when that timer is below 0; a state that comes and goes in between is
  // dropped, not queued.
  if (!player || !FightRuns()) return;
  const int32_t s = StateOk(fight_param[0].state) ? fight_param[0].state : 0;
  // Every node's heroine is of type 1, whose columns the tables hold.
  if (look_tbl[s] != kNoLook && (heroine.panel_timer < 0 || LongState(s))) {
    heroine.panel_timer = LongState(s) ? 6000 : 300;
    heroine.look = look_tbl[s];
    heroine.text = girl_text_tbl[s];
  }
  if (heroine.panel_timer >= 0) --heroine.panel_timer;
  if (heroine.panel_timer > 0) {
    // The panel slides in by 4 per call, from 200 to 0 in 50 calls, and stays until the timer
    // drops below 150. It then slides back out, reaching 200 at about timer 100. A timer of 6000
    // lengthens the stay in between.
    if (heroine.panel_timer >= 150) {
      heroine.panel_pos = heroine.panel_pos - 4.0f <= 0.0f ? 0.0f : heroine.panel_pos - 4.0f;
    } else {
      heroine.panel_pos = heroine.panel_pos + 4.0f >= 200.0f ? 200.0f : heroine.panel_pos + 4.0f;
    }
    sprani_play_ae_auth(kHeroine, 1.5f * heroine.panel_pos, 0.0f, 4, heroine.look);
    sprani_play_ae_auth(kHeroineText, 1.5f * heroine.panel_pos, 0.0f, 4, heroine.text);
  }
  if (GetSelSoundBalance() == 1) {
    if (voice_tbl[s] != 0 && (heroine.voice_timer < 0 || LongState(s))) {
      heroine.voice_timer = 300;
      heroine.voice = voice_tbl[s];
    }
    if (heroine.voice_timer >= 0) --heroine.voice_timer;
    // Arming sets 300 and the decrement above makes it 299 in the same call, so the voice is
    // queued once per arming.
    if (heroine.voice_timer == 299) SetSndQueue(heroine.voice);
  }
  if (incar_tbl[s] != kNoInCar && heroine.incar_timer < 0) {
    heroine.incar_timer = 300;
    heroine.incar_kind = incar_tbl[s];
  }
  if (heroine.incar_timer >= 0) --heroine.incar_timer;
  // The view is tested only in the call that armed the timer: changing to eye mode 2 later does
  // not bring up the cheer, and the timer runs out all the same.
  if (heroine.incar_timer == 299 && GetEyePosMode() == 2 && heroine.incar_kind >= 0 && heroine.incar_kind < 2) {
    const long l = sprani_add_list(incar_anim[heroine.incar_kind], 0, SPRANI_ONCE_FREE);
    const D3DXMATRIX m = Translation(60.0f, 50.0f);
    sprani_set_matrix(l, &m);
  }
}
