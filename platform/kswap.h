// Stand-in for the platform's page-collection service. This PC has no such service: by default
// every call honestly reclaims 0 pages. Tests script the answers, and whole-program runs read a
// script from the file named by RACER_KSWAP_SCRIPT. Nothing here touches the kernel's cache
// controls.
#pragma once

#include <string>
#include <vector>

// Reclaims up to `pages` 4 KB pages; returns how many were reclaimed.
int kswap_collect(int pages);

namespace platform {

// One scripted answer: the pages reclaimed and the time the call takes.
struct KswapAnswer {
  int pages;
  int usec;
};

// Scripted mode: call n answers results[n] at once (calls past the end answer 0). Resets the
// request log.
void KswapScript(const std::vector<int>& results);
// Scripted mode with the time of each call.
void KswapScript(const std::vector<KswapAnswer>& answers);
// Reads a script: one answer a line, "PAGES USEC" (USEC may be left out: 0); blank lines and lines
// starting with '#' are skipped. False (and the script unchanged) when the file cannot be read or a
// line is not two numbers of 0 or more.
bool KswapScriptFile(const std::string& path);
// Back to the default service (0 pages) and an empty request log.
void KswapReset();
// Pages asked for by every call since the last KswapScript or KswapReset.
const std::vector<int>& KswapRequests();

}  // namespace platform
