#include "src/locked_entry.h"

#include <cerrno>

#include "src/hidden_name.h"

namespace tallyvane {
namespace {

std::chrono::milliseconds left_until(LockedEntry::Clock::time_point deadline) {
  const auto now = LockedEntry::Clock::now();
  return now >= deadline ? std::chrono::milliseconds(0) : std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
}

// Whether `name` in `folder` refers to the file open as `file`.
bool still_named(const FileHandle& folder, const std::string& name, const FileHandle& file) {
  const auto named = entry_info(folder, name);
  const auto held = handle_info(file);
  return named && held && named->device == held->device && named->inode == held->inode;
}

// Whether the claim open as `file` is still empty under `name`: no writer appended to it
// or renamed over it.
bool unfilled(const FileHandle& folder, const std::string& name, const FileHandle& file) {
  const auto held = handle_info(file);
  return held && held->size == 0 && still_named(folder, name, file);
}

// Another round for a writer whose name changed under it; none once the time is up.
int may_try_again(LockedEntry::Clock::time_point deadline, const std::stop_token& stop) {
  if (stop.stop_requested()) return ECANCELED;
  return LockedEntry::Clock::now() >= deadline ? EWOULDBLOCK : 0;
}

// Whether the file system in `folder` refuses every lock: a fresh hidden file of this
// writer's own beside `name`, which no other writer can hold, cannot be locked either.
// False when that cannot be found out (no such file could be made).
bool refuses_every_lock(Platform& platform, const FileHandle& folder, const std::string& name) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const auto probe_name = hidden_name_beside(platform, name);
    if (!probe_name) return false;
    auto probe = open_entry(folder, *probe_name, OpenFor::create_new, 0600);
    if (!probe) {
      if (probe.error() == EEXIST) continue;
      return false;
    }
    const int error = platform.lock_file(*probe, std::chrono::milliseconds(0), {});
    (void)remove_entry(folder, *probe_name);
    return error != 0 && error != EWOULDBLOCK;
  }
  return false;
}

}  // namespace

SysResult<LockedEntry> LockedEntry::lock(Platform& platform, const FileHandle& folder, const std::string& name,
                                         OpenFor how, Clock::time_point deadline, const std::stop_token& stop) {
  for (;;) {
    auto file = open_entry(folder, name, how);
    if (!file) return SysResult<LockedEntry>::failure(file.error());
    if (const int error = platform.lock_file(*file, left_until(deadline), stop); error != 0)
      return SysResult<LockedEntry>::failure(error);
    if (still_named(folder, name, *file)) return LockedEntry(platform, folder, name, std::move(*file), false);
    // Renamed over or removed while this writer waited: the name holds another file now.
    if (const int error = may_try_again(deadline, stop); error != 0) return SysResult<LockedEntry>::failure(error);
  }
}

SysResult<LockedEntry> LockedEntry::claim(Platform& platform, const FileHandle& folder, const std::string& name,
                                          Clock::time_point deadline, const std::stop_token& stop) {
  auto file = open_entry(folder, name, OpenFor::create_new, 0600);
  if (!file) return SysResult<LockedEntry>::failure(file.error());
  // Between the creation and the lock another writer may have taken the lock of the new
  // file: it is ours only once it is still empty under the name with the lock held.
  if (const int error = platform.lock_file(*file, left_until(deadline), stop); error != 0) {
    // While another writer holds the claim's lock, it may append to the claim or rename
    // over it and answer ok at any moment: the claim goes only if its lock can be had at
    // once, and then only while still unfilled. Which error a lock conflict gets is the
    // file system's (EACCES from SMB shares, EIO or ENOLCK from some FUSE file systems), so
    // only where a lock of a file no other writer can hold fails too is it known that no
    // writer holds this one: the file system has no locks, and the claim goes while still
    // unfilled. EWOULDBLOCK after the patience and ECANCELED on the stop come from the wait.
    const bool from_the_wait = error == EWOULDBLOCK || error == ECANCELED;
    const bool no_locks = !from_the_wait && refuses_every_lock(platform, folder, name);
    if ((no_locks || platform.lock_file(*file, std::chrono::milliseconds(0), {}) == 0) && unfilled(folder, name, *file))
      (void)platform.remove_file(folder, name);
    return SysResult<LockedEntry>::failure(error);
  }
  if (!unfilled(folder, name, *file)) return SysResult<LockedEntry>::failure(EEXIST);
  return LockedEntry(platform, folder, name, std::move(*file), true);
}

SysResult<LockedEntry> LockedEntry::lock_or_claim(Platform& platform, const FileHandle& folder, const std::string& name,
                                                  Clock::time_point deadline, const std::stop_token& stop) {
  for (;;) {
    auto held = lock(platform, folder, name, OpenFor::write_existing, deadline, stop);
    if (held || held.error() != ENOENT) return held;
    auto claimed = claim(platform, folder, name, deadline, stop);
    if (claimed || claimed.error() != EEXIST) return claimed;
    // Another writer created or filled the name meanwhile: lock its file instead.
    if (const int error = may_try_again(deadline, stop); error != 0) return SysResult<LockedEntry>::failure(error);
  }
}

LockedEntry::LockedEntry(LockedEntry&& other) noexcept
    : platform_(other.platform_),
      folder_(other.folder_),
      name_(std::move(other.name_)),
      file_(std::move(other.file_)),
      claimed_(std::exchange(other.claimed_, false)) {}

LockedEntry::~LockedEntry() {
  // Still locked and still under the name: no other writer can have changed it.
  if (claimed_) (void)platform_->remove_file(*folder_, name_);
}

}  // namespace tallyvane
