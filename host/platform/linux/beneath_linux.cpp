// Files beneath an anchor folder on Linux: `openat2` with RESOLVE_BENEATH where the
// kernel has it (5.6 and later) and no sandbox refuses it, else a walk with O_NOFOLLOW
// that resolves the same way; changes by *at calls on folder handles.

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <optional>
#include <string_view>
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

// The kernel's own limit of links followed in one lookup.
constexpr int k_max_links = 40;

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

namespace {

// What is left to resolve: components in order, "." standing for a trailing separator.
using Pending = std::deque<std::string>;

// Puts the components of `text` (a relative path or a link's target) before `pending`.
void put_first(std::string_view text, Pending& pending) {
  Pending parts;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  // "name/" asks for a folder, links followed, just as "name/." does.
  if (!text.empty() && text.back() == '/') parts.emplace_back(".");
  pending.insert(pending.begin(), parts.begin(), parts.end());
}

// The target of the link open as `link` (an O_PATH handle of the link itself).
SysResult<std::string> link_target(const FileHandle& link) {
  std::string target(PATH_MAX, '\0');
  const ssize_t size = ::readlinkat(link.native(), "", target.data(), target.size());
  if (size < 0) return SysResult<std::string>::failure(errno);
  if (static_cast<std::size_t>(size) >= target.size()) return SysResult<std::string>::failure(ENAMETOOLONG);
  target.resize(static_cast<std::size_t>(size));
  return target;
}

constexpr int k_folder_step = O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;

// The folder `names` beneath `anchor`, each step without following a link; an empty
// handle for the anchor itself.
SysResult<FileHandle> walk_down(const FileHandle& anchor, const std::vector<std::string>& names) {
  FileHandle folder;
  for (const std::string& name : names) {
    auto next = opened(::openat(folder ? folder.native() : anchor.native(), name.c_str(), k_folder_step));
    if (!next) return next;
    folder = std::move(*next);
  }
  return folder;
}

}  // namespace

// Resolves as openat2 with RESOLVE_BENEATH does, one component at a time, each opened with
// O_NOFOLLOW relative to a handle of its folder: a link met on the way is read and its
// target resolved from the link's folder; ".." goes back to the folder the walk came
// from (walking down to it again from the anchor, so that only two handles are open at a
// time) and never above the anchor (EXDEV), nor does an absolute target (EXDEV).
SysResult<FileHandle> open_beneath_walk(const FileHandle& anchor, const std::filesystem::path& relative, Want want) {
  if (relative.native().size() >= PATH_MAX) return SysResult<FileHandle>::failure(ENAMETOOLONG);
  if (relative.is_absolute()) return SysResult<FileHandle>::failure(EXDEV);
  Pending pending;
  put_first(relative.native(), pending);

  const int last_flags = (want == Want::folder ? O_RDONLY | O_DIRECTORY : O_PATH) | O_CLOEXEC;
  std::vector<std::string> names;  // the folders walked into, from the anchor down
  FileHandle folder;               // the last of them; empty for the anchor
  const auto current = [&] { return folder ? folder.native() : anchor.native(); };
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (names.empty()) return SysResult<FileHandle>::failure(EXDEV);
      names.pop_back();
      auto back = walk_down(anchor, names);
      if (!back) return back;
      folder = std::move(*back);
      continue;
    }
    const bool last = pending.empty();
    auto next = opened(::openat(current(), part.c_str(), last ? last_flags | O_NOFOLLOW : k_folder_step));
    std::optional<FileHandle> link;
    if (next && last && want == Want::probe) {
      struct stat st {};
      if (::fstat(next->native(), &st) != 0) return SysResult<FileHandle>::failure(errno);
      if (!S_ISLNK(st.st_mode)) return next;
      link = std::move(*next);
    } else if (next) {
      if (last) return next;
      folder = std::move(*next);
      names.push_back(std::move(part));
      continue;
    } else if (next.error() == ENOTDIR || next.error() == ELOOP) {
      // Perhaps a link where a folder (or, for a folder handle, the last entry) was asked for.
      auto entry = opened(::openat(current(), part.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW));
      struct stat st {};
      if (!entry || ::fstat(entry->native(), &st) != 0 || !S_ISLNK(st.st_mode)) return next;
      link = std::move(*entry);
    } else {
      return next;
    }

    if (++links > k_max_links) return SysResult<FileHandle>::failure(ELOOP);
    auto target = link_target(*link);
    if (!target) return SysResult<FileHandle>::failure(target.error());
    if (target->empty()) return SysResult<FileHandle>::failure(ENOENT);
    if (target->front() == '/') return SysResult<FileHandle>::failure(EXDEV);
    put_first(*target, pending);
  }
  // The path ended in a folder already walked into (or is the anchor itself).
  return opened(::openat(current(), ".", last_flags));
}

namespace {

enum class Resolver { undecided, kernel, walk };
std::atomic<Resolver> g_resolver{Resolver::undecided};
std::atomic<bool> g_walk_only{false};

// Whether this process may use openat2, decided by opening the anchor beneath itself,
// which cannot fail for a path: a kernel before 5.6 answers ENOSYS, and a sandbox's
// seccomp filter refuses the call with an error of its choice (commonly EPERM or EACCES).
// Once decided, every call takes the same resolver, so a permission error of a path
// stays that path's error. A lack of resources decides nothing; that call walks.
Resolver resolver_for(const FileHandle& anchor) {
  Resolver chosen = g_resolver.load(std::memory_order_relaxed);
  if (chosen != Resolver::undecided) return chosen;
  const auto probe = open_beneath_kernel(anchor, {}, Want::probe);
  if (!probe && (probe.error() == EMFILE || probe.error() == ENFILE || probe.error() == ENOMEM)) return Resolver::walk;
  chosen = probe ? Resolver::kernel : Resolver::walk;
  g_resolver.store(chosen, std::memory_order_relaxed);
  return chosen;
}

}  // namespace

void resolve_by_walk_only(bool walk_only) {
  g_walk_only = walk_only;
  g_resolver = Resolver::undecided;
}

namespace {

SysResult<FileHandle> open_beneath(const FileHandle& anchor, const std::filesystem::path& relative, Want want) {
  if (g_walk_only.load(std::memory_order_relaxed) || resolver_for(anchor) == Resolver::walk)
    return open_beneath_walk(anchor, relative, want);
  return open_beneath_kernel(anchor, relative, want);
}

}  // namespace
}  // namespace linux_files

SysResult<FileHandle> open_anchor(const std::filesystem::path& folder) {
  return linux_files::opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

SysResult<FileHandle> open_folder_beneath(const FileHandle& anchor, const std::filesystem::path& relative) {
  return linux_files::open_beneath(anchor, relative, linux_files::Want::folder);
}

int reach_beneath(const FileHandle& anchor, const std::filesystem::path& relative) {
  const auto found = linux_files::open_beneath(anchor, relative, linux_files::Want::probe);
  return found ? 0 : found.error();
}

bool exists_beneath(const FileHandle& anchor, const std::filesystem::path& relative) {
  return reach_beneath(anchor, relative) == 0;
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
  if (::linkat(f, from.c_str(), f, to.c_str(), 0) != 0) {
    // EPERM: no hard links on this file system (some network shares and FUSE file systems).
    return errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS ? EOPNOTSUPP : errno;
  }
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
