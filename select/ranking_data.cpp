// Ranking tables and files: the three top-five tables, their defaults, insertion, the files in the
// ranking directory, and the route functions the ranking screens and the ending share.
//
// Sections:
//   1. tables and list selection
//   2. defaults
//   3. loading (a file is taken whole and checked, or refused with one line naming it)
//   4. saving (each file replaced through the crash-safe record write)
//   5. insertion and the place search
//   6. single entries
//   7. route functions, the result entry and the ending's check
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/event.h"
#include "core/mode.h"
#include "platform/board_root.h"
#include "race/race.h"
#include "select/select.h"

// Keeps the best-result lists of the time-attack, main and heart modes in memory and carries them
// to and from disk as raw bytes behind a version word, hence the fixed byte order. The lists are
// all zero until init_ranking_database has loaded the files and filled the refused tables with
// defaults. A finished game becomes a RankingResult in ranking_make_result; its node then goes to
// PlaceEntries, which finds its place and, for an insertion, also stores it. Storing changes
// memory alone, so save_ranking_data has to follow for the entry to last.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the ranking files are the tables' own bytes");

// The order of the indices is also the order of the entries in the file. Reordering them keeps the
// file size the same, so an old file would still pass the size check and land in the wrong lists
// unless ranking_data_version changes too.
RankNode rank_node[kRankVersions][kRankGoals][kRankPlaces];
RankNode rank_quest_node[kRankVersions][kRankGoals][kRankPlaces];
// Indexed by version, transmission, assist, goal and place. The place comes last so that List can
// hand out five adjacent entries, which PlaceEntries shifts with one memmove.
RankNode rank_time_node[kRankVersions][2][2][kRankGoals][kRankPlaces];

// ---- 1. tables and list selection ---------------------------------------------------------------

