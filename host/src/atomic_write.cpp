#include "src/atomic_write.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <string>

#include "src/worker_pool.h"

namespace tallyvane {
namespace {

// How long an append waits for the lock of a file that another writer holds.
constexpr std::chrono::seconds k_lock_patience{5};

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
  void release() { name_.clear(); }

 private:
  const FileHandle& folder_;
  std::string name_;
};

Result<void> write_all(Platform& platform, const FileHandle& file, std::span<const std::uint8_t> bytes,
                       const std::filesystem::path& shown) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = platform.write_some(file.native(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return write_error(shown, errno);
    }
    if (wrote == 0) return write_error(shown, EIO);
    done += static_cast<std::size_t>(wrote);
  }
  return {};
}

// Where the file system can only rename by replacing (FAT, exFAT, some network shares):
// the name is claimed by creating it exclusively, then the finished temporary file is
// renamed over the claim. Only the claim's creator gets that far, so of concurrent
// exclusive writers exactly one wins, and the name never holds a part of the bytes (an
// empty file between the two steps at most). A claim that cannot be filled is removed.
int claim_then_rename(const FileHandle& folder, const std::string& temporary, const std::string& name) {
  auto claim = open_entry(folder, name, OpenFor::create_new, 0600);
  if (!claim) return claim.error();
  const auto claimed = handle_info(*claim);
  (void)claim->close();
  const int error = rename_entry(folder, temporary, name, true);
  if (error != 0) {
    // Unless another writer has replaced the claim meanwhile.
    const auto now = entry_info(folder, name);
    if (claimed && now && now->device == claimed->device && now->inode == claimed->inode)
      (void)remove_entry(folder, name);
  }
  return error;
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

// The whole file through a temporary file renamed into place. `existing`: the name holds
// a regular file now. Without `may_replace`, `name_taken` tells that the rename found
// the name taken meanwhile.
Result<void> replace_whole(Platform& platform, const FileHandle& folder, const std::string& name,
                           const std::filesystem::path& shown, std::span<const std::uint8_t> bytes,
                           const WriteOptions& options, bool existing, bool may_replace, bool& name_taken) {
  std::uint32_t mode = options.mode.value_or(0666) & 07777;
  if (existing) {
    // A rename needs only the folder's permission: the file itself must be writable by
    // this user, as for writing it in place. The replacement keeps its permissions.
    auto writable = open_entry(folder, name, OpenFor::write_existing);
    if (!writable) return open_error(shown, writable.error());
    auto info = handle_info(*writable);
    if (!info) return open_error(shown, info.error());
    if (info->kind != EntryKind::regular) return open_error(shown, EINVAL);
    mode = info->mode;
  }

  std::optional<FileHandle> file;
  std::string temporary_name;
  for (int attempt = 0; attempt < 16 && !file; ++attempt) {
    std::array<std::uint8_t, 6> random{};
    // A failing random source fails this write; it never ends the process.
    if (!platform.try_random_bytes(random)) return open_error(shown, EIO);
    std::string candidate = ".";
    candidate.append(name.substr(0, 64)).append(".").append(hex(random)).append(".tallyvane-partial");
    temporary_name = std::move(candidate);
    auto created = open_entry(folder, temporary_name, OpenFor::create_new, mode);
    if (created)
      file = std::move(*created);
    else if (created.error() != EEXIST)
      return open_error(shown, created.error());
  }
  if (!file) return open_error(shown, EEXIST);
  TemporaryEntry temporary(folder, temporary_name);
  if (existing) (void)set_mode(*file, mode);  // not narrowed by the umask

  if (auto written = write_all(platform, *file, bytes, shown); !written) return written;
  if (platform.sync_file(file->native()) != 0) return write_error(shown, errno);
  if (const int error = file->close(); error != 0) return write_error(shown, error);

  int error = rename_entry(folder, temporary.name(), name, may_replace);
  if (error == EOPNOTSUPP && !may_replace) error = claim_then_rename(folder, temporary.name(), name);
  if (error != 0) {
    name_taken = error == EEXIST && !may_replace;
    return name_taken ? open_error(shown, EEXIST) : write_error(shown, error);
  }
  temporary.release();
  (void)sync_folder(folder);  // the new name durable; the content already is
  return {};
}

// The bytes added to the end of the existing file in place, while no other writer of the
// file runs; cut back to the old length when they cannot all be written.
Result<void> append_in_place(Platform& platform, const FileHandle& folder, const std::string& name,
                             const std::filesystem::path& shown, std::span<const std::uint8_t> bytes) {
  auto file = open_entry(folder, name, OpenFor::append);
  if (!file) return open_error(shown, file.error());
  // Another program may hold the lock for good; the wait is bounded and ends when the
  // process stops.
  if (const int error = lock_exclusive(*file, k_lock_patience, WorkerPool::current_stop_token()); error != 0)
    return open_error(shown, error);
  auto info = handle_info(*file);
  if (!info) return open_error(shown, info.error());
  if (info->kind != EntryKind::regular) return open_error(shown, EINVAL);

  Result<void> written = write_all(platform, *file, bytes, shown);
  if (written && platform.sync_file(file->native()) != 0) written = write_error(shown, errno);
  if (!written) {
    (void)truncate_to(*file, info->size);
    (void)platform.sync_file(file->native());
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
                                std::span<const std::uint8_t> bytes, const WriteOptions& options) {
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

  if (options.append && exists) return append_in_place(platform, folder, target.name, shown, bytes);
  bool name_taken = false;
  if (options.append) {
    // A new file is created whole; if another writer created it meanwhile, append to it,
    // unless it had to be new.
    auto created = replace_whole(platform, folder, target.name, shown, bytes, options, false, false, name_taken);
    if (created || !name_taken || options.create_new) return created;
    return append_in_place(platform, folder, target.name, shown, bytes);
  }
  return replace_whole(platform, folder, target.name, shown, bytes, options, exists, !options.create_new,
                       name_taken);
}

}  // namespace tallyvane
