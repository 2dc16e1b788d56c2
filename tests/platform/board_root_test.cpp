// Where the board's files go (platform/board_root.h): RACER_BOARD_ROOT when it names a folder,
// else the user's state folder, and never the PC's own "/" for want of a setting.
#include <gtest/gtest.h>

#include <string>

#include "platform/board_root.h"

namespace {

TEST(BoardRoot, ChosenFromTheEnvironmentAndNeverThePcsRootByDefault) {
  const struct Case {
    const char* what;
    platform::BoardRootSources from;
    const char* root;  // null: no root (a line says why)
  } cases[] = {
      {"RACER_BOARD_ROOT wins", {"/srv/board/", "/x/state", "/home/u", "/home/p"}, "/srv/board"},
      {"RACER_BOARD_ROOT=/ is the PC's root, asked for", {"/", "/x/state", "/home/u", nullptr}, ""},
      {"an empty RACER_BOARD_ROOT is no setting", {"", "/x/state", "/home/u", nullptr}, "/x/state/racer"},
      {"XDG_STATE_HOME set", {nullptr, "/x/state/", "/home/u", "/home/p"}, "/x/state/racer"},
      {"XDG_STATE_HOME relative is no setting", {nullptr, "state", "/home/u", "/home/p"}, "/home/u/.local/state/racer"},
      {"XDG_STATE_HOME empty is no setting", {nullptr, "", "/home/u", nullptr}, "/home/u/.local/state/racer"},
      {"XDG_STATE_HOME unset", {nullptr, nullptr, "/home/u/", nullptr}, "/home/u/.local/state/racer"},
      {"a home of /", {nullptr, nullptr, "/", nullptr}, "/.local/state/racer"},
      {"HOME unset: the password entry's home", {nullptr, nullptr, nullptr, "/home/p"}, "/home/p/.local/state/racer"},
      {"HOME relative: the password entry's home", {nullptr, nullptr, "u", "/home/p"}, "/home/p/.local/state/racer"},
      {"HOME unset, no home at all", {nullptr, nullptr, nullptr, nullptr}, nullptr},
      {"HOME relative, a relative home", {nullptr, nullptr, "u", "p"}, nullptr},
      {"HOME empty, XDG_STATE_HOME relative", {nullptr, "state", "", nullptr}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string root = "unchanged", why;
    const bool chosen = platform::ChooseBoardRoot(c.from, &root, &why);
    if (c.root == nullptr) {
      EXPECT_FALSE(chosen) << root;
      EXPECT_NE(why.find("set RACER_BOARD_ROOT"), std::string::npos) << why;
    } else {
      EXPECT_TRUE(chosen) << why;
      EXPECT_EQ(root, c.root);
    }
  }
}

}  // namespace
