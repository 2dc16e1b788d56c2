// The route map after a game: a small car drives over the map of the stage pyramid along the forks
// the player took and stops where the run ended (the ROUTE task, event 393), in a five-level and a
// fifteen-level form. The referee tells where the run stopped (set_route_data); the ROUTEMAP mode
// waits for is_end_route_event.
#include <algorithm>
#include <cstdint>

#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "render/dx_matrix.h"
#include "course/course.h"
#include "race/race.h"
#include "sprite/sprani.h"

namespace {

constexpr int kRoutePoints = 30;
// Map points, x then y (design screen, y up), numbered from 1 in link_array.
const float route_list[kRoutePoints][2] = {
    {-221, -13}, {-122, 27},   {-143.5f, -13}, {-163, -53}, {-21, 67},  {-44, 27},   {-63, -13}, {-84, -53},
    {-103, -93}, {80, 107},    {57, 67},       {38, 27},    {15, -13},  {-3, -53},   {-25, -93}, {-43, -133},
    {178, 147},  {158, 107},   {138, 67},      {116, 27},   {97, -13},  {76, -53},   {57, -93},  {35, -133},
    {16, -173},  {254, 147},   {214, 67},      {173, -13},  {133, -93}, {93, -173},
};

constexpr int kPlaces = 15;
// Per stage place: the map points where the road into it starts and ends, the place after fork 0
// and after fork 1 (-1 on the last level).
const int32_t link_array[kPlaces][4] = {
    {1, 3, 1, 2},     {2, 6, 3, 4},     {4, 8, 4, 5},     {5, 11, 6, 7},    {7, 13, 7, 8},
    {9, 15, 8, 9},    {10, 18, 10, 11}, {12, 20, 11, 12}, {14, 22, 12, 13}, {16, 24, 13, 14},
    {17, 26, -1, -1}, {19, 27, -1, -1}, {21, 28, -1, -1}, {23, 29, -1, -1}, {25, 30, -1, -1},
};

const uint32_t sprani_plcar[10] = {0x340018, 0x340015, 0x340011, 0x340013, 0x340014,
                                   0x340016, 0x340019, 0x340012, 0x340017, 0x340010};
const uint8_t default_car_color[10] = {1, 2, 1, 1, 3, 1, 1, 1, 1, 1};
const uint32_t car_kind[10] = {0x34000A, 0x340007, 0x340003, 0x340005, 0x340006,
                               0x340008, 0x34000B, 0x340004, 0x340009, 0x340002};

constexpr float kAbsent = -10000.0f;
constexpr int kSegmentFrames = 40;
constexpr uint32_t kMarker = 0x34001C;
constexpr uint32_t kStageMarker = 0x34001D;
constexpr uint32_t kFrameAnim = 0x34001E;

int32_t course_type = -1;
int32_t stop_stage = -1;
float car_stop_rate = -1.0f;
int32_t end_flag = 0;
RouteCar car_obj;
long route15_car_idx = -1;

bool Absent(int i) { return i < 0 || i >= kRouteCarPoints || car_obj.point[i][0] < -9000.0f; }

void SetPoint(int i, const float* p) {
  car_obj.point[i][0] = p[0];
  car_obj.point[i][1] = p[1];
}

// The map point numbered n (from 1); false when n is not a map point.
bool MapPoint(int32_t n, float out[2]) {
  if (n < 1 || n > kRoutePoints) return false;
  out[0] = route_list[n - 1][0];
  out[1] = route_list[n - 1][1];
  return true;
}

void PlaceList(long l, float x, float y) {
  D3DXMATRIX m;
  mxGetUnitMatrix(&m);
  m._41 = x;
  m._42 = y;
  sprani_set_matrix(l, &m);
}

void PlaceCar(float x, float y) {
  car_obj.x = x;
  car_obj.y = y;
  PlaceList(car_obj.car_list, x, -y);
}

void CarLoop(long start, long end, float rate) {
  sprani_delete_list(car_obj.car_list);
  car_obj.car_list = sprani_add_list_LOOP(car_obj.car_anim, 4, start, end);
  sprani_set_play_rate(car_obj.car_list, rate);
  car_obj.loop_start = int32_t(start);
  car_obj.loop_end = int32_t(end);
  car_obj.loop_rate = rate;
}

void Hold() {
  end_flag = 1;
  sprani_set_play_type(car_obj.car_list, SPRANI_HOLD);
  if (car_obj.marker_list != -1) sprani_set_play_type(car_obj.marker_list, SPRANI_HOLD);
}

uint32_t FiveLevelCar() {
  const int32_t kind = GetSelCarKind();
  if (kind < 0 || kind > 9 || GetSelCarColor() == 0) return 0x340018;
  // Four identical blocks of ten, one per colour.
  return sprani_plcar[(kind + 10 * (default_car_color[kind] - 1)) % 10];
}

}  // namespace

