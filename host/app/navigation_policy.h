#pragma once
// Where the web view may go: the private interface origin and nothing else.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/beneath.h"

namespace tallyvane::desktop {

/// True for an address of the private interface origin ("tallyvane://localhost/…").
bool is_interface_address(std::string_view address);

/// True when the web view may load `address` in any frame: the interface origin, an
/// empty document, or a blob the interface made. (WebKitGTK does not say which frame
/// navigates, so one rule serves all.)
bool may_load(std::string_view address);

/// A free name for a download in `folder`: `suggested` reduced to its last component
/// (never empty, never "." or ".."), and "name-1.ext", "name-2.ext", … while `taken`
/// says the name exists.
std::string unique_download_name(std::string_view suggested, const std::function<bool(const std::string&)>& taken);

/// Claims the first free name of `unique_download_name` directly inside the open
/// Downloads folder. A name is taken when any entry holds it (a link, dangling or not,
/// included); the free one is created there as an empty file, so that the download
/// lands in it and nothing can take the name meanwhile. The name, or the error number of
/// a failure other than a taken name.
SysResult<std::string> reserve_download_name(const FileHandle& downloads, std::string_view suggested);

/// Gives a reserved name back after a failed download: removes `name` from the open
/// Downloads folder while it is still the empty file the reservation made.
void release_download_name(const FileHandle& downloads, const std::string& name);

}  // namespace tallyvane::desktop
