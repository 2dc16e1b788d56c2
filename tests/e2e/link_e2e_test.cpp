// Linked racer programs, each with its own board root and headless server (scripts/linklab.sh):
// each shows its progress screen, finds the others during SYSTEM, shows "CONNECTION WAS
// ESTABLISHED" at cell (14, 11), comes up, exchanges its blocks every frame through the attract
// loop without a drop or a checksum repair, and ends on TEST with status 0, printing its link line.
// Three over 127.0.0.1 to 127.0.0.3 on a port of their own; four in network namespaces of their
// own with 5 % of the datagrams lost, where namespaces can be made (RACER_REQUIRE_NETNS=1 makes
// their absence a failure). Two more on loopback, one of them killed: the other drops the link
// and ends in order.
//
// The programs run paced and in lockstep: each waits up to 200 ms a frame for the others' blocks,
// so a busy machine slows them all down together and what the checks count is frames, not
// seconds. Their input scripts count frames from the frame the link came up, the same frame on
// every cabinet, so a coin scripted for the entry window lands in it however long each cabinet's
// start-up took. Cabinets that do not come up together, or whose exchange keeps timing out, fail
// the test with every cabinet's log: a fault that stops the cabinets agreeing must not pass for a
// slow machine.
//
// Frames after the link came up: WARNING from 1, INFO from about 611 (once WARNING's pictures are
// in), the end of the first attract loop (ADVERTISE, then TITLE) at about 1925. A car list opens
// about 120 frames after its entry closed and takes the first press of the accelerator once its
// loads are done (some 400 to 500 frames later); START shows the entrants' plates for 420 to 550
// frames before GAME.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/racer_run.h"
#include "testsupport/link_racers.h"
#include "testsupport/ppm_reader.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

