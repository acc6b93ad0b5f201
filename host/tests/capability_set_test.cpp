/*
 * Checks the built-in capability set: which command keys it grants, to which window, and for which
 * origins. It also checks the file and link scopes it carries and the glob matcher used on scope
 * patterns. Each test reads one shared set, built on first use.
 */
#include "config/capability_set.h"

#include <gtest/gtest.h>

namespace tallyvane {
namespace {

const CapabilitySet& set() {
  // A function-local static is built once, on first call, and is then shared by every test here.
  static const CapabilitySet s = build_capability_set();
  return s;
}

// A call that counts as local, with an empty URL.
const CallOrigin k_local{true, {}};

TEST(CapabilitySet, GrantsExactlyTheNinetyFiveKeysToMainOnly) {
  EXPECT_EQ(set().allowed_commands.size(), 95u);
  EXPECT_TRUE(set().denied_commands.empty());
  EXPECT_TRUE(set().command_scopes.empty());
  EXPECT_FALSE(set().check_own_commands);
  for (const auto& [key, grants] : set().allowed_commands) {
    EXPECT_TRUE(key.starts_with("plugin:")) << key;
    // reveal_item_in_dir is the only key with two grants; every other key has exactly one.
    EXPECT_EQ(grants.size(), key == "plugin:opener|reveal_item_in_dir" ? 2u : 1u) << key;
    for (const auto& grant : grants) {
      EXPECT_TRUE(grant.local) << key;
      EXPECT_EQ(grant.windows, std::vector<std::string>{"main"}) << key;
      EXPECT_TRUE(grant.webviews.empty()) << key;
      EXPECT_FALSE(grant.scope_ref.has_value()) << key;
    }
  }
}

TEST(CapabilitySet, AdmitsEveryCommandThePageSendsAndRefusesTheRest) {
  struct Case {
    const char* key;
    const char* window;
    bool local;
    bool admitted;
  };
  const Case cases[] = {
      {"plugin:fs|exists", "main", true, true},
      {"plugin:fs|write_file", "main", true, true},
      {"plugin:path|resolve_directory", "main", true, true},
      {"plugin:path|join", "main", true, true},
      {"plugin:opener|open_path", "main", true, true},
      {"plugin:opener|open_url", "main", true, true},
      {"plugin:app|version", "main", true, true},
      {"plugin:fs|read_file", "main", true, false},
      {"plugin:fs|remove", "main", true, false},
      {"plugin:fs", "main", true, false},
      {"greet", "main", true, false},
      {"plugin:FS|exists", "main", true, false},
      {"plugin:fs|exists", "other", true, false},
      {"plugin:fs|exists", "Main", true, false},
      {"plugin:fs|exists", "main2", true, false},
      {"plugin:fs|exists", "main", false, false},
  };
  for (const Case& c : cases) {
    // A grant needs the key and the window label to match exactly and case-sensitively, and the
    // call must be local. A non-local origin is refused even for a granted key in the right
    // window.
    const auto grants = set().find_grants(c.key, c.window, "main", CallOrigin{c.local, "https://example.com/"});
    EXPECT_EQ(grants.has_value(), c.admitted) << c.key << " " << c.window << " " << c.local;
  }
}

TEST(CapabilitySet, TheTwoRevealGrantsBothMatch) {
  const auto grants = set().find_grants("plugin:opener|reveal_item_in_dir", "main", "main", k_local);
  ASSERT_TRUE(grants.has_value());
  // Both grants are returned, not only the first one that matches.
  EXPECT_EQ(grants->size(), 2u);
}

TEST(CapabilitySet, CarriesTheDownloadsFileScopeAndTheLinkScope) {
  const ServiceScope* fs = set().global_scope("fs");
  const ServiceScope* opener = set().global_scope("opener");
  ASSERT_TRUE(fs && opener);
  // The fs scope admits the download folder itself and everything below it.
  EXPECT_EQ(nlohmann::json(fs->allow), nlohmann::json::parse(R"([{"path":"$DOWNLOAD"},{"path":"$DOWNLOAD/**"}])"));
  EXPECT_EQ(nlohmann::json(opener->allow),
            nlohmann::json::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
  EXPECT_TRUE(fs->deny.empty());
  EXPECT_TRUE(opener->deny.empty());
}

TEST(Glob, MatchesWholeTextsCaseSensitively) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // Many stars over a long run of 'a' with no final 'b' would make a naive backtracking matcher
  // try a huge number of splits; the expected result is a plain false.
  static const std::string many_a(200, 'a');
  const Case cases[] = {
      {"main", "main", true},         {"main", "main2", false},       {"main", "Main", false},
      {"*", "", true},                {"*", "a/b/c", true},           {"https://*", "https://x.de/a?b", true},
      {"https://*", "HTTPS://x.de", false}, {"https://*", "http://x.de", false}, {"mailto:*", "mailto:", true},
      {"m?in", "main", true},         {"m?in", "min", false},         {"[mn]ain", "nain", true},
      {"[!m]ain", "main", false},     {"[a-c]x", "bx", true},         {"[a-c]x", "dx", false},
      {"a*b*c", "aXbYbZc", true},     {"a*b*c", "aXbYbZ", false},     {"[", "[", true},
      {"**/x", "a/b/x", true},        {"*a*a*a*a*a*b", many_a.c_str(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

}  // namespace
}  // namespace tallyvane
