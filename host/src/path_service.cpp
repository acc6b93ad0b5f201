// The path service: the Downloads folder's path and lexical joining. Synchronous.

#include "src/args.h"
#include "src/file_path.h"
#include "src/services.h"

namespace tallyvane {
namespace {

CommandReply resolve_directory(Host& host, const CommandCall& call) {
  const Args args(call, "resolve_directory");
  auto directory = args.required("directory");
  if (!directory) return CommandReply::failure(directory.error());
  const Json& value = **directory;
  // Only integers from 0 to 65535 pass. A value of -1, 2.5 or "3" gets the "invalid type …,
  // expected u16" message.
  if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 65535)
    return CommandReply::failure(args.type_error("directory", value, "u16").message);
  auto path = args.optional_string("path");
  if (!path) return CommandReply::failure(path.error());

  auto folder = base_directory_folder(host.platform(), static_cast<int>(value.get<std::int64_t>()));
  if (!folder) return CommandReply::failure(folder.error());
  std::filesystem::path result = *folder;
  // An absent or empty `path` yields the folder itself. std::filesystem replaces the folder
  // entirely when `path` is absolute.
  if (*path && !(*path)->empty()) result /= **path;
  return CommandReply::success(Json(result.string()));
}

CommandReply join(const CommandCall& call) {
  const Args args(call, "join");
  auto paths = args.strings("paths");
  if (!paths) return CommandReply::failure(paths.error());
  return CommandReply::success(Json(join_paths(*paths)));
}

}  // namespace

// Joining is purely lexical and never consults the file system. {"a/b", "../c"} becomes
// "a/b/../c/", whose parts a, b, c reduce to "a/c".
std::string join_paths(const std::vector<std::string>& pieces) {
  std::string joined;
  for (const auto& piece : pieces) {
    joined += piece;
    // The added slash keeps neighbouring pieces apart: {"a", "b"} gives "a/b/" rather than "ab".
    if (!piece.ends_with('/')) joined += '/';
  }
  const bool absolute = joined.starts_with('/');
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." cancels the previous part unless that part is itself "..". Leading ".." in a relative
      // path are kept, so {"..", "../x"} gives "../../x".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      // Above the root ".." is dropped, so {"/", ".."} gives "/".
      if (absolute) continue;  // nothing above the root
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  // Parts that cancel out completely, such as {"a", ".."}, give ".".
  return out.empty() ? "." : out;
}

bool path_service(Host& host, std::string_view command, CommandCall& call, const Responder& respond) {
  if (command == "resolve_directory") {
    respond(resolve_directory(host, call));
    return true;
  }
  if (command == "join") {
    respond(join(call));
    return true;
  }
  return false;
}

bool app_service(Host& host, std::string_view command, CommandCall& call, const Responder& respond) {
  (void)call;
  if (command != "version") return false;
  respond(CommandReply::success(Json(host.context().package.version.text())));
  return true;
}

// The task runs on the pool and its reply is handed to `respond` on the main thread. The reply
// sits behind a shared pointer so the posted callable only copies a pointer.
void run_async(Host& host, Responder respond, std::function<CommandReply()> task) {
  Platform& platform = host.platform();
  host.pool().submit([&platform, respond = std::move(respond), task = std::move(task)]() mutable {
    auto reply = std::make_shared<CommandReply>(task());
    platform.post_to_main_thread([respond = std::move(respond), reply] { respond(std::move(*reply)); });
  });
}

}  // namespace tallyvane
