// Files beneath an anchor folder on Linux: `openat2` with RESOLVE_BENEATH where the
// kernel has it (5.6 and later), else a walk with O_NOFOLLOW; changes by *at calls on
// folder handles.

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/beneath.h"
#include "platform/linux/beneath_walk.h"

namespace tallyvane {

int FileHandle::close() {
  int error = 0;
  if (native_ >= 0 && ::close(native_) != 0) error = errno;
  native_ = -1;
  return error;
}

namespace linux_files {
namespace {

SysResult<FileHandle> opened(int fd) {
  if (fd < 0) return SysResult<FileHandle>::failure(errno);
  return FileHandle(fd);
}

bool is_link(int folder, const char* name) {
  struct stat info {};
  return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

EntryInfo info_of(const struct stat& st) {
  EntryInfo info;
  info.kind = S_ISREG(st.st_mode)   ? EntryKind::regular
              : S_ISDIR(st.st_mode) ? EntryKind::folder
              : S_ISLNK(st.st_mode) ? EntryKind::link
                                    : EntryKind::other;
  info.mode = st.st_mode & 07777;
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.device = st.st_dev;
  info.inode = st.st_ino;
  return info;
}

}  // namespace

SysResult<FileHandle> open_beneath_kernel(const FileHandle& anchor, const std::filesystem::path& relative, Want want) {
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>((want == Want::folder ? O_RDONLY | O_DIRECTORY : O_PATH) | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const char* path = relative.empty() ? "." : relative.c_str();
  // EAGAIN: a rename elsewhere on the system raced with a ".." step of the lookup; a
  // retry is safe, but a process renaming without pause must not hold the call forever.
  for (int attempt = 0;; ++attempt) {
    const long fd = ::syscall(SYS_openat2, anchor.native(), path, &how, sizeof how);
    if (fd >= 0) return FileHandle(static_cast<int>(fd));
    if (errno == EINTR || (errno == EAGAIN && attempt < 64)) continue;
    return SysResult<FileHandle>::failure(errno);
  }
}

SysResult<FileHandle> open_beneath_walk(const FileHandle& anchor, const std::filesystem::path& relative, Want want) {
  std::vector<std::string> parts;
  for (const auto& part : relative) {
    const std::string text = part.string();
    if (text.empty() || text == ".") continue;
    if (text == ".." || text == "/") return SysResult<FileHandle>::failure(EXDEV);
    parts.push_back(text);
  }
  const int last_flags = (want == Want::folder ? O_RDONLY | O_DIRECTORY : O_PATH) | O_CLOEXEC | O_NOFOLLOW;
  if (parts.empty()) return opened(::openat(anchor.native(), ".", last_flags));

  auto current = opened(::openat(anchor.native(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (std::size_t i = 0; current && i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const char* name = parts[i].c_str();
    auto next =
        opened(::openat(current->native(), name, last ? last_flags : O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!next) {
      // A link where a folder was expected: it is not followed.
      if ((next.error() == ENOTDIR || next.error() == ELOOP) && is_link(current->native(), name))
        return SysResult<FileHandle>::failure(EXDEV);
      return next;
    }
    if (last && want == Want::probe) {
      struct stat st {};
      if (::fstat(next->native(), &st) != 0) return SysResult<FileHandle>::failure(errno);
      if (S_ISLNK(st.st_mode)) return SysResult<FileHandle>::failure(EXDEV);
    }
    current = std::move(next);
  }
  return current;
}

namespace {
std::atomic<bool> g_kernel_lacks_openat2{false};
std::atomic<bool> g_walk_only{false};
}  // namespace

void resolve_by_walk_only(bool walk_only) { g_walk_only = walk_only; }

namespace {

SysResult<FileHandle> open_beneath(const FileHandle& anchor, const std::filesystem::path& relative, Want want) {
  if (!g_walk_only.load(std::memory_order_relaxed) && !g_kernel_lacks_openat2.load(std::memory_order_relaxed)) {
    auto found = open_beneath_kernel(anchor, relative, want);
    if (found || found.error() != ENOSYS) return found;
    g_kernel_lacks_openat2.store(true, std::memory_order_relaxed);
  }
  return open_beneath_walk(anchor, relative, want);
}

}  // namespace
}  // namespace linux_files

SysResult<FileHandle> open_anchor(const std::filesystem::path& folder) {
  return linux_files::opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

SysResult<FileHandle> open_folder_beneath(const FileHandle& anchor, const std::filesystem::path& relative) {
  return linux_files::open_beneath(anchor, relative, linux_files::Want::folder);
}

bool exists_beneath(const FileHandle& anchor, const std::filesystem::path& relative) {
  return linux_files::open_beneath(anchor, relative, linux_files::Want::probe).ok();
}

SysResult<EntryInfo> entry_info(const FileHandle& folder, const std::string& name) {
  struct stat st {};
  if (::fstatat(folder.native(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return SysResult<EntryInfo>::failure(errno);
  return linux_files::info_of(st);
}

SysResult<EntryInfo> handle_info(const FileHandle& file) {
  struct stat st {};
  if (::fstat(file.native(), &st) != 0) return SysResult<EntryInfo>::failure(errno);
  return linux_files::info_of(st);
}

SysResult<FileHandle> open_entry(const FileHandle& folder, const std::string& name, OpenFor how, std::uint32_t mode) {
  constexpr int k_common = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int flags = k_common;
  switch (how) {
    case OpenFor::write_existing: break;
    case OpenFor::append: flags |= O_APPEND; break;
    case OpenFor::append_new: flags |= O_APPEND | O_CREAT | O_EXCL; break;
    case OpenFor::create_new: flags |= O_CREAT | O_EXCL; break;
  }
  for (;;) {
    const int fd = ::openat(folder.native(), name.c_str(), flags, static_cast<::mode_t>(mode & 07777));
    if (fd >= 0) return FileHandle(fd);
    if (errno != EINTR) return SysResult<FileHandle>::failure(errno);
  }
}

int rename_entry(const FileHandle& folder, const std::string& from, const std::string& to, bool replace) {
  const int f = folder.native();
  if (replace) return ::renameat(f, from.c_str(), f, to.c_str()) == 0 ? 0 : errno;
  if (::renameat2(f, from.c_str(), f, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without RENAME_NOREPLACE: a hard link refuses an existing name just the same.
  if (::linkat(f, from.c_str(), f, to.c_str(), 0) != 0) return errno;
  ::unlinkat(f, from.c_str(), 0);
  return 0;
}

int remove_entry(const FileHandle& folder, const std::string& name) {
  return ::unlinkat(folder.native(), name.c_str(), 0) == 0 ? 0 : errno;
}

int lock_exclusive(const FileHandle& file, std::chrono::milliseconds patience, const std::stop_token& stop) {
  // A blocking flock could not be given up: polled, with pauses growing to 20 ms.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + patience;
  Clock::duration pause = std::chrono::milliseconds(1);
  for (;;) {
    if (::flock(file.native(), LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return errno;
    if (stop.stop_requested()) return ECANCELED;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return EWOULDBLOCK;
    std::this_thread::sleep_for(std::min(pause, deadline - now));
    pause = std::min<Clock::duration>(pause * 2, std::chrono::milliseconds(20));
  }
}

int truncate_to(const FileHandle& file, std::uint64_t size) {
  return ::ftruncate(file.native(), static_cast<::off_t>(size)) == 0 ? 0 : errno;
}

int set_mode(const FileHandle& file, std::uint32_t mode) {
  return ::fchmod(file.native(), static_cast<::mode_t>(mode & 07777)) == 0 ? 0 : errno;
}

int sync_folder(const FileHandle& folder) { return ::fsync(folder.native()) == 0 ? 0 : errno; }

}  // namespace tallyvane
