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

// What is left to resolve: components in order.
using Pending = std::deque<std::string>;

// Puts the components of `text` (a relative path or a link's target) before `pending`.
// True when `text` ends in "/", which asks for a folder (links followed).
bool put_first(std::string_view text, Pending& pending) {
  Pending parts;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  pending.insert(pending.begin(), parts.begin(), parts.end());
  return !text.empty() && text.back() == '/';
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

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

SysResult<Identity> identity_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return SysResult<Identity>::failure(errno);
  return Identity{st.st_dev, st.st_ino};
}

// The folders a walk went into from the anchor down, by name and identity, with a handle
// of the last one only: a path thousands of folders deep needs two handles, not one per
// level. ".." opens the folder above the current one and checks that it is the folder
// remembered; only when a rename moved a folder meanwhile is the way walked down again
// from the anchor by name. So a step back costs one lookup, not a walk from the anchor.
class Trail {
 public:
  explicit Trail(const FileHandle& anchor) : anchor_(anchor) {}

  int current() const { return folder_ ? folder_.native() : anchor_.native(); }

  // Moves into `folder`, just opened as `name` of the current folder; 0 or an error number.
  int enter(std::string name, FileHandle folder) {
    const auto identity = identity_of(folder.native());
    if (!identity) return identity.error();
    levels_.push_back({std::move(name), *identity});
    folder_ = std::move(folder);
    return 0;
  }

  // Makes `folder`, an open handle of the current folder, the one later steps start from.
  void stay_in(FileHandle folder) { folder_ = std::move(folder); }

  // The folder above the current one, opened with `flags`, and the trail moved back to it
  // (the handle returned is still to be given to `stay_in`). Looking up ".." needs leave
  // to search the current folder, as the kernel asks; above the anchor it is EXDEV.
  SysResult<FileHandle> up(int flags) {
    if (levels_.empty()) {
      auto searchable = opened(::openat(anchor_.native(), ".", k_folder_step));
      return SysResult<FileHandle>::failure(searchable ? EXDEV : searchable.error());
    }
    auto above = opened(::openat(current(), "..", flags));
    if (!above) return above;
    levels_.pop_back();
    folder_.close();
    const auto expected = levels_.empty() ? anchor_identity() : SysResult<Identity>(levels_.back().identity);
    if (!expected) return SysResult<FileHandle>::failure(expected.error());
    const auto reached = identity_of(above->native());
    if (!reached) return SysResult<FileHandle>::failure(reached.error());
    if (*reached == *expected) return above;
    return walk_down(flags);
  }

 private:
  struct Level {
    std::string name;
    Identity identity;
  };

  SysResult<Identity> anchor_identity() {
    if (!anchor_identity_) {
      const auto identity = identity_of(anchor_.native());
      if (!identity) return identity;
      anchor_identity_ = *identity;
    }
    return *anchor_identity_;
  }

  // The folder of the trail's names beneath the anchor, the last step opened with `flags`,
  // each a folder reached without following a link; the identities taken anew.
  SysResult<FileHandle> walk_down(int flags) {
    flags |= O_DIRECTORY | O_NOFOLLOW;
    if (levels_.empty()) return opened(::openat(anchor_.native(), ".", flags));
    FileHandle folder;
    for (std::size_t i = 0; i < levels_.size(); ++i) {
      const int step = i + 1 == levels_.size() ? flags : k_folder_step;
      auto next = opened(::openat(folder ? folder.native() : anchor_.native(), levels_[i].name.c_str(), step));
      if (!next) return next;
      const auto identity = identity_of(next->native());
      if (!identity) return SysResult<FileHandle>::failure(identity.error());
      levels_[i].identity = *identity;
      folder = std::move(*next);
    }
    return folder;
  }

  const FileHandle& anchor_;
  std::optional<Identity> anchor_identity_;
  std::vector<Level> levels_;
  FileHandle folder_;  // the last level's folder; empty for the anchor
};

}  // namespace

