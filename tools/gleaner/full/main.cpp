// gleaner_full: fills the page cache from the partition on a worker thread while a scene draws
// every frame and, with -c, the page-collection driver runs every frame; prints the collection
// history at exit (Esc or SIGINT). The start-up and frame are the page-collection programs' shared
// ones (tools/gleaner/gleaner_program.h).

#include <cstdio>
#include <cstdlib>

#include "board/am_backup.h"
#include "tools/gleaner/full/demo_mode.h"
#include "tools/gleaner/gleaner_program.h"

namespace {

const char kOptions[] = "cf:s:t:x:n:hv";

void Usage() {
  std::printf("Option:\n");
  std::printf("\t-c : collect mode is ON. default OFF.\n");
  std::printf("\t-f : file cache size (MB). default 100.\n");
  std::printf("\t-s : memory stress size (MB). default 0.\n");
  std::printf("\t-t : limit time (usec). default 1000.\n");
  std::printf("\t-x : max collect page (1 page = 4KB). default 256.\n");
  std::printf("\t-n : min collect page (1 page = 4KB). default 64.\n");
  std::printf("\t-h : help. print usage.\n");
  std::printf("\t-v : print version.\n");
  std::printf("\t\n");
  std::printf("\t\n");
}

// The options only this program has.
int OwnOption(int option, const char* arg) {
  switch (option) {
    case 'c':
      CollectType.m_bCollect = 1;
      std::printf("Collect : ON\n");
      return kGleanerRun;
    case 't':
      CollectType.m_Arg.m_MaxTimeUsec = std::atoi(arg);
      std::printf("kswap_collect Max Time Usec: %d usec\n", CollectType.m_Arg.m_MaxTimeUsec);
      return kGleanerRun;
    case 'x':
      CollectType.m_Arg.m_MaxSize = std::atoi(arg);
      std::printf("kswap_collect Max Size: %d page(s)\n", CollectType.m_Arg.m_MaxSize);
      return kGleanerRun;
    case 'n':
      CollectType.m_Arg.m_MinSize = std::atoi(arg);
      std::printf("kswap_collect Min Size: %d page(s)\n", CollectType.m_Arg.m_MinSize);
      return kGleanerRun;
    default:
      return GleanerOptionError(kOptions);
  }
}

// kGleanerRun to run, kGleanerDone or kGleanerRefused to end.
int GetOption(int argc, char** argv) {
  SetDefaultCollectType();
  return GleanerReadOptions(argc, argv, kOptions, "gleaner_full", Usage, &CollectType.m_FileSize,
                            &CollectType.m_MemoryStressSize, OwnOption);
}

void SetLoopTime(int32_t usec) {
  if (DEMOMODE::m_this) DEMOMODE::m_this->m_MainLoopTime = usec;
}

// The history, oldest first, when the mode exists.
void PrintTable() {
  if (DEMOMODE::m_this) DEMOMODE::m_this->PrintHistory(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  amBackupDebugLevel = 3;
  if (const int end = GetOption(argc, argv)) return GleanerOptionStatus(end);
  // The collection results are shown and printed by the program itself.
  collectSetReportToStdout(1);
  static const GLEANERHOST host = {"gleaner_full", SetLoopTime, PrintTable, true, true};
  GleanerRun(&argc, argv, host);
}
