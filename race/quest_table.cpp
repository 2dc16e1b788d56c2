// The heart mode's quest scripts, one per plain stage pair (0 to 14) and per special script (15 to
// 40), for course set 0 (quest_table) and the older course sets (quest_table_old).
//
// Each script is written as its quests, in order: kind [start-end; param1, param2] (the
// parameters left out when both are 0), each quest led by its marks: T n its quest traffic table,
// R n its ring-size row, V a,b its rival table and setting, S n the rivals' speed type. The rows
// are made from this listing once, at start-up, by one pattern (Expand):
//
//   - at A, 40 before the quest's start: the lines (-5 start, end); traffic off (-1) when the quest
//     brings its own cars (a T or V mark); the quest traffic (-14 T); the ring sizes (-11 16 R);
//     the announcement icon (-3) and voice (-6, with the line's side for line kinds);
//   - the quest traffic set going (-17) at A + 30;
//   - the quest row itself; traffic placed again (-2) at its end when it was kept away.
//
// The rival quest (V) is announced 45 before its start: traffic off, the rivals placed (-12) and
// their speed type (-19), then the lines, icon and voice; the rivals set going (-18) at A + 35.
// The star quest places its stars as objects (-10) and runs their behaviour in the background
// (-15) from A + 10; at its end the stage's traffic comes back, the background stops (-16) and
// the objects close (-13).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "race/race.h"

QuestCommand quest_table[kQuestScripts][kQuestRows];
QuestCommand quest_table_old[kQuestScripts][kQuestRows];

