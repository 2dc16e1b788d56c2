// The README's run (scripts/launch.sh, which scripts/run.sh starts once the build is done) stopped
// as a user stops it, with no display of its own, so that the launcher starts its headless
// server: Ctrl+C in its terminal, which reaches every program of the terminal's foreground group
// (the launcher, the cabinet's loop and racer) and is passed on by each launcher besides; SIGTERM
// to the launcher's process alone; and the terminal closed (SIGHUP to the launcher, which passes it
// on). Each way racer ends in order once (its line, the bookkeeping saved once, 128 + the signal),
// then the launcher with the same status, then the server: nothing is left running in the
// terminal's session, and the server is gone. The display driver's program cache is the build's, as
// the README's run keeps it.
//
// Below it, what the stop rests on, with stand-in programs in place of the game: the relay of the
// launchers (scripts/stop_relay.sh) passes a stop that comes while it starts a program on to that
// program; `scripts/xserver.sh run` passes Ctrl+C and a closed terminal on, waits for the program's
// own end and only then stops its server, leaving no log behind; scripts/launch.sh started from a
// folder of the user's takes a relative build folder and board root there and keeps the last few
// server logs; and the sweeps at the end stop the launchers, run.sh and ctest at every moment of
// their start, in a folder whose path holds a space and a ';'.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/processes.h"
#include "tests/e2e/racer_run.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

using e2e::Alive;
using e2e::Comm;
using e2e::InSession;
using e2e::StatField;
using testsupport::WholeProgramTimeLeftMs;

namespace {

size_t Count(const std::string& out, const std::string& line, size_t from) {
  size_t n = 0;
  for (size_t p = out.find(line, from); p != std::string::npos; p = out.find(line, p + 1)) ++n;
  return n;
}

// The launcher's headless server, named by the display's lock file; ended however the test ends,
// when the launcher has not.
struct Server {
  int pid = -1;
  ~Server() {
    if (pid > 0 && Alive(pid) && Comm(pid) == "Xorg\n") kill(pid, SIGKILL);
  }
};

// What is left of a run after a stop: the processes of `session` (-1: none) and any whose command
// line names `folder`; and the same looked for until none is, `ms` at most (below).
std::vector<std::string> LeftBehind(int session, const std::string& folder);
std::vector<std::string> LeftAfter(int session, const std::string& folder, int ms);

// How a user stops a program in a terminal.
enum class How { kTerm, kCtrlC, kTwoCtrlC, kClose };

struct Stop {
  const char* name;
  How how;
  int sig;
};
constexpr Stop kStops[] = {
    {"SIGTERM to the launcher alone", How::kTerm, SIGTERM},
    {"Ctrl+C in the terminal", How::kCtrlC, SIGINT},
    {"the terminal closed", How::kClose, SIGHUP},
};

bool Deliver(testsupport::RunningProgram& p, How how, int gap_ms = 0) {
  switch (how) {
    case How::kTerm:
      return p.Signal(SIGTERM);
    case How::kCtrlC:
      return p.Type("\x03");
    case How::kTwoCtrlC:
      if (!p.Type("\x03")) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
      return p.Type("\x03") || !p.Running();
    case How::kClose:
      return p.CloseTerminal();
  }
  return false;
}

TEST(LauncherStopE2E, CtrlCSigtermOrAClosedTerminalEndRacerInOrderThenTheLauncherThenItsServer) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  const struct Case {
    const char* name;
    How how;
    int sig;
  } cases[] = {
      {"Ctrl+C in the terminal", How::kCtrlC, SIGINT},
      {"SIGTERM to the launcher alone", How::kTerm, SIGTERM},
      {"the terminal closed", How::kClose, SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    // A board that has shown its notice before: the boot goes straight to INFO.
    dir.Write("root/var/tmp/warning", std::string());
    const std::string status = std::to_string(128 + c.sig);
    const std::string name = e2e::SignalName(c.sig);
    // With the terminal closed, what the launcher and racer print goes nowhere: there their output
    // goes to a file of their own, the terminal staying the session's.
    const std::string out = dir.path() + "/out.txt";
    std::string command = "exec bash '" RACER_SOURCE_DIR "/scripts/launch.sh' '" RACER_BUILD_DIR "'";
    if (c.how == How::kClose) command += " >> '" + out + "' 2>&1";
    Server server;
    testsupport::RunningProgram launcher;
    launcher.UseTerminal();
    ASSERT_TRUE(launcher.Start("/usr/bin/env",
                               {"-u", "DISPLAY", "/bin/sh", "-c", command},
                               {"RACER_BOARD_ROOT=" + dir.path() + "/root", "RACER_DATA_DIR=" + dir.path() + "/sample-data",
                                "RACER_XORG_LOG_DIR=" + dir.path(), "RACER_AUDIO=null", "RACER_UNPACED=1", "RACER_WARM_UP_HELPERS=0"},
                               c.how == How::kClose ? out : dir.File("terminal.txt"), dir.path()));
    const std::string started = "running on the headless server :";
    ASSERT_TRUE(launcher.WaitForOutput(started, WholeProgramTimeLeftMs())) << launcher.Output();
    const std::string display = std::to_string(std::atoi(launcher.Output().c_str() + launcher.Output().find(started) + started.size()));
    const std::vector<uint8_t> lock = testsupport::ReadFileBytes("/tmp/.X" + display + "-lock");
    server.pid = std::atoi(std::string(lock.begin(), lock.end()).c_str());
    ASSERT_TRUE(server.pid > 0 && Comm(server.pid) == "Xorg\n") << display << ": " << server.pid;
    ASSERT_TRUE(launcher.WaitForOutput("##MODE INIT## INFO\n", WholeProgramTimeLeftMs())) << launcher.Output();
    const size_t info = launcher.Output().find("##MODE INIT## INFO\n");

    const int session = launcher.Pid();
    ASSERT_TRUE(Deliver(launcher, c.how));
    const testsupport::ProgramRun r = launcher.Wait(WholeProgramTimeLeftMs());
    EXPECT_EQ(r.status, 128 + c.sig) << r.out;
    long in_frame = -1, after_frame = -1;
    EXPECT_TRUE(e2e::StopLine(r.out.substr(info), "racer: " + name, "the game", 128 + c.sig, &in_frame, &after_frame))
        << r.out;
    const std::string ending = "racer: " + name + " in frame ";
    const std::vector<size_t> at =
        e2e::InOrder(r.out.substr(info), {ending, "Save BookkeepingData\n", "cabinet: racer ended (status " + status + ")\n"});
    EXPECT_NE(at.back(), std::string::npos) << r.out;
    if (at.front() != std::string::npos) {
      EXPECT_EQ(Count(r.out, "Save BookkeepingData\n", info + at.front()), 1u) << r.out;
    }
    EXPECT_EQ(r.out.find("the program ends at once"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("the display went away"), std::string::npos) << r.out;
    EXPECT_EQ(InSession(session), std::vector<std::string>()) << r.out;
    EXPECT_FALSE(Alive(server.pid)) << "the server " << server.pid << " still runs\n" << r.out;
  }
}

// A program that takes SIGINT, SIGTERM and SIGHUP as racer does, with a line, and ends on them;
// one that never gets its stop says so when it gives up waiting, five minutes later: far longer than
// any delay a busy machine gives a stop passed on in time. It holds the signals blocked from its
// first statement and takes them only inside sigsuspend, so none it gets can wait unseen behind a
// blocking call (as a shell's trap or perl's deferred handler may, until the call returns); before
// that first statement a stop ends it by the signal's default action, which is also the stop.
const char kStandIn[] = R"(#!/usr/bin/perl
use POSIX ();
BEGIN { POSIX::sigprocmask(POSIX::SIG_BLOCK(), POSIX::SigSet->new(POSIX::SIGINT(), POSIX::SIGTERM(), POSIX::SIGHUP())); }
$| = 1;
my %status = (INT => 130, TERM => 143, HUP => 129);
for my $sig (keys %status) { $SIG{$sig} = sub { print "stand-in: SIG$sig\n"; POSIX::_exit($status{$sig}); }; }
$SIG{ALRM} = sub { print "stand-in: no stop\n"; POSIX::_exit(0); };
print "stand-in $$ runs\n";
alarm 300;
POSIX::sigsuspend(POSIX::SigSet->new()) while 1;
)";

// Writes a program at dir/REL, runnable.
std::string WriteStandIn(testsupport::TempDir& dir, const std::string& rel, const std::string& text = kStandIn) {
  const std::string path = dir.Write(rel, text);
  chmod(path.c_str(), 0755);
  return path;
}

// The stand-ins' process ids, from their first lines.
std::vector<int> StandIns(const std::string& out) {
  std::vector<int> pids;
  const std::string tag = "stand-in ";
  for (size_t p = out.find(tag); p != std::string::npos; p = out.find(tag, p + 1))
    if (const int pid = std::atoi(out.c_str() + p + tag.size())) pids.push_back(pid);
  return pids;
}

std::vector<int> StillRunning(const std::vector<int>& pids) {
  std::vector<int> left;
  for (int pid : pids) {
    if (Alive(pid)) left.push_back(pid);
  }
  return left;
}

// A stop that has come before the relay starts a program, or comes while it does, reaches the
// program: each run ends with the signal's status, none waits in vain. "While" is tied to the run:
// the stop is sent from beside the shell as soon as the program's supervisor (dumb-init, the child
// of the script's waiter) is there,
// so it lands as the supervisor starts the program, whatever the machine's load (dumb-init alone
// loses a stop that comes before its program runs); each sender says so before it sends. 25 runs
// of each, five at a time.
TEST(LauncherStopE2E, TheRelayPassesAStopThatComesAsItStartsTheProgram) {
  testsupport::TempDir dir;
  const std::string standIn = WriteStandIn(dir, "bin/stand-in");
  const std::string driver = dir.Write("driver.sh", R"SH(
relay=$1 when=$2 sig=$3 standin=$4
one() {
  bash -c 'source "$1"
    if [ "$2" = before ]; then
      kill -s "$3" $$
    else
      ( until pgrep -x dumb-init -P "$(pgrep -d, -P $$)" >/dev/null; do :; done; echo "sender: sends"; kill -s "$3" $$ ) &
    fi
    relay_run "$4"
    echo "relay: status $?"' relay "$relay" "$when" "$sig" "$standin"
}
for lane in 1 2 3 4 5; do
  ( for i in 1 2 3 4 5; do one; done ) &
done
wait
)SH");
  const struct Case {
    const char* when;
    int sig;
  } cases[] = {{"before", SIGINT}, {"while", SIGINT}, {"before", SIGTERM},
               {"while", SIGTERM}, {"before", SIGHUP}, {"while", SIGHUP}};
  for (const Case& c : cases) {
    const std::string name = c.sig == SIGINT ? "INT" : c.sig == SIGTERM ? "TERM" : "HUP";
    SCOPED_TRACE(std::string(c.when) + " SIG" + name);
    const testsupport::ProgramRun r =
        testsupport::RunProgram(e2e::kUsersStart, {"/bin/bash", driver, RACER_SOURCE_DIR "/scripts/stop_relay.sh", c.when, name, standIn},
                                {}, dir.File(std::string(c.when) + name + ".log"), WholeProgramTimeLeftMs());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Count(r.out, "relay: status " + std::to_string(128 + c.sig) + "\n", 0), 25u) << r.out;
    if (std::string(c.when) == "while") {
      EXPECT_EQ(Count(r.out, "sender: sends\n", 0), 25u) << r.out;
    }
    EXPECT_EQ(Count(r.out, "stand-in: no stop", 0), 0u) << r.out;
    EXPECT_EQ(StillRunning(StandIns(r.out)), std::vector<int>()) << r.out;
  }
}