namespace {

constexpr const char* kRankingDir = "/home/disk1/rankingdata";

// The values index kTableInfo and s_loaded, so their order must match the rows below. They also
// enter the choice of default cars in DefaultEntry. They are not the game modes: mode 0 is
// kTimeTable, which is 2.
enum TableId { kMainTable, kHeartTable, kTimeTable, kTables };

// Describes a table as one flat run of entries, so that loading and saving need no knowledge of
// its dimensions.
struct TableInfo {
  const char* file;
  const char* label;
  RankNode* entries;
  size_t count;
};

const TableInfo kTableInfo[kTables] = {
    {"ranking_data.bin", "rank_node", &rank_node[0][0][0], sizeof rank_node / sizeof(RankNode)},
    {"ranking_quest_data.bin", "rank_quest_node", &rank_quest_node[0][0][0], sizeof rank_quest_node / sizeof(RankNode)},
    {"ranking_time_data.bin", "rank_time_node", &rank_time_node[0][0][0][0][0], sizeof rank_time_node / sizeof(RankNode)},
};

// Set by load_ranking_data and read by init_ranking_database to tell which tables still need
// defaults.
bool s_loaded[kTables] = {false, false, false};

// Half-open test: n itself is outside. A negative v fails as well, so the result can guard an
// array index directly.
bool InRange(int32_t v, int32_t n) { return v >= 0 && v < n; }

// The table of a game mode: 0 time attack, 1 main, 2 heart.
int32_t TableOfMode(int32_t mode) {
  switch (mode) {
    case 0: return kTimeTable;
    case 1: return kMainTable;
    case 2: return kHeartTable;
    default: return -1;
  }
}

// The five entries of a list, or null when an index lies outside the table.
RankNode* List(int32_t mode, int32_t version, int32_t goal, int32_t transmission, int32_t assist) {
  // Callers rely on this null instead of checking indices themselves; a goal of -1 from
  // ranking_make_result ends here.
  if (!InRange(version, kRankVersions) || !InRange(goal, kRankGoals)) return nullptr;
  switch (TableOfMode(mode)) {
    case kMainTable: return rank_node[version][goal];
    case kHeartTable: return rank_quest_node[version][goal];
    case kTimeTable:
      // Transmission and assist are checked for the time table only; the other two tables ignore
      // them, whatever they hold.
      if (!InRange(transmission, 2) || !InRange(assist, 2)) return nullptr;
      return rank_time_node[version][transmission][assist][goal];
    default: return nullptr;
  }
}

std::string FilePath(int32_t table) { return platform::BoardPath(kRankingDir) + "/" + kTableInfo[table].file; }

// ---- 2. defaults ---------------------------------------------------------------------------------

constexpr uint32_t kDefaultCars[4] = {0, 1, 4, 6};  // plcar_array
// The number of set bits gives the goal: 0, 2, 6, 11 and 15 have 0, 1, 2, 3 and 4 bits set, the
// same count get_stage_num uses for the last stage.
constexpr uint32_t kDefaultRoutes[kRankGoals] = {0, 2, 6, 11, 15};  // one route to each goal
constexpr const char* kDefaultNames[3] = {"ZR4", "PX2", "R&D"};

RankNode DefaultEntry(int32_t table, int32_t version, int32_t goal, int32_t place) {
  RankNode n;
  // Clears padding and unset fields too, since the whole struct is later written to the file byte
  // for byte.
  std::memset(&n, 0, sizeof n);
  std::memcpy(n.name, kDefaultNames[(goal + place) % 3], 4);  // three characters and the zero
  n.score = 100000;
  // In milliseconds: 857000 is 14:17.000 for the consecutive sets, 290000 is 4:50.000 for the
  // others.
  n.time = version >= 3 ? 857000 : 290000;
  // The mask wraps the index into the four cars. For the heart table (1), goal 1 and place 2 the
  // sum is 4, which wraps to index 0 and car 0.
  n.car_kind = kDefaultCars[(goal + place + table) & 3];  // main +0, heart +1, time +2
  n.route = kDefaultRoutes[goal];
  n.hearts = table == kHeartTable ? 250 : 0;
  n.transmission = place == 0 || place == 3 ? 1 : 0;
  return n;
}

void DefaultTable(int32_t table) {
  for (int32_t v = 0; v < kRankVersions; ++v)
    for (int32_t g = 0; g < kRankGoals; ++g)
      for (int32_t p = 0; p < kRankPlaces; ++p) {
        switch (table) {
          case kMainTable: rank_node[v][g][p] = DefaultEntry(table, v, g, p); break;
          case kHeartTable: rank_quest_node[v][g][p] = DefaultEntry(table, v, g, p); break;
          default:
            // The four lists of a goal get the same names and times, but the entry's own
            // transmission and assist must agree with the list it stands in, so they replace the
            // values DefaultEntry chose by place.
            for (int32_t t = 0; t < 2; ++t)
              for (int32_t a = 0; a < 2; ++a) {
                RankNode n = DefaultEntry(table, v, g, p);
                n.transmission = uint8_t(t);
                n.assist = uint8_t(a);
                rank_time_node[v][t][a][g][p] = n;
              }
        }
      }
}

// ---- 3. loading ----------------------------------------------------------------------------------

// Why an entry cannot be taken, or "" when it can.
std::string EntryFault(const RankNode& n) {
  char why[64];
  // Checked first because the name is later handled as a C string. The limits that follow match
  // what ranking_make_result can produce; widening one side means widening the other.
  if (!std::memchr(n.name, 0, sizeof n.name)) return "name not terminated";
  if (n.car_kind > 9) {
    std::snprintf(why, sizeof why, "car kind %u", n.car_kind);
  } else if (n.route > 15) {
    std::snprintf(why, sizeof why, "route %u", n.route);
  } else if (n.transmission > 1) {
    std::snprintf(why, sizeof why, "transmission %u", unsigned(n.transmission));
  } else if (n.assist > 1) {
    std::snprintf(why, sizeof why, "assist %u", unsigned(n.assist));
  } else {
    return "";
  }
  return why;
}

// read may return fewer bytes than asked for or be interrupted by a signal, so it repeats until n
// bytes have arrived. End of file before that counts as failure.
bool ReadWhole(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t r = read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
  }
  return true;
}

