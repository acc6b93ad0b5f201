#pragma once
// The page↔host wire contract (ui/shell/bridge-contract.md), written once for the host.

#include <string_view>

namespace tallyvane::bridge {

inline constexpr std::string_view k_interface_origin = "tallyvane://localhost";
inline constexpr std::string_view k_command_origin = "tallyvane-ipc://localhost";
inline constexpr std::string_view k_interface_scheme = "tallyvane";
inline constexpr std::string_view k_command_scheme = "tallyvane-ipc";

inline constexpr std::string_view k_key_header = "Tallyvane-Bridge-Key";
inline constexpr std::string_view k_callback_header = "Tallyvane-Callback";
inline constexpr std::string_view k_error_header = "Tallyvane-Error";
inline constexpr std::string_view k_reply_status_header = "Tallyvane-Reply-Status";

/// Global of the page that the message channel's replies call: `(id, value)`.
inline constexpr std::string_view k_reply_function = "window.__TALLYVANE_REPLY__";
/// Name of the WebKit script message handler of the message channel.
inline constexpr std::string_view k_message_handler = "tallyvane";
/// Global name of the host bridge object.
inline constexpr std::string_view k_bridge_object = "__TALLYVANE__";

}  // namespace tallyvane::bridge
