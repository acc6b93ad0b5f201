// The catalogue compiled from the interface build: every built file is served back
// byte for byte under its absolute path.

#include <gtest/gtest.h>

#include <filesystem>

#include "config/app_context.h"
#include "src/serve_asset.h"
#include "tools/catalogue_builder.h"

namespace tallyvane {
namespace {

// The folder is the one the configuration names, relative to host/: a constant that named
// another folder than the build read would fail here.
TEST(EmbeddedCatalogue, HoldsEveryFileOfTheFolderTheConfigurationNames) {
  const AppContext context = build_app_context();
  ASSERT_NE(context.assets, nullptr);
  EXPECT_EQ(context.build_settings.interface_folder, "../ui/build");
  const auto files =
      catalogue::read_folder(std::filesystem::path(TALLYVANE_HOST_DIR) / context.build_settings.interface_folder);
  ASSERT_TRUE(files.ok()) << files.error();
  EXPECT_EQ(context.assets->list_assets().size(), files->size());
  for (const auto& file : *files) {
    const auto found = context.assets->lookup_asset(file.key);
    ASSERT_TRUE(found.has_value()) << file.key;
    EXPECT_EQ(*found, file.content) << file.key;
  }
}

TEST(EmbeddedCatalogue, ServesTheStartPageAsHtml) {
  const AppContext context = build_app_context();
  for (const char* address : {"tallyvane://localhost/", "tallyvane://localhost/rechnung"}) {
    const HttpResponse r = serve_asset(*context.assets, address);
    EXPECT_EQ(r.status, 200) << address;
    EXPECT_EQ(*r.headers.find("Content-Type"), "text/html") << address;
    EXPECT_EQ(r.body, *context.assets->lookup_asset("/index.html")) << address;
  }
}

}  // namespace
}  // namespace tallyvane
