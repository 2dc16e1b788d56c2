// The program warm-ups on every core.
//
// Sections:
//   1. helpers: processes that fill the driver's program cache
//   2. the game's side: starting them, and its own warm-ups once they are done
//
// The software renderer compiles each vertex and fragment program the first time it is drawn, and
// keeps what it compiled in a disk cache shared by every process. On a machine whose cache is
// empty that compilation is what a first start waits for, one program after the other. So the
// game starts helper processes of its own binary, one a core, each with a context of its own on
// an off-screen buffer: each runs the renderer's start-up with its share of the vertex-program
// warm-ups (render/warmup_target.h), then its share of the fragment programs'. Meanwhile the game
// opens SYSTEM with its own warm-ups held back and loads the programs a few a frame: screens that
// draw models need them loaded, so SYSTEM does not end before. A frame that compiles a program
// gives SYSTEM's own loads no more time than any other, so the game draws no warm-up of its own
// until SYSTEM's start-up is done; then it draws them a few a frame, SYSTEM's last frames and the
// screens after it going on: first those no helper draws, then the fragment programs from the
// first, then the vertex programs from the last, meeting the helpers, which go from the first;
// what they have compiled it finds in the cache. What helpers overdue have left, the game compiles
// the same way. A first start thus reaches INFO about as soon as a later one, and the compiling
// goes on behind its first screens.
#include "core/warm_up.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/memory.h"
#include "core/prj_math.h"
#include "core/testing.h"
#include "platform/display.h"
#include "platform/gl_driver.h"
#include "render/draw_queue.h"
#include "render/dx_matrix.h"
#include "render/render.h"
#include "render/sysD3DDevice8.h"
#include "render/vs_combo.h"
#include "render/vs_select.h"

extern char** environ;

namespace {

constexpr const char* kShareVariable = "RACER_WARM_UP_SHARE";  // "PART/PARTS", set for a helper
constexpr const char* kGameVariable = "RACER_WARM_UP_GAME";    // the game's process id, beside it
// At most this many helpers, 0 to 16 (one a core when unset): the test run sets it, since whole-
// program tests run side by side and a helper a core for each of them overcommits the machine.
constexpr const char* kHelpersVariable = "RACER_WARM_UP_HELPERS";
// Set (and not "0"), every helper hangs instead of drawing its share (tests of the game's bound on
// them).
constexpr const char* kHangVariable = "RACER_WARM_UP_HELPER_HANG";

// ---------------------------------------------------------------------------------------------
// 1. Helpers
// ---------------------------------------------------------------------------------------------

// A context of the game's visual on a small off-screen buffer: the warm-ups draw into frame
// buffers of their own.
bool MakeOffscreenContext(Display** dpy) {
  *dpy = XOpenDisplay(nullptr);
  if (*dpy == nullptr) return false;
  const int attrs[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_RED_SIZE, 8,
                       GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 24, None};
  int n = 0;
  GLXFBConfig* configs = glXChooseFBConfig(*dpy, DefaultScreen(*dpy), attrs, &n);
  if (configs == nullptr || n < 1) return false;
  const int size[] = {GLX_PBUFFER_WIDTH, 16, GLX_PBUFFER_HEIGHT, 16, None};
  GLXPbuffer pb = glXCreatePbuffer(*dpy, configs[0], size);
  GLXContext ctx = glXCreateNewContext(*dpy, configs[0], GLX_RGBA_TYPE, nullptr, True);
  XFree(configs);
  return ctx != nullptr && glXMakeContextCurrent(*dpy, pb, pb, ctx);
}

// A helper takes this much memory at most (about 500 MB in the sanitizer build); the game starts no
// more helpers than the memory the system has free can hold beside what the game itself needs.
constexpr long kHelperMegabytes = 640;
constexpr long kGameMegabytes = 2048;

long AvailableMegabytes() {
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::sscanf(line, "MemAvailable: %ld kB", &kb) == 1) break;
  }
  std::fclose(f);
  return kb < 0 ? -1 : kb / 1024;
}

// A number of a control group's CPU files: optional blanks, then decimal digits with at most 18
// after any leading zeros (no overflow whatever the file holds); `*end` is where it stopped. False
// for anything else (a sign, "max", nothing).
bool ReadCount(const char* text, unsigned long long* value, const char** end) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  unsigned long long v = 0;
  int digits = 0, significant = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
    if (v == 0 && *p == '0') continue;
    if (++significant > 18) return false;
    v = v * 10 + static_cast<unsigned long long>(*p - '0');
  }
  if (digits == 0) return false;
  *value = v;
  *end = p;
  return true;
}

