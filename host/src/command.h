#pragma once
// One call from the page and its one reply, independent of the transport that carried them.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/http_types.h"

namespace tallyvane {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

/// The arguments of a call: a JSON value, or raw bytes (a file write's body).
using InvokeBody = std::variant<Json, Bytes>;

struct CommandCall {
  std::string key;   ///< "plugin:fs|write_file", or a bare name such as "greet"
  InvokeBody args;   ///< JSON, or raw bytes
  Headers headers;   ///< every request header (the file write reads `path` and `options`)
  std::string bridge_key;
  std::string origin;  ///< the calling page's origin, as a URL text
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
};

struct CommandReply {
  bool ok = true;
  /// Result value; for an error, a JSON string holding the message.
  InvokeBody value = Json(nullptr);

  static CommandReply success(InvokeBody value) { return {true, std::move(value)}; }
  static CommandReply failure(std::string message) { return {false, Json(std::move(message))}; }
};

/// Delivers the one reply of a call. Always invoked on the main thread: at once for
/// synchronous commands, through `Platform::post_to_main_thread` for asynchronous ones.
using Responder = std::function<void(CommandReply)>;

}  // namespace tallyvane
