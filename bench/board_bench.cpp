// Board library costs that land in a frame or a save: the credit engine's per-frame update of all
// three inputs, the CRC of the game's 21700-byte bookkeeping record, and the saves through the
// simulated baseboard, each synced to disk before it returns as on battery-backed memory: the
// credit backup record (written once per coin), the bookkeeping record, and the frame loop's
// backup step averaged over frames with a coin every second.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "board/am.h"
#include "board/bc.h"
#include "cabinet/arcade.h"
#include "cabinet/bookkeeping.h"
#include "platform/board/sim_baseboard.h"
#include "testsupport/temp_dir.h"

namespace {

void BM_CreditUpdateFrame(benchmark::State& state) {
  AM_SYSDATAwH_CREDIT rec;
  amSysData_InitCredit(&rec);
  amCreditInit(&rec.m_Config, nullptr, nullptr);
  amCreditSetDistribution(AM_CREDIT_DISTRIBUTIONTYPE_ALLP1, AM_CREDIT_DISTRIBUTIONTYPE_ALLP2);
  uint16_t counters[2] = {0, 0};
  uint32_t frame = 0;
  for (auto _ : state) {
    ++frame;
    if (frame % 60 == 0) ++counters[0];
    amCreditUpdate(0, 0, nullptr, (frame % 120 < 2) ? 1 : 0);
    amCreditUpdate(1, 2, counters, 0);
    amCreditUpdate(2, 2, counters, 0);
    while (amCreditGetEvent()) {
    }
    while (amCreditGetSound()) {
    }
  }
  amCreditExit();
}
BENCHMARK(BM_CreditUpdateFrame);

void BM_Crc32Bookkeeping(benchmark::State& state) {
  uint32_t table[256];
  amCrc32RCreateTable(table);
  std::vector<uint8_t> rec(21700, 0x5A);
  for (auto _ : state) {
    benchmark::DoNotOptimize(amCrc32RGet(table, static_cast<int>(rec.size()) - 4, rec.data() + 4, 0xFFFFFFFF));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rec.size()));
}
BENCHMARK(BM_Crc32Bookkeeping);

void BM_SramRecordSave(benchmark::State& state) {
  testsupport::BoardRoot root;
  simBbReset();
  bcLibInit();
  amBackupInit();
  AM_SYSDATAwH_BACKUP rec;
  amSysData_InitBackup(&rec);
  for (auto _ : state) {
    ++rec.m_Bookkeeping.TotalCoin;
    benchmark::DoNotOptimize(amBackupRecordWriteDup(&rec, amSysDataRecord_Backup));
  }
  amBackupExit();
  bcLibExit();
  simBbReset();
}
BENCHMARK(BM_SramRecordSave);  // the cost of one coin: its credit backup record, both copies

// The game's bookkeeping save (game over, information screen, TEST): 21700 bytes, both copies.
void BM_BookkeepingSave(benchmark::State& state) {
  testsupport::BoardRoot root;
  simBbReset();
  bcLibInit();
  amBackupInit();
  const AM_BACKUP_RECORD* places = BookkeepingRecordPair();
  std::vector<uint8_t> image(sizeof(BookkeepingData), 0);
  for (auto _ : state) {
    ++image[16];
    benchmark::DoNotOptimize(amBackupRecordWriteDup(image.data(), places));
  }
  amBackupExit();
  bcLibExit();
  simBbReset();
}
BENCHMARK(BM_BookkeepingSave);

// The frame loop's backup step, one iteration a frame, a coin every 60 frames (a coin a second,
// far above any real arcade's rate): the average a frame pays for the synced coin saves.
void BM_FrameBackupCoinPerSecond(benchmark::State& state) {
  testsupport::BoardRoot root;
  simBbReset();
  bcLibInit();
  amBackupInit();
  AM_SYSDATAwH_CREDIT rec;
  amSysData_InitCredit(&rec);
  amCreditInit(&rec.m_Config, nullptr, nullptr);
  amCreditSetDistribution(AM_CREDIT_DISTRIBUTIONTYPE_ALLP1, AM_CREDIT_DISTRIBUTIONTYPE_ALLP2);
  ArcadeContext.m_amCreditInit = 0;
  // The step prints a line a save: kept off the report.
  std::fflush(stdout);
  const int out = dup(1);
  const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  dup2(devnull, 1);
  uint16_t counters[2] = {0, 0};
  amCreditUpdate(1, 2, counters, 0);
  amLibUpdateBackup();
  uint32_t frame = 0;
  for (auto _ : state) {
    if (++frame % 60 == 0) ++counters[0];
    amCreditUpdate(1, 2, counters, 0);
    while (amCreditGetEvent()) {
    }
    while (amCreditGetSound()) {
    }
    benchmark::DoNotOptimize(amLibUpdateBackup());
  }
  std::fflush(stdout);
  dup2(out, 1);
  close(out);
  close(devnull);
  amCreditExit();
  amBackupExit();
  bcLibExit();
  simBbReset();
}
BENCHMARK(BM_FrameBackupCoinPerSecond)->Iterations(6000);

}  // namespace
