// The program warm-ups on every core: helper processes fill the display driver's program cache
// while the game opens SYSTEM, and the game draws its own warm-ups a few a frame meanwhile
// (core/warm_up.cpp says how).
#pragma once

#include <string>

// In a helper process (started by RacerStartWarmUpHelpers with its share and the game's process id
// in the environment): runs the renderer's start-up with that share of the warm-ups and ends the
// process, at once when its parent is no longer that game. Returns false at once in the game
// itself. Test setting: RACER_WARM_UP_HELPER_HANG=1 makes every helper hang instead, never ending
// by itself (the game's bound on them, or the game's end, ends it).
bool RacerWarmUpHelperMain();
// The cores this process may run on: its CPU affinity, and fewer when its control group (below
// `root` for RacerCgroupCores, version 2 or 1) limits its CPU time; at least 1.
long RacerUsableCores();
// The cores the CPU limit of the control group that `self_cgroup` (the text of /proc/self/cgroup)
// names allows, the smallest on its way up to `root`, rounded up; 0 for no limit.
long RacerCgroupCores(const std::string& root, const std::string& self_cgroup);
// The cores a control group's CPU limit allows, from the text of its files, rounded up: version 2's
// cpu.max ("QUOTA PERIOD", "max PERIOD" for none), version 1's cpu.cfs_quota_us and
// cpu.cfs_period_us (a quota of -1 for none). 0 for no limit, and for text or numbers that make no
// sense as one (a period over a second, more than 4096 cores, numbers of more than 18 digits).
long RacerCpuMaxCores(const std::string& cpu_max);
long RacerCfsCores(const std::string& cfs_quota, const std::string& cfs_period);
// Starts one helper a usable core and holds the game's own warm-ups back until they are done (nothing
// is held when no helper could be started). Each helper is killed by the kernel when the game ends,
// however early and whatever process adopts it then: called from the game's main thread, as the
// thread that started them is the one whose end ends them.
void RacerStartWarmUpHelpers();
// Once a frame: from the second frame on, loads a few of the held programs, and draws a few of the
// held warm-ups once SYSTEM's start-up is done (RacerWarmUpSystemReady; at most 8 programs a
// frame, and, paced, none more that 100 ms of the frame would not hold, looked at before each
// program, the frame's first too; a warm-up of more than 8 programs is drawn alone in a frame of
// its own), while the helpers fill the driver's cache; helpers still running 12 seconds after their
// start are ended ("warm-up helpers overdue: N ended, the game compiles the rest"), and those left
// once every warm-up is drawn too. Unpaced, the second frame waits for the helpers (with the same
// bound, and no longer once a stop signal has arrived). The frame of the last load prints
// "warm-up loads: L programs over F frames", the last warm-up "warm-ups: L programs loaded and D
// drawn over F frames, at most M a frame", followed by ", U left undrawn" when some were not.
void RacerWarmUpStep();
// True while the game's warm-ups are held back (loads or draws).
bool RacerWarmUpsHeld();
// True while held programs are still to be loaded: SYSTEM does not end before (the screens after
// it draw models); the warm-up draws may go on in the frames after it.
bool RacerWarmUpLoadsHeld();
// SYSTEM's own start-up is done: the held warm-ups are drawn from the next frame on, whether the
// helpers are done or not. Without it (SYSTEM failed) the game draws none.
void RacerWarmUpSystemReady();
// True while a helper runs.
bool RacerWarmUpHelpersRunning();
