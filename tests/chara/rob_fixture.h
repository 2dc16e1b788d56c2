// The figures' files of the character display below a test's data folder, loaded as the start-up
// loads them: the bone file, the character sets and files, and the object database.
#pragma once

#include <vector>

#include "chara/chara.h"
#include "core/clock.h"
#include "core/file_load.h"
#include "render/xmtset.h"
#include "testsupport/chara_figure_writer.h"
#include "testsupport/chara_writer.h"
#include "testsupport/object_db_writer.h"
#include "testsupport/temp_dir.h"

namespace charatest {

// Writes the files of `sets` below `dir`; the model sets are the caller's to write or load.
inline testsupport::CharaFigures WriteFigureFiles(const testsupport::TempDir& dir, const std::vector<int>& sets) {
  testsupport::CharaFigures f = testsupport::MakeCharaFigures(sets);
  dir.Write("media/bone.bin", testsupport::BoneFile(testsupport::FigureBoneSets()));
  dir.Write("media/chrset.bin", testsupport::CharaFigureChrset());
  for (const auto& file : f.files)
    dir.Write("media/" + testsupport::CharaFigureFileName(file.first), testsupport::CharaFile(file.second));
  dir.Write("data/object_db_bin.gz", testsupport::BuildObjectDbFile(f.names));
  return f;
}

// The start-up's loads of what WriteFigureFiles wrote: false when the object database does not
// finish loading.
inline bool LoadFigureTables() {
  InitMotionSystem();
  MakeRobDataTable2();
  FreeObjectDataBase();
  InitLoadObjectDataBase();
  for (int calls = 0; calls < 1000; ++calls) {
    if (!LoadObjectDataBase()) return true;
    SetFrameStartCpuTime();
    FileLoad_Ctrl(nullptr);
  }
  return false;
}

}  // namespace charatest