namespace {

// Character cells of the boot tree's print font (12 x 12 pixels) on the 640 x 480 design screen,
// which the 800 x 480 screen shows from x = 80.
constexpr int kOriginX = 80, kCellW = 12, kCellH = 12;

// Every cabinet's log, for a failure's message.
std::string Logs(const testsupport::LinkRacersRun& run) {
  std::string all = run.out;
  for (size_t i = 0; i < run.cabinets.size(); ++i)
    all += "\n---- cabinet " + std::to_string(i + 1) + " ----\n" + run.cabinets[i].log;
  return all;
}

// True when every cabinet came up with all the others; otherwise the test fails, with the logs.
bool AllAgree(const testsupport::LinkRacersRun& run, int total) {
  const std::string together = "link up: " + std::to_string(total) + " cabinets agree\n";
  for (const auto& c : run.cabinets) {
    if (c.log.find(together) == std::string::npos) {
      ADD_FAILURE() << "the cabinets did not come up together\n" << Logs(run);
      return false;
    }
  }
  return true;
}

void ExpectCabinet(const testsupport::LinkRacerCabinet& c, int node, int total) {
  SCOPED_TRACE("cabinet " + std::to_string(node));
  const std::string& log = c.log;
  EXPECT_EQ(c.status, 0) << log;
  const std::string established =
      "link connection established: node " + std::to_string(node) + " of " + std::to_string(total) + "\n";
  const size_t system = log.find("##MODE INIT## SYSTEM\n");
  const size_t est = log.find(established);
  const size_t up = log.find("\nlink up");
  const size_t warning = log.find("##MODE INIT## WARNING\n");
  ASSERT_NE(system, std::string::npos) << log;
  ASSERT_NE(est, std::string::npos) << log;
  ASSERT_NE(up, std::string::npos) << log;
  EXPECT_NE(warning, std::string::npos) << "never left SYSTEM\n" << log;
  EXPECT_LT(system, est);
  EXPECT_LT(est, up);
  EXPECT_LT(up, warning);
  const std::string together = "link up: " + std::to_string(total) + " cabinets agree\n";
  EXPECT_EQ(log.compare(up + 1, together.size(), together), 0) << "came up without all the others\n" << log;

  // The progress screen: the three detail lines on rows 15 to 17 from column 19 (the blinking
  // line above them may or may not be lit), nothing else.
  testsupport::PpmImage progress;
  ASSERT_TRUE(testsupport::ReadPpm(c.progress, &progress)) << c.progress;
  ASSERT_EQ(progress.w, 800);
  ASSERT_EQ(progress.h, 480);
  int details = 0;
  for (int row = 15; row <= 17; ++row) {
    const int x = kOriginX + 19 * kCellW;
    const int n = testsupport::CountPixels(progress, x, row * kCellH, 800, (row + 1) * kCellH, testsupport::White);
    EXPECT_GT(n, 60) << "row " << row;
    EXPECT_EQ(testsupport::CountPixels(progress, 0, row * kCellH, x, (row + 1) * kCellH, testsupport::White), 0)
        << "row " << row;
    details += n;
  }
  const int blinking = testsupport::CountPixels(progress, 0, 11 * kCellH, 800, 12 * kCellH, testsupport::White);
  EXPECT_EQ(testsupport::CountPixels(progress, 0, 0, 800, 480, testsupport::White), details + blinking);

  // The picture: the 26 letters on row 11 from column 14, and nothing else lit.
  testsupport::PpmImage pic;
  ASSERT_TRUE(testsupport::ReadPpm(c.picture, &pic)) << c.picture;
  ASSERT_EQ(pic.w, 800);
  ASSERT_EQ(pic.h, 480);
  const int x0 = kOriginX + 14 * kCellW, y0 = 11 * kCellH, x1 = x0 + 26 * kCellW, y1 = y0 + kCellH;
  const int lit = testsupport::CountPixels(pic, x0, y0, x1, y1, testsupport::White);
  const int all = testsupport::CountPixels(pic, 0, 0, pic.w, pic.h, testsupport::White);
  EXPECT_GT(lit, 200);
  EXPECT_EQ(all, lit) << "lit pixels outside the line";
  // The first letter starts in the cell of column 14, not before it.
  EXPECT_GT(testsupport::CountPixels(pic, x0, y0, x0 + kCellW, y1, testsupport::White), 5);
  EXPECT_EQ(testsupport::CountPixels(pic, x0 - kCellW, y0, x0, y1, testsupport::White), 0);
}

struct LinkLine {
  bool found = false;
  unsigned frames = 0, repairs = 0, refused = 0, timeouts = 0, waits = 0;
};

LinkLine ReadLinkLine(const std::string& log) {
  LinkLine l;
  const size_t at = log.find("\nlink: ");
  if (at == std::string::npos) return l;
  l.found = std::sscanf(log.c_str() + at + 1,
                        "link: %u frames exchanged, %u checksum repairs, %u records refused, %u of %u waits timed out",
                        &l.frames, &l.repairs, &l.refused, &l.timeouts, &l.waits) == 5;
  return l;
}

// The exchange through the attract loop of cabinets that came up together: none dropped the link
// or repaired a block, and the share of waits that timed out goes into the output.
void ExpectExchange(const testsupport::LinkRacersRun& run, const std::vector<unsigned>& max_refused = {}) {
  // Each cabinet ends on TEST at the same frame after the link came up, give or take the frames a
  // timed-out wait let it run ahead: a cabinet still running 181 frames after the first one ended
  // drops the link as it should. The others go on exchanging among themselves meanwhile, so a
  // cabinet's count at its drop tells only whether the drop came after the first cabinet had
  // ended: a drop before that is a fault.
  unsigned first_end = ~0u;
  for (const auto& c : run.cabinets) {
    const LinkLine l = ReadLinkLine(c.log);
    if (l.found && l.frames < first_end) first_end = l.frames;
  }
  for (size_t i = 0; i < run.cabinets.size(); ++i) {
    SCOPED_TRACE("cabinet " + std::to_string(i + 1));
    const std::string& log = run.cabinets[i].log;
    const LinkLine l = ReadLinkLine(log);
    ASSERT_TRUE(l.found) << log;
    if (l.frames < first_end) {
      EXPECT_EQ(log.find("link dropped"), std::string::npos) << log;
    }
    EXPECT_EQ(l.repairs, 0u);
    EXPECT_LE(l.refused, i < max_refused.size() ? max_refused[i] : 0u);
    EXPECT_GT(l.frames, 600u) << "ten seconds of exchange at least";
    EXPECT_EQ(l.waits, l.frames);
    std::printf("cabinet %zu: %u frames exchanged, %.2f %% of the waits timed out\n", i + 1, l.frames,
                l.waits ? 100.0 * l.timeouts / l.waits : 0.0);
  }
}

// Lit pixels of one text row of a picture.
std::vector<bool> RowBand(const testsupport::PpmImage& pic, int row) {
  std::vector<bool> lit;
  for (int y = row * kCellH; y < (row + 1) * kCellH && y < pic.h; ++y)
    for (int x = 0; x < pic.w; ++x) lit.push_back(testsupport::White(pic.At(x, y)));
  return lit;
}

// Every progress screen says the same total nodes and group (rows 15 and 17), and its own node id
// (row 16).
void ExpectOwnNodeIds(const testsupport::LinkRacersRun& run) {
  std::vector<testsupport::PpmImage> pics(run.cabinets.size());
  for (size_t i = 0; i < pics.size(); ++i) {
    if (!testsupport::ReadPpm(run.cabinets[i].progress, &pics[i])) return;  // reported above
  }
  for (size_t i = 1; i < pics.size(); ++i) {
    EXPECT_TRUE(RowBand(pics[i], 15) == RowBand(pics[0], 15)) << "cabinet " << i + 1;
    EXPECT_TRUE(RowBand(pics[i], 17) == RowBand(pics[0], 17)) << "cabinet " << i + 1;
    for (size_t j = 0; j < i; ++j) {
      EXPECT_FALSE(RowBand(pics[i], 16) == RowBand(pics[j], 16)) << "cabinets " << j + 1 << " and " << i + 1;
    }
  }
}

TEST(LinkE2E, ThreeCabinetsOnLoopbackFindEachOtherLeaveSystemAndEndOnTest) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  testsupport::LinkRacers opt;
  opt.cabinets = 3;
  const testsupport::LinkRacersRun run = testsupport::RunLinkRacers(dir.path() + "/lab", opt);
  ASSERT_EQ(run.cabinets.size(), 3u);
  std::printf("%s", run.out.c_str());
  if (!AllAgree(run, 3)) return;
  for (int i = 0; i < 3; ++i) ExpectCabinet(run.cabinets[i], i + 1, 3);
  ExpectOwnNodeIds(run);
  ExpectExchange(run);
}

