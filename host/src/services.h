#pragma once
// The host's services. Each receives the command part of a key and the call; it returns
// false when it does not know the command (and has not answered), true otherwise (and
// has answered, or will answer from a worker through the main thread). Main thread.

#include <string_view>

#include "src/command.h"
#include "src/host.h"

namespace tallyvane {

/// "fs": `exists` (synchronous), `write_file` (asynchronous).
bool fs_service(Host& host, std::string_view command, CommandCall& call, const Responder& respond);
/// "path": `resolve_directory`, `join` (synchronous).
bool path_service(Host& host, std::string_view command, CommandCall& call, const Responder& respond);
/// "app": `version` (synchronous).
bool app_service(Host& host, std::string_view command, CommandCall& call, const Responder& respond);
/// "opener": `open_url`, `open_path`, `reveal_item_in_dir` (asynchronous).
bool opener_service(Host& host, std::string_view command, CommandCall& call, const Responder& respond);

/// Lexical join of the path service: "/" after every piece that lacks one, "." dropped,
/// ".." removing the component before it; "." for an empty result.
std::string join_paths(const std::vector<std::string>& pieces);

/// Runs `task` on the worker pool and hands its reply to `respond` on the main thread.
void run_async(Host& host, Responder respond, std::function<CommandReply()> task);

}  // namespace tallyvane
