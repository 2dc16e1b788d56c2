// Page-collection stand-in.
#include "platform/kswap.h"

#include <cstddef>

namespace {
bool s_scripted = false;
std::vector<int> s_results;
std::vector<int> s_requests;
}  // namespace

int kswap_collect(int pages) {
  if (!s_scripted) return 0;
  size_t n = s_requests.size();
  s_requests.push_back(pages);
  return n < s_results.size() ? s_results[n] : 0;
}

namespace platform {

void KswapScript(const std::vector<int>& results) {
  s_scripted = true;
  s_results = results;
  s_requests.clear();
}

void KswapReset() {
  s_scripted = false;
  s_results.clear();
  s_requests.clear();
}

const std::vector<int>& KswapRequests() { return s_requests; }

}  // namespace platform
