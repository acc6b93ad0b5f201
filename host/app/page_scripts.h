#pragma once
// The scripts placed into every interface page at document start, before its own.

#include <string>
#include <string_view>

namespace tallyvane::desktop {

/// The bridge script with this process's key (a 20-character Z85 text) and the
/// operating system's name built in.
std::string bridge_script(std::string_view bridge_key, std::string_view os_name);

/// The labels of the page's window and web view, as `window.__TALLYVANE_METADATA__`.
std::string labels_script(std::string_view window_label, std::string_view webview_label);

/// The link script: qualifying link clicks become "plugin:opener|open_url".
std::string_view link_script();

}  // namespace tallyvane::desktop
