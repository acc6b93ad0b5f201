#pragma once
// A platform for tests: Downloads is a fresh temporary folder, the desktop calls are
// recorded instead of performed, main-thread posts are queued until the test runs them,
// and file writes can be made to fail on demand.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tallyvane {

class FakePlatform : public Platform {
 public:
  /// Creates a temporary root with a "Downloads" folder inside; removed on destruction.
  FakePlatform();
  ~FakePlatform() override;

  /// The temporary root (Downloads' parent), the place for "outside" files in tests.
  const std::filesystem::path& root() const { return root_; }
  /// The Downloads folder as the fake reports it.
  const std::filesystem::path& downloads() const { return downloads_; }
  /// Makes `downloads_folder()` report nothing (or a given folder again).
  void set_downloads_folder(std::optional<std::filesystem::path> folder);

  struct Reveal {
    std::filesystem::path folder;
    std::vector<std::filesystem::path> items;
  };
  std::vector<std::string> opened_urls() const;
  std::vector<Reveal> reveals() const;
  /// The next desktop calls fail with this text.
  void fail_desktop_calls(std::optional<std::string> error);

  /// After `bytes` more bytes, every write fails with `error_number` (ENOSPC, EIO …).
  void fail_writes_after(std::size_t bytes, int error_number);
  void stop_failing_writes();
  /// Makes fsync fail with `error_number` (0: succeed).
  void fail_sync(int error_number);
  /// Runs `hook` on the writing thread before every write, each write then taking at most
  /// `piece` bytes, or before every sync: a slow disk, or a test's moment to act while a
  /// write is under way. An empty hook: none.
  void before_writes(std::function<void()> hook, std::size_t piece = SIZE_MAX);
  void before_syncs(std::function<void()> hook);
  /// A wait for a file's lock: given the file, the patience and the stop, it answers as
  /// `lock_exclusive` does (which it may call itself, with other arguments or at another
  /// moment).
  using LockHook =
      std::function<int(const FileHandle& file, std::chrono::milliseconds patience, const std::stop_token& stop)>;
  /// Runs `hook` on the locking thread in place of every wait for a file's lock, or
  /// `before` the removal of each name that writers take turns on: a test's moment to
  /// let another writer act first. An empty hook: none.
  void instead_of_locks(LockHook hook);
  void before_removes(std::function<void(const std::string& name)> before);
  /// Makes the random source fail (true) or draw from the system again (false).
  void fail_random(bool failing);

  /// Runs the queued main-thread tasks; returns how many ran.
  std::size_t run_posted();
  /// Waits up to `timeout` until at least one task is queued, then runs the queue.
  /// Returns how many ran.
  std::size_t wait_and_run_posted(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 protected:
  /// The system the fake runs on: its file primitives are this system's own.
  std::string_view os_name_impl() const override { return "linux"; }
  std::optional<std::filesystem::path> downloads_folder_impl() const override;
  Result<void> open_with_default_handler_impl(const std::string& url) override;
  Result<void> reveal_in_file_manager_impl(const std::filesystem::path& folder,
                                           const std::vector<std::filesystem::path>& items) override;
  void post_to_main_thread_impl(std::function<void()> task) override;
  ssize_t write_some_impl(int fd, const std::uint8_t* data, std::size_t size) override;
  int sync_file_impl(int fd) override;
  int lock_file_impl(const FileHandle& file, std::chrono::milliseconds patience, const std::stop_token& stop) override;
  int remove_file_impl(const FileHandle& folder, const std::string& name) override;
  Result<void> random_bytes_impl(std::span<std::uint8_t> out) override;

 private:
  std::filesystem::path root_;
  std::filesystem::path downloads_;

  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::optional<std::filesystem::path> reported_downloads_;
  std::vector<std::string> opened_;
  std::vector<Reveal> reveals_;
  std::optional<std::string> desktop_error_;
  bool random_fails_ = false;
  std::optional<std::size_t> write_budget_;
  int write_errno_ = 0;
  int sync_errno_ = 0;
  std::function<void()> before_write_;
  std::size_t write_piece_ = SIZE_MAX;
  std::function<void()> before_sync_;
  LockHook lock_hook_;
  std::function<void(const std::string&)> before_remove_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace tallyvane