// The cores a CPU limit allows, rounded up: `quota` microseconds of CPU time each `period`. The
// kernel takes periods of 1 second at most and no group runs on more than 4096 cores, so anything
// beyond is no limit that makes sense: 0, as for none.
constexpr unsigned long long kMostPeriod = 1000000;
constexpr unsigned long long kMostCores = 4096;
long CoresOfQuota(unsigned long long quota, unsigned long long period) {
  if (quota == 0 || period == 0 || period > kMostPeriod || quota > period * kMostCores) return 0;
  return static_cast<long>((quota + period - 1) / period);
}

}  // namespace

long RacerCpuMaxCores(const std::string& text) {
  unsigned long long quota = 0, period = 0;
  const char* p = text.c_str();
  if (!ReadCount(p, &quota, &p) || (*p != ' ' && *p != '\t') || !ReadCount(p, &period, &p)) return 0;
  return CoresOfQuota(quota, period);
}

long RacerCfsCores(const std::string& quota_text, const std::string& period_text) {
  // A quota of -1 (no limit) is no count, so it gives 0 as well.
  unsigned long long quota = 0, period = 0;
  const char* end = nullptr;
  if (!ReadCount(quota_text.c_str(), &quota, &end) || !ReadCount(period_text.c_str(), &period, &end)) return 0;
  return CoresOfQuota(quota, period);
}

namespace {

bool ReadLine(const std::string& path, std::string* line) {
  std::ifstream in(path);
  return static_cast<bool>(std::getline(in, *line));
}
// The cores the CPU limit in a control group's folder allows: version 2 writes "QUOTA PERIOD" (or
// "max PERIOD") in one file, version 1 the two numbers in two files (a quota of -1 for none).
long CoresOfCgroupDir(const std::string& dir) {
  std::string text;
  if (ReadLine(dir + "/cpu.max", &text)) return RacerCpuMaxCores(text);
  std::string q, p;
  if (ReadLine(dir + "/cpu.cfs_quota_us", &q) && ReadLine(dir + "/cpu.cfs_period_us", &p)) return RacerCfsCores(q, p);
  return 0;
}

// The folder of the control group that `self_cgroup` (the text of /proc/self/cgroup) puts the
// process in for CPU time: version 1's line naming the cpu controller, else version 2's "0::PATH".
std::string CgroupCpuDir(const std::string& root, const std::string& self_cgroup) {
  std::istringstream in(self_cgroup);
  std::string line, v2;
  while (std::getline(in, line)) {
    const size_t a = line.find(':'), b = line.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    const std::string controllers = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
    if (path.empty() || path[0] != '/' || path.find("..") != std::string::npos) continue;
    if (line.compare(0, 3, "0::") == 0) v2 = root + path;
    if (("," + controllers + ",").find(",cpu,") != std::string::npos) return root + "/cpu" + path;
  }
  return v2.empty() ? root : v2;
}

bool ShareOfThisProcess(int* part, int* parts) {
  const char* v = std::getenv(kShareVariable);
  return v != nullptr && std::sscanf(v, "%d/%d", part, parts) == 2 && *parts >= 1 && *part >= 0 &&
         *part < *parts;
}

// The game that started this helper, from its environment: a process id, or -1 for anything else.
pid_t GameOfThisProcess() {
  const char* v = std::getenv(kGameVariable);
  if (v == nullptr || *v < '1' || *v > '9') return -1;
  char* end = nullptr;
  const long pid = std::strtol(v, &end, 10);
  return *end == '\0' && pid <= 0x3fffffff ? static_cast<pid_t>(pid) : -1;
}

// ---------------------------------------------------------------------------------------------
// 2. The game's side
// ---------------------------------------------------------------------------------------------

std::vector<pid_t> s_helpers;
std::vector<pid_t> s_ended;  // helpers ended, not yet reaped
bool s_pending = false;  // the game's own warm-ups are still to be drawn
bool s_loads_left = false;  // and programs still to be loaded
bool s_system_ready = false;  // SYSTEM's own start-up is done: the game's frames may compile
int s_frames = 0;        // frames begun while they were
timespec s_started;      // when the helpers were started
// What the held warm-ups took: programs loaded and drawn, the frames they took, the most in one.
int s_loaded = 0, s_drawn = 0, s_warm_up_frames = 0, s_most_in_frame = 0;

// Helpers starved of the cores (a busy machine, a tight CPU limit) must not hold SYSTEM: past this
// the game ends them and compiles what they have not done itself.
constexpr long kHelperSeconds = 12;

// The game loads and draws its held warm-ups a few a frame, so the screen never stands still while
// the driver compiles what the helpers have not: at most this many programs a frame, and, paced,
// none more that the frame's time would not hold, as long as the longest of the frame took (a
// program the driver compiles takes some tens of milliseconds, on a busy machine some hundreds;
// one it finds compiled or loads, a few). The screens after SYSTEM keep moving meanwhile. Unpaced
// runs are clocked by frames: they go by the count.
constexpr int kProgramsPerFrame = 8;
constexpr long kFrameBudgetMs = 100;

long MsSince(const timespec& from) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - from.tv_sec) * 1000 + (now.tv_nsec - from.tv_nsec) / 1000000;
}

