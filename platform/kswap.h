// Stand-in for the platform's page-collection service. This PC has no such service: by default
// every call honestly reclaims 0 pages. Tests script the answers. Nothing here touches the
// kernel's cache controls.
#pragma once

#include <vector>

// Reclaims up to `pages` 4 KB pages; returns how many were reclaimed.
int kswap_collect(int pages);

namespace platform {

// Scripted mode: call n answers results[n] (calls past the end answer 0). Resets the request log.
void KswapScript(const std::vector<int>& results);
// Back to the default service (0 pages) and an empty request log.
void KswapReset();
// Pages asked for by every call since the last KswapScript or KswapReset.
const std::vector<int>& KswapRequests();

}  // namespace platform
