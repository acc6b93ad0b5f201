#include "app/navigation_policy.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tallyvane::desktop {
namespace {

TEST(NavigationPolicy, AdmitsOnlyTheInterfaceOrigin) {
  struct Case {
    const char* address;
    bool allowed;
  };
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
  for (const Case& c : cases) EXPECT_EQ(may_load(c.address), c.allowed) << c.address;
}

TEST(UniqueDownloadName, CountsUpBeforeTheExtensionAndKeepsOnlyTheLastComponent) {
  struct Case {
    const char* suggested;
    std::set<std::string> taken;
    const char* expected;
  };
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
    EXPECT_EQ(unique_download_name(c.suggested, [&](const std::string& name) { return c.taken.contains(name); }),
              c.expected)
        << c.suggested;
  }
}

}  // namespace
}  // namespace tallyvane::desktop
