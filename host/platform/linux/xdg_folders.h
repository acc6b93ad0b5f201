#pragma once
// The user's folders as the XDG base-directory and user-dirs conventions name them.

#include <filesystem>
#include <optional>
#include <string_view>

namespace tallyvane::linux_desktop {

/// The path that `user-dirs.dirs` text gives for `key` (e.g. "XDG_DOWNLOAD_DIR"), with
/// "$HOME" expanded to `home`. Nothing when the key is absent, the value is neither
/// "$HOME/…" nor absolute, or it names the home folder itself (which the convention
/// uses to switch a folder off). The last assignment of a key wins.
std::optional<std::filesystem::path> parse_user_dir(std::string_view user_dirs_text, std::string_view key,
                                                    const std::filesystem::path& home);

/// The user's home folder ($HOME, else the password database).
std::filesystem::path home_folder();

/// $XDG_DATA_HOME when it is absolute, else ~/.local/share.
std::filesystem::path user_data_folder();

/// $XDG_CONFIG_HOME when it is absolute, else ~/.config.
std::filesystem::path user_config_folder();

/// The Downloads folder: XDG_DOWNLOAD_DIR of user-dirs.dirs, or ~/Downloads when none is
/// configured. Read anew on every call and created (with its parents) when missing, so
/// saving works on a fresh account. Any thread.
std::filesystem::path downloads_folder();

}  // namespace tallyvane::linux_desktop
