/*
 * A test Platform whose state sits behind one mutex. Setters record failures and hooks, and each
 * *_impl override reads them on the calling thread, runs any hook outside the lock, then either
 * fails with the stored error or defers to the base Platform's own primitive. Main-thread posts
 * wait in `tasks_` until the test calls `run_posted` or `wait_and_run_posted`. The temporary root
 * and its Downloads folder live from construction to destruction.
 */
#include "platform/fake/fake_platform.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace tallyvane {

FakePlatform::FakePlatform() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tallyvane-fake-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place and creates the folder, so `pattern` then holds the real
  // root path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  downloads_ = root_ / "Downloads";
  std::filesystem::create_directory(downloads_);
  reported_downloads_ = downloads_;
}

FakePlatform::~FakePlatform() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; whatever cannot be removed stays
  // behind.
  std::filesystem::remove_all(root_, ignored);
}

void FakePlatform::set_downloads_folder(std::optional<std::filesystem::path> folder) {
  std::lock_guard lock(mutex_);
  reported_downloads_ = std::move(folder);
}

std::vector<std::string> FakePlatform::opened_urls() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::vector<FakePlatform::Reveal> FakePlatform::reveals() const {
  std::lock_guard lock(mutex_);
  return reveals_;
}

void FakePlatform::fail_desktop_calls(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  desktop_error_ = std::move(error);
}

// The budget counts down across all later writes. With 10 bytes, writes of 6 and 6 pass 6 and then
// 4 (a short write), and the third write fails with `error_number`.
void FakePlatform::fail_writes_after(std::size_t bytes, int error_number) {
  std::lock_guard lock(mutex_);
  write_budget_ = bytes;
  write_errno_ = error_number;
}

void FakePlatform::stop_failing_writes() {
  std::lock_guard lock(mutex_);
  write_budget_.reset();
}

void FakePlatform::fail_sync(int error_number) {
  std::lock_guard lock(mutex_);
  sync_errno_ = error_number;
}

void FakePlatform::before_writes(std::function<void()> hook, std::size_t piece) {
  std::lock_guard lock(mutex_);
  before_write_ = std::move(hook);
  write_piece_ = piece;
}

void FakePlatform::before_syncs(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  before_sync_ = std::move(hook);
}

void FakePlatform::instead_of_locks(LockHook hook) {
  std::lock_guard lock(mutex_);
  lock_hook_ = std::move(hook);
}

void FakePlatform::before_removes(std::function<void(const std::string& name)> before) {
  std::lock_guard lock(mutex_);
  before_remove_ = std::move(before);
}

void FakePlatform::fail_random(bool failing) {
  std::lock_guard lock(mutex_);
  random_fails_ = failing;
}

// Each task is taken under the lock but run without it, so a task may post further tasks, which
// run in this same call, or call the fake's setters without deadlocking.
std::size_t FakePlatform::run_posted() {
  std::size_t count = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return count;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    ++count;
  }
}

std::size_t FakePlatform::wait_and_run_posted(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(mutex_);
    // The predicate ignores spurious wakeups. On timeout with nothing queued, `run_posted` returns
    // 0.
    posted_.wait_for(lock, timeout, [&] { return !tasks_.empty(); });
  }
  return run_posted();
}

std::optional<std::filesystem::path> FakePlatform::downloads_folder_impl() const {
  std::lock_guard lock(mutex_);
  return reported_downloads_;
}

Result<void> FakePlatform::open_with_default_handler_impl(const std::string& url) {
  std::lock_guard lock(mutex_);
  // The error stays set until cleared, so every desktop call fails and nothing is recorded.
  if (desktop_error_) return fail(*desktop_error_);
  opened_.push_back(url);
  return {};
}

Result<void> FakePlatform::reveal_in_file_manager_impl(const std::filesystem::path& folder,
                                                       const std::vector<std::filesystem::path>& items) {
  std::lock_guard lock(mutex_);
  if (desktop_error_) return fail(*desktop_error_);
  reveals_.push_back({folder, items});
  return {};
}

void FakePlatform::post_to_main_thread_impl(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  posted_.notify_all();
}

ssize_t FakePlatform::write_some_impl(int fd, const std::uint8_t* data, std::size_t size) {
  // The hook is copied under the lock and called outside it, so it may call setters such as
  // `fail_writes_after`. The budget is read only after the hook, so a change the hook makes
  // applies to this very write.
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    hook = before_write_;
    // `piece` caps every write, so callers see short writes and must loop.
    size = std::min(size, write_piece_);
  }
  if (hook) hook();
  std::size_t allowed = size;
  {
    std::lock_guard lock(mutex_);
    if (write_budget_) {
      if (*write_budget_ == 0) {
        // Like a failed write(2): -1 with errno set.
        errno = write_errno_;
        return -1;
      }
      // The budget shrinks by the bytes offered to the system, not by what it then reports
      // written.
      allowed = std::min(size, *write_budget_);
      *write_budget_ -= allowed;
    }
  }
  return Platform::write_some_impl(fd, data, allowed);
}

int FakePlatform::sync_file_impl(int fd) {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    hook = before_sync_;
  }
  if (hook) hook();
  {
    std::lock_guard lock(mutex_);
    // While `sync_errno_` is nonzero, every sync fails without reaching the disk.
    if (sync_errno_ != 0) {
      errno = sync_errno_;
      return -1;
    }
  }
  return Platform::sync_file_impl(fd);
}

int FakePlatform::lock_file_impl(const FileHandle& file, std::chrono::milliseconds patience,
                                 const std::stop_token& stop) {
  LockHook hook;
  {
    std::lock_guard lock(mutex_);
    hook = lock_hook_;
  }
  // A set hook replaces the real wait entirely; it may call the base itself.
  return hook ? hook(file, patience, stop) : Platform::lock_file_impl(file, patience, stop);
}

int FakePlatform::remove_file_impl(const FileHandle& folder, const std::string& name) {
  std::function<void(const std::string&)> before;
  {
    std::lock_guard lock(mutex_);
    before = before_remove_;
  }
  // Runs before the removal, so a test can act while the name still exists.
  if (before) before(name);
  return Platform::remove_file_impl(folder, name);
}

Result<void> FakePlatform::random_bytes_impl(std::span<std::uint8_t> out) {
  {
    std::lock_guard lock(mutex_);
    if (random_fails_) return fail("the system's random source failed: Input/output error (os error 5)");
  }
  return Platform::random_bytes_impl(out);
}

}  // namespace tallyvane