namespace {

const char* const kCvtListing[kQuestScripts] = {
    "T0 2 [90-400; 15, 21] 0 [535-570]",  // 0
    "15 [100-175; 10, 50] T2 2 [245-475; 8, 10] 0 [550-600]",  // 1
    "R1 16 [100-170; 11, 20] T9 2 [240-493; 10, 13] 0 [593-633]",  // 2
    "R1 16 [100-150; 11, 20] 15 [245-350; 10, 50] 0 [565-630]",  // 3
    "15 [130-195; 10, 50] T20 11 [260-455; 6, 8] 0 [535-590]",  // 4
    "T16 2 [100-315; 9, 12] 8 [400-465; 1, 0] 0 [575-610]",  // 5
    "T4 6 [100-320] 15 [410-460; 10, 50] 0 [554-594]",  // 6
    "15 [110-150; 10, 50] R4 16 [290-390; 11, 20] 0 [470-590]",  // 7
    "R1 16 [98-202; 11, 20] 15 [320-355; 10, 50] 0 [575-615]",  // 8
    "R10 16 [100-180; 11, 20] T1 6 [260-495] 0 [565-620]",  // 9
    "T11 2 [100-360; 9, 12] 8 [440-520; 1, 0] 0 [603-650]",  // 10
    "T24 2 [90-320; 8, 12] 15 [400-450; 10, 50] 0 [520-560]",  // 11
    "T5 2 [100-360; 9, 13] 15 [435-485; 10, 50] 0 [565-625]",  // 12
    "R1 16 [100-150; 11, 20] R1 16 [360-420; 11, 20] 0 [500-555]",  // 13
    "T17 2 [105-310; 10, 12] 8 [390-490; -1, 0] 0 [555-620]",  // 14
    "8 [90-190; 1, 0] 7 [275-330; 9, 20] T10 2 [410-620; 8, 11]",  // 15
    "T67 23 [120-480; 18, 23] 26 [550-600; -1, 0]",  // 16
    "T23 9 [100-350; 9, 11] 0 [420-500] 26 [575-600; -1, 0]",  // 17
    "8 [100-202; 1, 0] R14 16 [300-470; 11, 20] 15 [550-635; 10, 50]",  // 18
    "V0,100 S0 14 [100-600]",  // 19
    "7 [100-140; 9, 20] T22 9 [220-455; 8, 10] 8 [535-590; -1, 0]",  // 20
    "7 [100-145; 9, 20] 15 [245-290; 10, 50] 7 [470-590; 9, 20]",  // 21
    "V0,100 S0 14 [100-640]",  // 22
    "15 [100-150; 10, 50] 15 [245-350; 10, 50] 15 [550-640; 10, 50]",  // 23
    "T149 25 [140-590; 14, 17]",  // 24
    "V1,100 S1 14 [100-590]",  // 25
    "T18 6 [105-295] 15 [420-470; 10, 50] 8 [550-620; 1, 0]",  // 26
    "T12 6 [100-360] 15 [440-490; 10, 50] R1 16 [603-650; 11, 20]",  // 27
    "T6 6 [100-360] R2 16 [435-485; 11, 20] 8 [565-625; -1, -1]",  // 28
    "T28 6 [120-420] 26 [500-555; -1, 0]",  // 29
    "T25 6 [90-215] R3 16 [300-360; 11, 20] 15 [510-560; 10, 50]",  // 30
    "T19 9 [100-310; 7, 9] 26 [395-490; 1, 0] R1 16 [570-620; 11, 20]",  // 31
    "26 [120-200; -1, 0] T13 6 [285-510] 7 [600-650; 9, 20]",  // 32
    "R2 16 [100-210; 11, 20] T7 6 [295-480] 7 [565-625; 9, 20]",  // 33
    "7 [100-180; 9, 20] 7 [360-420; 9, 20] 27 [520-555; 9, 20]",  // 34
    "T26 11 [90-320; 6, 9] R3 16 [400-570; 11, 30]",  // 35
    "7 [200-255; 9, 20] R1 16 [370-475; 11, 20] 27 [595-625; 9, 20]",  // 36
    "R0 28 [120-200; 11, 20] T14 11 [280-530; 6, 10] 27 [610-645; 9, 20]",  // 37
    "T8 11 [100-350; 8, 11] 7 [425-490; 9, 20] 27 [575-620; 9, 20]",  // 38
    "20 [100-555; 40, 50]",  // 39
    "7 [90-150; 9, 20] 7 [300-360; 9, 20] 7 [470-535; 9, 20]",  // 40
};

const char* const kOldListing[kQuestScripts] = {
    "T0 2 [145-410; 12, 18] 0 [478-560]",  // 0
    "T1 2 [90-430; 15, 21] 0 [575-633]",  // 1
    "0 [105-150] 0 [265-315] T7 6 [395-600]",  // 2
    "T2 2 [85-430; 10, 16] 0 [477-547]",  // 3
    "0 [110-230] T3 6 [326-469] 0 [549-597]",  // 4
    "0 [124-215] T5 6 [326-490] 0 [580-630]",  // 5
    "0 [250-315] 0 [388-449] 0 [580-610]",  // 6
    "0 [160-277] 0 [380-432] 0 [518-595]",  // 7
    "0 [116-260] 0 [312-415] 0 [485-584]",  // 8
    "0 [175-246] 0 [328-363] 0 [490-593]",  // 9
    "T8 2 [85-285; 8, 11] 0 [400-478] 0 [570-611]",  // 10
    "T6 6 [85-282] 0 [342-430] 0 [543-625]",  // 11
    "T9 2 [85-280; 9, 13] 0 [374-495] 0 [560-608]",  // 12
    "T13 6 [85-237] 0 [348-410] 0 [492-567]",  // 13
    "T11 2 [100-295; 7, 10] 0 [380-435] 0 [502-617]",  // 14
    "8 [250-315; -1, 0] 0 [388-449] 8 [584-622; 1, 0]",  // 15
    "7 [181-227; 5, 20] 7 [297-348; 7, 20] 0 [485-582]",  // 16
    "8 [175-275; 1, 0] 0 [325-365] 8 [510-620; -1, 0]",  // 17
    "7 [180-232; 5, 20] 7 [493-543; 8, 20] 0 [590-640]",  // 18
    "8 [105-150; 1, 0] 8 [265-319; -1, 0] T7 6 [395-600]",  // 19
    "7 [146-198; 5, 20] 0 [432-507] 7 [612-664; 8, 20]",  // 20
    "7 [108-168; 5, 20] 8 [227-292; 1, 0] 7 [451-500; 8, 20]",  // 21
    "7 [115-169; 5, 20] T5 6 [326-490] 0 [600-645]",  // 22
    "7 [163-222; 5, 20] 0 [265-315] T7 6 [395-600]",  // 23
    "7 [103-159; 5, 20] T4 9 [268-530; 10, 13] 7 [612-664; 8, 20]",  // 24
    "7 [108-168; 5, 20] 7 [227-283; 7, 20] 7 [451-500; 8, 20]",  // 25
    "T8 2 [85-285; 8, 11] 7 [366-423; 5, 20] 0 [570-611]",  // 26
    "8 [124-241; 1, 0] 0 [350-440] 0 [589-621]",  // 27
    "T10 11 [70-300; 6, 8] 0 [360-406] 8 [560-615; -1, 0]",  // 28
    "T12 11 [80-310; 5, 8] 8 [378-440; 1, 0] 8 [549-617; 1, 0]",  // 29
    "8 [87-159; -1, 0] 8 [360-425; -1, 0] 0 [492-567]",  // 30
    "T8 2 [85-285; 8, 11] 8 [419-512; -1, 0] 0 [570-611]",  // 31
    "7 [114-170; 5, 20] 0 [330-440] 0 [589-621]",  // 32
    "T10 11 [70-300; 6, 8] 7 [360-406; 5, 20] 0 [560-608]",  // 33
    "T12 11 [80-310; 5, 8] 0 [380-435] 8 [549-617; 1, 0]",  // 34
    "8 [87-159; -1, 0] 0 [348-410] 8 [488-527; -1, 0]",  // 35
    "T8 2 [85-285; 8, 11] 0 [400-478] 7 [525-574; 5, 20]",  // 36
    "7 [172-228; 5, 20] 8 [330-440; 1, 0] 0 [589-621]",  // 37
    "T10 11 [70-300; 6, 8] 7 [360-406; 5, 20] 8 [560-615; -1, 0]",  // 38
    "T12 11 [80-310; 5, 8] 0 [380-435] 7 [585-632; 5, 20]",  // 39
    "8 [87-159; -1, 0] 8 [360-425; -1, 0] 7 [485-522; 5, 20]",  // 40
};

struct Quest {
  int16_t kind = 0, start = 0, end = 0, param1 = 0, param2 = 0;
  int16_t traffic = -1, ring = -1, rival = -1, rival_param = 0, speed_type = -1;
};

// The announcement icon of a quest kind (line kinds by their side).
int16_t IconOf(const Quest& q) {
  switch (q.kind) {
    case 0: return 1;
    case 2: return 4;
    case 6: return 13;
    case 7: return 14;
    case 8: return q.param1 == 1 ? 15 : 16;
    case 9: return 17;
    case 11: return 18;
    case 14: return 24;
    case 15: return 20;
    case 16: return 23;
    case 20: return 27;
    case 23: return 29;
    case 25: return 30;
    case 26: return q.param1 == 1 ? 31 : 32;
    case 27: return 33;
    case 28: return 34;
    default: return 0;
  }
}

bool LineKind(int16_t kind) { return kind == 8 || kind == 26; }

class Script {
 public:
  explicit Script(QuestCommand* rows) : rows_(rows) {}
  bool Add(int32_t start, int32_t end, int32_t kind, int32_t p1 = 0, int32_t p2 = 0) {
    if (n_ >= kQuestRows) return false;
    rows_[n_++] = QuestCommand{int16_t(start), int16_t(end), int16_t(kind), int16_t(p1), int16_t(p2)};
    return true;
  }
  bool Block(const Quest& q) {
    bool ok = true;
    if (q.rival >= 0) {
      const int32_t a = q.start - 45;
      ok &= Add(a, -1, 0) && Add(a, -12, q.rival, q.rival_param) && Add(a, -19, q.speed_type < 0 ? 0 : q.speed_type);
      ok &= Add(a, -5, q.start, q.end) && Add(a, -3, IconOf(q)) && Add(a, -6, q.kind);
      ok &= Add(a + 35, -18, 0) && Add(q.start, q.end, q.kind, q.param1, q.param2) && Add(q.end, -2, 0);
      return ok;
    }
    const int32_t a = q.start - 40;
    if (q.kind == 20) {
      ok &= Add(a, -1, 0) && Add(a, -5, q.start, q.end) && Add(a, -3, IconOf(q)) && Add(a, -10, 20, q.start);
      ok &= Add(a, -6, q.kind) && Add(a + 10, -15, 20, q.start, q.end) && Add(q.start, q.end, q.kind, q.param1, q.param2);
      ok &= Add(q.end, -2, 0) && Add(q.end, -16, 0) && Add(q.end, -13, 20);
      return ok;
    }
    const bool own_cars = q.traffic >= 0;
    ok &= Add(a, -5, q.start, q.end);
    if (own_cars) ok &= Add(a, -1, 0) && Add(a, -14, q.traffic);
    if (q.ring >= 0) ok &= Add(a, -11, 16, q.ring);
    ok &= Add(a, -3, IconOf(q)) && Add(a, -6, q.kind, LineKind(q.kind) ? q.param1 : 0);
    if (own_cars) ok &= Add(a + 30, -17, 0);
    ok &= Add(q.start, q.end, q.kind, q.param1, q.param2);
    if (own_cars) ok &= Add(q.end, -2, 0);
    return ok;
  }