// The file's table into `out` (version word first); "" when taken, else the reason.
std::string ReadTableFile(const std::string& path, std::vector<uint8_t>* out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? "no file" : std::string("cannot be opened: ") + std::strerror(errno);
  struct stat st;
  std::string why;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else if (size_t(st.st_size) != out->size()) {
    why = "size " + std::to_string(st.st_size) + ", expected " + std::to_string(out->size());
  } else if (!ReadWhole(fd, out->data(), out->size())) {
    why = "short read";
  }
  close(fd);
  return why;
}

// Loads one table; true when the file was taken.
bool LoadTable(int32_t table) {
  const TableInfo& info = kTableInfo[table];
  const std::string path = FilePath(table);
  std::vector<uint8_t> bytes(4 + info.count * sizeof(RankNode));
  std::string why = ReadTableFile(path, &bytes);
  if (why.empty()) {
    uint32_t version;
    std::memcpy(&version, bytes.data(), 4);
    if (version != uint32_t(ranking_data_version))
      why = "version " + std::to_string(version) + ", expected " + std::to_string(ranking_data_version);
  }
  // The entries are checked in the buffer, and the loop stops at the first fault. The live table
  // is written only after the last one has passed, so a refused file leaves it as it was.
  for (size_t i = 0; why.empty() && i < info.count; ++i) {
    RankNode n;
    // Copied out because the entries start 4 bytes into the buffer and may not be aligned for a
    // RankNode.
    std::memcpy(&n, bytes.data() + 4 + i * sizeof n, sizeof n);
    const std::string fault = EntryFault(n);
    if (!fault.empty()) why = "entry " + std::to_string(i) + ": " + fault;
  }
  if (!why.empty()) {
    std::printf("ranking file %s not loaded: %s\n", path.c_str(), why.c_str());
    return false;
  }
  std::memcpy(info.entries, bytes.data() + 4, info.count * sizeof(RankNode));
  std::printf("%s load...\n", info.label);
  return true;
}

}  // namespace

void defaultrankingdata() {
  std::printf("ranking data set to initial values\n");
  for (int32_t t = 0; t < kTables; ++t) DefaultTable(t);
}

void load_ranking_data() {
  std::printf("\n######################load_ranking_data\n");
  for (int32_t t = 0; t < kTables; ++t) s_loaded[t] = LoadTable(t);
}

int32_t init_ranking_database() {
  load_ranking_data();
  bool defaulted = false;
  for (int32_t t = 0; t < kTables; ++t) {
    // A table that loaded but whose very first entry has time 0 counts as never filled and gets
    // defaults as well.
    if (s_loaded[t] && kTableInfo[t].entries[0].time != 0) continue;
    DefaultTable(t);
    std::printf("%s set to initial values\n", kTableInfo[t].label);
    defaulted = true;
  }
  // The return value is 1 only if no table needed defaults; a single replaced table gives 0, even
  // though the others keep their loaded entries.
  if (defaulted) return 0;
  std::printf("existing ranking data kept\n");
  return 1;
}

// ---- 4. saving -------------------------------------------------------------------------------------

void save_ranking_data() {
  std::printf("\n######################save_ranking_data\n");
  const std::string dir = platform::BoardPath(kRankingDir);
  // Made once for the three files. If it fails, each table still gets its own message, and a
  // failed write of one file does not stop the next.
  const bool dir_ok = platform::MakeDirs(dir);
  for (int32_t t = 0; t < kTables; ++t) {
    const TableInfo& info = kTableInfo[t];
    const std::string path = FilePath(t);
    std::vector<uint8_t> bytes(4 + info.count * sizeof(RankNode));
    const uint32_t version = uint32_t(ranking_data_version);
    std::memcpy(bytes.data(), &version, 4);
    std::memcpy(bytes.data() + 4, info.entries, info.count * sizeof(RankNode));
    if (dir_ok && platform::WriteRecordFile(dir, path, bytes.data(), bytes.size()) == 0)
      std::printf("%s save...\n", info.label);
    else
      std::printf("ranking file %s cannot be written\n", path.c_str());
  }
}

// ---- 5. insertion and the place search -----------------------------------------------------------