const RouteCar& GetRouteCar() { return car_obj; }

void set_route_data(int32_t type, int32_t stage, float rate) {
  course_type = type;
  stop_stage = stage;
  car_stop_rate = rate;
}

int32_t is_end_route_event() { return end_flag; }

void GetRouteStopData(int32_t* type, int32_t* stage, float* rate) {
  *type = course_type;
  *stage = stop_stage;
  *rate = car_stop_rate;
}

void Route_Init(void*) {
  car_obj = RouteCar{};
  car_obj.car_anim = FiveLevelCar();
  end_flag = 0;
  for (int i = 0; i < kRouteCarPoints; ++i) {
    car_obj.point[i][0] = car_obj.point[i][1] = kAbsent;
    car_obj.turn[i] = 0;
  }
  SetPoint(0, route_list[0]);
  SetPoint(1, route_list[0]);
  SetPoint(2, route_list[2]);
  car_obj.segment = 0;
  car_obj.frame = 0;
  car_obj.frames = kSegmentFrames;
  car_obj.marker_list = -1;
  int32_t place = 0;
  for (int32_t level = 0; level < 4; ++level) {
    const int32_t fork = GetBranchRecord(level);
    if (fork != 0 && fork != 1) {
      car_obj.turn[2 * level + 1] = -1;
      break;
    }
    const int32_t next = link_array[place][2 + fork];
    float start[2], end[2];
    if (next < 0 || next >= kPlaces || !MapPoint(link_array[next][0], start) || !MapPoint(link_array[next][1], end)) {
      car_obj.turn[2 * level + 1] = -1;
      break;
    }
    car_obj.turn[2 * level + 1] = fork == 1 ? 2 : 1;
    place = next;
    SetPoint(2 * level + 3, start);
    SetPoint(2 * level + 4, end);
  }
  const game_ver_t ver = GetGameVer();
  const bool first = ver == 0 || ver == 3;
  sprani_add_list(first ? 0x34000F : 0x34000E, 1, SPRANI_LOOP);
  sprani_add_list(first ? 0x34001B : 0x34001A, 5, SPRANI_LOOP);
  sprani_add_list(kFrameAnim, 6, SPRANI_ONCE);
  car_obj.car_list = -1;
  CarLoop(91, 150, 1.0f);
  PlaceCar(car_obj.point[0][0], car_obj.point[0][1]);
}