size_t Find(const std::string& log, const std::string& line);
std::string Script(const std::string& dir, int cabinet, const std::string& text);

// The common frame (the master's frame count) at which a cabinet went ahead with a step taken
// together ("race start", "attract loop"), the first time; -1 when it never did.
long CommonFrame(const std::string& log, const std::string& step) {
  const std::string key = "link " + step + ": in step at common frame ";
  const size_t at = log.find(key);
  return at == std::string::npos ? -1 : std::atol(log.c_str() + at + key.size());
}

// The first `cabinets` cabinets went ahead with the step within six frames (100 ms paced) of one
// another by the common clock. Their wall-clock times are printed: each cabinet paces itself, and
// on a loaded machine they run at different rates.
void ExpectInStep(const testsupport::LinkRacersRun& run, const std::string& step, const std::string& mode_line,
                  size_t cabinets) {
  long first = -1, last = -1;
  for (size_t i = 0; i < cabinets && i < run.cabinets.size(); ++i) {
    const long f = CommonFrame(run.cabinets[i].log, step);
    ASSERT_GE(f, 0) << "cabinet " << i + 1 << " never went ahead with the " << step << "\n" << run.cabinets[i].log;
    std::printf("cabinet %zu: %s at common frame %ld, \"%s\" at %lld ms\n", i + 1, step.c_str(), f, mode_line.c_str(),
                run.cabinets[i].ModeTime(mode_line));
    first = first < 0 ? f : std::min(first, f);
    last = std::max(last, f);
  }
  EXPECT_LE(last - first, 6) << step;
}

