// Linked racer programs for whole-program tests: two to four cabinets, each with its own board
// root, input script and headless server, run paced and in lockstep by scripts/linklab.sh (the
// script a person runs by hand), over 127.0.0.N on a free UDP port or each in a network namespace
// of its own inside one private namespace. Each program ends when its input script presses TEST.
// The scripts count their frames from the frame the cabinet's link came up, which the cabinets
// share: a frame named in two cabinets' scripts comes at the same time on both.
//
//   testsupport::LinkRacers opt;  opt.cabinets = 3;
//   testsupport::LinkRacersRun run = testsupport::RunLinkRacers(dir.path() + "/lab", opt);
//   // run.cabinets[i].status, .log, .picture, .progress
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct LinkRacers {
  int cabinets = 3;
  bool namespaces = false;
  std::string loss;        // RACER_LINK_LOSS of every cabinet ("10": 10 % of datagrams dropped)
  int test_frame = 1000;   // frame from which TEST is held, counted from the link's coming up
  // Programs still running then are killed, and the links must be up by then; 0: what is left of
  // the whole-program bound once the lab has had its time to stop.
  int time_limit_s = 0;
  int kill = 0;            // cabinet (1 to 4) killed with SIGKILL two seconds after all came up
  std::string shot = "ppm";  // pictures: "ppm" or "none"
  // Input scripts by cabinet, frames counted from the link's coming up (empty: TEST from
  // test_frame only).
  std::vector<std::string> inputs;
  // A picture of each cabinet's screen a second after it prints this line (empty: none).
  std::string shot_at_line;
  std::string shot_at_name = "at";
  int shot_at_delay_ms = 1000;
  // Each frame's wait for the others' blocks: long enough that the cabinets run in lockstep
  // however busy the machine is (2 is the arcade's).
  int wait_ms = 200;
};

struct LinkRacerCabinet {
  int status = -1;       // exit status; 137 when killed
  std::string log;       // the program's output
  std::string picture;   // PPM of its screen at "CONNECTION WAS ESTABLISHED"
  std::string progress;  // PPM of its progress screen while the cabinets look for each other
  std::string shot_at;   // PPM of its screen a second after `shot_at_line`
  int ended_ms = -1;     // with `kill`: when it ended, in milliseconds after the kill
  // Its "##MODE INIT## ..." lines in order, each with the wall-clock time (milliseconds) it
  // appeared.
  struct ModeLine {
    long long ms;
    std::string line;
  };
  std::vector<ModeLine> modes;
  // The time of the n-th (from 0) appearance of `line` ("##MODE INIT## GAME"), -1 when none.
  long long ModeTime(const std::string& line, int n = 0) const;
};

struct LinkRacersRun {
  int status = -1;  // the script's: 0 all came up together, left SYSTEM and ended with 0;
                    // 3 no network namespaces can be made here
  std::string out;  // the script's own output
  std::vector<LinkRacerCabinet> cabinets;
};

// Runs the lab with everything in `dir` (created); the racer, make_sample_data and
// make_linked_board programs of this build.
LinkRacersRun RunLinkRacers(const std::string& dir, const LinkRacers& options);

}  // namespace testsupport
