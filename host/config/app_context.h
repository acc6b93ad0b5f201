#pragma once
// Everything compiled into the host, built once at start by `build_app_context` on the
// context thread and read-only afterwards (any thread may read it without a lock).

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/asset_catalogue.h"
#include "config/capability_set.h"

namespace tallyvane {

struct Rgba {
  std::uint8_t red, green, blue, alpha;
};

/// One window that the shell creates; sizes and positions in logical pixels.
struct WindowDefinition {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";  ///< relative to the private interface origin
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x, y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<bool> prevent_overflow;  ///< absent; a margin form is not used here
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<std::string> theme;  ///< "light" or "dark"
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<std::string> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<Rgba> background_color;
  std::optional<std::string> background_throttling;  ///< "disabled", "suspend", "throttle"
  bool javascript_disabled = false;
  std::optional<std::string> data_directory;
  std::string scroll_bar_style = "default";
};

struct SecuritySettings {
  std::optional<std::string> content_security_policy;  ///< none: no CSP header goes out
  bool freeze_prototype = false;
  std::optional<std::string> extra_headers;
  bool asset_access = false;
  std::vector<std::string> asset_access_paths;
  std::vector<std::string> listed_capabilities;
  bool global_api_object = false;
};

struct BuildSettings {
  /// The built interface, relative to host/: the folder the asset catalogue is made from.
  std::string interface_folder;
  /// The development server's address as a parsed URL gives it back.
  std::string development_server;
};

struct PackagingSettings {
  std::vector<std::string> icons;
};

/// A semantic version (Semantic Versioning 2.0.0).
struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build_metadata;

  /// Parses "2.1.2", "1.0.0-rc.1+build.5"; nothing for any other text.
  static std::optional<SemanticVersion> parse(std::string_view text);
  /// "major.minor.patch", then "-pre" and "+build" when present.
  std::string text() const;
};

/// The package version from its compiled-in text. A text that does not parse is a build
/// fault: it throws std::runtime_error, which ends the context thread with a fatal error.
SemanticVersion package_version(std::string_view text);

/// The development server's address from its compiled-in text, parsed as an absolute URL
/// (GLib's g_uri_parse) and written back in its normalised form. A text that does not
/// parse is a build fault handled like a broken version text: std::runtime_error.
std::string development_server_address(std::string_view text);

struct PackageDetails {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

/// Pixels in constant data, referred to in place: rows from the top, RGBA per pixel.
struct WindowIcon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct AppContext {
  std::string identifier;
  std::optional<std::string> app_name;
  std::vector<WindowDefinition> window_definitions;
  SecuritySettings security;
  bool tray = false;  ///< no tray icon
  BuildSettings build_settings;
  PackagingSettings packaging;
  std::map<std::string, nlohmann::json> service_settings;
  PackageDetails package;
  std::optional<std::vector<std::uint8_t>> app_icon;
  std::optional<WindowIcon> default_window_icon;
  CapabilitySet authority;
  const AssetCatalogue* assets = nullptr;  ///< constant data; never null once built
  /// Page scripts that services contribute to a global API object of the shell: none.
  std::optional<std::vector<std::string>> service_scripts;
  std::string page_pattern = "brownfield";

  /// The definition of the window with that label, or nullptr.
  const WindowDefinition* window(std::string_view label) const;
};

/// The compiled-in texts that are parsed while the context is built.
struct ConfigTexts {
  std::string_view version = "2.1.2";
  std::string_view development_server = "http://localhost:5173";
};

/// The definitions of the windows the shell creates at the first turn of the event loop:
/// those whose `create` is yes, in the configuration's order.
std::vector<const WindowDefinition*> windows_to_create(const AppContext& context);

/// The configuration of this executable, with the embedded interface catalogue.
/// Defined in the library that carries the generated catalogue.
AppContext build_app_context();

/// The same configuration around another catalogue (tests, fuzzing); `texts` replaces the
/// compiled-in texts to build a context whose parsing fails.
AppContext build_app_context(const AssetCatalogue& assets, const ConfigTexts& texts = {});

/// The 32 × 32 default window icon.
WindowIcon default_window_icon();

}  // namespace tallyvane
