/*
 * Checks that bridge_script and labels_script fill their placeholders with the given values as
 * double-quoted string literals. Each test looks for fragments of the output with find. It checks
 * both the filled literals and the absence of the placeholder tokens. It also checks that a value
 * containing quotes, backslashes or another placeholder's name stays inside its own literal.
 */
#include "app/page_scripts.h"

#include <gtest/gtest.h>

namespace tallyvane::desktop {
namespace {

TEST(PageScripts, TheBridgeScriptCarriesTheKeyAndTheSystemAsStringLiterals) {
  // The expected text is built from the key itself, so punctuation without quotes or backslashes
  // must appear unchanged.
  const std::string key = "rq:Zf#<vs@0)0a?!b/^&";
  const std::string script = bridge_script(key, "linux");
  EXPECT_NE(script.find("const key = \"" + key + "\";"), std::string::npos);
  EXPECT_NE(script.find("const osName = \"linux\";"), std::string::npos);
  EXPECT_NE(script.find("Object.freeze({ invoke, osName })"), std::string::npos);
  // Neither placeholder token may be left in the output.
  EXPECT_EQ(script.find("__TALLYVANE_BRIDGE_KEY__"), std::string::npos);
  EXPECT_EQ(script.find("__TALLYVANE_OS_NAME__"), std::string::npos);
  // The single-quoted global name stays as written in the template.
  EXPECT_NE(script.find("'__TALLYVANE__'"), std::string::npos);
}

TEST(PageScripts, TheLabelsScriptNamesTheWindowAndItsWebView) {
  const std::string script = labels_script("main", "view");
  EXPECT_NE(script.find("currentWindow: Object.freeze({ label: \"main\" })"), std::string::npos);
  EXPECT_NE(script.find("currentWebview: Object.freeze({ windowLabel: \"main\", label: \"view\" })"),
            std::string::npos);
  EXPECT_NE(script.find("'__TALLYVANE_METADATA__'"), std::string::npos);
  EXPECT_EQ(script.find("__TALLYVANE_WINDOW_LABEL__"), std::string::npos);
  EXPECT_EQ(script.find("__TALLYVANE_WEBVIEW_LABEL__"), std::string::npos);
}

// A value is placed once, as a literal: a quote cannot end it, and a value that spells
// another placeholder is not filled in a second time.
TEST(PageScripts, AValueCannotEndItsLiteralOrBeFilledAgain) {
  struct Case {
    std::string script;
    std::string expected;
  };
  // A double quote comes out as \" and a backslash as \\. A value that spells a placeholder token
  // stays a literal value and is not filled again.
  const Case cases[] = {
      {bridge_script("a\"; alert(1); \"", "linux"), R"(const key = "a\"; alert(1); \"";)"},
      {bridge_script("k", "x\"</script>"), R"(const osName = "x\"</script>";)"},
      {bridge_script("__TALLYVANE_OS_NAME__", "linux"), R"(const key = "__TALLYVANE_OS_NAME__";)"},
      {bridge_script("k", "__TALLYVANE_BRIDGE_KEY__"), R"(const osName = "__TALLYVANE_BRIDGE_KEY__";)"},
      {labels_script("__TALLYVANE_WEBVIEW_LABEL__", "v"), R"(label: "__TALLYVANE_WEBVIEW_LABEL__" })"},
      {labels_script("w\\", "v"), R"(windowLabel: "w\\", label: "v")"},
  };
  // A failure prints the expected fragment and the whole script.
  for (const Case& c : cases) EXPECT_NE(c.script.find(c.expected), std::string::npos) << c.expected << "\n" << c.script;
}

}  // namespace
}  // namespace tallyvane::desktop