// Stops every half a millisecond while the relay starts program after program: each is taken, and
// none is read as part of the script's own code (bash reads a substitution's text again as it runs
// it, and a trap taken then fails to parse: the stop is lost). Each program runs until a stop ends
// it, so each run sees one, however slowly the sender runs.
TEST(LauncherStopE2E, StopsComingThroughoutTheRelaysStartsAreEachTaken) {
  testsupport::TempDir dir;
  const std::string driver = dir.Write("driver.sh", R"SH(
source "$1"
perl -MTime::HiRes=usleep -e 'while (kill("HUP", $ARGV[0])) { usleep(500) }' $$ &
sender=$!
seen=0
for ((i = 0; i < 100; i++)); do
  stop=
  relay_run sleep 60
  [ -z "$stop" ] || ((seen += 1))
done
kill "$sender"
echo "relay: $seen of $i runs saw their stop"
)SH");
  const testsupport::ProgramRun r =
      testsupport::RunProgram(e2e::kUsersStart, {"/bin/bash", driver, RACER_SOURCE_DIR "/scripts/stop_relay.sh"}, {},
                              dir.File("driver.log"), WholeProgramTimeLeftMs());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("relay: 100 of 100 runs saw their stop\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("unexpected"), std::string::npos) << r.out;
}

// A stop that comes as a script ends (a step it stopped failed, say) is the script's status, through
// its clean-up, whatever status the script was ending with.
TEST(LauncherStopE2E, AStopAsTheScriptEndsIsItsStatus) {
  testsupport::TempDir dir;
  const std::string script = dir.Write("ending.sh", R"SH(
source "$1"
trap 'relay_finish $?' EXIT
kill -s "$2" $$
exit "$3"
)SH");
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (const char* status : {"0", "1"}) {
      SCOPED_TRACE(e2e::SignalName(sig) + " as the script ends with " + status);
      const testsupport::ProgramRun r = testsupport::RunProgram(
          e2e::kUsersStart, {"/bin/bash", script, RACER_SOURCE_DIR "/scripts/stop_relay.sh", e2e::SignalName(sig).substr(3), status},
          {}, dir.File("ending.log"), WholeProgramTimeLeftMs());
      EXPECT_EQ(r.status, 128 + sig) << r.out;
    }
  }
}

// A script killed outright as its program starts takes the program with it, even when it is gone
// before the waiter has written the program's supervisor into its pipe. Here nobody reads that pipe
// from the start: the waiter lives on with the program (a write into the pipe used to end it,
// SIGPIPE, as dumb-init started the program) until the script is killed, then ends the program.
TEST(LauncherStopE2E, AWaiterWhosePipeNobodyReadsEndsItsProgramWithTheScript) {
  testsupport::TempDir dir;
  const std::string standIn = WriteStandIn(dir, "bin/stand-in");
  const std::string script = dir.Write("script.sh", R"SH(
exec 3> >(exit 0)
reader=$!
while [ -e "/proc/$reader" ]; do :; done
setpriv --pdeathsig USR1 bash "$1/relay_waiter.sh" $$ "" "" "$2" &
echo "waiter $!"
# The script lives on until the test kills it.
exec sleep 600
)SH");
  testsupport::RunningProgram run;
  ASSERT_TRUE(run.Start(e2e::kUsersStart, {"/bin/bash", script, RACER_SOURCE_DIR "/scripts", standIn}, {}, dir.File("run.log")));
  ASSERT_TRUE(run.WaitForOutput("waiter ", WholeProgramTimeLeftMs())) << run.Output();
  ASSERT_TRUE(run.WaitForOutput(" runs\n", WholeProgramTimeLeftMs())) << run.Output();
  const std::string out = run.Output();
  const int waiter = std::atoi(out.c_str() + out.find("waiter ") + 7);
  ASSERT_GT(waiter, 0) << out;
  EXPECT_TRUE(Alive(waiter)) << out;
  EXPECT_EQ(out.find("stand-in: SIG"), std::string::npos) << out;
  ASSERT_TRUE(run.Signal(SIGKILL));
  EXPECT_EQ(run.Wait(WholeProgramTimeLeftMs()).signal, SIGKILL);
  // The program ends after the script: what it printed is in the log once nothing is left.
  EXPECT_EQ(LeftAfter(-1, dir.path(), 35000), std::vector<std::string>()) << run.Output();
  EXPECT_NE(run.Output().find("stand-in: SIGTERM\n"), std::string::npos) << run.Output();
}

// A program that ends at once on its first stop (its status also into STANDIN_READY.st) and has the
// script that runs it sent a second stop (STANDIN_SECOND, to STANDIN_SCRIPT) as its supervisor ends:
// from a helper out of the program's group (which dumb-init sends SIGTERM as the program ends), the
// moment the supervisor is seen to have ended, before its parent has collected it. That is where a
// second stop could once cut the script's wait short: the supervisor's end collected, not yet
// recorded. STANDIN_READY gets its pid once it runs.
const char kSecondStopStandIn[] = R"(#!/usr/bin/perl
use POSIX ();
use Time::HiRes ();
BEGIN { POSIX::sigprocmask(POSIX::SIG_BLOCK(), POSIX::SigSet->new(POSIX::SIGINT(), POSIX::SIGTERM(), POSIX::SIGHUP())); }
my %status = (INT => 130, TERM => 143, HUP => 129);
my $supervisor = getppid();
for my $sig (keys %status) {
  $SIG{$sig} = sub {
    if (fork == 0) {
      setpgrp(0, 0);
      $SIG{$_} = 'IGNORE' for keys %status;
      my $end = Time::HiRes::time() + 10;
      while (Time::HiRes::time() < $end) {
        open(my $s, '<', "/proc/$supervisor/stat") or last;
        my $line = <$s>;
        last if !defined $line || $line =~ /\) [ZX] /;
      }
      kill $ENV{STANDIN_SECOND}, $ENV{STANDIN_SCRIPT};
      POSIX::_exit(0);
    }
    if (open(my $f, '>', "$ENV{STANDIN_READY}.st")) { print $f $status{$sig}; close $f; }
    POSIX::_exit($status{$sig});
  };
}
if (open(my $f, '>', $ENV{STANDIN_READY})) { print $f "$$\n"; close $f; }
POSIX::sigsuspend(POSIX::SigSet->new()) while 1;
)";