bool HelpersOverdue() { return MsSince(s_started) >= kHelperSeconds * 1000; }

// The helpers' end: overdue (said on the output), or with nothing left for them to do. A process
// of the driver's size takes a while to go on a busy machine: the frames after reap it.
void EndHelpers(bool overdue) {
  if (s_helpers.empty()) return;
  if (overdue) std::printf("warm-up helpers overdue: %zu ended, the game compiles the rest\n", s_helpers.size());
  for (pid_t pid : s_helpers) kill(pid, SIGKILL);
  s_ended.insert(s_ended.end(), s_helpers.begin(), s_helpers.end());
  s_helpers.clear();
}

void ReapEndedHelpers() {
  s_ended.erase(std::remove_if(s_ended.begin(), s_ended.end(),
                               [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
                s_ended.end());
}

// The held warm-ups in the order the game takes them, each step taking at most the programs it
// is given and saying how many it took (0 once it has none left): the programs' loads, then the
// warm-ups no helper draws (the shadow and glow programs), the preset and hash-keyed fragment
// programs, which the helpers draw last, then the vertex programs from the last, which by then
// the helpers have mostly compiled.
int LoadVertexPrograms(int most) { return vsPreCombineHeldShader(most); }
int LoadFragmentPrograms(int most) { return psLoadHeldPixelShaders(most); }
// The game's own warm-ups one at a time, so that the frame's budget is looked at before each. One
// of more programs than a frame's count is drawn alone, in a frame that takes nothing before it
// (given the whole count); one that does not fit what is left of the frame waits for the next.
int DrawLater(int most) {
  const int next = WarmUpLaterNext();
  if (next == 0 || (next > most && most < kProgramsPerFrame)) return 0;
  return WarmUpDrawLater(next);
}
int DrawVertexPrograms(int most) { return vsPredrawHeldVertexShaders(most); }
struct HeldStep {
  int (*take)(int most);
  bool draws;
};
constexpr HeldStep kHeldSteps[] = {{LoadVertexPrograms, false},
                                   {LoadFragmentPrograms, false},
                                   {DrawLater, true},
                                   {psPredrawHeldShaders, true},
                                   {DrawVertexPrograms, true}};
constexpr size_t kStepCount = std::size(kHeldSteps);
// The steps taken: the game's, or a test's own in place of its program loads and draws.
HeldStep s_steps[kStepCount] = {kHeldSteps[0], kHeldSteps[1], kHeldSteps[2], kHeldSteps[3], kHeldSteps[4]};
static_assert(kStepCount == 5, "every step of the game's is copied");
bool s_load_done[kStepCount] = {};  // which load steps have nothing left

bool LoadsDone() {
  for (size_t i = 0; i < kStepCount; ++i)
    if (!s_steps[i].draws && !s_load_done[i]) return false;
  return true;
}

// Milliseconds of the game's counter since `from` (tests replace its source: core/clock.h).
float BudgetMsSince(const LARGE_INTEGER& from) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return CalcCpuTime(&from, &now);
}

// What one frame's share of the held warm-ups came to. A frame that had no time for any (a stall
// before its first look at the budget) is not a frame that found nothing left: only the latter ends
// the warm-ups, or held loads would never end and SYSTEM would wait for them for ever.
enum class Took { kSome, kNoTime, kNothingLeft };

// One frame's share of the held warm-ups, the draws only when `draw`, the frame's budget counted
// from `begun`.
Took TakeHeldWarmUps(bool draw, const LARGE_INTEGER& begun) {
  const bool budget = !platform::Unpaced();
  int taken = 0;
  float longest = 0;  // milliseconds, of one take this frame
  // Looked at before every take, the frame's first too: time the frame has already spent counts.
  auto full = [&] {
    return taken >= kProgramsPerFrame || (budget && BudgetMsSince(begun) + longest >= kFrameBudgetMs);
  };
  bool none_left = true;  // every step looked at had nothing to give
  for (size_t i = 0; i < kStepCount && none_left; ++i) {
    const HeldStep& step = s_steps[i];
    if (step.draws && !draw) break;
    // One program (or one warm-up of several) at a time, so the frame's time is looked at between
    // them. A step counts as empty only once it was asked and gave none.
    bool empty = false;
    while (!empty && !full()) {
      const float before = BudgetMsSince(begun);
      const int n = step.take(step.take == DrawLater ? kProgramsPerFrame - taken : 1);
      longest = std::max(longest, BudgetMsSince(begun) - before);
      taken += n;
      (step.draws ? s_drawn : s_loaded) += n;
      empty = n == 0;
      // A load step given a program to load and loading none has none left.
      if (empty && !step.draws) s_load_done[i] = true;
    }
    none_left = empty;
  }
  if (taken == 0) return none_left ? Took::kNothingLeft : Took::kNoTime;
  ++s_warm_up_frames;
  s_most_in_frame = std::max(s_most_in_frame, taken);
  return Took::kSome;
}

}  // namespace

