#pragma once
// The scripts placed into every interface page at document start, before its own.

#include <string>
#include <string_view>

namespace tallyvane::desktop {

/// The bridge script with this process's key (a 20-character Z85 text) built in.
std::string bridge_script(std::string_view bridge_key);

/// The link script: qualifying link clicks become "plugin:opener|open_url".
std::string_view link_script();

}  // namespace tallyvane::desktop
