// Running one of the game's test programs through the runner.
#include "testsupport/test_program_run.h"

#include <sys/stat.h>

namespace testsupport {

TestProgramRun RunTestProgram(const std::string& runner, const std::string& name, const TempDir& dir,
                              const TestProgramOptions& opt) {
  const std::string root = dir.File("board-root");
  // File creates only the parents of the path it returns, so the root folder itself has to be made
  // here.
  mkdir(root.c_str(), 0755);
  std::vector<std::string> env = {"RACER_BOARD_ROOT=" + root, "RACER_UNPACED=1"};
  if (!opt.input_script.empty()) env.push_back("RACER_INPUT_SCRIPT=" + dir.Write("input.txt", opt.input_script));
  std::vector<std::string> paths;
  std::string shot_list;
  for (int f : opt.shots) {
    paths.push_back(dir.File("frame-" + std::to_string(f) + ".ppm"));
    // Frames 30 and 60 give "30:<path>,60:<path>", each with its own file below dir.
    shot_list += (shot_list.empty() ? "" : ",") + std::to_string(f) + ":" + paths.back();
  }
  if (!shot_list.empty()) env.push_back("RACER_TEST_SHOT=" + shot_list);
  env.insert(env.end(), opt.env.begin(), opt.env.end());
  std::vector<std::string> args = {name};
  // Without a limit the argument is left out, not passed as 0.
  if (opt.frames > 0) args.push_back(std::to_string(opt.frames));

  TestProgramRun r;
  // Any negative time limit asks for the time left of the whole-program bound; 0 is passed on as
  // it is.
  r.run = RunProgram(runner, args, env, dir.File("runner.log"),
                     opt.time_limit_ms < 0 ? WholeProgramTimeLeftMs() : opt.time_limit_ms,
                     opt.data_dir.empty() ? dir.path() : opt.data_dir);
  for (const std::string& p : paths) {
    PpmImage pic;
    // Reset, so that nothing of a half-read picture remains. It is still pushed, which keeps
    // shots[i] in step with opt.shots[i].
    if (!ReadPpm(p, &pic)) pic = PpmImage{};
    r.shots.push_back(pic);
  }
  return r;
}

}  // namespace testsupport
