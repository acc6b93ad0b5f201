/*
 * Tests how the Linux Downloads folder is found: parse_user_dir reads one key out of
 * user-dirs.dirs text against a given HOME, and downloads_folder applies it to the real
 * environment and file system. The parser cases cover quoting, $HOME expansion, a repeated key and
 * the refusal of any spelling of the home folder or a folder above it. The DownloadsFolder fixture
 * points HOME and XDG_CONFIG_HOME into a fresh temporary tree and restores both afterwards, so
 * downloads_folder sees only the user-dirs.dirs that use() writes. Its tests cover the fallback
 * below HOME, links to the home folder and user-dirs files that are not regular files.
 */
#include "platform/linux/xdg_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallyvane::linux_desktop {
namespace {

// HOME is fixed here and each row is the whole file text. A value counts only when it is
// double-quoted and either absolute or $HOME followed by a slash. A trailing slash is dropped, a
// backslash-escaped quote becomes a plain quote, and of two lines with the key the later one wins,
// as the "second" row shows.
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
  // nullopt compares equal only to nullopt, so a row expecting none also fails when any folder
  // comes back; the row's text is printed with a failure.
  for (const Case& c : cases) {
    EXPECT_EQ(parse_user_dir(c.text, "XDG_DOWNLOAD_DIR", "/home/anna"), c.expected) << c.text;
  }
}

// HOME itself varies here: trailing slashes, a trailing "." or a doubled slash. Any value that
// names HOME or one of its ancestors after normalising gives none. Folders below HOME come back
// with their slashes collapsed, and a sibling whose name merely begins with the home folder's name
// is still accepted, so the comparison works by path element and not by string prefix.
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
  // mkdtemp fills in the XXXXXX in place, which is why it gets pattern.data() of a writable
  // string. canonical removes any link in the temporary directory's own path, so later comparisons
  // with resolved paths match. HOME and XDG_CONFIG_HOME are saved, with absence as nullopt, before
  // XDG_CONFIG_HOME is overridden; HOME is set per case by use().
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
  // Each saved variable is put back, and one that was absent is unset again, before the tree goes,
  // so the next test sees the environment the process started with.
  ~DownloadsFolder() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    std::filesystem::remove_all(root_);
  }

  // A null user_dirs leaves no user-dirs.dirs at all, which is how the fallback is tested. remove
  // does not fail on a missing file, so the first call works too. The temporary ofstream is
  // flushed and closed at the end of its statement, before downloads_folder reads the file.
  void use(const std::string& home, const char* user_dirs) {
    ::setenv("HOME", home.c_str(), 1);
    const auto file = root_ / "config" / "user-dirs.dirs";
    std::filesystem::remove(file);
    if (user_dirs != nullptr) std::ofstream(file) << user_dirs << "\n";
  }

  // Canonical temporary folder holding config/ and each test's home folders; removed whole by the
  // destructor.
  std::filesystem::path root_;
  // Each variable's value before the fixture changed it, nullopt for one that was unset.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Every case must end with HOME's Downloads, and that folder must exist afterwards although the
// test never makes it, so downloads_folder creates it. A configured folder equal to HOME, to root_
// above it, or to HOME by way of the link in either direction falls back. The result keeps HOME's
// spelling, link included, but carries no doubled slash.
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
    // An empty user_dirs in the table stands for no file.
    use(c.home, c.user_dirs.empty() ? nullptr : c.user_dirs.c_str());
    const std::optional<std::filesystem::path> folder = downloads_folder();
    EXPECT_EQ(folder, std::filesystem::path(c.expected)) << "HOME=" << c.home << " " << c.user_dirs;
    EXPECT_TRUE(folder && std::filesystem::is_directory(*folder)) << "HOME=" << c.home << " " << c.user_dirs;
  }
}

// Downloads here leads straight back into HOME. Both with no user-dirs file and with a $HOME
// setting, which falls back to that Downloads, the answer is none rather than a path that is
// really the home folder.
TEST_F(DownloadsFolder, IsNoneWhenDownloadsIsALinkToTheHomeFolder) {
  const auto home = root_ / "jana";
  std::filesystem::create_directories(home);
  std::filesystem::create_directory_symlink(home, home / "Downloads");
  for (const char* user_dirs : {static_cast<const char*>(nullptr), "XDG_DOWNLOAD_DIR=\"$HOME\""}) {
    use(home.string() + "/", user_dirs);
    EXPECT_EQ(downloads_folder(), std::nullopt) << (user_dirs ? user_dirs : "no user-dirs.dirs");
  }
}

// A user-dirs file that is not a regular file counts as none, and is never waited on: a
// FIFO with no writer would block an open or a read for ever. Run in a child, so that a
// hang fails the test instead of holding it.
TEST_F(DownloadsFolder, TakesAUserDirsFileThatIsNoRegularFileAsNone) {
  const auto home = root_ / "jana";
  std::filesystem::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  const auto file = root_ / "config" / "user-dirs.dirs";
  struct Case {
    const char* what;
    int (*make)(const char* path);
  };
  const Case cases[] = {
      {"a FIFO", [](const char* path) { return ::mkfifo(path, 0644); }},
      {"a folder", [](const char* path) { return ::mkdir(path, 0755); }},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(file);
    ASSERT_EQ(c.make(file.c_str()), 0) << c.what;
    // The child reports only through its exit code; _exit skips the exit handlers and the test
    // framework's state the child inherited.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const auto folder = downloads_folder();
      ::_exit(folder == home / "Downloads" ? 0 : 1);
    }
    int status = 0;
    pid_t ended = 0;
    // WNOHANG keeps the parent from blocking on a hung child: up to 500 polls 10 ms apart, about 5
    // s. ended stays 0 while the child runs, in which case the child is killed and then reaped so
    // no zombie remains.
    for (int waited = 0; waited < 500 && (ended = ::waitpid(child, &status, WNOHANG)) == 0; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    EXPECT_NE(ended, 0) << c.what << ": still waiting after 5 s";
    // Passes only when the child ended by itself with status 0, that is when the special file was
    // ignored and the fallback Downloads below HOME came back.
    EXPECT_TRUE(ended != 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
  }
}

}  // namespace
}  // namespace tallyvane::linux_desktop
