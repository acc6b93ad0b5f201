#pragma once
// The web view's profile folder: local storage and the rest of the page's data.

#include <filesystem>
#include <string_view>

#include "src/result.h"

namespace tallyvane::desktop {

/// `identifier` inside the user's data folder ($XDG_DATA_HOME, else ~/.local/share).
std::filesystem::path profile_folder(std::string_view identifier);

/// Creates `folder` with every missing parent. Fails, with a text naming the folder and
/// the system's error, when it cannot be created or something else of that name is there.
Result<void> ensure_folder(const std::filesystem::path& folder);

}  // namespace tallyvane::desktop
