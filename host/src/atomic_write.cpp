#include "src/atomic_write.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "src/hidden_name.h"
#include "src/locked_entry.h"

namespace tallyvane {
namespace {

using Clock = LockedEntry::Clock;

// How long a writer waits for the lock of a file that another writer holds.
constexpr std::chrono::seconds k_lock_patience{5};
// Bytes go out in pieces of at most this size, so that a stop is heard between them.
constexpr std::size_t k_write_piece = std::size_t{1} << 20;

// What one call writes to, what its error texts name, and when it is to give up.
struct Job {
  Platform& platform;
  const FileHandle& folder;
  const std::string& name;
  const std::filesystem::path& shown;
  const std::stop_token& stop;
};

Error open_error(const std::filesystem::path& shown, int error) {
  return fail("failed to open file at path: " + shown.string() + " with error: " + os_error_text(error));
}
Error write_error(const std::filesystem::path& shown, int error) {
  return fail("failed to write bytes to file at path: " + shown.string() + " with error: " + os_error_text(error));
}

// Removes the temporary file from its folder unless it has been renamed into place.
class TemporaryEntry {
 public:
  TemporaryEntry(const FileHandle& folder, std::string name) : folder_(folder), name_(std::move(name)) {}
  TemporaryEntry(const TemporaryEntry&) = delete;
  TemporaryEntry& operator=(const TemporaryEntry&) = delete;
  ~TemporaryEntry() {
    if (!name_.empty()) (void)remove_entry(folder_, name_);
  }
  const std::string& name() const { return name_; }
  void moved_to(std::string name) { name_ = std::move(name); }
  void release() { name_.clear(); }

 private:
  const FileHandle& folder_;
  std::string name_;
};

// All bytes, in pieces; a stop before the last piece fails the write (the caller undoes it).
Result<void> write_all(const Job& job, const FileHandle& file, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (job.stop.stop_requested()) return write_error(job.shown, ECANCELED);
    const std::size_t piece = std::min(bytes.size() - done, k_write_piece);
    const ssize_t wrote = job.platform.write_some(file.native(), bytes.data() + done, piece);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return write_error(job.shown, errno);
    }
    if (wrote == 0) return write_error(job.shown, EIO);
    done += static_cast<std::size_t>(wrote);
  }
  return {};
}

// Whether the folder's file system renames only by replacing (neither RENAME_NOREPLACE nor
// hard links: some network shares and FUSE file systems), found out by moving the finished
// temporary file to another fresh name without replacing. There an exclusive writer claims
// the name with an empty file first, so a replacing write has to take its turn as well.
SysResult<bool> renames_only_by_replacing(const Job& job, TemporaryEntry& temporary) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto fresh = hidden_name_beside(job.platform, job.name);
    if (!fresh) return SysResult<bool>::failure(EIO);
    const int error = rename_entry(job.folder, temporary.name(), *fresh, false);
    if (error == 0) {
      temporary.moved_to(std::move(*fresh));
      return false;
    }
    if (error == EOPNOTSUPP) return true;
    if (error != EEXIST) return SysResult<bool>::failure(error);
  }
  return SysResult<bool>::failure(EEXIST);
}

// Puts the finished temporary file under the name. With `may_replace` it replaces what is
// there; without, `name_taken` tells that some entry had the name. Where the file system
// renames only by replacing, every such rename happens with the lock of the file under the
// name held (a claim of an exclusive writer, kept locked until the rename is done): of
// concurrent exclusive writers exactly one wins, no replacing write renames over a claim
// that is then replaced in turn, and the name never holds a part of the bytes.
Result<void> rename_into_place(const Job& job, TemporaryEntry& temporary, bool may_replace, bool& name_taken) {
  const auto deadline = [] { return Clock::now() + k_lock_patience; };
  int error = 0;
  if (may_replace) {
    auto plain = renames_only_by_replacing(job, temporary);
    if (!plain) return write_error(job.shown, plain.error());
    if (*plain) {
      auto held = LockedEntry::lock_or_claim(job.platform, job.folder, job.name, deadline(), job.stop);
      if (!held) return open_error(job.shown, held.error());
      const auto info = handle_info(held->file());
      if (!info) return open_error(job.shown, info.error());
      if (info->kind != EntryKind::regular) return open_error(job.shown, EINVAL);
      error = rename_entry(job.folder, temporary.name(), job.name, true);
      if (error == 0) held->filled();
    } else {
      error = rename_entry(job.folder, temporary.name(), job.name, true);
    }
  } else {
    error = rename_entry(job.folder, temporary.name(), job.name, false);
    if (error == EOPNOTSUPP) {
      auto claim = LockedEntry::claim(job.platform, job.folder, job.name, deadline(), job.stop);
      if (!claim) {
        name_taken = claim.error() == EEXIST;
        return open_error(job.shown, claim.error());
      }
      error = rename_entry(job.folder, temporary.name(), job.name, true);
      if (error == 0) claim->filled();
    }
  }
  if (error != 0) {
    name_taken = error == EEXIST && !may_replace;
    return name_taken ? open_error(job.shown, EEXIST) : write_error(job.shown, error);
  }
  temporary.release();
  return {};
}