void Route_Ctrl(void*) {
  if (end_flag) return;
  RouteCar& c = car_obj;
  const int s = c.segment;
  const int n = c.frames;
  if (s < 0 || s + 1 >= kRouteCarPoints) {
    Hold();
    return;
  }
  // 1. The path ends here: the car stops at the end of the road it drove last.
  if (Absent(s + 2)) {
    if (s + 2 < kRouteCarPoints) SetPoint(s + 2, c.point[s + 1]);
    end_flag = 1;
    if (c.marker_list != -1) sprani_set_play_type(c.marker_list, SPRANI_HOLD);
  }
  // 2. Where the run stopped.
  if (stop_stage != -1) {
    const int e = 2 * stop_stage + (course_type != 0 ? 1 : 0);
    if ((s == e && float(c.frame) / float(n) >= car_stop_rate) || s > e) {
      Hold();
      return;
    }
  }
  // 3. Turning towards the next road, 14 frames before the segment's end.
  if (n == c.frame + 14 && !Absent(s + 3) && !end_flag) {
    const int32_t ahead = s + 1 < kRouteCarPoints ? c.turn[s + 1] : -1;
    const int32_t behind = c.turn[s];
    if (ahead == 0) {
      if (behind == 2) CarLoop(151, 165, -1.0f);
      else CarLoop(61, 75, 1.0f);
    } else if (ahead == 1) {
      CarLoop(61, 75, -1.0f);
    } else if (ahead == 2) {
      CarLoop(151, 165, 1.0f);
    } else {
      CarLoop(0, 0, 0.0f);
    }
  }
  // 4. Along the segment.
  const int b = std::min(s + 2, kRouteCarPoints - 1);
  const float t = float(c.frame) / float(n);
  PlaceCar(c.point[s + 1][0] + (c.point[b][0] - c.point[s + 1][0]) * t,
           c.point[s + 1][1] + (c.point[b][1] - c.point[s + 1][1]) * t);
  // 5. A marker where a road begins.
  if (c.frame == 0 && s <= 8) {
    const long a = c.turn[s] == 1 ? 80 : c.turn[s] == 2 ? 120 : 40;
    c.marker_list = sprani_add_list_section(kMarker, 2, SPRANI_ONCE, a - 39, a);
    PlaceList(c.marker_list, c.x, -c.y);
    if (s % 2 == 0 && s > 0) PlaceList(sprani_add_list(kStageMarker, 3, SPRANI_ONCE), c.x, -c.y);
  }
  // 6. The next frame; at the segment's end, the next segment.
  ++c.frame;
  if (c.frame == n - 1) {
    const int next = s + 1;
    const int32_t code = c.turn[next];
    if (code == 0 || code == 1 || code == 2) {
      c.segment = next;
      if (code == 0) CarLoop(91, 149, 1.0f);
      else if (code == 1) CarLoop(1, 60, 1.0f);
      else CarLoop(181, 240, 1.0f);
      c.frame = 0;
      PlaceCar(c.point[next + 1][0], c.point[next + 1][1]);
    } else {
      c.segment = next;  // the car waits; the path's end stops it in the next frame
    }
  }
}

void Route_Disp(void*) {}

void Route_Dest(void*) {
  sprani_delete_all();
  stop_stage = -1;
  end_flag = 0;
  course_type = -1;
  car_stop_rate = -1.0f;
}

int32_t Route15LastFrame() {
  if (GetStageClearFlag()) return 510;
  const int32_t stop = stop_stage;
  float b = 0.0f;
  for (int32_t level = 0; level < std::min(stop, 15); ++level) b += (level == 5 || level == 10) ? 60.0f : 30.0f;
  const bool long_road = stop == 4 || stop == 9;
  if (course_type != 0) {
    b += (long_road ? 46.0f : 23.0f) + (long_road ? 14.0f : 7.0f) * car_stop_rate;
  } else {
    b += car_stop_rate * (long_road ? 46.0f : stop == 14 ? 30.0f : 23.0f);
  }
  return std::max(0, int32_t(Float2Long(b)));
}

void Route15_Init(void*) {
  end_flag = 0;
  const bool v3 = GetGameVer() == 3;
  sprani_add_list(v3 ? 0x340001 : 0x340000, 1, SPRANI_LOOP);
  sprani_add_list(v3 ? 0x34000D : 0x34000C, 5, SPRANI_LOOP);
  sprani_add_list(kFrameAnim, 6, SPRANI_ONCE);
  const int32_t kind = GetSelCarKind();
  const uint32_t anim = car_kind[kind >= 0 && kind <= 9 ? kind : 0];
  route15_car_idx = sprani_add_list_section(anim, 4, SPRANI_ONCE, 0, Route15LastFrame());
  // Without its animation the car cannot run: the map ends at once rather than hold the mode.
  if (route15_car_idx < 0) end_flag = 1;
  car_obj = RouteCar{};
  car_obj.car_list = route15_car_idx;
  car_obj.car_anim = anim;
  car_obj.marker_list = -1;
}

void Route15_Ctrl(void*) {
  if (sprani_get_end_flag(route15_car_idx) == 3) end_flag = 1;
}

void Route15_Disp(void*) {}

void Route15_Dest(void*) {
  sprani_delete_all();
  end_flag = 0;
}
