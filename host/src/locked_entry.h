#pragma once
// Writers of one name take turns through the exclusive lock of the file under the name.
// A writer locks the file the name refers to and, once it holds the lock, checks that the
// name still refers to that file (a rename over the name leaves the old file locked but
// unnamed); only then does it append to the file, rename over it, or remove it. Where the
// file system cannot rename without replacing, an exclusive writer claims the name with an
// empty file that it keeps locked until its finished file is renamed over the claim, so
// that no other writer fills or replaces the claim unseen; a claim is removed only with
// its lock held. The lock and the removal go through the platform. Any thread.

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>

#include "platform/beneath.h"
#include "platform/platform.h"

namespace tallyvane {

class LockedEntry {
 public:
  using Clock = std::chrono::steady_clock;

  /// Opens the file under `name` in `folder` (`how`: `write_existing` or `append`), locks
  /// it and checks that the name still refers to it, opening anew while it does not.
  /// Errors: those of the open (ENOENT when no entry has the name), EWOULDBLOCK when the
  /// lock is not had by `deadline`, ECANCELED once `stop` is requested while waiting.
  static SysResult<LockedEntry> lock(Platform& platform, const FileHandle& folder, const std::string& name, OpenFor how,
                                     Clock::time_point deadline, const std::stop_token& stop);

  /// Creates `name` as an empty file (EEXIST when any entry has the name) and locks it.
  /// EEXIST as well when another writer appended to it or renamed over it before the lock
  /// was had: the name then holds that writer's file. The claim is removed when this
  /// value goes without `filled` having been called. When the lock is not had because
  /// another writer holds it (EWOULDBLOCK, ECANCELED), the claim is removed only if its
  /// lock is free by then and it is still empty under the name; else it stays, an empty
  /// file, since the writer that holds its lock may fill it or rename over it at any moment.
  /// The same holds for any other error of the lock (a file system may answer a conflict
  /// with EACCES, EIO or ENOLCK), unless a lock of a fresh file of this writer's own fails
  /// as well: the file system then refuses every lock, and the claim goes while still empty.
  static SysResult<LockedEntry> claim(Platform& platform, const FileHandle& folder, const std::string& name,
                                      Clock::time_point deadline, const std::stop_token& stop);

  /// `lock` of the file under `name` for writing, or, while no entry has the name, `claim`.
  static SysResult<LockedEntry> lock_or_claim(Platform& platform, const FileHandle& folder, const std::string& name,
                                              Clock::time_point deadline, const std::stop_token& stop);

  LockedEntry(LockedEntry&& other) noexcept;
  LockedEntry& operator=(LockedEntry&&) = delete;
  LockedEntry(const LockedEntry&) = delete;
  LockedEntry& operator=(const LockedEntry&) = delete;
  /// Removes an unfilled claim, then lets the lock go.
  ~LockedEntry();

  const FileHandle& file() const { return file_; }
  /// The claim now holds its final file (renamed over it): it stays.
  void filled() { claimed_ = false; }

 private:
  LockedEntry(Platform& platform, const FileHandle& folder, std::string name, FileHandle file, bool claimed)
      : platform_(&platform), folder_(&folder), name_(std::move(name)), file_(std::move(file)), claimed_(claimed) {}

  Platform* platform_;
  const FileHandle* folder_;
  std::string name_;
  FileHandle file_;
  bool claimed_;
};

}  // namespace tallyvane
