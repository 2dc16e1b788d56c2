#include "testsupport/sample_quest_objects.h"

#include <algorithm>

#include "race/race.h"
#include "testsupport/short_course.h"

namespace testsupport {

namespace {

constexpr int kFirstSpecial = 15;
constexpr int kLastCourseLength = int(kShortSampleLength / 4.0f) - 1;
constexpr size_t kMostRecords = 250;  // the course objects' events

float At(int len) { return -4.0f * float(len) - 2.0f; }
// The centre of lane i (0 to 5) of the short course.
float Lane(int i) { return -10.0f + 4.0f * float(i % kShortCourseLanes); }

// The script whose file has this name; -1 none.
int ScriptOf(const std::string& name) {
  for (int t = kFirstSpecial; t < kQuestScripts; ++t) {
    const char* n = QuestOsoFileNameFor(0, t, 0);
    if (n && name == n) return t;
  }
  return -1;
}

void Quest(const QuestCommand& q, std::vector<OsoRecordDesc>* out) {
  const int start = q.start_len, end = std::min<int>(q.end_len, kLastCourseLength);
  if (end <= start) return;
  switch (q.kind) {
    case 15:  // coins two course lengths apart, every tenth a big one
      for (int len = start + 1, i = 0; len < end; len += 2, ++i)
        out->push_back(QuestCoinRecord(Lane(2 + i % 2), 0.0f, At(len), i % 10 == 9));
      break;
    case 16:
    case 28: {  // the target and two more rings, evenly along the stretch
      const int n = std::max<int>(q.param2 & 0xFF, 1) + 2;
      for (int i = 0; i < n; ++i)
        out->push_back(QuestRingRecord(Lane(2 + i % 2), 0.0f, At(start + 1 + (end - start - 2) * i / n), 2));
      break;
    }
    case 20: {  // as many star places as make full marks, every pattern in turn
      const int n = std::max<int>(q.param2, 1);
      for (int i = 0; i < n; ++i)
        out->push_back(QuestStarRecord(Lane(i), 0.0f, At(start + (end - start) * i / n), uint32_t(i % kStarPatterns)));
      break;
    }
    default: break;
  }
}

}  // namespace

const std::vector<std::string>& SampleQuestObjectFiles() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> f;
    for (int t = kFirstSpecial; t < kQuestScripts; ++t)
      if (const char* n = QuestOsoFileNameFor(0, t, 0))
        if (std::find(f.begin(), f.end(), n) == f.end()) f.push_back(n);
    return f;
  }();
  return files;
}

std::vector<OsoRecordDesc> SampleQuestObjects(const std::string& name) {
  std::vector<OsoRecordDesc> out;
  const int t = ScriptOf(name);
  if (t < 0) return out;
  for (const QuestCommand& q : quest_table[t])
    if (q.start_len > 0 && q.end_len > 0) Quest(q, &out);
  // A script without pickup quests still has its file: one coin beside the road.
  if (out.empty()) out.push_back(QuestCoinRecord(14.0f, 0.0f, At(10)));
  if (out.size() > kMostRecords) out.resize(kMostRecords);
  return out;
}

}  // namespace testsupport
