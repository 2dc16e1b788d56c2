// Board library costs that land in a frame or a save: the credit engine's per-frame update of all
// three inputs, the CRC of the game's 21700-byte bookkeeping record, and a duplicated SRAM record
// save through the simulated baseboard.
#include <benchmark/benchmark.h>

#include <vector>

#include "board/am.h"
#include "board/bc.h"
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
BENCHMARK(BM_SramRecordSave);

}  // namespace
