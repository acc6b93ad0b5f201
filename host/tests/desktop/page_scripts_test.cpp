#include "app/page_scripts.h"

#include <gtest/gtest.h>

namespace tallyvane::desktop {
namespace {

TEST(PageScripts, TheBridgeScriptCarriesTheKeyAsOneStringLiteral) {
  const std::string key = "rq:Zf#<vs@0)0a?!b/^&";
  const std::string script = bridge_script(key);
  EXPECT_NE(script.find("const key = \"" + key + "\";"), std::string::npos);
  EXPECT_EQ(script.find("__TALLYVANE_BRIDGE_KEY__"), std::string::npos);
  EXPECT_NE(script.find("'__TALLYVANE__'"), std::string::npos);
}

TEST(PageScripts, AQuoteInTheKeyCannotEndTheLiteral) {
  const std::string script = bridge_script("a\"; alert(1); \"");
  EXPECT_NE(script.find(R"(const key = "a\"; alert(1); \"";)"), std::string::npos);
}

}  // namespace
}  // namespace tallyvane::desktop
