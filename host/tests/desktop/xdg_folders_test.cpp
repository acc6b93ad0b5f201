#include "platform/linux/xdg_folders.h"

#include <gtest/gtest.h>

#include <optional>

namespace tallyvane::linux_desktop {
namespace {

TEST(UserDirs, ReadsTheDownloadFolderAsXdgUserDirsWritesIt) {
  struct Case {
    const char* text;
    std::optional<std::filesystem::path> expected;
  };
  const Case cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/anna/Downloads"},
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"\n",
       "/home/anna/Herunterladen"},
      {"XDG_DOWNLOAD_DIR=\"/data/downloads/\"", "/data/downloads"},
      {"  XDG_DOWNLOAD_DIR = \"$HOME/Meine Dateien\"  ", "/home/anna/Meine Dateien"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/a\\\"b\"", "/home/anna/a\"b"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/first\"\nXDG_DOWNLOAD_DIR=\"$HOME/second\"", "/home/anna/second"},
      // Switched off, relative, unquoted or absent: not configured.
      {"XDG_DOWNLOAD_DIR=\"$HOME\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"Downloads\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=$HOME/Downloads", std::nullopt},
      {"XDG_DOWNLOAD_DIRX=\"$HOME/x\"", std::nullopt},
      {"#XDG_DOWNLOAD_DIR=\"$HOME/x\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOMEx/y\"", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_user_dir(c.text, "XDG_DOWNLOAD_DIR", "/home/anna"), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace tallyvane::linux_desktop
