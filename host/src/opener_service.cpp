// The opener service: links with the default handler (link scope), opening paths
// (no path is in scope), and revealing files in the file manager. Asynchronous.

#include <map>

#include "src/args.h"
#include "src/services.h"

namespace tallyvane {
namespace {

// Whether a scope entry with `key` ("url" or "path") admits `value` opened by the
// default handler (`with` absent): the entries name no program.
bool opener_admits(const ServiceScope* scope, std::string_view key, const std::string& value,
                   const std::optional<std::string>& with) {
  // No opener scope, or any `with` program, refuses the request. Opening with a named program is
  // never admitted here.
  if (scope == nullptr || with.has_value()) return false;
  // An entry counts only when it holds a string under `key` that `glob_match` accepts for the
  // value. Entries without that key, or with a non-string under it, are skipped.
  const auto matches = [&](const std::vector<nlohmann::json>& entries) {
    for (const auto& entry : entries) {
      const auto found = entry.find(key);
      if (found != entry.end() && found->is_string() && glob_match(found->get_ref<const std::string&>(), value))
        return true;
    }
    return false;
  };
  // Deny wins: a value matched by an allow entry is still refused when a deny entry matches it.
  // With no allow entries nothing is admitted.
  return matches(scope->allow) && !matches(scope->deny);
}

// Suffix for the refusal text: " with viewer" when `with` is "viewer", and empty when it is
// absent.
std::string with_program(const std::optional<std::string>& with) { return with ? " with " + *with : ""; }

CommandReply open_url(Host& host, const CommandCall& call) {
  const Args args(call, "open_url");
  auto url = args.string("url");
  if (!url) return CommandReply::failure(url.error());
  auto with = args.optional_string("with");
  if (!with) return CommandReply::failure(with.error());
  // The arguments are read before the scope check, so a malformed call gets the reader's message
  // rather than a refusal.
  if (!opener_admits(host.context().authority.global_scope("opener"), "url", *url, *with))
    return CommandReply::failure("Not allowed to open url " + *url + with_program(*with));
  auto opened = host.platform().open_with_default_handler(*url);
  if (!opened) return CommandReply::failure(opened.error());
  return CommandReply::success(Json(nullptr));
}

CommandReply open_path(Host& host, const CommandCall& call) {
  const Args args(call, "open_path");
  auto path = args.string("path");
  if (!path) return CommandReply::failure(path.error());
  auto with = args.optional_string("with");
  if (!with) return CommandReply::failure(with.error());
  if (!opener_admits(host.context().authority.global_scope("opener"), "path", *path, *with))
    return CommandReply::failure("Not allowed to open path " + *path + with_program(*with));
  auto opened = host.platform().open_with_default_handler(*path);
  if (!opened) return CommandReply::failure(opened.error());
  return CommandReply::success(Json(nullptr));
}

CommandReply reveal_item_in_dir(Host& host, const CommandCall& call) {
  const Args args(call, "reveal_item_in_dir");
  auto paths = args.strings("paths");
  if (!paths) return CommandReply::failure(paths.error());
  if (paths->empty()) return CommandReply::success(Json(nullptr));

  std::map<std::filesystem::path, std::vector<std::filesystem::path>> groups;
  std::vector<std::filesystem::path> order;
  for (const auto& text : *paths) {
    // An embedded NUL is refused as EINVAL before canonicalisation, since a C path string would
    // end at it.
    if (text.find('\0') != std::string::npos) return CommandReply::failure(os_error_text(EINVAL));
    auto canonical = host.platform().canonical_path(text);
    if (!canonical) return CommandReply::failure(canonical.error());
    const std::filesystem::path folder = canonical->parent_path();
    // The root is its own parent and a bare name has an empty one. Both are refused before any
    // folder is revealed.
    if (folder.empty() || folder == *canonical)
      return CommandReply::failure("Path doesn't have a parent: " + canonical->string());
    // `order` keeps folders in first-seen order while `groups` collects their files. For /x/a,
    // /y/c, /x/b, the folder /x is revealed with a and b, then /y with c.
    if (!groups.contains(folder)) order.push_back(folder);
    groups[folder].push_back(*canonical);
  }
  for (const auto& folder : order) {
    auto shown = host.platform().reveal_in_file_manager(folder, groups[folder]);
    // The first failure ends the reply, and folders revealed before it stay revealed.
    if (!shown) return CommandReply::failure(shown.error());
  }
  return CommandReply::success(Json(nullptr));
}

}  // namespace

bool opener_service(Host& host, std::string_view command, CommandCall& call, const Responder& respond) {
  CommandReply (*operation)(Host&, const CommandCall&) = nullptr;
  if (command == "open_url") operation = open_url;
  if (command == "open_path") operation = open_path;
  if (command == "reveal_item_in_dir") operation = reveal_item_in_dir;
  if (operation == nullptr) return false;
  // The call moves into shared ownership so the task keeps it after this function returns. `host`
  // is captured by reference and must outlive the task.
  auto shared = std::make_shared<CommandCall>(std::move(call));
  run_async(host, respond, [&host, shared, operation] { return operation(host, *shared); });
  return true;
}

}  // namespace tallyvane
