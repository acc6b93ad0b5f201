#pragma once
// The user's folders as the XDG base-directory and user-dirs conventions name them.

#include <filesystem>
#include <optional>
#include <string_view>

namespace tallyvane::linux_desktop {

/// Whether `folder` is the home folder `home` or a folder above it, both compared in
/// their normal form. Such a folder would open the whole home folder to writes.
bool covers_home(const std::filesystem::path& folder, const std::filesystem::path& home);

/// The path that `user-dirs.dirs` text gives for `key` (e.g. "XDG_DOWNLOAD_DIR"), with
/// "$HOME" expanded to `home`, in its normal form. Nothing when the key is absent, the
/// value is neither "$HOME/…" nor absolute, or it names the home folder itself in any
/// spelling (which the convention uses to switch a folder off) or a folder above it.
/// The last assignment of a key wins.
std::optional<std::filesystem::path> parse_user_dir(std::string_view user_dirs_text, std::string_view key,
                                                    const std::filesystem::path& home);

/// The user's home folder ($HOME, else the password database), in its normal form.
std::filesystem::path home_folder();

/// $XDG_DATA_HOME when it is absolute, else ~/.local/share.
std::filesystem::path user_data_folder();

/// $XDG_CONFIG_HOME when it is absolute, else ~/.config.
std::filesystem::path user_config_folder();

/// The Downloads folder: XDG_DOWNLOAD_DIR of user-dirs.dirs (read only when it is a
/// regular file, never blocking on it), or ~/Downloads when none is configured or the
/// configured one is the home folder (or above it), also through a link. Read anew on
/// every call and created (with its parents) when missing, so saving works on a fresh
/// account. Nothing when even ~/Downloads leads to the home folder (a link to it). Any
/// thread.
std::optional<std::filesystem::path> downloads_folder();

}  // namespace tallyvane::linux_desktop
