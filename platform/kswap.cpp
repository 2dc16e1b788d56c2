// Page-collection stand-in.
#include "platform/kswap.h"

#include <time.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {
bool s_scripted = false;
bool s_envChecked = false;
std::vector<platform::KswapAnswer> s_answers;
std::vector<int> s_requests;

// A whole-program run scripts the service through the environment; tests that script it directly
// have already set it up by the first call.
void LoadEnvScript() {
  if (s_envChecked) return;
  s_envChecked = true;
  if (s_scripted) return;
  const char* path = std::getenv("RACER_KSWAP_SCRIPT");
  if (path == nullptr || *path == '\0') return;
  if (!platform::KswapScriptFile(path)) {
    std::printf("RACER_KSWAP_SCRIPT: cannot use %s\n", path);
  }
}

// Takes `usec` of wall time, as a real reclaim would.
void Spend(int usec) {
  if (usec <= 0) return;
  timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const long long end = start.tv_sec * 1000000000LL + start.tv_nsec + usec * 1000LL;
  for (;;) {
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long left = end - (now.tv_sec * 1000000000LL + now.tv_nsec);
    if (left <= 0) return;
    timespec nap = {static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL)};
    nanosleep(&nap, nullptr);
  }
}
}  // namespace

int kswap_collect(int pages) {
  LoadEnvScript();
  if (!s_scripted) return 0;
  size_t n = s_requests.size();
  s_requests.push_back(pages);
  if (n >= s_answers.size()) return 0;
  Spend(s_answers[n].usec);
  return s_answers[n].pages;
}

namespace platform {

void KswapScript(const std::vector<int>& results) {
  std::vector<KswapAnswer> answers;
  answers.reserve(results.size());
  for (int r : results) answers.push_back({r, 0});
  KswapScript(answers);
}

void KswapScript(const std::vector<KswapAnswer>& answers) {
  s_scripted = true;
  s_answers = answers;
  s_requests.clear();
}

bool KswapScriptFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::vector<KswapAnswer> answers;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    long pages = 0, usec = 0;
    std::string first;
    if (!(words >> first) || first[0] == '#') continue;
    char* stop = nullptr;
    pages = std::strtol(first.c_str(), &stop, 10);
    if (*stop != '\0') return false;
    if (!(words >> usec)) usec = 0;
    std::string rest;
    // At most a few seconds a call: a script never stalls a program for good.
    if (words >> rest || pages < 0 || pages > 0x7fffffffL || usec < 0 || usec > 10000000L) {
      return false;
    }
    answers.push_back({static_cast<int>(pages), static_cast<int>(usec)});
  }
  KswapScript(answers);
  return true;
}

void KswapReset() {
  s_scripted = false;
  s_answers.clear();
  s_requests.clear();
}

const std::vector<int>& KswapRequests() { return s_requests; }

}  // namespace platform
