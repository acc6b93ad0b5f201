#pragma once
// The two ways the Linux backend resolves a path beneath an anchor, exposed so that
// tests can run both on the same cases: the kernel's `openat2` with RESOLVE_BENEATH and
// the component-by-component walk used where `openat2` is missing (before Linux 5.6) or
// refused by a sandbox. Both give the same answer for the same path, with the same
// permission checks: links are followed while they stay beneath the anchor, an absolute
// link or a step out of it is EXDEV.

#include <filesystem>

#include "platform/beneath.h"

namespace tallyvane::linux_files {

enum class Want {
  folder,  ///< a readable folder handle (usable for *at calls and fsync)
  probe,   ///< any entry, only to learn that it is there
};

/// `openat2` beneath `anchor`; ENOSYS where the kernel lacks it (or what a seccomp filter
/// answers in its place).
SysResult<FileHandle> open_beneath_kernel(const FileHandle& anchor, const std::filesystem::path& relative, Want want);
/// The walk: each component opened with O_NOFOLLOW relative to the one before. Costs in
/// proportion to the length of the path and of the link targets met; holds two handles.
SysResult<FileHandle> open_beneath_walk(const FileHandle& anchor, const std::filesystem::path& relative, Want want);

/// Makes every later resolution take the walk, as on a kernel without `openat2` (or, with
/// false, decides anew on the next call which resolver this process may use). For tests.
void resolve_by_walk_only(bool walk_only);

enum class Resolver { undecided, kernel, walk };
/// The resolver later calls take; undecided until a call has found out. For tests.
Resolver chosen_resolver();

}  // namespace tallyvane::linux_files
