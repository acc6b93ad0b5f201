#pragma once
// Everything the host core needs from the operating system, behind one interface.
// One implementation per platform (host/platform/linux/), chosen by CMake, and a
// temp-folder fake for tests (host/platform/fake/).
//
// Public methods are non-virtual; each calls its protected `*_impl`. The file
// primitives have POSIX defaults, so a platform only has to supply the desktop
// integration; the fake overrides them to inject failures.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/beneath.h"
#include "src/result.h"

namespace tallyvane {

class Platform {
 public:
  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  virtual ~Platform() = default;

  /// The operating system's name as the page scripts give it to the page ("linux"). Any thread.
  std::string_view os_name() const { return os_name_impl(); }

  /// Absolute path of the user's Downloads folder as the system names it (not
  /// canonicalised), or nothing when it cannot be determined. Any thread.
  std::optional<std::filesystem::path> downloads_folder() const { return downloads_folder_impl(); }

  /// Opens a URL with the system's default handler (web browser, mail program,
  /// dialer). Nothing on success, else the system's error text. Worker thread.
  Result<void> open_with_default_handler(const std::string& url) { return open_with_default_handler_impl(url); }

  /// Shows `items` (canonical absolute paths, all directly inside `folder`) selected in
  /// the file manager; with `items` empty, opens `folder` itself. Nothing on success,
  /// else the system's error text. Worker thread.
  Result<void> reveal_in_file_manager(const std::filesystem::path& folder,
                                      const std::vector<std::filesystem::path>& items) {
    return reveal_in_file_manager_impl(folder, items);
  }

  /// Runs `task` on the main thread, after the current main-thread work, in posting
  /// order. The only way another thread reaches the web view. Any thread.
  void post_to_main_thread(std::function<void()> task) { post_to_main_thread_impl(std::move(task)); }

  /// Fills `out` from the system's random source; the system's error text when the
  /// source fails (`out` is then not to be used). Any thread.
  Result<void> try_random_bytes(std::span<std::uint8_t> out) { return random_bytes_impl(out); }

  // ---- File primitives (POSIX by default). Errors are `errno` values. Any thread.
  // Files beneath the Downloads folder are reached through platform/beneath.h; the lock
  // and the removal by which writers of one name take turns come through here as well,
  // so that a test can hold a writer at either.

  /// Canonical absolute form of an existing path: links resolved, no "." or "..".
  Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) const {
    return canonical_path_impl(path);
  }
  /// ::write once; returns the byte count or -1 with errno set.
  ssize_t write_some(int fd, const std::uint8_t* data, std::size_t size) { return write_some_impl(fd, data, size); }
  /// ::fsync; 0 or -1 with errno set.
  int sync_file(int fd) { return sync_file_impl(fd); }
  /// `lock_exclusive` of the file a writer takes its turn on: 0 or an error number.
  int lock_file(const FileHandle& file, std::chrono::milliseconds patience, const std::stop_token& stop) {
    return lock_file_impl(file, patience, stop);
  }
  /// `remove_entry` of a name that writers take turns on: 0 or an error number.
  int remove_file(const FileHandle& folder, const std::string& name) { return remove_file_impl(folder, name); }

 protected:
  virtual std::string_view os_name_impl() const = 0;
  virtual std::optional<std::filesystem::path> downloads_folder_impl() const = 0;
  virtual Result<void> open_with_default_handler_impl(const std::string& url) = 0;
  virtual Result<void> reveal_in_file_manager_impl(const std::filesystem::path& folder,
                                                   const std::vector<std::filesystem::path>& items) = 0;
  virtual void post_to_main_thread_impl(std::function<void()> task) = 0;
  virtual Result<void> random_bytes_impl(std::span<std::uint8_t> out);

  virtual Result<std::filesystem::path> canonical_path_impl(const std::filesystem::path& path) const;
  virtual ssize_t write_some_impl(int fd, const std::uint8_t* data, std::size_t size);
  virtual int sync_file_impl(int fd);
  virtual int lock_file_impl(const FileHandle& file, std::chrono::milliseconds patience, const std::stop_token& stop);
  virtual int remove_file_impl(const FileHandle& folder, const std::string& name);
};

/// The system's text for an errno value in the form the page receives:
/// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

}  // namespace tallyvane
