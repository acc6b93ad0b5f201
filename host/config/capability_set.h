#pragma once
// The compiled-in grants: which service commands the page may call, and the file and
// link scopes the services read. Immutable after construction; any thread may read it.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tallyvane {

/// Where a call comes from: a page of the host's own interface origin (local), or
/// another page (remote, with its URL).
struct CallOrigin {
  bool local = true;
  std::string url;  ///< for remote calls
};

struct CommandGrant {
  bool local = true;              ///< context: local, or remote with `remote_url_pattern`
  std::string remote_url_pattern;  ///< glob over the page URL, for remote grants
  std::vector<std::string> windows;   ///< window-label globs
  std::vector<std::string> webviews;  ///< web-view-label globs
  std::optional<std::uint64_t> scope_ref;
};

struct ServiceScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct CapabilitySet {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed_commands;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied_commands;
  std::map<std::uint64_t, ServiceScope> command_scopes;
  std::map<std::string, ServiceScope, std::less<>> global_scopes;
  bool check_own_commands = false;

  /// The grants that admit `key` for this window, web view and origin, in list order;
  /// nothing when the call is refused.
  std::optional<std::vector<const CommandGrant*>> find_grants(std::string_view key, std::string_view window,
                                                              std::string_view webview,
                                                              const CallOrigin& origin) const;

  /// The global scope of a service ("fs", "opener"), or nullptr.
  const ServiceScope* global_scope(std::string_view service) const;
};

/// This system's set: 95 allowed keys for the window `main`, local context only, the
/// file scope "$DOWNLOAD", "$DOWNLOAD/**" and the link scope.
CapabilitySet build_capability_set();

/// Glob match over the whole text, case-sensitive: "*" any run (also "/"), "?" one
/// character, "[...]" a class ("[!...]" or "[^...]" negated, ranges with "-").
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace tallyvane