// Two stops close together: the first to the script once its program runs, the second as the
// program's supervisor ends (SIGINT then SIGHUP, as a Ctrl+C and the terminal closed after it, or
// SIGTERM twice), on `xserver.sh run` (its server another child of the script's) and on a script
// whose program is its only child. Each run ends within 30 s with the program's own status, and
// nothing is left. A stop that cut the script's wait short once left it waiting for its other
// children (about one run in twenty) or lost the status (one in ten): the runs here are enough that
// the whole fails every time then.
TEST(LauncherStopE2E, TwoStopsCloseTogetherKeepTheProgramsStatusAndLeaveNothingWaiting) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string standIn = WriteStandIn(dir, "bin/stand-in", kSecondStopStandIn);
  const std::string relay = dir.Write("relay.sh", "source '" RACER_SOURCE_DIR "/scripts/stop_relay.sh'\nrelay_run \"$@\"\n");
  const std::string driver = dir.Write("driver.sh", R"(
runs=$1 work=$2
shift 2
one() {
  local ready=$work/ready.$1 pid i status
  rm -f "$ready" "$ready.st"
  # SIGINT as a shell with job control leaves it (an asynchronous command of one without starts
  # ignoring it).
  STANDIN_READY=$ready STANDIN_SECOND=$3 env --default-signal=INT \
    bash -c 'export STANDIN_SCRIPT=$$; exec "$@"' one "${cmd[@]}" > "$work/out.$1" 2>&1 &
  pid=$!
  until [ -s "$ready" ] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.005; done
  kill -s "$2" "$pid"
  for ((i = 0; i < 3000; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
  if kill -0 "$pid" 2>/dev/null; then echo "run $1: hung"; kill -9 "$pid"; wait "$pid"; return; fi
  wait "$pid"
  status=$?
  i=none
  [ -s "$ready.st" ] && i=$(< "$ready.st")
  echo "run $1: script $status program $i"
}
cmd=("$@")
for lane in 1 2 3 4; do
  ( for ((n = lane; n <= runs; n += 4)); do if ((n % 2)); then one "$n" INT HUP; else one "$n" TERM TERM; fi; done ) &
done
wait
)");
  const struct Case {
    const char* name;
    int runs;
    std::vector<std::string> command;
  } cases[] = {
      {"xserver.sh run", 40, {"bash", RACER_SOURCE_DIR "/scripts/xserver.sh", "run", standIn}},
      {"a script whose program is its only child", 160, {"bash", relay, standIn}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"/bin/bash", driver, std::to_string(c.runs), dir.path()};
    args.insert(args.end(), c.command.begin(), c.command.end());
    const testsupport::ProgramRun r = testsupport::RunProgram(
        e2e::kUsersStart, args, {"RACER_XORG_LOG_DIR=" + dir.path()}, dir.File("driver.log"), WholeProgramTimeLeftMs());
    ASSERT_EQ(r.status, 0) << r.out;
    size_t kept = 0;
    for (int n = 1; n <= c.runs; ++n) {
      const std::string tag = "run " + std::to_string(n) + ": ";
      const size_t at = r.out.find(tag);
      ASSERT_NE(at, std::string::npos) << tag << "\n" << r.out;
      const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
      int script = -1, program = -2;
      if (std::sscanf(line.c_str() + tag.size(), "script %d program %d", &script, &program) == 2 && script == program) {
        ++kept;
      } else {
        ADD_FAILURE() << line;
      }
    }
    EXPECT_EQ(kept, static_cast<size_t>(c.runs)) << r.out;
    EXPECT_EQ(LeftAfter(-1, dir.path(), 35000), std::vector<std::string>()) << r.out;
  }
}

// A script started with its input or its output closed (a service, `<&-`) still runs its programs
// through the relay, with /dev/null in their place, and gets their status: as a user starts it
// (under dumb-init) and inside another script's program (in the foreground).
TEST(LauncherStopE2E, TheRelayRunsProgramsOfAScriptWhoseInputOrOutputIsClosed) {
  testsupport::TempDir dir;
  const std::string script =
      "source '" RACER_SOURCE_DIR "/scripts/stop_relay.sh'\n"
      "relay_run /bin/sh -c 'read -r line; exit 3' <&-; echo \"input closed: $?\"\n"
      "relay_run /bin/sh -c 'echo lost; exit 4' >&-; echo \"output closed: $?\"\n"
      "relay_run /bin/sh -c 'echo \"parent: $(cat /proc/$PPID/comm)\"'\n";
  const std::string inside = dir.Write("inside.sh", "source '" RACER_SOURCE_DIR "/scripts/stop_relay.sh'\nrelay_run bash -c \"$1\"\n");
  const struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* parent;  // of the program
  } cases[] = {{"as a user starts it", {"/bin/bash", "-c", script}, "dumb-init"},
               {"inside another script's program", {"/bin/bash", inside, script}, "bash"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testsupport::ProgramRun r =
        testsupport::RunProgram(e2e::kUsersStart, c.args, {}, dir.File("out.txt"), WholeProgramTimeLeftMs());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("input closed: 3\noutput closed: 4\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("lost"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("parent: ") + c.parent + "\n"), std::string::npos) << r.out;
  }
}

// Whether `pid` has a handler of its own for `sig`.
bool Catches(int pid, int sig) {
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes("/proc/" + std::to_string(pid) + "/status");
  const std::string status(bytes.begin(), bytes.end());
  const size_t at = status.find("SigCgt:\t");
  return at != std::string::npos && (std::strtoull(status.c_str() + at + 8, nullptr, 16) >> (sig - 1) & 1) != 0;
}

// Waits until the launcher has set its trap for `sig` (before that the signal simply ends it).
bool WaitUntilCaught(testsupport::RunningProgram& launcher, int sig) {
  while (!Catches(launcher.Pid(), sig)) {
    if (!launcher.Running() || WholeProgramTimeLeftMs() <= 0) return false;
    std::this_thread::yield();
  }
  return true;
}

// SIGTERM to the cabinet's launcher alone, at delays from the moment it takes the signal that
// sweep over its start of racer (a stand-in): the launcher ends with 143 each time, after the
// program it started has ended on the signal, and leaves nothing running. Killed outright at
// moments as close (half a millisecond apart over its first 30), as the program's supervisor starts
// and before, it takes the program with it: nothing is left.
TEST(LauncherStopE2E, SigtermToTheCabinetAsItStartsRacerEndsBoth) {
  testsupport::TempDir dir;
  WriteStandIn(dir, "bin/racer");
  for (int sig : {SIGTERM, SIGKILL}) {
    for (int us = 0; us <= (sig == SIGKILL ? 30000 : 60000); us += (sig == SIGKILL ? 500 : 2000)) {
      SCOPED_TRACE(std::string(strsignal(sig)) + ", " + std::to_string(us) + " us after the launcher set its trap");
      testsupport::RunningProgram launcher;
      ASSERT_TRUE(launcher.Start(e2e::kUsersStart, {"/bin/bash", RACER_SOURCE_DIR "/scripts/cabinet.sh", dir.path() + "/bin"},
                                 {"RACER_BOARD_ROOT=" + dir.path() + "/root"}, dir.File("cabinet.log"), dir.path()));
      ASSERT_TRUE(WaitUntilCaught(launcher, SIGTERM)) << launcher.Output();
      std::this_thread::sleep_for(std::chrono::microseconds(us));
      ASSERT_TRUE(launcher.Signal(sig));
      const testsupport::ProgramRun r = launcher.Wait(WholeProgramTimeLeftMs());
      if (sig == SIGKILL) {
        EXPECT_EQ(r.signal, SIGKILL) << r.out;
        EXPECT_EQ(LeftAfter(-1, dir.path(), 35000), std::vector<std::string>()) << r.out;
        continue;
      }
      EXPECT_EQ(r.status, 143) << r.out;
      EXPECT_EQ(r.out.find("stand-in: no stop"), std::string::npos) << r.out;
      EXPECT_EQ(StillRunning(StandIns(r.out)), std::vector<int>()) << r.out;
    }
  }
}

// The Xorg processes whose parent is `pid`.
std::vector<int> ServersOf(int pid) {
  std::vector<int> servers;
  for (const std::string& c : e2e::ChildrenOf(pid))
    if (c.substr(c.find(' ') + 1) == "(Xorg)") servers.push_back(std::atoi(c.c_str()));
  return servers;
}

// The README's command for a terminal with no display, stopped once the test program runs, with
// Ctrl+C or by closing the terminal: the program gets the stop (from the terminal and again from
// the script) and ends in order on its display, with its line; the script ends after it with its
// status, its server stopped and its log removed. With the terminal closed, what they print goes
// nowhere: there the command's output goes to a file of its own, the terminal staying the session's.
TEST(LauncherStopE2E, CtrlCOrAClosedTerminalOnTheHeadlessCommandEndsTheProgramInOrderThenItsServer) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  const struct Case {
    const char* name;
    How how;
    int sig;
  } cases[] = {{"Ctrl+C", How::kCtrlC, SIGINT}, {"the terminal closed", How::kClose, SIGHUP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string data = e2e::MakeSampleTree(dir);
    const std::string logs = dir.path() + "/logs";
    ASSERT_EQ(mkdir(logs.c_str(), 0755), 0);
    const std::string out = dir.path() + "/out.txt";
    std::string command =
        "exec bash '" RACER_SOURCE_DIR "/scripts/xserver.sh' run '" RACER_BIN_DIR "/racer_test' testTemplete 100000";
    if (c.how == How::kClose) command += " >> '" + out + "' 2>&1";
    Server server;
    testsupport::RunningProgram script;
    script.UseTerminal();
    ASSERT_TRUE(script.Start("/bin/sh", {"-c", command},
                             {"RACER_BOARD_ROOT=" + dir.path() + "/root", "RACER_XORG_LOG_DIR=" + logs, "RACER_AUDIO=null"},
                             c.how == How::kClose ? out : dir.File("terminal.txt"), data));
    ASSERT_TRUE(script.WaitForOutput("racer_test: testTemplete running\n", WholeProgramTimeLeftMs())) << script.Output();
    const std::vector<int> servers = ServersOf(script.Pid());
    ASSERT_EQ(servers.size(), 1u) << script.Output();
    server.pid = servers[0];

    const int session = script.Pid();
    ASSERT_TRUE(Deliver(script, c.how));
    const testsupport::ProgramRun r = script.Wait(WholeProgramTimeLeftMs());
    EXPECT_EQ(r.status, 128 + c.sig) << r.out;
    long in_frame = -1, after_frame = -1;
    const std::string head = "racer_test: testTemplete: " + e2e::SignalName(c.sig);
    EXPECT_TRUE(e2e::StopLine(r.out, head, "the test", 128 + c.sig, &in_frame, &after_frame)) << r.out;
    EXPECT_EQ(r.out.find("the display went away"), std::string::npos) << r.out;
    EXPECT_EQ(InSession(session), std::vector<std::string>()) << r.out;
    EXPECT_FALSE(Alive(server.pid)) << "the server " << server.pid << " still runs\n" << r.out;
    EXPECT_EQ(testsupport::FolderEntries(logs), std::vector<std::string>()) << r.out;
  }
}

// A run that passed leaves no log (nor the .old Xorg makes of a log file already there); one that
// failed keeps its log and names it.
TEST(LauncherStopE2E, TheHeadlessRunKeepsTheServerLogOnlyWhenTheCommandFailed) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  for (const char* command : {"true", "false"}) {
    SCOPED_TRACE(command);
    testsupport::TempDir dir;
    const std::string logs = dir.path() + "/logs";
    ASSERT_EQ(mkdir(logs.c_str(), 0755), 0);
    const testsupport::ProgramRun r =
        testsupport::RunProgram(e2e::kUsersStart, {"/bin/bash", RACER_SOURCE_DIR "/scripts/xserver.sh", "run", command},
                                {"RACER_XORG_LOG_DIR=" + logs}, dir.File("out.txt"), WholeProgramTimeLeftMs());
    const std::vector<std::string> left = testsupport::FolderEntries(logs);
    if (std::string(command) == "true") {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(left, std::vector<std::string>()) << r.out;
    } else {
      EXPECT_EQ(r.status, 1) << r.out;
      ASSERT_EQ(left.size(), 1u) << r.out;
      EXPECT_EQ(left[0].substr(left[0].size() - 4), ".log") << r.out;
      EXPECT_NE(r.out.find("xserver.sh: false ended with status 1: the server's log is " + logs + "/" + left[0] + "\n"),
                std::string::npos)
          << r.out;
    }
  }
}

// scripts/launch.sh started in a folder of the user's with a relative build folder and board root,
// and no display: both are taken in that folder (the launcher runs in the data tree), so racer (a
// stand-in) runs and gets the root as an absolute path that the launcher made; the server the
// launcher started leaves its log beside the four newest older ones, and no .old.
TEST(LauncherStopE2E, LaunchTakesRelativeFoldersInTheUsersFolderAndKeepsTheLastServerLogs) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string build = dir.path() + "/build";
  WriteStandIn(dir, "build/bin/make_sample_data", "#!/bin/bash\nmkdir -p \"$1\"\n");
  WriteStandIn(dir, "build/bin/racer",
               "#!/bin/bash\necho \"racer: root $RACER_BOARD_ROOT\"\n[ -d \"$RACER_BOARD_ROOT\" ] && echo \"racer: root made\"\n");
  ASSERT_EQ(mkdir((build + "/shader").c_str(), 0755), 0);
  for (int i = 0; i < 6; ++i) {
    const std::string log = dir.Write("build/racer-xorg-2" + std::to_string(i) + ".old.log", "an older run\n");
    const timespec times[2] = {{1000000 + i, 0}, {1000000 + i, 0}};
    utimensat(AT_FDCWD, log.c_str(), times, 0);
  }
  const testsupport::ProgramRun r = testsupport::RunProgram(
      e2e::kUsersStart, {"/usr/bin/env", "-u", "DISPLAY", "-u", "RACER_XORG_LOG_DIR", "/bin/bash", RACER_SOURCE_DIR "/scripts/launch.sh", "build"},
      {"RACER_BOARD_ROOT=board-root"}, dir.File("out.txt"), WholeProgramTimeLeftMs(), dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("running on the headless server :"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("racer: root " + dir.path() + "/board-root\nracer: root made\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cabinet: racer ended (status 0)\n"), std::string::npos) << r.out;
  std::vector<std::string> older, fresh;
  for (const std::string& f : testsupport::FolderEntries(build)) {
    if (f.rfind("racer-xorg-", 0) != 0) continue;
    (f.size() > 8 && f.compare(f.size() - 8, 8, ".old.log") == 0 ? older : fresh).push_back(f);
  }
  std::sort(older.begin(), older.end());
  EXPECT_EQ(older, (std::vector<std::string>{"racer-xorg-22.old.log", "racer-xorg-23.old.log", "racer-xorg-24.old.log",
                                              "racer-xorg-25.old.log"}))
      << r.out;
  ASSERT_EQ(fresh.size(), 1u) << r.out;
  EXPECT_EQ(fresh[0].substr(fresh[0].size() - 4), ".log") << fresh[0];
}


// ---- Stops at every moment of a launcher's start ------------------------------------------------
//
// The launchers as a user starts them, each in a terminal of its own, with stand-ins for what they
// run where the real programs add nothing: a sample writer that takes a moment, a game that takes
// SIGINT, SIGTERM and SIGHUP as racer does (a line, written to its terminal and to a file of its
// own, then 128 + the signal), and for scripts/run.sh a cmake and a ninja whose compile jobs run
// beside them. Everything sits below a folder whose path holds a space and a ';'.

// A stand-in of one process: a second process beside it would be left behind by a stop that ends
// it before its handlers are set, where the real program has none.
const char kGameStandIn[] = R"(#!/usr/bin/perl
$| = 1;
# As racer: output whose reader has gone (ctest ended) fails rather than ending the program.
$SIG{PIPE} = 'IGNORE';
sub say {
  my $line = shift;
  print "$line\n";
  if ($ENV{STANDIN_LOG} && open(my $f, '>>', $ENV{STANDIN_LOG})) { print $f "$line\n"; close $f; }
}
my %status = (INT => 130, TERM => 143, HUP => 129);
# As racer, a SIGHUP it was started ignoring (nohup) stays ignored.
for my $sig (keys %status) {
  next if $sig eq 'HUP' && ($SIG{HUP} // '') eq 'IGNORE';
  $SIG{$sig} = sub { say("stand-in: SIG$sig"); exit $status{$sig}; };
}
say("stand-in $$ runs root $ENV{RACER_BOARD_ROOT}");
sleep($ENV{STANDIN_SECONDS} // 60);
say("stand-in: no stop");
)";

const char kSampleWriterStandIn[] = R"(#!/usr/bin/perl
use File::Path qw(make_path);
make_path($ARGV[0]);
select(undef, undef, undef, 0.2);
)";

// A build step's stand-in (cmake, ninja): a line, jobs beside it until it is stopped (it ends them
// and waits for them, as ninja does) or has run its time (STANDIN_CMAKE_SECONDS,
// STANDIN_NINJA_SECONDS).
const char kBuildStandIn[] = R"(#!/usr/bin/perl
$| = 1;
my $name = $0 =~ s{.*/}{}r;
my @jobs;
sub end_jobs { kill 'TERM', @jobs; waitpid($_, 0) for @jobs; }
for my $sig (qw(INT TERM HUP)) { $SIG{$sig} = sub { end_jobs(); print "$name: stopped by SIG$sig\n"; exit 2; }; }
for (1 .. 2) {
  my $pid = fork;
  if ($pid == 0) { $SIG{$_} = 'DEFAULT' for qw(INT TERM HUP); exec 'sleep', '30'; exit 127; }
  push @jobs, $pid;
}
print "$name: building\n";
select(undef, undef, undef, $ENV{"STANDIN_\U$name\E_SECONDS"} // 0);
end_jobs();
print "$name: built\n";
)";

std::string WriteProgram(testsupport::TempDir& dir, const std::string& rel, const std::string& text) {
  const std::string path = dir.Write(rel, text);
  chmod(path.c_str(), 0755);
  return path;
}

// The folder of a user's whose path holds a space and a ';', with a build folder of stand-ins.
struct UsersFolder {
  testsupport::TempDir dir;
  const std::string rel = "My Games;x";
  std::string path = dir.path() + "/" + rel;
  std::string build = path + "/build";
  UsersFolder() {
    WriteProgram(dir, rel + "/build/bin/make_sample_data", kSampleWriterStandIn);
    WriteProgram(dir, rel + "/build/bin/racer", kGameStandIn);
    dir.Write(rel + "/build/shader/vs/none.vp", "");
    dir.Write(rel + "/logs/.keep", "");
  }
  std::string StandInLog() const { return path + "/stand-in.log"; }
};

// The command line of process `pid`, its arguments joined by blanks.
std::string CommandLine(int pid) {
  std::vector<uint8_t> bytes = testsupport::ReadFileBytes("/proc/" + std::to_string(pid) + "/cmdline");
  std::replace(bytes.begin(), bytes.end(), uint8_t(0), uint8_t(' '));
  return std::string(bytes.begin(), bytes.end());
}

// What still runs of what a launcher started: the processes of its terminal's session, and any
// other (a server, its keeper, a step in a session of its own) whose command line names the
// user's folder or the launcher's process.
std::vector<std::string> LeftBehind(int session, const std::string& folder) {
  std::vector<std::string> left = InSession(session);
  const std::string keeper = "xserver.sh keep " + std::to_string(session) + " ";
  for (const std::string& e : testsupport::FolderEntries("/proc")) {
    const int pid = std::atoi(e.c_str());
    if (pid <= 0 || !Alive(pid) || StatField(pid, 3) == std::to_string(session)) continue;
    const std::string cmd = CommandLine(pid);
    if (cmd.find(folder) != std::string::npos || cmd.find(keeper) != std::string::npos)
      left.push_back(std::to_string(pid) + " (" + cmd + ")");
  }
  return left;
}

// Waits up to `ms` for nothing of the run to be left.
std::vector<std::string> LeftAfter(int session, const std::string& folder, int ms) {
  std::vector<std::string> left = LeftBehind(session, folder);
  for (int waited = 0; !left.empty() && waited < ms; waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    left = LeftBehind(session, folder);
  }
  return left;
}

// Waits until the launcher's own program runs in its terminal (the test's process has become it,
// and its session's foreground group is the terminal's), so that a Ctrl+C reaches it.
bool WaitUntilItsOwn(testsupport::RunningProgram& p, const std::string& comm) {
  const std::string pid = std::to_string(p.Pid());
  while (Comm(p.Pid()) != comm + "\n" || StatField(p.Pid(), 5) != pid) {
    if (!p.Running() || WholeProgramTimeLeftMs() <= 0) return false;
    std::this_thread::yield();
  }
  return true;
}

// A launcher's end after a stop: 128 + the signal (or the signal itself, when it came before the
// script had its handlers and it had started nothing), nothing left running, and when the game
// had run, its own end on the signal in its file.
void ExpectStoppedAndGone(const testsupport::ProgramRun& r, int sig, int session, const UsersFolder& u) {
  EXPECT_TRUE(r.status == 128 + sig || (r.status == -1 && r.signal == sig))
      << "status " << r.status << ", signal " << r.signal << "\n" << r.out;
  EXPECT_EQ(LeftBehind(session, u.path), std::vector<std::string>()) << r.out;
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(u.StandInLog());
  const std::string game(bytes.begin(), bytes.end());
  if (game.find(" runs ") != std::string::npos) {
    const std::string name = e2e::SignalName(sig);
    EXPECT_NE(game.find("stand-in: " + name + "\n"), std::string::npos) << game << r.out;
  }
  EXPECT_EQ(game.find("no stop"), std::string::npos) << game;
}

// scripts/launch.sh in a terminal of its own, started in the user's folder on the stand-ins' build
// folder ("build"), with no display: it starts a server of its own.
bool StartLaunchSh(const UsersFolder& u, testsupport::RunningProgram& launcher) {
  launcher.UseTerminal();
  return launcher.Start("/usr/bin/env", {"-u", "DISPLAY", "/bin/bash", RACER_SOURCE_DIR "/scripts/launch.sh", "build"},
                        {"RACER_XORG_LOG_DIR=" + u.path + "/logs", "STANDIN_LOG=" + u.StandInLog()},
                        u.dir.File("terminal.txt"), u.path);
}

// scripts/launch.sh without a display of its own, so that it starts its server, stopped at moments
// that sweep its start: the sample writer, the server's start, the cabinet's launcher and the game
// (the last moment waits for the game's first line). Each stop, as SIGTERM to the launcher, Ctrl+C
// in its terminal or the terminal closed, ends it with 128 + the signal, and everything it started
// has ended by then: the game on the signal, the server and its keeper.
TEST(LauncherStopE2E, AStopAtAnyMomentOfTheLaunchersStartEndsItAndAllItStarted) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  const int moments_ms[] = {0, 30, 120, 300, 600, -1};  // -1: once the game runs
  for (const Stop& stop : kStops) {
    for (int ms : moments_ms) {
      SCOPED_TRACE(std::string(stop.name) + " at " + (ms < 0 ? "the game's start" : std::to_string(ms) + " ms"));
      UsersFolder u;
      testsupport::RunningProgram launcher;
      ASSERT_TRUE(StartLaunchSh(u, launcher));
      ASSERT_TRUE(WaitUntilItsOwn(launcher, "bash")) << launcher.Output();
      if (ms >= 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      else
        ASSERT_TRUE(launcher.WaitForOutput("stand-in ", WholeProgramTimeLeftMs())) << launcher.Output();
      ASSERT_TRUE(Deliver(launcher, stop.how) || !launcher.Running()) << launcher.Output();
      const int session = launcher.Pid();
      ExpectStoppedAndGone(launcher.Wait(WholeProgramTimeLeftMs()), stop.sig, session, u);
    }
  }
}

// The headless server a launcher named on its "running on the headless server :N" line, by the
// display's lock file; -1 when there is none.
int ServerNamedIn(const std::string& out) {
  const std::string started = "running on the headless server :";
  const size_t at = out.find(started);
  if (at == std::string::npos) return -1;
  const std::string display = std::to_string(std::atoi(out.c_str() + at + started.size()));
  const std::vector<uint8_t> lock = testsupport::ReadFileBytes("/tmp/.X" + display + "-lock");
  const int pid = std::atoi(std::string(lock.begin(), lock.end()).c_str());
  return pid > 0 && Comm(pid) == "Xorg\n" ? pid : -1;
}

// A Ctrl+C, then from 0 to 300 ms later (as the launcher ends the game, as the cabinet's launcher
// ends, as the server is stopped) one every 10 ms until the launcher has ended, as a user holding
// the keys down: the clean-up finishes whatever comes during it, so the server has gone by the
// time the launcher ends (not later, by its keeper), and the launcher ends with the first stop's
// status. The launcher is looked at as it ends, before it is collected.
TEST(LauncherStopE2E, TwoQuickCtrlCEndTheLauncherOnceAndStopItsServer) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  for (int gap_ms : {0, 40, 100, 200, 300}) {
    SCOPED_TRACE(std::to_string(gap_ms) + " ms apart");
    UsersFolder u;
    testsupport::RunningProgram launcher;
    ASSERT_TRUE(StartLaunchSh(u, launcher));
    ASSERT_TRUE(launcher.WaitForOutput("stand-in ", WholeProgramTimeLeftMs())) << launcher.Output();
    Server server;
    server.pid = ServerNamedIn(launcher.Output());
    ASSERT_GT(server.pid, 0) << launcher.Output();
    const int session = launcher.Pid();
    ASSERT_TRUE(launcher.Type("\x03"));
    std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
    while (Alive(session) && WholeProgramTimeLeftMs() > 0) {
      launcher.Type("\x03");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(Alive(server.pid)) << "the server " << server.pid << " outlived the launcher\n" << launcher.Output();
    EXPECT_EQ(LeftBehind(session, u.path), std::vector<std::string>()) << launcher.Output();
    const testsupport::ProgramRun r = launcher.Wait(WholeProgramTimeLeftMs());
    ExpectStoppedAndGone(r, SIGINT, session, u);
    EXPECT_EQ(r.status, 130) << r.out;
  }
}

// scripts/launch.sh started by a relative path from its own folder (it then works in the data
// tree): its clean-up still stops the server, which has gone by the time the launcher ends (looked
// at as it ends, before it is collected), not later by its keeper.
TEST(LauncherStopE2E, LaunchStartedByARelativePathStopsItsServerAsItEnds) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  UsersFolder u;
  // It runs until the test has read the server from its lock file.
  const std::string looked = u.path + "/looked";
  WriteProgram(u.dir, u.rel + "/build/bin/racer",
               "#!/bin/sh\necho 'stand-in racer'\nwhile [ ! -e '" + looked + "' ]; do sleep 0.01; done\n");
  testsupport::RunningProgram launcher;
  ASSERT_TRUE(launcher.Start(e2e::kUsersStart, {"/usr/bin/env", "-u", "DISPLAY", "/bin/bash", "launch.sh", u.build},
                             {"RACER_XORG_LOG_DIR=" + u.path + "/logs"}, u.dir.File("out.txt"), RACER_SOURCE_DIR "/scripts"));
  ASSERT_TRUE(launcher.WaitForOutput("stand-in racer", WholeProgramTimeLeftMs())) << launcher.Output();
  Server server;
  server.pid = ServerNamedIn(launcher.Output());
  u.dir.Write(u.rel + "/looked", "");
  ASSERT_GT(server.pid, 0) << launcher.Output();
  while (Alive(launcher.Pid()) && WholeProgramTimeLeftMs() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(Alive(server.pid)) << "the server " << server.pid << " outlived the launcher\n" << launcher.Output();
  const testsupport::ProgramRun r = launcher.Wait(WholeProgramTimeLeftMs());
  EXPECT_EQ(r.status, 0) << r.out;
}

// scripts/run.sh as a user runs it from a folder of their own with a relative build folder and
// board root, here with stand-ins for cmake and ninja first on the PATH: stopped during the build
// (its jobs end before the script does) and once the game runs; and, left alone, it runs the game
// with the board root in the user's folder.
TEST(LauncherStopE2E, RunShEndsItsBuildOrItsGameOnAStopAndTakesRelativeFoldersInTheUsersFolder) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  const struct Case {
    const char* when;
    How how;
    int sig;
    const char* wait_for;  // the line after which the stop comes; none: no stop
    const char* cmake_s;   // how long the stand-ins take
    const char* ninja_s;
  } cases[] = {
      {"SIGTERM during the build", How::kTerm, SIGTERM, "ninja: building\n", "0", "60"},
      {"Ctrl+C during the build", How::kCtrlC, SIGINT, "ninja: building\n", "0", "60"},
      {"Ctrl+C as cmake runs", How::kCtrlC, SIGINT, "cmake: building\n", "60", "0"},
      {"SIGTERM once the game runs", How::kTerm, SIGTERM, "stand-in ", "0", "0"},
      {"no stop", How::kTerm, 0, nullptr, "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    UsersFolder u;
    WriteProgram(u.dir, "path/cmake", kBuildStandIn);
    WriteProgram(u.dir, "path/ninja", kBuildStandIn);
    testsupport::RunningProgram run;
    run.UseTerminal();
    const char* path = std::getenv("PATH");
    ASSERT_TRUE(run.Start("/usr/bin/env",
                          {"-u", "DISPLAY", "/bin/bash", RACER_SOURCE_DIR "/scripts/run.sh"},
                          {"PATH=" + u.dir.path() + "/path:" + (path ? path : "/usr/bin:/bin"), "RACER_BUILD_DIR=build",
                           "RACER_BOARD_ROOT=rel", "RACER_XORG_LOG_DIR=" + u.path + "/logs",
                           "STANDIN_LOG=" + u.StandInLog(), std::string("STANDIN_CMAKE_SECONDS=") + c.cmake_s,
                           std::string("STANDIN_NINJA_SECONDS=") + c.ninja_s,
                           std::string("STANDIN_SECONDS=") + (c.sig ? "60" : "0")},
                          u.dir.File("terminal.txt"), u.path));
    const int session = run.Pid();
    if (c.wait_for) {
      ASSERT_TRUE(run.WaitForOutput(c.wait_for, WholeProgramTimeLeftMs())) << run.Output();
      ASSERT_TRUE(Deliver(run, c.how)) << run.Output();
      ExpectStoppedAndGone(run.Wait(WholeProgramTimeLeftMs()), c.sig, session, u);
    } else {
      const testsupport::ProgramRun r = run.Wait(WholeProgramTimeLeftMs());
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_NE(r.out.find("stand-in "), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(" runs root " + u.path + "/rel\n"), std::string::npos) << r.out;
      EXPECT_EQ(LeftBehind(session, u.path), std::vector<std::string>()) << r.out;
    }
  }
}

// The shared server of scripts/test.sh and the others started with `xserver.sh start` lives as long
// as the process it names, and `xserver.sh run`'s as long as the script: when either is killed
// outright (a test's time limit, a closed session), its server goes too. The exports `start` prints
// are quoted for the shell that evals them: its server's log folder, whose name holds a space, a ';'
// and a command substitution, gets the log, and nothing of the name runs.
TEST(LauncherStopE2E, AServerEndsWithWhatItServesEvenWhenThatIsKilledAndItsExportsAreQuoted) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  UsersFolder u;
  const std::string logs = u.path + "/i;echo INJECTED-$((6*7))";
  u.dir.Write(u.rel + "/i;echo INJECTED-$((6*7))/.keep", "");
  const std::vector<std::string> env = {"DISPLAY", "RACER_XORG_LOG_DIR=" + logs};
  // `start`, owned by a process of the test's that is then killed.
  testsupport::RunningProgram owner;
  ASSERT_TRUE(owner.Start("/bin/sleep", {"600"}, {}, u.dir.File("owner.txt")));
  const testsupport::ProgramRun started = testsupport::RunProgram(
      "/bin/bash",
      {"-c", "eval \"$(bash '" RACER_SOURCE_DIR "/scripts/xserver.sh' start " + std::to_string(owner.Pid()) +
                 ")\" || exit 1\n"
                 "printf 'log=%s\\n' \"$RACER_XLOG\"\n"
                 "[ -f \"$RACER_XLOG\" ] && echo 'log written'\n"
                 "xdpyinfo >/dev/null && echo 'display answers'\n"
                 "echo \"server $RACER_XPID\"\n"},
      env, u.dir.File("start.txt"), WholeProgramTimeLeftMs());
  ASSERT_EQ(started.status, 0) << started.out;
  EXPECT_EQ(started.out.find("INJECTED-42"), std::string::npos) << started.out;
  EXPECT_NE(started.out.find("log=" + logs + "/racer-xorg-"), std::string::npos) << started.out;
  EXPECT_NE(started.out.find("log written\ndisplay answers\n"), std::string::npos) << started.out;
  const size_t p = started.out.find("server ");
  ASSERT_NE(p, std::string::npos) << started.out;
  const int started_server = std::atoi(started.out.c_str() + p + 7);
  ASSERT_TRUE(Alive(started_server) && Comm(started_server) == "Xorg\n") << started.out;
  owner.Signal(SIGKILL);
  owner.Wait(WholeProgramTimeLeftMs());
  // `run`, killed while its program runs.
  testsupport::RunningProgram run;
  ASSERT_TRUE(run.Start(e2e::kUsersStart, {"/bin/bash", RACER_SOURCE_DIR "/scripts/xserver.sh", "run", u.build + "/bin/racer"}, env,
                        u.dir.File("run.txt")));
  ASSERT_TRUE(run.WaitForOutput("stand-in ", WholeProgramTimeLeftMs())) << run.Output();
  const std::vector<int> servers = ServersOf(run.Pid());
  ASSERT_EQ(servers.size(), 1u) << run.Output();
  run.Signal(SIGKILL);
  run.Wait(WholeProgramTimeLeftMs());
  for (int server : {started_server, servers[0]}) {
    while (Alive(server) && WholeProgramTimeLeftMs() > 0) std::this_thread::yield();
    EXPECT_FALSE(Alive(server)) << "the server " << server << " still runs";
  }
  for (int pid : StandIns(run.Output())) kill(pid, SIGKILL);
}

