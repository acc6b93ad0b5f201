#pragma once
// The two ways the Linux backend resolves a path beneath an anchor, exposed so that
// tests can run both on the same cases: the kernel's `openat2` with RESOLVE_BENEATH and
// the component-by-component walk used where `openat2` is missing (before Linux 5.6).
// The walk refuses every link it meets (EXDEV), even one that would stay inside.

#include <filesystem>

#include "platform/beneath.h"

namespace tallyvane::linux_files {

enum class Want {
  folder,  ///< a readable folder handle (usable for *at calls and fsync)
  probe,   ///< any entry, only to learn that it is there
};

/// `openat2` beneath `anchor`; ENOSYS where the kernel lacks it.
SysResult<FileHandle> open_beneath_kernel(const FileHandle& anchor, const std::filesystem::path& relative, Want want);
/// The walk: each component opened with O_NOFOLLOW relative to the one before.
SysResult<FileHandle> open_beneath_walk(const FileHandle& anchor, const std::filesystem::path& relative, Want want);

/// Makes every later resolution take the walk, as on a kernel without `openat2` (or the
/// kernel's way again, where it has it). For tests of the whole host on the walk.
void resolve_by_walk_only(bool walk_only);

}  // namespace tallyvane::linux_files
