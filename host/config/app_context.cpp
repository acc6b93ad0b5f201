/*
 * Builds the host's AppContext from fixed values, the embedded window icon, the capability set and
 * two compiled-in texts. The version text is parsed by SemanticVersion::parse. The development
 * server text is parsed and normalised through GLib's GUri. Either text failing to parse throws
 * from build_app_context. Helpers then select the windows to create and find one window by label.
 */
#include "config/app_context.h"

#include <glib.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "config/interface_folder.h"

namespace tallyvane {
namespace {

constexpr std::uint8_t k_window_icon_rgba[] = {
#include "config/window_icon_data.inc"
};
// The included pixel data must hold exactly 32 × 32 pixels of 4 bytes, 4096 bytes in all.
static_assert(sizeof(k_window_icon_rgba) == 4 * 32 * 32);

// Only ASCII letters, digits and '-' are allowed; anything else, including a non-ASCII byte,
// fails.
bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Dot-separated identifiers, none empty; numeric ones of a pre-release without leading zeros.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
  if (text.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    if (part.empty()) return false;
    bool numeric = true;
    for (char c : part) {
      if (!is_identifier_char(c)) return false;
      numeric = numeric && c >= '0' && c <= '9';
    }
    // In a pre-release, "0" is allowed but "01" is not; build metadata accepts "01".
    if (numeric && numeric_without_leading_zero && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
  // Leading zeros are rejected ("07" fails, "0" passes), and so is empty text.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  // A value above the uint64 range returns an error code, and a sign character is not accepted, so
  // both give nothing.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

WindowDefinition main_window() {
  WindowDefinition window;
  window.label = "main";
  window.create = true;
  window.url = "index.html";
  window.width = 1600;
  window.height = 1000;
  window.title = "tallyvane";
  return window;
}

}  // namespace

// Build metadata is cut at the first '+', then the pre-release at the first '-' of what remains.
// So "1.0.0-rc-1+b" keeps "rc-1" as the pre-release.
std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  SemanticVersion version;
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    version.build_metadata = std::string(text.substr(plus + 1));
    if (!valid_identifiers(version.build_metadata, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    if (!valid_identifiers(version.pre_release, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    const auto number = parse_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    *parts[i] = *number;
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  return version;
}

// Empty pre-release or metadata parts are left out, so parsing "2.1.2" and printing it gives
// "2.1.2" back.
std::string SemanticVersion::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) out += "-" + pre_release;
  if (!build_metadata.empty()) out += "+" + build_metadata;
  return out;
}

SemanticVersion package_version(std::string_view text) {
  auto version = SemanticVersion::parse(text);
  if (!version) throw std::runtime_error("the compiled-in version \"" + std::string(text) + "\" does not parse");
  return std::move(*version);
}

std::string development_server_address(std::string_view text) {
  const std::string owned(text);
  GError* error = nullptr;
  const std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(owned.c_str(), G_URI_FLAGS_NONE, &error),
                                                          &g_uri_unref);
  if (!uri) {
    const std::string reason = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error("the compiled-in development server address \"" + owned + "\" does not parse: " + reason);
  }
  // The normalised text is copied into the returned std::string before g_free releases it.
  const std::unique_ptr<char, decltype(&g_free)> normalised(g_uri_to_string(uri.get()), &g_free);
  return normalised.get();
}

// The pointers point into context.window_definitions. They stay valid only while that context
// lives and its vector is unchanged.
std::vector<const WindowDefinition*> windows_to_create(const AppContext& context) {
  std::vector<const WindowDefinition*> windows;
  for (const auto& window : context.window_definitions)
    if (window.create) windows.push_back(&window);
  return windows;
}

// Returns the first definition whose label equals `label`.
const WindowDefinition* AppContext::window(std::string_view label) const {
  for (const auto& window : window_definitions)
    if (window.label == label) return &window;
  return nullptr;
}

WindowIcon default_window_icon() { return WindowIcon{std::span(k_window_icon_rgba), 32, 32}; }

// The catalogue is kept by pointer, so `assets` must outlive the returned context.
AppContext build_app_context(const AssetCatalogue& assets, const ConfigTexts& texts) {
  AppContext context;
  context.identifier = "org.corvelle.tallyvane";
  context.app_name = "tallyvane";
  context.window_definitions.push_back(main_window());
  // Throws std::runtime_error when the address text does not parse. The version at package_version
  // below does the same.
  context.build_settings.development_server = development_server_address(texts.development_server);
  context.build_settings.interface_folder = std::string(k_interface_folder);
  context.packaging.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                             "icons/icon.ico"};

  context.package = PackageDetails{"tallyvane", package_version(texts.version), "you",
                                   "A desktop invoicing app for German businesses", "tallyvane"};
  context.default_window_icon = default_window_icon();
  context.authority = build_capability_set();
  context.assets = &assets;
  return context;
}

}  // namespace tallyvane