// `whole` tests of a ctest run as the project's own are (each under `xserver.sh run`, with the
// game's stand-in), and one that reads the terminal (ctest gives its tests no input of their own: it reads
// /dev/tty, as a test asking the user would).
void WriteCtestFolder(UsersFolder& u, int whole) {
  std::string tests;
  for (int i = 1; i <= whole; ++i)
    tests += "add_test(whole" + std::to_string(i) + " \"/bin/bash\" \"" RACER_SOURCE_DIR "/scripts/xserver.sh\" \"run\" \"" +
             u.build + "/bin/racer\")\n";
  tests += "add_test(reader \"/bin/bash\" \"-c\" \"echo reader: reads >> '" + u.StandInLog() +
           "'; read -r line < /dev/tty; echo \\\"reader: read ended ($?)\\\" >> '" + u.StandInLog() + "'\")\n";
  u.dir.Write(u.rel + "/ctest/CTestTestfile.cmake", tests);
}

// The processes of `session`, and those elsewhere that name `folder`, stopped on their terminal (or
// for any other reason): state T.
std::vector<std::string> StoppedIn(int session, const std::string& folder) {
  std::vector<std::string> stopped;
  for (const std::string& p : LeftBehind(session, folder))
    if (StatField(std::atoi(p.c_str()), 0) == "T") stopped.push_back(p);
  return stopped;
}