// The whole file through a temporary file renamed into place. `existing`: the name holds
// a regular file now. Without `may_replace`, `name_taken` tells that the rename found
// the name taken meanwhile.
Result<void> replace_whole(const Job& job, std::span<const std::uint8_t> bytes, const WriteOptions& options,
                           bool existing, bool may_replace, bool& name_taken) {
  std::uint32_t mode = options.mode.value_or(0666) & 07777;
  if (existing) {
    // A rename needs only the folder's permission: the file itself must be writable by
    // this user, as for writing it in place. The replacement keeps its permissions.
    auto writable = open_entry(job.folder, job.name, OpenFor::write_existing);
    if (!writable) return open_error(job.shown, writable.error());
    auto info = handle_info(*writable);
    if (!info) return open_error(job.shown, info.error());
    if (info->kind != EntryKind::regular) return open_error(job.shown, EINVAL);
    mode = info->mode;
  }

  std::optional<FileHandle> file;
  std::string created_name;
  for (int attempt = 0; attempt < 16 && !file; ++attempt) {
    auto candidate = hidden_name_beside(job.platform, job.name);
    if (!candidate) return open_error(job.shown, EIO);
    created_name = std::move(*candidate);
    auto created = open_entry(job.folder, created_name, OpenFor::create_new, mode);
    if (created)
      file = std::move(*created);
    else if (created.error() != EEXIST)
      return open_error(job.shown, created.error());
  }
  if (!file) return open_error(job.shown, EEXIST);
  TemporaryEntry temporary(job.folder, created_name);
  if (existing) (void)set_mode(*file, mode);  // not narrowed by the umask

  if (auto written = write_all(job, *file, bytes); !written) return written;
  if (job.platform.sync_file(file->native()) != 0) return write_error(job.shown, errno);
  if (const int error = file->close(); error != 0) return write_error(job.shown, error);

  if (auto placed = rename_into_place(job, temporary, may_replace, name_taken); !placed) return placed;
  (void)sync_folder(job.folder);  // the new name durable; the content already is
  return {};
}

// The bytes added to the end of the existing file in place, while no other writer of the
// file runs; cut back to the old length when they cannot all be written (or the host
// stops before they are).
Result<void> append_in_place(const Job& job, std::span<const std::uint8_t> bytes) {
  // Another program may hold the lock for good; the wait is bounded and ends when the
  // host stops.
  auto held =
      LockedEntry::lock(job.platform, job.folder, job.name, OpenFor::append, Clock::now() + k_lock_patience, job.stop);
  if (!held) return open_error(job.shown, held.error());
  const FileHandle& file = held->file();
  auto info = handle_info(file);
  if (!info) return open_error(job.shown, info.error());
  if (info->kind != EntryKind::regular) return open_error(job.shown, EINVAL);

  Result<void> written = write_all(job, file, bytes);
  if (written && job.platform.sync_file(file.native()) != 0) written = write_error(job.shown, errno);
  if (!written) {
    (void)truncate_to(file, info->size);
    (void)job.platform.sync_file(file.native());
  }
  return written;
}

}  // namespace

Result<WriteTarget> locate_write_target(const ResolvedPath& resolved, const WriteOptions& options) {
  WriteTarget target{SysResult<FileHandle>::failure(ENOENT), resolved.relative.filename().string()};
  target.folder = open_folder_beneath(resolved.downloads, resolved.relative.parent_path());
  if (!target.folder && target.folder.error() == EXDEV) return forbidden_path(resolved);
  // A link in the file's place is never written through; one that leads out of Downloads
  // is refused as every other way out is. For a new file it is just a taken name, which
  // the page answers by trying the next one.
  if (target.folder && !target.name.empty() && !options.create_new) {
    const auto entry = entry_info(*target.folder, target.name);
    if (entry && entry->kind == EntryKind::link && reach_beneath(resolved.downloads, resolved.relative) == EXDEV)
      return forbidden_path(resolved);
  }
  return target;
}

Result<void> write_file_beneath(Platform& platform, const WriteTarget& target, const std::filesystem::path& shown,
                                std::span<const std::uint8_t> bytes, const WriteOptions& options,
                                const std::stop_token& stop) {
  // Not begun when the host stops: nothing is touched.
  if (stop.stop_requested()) return open_error(shown, ECANCELED);
  // "in.txt/" names a folder that is a file: ENOTDIR from the folder, as the system says.
  if (!target.folder) return open_error(shown, target.folder.error());
  if (target.name.empty()) return open_error(shown, EISDIR);
  const FileHandle& folder = *target.folder;

  auto entry = entry_info(folder, target.name);
  if (!entry && entry.error() != ENOENT) return open_error(shown, entry.error());
  const bool exists = entry.ok();
  // Any entry holds the name, a dangling link included.
  if (exists && options.create_new) return open_error(shown, EEXIST);
  if (!exists && !options.create && !options.create_new) return open_error(shown, ENOENT);
  if (exists) {
    switch (entry->kind) {
      case EntryKind::regular: break;
      case EntryKind::folder: return open_error(shown, EISDIR);
      case EntryKind::link: return open_error(shown, ELOOP);    // never written through
      case EntryKind::other: return open_error(shown, EINVAL);  // a FIFO would block the worker
    }
  }

  const Job job{platform, folder, target.name, shown, stop};
  if (options.append && exists) return append_in_place(job, bytes);
  bool name_taken = false;
  if (options.append) {
    // A new file is created whole; if another writer created it meanwhile, append to it,
    // unless it had to be new.
    auto created = replace_whole(job, bytes, options, false, false, name_taken);
    if (created || !name_taken || options.create_new) return created;
    return append_in_place(job, bytes);
  }
  return replace_whole(job, bytes, options, exists, !options.create_new, name_taken);
}

}  // namespace tallyvane
