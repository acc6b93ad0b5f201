#include "platform/linux/xdg_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

TEST(UserDirs, TakesNoSpellingOfTheHomeFolderOrAFolderAboveIt) {
  struct Case {
    const char* text;
    const char* home;
    std::optional<std::filesystem::path> expected;
  };
  const Case cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME\"", "/home/jana/", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"", "/home/jana//", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"", "/home/jana/.", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME/.\"", "/home/jana", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME//\"", "/home/jana/", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"/home/jana\"", "/home/jana/", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"/home/jana/./\"", "/home/jana", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"/home//jana\"", "/home/jana", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"/home\"", "/home/jana", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"/\"", "/home/jana", std::nullopt},
      // Folders below the home folder, or beside it, in a normal form.
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"", "/home/jana//", "/home/jana/Downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOME//Downloads/\"", "/home/jana/", "/home/jana/Downloads"},
      {"XDG_DOWNLOAD_DIR=\"/home/janas-downloads\"", "/home/jana/", "/home/janas-downloads"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_user_dir(c.text, "XDG_DOWNLOAD_DIR", c.home), c.expected) << c.text << " with HOME=" << c.home;
  }
}

// HOME and XDG_CONFIG_HOME pointed at a throw-away account for one test.
class DownloadsFolder : public ::testing::Test {
 protected:
  DownloadsFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tallyvane-xdg-XXXXXX").string();
    root_ = std::filesystem::canonical(::mkdtemp(pattern.data()));
    std::filesystem::create_directories(root_ / "config");
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  ~DownloadsFolder() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    std::filesystem::remove_all(root_);
  }

  void use(const std::string& home, const char* user_dirs) {
    ::setenv("HOME", home.c_str(), 1);
    const auto file = root_ / "config" / "user-dirs.dirs";
    std::filesystem::remove(file);
    if (user_dirs != nullptr) std::ofstream(file) << user_dirs << "\n";
  }

  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(DownloadsFolder, IsNeverTheHomeFolderHoweverHomeAndUserDirsSpellIt) {
  const std::string h = (root_ / "jana").string();
  const std::string link = (root_ / "home-link").string();
  std::filesystem::create_directories(h);
  std::filesystem::create_directory_symlink(h, link);
  struct Case {
    std::string home;
    std::string user_dirs;  ///< "" for no user-dirs.dirs
    std::string expected;
  };
  const Case cases[] = {
      {h + "/", "XDG_DOWNLOAD_DIR=\"$HOME\"", h + "/Downloads"},
      {h + "//", "XDG_DOWNLOAD_DIR=\"$HOME\"", h + "/Downloads"},
      {h + "/.", "XDG_DOWNLOAD_DIR=\"$HOME/\"", h + "/Downloads"},
      {h + "/", "XDG_DOWNLOAD_DIR=\"" + h + "\"", h + "/Downloads"},
      {h, "XDG_DOWNLOAD_DIR=\"" + h + "/./\"", h + "/Downloads"},
      {h, "XDG_DOWNLOAD_DIR=\"" + root_.string() + "\"", h + "/Downloads"},
      // HOME a link to the home folder, user-dirs.dirs naming the real one, and back.
      {link, "XDG_DOWNLOAD_DIR=\"" + h + "\"", link + "/Downloads"},
      {link + "/", "XDG_DOWNLOAD_DIR=\"$HOME\"", link + "/Downloads"},
      {h, "XDG_DOWNLOAD_DIR=\"" + link + "/\"", h + "/Downloads"},
      // The fallback and a configured folder below a slashed HOME carry no "//".
      {h + "//", "", h + "/Downloads"},
      {h + "/", "XDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"", h + "/Herunterladen"},
  };
  for (const Case& c : cases) {
    use(c.home, c.user_dirs.empty() ? nullptr : c.user_dirs.c_str());
    const std::optional<std::filesystem::path> folder = downloads_folder();
    EXPECT_EQ(folder, std::filesystem::path(c.expected)) << "HOME=" << c.home << " " << c.user_dirs;
    EXPECT_TRUE(folder && std::filesystem::is_directory(*folder)) << "HOME=" << c.home << " " << c.user_dirs;
  }
}

TEST_F(DownloadsFolder, IsNoneWhenDownloadsIsALinkToTheHomeFolder) {
  const auto home = root_ / "jana";
  std::filesystem::create_directories(home);
  std::filesystem::create_directory_symlink(home, home / "Downloads");
  for (const char* user_dirs : {static_cast<const char*>(nullptr), "XDG_DOWNLOAD_DIR=\"$HOME\""}) {
    use(home.string() + "/", user_dirs);
    EXPECT_EQ(downloads_folder(), std::nullopt) << (user_dirs ? user_dirs : "no user-dirs.dirs");
  }
}

}  // namespace
}  // namespace tallyvane::linux_desktop