// The four find each other and leave INFO for ADVERTISE together at the end of their first
// attract loop; then three of them, whose coins and starts come within the first one's entry
// countdown, enter one race and leave its start together; the fourth stays in its attract loop.
TEST(LinkE2E, FourCabinetsInNamespacesWithLossFindEachOther) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  testsupport::LinkRacers opt;
  opt.cabinets = 4;
  opt.namespaces = true;
  opt.loss = "5";
  // The coins come some two hundred frames after the first attract loop ended; the entry closes
  // when its 960 frames are over.
  opt.inputs = {Script(dir.path(), 1, "2150 0 coin1=1\n2170-2180 0x10\n" + e2e::CarChoicePresses(3150, 4250) + "4350- 0x44\n"),
                Script(dir.path(), 2, "2250 0 coin1=1\n2270-2280 0x10\n" + e2e::CarChoicePresses(3150, 4250) + "4350- 0x44\n"),
                Script(dir.path(), 3, "2350 0 coin1=1\n2370-2380 0x10\n" + e2e::CarChoicePresses(3150, 4250) + "4350- 0x44\n"),
                Script(dir.path(), 4, "0-4349 0\n4350- 0x44\n")};
  const testsupport::LinkRacersRun run = testsupport::RunLinkRacers(dir.path() + "/lab", opt);
  if (run.status == 3) {
    const char* need = std::getenv("RACER_REQUIRE_NETNS");
    if (need && std::string(need) == "1") FAIL() << "no network namespaces here\n" << run.out;
    GTEST_SKIP() << "no network namespaces here: " << run.out;
  }
  ASSERT_EQ(run.cabinets.size(), 4u);
  std::printf("%s", run.out.c_str());
  if (!AllAgree(run, 4)) return;
  for (int i = 0; i < 4; ++i) ExpectCabinet(run.cabinets[i], i + 1, 4);
  ExpectOwnNodeIds(run);
  // A race start's loading can stall a cabinet long enough for the others to drop it: that fails
  // the test with the logs. How many waits time out is no measure of the exchange here: a frame
  // that outlasts the wait (four cabinets on a busy machine) counts as much as a lost block, so
  // the share is printed (ExpectExchange) and the exchange is judged by what it must achieve: no
  // drop, the steps taken together, the race entered.
  for (size_t i = 0; i < run.cabinets.size(); ++i) {
    const std::string& log = run.cabinets[i].log;
    const LinkLine l = ReadLinkLine(log);
    const size_t game = Find(log, "##MODE INIT## GAME");
    const size_t drop = log.find("link dropped");
    if (game != std::string::npos && drop != std::string::npos && drop < game) {
      FAIL() << "cabinet " << i + 1 << ": the link dropped before the race (" << l.timeouts << " of " << l.waits
             << " waits timed out)\n"
             << Logs(run);
    }
  }
  ExpectInStep(run, "attract loop", "##MODE INIT## ADVERTISE", 4);
  // The entrants leave the start on the frame each sees the others there, a frame or two apart;
  // until an entrant has set up its car, its player-car record names no car, and the entrants
  // already racing refuse those few records. Nothing else is refused.
  ExpectExchange(run, {12, 12, 12, 0});
  ASSERT_NE(Find(run.cabinets[0].log, "##MODE INIT## SELECTOR"), std::string::npos)
      << "cabinet 1's scripted start started no game\n" << Logs(run);
  // Whoever coins first opens the entry and owns the race: cabinet 1, whose coin its script puts
  // a hundred frames before the others' on the frames they share.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("cabinet " + std::to_string(i + 1));
    const std::string& log = run.cabinets[size_t(i)].log;
    const std::string closed = "link entry closed: 3 entrants, this cabinet node " + std::to_string(i);
    EXPECT_NE(Find(log, i == 0 ? closed + " (owner)" : closed), std::string::npos) << log;
  }
  EXPECT_EQ(Find(run.cabinets[3].log, "##MODE INIT## SELECTOR"), std::string::npos) << run.cabinets[3].log;
  ExpectInStep(run, "race start", "##MODE INIT## GAME", 3);
}

// ---- entering one race ----------------------------------------------------------------------

// The plates of the race's entrants on the START screen: each entrant's plate at the place of its
// rank (design screen, shown from x = 80), the sample tree's pictures to the right of that point,
// over the white clear the car list leaves behind.
constexpr float kPlateAt[4][2] = {{498.0f, 193.5f}, {458.0f, 266.0f}, {416.0f, 337.5f}, {376.0f, 410.0f}};

int PlatePixels(const testsupport::PpmImage& pic, int rank) {
  const int x0 = kOriginX + int(kPlateAt[rank][0]) + 40, y0 = int(kPlateAt[rank][1]) + 12;
  return testsupport::CountPixels(pic, x0, y0, pic.w, y0 + 56,
                                  [](const uint8_t* p) { return p[0] + p[1] + p[2] > 60 && p[0] + p[1] + p[2] < 750; });
}

size_t Find(const std::string& log, const std::string& line) { return log.find(line + "\n"); }

