/*
 * Checks the application context built from the test catalogue: the single "main" window's
 * settings and its lookup by label, and the choice of windows created at start. It also covers
 * parsing of the development-server address and of semantic versions, the errors thrown for bad
 * compiled-in texts, and the pixels of the default window icon. Each test builds its own context
 * with build_app_context, so a test may change its copy without affecting the others.
 */
#include "config/app_context.h"

#include <gtest/gtest.h>

namespace tallyvane {

// The catalogue every context here is built from; the context keeps its address, as the pointer
// comparison on assets shows.
const AssetCatalogue& test_catalogue();

namespace {

TEST(AppContext, CarriesTheIdentityWindowAndVersion) {
  const AppContext context = build_app_context(test_catalogue());
  EXPECT_EQ(context.identifier, "org.corvelle.tallyvane");
  EXPECT_EQ(context.app_name, "tallyvane");
  ASSERT_EQ(context.window_definitions.size(), 1u);
  const WindowDefinition& main = context.window_definitions[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_TRUE(main.create);
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "tallyvane");
  EXPECT_EQ(main.width, 1600);
  EXPECT_EQ(main.height, 1000);
  EXPECT_FALSE(main.center);
  EXPECT_FALSE(main.x.has_value() || main.y.has_value());
  EXPECT_TRUE(main.resizable && main.maximizable && main.minimizable && main.closable);
  EXPECT_TRUE(main.visible && main.decorations && main.focus && main.drag_drop_enabled && main.shadow);
  EXPECT_FALSE(main.fullscreen || main.maximized || main.transparent || main.always_on_top || main.incognito);
  EXPECT_FALSE(main.zoom_hotkeys_enabled || main.use_https_scheme || main.javascript_disabled);
  EXPECT_FALSE(main.additional_browser_args.has_value());
  EXPECT_EQ(context.build_settings.interface_folder, "../ui/build");
  // window() returns a pointer into window_definitions, and nullptr for a label no definition has.
  EXPECT_EQ(context.window("main"), &main);
  EXPECT_EQ(context.window("other"), nullptr);

  EXPECT_EQ(context.package.version.text(), "2.1.2");
  EXPECT_EQ(context.package.name, "tallyvane");
  EXPECT_FALSE(context.security.content_security_policy.has_value());
  EXPECT_FALSE(context.security.freeze_prototype);
  EXPECT_FALSE(context.security.global_api_object);
  EXPECT_FALSE(context.tray);
  EXPECT_FALSE(context.service_scripts.has_value());
  EXPECT_FALSE(context.app_icon.has_value());
  EXPECT_TRUE(context.service_settings.empty());
  EXPECT_EQ(context.packaging.icons.size(), 5u);
  EXPECT_EQ(context.assets, &test_catalogue());
  // Pins the counts of packaging icons and allowed commands, so adding or removing one changes
  // these numbers.
  EXPECT_EQ(context.authority.allowed_commands.size(), 95u);
}

TEST(AppContext, CreatesAtStartEveryWindowMarkedForIt) {
  const AppContext configured = build_app_context(test_catalogue());
  // The built context holds only "main", marked for creation, so exactly that definition's address
  // comes back.
  EXPECT_EQ(windows_to_create(configured), std::vector{&configured.window_definitions.front()});
  struct Case {
    std::vector<std::pair<const char*, bool>> windows;  // label, create
    std::vector<std::string> created;
  };
  // The rows check that definition order is kept, that windows not marked are skipped and that an
  // empty list yields nothing.
  const Case cases[] = {
      {{{"main", true}}, {"main"}},
      {{{"main", false}}, {}},
      {{{"a", true}, {"b", false}, {"main", true}}, {"a", "main"}},
      {{{"b", false}, {"main", false}}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    AppContext context = build_app_context(test_catalogue());
    // Drops the built definitions so that each row starts from exactly its own windows.
    context.window_definitions.clear();
    for (const auto& [label, create] : c.windows) {
      WindowDefinition window;
      window.label = label;
      window.create = create;
      context.window_definitions.push_back(window);
    }
    std::vector<std::string> created;
    for (const WindowDefinition* window : windows_to_create(context)) {
      // The definitions themselves, not copies: the shell reads them where they live.
      EXPECT_GE(window, context.window_definitions.data());
      EXPECT_LT(window, context.window_definitions.data() + context.window_definitions.size());
      created.push_back(window->label);
    }
    EXPECT_EQ(created, c.created) << ::testing::PrintToString(c.created);
  }
}

TEST(AppContext, ParsesTheDevelopmentServerAddressAsAUrl) {
  EXPECT_EQ(build_app_context(test_catalogue()).build_settings.development_server, "http://localhost:5173");
  struct Case {
    const char* text;
    const char* parsed;  ///< nullptr: the text does not parse
  };
  // The rows show the scheme lowercased while the host keeps its case. A port above 65535, a bad
  // percent escape, a missing scheme, a space and empty text are all rejected.
  const Case cases[] = {
      {"http://localhost:5173", "http://localhost:5173"},
      {"http://[::1]:5173/", "http://[::1]:5173/"},
      {"HTTP://LocalHost:5173/", "http://LocalHost:5173/"},
      {"http://[::1:5173", nullptr},
      {"http://localhost:65536", nullptr},
      {"http://localhost:5173/%zz", nullptr},
      {"//localhost:5173", nullptr},
      {"localhost 5173", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    if (c.parsed != nullptr) {
      EXPECT_EQ(development_server_address(c.text), c.parsed) << c.text;
    } else {
      // A failure must be a thrown runtime_error, not an empty or partial result.
      EXPECT_THROW(development_server_address(c.text), std::runtime_error) << c.text;
    }
  }
}

TEST(AppContext, ABrokenCompiledInTextFailsTheBuildOfTheContext) {
  struct Case {
    ConfigTexts texts;
    const char* message;
  };
  // Each row sets one field of ConfigTexts through a designated initializer and leaves the others
  // at their defaults.
  const Case cases[] = {
      {{.development_server = "http://[::1:5173"},
       "the compiled-in development server address \"http://[::1:5173\" does not parse: Invalid IPv6 address"},
      {{.version = "2.1"}, "the compiled-in version \"2.1\" does not parse"},
  };
  for (const Case& c : cases) {
    try {
      build_app_context(test_catalogue(), c.texts);
      ADD_FAILURE() << c.message;
    } catch (const std::runtime_error& error) {
      // Compared as a prefix, so text the thrower appends after the expected message does not fail
      // the row.
      EXPECT_EQ(std::string_view(error.what()).substr(0, std::string_view(c.message).size()), c.message);
    }
  }
}

TEST(SemanticVersion, ParsesAndPrintsTheStandardForms) {
  struct Case {
    const char* text;
    bool valid;
  };
  // The invalid rows cover a missing or extra part, a leading zero in the core or in a numeric
  // pre-release part, empty pre-release or build text, letters, empty input, and a major number of
  // 2^64, one past the largest 64-bit unsigned value.
  const Case cases[] = {{"2.1.2", true},  {"0.0.0", true},     {"1.0.0-rc.1+build.5", true}, {"1.0.0+meta", true},
                        {"1.0", false},   {"1.0.0.0", false},  {"01.0.0", false},            {"1.0.0-", false},
                        {"1.0.0-01", false}, {"a.b.c", false}, {"", false},                  {"1.0.0+", false},
                        {"18446744073709551616.0.0", false}};
  for (const Case& c : cases) {
    const auto version = SemanticVersion::parse(c.text);
    EXPECT_EQ(version.has_value(), c.valid) << c.text;
    if (version) {
      // Each valid text must print back byte for byte, pre-release and build metadata included.
      EXPECT_EQ(version->text(), c.text) << c.text;
    }
  }
}

TEST(SemanticVersion, APackageVersionThatDoesNotParseIsAnErrorNotAnAbort) {
  EXPECT_EQ(package_version("2.1.2").text(), "2.1.2");
  // Thrown, so the context thread ends with a fatal error the start-up reports.
  EXPECT_THROW(package_version("2.1"), std::runtime_error);
}

TEST(WindowIcon, IsAPositionMarkerOnADarkRoundedTile) {
  const WindowIcon icon = default_window_icon();
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  // 32 × 32 pixels × 4 RGBA bytes = 4096.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  const auto at = [&](int x, int y) {
    // Row-major with four bytes per pixel: (x, y) = (4, 4) starts at byte (4·32 + 4)·4 = 528.
    const auto* p = &icon.rgba[static_cast<std::size_t>((y * 32 + x) * 4)];
    return Rgba{p[0], p[1], p[2], p[3]};
  };
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(at(x, y).alpha, 0) << x << "," << y;
  int transparent = 0;
  // Steps through the alpha bytes only (offset 3 of each pixel); together with the corner checks,
  // this leaves the four corners as the only transparent pixels.
  for (std::size_t i = 3; i < icon.rgba.size(); i += 4) transparent += icon.rgba[i] == 0 ? 1 : 0;
  EXPECT_EQ(transparent, 4);
  EXPECT_EQ(at(4, 4).red, 242);      // frame, outer edge
  EXPECT_EQ(at(27, 15).green, 242);  // frame, right side
  EXPECT_EQ(at(5, 20).blue, 242);    // frame, two pixels wide
  EXPECT_LT(at(6, 15).red, 40);      // dark gap
  EXPECT_LT(at(9, 9).red, 40);
  EXPECT_EQ(at(10, 10).red, 255);    // white square
  EXPECT_EQ(at(21, 21).blue, 255);
  EXPECT_LT(at(22, 15).red, 40);
  EXPECT_LT(at(2, 15).red, 40);      // tile outside the frame
}

}  // namespace
}  // namespace tallyvane
