// Ranking files: the three files of the ranking directory written from the input (three pieces:
// main, heart and time file) and taken as the start-up takes them (size, version and every entry
// checked); then entries of the loaded tables are inserted back into their lists and their routes
// looked up, as the result screen and the route map do with stored entries.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/board_root.h"
#include "select/select.h"
#include "testsupport/ranking_file_writer.h"
#include "testsupport/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testsupport::BoardRoot* root = nullptr;
  if (!root) root = &fuzz::ProcessFolder<testsupport::BoardRoot>();
  static const std::string dir = platform::BoardPath("/home/disk1/rankingdata");
  const auto pieces = fuzz::Pieces(data, size, 3);
  const testsupport::RankingTable tables[3] = {testsupport::RankingTable::kMain, testsupport::RankingTable::kHeart,
                                               testsupport::RankingTable::kTime};
  for (int i = 0; i < 3; ++i)
    testsupport::WriteFileBytes(dir + "/" + testsupport::RankingFileName(tables[i]), pieces[size_t(i)]);
  std::memset(rank_node, 0, sizeof rank_node);
  std::memset(rank_quest_node, 0, sizeof rank_quest_node);
  std::memset(rank_time_node, 0, sizeof rank_time_node);
  init_ranking_database();
  for (int32_t v = 0; v < kRankVersions; ++v)
    for (int32_t g = 0; g < kRankGoals; ++g) {
      RankNode n[2] = {get_pralixmode_ranking_data(v, g, 0), get_questmode_ranking_data(v, g, 4)};
      n[1].route = n[0].route;
      int32_t places[2];
      insert_ranking_new_data(2, n, places, 1, v, g, 0, 0);
      insert_ranking_new_data(1, &n[1], places, 2, v, g, 0, 0);
      const RankNode t = get_timeattackmode_ranking_data(v, g & 1, (g >> 1) & 1, g, 2);
      insert_ranking_new_data(1, &t, places, 0, v, g, g & 1, (g >> 1) & 1);
      for (int32_t level = 0; level < 5; ++level) get_stage_num(int32_t(t.route), level);
    }
  return 0;
}
