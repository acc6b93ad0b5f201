/*
 * Builds the fixed capability set: every listed command key gets the grant from main_window_grant,
 * and "fs" and "opener" get global scopes of allowed paths and URLs. At call time, find_grants
 * looks up a key and keeps the grants whose origin kind and window or webview label patterns
 * match. Label and URL patterns are checked by glob_match, a non-recursive matcher that supports
 * '*', '?' and bracket classes.
 */
#include "config/capability_set.h"

#include <array>

namespace tallyvane {
namespace {

// Every key the page in the window `main` may call, grouped by service.
constexpr std::array<std::string_view, 95> k_allowed_keys = {
    "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name", "plugin:app|register_listener",
    "plugin:app|remove_listener", "plugin:app|tallyvane_shell_version", "plugin:app|version",
    // event
    "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
    // fs
    "plugin:fs|exists", "plugin:fs|open", "plugin:fs|write", "plugin:fs|write_file",
    // image
    "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba",
    "plugin:image|size",
    // menu
    "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
    "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new", "plugin:menu|popup",
    "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at", "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu", "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked", "plugin:menu|set_enabled",
    "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
    // opener
    "plugin:opener|open_path", "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
    // path
    "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
    "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory",
    // resources
    "plugin:resources|close",
    // tray
    "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template", "plugin:tray|set_menu", "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path", "plugin:tray|set_title", "plugin:tray|set_tooltip", "plugin:tray|set_visible",
    // webview
    "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools", "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    // window
    "plugin:window|available_monitors", "plugin:window|current_monitor", "plugin:window|cursor_position",
    "plugin:window|get_all_windows", "plugin:window|inner_position", "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top", "plugin:window|is_closable",
    "plugin:window|is_decorated", "plugin:window|is_enabled", "plugin:window|is_focused",
    "plugin:window|is_fullscreen", "plugin:window|is_maximizable", "plugin:window|is_maximized",
    "plugin:window|is_minimizable", "plugin:window|is_minimized", "plugin:window|is_resizable",
    "plugin:window|is_visible", "plugin:window|monitor_from_point", "plugin:window|outer_position",
    "plugin:window|outer_size", "plugin:window|primary_monitor", "plugin:window|scale_factor",
    "plugin:window|theme", "plugin:window|title",
};

// Every listed key gets a copy of this same grant value.
CommandGrant main_window_grant() { return CommandGrant{true, {}, {"main"}, {}, std::nullopt}; }

// Gives one JSON object per pattern under `key`; for example, {"path": "$DOWNLOAD"}.
ServiceScope path_scope(std::initializer_list<const char*> patterns, const char* key) {
  ServiceScope scope;
  for (const char* pattern : patterns) scope.allow.push_back(nlohmann::json{{key, pattern}});
  return scope;
}

// Matches a class "[...]" at pattern[i] (i at '['); returns the index after it, or npos
// when the class is not closed (then '[' is an ordinary character).
std::size_t match_class(std::string_view pattern, std::size_t i, char c, bool& matched) {
  std::size_t j = i + 1;
  bool negated = false;
  // A leading '!' or '^' negates the class.
  if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) {
    negated = true;
    ++j;
  }
  bool hit = false;
  bool first = true;
  // The first character after '[' (or after the negation mark) is taken literally even when it is
  // ']', so "[]a]" matches ']' or 'a'.
  while (j < pattern.size() && (first || pattern[j] != ']')) {
    first = false;
    const char low = pattern[j];
    // A '-' between two characters forms an inclusive range compared by char value, such as "a-z".
    // In "a-]" the '-' is literal, because ']' then closes the class.
    if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
      const char high = pattern[j + 2];
      if (low <= c && c <= high) hit = true;
      j += 3;
    } else {
      if (low == c) hit = true;
      ++j;
    }
  }
  // For an unclosed class, `matched` is left untouched and the caller treats '[' as a literal
  // character.
  if (j >= pattern.size()) return std::string_view::npos;
  // The class matches when exactly one of "a member was hit" and "the class is negated" holds.
  matched = hit != negated;
  return j + 1;
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one back-tracking point for the last "*": linear in practice
  // and never recursive, so hostile patterns or texts cannot exhaust the stack.
  std::size_t p = 0, t = 0;
  // npos means no '*' has been seen yet, so any mismatch is final.
  std::size_t star_p = std::string_view::npos, star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      const char pc = pattern[p];
      // The star is recorded as matching nothing so far; on a later mismatch, star_t grows to let
      // it swallow one more character.
      if (pc == '*') {
        star_p = p++;
        star_t = t;
        continue;
      }
      if (pc == '?') {
        ++p;
        ++t;
        continue;
      }
      if (pc == '[') {
        bool matched = false;
        const std::size_t next = match_class(pattern, p, text[t], matched);
        if (next != std::string_view::npos) {
          if (matched) {
            p = next;
            ++t;
            continue;
          }
        } else if (text[t] == '[') {
          ++p;
          ++t;
          continue;
        }
      } else if (pc == text[t]) {
        ++p;
        ++t;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    // Back-tracks, for example pattern "a*c" against "abbc". The '*' first takes nothing, 'c'
    // fails against each 'b', and star_t advances until 'c' meets 'c' with star_t at 3.
    p = star_p + 1;
    t = ++star_t;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars match the empty rest, so "abc*" matches "abc", and an empty text matches only
  // an empty or all-star pattern.
  return p == pattern.size();
}

std::optional<std::vector<const CommandGrant*>> CapabilitySet::find_grants(std::string_view key,
                                                                           std::string_view window,
                                                                           std::string_view webview,
                                                                           const CallOrigin& origin) const {
  // Denials would come first; this system has none and defines no matching for them.
  if (denied_commands.find(key) != denied_commands.end()) return std::nullopt;
  const auto found = allowed_commands.find(key);
  if (found == allowed_commands.end()) return std::nullopt;
  std::vector<const CommandGrant*> kept;
  for (const CommandGrant& grant : found->second) {
    // A local grant needs a local origin. A remote grant needs a non-local origin whose URL
    // matches its pattern.
    const bool context_matches =
        grant.local ? origin.local : (!origin.local && glob_match(grant.remote_url_pattern, origin.url));
    if (!context_matches) continue;
    bool label_matches = false;
    // One matching webview or window pattern is enough to keep the grant.
    for (const auto& pattern : grant.webviews) label_matches = label_matches || glob_match(pattern, webview);
    for (const auto& pattern : grant.windows) label_matches = label_matches || glob_match(pattern, window);
    if (label_matches) kept.push_back(&grant);
  }
  // A key with no matching grant gives nothing rather than an empty list.
  if (kept.empty()) return std::nullopt;
  return kept;
}

// Returns nullptr when the service has no global scope; here only "fs" and "opener" have one.
const ServiceScope* CapabilitySet::global_scope(std::string_view service) const {
  const auto found = global_scopes.find(service);
  return found == global_scopes.end() ? nullptr : &found->second;
}

CapabilitySet build_capability_set() {
  CapabilitySet set;
  // Each listed key gets one grant. After the next line, "plugin:opener|reveal_item_in_dir" holds
  // two equal grants, and find_grants returns both.
  for (std::string_view key : k_allowed_keys) set.allowed_commands[std::string(key)].push_back(main_window_grant());
  // Granted twice: once by the opener's default set, once by its own permission.
  set.allowed_commands["plugin:opener|reveal_item_in_dir"].push_back(main_window_grant());
  // Allows the download folder itself and, through '*' crossing '/', anything beneath it.
  set.global_scopes["fs"] = path_scope({"$DOWNLOAD", "$DOWNLOAD/**"}, "path");
  set.global_scopes["opener"] = path_scope({"mailto:*", "tel:*", "http://*", "https://*"}, "url");
  set.check_own_commands = false;
  return set;
}

}  // namespace tallyvane