long RacerCgroupCores(const std::string& root, const std::string& self_cgroup) {
  // A limit set on a group further up holds as well: the smallest on the way to the root counts.
  long cores = 0;
  for (std::string dir = CgroupCpuDir(root, self_cgroup);; dir.resize(dir.rfind('/'))) {
    const long c = CoresOfCgroupDir(dir);
    if (c > 0 && (cores == 0 || c < cores)) cores = c;
    if (dir.size() <= root.size()) break;
  }
  return cores;
}

long RacerUsableCores() {
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
  std::ifstream self("/proc/self/cgroup");
  std::stringstream text;
  text << self.rdbuf();
  const long limit = RacerCgroupCores("/sys/fs/cgroup", text.str());
  if (limit > 0 && limit < cores) cores = limit;
  return cores < 1 ? 1 : cores;
}

bool RacerWarmUpHelperMain() {
  int part = 0, parts = 1;
  if (!ShareOfThisProcess(&part, &parts)) return false;
  // A helper never outlives the game: its end on the game's was set before this program started
  // (RacerStartWarmUpHelpers), and is set again here in case the start cleared it. A helper the
  // game leaves is killed, whatever adopts it; so a process whose parent is not the game named
  // beside its share was not started by that game, and has nothing to help.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != GameOfThisProcess()) _exit(0);
  if (const char* hang = std::getenv(kHangVariable); hang && *hang && std::strcmp(hang, "0") != 0)
    for (;;) pause();
  // The game's own start-up comes first: the helpers take what the cores have left.
  if (nice(10) == -1) std::perror("nice");
  platform::PinGLDriver();
  Display* dpy = nullptr;
  if (MakeOffscreenContext(&dpy)) {
    WarmUpSetShare(part, parts);
    hmmInit();
    PrjMath_Init();
    mxInitMatrix();
    InitDirectX();  // the vertex programs' warm-up, this helper's share
    psPredrawPresetShader();  // then its share of the fragment programs'
    psPredrawPsdShader();
    glFinish();
    glXMakeContextCurrent(dpy, None, None, nullptr);
  }
  // Closing the display ends the driver's screen, which finishes writing its cache.
  if (dpy) XCloseDisplay(dpy);
  std::fflush(stdout);
  _exit(0);  // nothing else of the game was started: no shutdown
}

void RacerStartWarmUpHelpers() {
  long cores = RacerUsableCores();
  if (cores > 16) cores = 16;
  if (const char* v = std::getenv(kHelpersVariable)) {
    char* end = nullptr;
    const long most = std::strtol(v, &end, 10);
    if (end != v && *end == '\0' && most >= 0 && most <= 16) cores = std::min(cores, most);
  }
  const long free_mb = AvailableMegabytes();
  if (free_mb >= 0) cores = std::min(cores, std::max(0L, (free_mb - kGameMegabytes) / kHelperMegabytes));
  // Each helper is tied to the game before its program starts: between the fork and the exec it
  // asks for SIGKILL at the death of its parent (which the exec keeps), then looks whether that
  // parent is still the game, which may have ended before the request, and if not ends the way the
  // request would have ended it. A helper started this way is killed with the game however early
  // the game ends, and whatever process adopts it. The signal comes when the thread that forked
  // ends: the game starts its helpers from its main thread. Between the fork and the exec the
  // child makes async-signal-safe calls only; what it needs is built before. Its output goes to
  // /dev/null.
  const pid_t game = getpid();
  const std::string share_prefix = std::string(kShareVariable) + "=", game_prefix = std::string(kGameVariable) + "=";
  for (long part = 0; part < cores; ++part) {
    std::vector<std::string> env_store;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind(share_prefix, 0) != 0 && entry.rfind(game_prefix, 0) != 0) env_store.push_back(entry);
    }
    env_store.push_back(share_prefix + std::to_string(part) + "/" + std::to_string(cores));
    env_store.push_back(game_prefix + std::to_string(game));
    std::vector<char*> envp;
    for (std::string& e : env_store) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    char name[] = "racer";
    char* argv[] = {name, nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
      if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != game) {
        kill(getpid(), SIGKILL);
        _exit(0);
      }
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet < 0 || dup2(quiet, 1) < 0 || dup2(quiet, 2) < 0) _exit(127);
      if (quiet > 2) close(quiet);
      execve("/proc/self/exe", argv, envp.data());
      _exit(127);
    }
    if (pid > 0) s_helpers.push_back(pid);
  }
  clock_gettime(CLOCK_MONOTONIC, &s_started);
  s_pending = s_loads_left = !s_helpers.empty();
  WarmUpHold(s_pending);
}

