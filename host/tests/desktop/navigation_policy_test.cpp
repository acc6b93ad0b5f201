/*
 * Tests the desktop navigation policy, which works on plain strings and on a real folder. may_load
 * is checked against addresses that differ from the interface origin in host, port, user part,
 * scheme or case. unique_download_name gets the taken names only through a predicate, so its cases
 * need no file system. reserve_download_name and release_download_name work on a folder handle
 * from open_anchor. In that test, cases run in order against one folder, so each reservation
 * changes what later cases see.
 */
#include "app/navigation_policy.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/platform.h"

namespace tallyvane::desktop {
namespace {

TEST(NavigationPolicy, AdmitsOnlyTheInterfaceOrigin) {
  struct Case {
    const char* address;
    bool allowed;
  };
  // Only the exact lower-case scheme and host pass, with any path, query or fragment, plus
  // about:blank and blobs of that origin. A longer host, a port, a user part, another scheme,
  // upper case or an empty string is refused.
  const Case cases[] = {
      {"tallyvane://localhost/", true},
      {"tallyvane://localhost", true},
      {"tallyvane://localhost/rechnung?x=1#top", true},
      {"tallyvane://localhost?x", true},
      {"about:blank", true},
      {"blob:tallyvane://localhost/4f1c", true},
      {"tallyvane://localhost.example.com/", false},
      {"tallyvane://localhost:8080/", false},
      {"tallyvane://localhost@example.com/", false},
      {"tallyvane-ipc://localhost/plugin%3Afs%7Cexists", false},
      {"https://example.com/", false},
      {"http://localhost/", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<script>1</script>", false},
      {"blob:https://example.com/4f1c", false},
      {"TALLYVANE://localhost/", false},
      {"", false},
  };
  // The address is streamed with each failure, so a failing case names itself.
  for (const Case& c : cases) EXPECT_EQ(may_load(c.address), c.allowed) << c.address;
}

TEST(UniqueDownloadName, CountsUpBeforeTheExtensionAndKeepsOnlyTheLastComponent) {
  struct Case {
    const char* suggested;
    std::set<std::string> taken;
    const char* expected;
  };
  // A counter goes before the last extension and climbs until the predicate says free: with
  // "Rechnung-1.pdf" and "Rechnung-1-1.pdf" taken, the result is "Rechnung-1-2.pdf". A leading dot
  // is not an extension, so ".bashrc" becomes ".bashrc-1". Empty, ".." or trailing-slash names
  // fall back to "download".
  const Case cases[] = {
      {"Rechnung-1.pdf", {}, "Rechnung-1.pdf"},
      {"Rechnung-1.pdf", {"Rechnung-1.pdf"}, "Rechnung-1-1.pdf"},
      {"Rechnung-1.pdf", {"Rechnung-1.pdf", "Rechnung-1-1.pdf"}, "Rechnung-1-2.pdf"},
      {"../../etc/passwd", {}, "passwd"},
      {"a/b/", {}, "download"},
      {"..", {}, "download"},
      {"", {}, "download"},
      {".bashrc", {".bashrc"}, ".bashrc-1"},
      {"README", {"README"}, "README-1"},
  };
  for (const Case& c : cases) {
    // The lambda captures the case by reference, so it sees that case's own set.
    EXPECT_EQ(unique_download_name(c.suggested, [&](const std::string& name) { return c.taken.contains(name); }),
              c.expected)
        << c.suggested;
  }
}

// In a real folder: a name held by any entry is taken, a dangling link included, and
// the free name is reserved as an empty file; nothing is created through a link.
TEST(NavigationPolicy, ReservesADownloadNameNoEntryHolds) {
  namespace fs = std::filesystem;
  // mkdtemp rewrites the XXXXXX inside this buffer, so the string then holds the created
  // directory's path.
  std::string pattern = (fs::temp_directory_path() / "tallyvane-download-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  const fs::path downloads = root / "Downloads";
  fs::create_directories(downloads / "ordner");
  std::ofstream(downloads / "notiz.txt") << "already there";
  // Both links dangle because their targets are never made, yet their names still count as taken.
  // That is why "brief.txt" resolves to "brief-2.txt".
  fs::create_symlink(root / "draussen.txt", downloads / "brief.txt");
  fs::create_symlink(root / "draussen-1.txt", downloads / "brief-1.txt");
  auto folder = open_anchor(downloads);
  ASSERT_TRUE(folder);

  struct Case {
    std::string suggested;
    std::string expected;  // the reserved name, or the error text
  };
  // A name of 300 characters is longer than the file system allows, so the reservation fails with
  // ENAMETOOLONG rather than yielding a name.
  const Case cases[] = {
      {"neu.txt", "neu.txt"},       {"neu.txt", "neu-1.txt"},  // the first call reserved "neu.txt"
      {"notiz.txt", "notiz-1.txt"}, {"brief.txt", "brief-2.txt"},
      {"ordner", "ordner-1"},       {std::string(300, 'n'), "File name too long (os error 36)"},
  };
  for (const Case& c : cases) {
    const auto name = reserve_download_name(*folder, c.suggested);
    // A success and a failure are compared through the same field, with the error turned into its
    // text.
    EXPECT_EQ(name ? *name : os_error_text(name.error()), c.expected) << c.suggested;
    if (name) {
      // symlink_status does not follow links, so a reservation that were a link would fail here.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(downloads / *name))) << c.suggested;
      EXPECT_EQ(fs::file_size(downloads / *name), 0u) << c.suggested;
    }
  }
  // The link targets are still absent, so no reservation wrote through the dangling links.
  EXPECT_FALSE(fs::exists(root / "draussen.txt"));
  EXPECT_FALSE(fs::exists(root / "draussen-1.txt"));

  // A failed download gives back only the empty file its reservation made.
  std::ofstream(downloads / "neu-1.txt") << "the download's bytes";
  // After this, only "neu.txt", an empty reservation, is gone. "neu-1.txt" now has content, and
  // "notiz.txt" and the "brief.txt" link existed before, so all three stay.
  for (const char* name : {"neu.txt", "neu-1.txt", "notiz.txt", "brief.txt"}) release_download_name(*folder, name);
  EXPECT_FALSE(fs::exists(fs::symlink_status(downloads / "neu.txt")));
  EXPECT_TRUE(fs::is_regular_file(downloads / "neu-1.txt"));
  EXPECT_TRUE(fs::is_regular_file(downloads / "notiz.txt"));
  EXPECT_TRUE(fs::is_symlink(downloads / "brief.txt"));
  // Removes the whole temporary tree, links included, so reruns start clean.
  fs::remove_all(root);
}

}  // namespace
}  // namespace tallyvane::desktop