 private:
  QuestCommand* rows_;
  int n_ = 0;
};

// Reads "n" or "-n" at *p.
bool Number(const char** p, int16_t* out) {
  char* end = nullptr;
  const long v = std::strtol(*p, &end, 10);
  if (end == *p) return false;
  *out = int16_t(v);
  *p = end;
  return true;
}

void SkipSpace(const char** p) {
  while (**p == ' ') ++*p;
}

bool Expect(const char** p, char c) {
  SkipSpace(p);
  if (**p != c) return false;
  ++*p;
  return true;
}

// One script's listing into its rows; false on a listing it cannot read or one too long.
bool Expand(const char* text, QuestCommand* rows) {
  std::memset(rows, 0, sizeof(QuestCommand) * kQuestRows);
  Script script(rows);
  const char* p = text;
  Quest q;
  for (;;) {
    SkipSpace(&p);
    if (*p == 0) return true;
    const char mark = *p;
    if (mark == 'T' || mark == 'R' || mark == 'S') {
      ++p;
      int16_t v;
      if (!Number(&p, &v)) return false;
      (mark == 'T' ? q.traffic : mark == 'R' ? q.ring : q.speed_type) = v;
      continue;
    }
    if (mark == 'V') {
      ++p;
      if (!Number(&p, &q.rival) || !Expect(&p, ',') || !Number(&p, &q.rival_param)) return false;
      continue;
    }
    if (!Number(&p, &q.kind) || !Expect(&p, '[')) return false;
    if (!Number(&p, &q.start) || !Expect(&p, '-') || !Number(&p, &q.end)) return false;
    SkipSpace(&p);
    if (*p == ';') {
      ++p;
      SkipSpace(&p);
      if (!Number(&p, &q.param1) || !Expect(&p, ',')) return false;
      SkipSpace(&p);
      if (!Number(&p, &q.param2)) return false;
    }
    if (!Expect(&p, ']') || !script.Block(q)) return false;
    q = Quest{};
  }
}

void ExpandSet(const char* const* listing, QuestCommand (*set)[kQuestRows], const char* name) {
  for (int i = 0; i < kQuestScripts; ++i) {
    if (!Expand(listing[i], set[i])) {
      // A script that cannot be made runs nothing rather than half of itself.
      std::memset(set[i], 0, sizeof set[i]);
      std::fprintf(stderr, "quest scripts: %s script %d cannot be made\n", name, i);
    }
  }
}

struct Expansion {
  Expansion() {
    ExpandSet(kCvtListing, quest_table, "quest_table");
    ExpandSet(kOldListing, quest_table_old, "quest_table_old");
  }
};
const Expansion expansion;

}  // namespace
