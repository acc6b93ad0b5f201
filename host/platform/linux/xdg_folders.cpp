#include "platform/linux/xdg_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/normal_folder.h"

namespace tallyvane::linux_desktop {
namespace {

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The value between double quotes, with the shell escapes that xdg-user-dirs writes.
std::optional<std::string> unquote(std::string_view value) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
  value = value.substr(1, value.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

// The text of `path` when it is a regular file; nothing for anything else. Opened without
// blocking, so that a FIFO (or a device) in its place cannot hold the caller.
std::optional<std::string> regular_file_text(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    text.emplace();
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        text.reset();
        break;
      }
      text->append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  return text;
}

std::filesystem::path absolute_env_folder(const char* name, const char* fallback_below_home) {
  const char* value = std::getenv(name);
  if (value != nullptr && value[0] == '/') return value;
  return home_folder() / fallback_below_home;
}

}  // namespace

std::optional<std::filesystem::path> parse_user_dir(std::string_view text, std::string_view key,
                                                    const std::filesystem::path& home) {
  std::optional<std::filesystem::path> found;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    const std::string_view entry = trim(line);
    if (entry.empty() || entry.front() == '#') continue;
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos || trim(entry.substr(0, equals)) != key) continue;
    const auto value = unquote(trim(entry.substr(equals + 1)));
    if (!value) continue;
    std::filesystem::path path;
    if (value->rfind("$HOME", 0) == 0 && (value->size() == 5 || (*value)[5] == '/')) {
      const std::string rest = value->substr(5);
      path = rest.empty() || rest == "/" ? home : home / std::filesystem::path(rest).relative_path();
    } else if (!value->empty() && value->front() == '/') {
      path = *value;
    } else {
      continue;
    }
    path = normal_folder(path);
    // "$HOME" alone switches the folder off. Taken, it (or a folder above it) would open
    // every file of the home folder to writes.
    found = covers_home(path, home) ? std::nullopt : std::optional(path);
  }
  return found;
}

bool covers_home(const std::filesystem::path& folder, const std::filesystem::path& home) {
  const std::string outer = normal_folder(folder).string();
  const std::string inner = normal_folder(home).string();
  if (!inner.starts_with(outer)) return false;
  return inner.size() == outer.size() || outer == "/" || inner[outer.size()] == '/';
}

std::filesystem::path home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return normal_folder(home);
  if (const passwd* entry = ::getpwuid(::getuid());
      entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    return normal_folder(entry->pw_dir);
  }
  return "/";
}

std::filesystem::path user_data_folder() { return absolute_env_folder("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path user_config_folder() { return absolute_env_folder("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> downloads_folder() {
  const std::filesystem::path home = home_folder();
  std::error_code error;
  // Links resolved as far as the path exists; the rest as it stands.
  const auto resolved = [&error](const std::filesystem::path& path) {
    auto real = std::filesystem::weakly_canonical(path, error);
    return error ? path : real;
  };
  const std::filesystem::path real_home = resolved(home);
  // The home folder in any spelling, through a link included, is never Downloads.
  const auto usable = [&](const std::filesystem::path& folder) {
    return !covers_home(folder, home) && !covers_home(resolved(folder), real_home);
  };

  std::optional<std::filesystem::path> configured;
  if (const auto text = regular_file_text(user_config_folder() / "user-dirs.dirs"))
    configured = parse_user_dir(*text, "XDG_DOWNLOAD_DIR", home);
  std::filesystem::path folder = configured && usable(*configured) ? *configured : home / "Downloads";
  if (!usable(folder)) return std::nullopt;
  // A folder that cannot be created shows up as a clear error at the first write.
  std::filesystem::create_directories(folder, error);
  return folder;
}

}  // namespace tallyvane::linux_desktop
