// The heart mode's links between cars and hearts carried by cars: in one quest two cars driving
// close together are linked by a band with a heart between them, which the player cuts; in another
// every car carries two hearts. The tables, their upkeep once a frame, the drawing of the links
// and what the quests read of them.
//
//  1. state
//  2. links
//  3. hearts
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "car/car.h"
#include "core/event.h"
#include "core/prj_math.h"
#include "race/race.h"
#include "render/draw_queue.h"
#include "render/dx_draw.h"
#include "render/dx_matrix.h"
#include "traffic/traffic.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int32_t kFirstOther = 10;
constexpr HeartCalcMode kQuestLinks = 9, kQuestCarHearts = 11;
constexpr float kLinkReach = 80.0f;    // the farthest two linked cars may be apart
constexpr float kChainReach = 250.0f;  // the farthest ahead of the player a link forms
constexpr float kLevelStep = 0.1f;     // the link level's largest change a frame
constexpr uint8_t kAi2LinkA = 1u << 7;     // car A of a link
constexpr uint8_t kAi3Disconnected = 1u << 0;  // its link was cut: never linked again
constexpr uint8_t kAi3Hearts = 1u << 1;        // carries hearts
constexpr uint32_t kBandModel = 0x0057002Cu, kHeartModel = 0x00570027u;

// The kind level by the body layouts of car A (row) and car B (column): 0 bus, 1 truck with
// trailer, 2 short trailer truck, 3 every other car.
constexpr uint8_t kKindLevel[4][4] = {{4, 5, 3, 2}, {5, 6, 4, 3}, {3, 4, 2, 1}, {2, 3, 1, 0}};

tagConnectBetweenCars connection_tbl[kConnectRecords];
tagAttachHeart attach_heart_table[kAttachHeartRecords];
int32_t attach_heart_last = 0;  // where the last free record was found
int32_t attach_heart_used = 0;
int16_t hart_rot_a = 0;
float hart_rot_f = 0.0f;

bool Running(int32_t ev) { return ev >= EV_CAR01 && ev <= EV_CAR24 && CheckEventOpen(ev) == 2; }
tagEVWORK_CAR* Car(int32_t ev) { return &evwork_car[ev - EV_CAR01]; }
float Rad(int32_t a) { return float(int16_t(a)) * kPi / 32768.0f; }

_D3DVECTOR3 Raised(const tagEVWORK_CAR* car) { return {car->pos[0], car->pos[1] + 1.0f, car->pos[2]}; }

bool InStretch(const tagEVWORK_CAR* car) {
  const int32_t len = car->place.cslen;
  return len >= GetNowHeartCalcModeStartLen() && len <= GetNowHeartCalcModeEndLen();
}

uint8_t KindLevel(const tagEVWORK_CAR* a, const tagEVWORK_CAR* b) {
  if (a->info_b > 3 || b->info_b > 3) return 0;
  return kKindLevel[a->info_b][b->info_b];
}

// Positions, angles, distance and the distance and position levels of a record from its cars.
void Measure(tagConnectBetweenCars* r, const tagEVWORK_CAR* a, const tagEVWORK_CAR* b) {
  r->pos_a = Raised(a);
  r->pos_b = Raised(b);
  const _D3DVECTOR3 d{r->pos_a.x - r->pos_b.x, r->pos_a.y - r->pos_b.y, r->pos_a.z - r->pos_b.z};
  VectorToAngleYXZ(&r->angle, &d);
  r->dist = GetCarDist(r->car_a, r->car_b);
  r->dist_level = uint8_t(GetCbcDistLevel(r->dist));
  r->position_level = uint8_t(GetCbcPositionLevel(Car(EV_CAR01), &r->angle));
}

float Target(const tagConnectBetweenCars& r) {
  return float(r.kind_level + r.dist_level + r.position_level) / 3.0f;
}

void Free(tagConnectBetweenCars* r) {
  if (Running(r->car_a)) Car(r->car_a)->othcar_ctrl.ai_flags2 &= uint8_t(~kAi2LinkA);
  r->car_a = r->car_b = kEventNone;
}

tagConnectBetweenCars* FreeRecord() {
  for (tagConnectBetweenCars& r : connection_tbl)
    if (r.car_a == kEventNone) return &r;
  return nullptr;
}

