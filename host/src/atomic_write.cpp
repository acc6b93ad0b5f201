#include "src/atomic_write.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

namespace tallyvane {
namespace {

// Owns a file descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void adopt(int fd) {
    reset();
    fd_ = fd;
  }
  explicit operator bool() const { return fd_ >= 0; }
  /// Closes now; the close's own error (0 or an errno value).
  int reset() {
    int error = 0;
    if (fd_ >= 0 && ::close(fd_) != 0) error = errno;
    fd_ = -1;
    return error;
  }

 private:
  int fd_;
};

// Removes the temporary file unless it has been renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::filesystem::path& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

Error open_error(const std::filesystem::path& shown, int error) {
  return fail("failed to open file at path: " + shown.string() + " with error: " + os_error_text(error));
}
Error write_error(const std::filesystem::path& shown, int error) {
  return fail("failed to write bytes to file at path: " + shown.string() + " with error: " + os_error_text(error));
}

Result<void> write_all(Platform& platform, int fd, std::span<const std::uint8_t> bytes,
                       const std::filesystem::path& shown) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = platform.write_some(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return write_error(shown, errno);
    }
    if (wrote == 0) return write_error(shown, EIO);
    done += static_cast<std::size_t>(wrote);
  }
  return {};
}

// The target's existing content, for an append. Only a regular file has one: opening a
// FIFO for reading would block the worker (and the call's reply) until a writer came.
Result<std::vector<std::uint8_t>> read_existing(const std::filesystem::path& target, const std::filesystem::path& shown) {
  const Fd fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (!fd) return open_error(shown, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return open_error(shown, errno);
  if (!S_ISREG(info.st_mode)) return open_error(shown, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  std::vector<std::uint8_t> content;
  std::array<std::uint8_t, 65536> buffer{};
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return open_error(shown, errno);
    }
    if (got == 0) return content;
    content.insert(content.end(), buffer.data(), buffer.data() + got);
  }
}

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char k_digits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out.push_back(k_digits[b >> 4]);
    out.push_back(k_digits[b & 15]);
  }
  return out;
}

}  // namespace

Result<void> write_file_atomically(Platform& platform, const std::filesystem::path& target,
                                   const std::filesystem::path& shown, std::span<const std::uint8_t> bytes,
                                   const WriteOptions& options) {
  const std::filesystem::path folder = target.parent_path();
  if (target.filename().empty()) return open_error(shown, EISDIR);

  // The folder must exist as it was checked: no link may have appeared since.
  auto canonical_folder = platform.canonical_path(folder);
  if (!canonical_folder) {
    const int error = errno == 0 ? ENOENT : errno;
    return open_error(shown, error == ENOTDIR ? ENOTDIR : ENOENT);
  }
  if (*canonical_folder != folder) return fail("forbidden path: " + shown.string());

  struct stat existing {};
  const bool exists = ::lstat(target.c_str(), &existing) == 0;
  if (exists && options.create_new) return open_error(shown, EEXIST);
  if (!exists && !options.create && !options.create_new) return open_error(shown, ENOENT);
  if (exists && S_ISDIR(existing.st_mode)) return open_error(shown, EISDIR);

  std::vector<std::uint8_t> previous;
  if (exists && options.append) {
    auto content = read_existing(target, shown);
    if (!content) return std::move(content).take_error();
    previous = std::move(*content);
  }

  // A new file gets the default permissions (umask applies) or `mode`; a replaced file
  // keeps its own.
  ::mode_t mode = 0666;
  if (options.mode) mode = static_cast<::mode_t>(*options.mode & 07777);
  if (exists && S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;

  Fd fd;
  std::filesystem::path temporary_path;
  for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
    std::array<std::uint8_t, 6> random{};
    platform.random_bytes(random);
    std::string name = ".";
    name.append(target.filename().string().substr(0, 64)).append(".").append(hex(random)).append(".tallyvane-partial");
    temporary_path = folder / name;
    fd.adopt(::open(temporary_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!fd && errno != EEXIST) return open_error(shown, errno);
  }
  if (!fd) return open_error(shown, EEXIST);
  TemporaryFile temporary(temporary_path);
  if (exists && S_ISREG(existing.st_mode)) ::fchmod(fd.get(), mode);

  if (auto written = write_all(platform, fd.get(), previous, shown); !written) return written;
  if (auto written = write_all(platform, fd.get(), bytes, shown); !written) return written;
  if (platform.sync_file(fd.get()) != 0) return write_error(shown, errno);
  if (const int error = fd.reset(); error != 0) return write_error(shown, error);

  if (options.create_new) {
    // Never replaces a file that appeared meanwhile.
    if (::renameat2(AT_FDCWD, temporary.path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) return open_error(shown, EEXIST);
      if (errno != EINVAL && errno != ENOSYS) return write_error(shown, errno);
      // File systems without RENAME_NOREPLACE: a hard link fails just the same on EEXIST.
      if (::link(temporary.path().c_str(), target.c_str()) != 0)
        return errno == EEXIST ? open_error(shown, EEXIST) : write_error(shown, errno);
    }
  } else if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
    return write_error(shown, errno);
  }
  if (!options.create_new || ::access(temporary.path().c_str(), F_OK) != 0) temporary.release();

  // Make the new name durable; the content already is.
  const Fd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory) ::fsync(directory.get());
  return {};
}

}  // namespace tallyvane
