// POSIX defaults of the platform's file primitives and random source.

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/platform.h"

namespace tallyvane {

std::string os_error_text(int error_number) {
  // strerror_r, not strerror: worker threads build these texts at the same time.
  char buffer[256];
  // The returned pointer is read, not buffer: this form of strerror_r may return a static text and
  // leave buffer untouched. Example: os_error_text(2) ends with " (os error 2)".
  const char* text = ::strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

Result<void> Platform::random_bytes_impl(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // getrandom may fill fewer bytes than asked or be interrupted by a signal; the loop resumes at
    // the first unfilled byte, so every byte is filled before success, and an empty span returns
    // at once.
    const ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail("the system's random source failed: " + os_error_text(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

Result<std::filesystem::path> Platform::canonical_path_impl(const std::filesystem::path& path) const {
  // With nullptr, realpath allocates the result with malloc, hence the std::free deleter; on
  // failure it returns null and errno holds the cause.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return fail(os_error_text(errno));
  return std::filesystem::path(resolved.get());
}

ssize_t Platform::write_some_impl(int fd, const std::uint8_t* data, std::size_t size) {
  // The raw result goes back: a short count, or -1 with errno set; write_all retries EINTR and
  // continues after short writes.
  return ::write(fd, data, size);
}

int Platform::sync_file_impl(int fd) { return ::fsync(fd); }

int Platform::lock_file_impl(const FileHandle& file, std::chrono::milliseconds patience, const std::stop_token& stop) {
  return lock_exclusive(file, patience, stop);
}

int Platform::remove_file_impl(const FileHandle& folder, const std::string& name) { return remove_entry(folder, name); }

}  // namespace tallyvane