// Whether a record already links the two cars, either way round.
bool Linked(int32_t a, int32_t b) {
  for (const tagConnectBetweenCars& r : connection_tbl)
    if ((r.car_a == a && r.car_b == b) || (r.car_a == b && r.car_b == a)) return true;
  return false;
}

// The partner of car A: the nearest running car of events 10 to 32 within the link's reach and
// the quest's stretch that was never cut loose; null when there is none. A pair is linked once:
// car B of a link, walked to next, does not take its own car A as partner (a second band over the
// same pair would be cut, and scored, twice).
tagEVWORK_CAR* Partner(const tagEVWORK_CAR* a) {
  tagEVWORK_CAR* best = nullptr;
  float best_d = 0.0f;
  for (int32_t ev = kFirstOther; ev <= EV_CAR24; ++ev) {
    if (ev == a->event_id || !Running(ev) || Linked(a->event_id, ev)) continue;
    tagEVWORK_CAR* b = Car(ev);
    const float d = GetCarDist(a->event_id, ev);
    if (d > kLinkReach || !InStretch(b) || (b->othcar_ctrl.ai_flags3 & kAi3Disconnected)) continue;
    if (!best || d < best_d) {
      best = b;
      best_d = d;
    }
  }
  return best;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Links
// ---------------------------------------------------------------------------------------------

void InitConnectBetweenCars() {
  std::memset(connection_tbl, 0, sizeof connection_tbl);
  for (tagConnectBetweenCars& r : connection_tbl) r.car_a = r.car_b = kEventNone;
  hart_rot_a = 0;
  hart_rot_f = 0.0f;
}

tagConnectBetweenCars* GetCbcTableAdr() { return connection_tbl; }

int32_t GetCbcDistLevel(float d) {
  static const float kEdge[6] = {4.0f, 6.4f, 8.8f, 11.2f, 13.6f, 16.0f};
  for (int i = 0; i < 6; ++i)
    if (d <= kEdge[i]) return 6 - i;
  return 0;
}

int32_t GetCbcPositionLevel(tagEVWORK_CAR* player, _D3DVECTOR3* angle) {
  // The sines of 7.5, 15, 22.5, 30, 37.5 and 45 degrees.
  static const float kEdge[6] = {0.13052619f, 0.25881904f, 0.38268343f, 0.5f, 0.6087614f, 0.70710677f};
  const float s = std::sin(std::fabs(UnityRadian(Rad(player->travel_yaw) - angle->y)));
  for (int i = 0; i < 6; ++i)
    if (s <= kEdge[i]) return 6 - i;
  return 0;
}

void ConnectBetweenCars() {
  const bool quest = GetNowHeartCalcMode() == kQuestLinks;
  // 1.
  for (tagConnectBetweenCars& r : connection_tbl) {
    if (r.car_a == kEventNone) continue;
    if (quest && Running(r.car_a) && Running(r.car_b) && GetCarDist(r.car_a, r.car_b) <= kLinkReach) {
      Measure(&r, Car(r.car_a), Car(r.car_b));
      const float target = Target(r);
      if (r.level < target) {
        r.level = std::fmin(r.level + kLevelStep, target);
      } else {
        r.level = std::fmax(r.level - kLevelStep, target);
      }
    } else {
      Free(&r);
    }
  }
  // 2.
  if (quest) {
    const tagEVWORK_CAR* pl = Car(EV_CAR01);
    int32_t steps = 0;
    for (tagEVWORK_CAR* a = pl->lead_car; a && steps < kOthcarCars; a = a->lead_car, ++steps) {
      tagConnectBetweenCars* r = FreeRecord();
      if (!r) break;
      if (a->event_id < kFirstOther || a->event_id > EV_CAR24) continue;
      if (!(GetCarDist(EV_CAR01, a->event_id) < kChainReach)) break;
      if (!InStretch(a) || (a->othcar_ctrl.ai_flags2 & kAi2LinkA) || (a->othcar_ctrl.ai_flags3 & kAi3Disconnected))
        continue;
      tagEVWORK_CAR* b = Partner(a);
      if (!b) continue;
      a->othcar_ctrl.ai_flags2 |= kAi2LinkA;
      r->car_a = a->event_id;
      r->car_b = b->event_id;
      r->kind_level = KindLevel(a, b);
      Measure(r, a, b);
      r->level = Target(*r);
    }
  }
  // 3.
  hart_rot_a = int16_t(hart_rot_a + 546);
  hart_rot_f = UnityRadian(hart_rot_f + float(hart_rot_a) * kPi / 32768.0f * 0.33333f);
}

void DisonnectBetweenCars(unsigned char n) {
  if (n >= kConnectRecords) return;
  tagConnectBetweenCars& r = connection_tbl[n];
  for (int32_t ev : {r.car_a, r.car_b}) {
    if (!Running(ev)) continue;
    tagEVWORK_CAR* car = Car(ev);
    car->othcar_ctrl.ai_flags2 &= uint8_t(~kAi2LinkA);
    car->othcar_ctrl.ai_flags3 |= kAi3Disconnected;
  }
  r.car_a = r.car_b = kEventNone;
}

void DispConnectBetweenCars() {
  if (GetNowHeartCalcMode() != kQuestLinks) return;
  PushDetailCulling();
  SetDetailCulling(9);
  for (const tagConnectBetweenCars& r : connection_tbl) {
    if (r.car_a == kEventNone || r.car_b == kEventNone) continue;
    // The band from A to B.
    mxPushUnitMatrix();
    mxTranslate(r.pos_a.x, r.pos_a.y, r.pos_a.z);
    mxRotateY(r.angle.y);
    mxRotateX(r.angle.x);
    mxScale(1.0f, 2.0f, r.dist);
    DrawObject_Internal(kBandModel, 0, nullptr, nullptr, -1, 0);
    mxPopMatrix();
    // The heart midway, growing with the link level.
    const float scale = (1.0f + r.level) * 0.25f;
    mxPushUnitMatrix();
    mxTranslate((r.pos_a.x + r.pos_b.x) * 0.5f, (r.pos_a.y + r.pos_b.y) * 0.5f + 1.5f, (r.pos_a.z + r.pos_b.z) * 0.5f);
    mxRotateY(hart_rot_f);
    mxScale(scale, scale, scale);
    DrawObject_Internal(kHeartModel, 0, nullptr, nullptr, -1, 0);
    mxPopMatrix();
  }
  PopDetailCulling();
}

// ---------------------------------------------------------------------------------------------
// 3. Hearts
// ---------------------------------------------------------------------------------------------

void InitAttachHeart() {
  std::memset(attach_heart_table, 0, sizeof attach_heart_table);
  for (tagAttachHeart& h : attach_heart_table) h.event = kEventNone;
  attach_heart_last = 0;
  attach_heart_used = 0;
}

tagAttachHeart* GetQuestAttachHeartTbl() { return attach_heart_table; }

tagAttachHeart* get_attach_heart_work() {
  if (attach_heart_used >= kAttachHeartRecords) return nullptr;
  for (int32_t i = 1; i <= kAttachHeartRecords; ++i) {
    const int32_t n = (attach_heart_last + i) % kAttachHeartRecords;
    if (attach_heart_table[n].event != kEventNone) continue;
    attach_heart_last = n;
    ++attach_heart_used;
    return &attach_heart_table[n];
  }
  return nullptr;
}

void AttachHeart() {
  if (GetNowHeartCalcMode() != kQuestCarHearts) return;
  // 1.
  for (int32_t ev = kFirstOther; ev <= EV_CAR24; ++ev) {
    if (!Running(ev)) continue;
    tagEVWORK_CAR* car = Car(ev);
    if (car->othcar_ctrl.ai_flags3 & kAi3Hearts) continue;
    tagAttachHeart* h = get_attach_heart_work();
    if (!h) break;
    h->event = ev;
    h->local[0] = {2.6f, 1.0f, 0.0f};
    h->local[1] = {-2.6f, 1.0f, 0.0f};
    h->present[0] = h->present[1] = 1;
    h->frames = 0;
    car->othcar_ctrl.ai_flags3 |= kAi3Hearts;
  }
  // 2.
  for (tagAttachHeart& h : attach_heart_table) {
    if (h.event == kEventNone) continue;
    if (!Running(h.event) || (!h.present[0] && !h.present[1])) {
      h.event = kEventNone;
      if (attach_heart_used > 0) --attach_heart_used;
      continue;
    }
    mxPushLoadMatrix(&Car(h.event)->disp_matrix);
    for (int k = 0; k < 2; ++k)
      if (h.present[k]) mxCalcPoint(&h.world[k], &h.local[k]);
    mxPopMatrix();
    ++h.frames;
  }
}
