// gleaner_show: fills the page cache from the partition on a worker thread, then with -c asks the
// page-collection service for a whole amount; in between, ten-second display phases draw three
// tori while one heap block a frame is taken and timed. It runs until it is killed (no SIGINT
// handler, Esc does nothing). The start-up and frame are the page-collection programs' shared ones
// (tools/gleaner/gleaner_program.h).

#include <cstdio>
#include <cstdlib>

#include "board/am_backup.h"
#include "tools/gleaner/gleaner_program.h"
#include "tools/gleaner/show/demo_mode.h"

namespace {

const char kOptions[] = "c:f:k:m:o:s:hv";

void Usage() {
  std::printf("Option:\n");
  std::printf("\t-f : file cache size (MB). default 800.\n");
  std::printf("\t-c : all collect size (MB). default 0. \n");
  std::printf("\t-k : one collect size (KB). This size is collected in a loop. default 4096.\n");
  std::printf("\t-m : all malloc size (MB). default 500.\n");
  std::printf("\t-o : one malloc size (KB). This size is allocated in a loop. default 4096.\n");
  std::printf("\t-s : memory stress size (MB). default 0.\n");
  std::printf("\t-h : help. print usage.\n");
  std::printf("\t-v : print version.\n");
  std::printf("\t\n");
  std::printf("\t\n");
}

// The options only this program has.
int OwnOption(int option, const char* arg) {
  switch (option) {
    case 'c':
      CollectType.m_CollectSize = std::atoi(arg);
      std::printf("all collect size: %d MB\n", CollectType.m_CollectSize);
      return kGleanerRun;
    case 'k':
      CollectType.m_OneCollectSize = std::atoi(arg);
      std::printf("one collect size: %d KB\n", CollectType.m_OneCollectSize);
      return kGleanerRun;
    case 'm':
      CollectType.m_MallocSize = std::atoi(arg);
      std::printf("all malloc size: %d MB\n", CollectType.m_MallocSize);
      if (CollectType.m_MallocSize <= 0) return GleanerRefuse('m', "value must be 1 or more");
      return kGleanerRun;
    case 'o':
      CollectType.m_OneMallocSize = std::atoi(arg);
      std::printf("one malloc size: %d KB\n", CollectType.m_OneMallocSize);
      if (CollectType.m_OneMallocSize <= 0) return GleanerRefuse('o', "value must be 1 or more");
      return kGleanerRun;
    default:
      return GleanerOptionError(kOptions);
  }
}

// kGleanerRun to run, kGleanerDone or kGleanerRefused to end.
int GetOption(int argc, char** argv) {
  SetDefaultCollectType();
  if (const int end = GleanerReadOptions(argc, argv, kOptions, "gleaner_show", Usage, &CollectType.m_FileSize,
                                         &CollectType.m_MemoryStressSize, OwnOption))
    return end;
  // The block table's divisions and index need a block that fits the area and an area that fits
  // the table.
  const char* why = nullptr;
  if (const char option = CheckBlockSettings(CollectType, &why)) return GleanerRefuse(option, why);
  return kGleanerRun;
}

void SetLoopTime(int32_t usec) {
  if (DEMOMODE::m_this) DEMOMODE::m_this->m_MainLoopTime = usec;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  amBackupDebugLevel = 3;
  if (const int end = GetOption(argc, argv)) return GleanerOptionStatus(end);
  static const GLEANERHOST host = {"gleaner_show", SetLoopTime, nullptr, false, false};
  GleanerRun(&argc, argv, host);
}