namespace {

// True when `a` is strictly better than `b` in the list's order.
bool Beats(int32_t table, const RankNode& a, const RankNode& b) {
  switch (table) {
    // Scores are compared as signed numbers, so a negative one stored in the unsigned field ranks
    // below zero and not at the top.
    case kMainTable: return int32_t(a.score) > int32_t(b.score);
    case kHeartTable: return a.hearts > b.hearts;
    default: return a.time < b.time;
  }
}

// Finds the places of one to four entries in one list, and with `store` also inserts them. Returns
// -1 without touching the list when an argument is unusable, else 0, even if no entry made the
// list.
int32_t PlaceEntries(int32_t count, const RankNode* nodes, int32_t* places, int32_t mode, int32_t version,
                     int32_t goal, int32_t transmission, int32_t assist, bool store) {
  if (count < 1 || count > 4 || !nodes || !places) return -1;
  RankNode* list = List(mode, version, goal, transmission, assist);
  if (!list) return -1;
  // The entries share one list and therefore one goal, so they must have the same route.
  for (int32_t i = 1; i < count; ++i)
    if (nodes[i].route != nodes[0].route) return -1;
  const int32_t table = TableOfMode(mode);
  RankNode local[4];
  std::memcpy(local, nodes, size_t(count) * sizeof(RankNode));
  // Sorts a copy, best first, so that an inserted entry never pushes down one placed before it.
  // The places follow this sorted order: places[0] belongs to the best entry, not necessarily to
  // nodes[0].
  for (int32_t i = 0; i + 1 < count; ++i)
    for (int32_t j = i + 1; j < count; ++j)
      if (Beats(table, local[j], local[i])) std::swap(local[i], local[j]);
  for (int32_t i = 0; i < count; ++i) {
    int32_t p = 0;
    while (p < kRankPlaces && !Beats(table, local[i], list[p])) ++p;
    if (p == kRankPlaces) {
      places[i] = -1;
      continue;
    }
    if (store) {
      // Moves the entries from p on down by one, and the last drops out. At p = 1 three entries
      // move, from places 1-3 to 2-4; at p = 4 nothing moves.
      std::memmove(&list[p + 1], &list[p], size_t(kRankPlaces - 1 - p) * sizeof(RankNode));
      list[p] = local[i];
    }
    // A new entry that equals a listed one goes below it, since only a strictly better one stops
    // the search. Without `store` the list stays the same, so two entries can report the same
    // place.
    places[i] = p;
  }
  return 0;
}

}  // namespace

int32_t insert_ranking_new_data(int32_t count, const RankNode* nodes, int32_t* places, int32_t mode,
                                int32_t version, int32_t goal, int32_t transmission, int32_t assist) {
  return PlaceEntries(count, nodes, places, mode, version, goal, transmission, assist, true);
}

int32_t check_ranking_new_data2(int32_t count, const RankNode* nodes, int32_t* places, int32_t mode,
                                int32_t version, int32_t goal, int32_t transmission, int32_t assist) {
  return PlaceEntries(count, nodes, places, mode, version, goal, transmission, assist, false);
}

int32_t check_ranking_new_data(const RankNode* node, int32_t* place, int32_t mode, int32_t transmission,
                               int32_t assist) {
  if (mode != 0) transmission = assist = 0;  // only the time table has these indices
  // Looks only at version 0, goal 0, and stores nothing.
  return PlaceEntries(1, node, place, mode, 0, 0, transmission, assist, false);
}

// ---- 6. single entries -----------------------------------------------------------------------------

RankNode get_pralixmode_ranking_data(int32_t version, int32_t goal, int32_t place) {
  const RankNode* list = List(1, version, goal, 0, 0);
  // Bad indices give a zeroed entry instead of an error, so a caller cannot tell it from an empty
  // place.
  return list && InRange(place, kRankPlaces) ? list[place] : RankNode{};
}

RankNode get_questmode_ranking_data(int32_t version, int32_t goal, int32_t place) {
  const RankNode* list = List(2, version, goal, 0, 0);
  return list && InRange(place, kRankPlaces) ? list[place] : RankNode{};
}

