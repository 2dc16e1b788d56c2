/*
 * Turns the options into a command line for the lab script, runs it to its end, and gathers the
 * results from the files it leaves in the output directory. The status file supplies each
 * cabinet's exit status and end time, the modes file its timed mode lines, and the log its output.
 * An entry missing from the status file leaves the field at its default of -1.
 */
#include "testsupport/link_racers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/board_root.h"
#include "testsupport/link_lab.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

namespace testsupport {

namespace {

std::string Slurp(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

LinkRacersRun RunLinkRacers(const std::string& dir, const LinkRacers& o) {
  LinkRacersRun run;
  platform::MakeDirs(dir);
  // The script kills its programs at its own limit and then stops its servers: it has two minutes
  // for that.
  constexpr int kStopS = 120;
  // With 600000 ms left the limit is 600 - 120 = 480 s; with less than 121 s left it is held at 1.
  // A positive option is taken as it is.
  const int limit_s = o.time_limit_s > 0 ? o.time_limit_s : std::max(1, WholeProgramTimeLeftMs() / 1000 - kStopS);
  std::vector<std::string> args = {RACER_SOURCE_DIR "/scripts/linklab.sh", "--out", dir, "--shot", o.shot,
                                   "--test-frame", std::to_string(o.test_frame), "--time-limit",
                                   std::to_string(limit_s), "--up-limit", std::to_string(limit_s),
                                   "--wait", std::to_string(o.wait_ms)};
  if (o.namespaces) args.push_back("--netns");
  if (o.kill) {
    args.push_back("--kill");
    args.push_back(std::to_string(o.kill));
  }
  if (!o.loss.empty()) {
    args.push_back("--loss");
    args.push_back(o.loss);
  }
  for (size_t i = 0; i < o.inputs.size(); ++i) {
    // An empty script is skipped without shifting the rest: inputs[2] is still passed as cabinet
    // 3.
    if (o.inputs[i].empty()) continue;
    args.insert(args.end(), {"--input", std::to_string(i + 1), o.inputs[i]});
  }
  if (!o.shot_at_line.empty()) {
    args.insert(args.end(), {"--shot-at", o.shot_at_line, o.shot_at_name, "--shot-delay",
                             std::to_string(o.shot_at_delay_ms)});
  }
  // The cabinet count is the positional argument, placed after all the options.
  args.push_back(std::to_string(o.cabinets));
  // The outer limit is the script's own plus the stop time, 600000 ms for a limit of 480 s, so the
  // script reaches its limit first and can still stop its servers.
  const ProgramRun r = RunProgram("/bin/bash", args,
                                  {"RACER_BUILD_DIR=" RACER_BUILD_DIR,
                                   "RACER_LINK_PORT=" + std::to_string(FreeUdpPort())},
                                  dir + "/linklab.out", (limit_s + kStopS) * 1000);
  run.status = r.status;
  run.out = r.out;
  const std::string status = Slurp(dir + "/status");
  for (int i = 1; i <= o.cabinets; ++i) {
    LinkRacerCabinet c;
    const std::string base = dir + "/cabinet" + std::to_string(i);
    c.log = Slurp(base + ".log");
    // The picture members are paths only; nothing here checks that the files exist.
    c.picture = base + ".ppm";
    c.progress = base + "-progress.ppm";
    c.shot_at = base + "-" + o.shot_at_name + ".ppm";
    const std::string modes = Slurp(base + ".modes");
    // Each row is a time, a space and the line: "1234 ##MODE INIT## GAME" gives 1234 and the rest.
    // A row without a space is dropped, and a last row without a newline still counts.
    for (size_t at = 0; at < modes.size();) {
      size_t end = modes.find('\n', at);
      if (end == std::string::npos) end = modes.size();
      const std::string row = modes.substr(at, end - at);
      const size_t space = row.find(' ');
      if (space != std::string::npos) c.modes.push_back({std::atoll(row.c_str()), row.substr(space + 1)});
      at = end + 1;
    }
    const std::string key = "cabinet " + std::to_string(i) + " exit ";
    const size_t at = status.find(key);
    // Reads the number right after the key, so "cabinet 2 exit 137" gives 137. If no number
    // follows, sscanf leaves the field unchanged.
    if (at != std::string::npos) std::sscanf(status.c_str() + at + key.size(), "%d", &c.status);
    const std::string ended = "cabinet " + std::to_string(i) + " ended ";
    const size_t e = status.find(ended);
    if (e != std::string::npos) std::sscanf(status.c_str() + e + ended.size(), "%d", &c.ended_ms);
    run.cabinets.push_back(c);
  }
  return run;
}

long long LinkRacerCabinet::ModeTime(const std::string& line, int n) const {
  for (const ModeLine& m : modes) {
    // n is counted down only on a matching line, because && stops before it otherwise. With n = 1
    // the first match lowers it to 0 and the second is returned.
    if (m.line == line && n-- == 0) return m.ms;
  }
  return -1;
}

}  // namespace testsupport