// ctest stopped while whole-program tests run. Ctrl+C on a plain ctest: ctest ends at once, its
// tests end on the same Ctrl+C, and every server they started has gone once they have.
TEST(LauncherStopE2E, AStoppedCtestLeavesNoTestOrServerRunning) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  UsersFolder u;
  WriteCtestFolder(u, 3);
  testsupport::RunningProgram ctest;
  ctest.UseTerminal();
  ASSERT_TRUE(ctest.Start("/usr/bin/env", {"ctest", "-j4"},
                          {"RACER_XORG_LOG_DIR=" + u.path + "/logs", "STANDIN_LOG=" + u.StandInLog()},
                          u.dir.File("terminal.txt"), u.path + "/ctest"));
  for (;;) {
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(u.StandInLog());
    const std::string log(bytes.begin(), bytes.end());
    if (Count(log, " runs ", 0) == 3) break;
    ASSERT_TRUE(ctest.Running() && WholeProgramTimeLeftMs() > 0) << ctest.Output() << log;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const int session = ctest.Pid();
  ASSERT_TRUE(Deliver(ctest, How::kCtrlC));
  const testsupport::ProgramRun r = ctest.Wait(WholeProgramTimeLeftMs());
  // ctest does not wait for its tests: they end on their own clock, their servers with them.
  EXPECT_EQ(LeftAfter(session, u.path, WholeProgramTimeLeftMs()), std::vector<std::string>()) << r.out;
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(u.StandInLog());
  const std::string log(bytes.begin(), bytes.end());
  // Each ended on a stop of its own: with ctest, the terminal's session leader, gone, a SIGHUP may
  // reach a test before the Ctrl+C does.
  EXPECT_EQ(Count(log, "stand-in: SIG", 0), 3u) << log << r.out;
}

// The test command itself (scripts/test.sh, its set-up real, stand-ins for cmake and ninja first on
// the PATH, the real ctest on a folder of the tests above) in a terminal set to stop background
// writers (`stty tostop`): ctest and its tests never stop on the terminal (they write to it, and
// one tries to read it: it has none), and Ctrl+C or SIGTERM to the script, once every test runs,
// reaches every test:
// all have ended, servers included, when the script returns with 128 + the signal.
TEST(LauncherStopE2E, TheTestCommandStoppedEndsEveryTestAndNeverStopsOnTheTerminal) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  for (const Stop& stop : {kStops[0], kStops[1]}) {
    SCOPED_TRACE(stop.name);
    UsersFolder u;
    // Two tests, as test.sh runs as many at once as it has cores, and a machine has two at least.
    WriteCtestFolder(u, 1);
    WriteProgram(u.dir, "path/cmake", kBuildStandIn);
    WriteProgram(u.dir, "path/ninja", kBuildStandIn);
    const char* path = std::getenv("PATH");
    testsupport::RunningProgram test;
    test.UseTerminal();
    ASSERT_TRUE(test.Start("/usr/bin/env",
                           {"-u", "DISPLAY", "/bin/bash", "-c", "stty tostop && exec bash '" RACER_SOURCE_DIR "/scripts/test.sh'"},
                           {"PATH=" + u.dir.path() + "/path:" + (path ? path : "/usr/bin:/bin"), "RACER_BUILD_DIR=ctest",
                            "RACER_XORG_LOG_DIR=" + u.path + "/logs", "STANDIN_LOG=" + u.StandInLog()},
                           u.dir.File("terminal.txt"), u.path));
    const int session = test.Pid();
    for (;;) {
      const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(u.StandInLog());
      const std::string log(bytes.begin(), bytes.end());
      if (Count(log, " runs ", 0) == 1 && log.find("reader: reads") != std::string::npos) break;
      ASSERT_EQ(StoppedIn(session, u.path), std::vector<std::string>()) << test.Output() << log;
      ASSERT_TRUE(test.Running() && WholeProgramTimeLeftMs() > 0) << test.Output() << log;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(test.WaitForOutput("Test project", WholeProgramTimeLeftMs())) << test.Output();
    ASSERT_EQ(StoppedIn(session, u.path), std::vector<std::string>()) << test.Output();
    ASSERT_TRUE(Deliver(test, stop.how));
    const testsupport::ProgramRun r = test.Wait(WholeProgramTimeLeftMs());
    EXPECT_EQ(r.status, 128 + stop.sig) << r.out;
    EXPECT_EQ(LeftBehind(session, u.path), std::vector<std::string>()) << r.out;
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(u.StandInLog());
    const std::string log(bytes.begin(), bytes.end());
    EXPECT_EQ(Count(log, "stand-in: " + e2e::SignalName(stop.sig) + "\n", 0), 1u) << log << r.out;
  }
}

// ---- Hangups under nohup, the picture script, the set-up's check, a storm of stops ---------------

// Whether `pid` ignores `sig` (its SigIgn mask in /proc).
bool Ignores(int pid, int sig) {
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes("/proc/" + std::to_string(pid) + "/status");
  const std::string status(bytes.begin(), bytes.end());
  const size_t at = status.find("SigIgn:\t");
  return at != std::string::npos && (std::strtoull(status.c_str() + at + 8, nullptr, 16) >> (sig - 1) & 1) != 0;
}