bool RacerWarmUpHelpersRunning() {
  for (size_t i = 0; i < s_helpers.size();) {
    if (waitpid(s_helpers[i], nullptr, WNOHANG) != 0) {
      s_helpers.erase(s_helpers.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  return !s_helpers.empty();
}

void RacerWarmUpStep() {
  // The frame's warm-up budget counts from here: reaping and ending helpers spend it too.
  LARGE_INTEGER begun;
  QueryPerformanceCounter(&begun);
  ReapEndedHelpers();
  // From the second frame on, once the first (SYSTEM) is on the screen.
  if (!s_pending || ++s_frames < 2) return;
  // Paced, SYSTEM's frames go on meanwhile (its loads and device checks overlap the helpers'
  // work). Unpaced runs are clocked by frames, so what happens at a frame must not depend on how
  // long the helpers take: the frame waits for them, up to their bound, and no longer once a stop
  // signal has arrived: the frame loop then ends the game, and the helpers end with it.
  if (platform::Unpaced()) {
    while (RacerWarmUpHelpersRunning() && !HelpersOverdue() && !platform::StopSignal()) usleep(10000);
    if (platform::StopSignal()) return;
  }
  if (RacerWarmUpHelpersRunning() && HelpersOverdue()) EndHelpers(true);
  // The game loads its held programs a few a frame; it draws their warm-ups once SYSTEM's own
  // start-up is done: what the helpers have compiled it finds in the cache, what they have not it
  // compiles itself.
  const bool draw = s_system_ready;
  const Took took = TakeHeldWarmUps(draw, begun);
  if (s_loads_left && LoadsDone()) {
    s_loads_left = false;
    std::printf("warm-up loads: %d programs over %d frames\n", s_loaded, s_warm_up_frames);
  }
  if (took != Took::kNothingLeft || !draw) return;
  EndHelpers(false);  // every program is compiled: nothing is left for them
  s_pending = false;
  WarmUpHold(false);
  // Whatever no step took is said, never passed over.
  const int undrawn = WarmUpLaterLeft();
  std::printf("warm-ups: %d programs loaded and %d drawn over %d frames, at most %d a frame", s_loaded, s_drawn,
              s_warm_up_frames, s_most_in_frame);
  if (undrawn > 0) std::printf(", %d left undrawn", undrawn);
  std::printf("\n");
}

bool RacerWarmUpsHeld() { return s_pending; }

bool RacerWarmUpLoadsHeld() { return s_loads_left; }

void RacerWarmUpSystemReady() { s_system_ready = true; }

void SetHeldWarmUpsForTest(int (*load)(int most), int (*draw)(int most)) {
  // A step is taken only once the one before it has nothing left: each of the test's steps stands
  // for both of the game's loads, and for both of its program draws.
  for (size_t i = 0; i < kStepCount; ++i) {
    s_steps[i] = kHeldSteps[i];
    if (load == nullptr && draw == nullptr) continue;
    if (kHeldSteps[i].take != DrawLater) s_steps[i].take = kHeldSteps[i].draws ? draw : load;
  }
  for (bool& done : s_load_done) done = false;
}

void HoldWarmUpsForTest(bool held, bool system_ready) {
  s_pending = s_loads_left = held;
  s_system_ready = system_ready;
  s_frames = held ? 1 : 0;
  s_loaded = s_drawn = s_warm_up_frames = s_most_in_frame = 0;
  for (bool& done : s_load_done) done = false;
  clock_gettime(CLOCK_MONOTONIC, &s_started);
  WarmUpHold(held);
}

void AddWarmUpHelperForTest(int pid) { s_helpers.push_back(pid); }
