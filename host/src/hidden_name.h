#pragma once
// Fresh hidden names beside a file, for the host's own short-lived files in its folder.

#include <optional>
#include <string>

#include "platform/platform.h"

namespace tallyvane {

/// ".{name}.{12 random hex digits}.tallyvane-partial", the name cut to 64 bytes; nothing
/// when the random source fails (which fails the caller's write, never the process).
std::optional<std::string> hidden_name_beside(Platform& platform, const std::string& name);

}  // namespace tallyvane