// The game's stand-in's process id, once its line is in its file; -1 when the launcher ended first.
int GameOf(testsupport::RunningProgram& p, const UsersFolder& u) {
  for (;;) {
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(u.StandInLog());
    const std::string log(bytes.begin(), bytes.end());
    const size_t at = log.find("stand-in ");
    if (at != std::string::npos && log.find(" runs", at) != std::string::npos) return std::atoi(log.c_str() + at + 9);
    if (!p.Running() || WholeProgramTimeLeftMs() <= 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// An operator starts the game under nohup over a remote shell and logs out (the terminal closes):
// through scripts/launch.sh and through the README's headless command, nothing on the way catches
// SIGHUP, the game (started ignoring it) and everything between still ignore it, and the game runs
// on (still 6 s later).
// Its own end later (SIGTERM to the game alone) ends the run as usual, its server stopped.
TEST(LauncherStopE2E, UnderNohupAClosedTerminalLeavesTheGameRunning) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  const struct Case {
    const char* name;
    std::vector<std::string> command;
  } cases[] = {
      {"launch.sh", {"/bin/bash", RACER_SOURCE_DIR "/scripts/launch.sh", "build"}},
      {"xserver.sh run", {"/bin/bash", RACER_SOURCE_DIR "/scripts/xserver.sh", "run", "build/bin/racer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UsersFolder u;
    std::vector<std::string> args = {"-u", "DISPLAY", "nohup"};
    args.insert(args.end(), c.command.begin(), c.command.end());
    testsupport::RunningProgram run;
    run.UseTerminal();
    ASSERT_TRUE(run.Start("/usr/bin/env", args, {"RACER_XORG_LOG_DIR=" + u.path + "/logs", "STANDIN_LOG=" + u.StandInLog()},
                          u.dir.File("terminal.txt"), u.path));
    const int session = run.Pid();
    const int game = GameOf(run, u);
    ASSERT_GT(game, 0) << run.Output();
    // The game too, though dumb-init between them sets a handler of its own for every signal.
    EXPECT_TRUE(Ignores(game, SIGHUP)) << "the game does not ignore SIGHUP\n" << run.Output();
    ASSERT_TRUE(run.CloseTerminal());
    for (const std::string& p : InSession(session)) {
      const int pid = std::atoi(p.c_str());
      EXPECT_TRUE(Ignores(pid, SIGHUP)) << p << " does not ignore SIGHUP";
      EXPECT_FALSE(Catches(pid, SIGHUP)) << p << " catches SIGHUP";
    }
    // Six seconds of looks, 50 ms apart: the hangup has long reached everything by then.
    for (int look = 0; look < 120 && Alive(game); ++look) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(Alive(game)) << "the game ended after the hangup\n" << run.Output();
    kill(game, SIGTERM);
    const testsupport::ProgramRun r = run.Wait(WholeProgramTimeLeftMs());
    EXPECT_EQ(r.status, 143) << r.out;
    EXPECT_EQ(LeftBehind(session, u.path), std::vector<std::string>()) << r.out;
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(u.StandInLog());
    const std::string log(bytes.begin(), bytes.end());
    EXPECT_EQ(log.find("stand-in: SIGHUP"), std::string::npos) << log;
    EXPECT_NE(log.find("stand-in: SIGTERM"), std::string::npos) << log;
  }
}

std::string StandInLogText(const UsersFolder& u) {
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(u.StandInLog());
  return std::string(bytes.begin(), bytes.end());
}

// Waits until the stand-ins' log holds `n` lines with `text`.
bool WaitForLog(testsupport::RunningProgram& p, const UsersFolder& u, const std::string& text, size_t n) {
  while (Count(StandInLogText(u), text, 0) < n) {
    if (!p.Running() || WholeProgramTimeLeftMs() <= 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A program for the picture script: its ready line (unless `ready` is false), then it waits for its
// stop; `ignore` leaves SIGTERM ignored, as a program whose own stop hangs.
std::string PictureStandIn(bool ignore, bool ready = true) {
  return std::string(R"(#!/usr/bin/perl
$| = 1;
$SIG{PIPE} = 'IGNORE';
)") + (ignore ? "$SIG{TERM} = 'IGNORE';\n" : "$SIG{TERM} = sub { exit 143 };\n") +
         (ready ? "print \"DemoDraw::Init Home\\n\";\n" : "") + R"(
if (open(my $f, '>>', $ENV{STANDIN_LOG})) { print $f "stand-in $$ runs\n"; close $f; }
sleep 600;
)";
}

// grep for the picture script: the real one, and as it ends the call that looks for the ready line
// for the STANDIN_STOP_AT-th time (counting only the calls that find it when STANDIN_STOP_FOUND is
// set) sends the script SIGTERM: the script's trap runs as grep ends, just before its next wait.
const char kStoppingGrep[] = R"(#!/bin/bash
/bin/grep "$@"
status=$?
if [[ "${@: -1}" == */racer.log ]]; then
  if [ "$status" = 0 ] || [ -z "$STANDIN_STOP_FOUND" ]; then
    n=0
    read -r n < "$STANDIN_LOG.calls" 2>/dev/null
    echo $((n + 1)) > "$STANDIN_LOG.calls"
    [ $((n + 1)) != "$STANDIN_STOP_AT" ] || { echo "grep: stops the script" >> "$STANDIN_LOG"; kill -s TERM $PPID; }
  fi
fi
exit $status
)";

// SIGTERM to scripts/screenshot.sh while it waits for an hour of frames (216,000) before its
// picture, at its program's first line or a second later, and just before each of its waits (as the
// grep that looks for the ready line ends: the first look, the look that ends the wait for the line
// and the one after it that leads to the frames' wait, with a program that never prints the line
// waited for an hour): the stop is passed on at once and the script ends with 143 within a minute
// (a missed stop waits out the hour), the program gone (killed a few seconds later when it ignores
// SIGTERM), its server stopped, and nothing left in TMPDIR. Also with the script's output going to
// a reader that has gone (`| true`): its clean-up runs to its end all the same.
TEST(LauncherStopE2E, SigtermEndsThePictureScriptAtOnceAndLeavesNothing) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  const struct Case {
    const char* name;
    bool ignores;
    int after_ms;  // after the program's line; -1: the grep sends the stop
    bool reader_gone;
    bool ready;
    const char* stop_at;  // the grep call that sends it
    bool found;           // counting only calls that find the line
  } cases[] = {
      {"a program that ends on SIGTERM, at its line", false, 0, false, true, "", false},
      {"a program that ends on SIGTERM, a second later", false, 1000, false, true, "", false},
      {"a program that ignores SIGTERM, at its line", true, 0, false, true, "", false},
      {"a program that ignores SIGTERM, a second later", true, 1000, false, true, "", false},
      {"the output's reader gone", false, 1000, true, true, "", false},
      {"before the wait for the line, which never comes", true, -1, false, false, "1", false},
      {"before the wait that ends on the line", true, -1, false, true, "1", true},
      {"before the frames' wait", true, -1, false, true, "2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UsersFolder u;
    const std::string tmp = u.path + "/tmp";
    u.dir.Write(u.rel + "/tmp/.keep", "");
    const std::string program =
        WriteProgram(u.dir, u.rel + "/build/bin/picture-program", PictureStandIn(c.ignores, c.ready));
    const std::string status = u.path + "/status.txt";
    std::vector<std::string> env = {"TMPDIR=" + tmp, "RACER_XORG_LOG_DIR=" + u.path + "/logs",
                                    "STANDIN_LOG=" + u.StandInLog(), "RACER_SHOT_WAIT_S=3600"};
    if (c.after_ms < 0) {
      WriteProgram(u.dir, u.rel + "/path/grep", kStoppingGrep);
      const char* path = std::getenv("PATH");
      env.push_back("PATH=" + u.path + "/path:" + (path ? path : "/usr/bin:/bin"));
      env.push_back(std::string("STANDIN_STOP_AT=") + c.stop_at);
      env.push_back(std::string("STANDIN_STOP_FOUND=") + (c.found ? "1" : ""));
    }
    // The script's output through `| true`: its pid and its status go to a file of their own.
    const std::string driver =
        c.reader_gone ? "{ bash \"$@\" & echo \"pid $!\" > '" + status + "'; wait $!; echo \"status $?\" >> '" + status +
                            "'; } 2>&1 | true"
                      : "echo \"pid $$\" > '" + status + "'; exec bash \"$@\"";
    testsupport::RunningProgram run;
    ASSERT_TRUE(run.Start(e2e::kUsersStart,
                          {"/usr/bin/env", "-u", "DISPLAY", "/bin/bash", "-c", driver, "driver",
                           RACER_SOURCE_DIR "/scripts/screenshot.sh", "216000", u.path + "/shot.png", program},
                          env, u.dir.File("out.txt"), u.path));
    if (c.after_ms >= 0) {
      ASSERT_GT(GameOf(run, u), 0) << run.Output();
      std::this_thread::sleep_for(std::chrono::milliseconds(c.after_ms));
      const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(status);
      const int script = std::atoi(std::string(bytes.begin(), bytes.end()).c_str() + 4);
      ASSERT_GT(script, 0);
      ASSERT_EQ(kill(script, SIGTERM), 0);
    } else {
      ASSERT_TRUE(WaitForLog(run, u, "grep: stops the script", 1)) << run.Output() << StandInLogText(u);
    }
    // A missed stop leaves the script waiting out the hour: two minutes tell it from a slow end.
    const auto stopped = std::chrono::steady_clock::now();
    const testsupport::ProgramRun r = run.Wait(std::min(120000, WholeProgramTimeLeftMs()));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(60)) << r.out;
    if (c.reader_gone) {
      const std::vector<uint8_t> after = testsupport::ReadFileBytes(status);
      EXPECT_NE(std::string(after.begin(), after.end()).find("status 143\n"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.status, 143) << r.out;
    }
    EXPECT_EQ(LeftBehind(-1, u.path), std::vector<std::string>()) << r.out;
    EXPECT_EQ(testsupport::FolderEntries(tmp), std::vector<std::string>{".keep"}) << r.out;
  }
}

// A Ctrl+C 0.1 to 1 s into the set-up's look at the installed packages (a stand-in dpkg-query that
// takes its time on its first call, every package installed): the script ends at once on it,
// with no package counted missing and nothing installed; left alone, it finds every package.
TEST(LauncherStopE2E, CtrlCWhileTheSetUpLooksAtThePackagesEndsItWithNothingMissing) {
  testsupport::TempDir dir;
  WriteProgram(dir, "path/dpkg-query", R"(#!/usr/bin/perl
# -W -f=FORMAT PACKAGE...: every package installed.
my ($w, $f, @pkgs) = @ARGV;
$f =~ s/^-f=//;
if (open(my $log, '>>', $ENV{STANDIN_LOG})) { print $log "dpkg-query: looks\n"; close $log; }
select(undef, undef, undef, 30) unless -e "$ENV{STANDIN_LOG}.looked";
open(my $mark, '>', "$ENV{STANDIN_LOG}.looked");
for my $p (@pkgs) {
  (my $line = $f) =~ s/\$\{Package\}/$p/g;
  $line =~ s/\$\{Status\}/install ok installed/g;
  $line =~ s/\\n/\n/g;
  print $line;
}
)");
  WriteProgram(dir, "path/apt-get", "#!/bin/sh\necho \"apt-get: $*\" >> \"$STANDIN_LOG\"\n");
  const char* path = std::getenv("PATH");
  for (int ms : {100, 400, 1000, -1}) {  // -1: no stop
    SCOPED_TRACE(ms < 0 ? std::string("no stop") : std::to_string(ms) + " ms");
    const std::string log = dir.path() + "/standin-" + std::to_string(ms) + ".log";
    if (ms < 0) dir.Write("standin--1.log.looked", "");
    testsupport::RunningProgram setup;
    setup.UseTerminal();
    ASSERT_TRUE(setup.Start("/usr/bin/env", {"/bin/bash", RACER_SOURCE_DIR "/scripts/setup.sh"},
                            {"PATH=" + dir.path() + "/path:" + (path ? path : "/usr/bin:/bin"), "STANDIN_LOG=" + log},
                            dir.File("terminal.txt"), dir.path()));
    if (ms >= 0) {
      while (!testsupport::FileExists(log)) {
        ASSERT_TRUE(setup.Running() && WholeProgramTimeLeftMs() > 0) << setup.Output();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      ASSERT_TRUE(setup.Type("\x03"));
    }
    const int session = setup.Pid();
    const testsupport::ProgramRun r = setup.Wait(WholeProgramTimeLeftMs());
    if (ms >= 0)
      EXPECT_TRUE(r.status == 130 || (r.status == -1 && r.signal == SIGINT)) << r.status << " " << r.signal << "\n" << r.out;
    else
      EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("installing"), std::string::npos) << r.out;
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(log);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("apt-get"), std::string::npos);
    EXPECT_EQ(InSession(session), std::vector<std::string>()) << r.out;
  }
}

// SIGINT and SIGHUP in turn to a shell's whole process group every 7 ms for 20 s (Ctrl+C held down,
// hangups) while it runs short programs through the relay, and every tenth round starts a headless
// server (`xserver.sh start`, which the storm mostly cuts short): no named pipe, log, server or
// program is left behind.
TEST(LauncherStopE2E, AStormOfStopsLeavesNoPipeLogOrServerBehind) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  UsersFolder u;
  const std::string tmp = u.path + "/tmp";
  u.dir.Write(u.rel + "/tmp/.keep", "");
  const std::string enough = u.path + "/enough";
  const std::string driver = u.dir.Write("driver.sh", R"(
source "$1"
enough=$2 rounds=0 servers=() logs=()
while [ ! -e "$enough" ]; do
  relay_run true
  relay_run /bin/echo round > /dev/null
  if ((rounds % 10 == 0)); then
    bash "${1%/*}/xserver.sh" start $$ > exports
    # One the storm let start is stopped once it is over.
    if [ -s exports ] && source exports; then servers+=("$RACER_XPID") logs+=("$RACER_XLOG"); fi
  fi
  ((++rounds))
done
for server in "${servers[@]}"; do RACER_XPID=$server bash "${1%/*}/xserver.sh" stop; done
rm -f exports "${logs[@]}"
echo "rounds: $rounds, servers: ${#servers[@]}"
)");
  testsupport::RunningProgram run;
  run.UseTerminal();
  ASSERT_TRUE(run.Start("/usr/bin/env", {"-u", "DISPLAY", "/bin/bash", driver, RACER_SOURCE_DIR "/scripts/stop_relay.sh", enough},
                        {"TMPDIR=" + tmp, "RACER_XORG_LOG_DIR=" + u.path + "/logs"}, u.dir.File("terminal.txt"), u.path));
  const int group = run.Pid();
  // The storm begins once the driver has its traps (before that a stop simply ends it).
  ASSERT_TRUE(WaitUntilCaught(run, SIGHUP)) << run.Output();
  // 20 s of signals 7 ms apart (longer on a busy machine, never fewer signals).
  for (int i = 0; i < 20000 / 7 && run.Running(); ++i) {
    kill(-group, i % 2 ? SIGHUP : SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(7));
  }
  u.dir.Write(u.rel + "/enough", "");
  const testsupport::ProgramRun r = run.Wait(WholeProgramTimeLeftMs());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("rounds: "), std::string::npos) << r.out;
  EXPECT_EQ(LeftBehind(group, u.path), std::vector<std::string>()) << r.out;
  EXPECT_EQ(testsupport::FolderEntries(tmp), std::vector<std::string>{".keep"}) << r.out;
  EXPECT_EQ(testsupport::FolderEntries(u.path + "/logs"), std::vector<std::string>{".keep"}) << r.out;
}

// What scripts/xserver.sh cannot keep it refuses with a clear line: an owner that never ends (init),
// a RACER_XPID that is no process id, a log folder that is not there (at once, not after trying
// every display); a server that fails by itself has its log kept and named. The default owner of
// `start` is the shell that reads its exports, also through a compound command substitution whose
// subshell ends at once: the server lives as long as that shell.
TEST(LauncherStopE2E, TheHeadlessServerScriptRefusesWhatItCannotKeepAndNamesAFailedStartsLog) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  UsersFolder u;
  const std::string xserver = RACER_SOURCE_DIR "/scripts/xserver.sh";
  const std::string logs = u.path + "/logs";
  WriteProgram(u.dir, "failing/Xorg", R"(#!/bin/sh
while [ $# -gt 0 ]; do [ "$1" = -logfile ] && echo "(EE) stand-in: no screens found" > "$2"; shift; done
exit 1
)");
  const char* path = std::getenv("PATH");
  const struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string line;
  } cases[] = {
      {"owner 1", {xserver, "start", "1"}, {}, 2, "OWNER 1 is the init process"},
      {"RACER_XPID not a number", {xserver, "stop"}, {"RACER_XPID=abc"}, 2, "RACER_XPID is not a process id: 'abc'\n"},
      {"no log folder", {xserver, "start"}, {"RACER_XORG_LOG_DIR=" + u.path + "/none"}, 1,
       "RACER_XORG_LOG_DIR is not a folder this user may write in: " + std::string() + u.path + "/none\n"},
      {"Xorg fails", {xserver, "start"}, {"PATH=" + u.dir.path() + "/failing:" + (path ? path : "/usr/bin:/bin")}, 1,
       "could not start Xorg on :"},
      // As a shell answers, before a server is started for it.
      {"no such program", {xserver, "run", "build/bin/none"}, {}, 127, "xserver.sh: build/bin/none: no such program\n"},
      {"no program", {xserver, "run", "build/shader"}, {}, 126, "xserver.sh: build/shader: not a program\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env = {"DISPLAY", "RACER_XORG_LOG_DIR=" + logs};
    env.insert(env.end(), c.env.begin(), c.env.end());
    const std::vector<std::string> logsBefore = testsupport::FolderEntries(logs);
    const testsupport::ProgramRun r = testsupport::RunProgram("/bin/bash", c.args, env, u.dir.File("out.txt"),
                                                              WholeProgramTimeLeftMs(), u.path);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    EXPECT_EQ(LeftBehind(-1, logs), std::vector<std::string>()) << r.out;
    if (c.status > 2) {
      EXPECT_EQ(testsupport::FolderEntries(logs), logsBefore) << "a server was started\n" << r.out;
    }
    if (std::string(c.name) == "Xorg fails") {
      const size_t at = r.out.find("(see ");
      ASSERT_NE(at, std::string::npos) << r.out;
      const std::string log = r.out.substr(at + 5, r.out.find(')', at) - at - 5);
      const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(log);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "(EE) stand-in: no screens found\n") << r.out;
    }
  }
  // The owner through `$(... || echo failed)`: the shell, as the keeper's own command line says.
  const testsupport::ProgramRun r = testsupport::RunProgram(
      "/bin/bash",
      {"-c", "exports=$(bash '" + xserver + "' start || echo failed) && eval \"$exports\" || exit 1\n"
             "keeper=$(ps -o ppid= -p \"$RACER_XPID\" | tr -d ' ')\n"
             "echo \"owner: $(tr '\\0' ' ' < /proc/$keeper/cmdline)\"\n"
             "echo \"shell: $$\"\n"
             "RACER_XPID=$RACER_XPID bash '" + xserver + "' stop\n"},
      {"DISPLAY", "RACER_XORG_LOG_DIR=" + logs}, u.dir.File("owner.txt"), WholeProgramTimeLeftMs(), u.path);
  ASSERT_EQ(r.status, 0) << r.out;
  const size_t shell = r.out.find("shell: ");
  ASSERT_NE(shell, std::string::npos) << r.out;
  const std::string pid = r.out.substr(shell + 7, r.out.find('\n', shell) - shell - 7);
  EXPECT_NE(r.out.find(" keep " + pid + " \n"), std::string::npos) << r.out;
  EXPECT_EQ(LeftBehind(-1, logs), std::vector<std::string>()) << r.out;
}

// ---- One stop for each process, Ctrl+Z, a killed script, a stopped server start ---------------------

// A program that counts every stop signal it gets (and SIGCONT, SIGTSTP): its first stop begins a
// clean-up of a second, meanwhile counting what else comes, then it writes its counts to
// STANDIN_LOG and ends with 128 + the signal. With STANDIN_CHILD set it starts a child of the same
// kind first (a test of ctest's, a helper of the game's; through `STANDIN_CHILD_VIA run`, that is
// scripts/xserver.sh run, as ctest runs the project's tests, when set) and, stopped, waits for it
// as the game waits for its helpers (3 s at most, then the child is killed and says so), or with
// STANDIN_AT_ONCE ends at once as ctest does. A line on its output every 100 ms shows it runs
// (STANDIN_TICK names it).
const char kCountingStandIn[] = R"(#!/usr/bin/perl
use POSIX ();
$| = 1;
$SIG{PIPE} = 'IGNORE';
my $name = $ENV{STANDIN_NAME} // ($0 =~ s{.*/}{}r);
my $child = 0;
if ($ENV{STANDIN_CHILD} && ($child = fork) == 0) {
  $name .= '-child';
  if ($ENV{STANDIN_CHILD_VIA}) { delete $ENV{STANDIN_CHILD}; $ENV{STANDIN_NAME} = $name; exec('/bin/bash', $ENV{STANDIN_CHILD_VIA}, 'run', $0); }
}
my (%n, $first);
for my $sig (qw(INT TERM HUP CONT TSTP)) { $SIG{$sig} = sub { $n{$sig}++; $first //= $sig unless $sig eq 'CONT' || $sig eq 'TSTP'; }; }
sub say { my $line = shift; if (open(my $f, '>>', $ENV{STANDIN_LOG})) { print $f "$line\n"; close $f; } }
say("stand-in $$ runs $name");
my $ticks = 0;
until ($first) { print "$ENV{STANDIN_TICK} $name ", $ticks++, "\n" if $ENV{STANDIN_TICK}; select(undef, undef, undef, 0.1); }
my $end = $child && $ENV{STANDIN_AT_ONCE} ? 0 : time + 1;
select(undef, undef, undef, 0.1) while time < $end;
if ($child && !$ENV{STANDIN_AT_ONCE}) {
  my $waited = 0;
  $waited++, select(undef, undef, undef, 0.1) while waitpid($child, POSIX::WNOHANG()) == 0 && $waited < 30;
  if ($waited >= 30) { kill 'KILL', $child; waitpid($child, 0); say("counted $name-child: never stopped"); }
}
say("counted $name: " . join(' ', map { "$_=" . ($n{$_} // 0) } qw(INT TERM HUP TSTP)));
POSIX::_exit(128 + ($first eq 'INT' ? 2 : $first eq 'TERM' ? 15 : 1));
)";



// The test command and the launcher with counting stand-ins for ctest and its test (run through
// `xserver.sh run`, as ctest runs the project's tests), and for the game and its helper: one
// Ctrl+C, one SIGTERM to the script or the terminal closed reaches each of them once, and the
// script ends with 128 + the signal, nothing left. The game waits for its helper (a second); ctest
// ends at once without waiting for its test, which then gets SIGTERM from dumb-init besides, as
// what is left of ctest's group.
TEST(LauncherStopE2E, AStopReachesEachProcessOfTheProgramOnce) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  const struct Script {
    const char* name;
    const char* script;
    const char* standin;  // the program's path, below the user's folder
    bool ctest;
  } scripts[] = {{"the test command", "test.sh", "path/ctest", true}, {"the launcher", "launch.sh", "build/bin/racer", false}};
  for (const Script& sc : scripts) {
    for (const Stop& stop : kStops) {
      SCOPED_TRACE(std::string(sc.name) + ", " + stop.name);
      UsersFolder u;
      WriteProgram(u.dir, u.rel + "/" + sc.standin, kCountingStandIn);
      WriteProgram(u.dir, u.rel + "/path/cmake", kBuildStandIn);
      WriteProgram(u.dir, u.rel + "/path/ninja", kBuildStandIn);
      const std::string name = std::string(sc.standin).substr(std::string(sc.standin).rfind('/') + 1);
      const char* path = std::getenv("PATH");
      std::vector<std::string> env = {"PATH=" + u.path + "/path:" + (path ? path : "/usr/bin:/bin"), "RACER_BUILD_DIR=build",
                                      "RACER_XORG_LOG_DIR=" + u.path + "/logs", "STANDIN_LOG=" + u.StandInLog(),
                                      "STANDIN_CHILD=1"};
      if (sc.ctest) {
        env.push_back("STANDIN_CHILD_VIA=" RACER_SOURCE_DIR "/scripts/xserver.sh");
        env.push_back("STANDIN_AT_ONCE=1");
      }
      testsupport::RunningProgram run;
      run.UseTerminal();
      ASSERT_TRUE(run.Start("/usr/bin/env",
                            {"-u", "DISPLAY", "/bin/bash", std::string(RACER_SOURCE_DIR "/scripts/") + sc.script, "build"},
                            env, u.dir.File("terminal.txt"), u.path));
      ASSERT_TRUE(WaitForLog(run, u, " runs ", 2)) << run.Output() << StandInLogText(u);
      const int session = run.Pid();
      ASSERT_TRUE(Deliver(run, stop.how));
      const testsupport::ProgramRun r = run.Wait(WholeProgramTimeLeftMs());
      EXPECT_EQ(r.status, 128 + stop.sig) << r.out;
      const std::string log = StandInLogText(u);
      for (const std::string& who : {name, name + "-child"}) {
        const size_t at = log.find("counted " + who + ": ");
        ASSERT_NE(at, std::string::npos) << who << "\n" << log << r.out;
        const std::string counts = log.substr(at, log.find('\n', at) - at);
        int want[] = {0, 0, 0};  // INT, TERM, HUP
        want[stop.sig == SIGINT ? 0 : stop.sig == SIGTERM ? 1 : 2] = 1;
        if (sc.ctest && who != name) ++want[1];
        const auto line = [&](int term) {
          return "counted " + who + ": INT=" + std::to_string(want[0]) + " TERM=" + std::to_string(term) +
                 " HUP=" + std::to_string(want[2]) + " TSTP=0";
        };
        // Under SIGTERM the test gets the stop and dumb-init's SIGTERM a few ms apart: two of one
        // signal that a busy machine may deliver as one (a signal still pending takes no second).
        if (sc.ctest && who != name && stop.sig == SIGTERM) {
          EXPECT_TRUE(counts == line(2) || counts == line(1)) << counts;
        } else {
          EXPECT_EQ(counts, line(want[1]));
        }
      }
      EXPECT_EQ(LeftBehind(session, u.path), std::vector<std::string>()) << r.out;
    }
  }
}

// An interactive shell in a terminal of its own, as a user's; `tostop` sets `stty tostop`.
bool StartShell(testsupport::RunningProgram& shell, const UsersFolder& u, bool tostop) {
  shell.UseTerminal();
  const char* path = std::getenv("PATH");
  if (!shell.Start("/usr/bin/env",
                   {"-u", "DISPLAY", "PS1=shell$ ", "/bin/bash", "--norc", "--noprofile", "-i"},
                   {"PATH=" + u.path + "/path:" + (path ? path : "/usr/bin:/bin"), "RACER_BUILD_DIR=build",
                    "RACER_XORG_LOG_DIR=" + u.path + "/logs", "STANDIN_LOG=" + u.StandInLog(), "STANDIN_CHILD=1",
                    "STANDIN_TICK=tick"},
                   u.dir.File("terminal.txt"), u.path))
    return false;
  return shell.WaitForOutput("shell$ ", WholeProgramTimeLeftMs()) && (!tostop || shell.Type("stty tostop\n"));
}

// The folder of a user's set up for run.sh and test.sh with stand-ins: cmake and ninja, the game and
// ctest counting and ticking, ctest's test run through `xserver.sh run` as ctest runs them.
void WriteTickingStandIns(UsersFolder& u) {
  WriteProgram(u.dir, u.rel + "/build/bin/racer", kCountingStandIn);
  WriteProgram(u.dir, u.rel + "/path/ctest", kCountingStandIn);
  WriteProgram(u.dir, u.rel + "/path/cmake", kBuildStandIn);
  WriteProgram(u.dir, u.rel + "/path/ninja", kBuildStandIn);
}

// Types `command` into the shell, waits until its stand-ins run and the child ticks, then Ctrl+Z:
// true once the shell says the job stopped (well within 30 s; the promise is 3) and prompts again.
bool RunAndSuspend(testsupport::RunningProgram& shell, const UsersFolder& u, const std::string& command) {
  if (!shell.Type(command + "\n") || !WaitForLog(shell, u, " runs ", 2) ||
      !shell.WaitForOutput("-child 3\n", WholeProgramTimeLeftMs()))
    return false;
  const size_t typed = shell.Output().size();
  return shell.Type("\x1a") && shell.WaitForOutput("Stopped", std::min(30000, WholeProgramTimeLeftMs()), typed) &&
         shell.WaitForOutput("shell$ ", WholeProgramTimeLeftMs(), typed);
}

// Ctrl+Z on run.sh and on test.sh in an interactive shell: the shell answers (its job stopped, well
// within 30 s; the promise is 3), every program of the run is stopped until `fg` (ctest's test too,
// which runs under a script of its own, `xserver.sh run`: state T, and its output stops), `fg`
// resumes them, and Ctrl+C then ends the run with nothing left. ctest ends at once on the stop.
TEST(LauncherStopE2E, CtrlZStopsTheRunAndFgResumesIt) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  for (const char* script : {"run.sh", "test.sh"}) {
    SCOPED_TRACE(script);
    UsersFolder u;
    WriteTickingStandIns(u);
    testsupport::RunningProgram shell;
    ASSERT_TRUE(StartShell(shell, u, false)) << shell.Output();
    const std::string test = std::string(script) == "test.sh"
                                 ? "STANDIN_CHILD_VIA='" RACER_SOURCE_DIR "/scripts/xserver.sh' STANDIN_AT_ONCE=1 "
                                 : "";
    ASSERT_TRUE(RunAndSuspend(shell, u, test + "bash '" RACER_SOURCE_DIR "/scripts/" + script + "'")) << shell.Output();
    // The shell has its prompt back with the program stopped: each stand-in is in state T, and
    // what they printed ends there.
    const std::vector<int> standIns = StandIns(StandInLogText(u));
    ASSERT_EQ(standIns.size(), 2u) << StandInLogText(u);
    for (int pid : standIns) EXPECT_EQ(StatField(pid, 0), "T") << pid << "\n" << shell.Output();
    const size_t held = shell.Output().size();
    ASSERT_TRUE(shell.Type("echo held-$((6*7))\n"));
    ASSERT_TRUE(shell.WaitForOutput("held-42", WholeProgramTimeLeftMs(), held)) << shell.Output();
    for (int pid : standIns) EXPECT_EQ(StatField(pid, 0), "T") << pid << "\n" << shell.Output();
    EXPECT_EQ(shell.Output().find("tick ", held), std::string::npos) << shell.Output();
    const size_t resumed = shell.Output().size();
    ASSERT_TRUE(shell.Type("fg\n"));
    ASSERT_TRUE(shell.WaitForOutput("-child ", WholeProgramTimeLeftMs(), resumed)) << shell.Output();
    const size_t stopped = shell.Output().size();
    ASSERT_TRUE(shell.Type("\x03"));
    ASSERT_TRUE(shell.WaitForOutput("shell$ ", WholeProgramTimeLeftMs(), stopped)) << shell.Output();
    ASSERT_TRUE(shell.Type("echo status-$?\n"));
    EXPECT_TRUE(shell.WaitForOutput("status-130", WholeProgramTimeLeftMs(), stopped)) << shell.Output();
    EXPECT_EQ(LeftBehind(-1, u.path), std::vector<std::string>()) << shell.Output();
    ASSERT_TRUE(shell.Type("exit\n"));
    shell.Wait(WholeProgramTimeLeftMs());
  }
}

// A stopped run (Ctrl+Z on run.sh in an interactive shell) ended with `kill %1` (SIGTERM, which the
// shell follows with SIGCONT) ends with 143, its game on that SIGTERM, and killed outright with
// `kill -9 %1` the script takes its stopped programs with it: either way nothing of the run is
// left. (The script's end is read from /proc, where its parent has yet to collect it.)
TEST(LauncherStopE2E, AStoppedRunEndsOnKillAndLeavesNothing) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  for (const char* how : {"kill %1", "kill -9 %1"}) {
    SCOPED_TRACE(how);
    UsersFolder u;
    WriteTickingStandIns(u);
    testsupport::RunningProgram shell;
    ASSERT_TRUE(StartShell(shell, u, false)) << shell.Output();
    ASSERT_TRUE(RunAndSuspend(shell, u, "bash '" RACER_SOURCE_DIR "/scripts/run.sh'")) << shell.Output();
    int script = -1;
    for (int pid : e2e::ChildPids(shell.Pid()))
      if (Comm(pid) == "bash\n") script = pid;
    ASSERT_GT(script, 0) << shell.Output();
    const size_t killed = shell.Output().size();
    ASSERT_TRUE(shell.Type(std::string(how) + "\n"));
    EXPECT_EQ(LeftAfter(-1, u.path, 35000), std::vector<std::string>()) << shell.Output();
    while (Alive(script) && WholeProgramTimeLeftMs() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // How it ended: its wait status while the shell has yet to collect it (143 as an exit, or
    // SIGKILL), else the shell's word on the job.
    const bool term = std::string(how) == "kill %1";
    if (StatField(script, 0) == "Z") {
      EXPECT_EQ(StatField(script, 49), std::to_string(term ? 143 << 8 : SIGKILL)) << shell.Output();
    } else {
      ASSERT_TRUE(shell.Type("jobs; echo jobs-$((6*7))\n"));
      ASSERT_TRUE(shell.WaitForOutput("jobs-42", WholeProgramTimeLeftMs(), killed)) << shell.Output();
      EXPECT_NE(shell.Output().find(term ? "Exit 143" : "Killed", killed), std::string::npos) << shell.Output();
    }
    if (term) {
      EXPECT_NE(StandInLogText(u).find("counted racer: INT=0 TERM=1 HUP=0"), std::string::npos) << StandInLogText(u);
    }
    ASSERT_TRUE(shell.Type("exit\nexit\n"));
    shell.Wait(WholeProgramTimeLeftMs());
  }
}

// RACER_STOPS_FROM, the scripts' own setting, exported by the user's shell with its own process id:
// each launcher still passes a SIGTERM on to its program at once (the game's stand-in says so,
// where it would otherwise wait out its minute), ends with 143 and leaves nothing.
TEST(LauncherStopE2E, AnInheritedStopsFromSettingLeavesEachLauncherPassingItsStopOn) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  const struct Case {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"cabinet.sh", {RACER_SOURCE_DIR "/scripts/cabinet.sh", "build/bin"}},
      {"launch.sh", {RACER_SOURCE_DIR "/scripts/launch.sh", "build"}},
      {"xserver.sh run", {RACER_SOURCE_DIR "/scripts/xserver.sh", "run", "build/bin/racer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UsersFolder u;
    std::vector<std::string> args = {"/usr/bin/env", "-u", "DISPLAY", "/bin/bash", "-c",
                                     "export RACER_STOPS_FROM=$$; bash \"$@\"; echo \"status $?\"", "shell"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testsupport::RunningProgram run;
    ASSERT_TRUE(run.Start(e2e::kUsersStart, args,
                          {"RACER_XORG_LOG_DIR=" + u.path + "/logs", "STANDIN_LOG=" + u.StandInLog(),
                           "RACER_BOARD_ROOT=" + u.path + "/root"},
                          u.dir.File("out.txt"), u.path));
    ASSERT_GT(GameOf(run, u), 0) << run.Output();
    int script = -1;
    for (int pid : e2e::ChildPids(run.Pid()))
      if (Comm(pid) == "bash\n") script = pid;
    ASSERT_GT(script, 0) << run.Output();
    ASSERT_EQ(kill(script, SIGTERM), 0);
    const testsupport::ProgramRun r = run.Wait(WholeProgramTimeLeftMs());
    EXPECT_NE(r.out.find("status 143\n"), std::string::npos) << r.out;
    const std::string log = StandInLogText(u);
    EXPECT_NE(log.find("stand-in: SIGTERM\n"), std::string::npos) << log << r.out;
    EXPECT_EQ(log.find("stand-in: no stop"), std::string::npos) << log << r.out;
    EXPECT_EQ(LeftBehind(-1, u.path), std::vector<std::string>()) << r.out;
  }
}

// run.sh in an interactive shell with `stty tostop`, its script, the script's waiter or its
// supervisor (dumb-init) killed outright: the shell gets its terminal back (it runs the next
// command), and nothing of the run is left 35 s later.
TEST(LauncherStopE2E, AKilledScriptOrSupervisorGivesTheTerminalBackAndLeavesNothing) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  for (const char* killed : {"the script", "the waiter", "dumb-init"}) {
    SCOPED_TRACE(std::string("killed: ") + killed);
    UsersFolder u;
    WriteTickingStandIns(u);
    testsupport::RunningProgram shell;
    ASSERT_TRUE(StartShell(shell, u, true)) << shell.Output();
    ASSERT_TRUE(shell.Type("bash '" RACER_SOURCE_DIR "/scripts/run.sh'\n"));
    ASSERT_TRUE(WaitForLog(shell, u, " runs ", 2)) << shell.Output();
    // The script is the shell's child; its waiter, the script's child in a session of its own; the
    // supervisor (dumb-init), the waiter's child.
    int script = -1, waiter = -1, supervisor = -1;
    for (int pid : e2e::ChildPids(shell.Pid()))
      if (Comm(pid) == "bash\n") script = pid;
    ASSERT_GT(script, 0) << shell.Output();
    for (int pid : e2e::ChildPids(script))
      if (StatField(pid, 3) == std::to_string(pid)) waiter = pid;
    ASSERT_GT(waiter, 0) << shell.Output();
    for (int pid : e2e::ChildPids(waiter))
      if (Comm(pid) == "dumb-init\n") supervisor = pid;
    ASSERT_GT(supervisor, 0) << shell.Output();
    const int victim = std::string(killed) == "the script" ? script : std::string(killed) == "the waiter" ? waiter : supervisor;
    const size_t at = shell.Output().size();
    ASSERT_EQ(kill(victim, SIGKILL), 0);
    ASSERT_TRUE(shell.Type("echo back-$((6*7))\n"));
    EXPECT_TRUE(shell.WaitForOutput("back-42", WholeProgramTimeLeftMs(), at)) << shell.Output();
    EXPECT_EQ(LeftAfter(-1, u.path, 35000), std::vector<std::string>()) << shell.Output();
    ASSERT_TRUE(shell.Type("exit\n"));
    shell.Wait(WholeProgramTimeLeftMs());
  }
}

// A stop while `xserver.sh start` waits for its server (a stand-in Xorg that never answers) ends it
// at once with 128 + the signal: not once the keeper has given the server up (which would name a
// failed start and keep its log), the server and its log gone.
TEST(LauncherStopE2E, AStopDuringTheServersStartEndsItAtOnce) {
  for (const Stop& stop : {kStops[0], kStops[1]}) {
    SCOPED_TRACE(stop.name);
    UsersFolder u;
    WriteProgram(u.dir, u.rel + "/path/Xorg",
                 "#!/bin/sh\necho \"stand-in $$ runs Xorg\" >> \"$STANDIN_LOG\"\nexec sleep 600\n");
    const char* path = std::getenv("PATH");
    testsupport::RunningProgram start;
    start.UseTerminal();
    ASSERT_TRUE(start.Start("/bin/sh", {"-c", "exec bash '" RACER_SOURCE_DIR "/scripts/xserver.sh' start $$ > exports"},
                            {"PATH=" + u.path + "/path:" + (path ? path : "/usr/bin:/bin"),
                             "RACER_XORG_LOG_DIR=" + u.path + "/logs", "STANDIN_LOG=" + u.StandInLog()},
                            u.dir.File("terminal.txt"), u.path));
    ASSERT_TRUE(WaitForLog(start, u, " runs Xorg", 1)) << start.Output();
    const int session = start.Pid();
    ASSERT_TRUE(Deliver(start, stop.how));
    const testsupport::ProgramRun r = start.Wait(WholeProgramTimeLeftMs());
    EXPECT_EQ(r.status, 128 + stop.sig) << r.out;
    EXPECT_EQ(r.out.find("could not start Xorg"), std::string::npos) << r.out;
    EXPECT_EQ(LeftBehind(session, u.path), std::vector<std::string>()) << r.out;
    EXPECT_EQ(testsupport::FolderEntries(u.path + "/logs"), std::vector<std::string>{".keep"}) << r.out;
  }
}

// scripts/fuzz.sh -t and -j take a positive whole number and refuse anything else, which libFuzzer
// would take as no limit at all (-t) or the shell as an arithmetic expression (-j); a target that is
// none of its own is refused by name, a pattern in it never taken for the folder's files.
TEST(LauncherStopE2E, FuzzingRefusesATimeOrACountThatIsNotAPositiveWholeNumber) {
  testsupport::TempDir dir;
  const struct {
    const char* option;
    const char* what;
  } options[] = {{"-t", "seconds"}, {"-j", "targets at once"}};
  for (const auto& o : options) {
    for (const char* v : {"abc", "-5", "", "0", "1.5", "x[$(id)]", "60"}) {
      SCOPED_TRACE(std::string(o.option) + " '" + v + "'");
      const testsupport::ProgramRun r = testsupport::RunProgram(
          "/bin/bash", {RACER_SOURCE_DIR "/scripts/fuzz.sh", o.option, v, "--list"}, {}, dir.File("out.txt"), WholeProgramTimeLeftMs());
      if (std::string(v) == "60") {
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("scnenv\n"), std::string::npos) << r.out;
      } else {
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_EQ(r.out, std::string(o.option) + " takes a positive whole number of " + o.what + " (it is '" + v + "')\n");
      }
    }
  }
  for (const char* target : {"gz *", "*", "gz heart_line", "../gz", ""}) {
    SCOPED_TRACE(std::string("target '") + target + "'");
    const testsupport::ProgramRun r = testsupport::RunProgram(
        "/bin/bash", {RACER_SOURCE_DIR "/scripts/fuzz.sh", "-t", "1", target}, {}, dir.File("out.txt"), WholeProgramTimeLeftMs());
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.out, std::string("no fuzz target '") + target + "' (--list names them)\n");
  }
}

}  // namespace