std::string Script(const std::string& dir, int cabinet, const std::string& text) {
  const std::string path = dir + "/input" + std::to_string(cabinet) + ".txt";
  FILE* f = std::fopen(path.c_str(), "w");
  if (f) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  return path;
}

// The own entrant's mark (the sample tree's red square, 16 units, just left of the plate picture)
// beside the plate of a rank.
int OwnMarkPixels(const testsupport::PpmImage& pic, int rank) {
  const int x = kOriginX + int(kPlateAt[rank][0]) + 16, y = int(kPlateAt[rank][1]) + 40;
  return testsupport::CountPixels(pic, x - 12, y - 12, x + 12, y + 12,
                                  [](const uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; });
}

// A coin and start on cabinet 1 open an entry: cabinet 2, in its attract loop, shows ENTRY while
// the countdown runs, and its own coin and start join it. Both go through SELECTOR to START with
// the same two entrants, each START screen showing both plates with its own one marked.
TEST(LinkE2E, TwoCabinetsStartingInOneCountdownEnterOneRace) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  testsupport::LinkRacers opt;
  opt.cabinets = 2;
  // Both coin in the first attract loop, a hundred frames apart; the entry closes once both are
  // in. TEST comes well after START's picture, about when the race begins.
  opt.inputs = {Script(dir.path(), 1, "800 0 coin1=1\n820-830 0x10\n" + e2e::CarChoicePresses(1000, 2200) + "2300- 0x44\n"),
                Script(dir.path(), 2, "900 0 coin1=1\n920-930 0x10\n" + e2e::CarChoicePresses(1000, 2200) + "2300- 0x44\n")};
  opt.shot_at_line = "##MODE INIT## START";
  opt.shot_at_name = "start";
  opt.shot_at_delay_ms = 2500;
  const testsupport::LinkRacersRun run = testsupport::RunLinkRacers(dir.path() + "/lab", opt);
  ASSERT_EQ(run.cabinets.size(), 2u);
  std::printf("%s", run.out.c_str());
  const std::string& one = run.cabinets[0].log;
  const std::string& two = run.cabinets[1].log;
  if (!AllAgree(run, 2)) return;
  // The scripts' coins come at fixed frames after the link came up, in INFO.
  ASSERT_NE(Find(one, "##MODE INIT## SELECTOR"), std::string::npos)
      << "cabinet 1's scripted start started no game\n" << Logs(run);
  EXPECT_EQ(run.cabinets[0].status, 0) << one;
  EXPECT_EQ(run.cabinets[1].status, 0) << two;
  const size_t entry = Find(two, "##MODE INIT## ENTRY");
  ASSERT_NE(entry, std::string::npos) << two;
  EXPECT_LT(entry, Find(two, "##MODE INIT## SELECTOR")) << two;
  EXPECT_NE(Find(one, "link entry closed: 2 entrants, this cabinet node 0 (owner)"), std::string::npos) << one;
  EXPECT_NE(Find(two, "link entry closed: 2 entrants, this cabinet node 1"), std::string::npos) << two;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("cabinet " + std::to_string(i + 1));
    const std::string& log = run.cabinets[size_t(i)].log;
    ASSERT_NE(Find(log, "##MODE INIT## START"), std::string::npos) << log;
    testsupport::PpmImage pic;
    ASSERT_TRUE(testsupport::ReadPpm(run.cabinets[size_t(i)].shot_at, &pic)) << run.cabinets[size_t(i)].shot_at;
    EXPECT_GT(PlatePixels(pic, 0), 500) << "the first entrant's plate";
    EXPECT_GT(PlatePixels(pic, 1), 500) << "the second entrant's plate";
    EXPECT_LT(PlatePixels(pic, 2), 50) << "no third plate";
    // Each screen marks its own plate (entry order gives the ranks at the start) and only that.
    EXPECT_GT(OwnMarkPixels(pic, i), 150) << "its own plate's mark";
    EXPECT_LT(OwnMarkPixels(pic, 1 - i), 10) << "the other plate unmarked";
  }
}

// The frame a line of the form "<text> (frame N)" gives; -1 when the log lacks it.
long FrameOf(const std::string& log, const std::string& text) {
  const size_t at = log.find(text + " (frame ");
  if (at == std::string::npos) return -1;
  return std::strtol(log.c_str() + at + text.size() + 8, nullptr, 10);
}

