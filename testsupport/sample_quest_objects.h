// The sample tree's quest-object files: one for every special script of course set 0 that has a
// quest-object file, its coins, rings and star places laid where the script's quests ask for them
// on the short course's straight road (course length L centred at z = -4L - 2, lanes 4 wide).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/oso_writer.h"

namespace testsupport {

// The files' names ("oso_qt_...gz"), each written below "data/".
const std::vector<std::string>& SampleQuestObjectFiles();
// The records of one of them (empty for a name the tree does not hold).
std::vector<OsoRecordDesc> SampleQuestObjects(const std::string& name);

}  // namespace testsupport