RankNode get_timeattackmode_ranking_data(int32_t version, int32_t transmission, int32_t assist, int32_t goal,
                                         int32_t place) {
  const RankNode* list = List(0, version, goal, transmission, assist);
  return list && InRange(place, kRankPlaces) ? list[place] : RankNode{};
}

void set_pralixmode_ranking_data(int32_t version, int32_t goal, int32_t place, const RankNode& node) {
  RankNode* list = List(1, version, goal, 0, 0);
  if (list && InRange(place, kRankPlaces)) list[place] = node;
}

void set_questmode_ranking_data(int32_t version, int32_t goal, int32_t place, const RankNode& node) {
  RankNode* list = List(2, version, goal, 0, 0);
  if (list && InRange(place, kRankPlaces)) list[place] = node;
}

void set_timeattackmode_ranking_data(int32_t version, int32_t transmission, int32_t assist, int32_t goal,
                                     int32_t place, const RankNode& node) {
  RankNode* list = List(0, version, goal, transmission, assist);
  if (list && InRange(place, kRankPlaces)) list[place] = node;
}

// ---- 7. route functions, the result entry and the ending's check -----------------------------------

int32_t get_run_route() {
  const int32_t route = ConvertBranchRecord2RouteNum();
  return InRange(route, 16) ? route : 0;
}

// Numbers the stages of the pyramid row by row: level L starts at L(L+1)/2, and each set bit among
// the lowest L route bits moves one stage on. For route 6 (binary 110) at level 3 that is 6 + 2 =
// 8. Unusable input gives 15, one past the last stage, 14.
int32_t get_stage_num(int32_t route, int32_t level) {
  if (level == 0) return 0;
  if (!InRange(level, 5) || !InRange(route, 16)) return 15;
  const uint32_t forks = uint32_t(route) & ((1u << level) - 1u);
  return level * (level + 1) / 2 + __builtin_popcount(forks);
}

RankingResult ranking_make_result() {
  RankingResult r;
  std::memset(&r, 0, sizeof r);
  r.mode = GetGameMode();
  r.version = int32_t(GetGameVer());
  const int32_t route = get_run_route();
  // The consecutive course sets have no forks: one goal.
  r.goal = r.version >= 3 ? 0 : get_stage_num(route, 4) - 10;
  // With -1 as goal List returns null, so the result is refused and not filed under a wrong goal.
  if (!InRange(r.goal, kRankGoals)) r.goal = -1;
  r.transmission = evwork_sel.mission;
  r.assist = evwork_sel.ability < 0 ? 0 : evwork_sel.ability;
  auto* car = static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01));
  RankNode& n = r.node;
  n.score = uint32_t(car ? get_score(car) : 0);
  n.time = uint32_t(GetGoalTime());
  // A stored entry must pass the load's checks, or the whole file would be refused next time.
  const int32_t kind = GetSelCarKind();
  n.car_kind = uint32_t(InRange(kind, 10) ? kind : 0);
  n.route = uint32_t(route);
  if (r.mode == 2) {
    const int32_t one = GetOneHeartPoint();
    const int32_t hearts = one > 0 ? GetTrueHeartValue() / one : 0;
    // Limited before narrowing to 16 bits; 40000 would otherwise turn negative and rank last.
    n.hearts = int16_t(hearts < -32768 ? -32768 : hearts > 32767 ? 32767 : hearts);
  }
  n.transmission = uint8_t(InRange(r.transmission, 2) ? r.transmission : 0);
  n.assist = uint8_t(InRange(r.assist, 2) ? r.assist : 0);
  return r;
}

// Returns 1 when the time-attack result just driven would enter its list. It only looks; the entry
// is neither stored nor saved.
int32_t ranking_renewal_chk() {
  if (GetGameMode() != 0) return 0;
  const RankingResult r = ranking_make_result();
  int32_t place = -1;
  if (check_ranking_new_data2(1, &r.node, &place, r.mode, r.version, r.goal, r.transmission, r.assist) != 0)
    return 0;
  return InRange(place, kRankPlaces) ? 1 : 0;
}
