#pragma once
// Reaching files beneath one open folder (the Downloads folder). Every path is resolved
// relative to a handle of that folder, and every change to a file (create, rename,
// remove) is made relative to a handle of its own folder, never by path: neither a link
// nor a folder swapped for a link can lead an operation out of the anchor. Links whose
// target stays beneath the anchor are followed on the way (an absolute target counts as
// leaving); a link as the last component is never written through.
//
// Errors are system error numbers (errno values; `os_error_text` turns them into the
// page's texts). EXDEV means "the path would leave the anchor". Any thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>

namespace tallyvane {

/// An owned handle of an open file or folder (a file descriptor on POSIX).
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int native) : native_(native) {}
  FileHandle(FileHandle&& other) noexcept : native_(std::exchange(other.native_, -1)) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      close();
      native_ = std::exchange(other.native_, -1);
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }

  int native() const { return native_; }
  explicit operator bool() const { return native_ >= 0; }
  /// Closes now; 0 or the close's own error number.
  int close();

 private:
  int native_ = -1;
};

/// A value, or a system error number.
template <class T>
class [[nodiscard]] SysResult {
 public:
  SysResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  static SysResult failure(int error) { return SysResult(error, 0); }

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  /// The error number of a failure.
  int error() const { return std::get<1>(state_); }

 private:
  SysResult(int error, int) : state_(std::in_place_index<1>, error) {}
  std::variant<T, int> state_;
};

/// Opens `folder` itself as the anchor of later operations (links in its own path are
/// followed: that is the folder the user named).
SysResult<FileHandle> open_anchor(const std::filesystem::path& folder);

/// Opens the folder `relative` beneath `anchor` (empty: the anchor itself). `relative`
/// is lexically normal and holds no ".." component. A step that would leave the anchor
/// fails with EXDEV; a missing folder with ENOENT, a file on the way with ENOTDIR.
SysResult<FileHandle> open_folder_beneath(const FileHandle& anchor, const std::filesystem::path& relative);

/// 0 when `relative` names an entry beneath `anchor` once links are followed (never out
/// of it), else the error number: EXDEV when a link on the way leads out of the anchor
/// (or is absolute), ENOTDIR when a file is used as a folder ("name/" asks for a folder).
int reach_beneath(const FileHandle& anchor, const std::filesystem::path& relative);
/// Whether `reach_beneath` finds the entry. False for every failure.
bool exists_beneath(const FileHandle& anchor, const std::filesystem::path& relative);

enum class EntryKind { regular, folder, link, other };

struct EntryInfo {
  EntryKind kind = EntryKind::other;
  std::uint32_t mode = 0;  ///< permission bits
  std::uint64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

/// The entry `name` directly inside `folder`, a link not followed; ENOENT when no entry
/// of that name exists (a dangling link is an entry).
SysResult<EntryInfo> entry_info(const FileHandle& folder, const std::string& name);
/// What an open handle refers to.
SysResult<EntryInfo> handle_info(const FileHandle& file);

enum class OpenFor {
  write_existing,  ///< an existing file, for writing; nothing is changed by the open
  append,          ///< an existing file, every write going to its end
  append_new,      ///< like `append`, but the file must not exist yet (created with `mode`)
  create_new,      ///< a new file (created with `mode`, umask applies); EEXIST for any entry
};

/// Opens the entry `name` directly inside `folder`. Never through a link (ELOOP) and
/// never blocking on a FIFO.
SysResult<FileHandle> open_entry(const FileHandle& folder, const std::string& name, OpenFor how,
                                 std::uint32_t mode = 0666);

/// Renames `from` to `to`, both directly inside `folder`. Without `replace` an existing
/// entry `to` is never replaced (EEXIST); EOPNOTSUPP where the file system can rename
/// only by replacing (neither RENAME_NOREPLACE nor hard links: some network shares and
/// FUSE file systems). 0 or an error number.
int rename_entry(const FileHandle& folder, const std::string& from, const std::string& to, bool replace);
/// Removes the (non-folder) entry `name` directly inside `folder`. 0 or an error number.
int remove_entry(const FileHandle& folder, const std::string& name);

/// Takes the exclusive lock of an open file, held until the handle is closed; it
/// serialises writers of the same file across threads and processes. While another
/// holder keeps it, waits at most `patience` (then EWOULDBLOCK) and ends the wait as soon
/// as `stop` is requested (ECANCELED). 0 or an error number.
int lock_exclusive(const FileHandle& file, std::chrono::milliseconds patience, const std::stop_token& stop = {});
/// Cuts an open file to `size` bytes. 0 or an error number.
int truncate_to(const FileHandle& file, std::uint64_t size);
/// Sets the permission bits of an open file. 0 or an error number.
int set_mode(const FileHandle& file, std::uint32_t mode);
/// Makes the entries of an open folder durable. 0 or an error number.
int sync_folder(const FileHandle& folder);

}  // namespace tallyvane