// Cabinet 2 stays idle: cabinet 1's entry closes alone when its 960 frames are over, its Entry
// step greets a single game and opens the car list 121 frames later.
TEST(LinkE2E, ACabinetStartingAloneRacesAloneWhenTheCountdownEnds) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  testsupport::LinkRacers opt;
  opt.cabinets = 2;
  opt.shot = "none";
  // The coin in the first attract loop; the car list opens about 1,100 frames later.
  opt.inputs = {Script(dir.path(), 1, "800 0 coin1=1\n820-830 0x10\n" + e2e::CarChoicePresses(1850, 2650) + "2750- 0x44\n"),
                Script(dir.path(), 2, "0-2749 0\n2750- 0x44\n")};
  const testsupport::LinkRacersRun run = testsupport::RunLinkRacers(dir.path() + "/lab", opt);
  ASSERT_EQ(run.cabinets.size(), 2u);
  std::printf("%s", run.out.c_str());
  const std::string& one = run.cabinets[0].log;
  const std::string& two = run.cabinets[1].log;
  if (!AllAgree(run, 2)) return;
  ASSERT_NE(Find(one, "##MODE INIT## SELECTOR"), std::string::npos)
      << "cabinet 1's scripted start started no game\n" << Logs(run);
  EXPECT_EQ(run.cabinets[0].status, 0) << one;
  const size_t closed = Find(one, "link entry closed: 1 entrants, this cabinet node 0 (owner)");
  ASSERT_NE(closed, std::string::npos) << one;
  EXPECT_NE(one.find("##MODE INIT## START\n", closed), std::string::npos) << one;
  const long greeting = FrameOf(one, "Sel_Entry: a single game");
  ASSERT_GT(greeting, 0) << one;
  // The step the route takes next opens 121 frames after the greeting.
  const size_t on = one.find("Sel_Entry: on to step ");
  ASSERT_NE(on, std::string::npos) << one;
  const size_t frame = one.find(" (frame ", on);
  ASSERT_NE(frame, std::string::npos) << one;
  EXPECT_EQ(std::strtol(one.c_str() + frame + 8, nullptr, 10) - greeting, 121) << one;
  EXPECT_EQ(one.find("cabinets entered, a versus race"), std::string::npos) << one;
  EXPECT_NE(Find(two, "##MODE INIT## ENTRY"), std::string::npos) << "cabinet 2 saw the entry\n" << two;
  EXPECT_EQ(Find(two, "##MODE INIT## SELECTOR"), std::string::npos) << two;
}

// Cabinet 2 is killed two seconds after both came up: 181 frames after its last datagram (each
// frame now waiting out the lab's wait for the missing block, 50 ms here: the two need no
// lockstep for this) cabinet 1 drops the link, and being in the attract loop it ends its program
// in order, with status 0 and its link line.
TEST(LinkE2E, WhenACabinetIsKilledTheOtherDropsTheLinkAndEndsInOrder) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  testsupport::LinkRacers opt;
  opt.cabinets = 2;
  opt.kill = 2;
  opt.shot = "none";
  opt.test_frame = 100000;
  opt.wait_ms = 50;
  const testsupport::LinkRacersRun run = testsupport::RunLinkRacers(dir.path() + "/lab", opt);
  ASSERT_EQ(run.cabinets.size(), 2u);
  std::printf("%s", run.out.c_str());
  const testsupport::LinkRacerCabinet& c = run.cabinets[0];
  EXPECT_EQ(run.cabinets[1].status, 137);
  EXPECT_EQ(c.status, 0) << c.log;
  const size_t dropped = c.log.find("link dropped: a cabinet stopped sending for 181 frames\n");
  const size_t ends = c.log.find("link dropped: the program ends\n");
  ASSERT_NE(dropped, std::string::npos) << c.log;
  ASSERT_NE(ends, std::string::npos) << c.log;
  EXPECT_LT(dropped, ends);
  EXPECT_NE(c.log.find("Save BookkeepingData", ends), std::string::npos) << "ended in order\n" << c.log;
  EXPECT_TRUE(ReadLinkLine(c.log).found) << c.log;
  // How long the 181 frames take depends on the machine; status 0 says the program ended on its
  // own before the lab's time limit, which kills it with status 137.
  std::printf("cabinet 1 ended %d ms after the kill\n", c.ended_ms);
  EXPECT_GE(c.ended_ms, 0);
}

}  // namespace