// Resolves as openat2 with RESOLVE_BENEATH does, one component at a time, each opened with
// O_NOFOLLOW relative to a handle of its folder, so that every name is looked up with the
// permissions the kernel asks for it: a link met on the way is read and its target
// resolved from the link's folder; "." and ".." are looked up in the current folder too
// (leave to search it), ".." never above the anchor (EXDEV), nor an absolute target
// (EXDEV). A trailing "/" only asks that the last entry be a folder.
SysResult<FileHandle> open_beneath_walk(const FileHandle& anchor, const std::filesystem::path& relative, Want want) {
  if (relative.native().size() >= PATH_MAX) return SysResult<FileHandle>::failure(ENAMETOOLONG);
  if (relative.is_absolute()) return SysResult<FileHandle>::failure(EXDEV);
  Pending pending;
  // Once asked for, a folder stays asked for through the links that end the path.
  bool folder_only = put_first(relative.native(), pending) || want == Want::folder;

  const int last_open = (want == Want::folder ? O_RDONLY : O_PATH) | O_CLOEXEC;
  Trail trail(anchor);
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    const bool last = pending.empty();
    const int flags = last ? last_open | (folder_only ? O_DIRECTORY : 0) : k_folder_step;
    if (part == "." || part == "..") {
      auto here = part == "." ? opened(::openat(trail.current(), ".", flags)) : trail.up(flags);
      if (!here || last) return here;
      if (part == "..") trail.stay_in(std::move(*here));
      continue;
    }
    auto next = opened(::openat(trail.current(), part.c_str(), flags | O_NOFOLLOW));
    std::optional<FileHandle> link;
    if (next && last && !folder_only) {
      // O_PATH with O_NOFOLLOW opens a link itself.
      struct stat st {};
      if (::fstat(next->native(), &st) != 0) return SysResult<FileHandle>::failure(errno);
      if (!S_ISLNK(st.st_mode)) return next;
      link = std::move(*next);
    } else if (next) {
      if (last) return next;
      if (const int error = trail.enter(std::move(part), std::move(*next)); error != 0)
        return SysResult<FileHandle>::failure(error);
      continue;
    } else if (next.error() == ENOTDIR || next.error() == ELOOP) {
      // Perhaps a link where a folder was asked for.
      auto entry = opened(::openat(trail.current(), part.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW));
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
    if (put_first(*target, pending) && last) folder_only = true;
  }
  // The empty path: the anchor itself.
  return opened(::openat(anchor.native(), ".", last_open | (folder_only ? O_DIRECTORY : 0)));
}

namespace {

// The one choice of resolver for this process, made by the first probe that can tell.
std::atomic<Resolver> g_resolver{Resolver::undecided};

// Whether this process may use openat2. An absolute path beneath the anchor is refused
// with EXDEV before any permission check, so that answer shows the call works whatever
// the anchor's mode. ENOSYS (a kernel before 5.6) or any other answer (a sandbox's
// seccomp filter: EPERM, EACCES...; an opened root would show RESOLVE_BENEATH ignored)
// shows the call itself refused. A lack of resources decides nothing: that call walks,
// and the next one probes again.
Resolver resolver_for(const FileHandle& anchor) {
  Resolver chosen = g_resolver.load(std::memory_order_relaxed);
  if (chosen != Resolver::undecided) return chosen;
  const auto probe = open_beneath_kernel(anchor, "/", Want::probe);
  const int error = probe ? 0 : probe.error();
  if (error == EMFILE || error == ENFILE || error == ENOMEM || error == EINTR || error == EAGAIN)
    return Resolver::walk;
  Resolver expected = Resolver::undecided;
  g_resolver.compare_exchange_strong(expected, error == EXDEV ? Resolver::kernel : Resolver::walk,
                                     std::memory_order_relaxed);
  return g_resolver.load(std::memory_order_relaxed);
}

}  // namespace

void resolve_by_walk_only(bool walk_only) { g_resolver = walk_only ? Resolver::walk : Resolver::undecided; }

Resolver chosen_resolver() { return g_resolver.load(); }

namespace {

SysResult<FileHandle> open_beneath(const FileHandle& anchor, const std::filesystem::path& relative, Want want) {
  if (resolver_for(anchor) == Resolver::walk) return open_beneath_walk(anchor, relative, want);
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
