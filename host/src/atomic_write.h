#pragma once
// Writing a file beneath the Downloads folder without ever leaving it half-written or
// reaching outside. A whole-file write goes to a temporary file in the target's folder,
// is synced and renamed into place (without replacing anything for `create_new`, also on
// file systems that can rename only by replacing); an append goes to the end of the file
// in place, serialised per file, and is cut back on failure. Every step is taken relative
// to a handle of the file's folder, never by path. Any thread (worker threads here).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "platform/beneath.h"
#include "platform/platform.h"
#include "src/file_path.h"
#include "src/result.h"

namespace tallyvane {

struct WriteOptions {
  bool append = false;
  bool create = true;
  bool create_new = false;
  std::optional<std::uint32_t> mode;  ///< permission bits of a new file (umask applies)
};

/// Where a write goes: the folder of the file, opened beneath Downloads (or the error
/// that opening it gave), and the file's name in it (empty for the folder itself).
struct WriteTarget {
  SysResult<FileHandle> folder;
  std::string name;
};

/// Opens the folder of `resolved` beneath Downloads. A path that would leave Downloads
/// (through a link on the way, or a folder swapped for one, or, unless `create_new`, a
/// link in the file's place) gives "forbidden path: {}"; any other failure is kept in
/// the target and reported when the file is opened.
Result<WriteTarget> locate_write_target(const ResolvedPath& resolved, const WriteOptions& options);

/// Writes `bytes` to the target. `shown` is the path named in the error texts: "failed
/// to open file at path: {} with error: {}" (the file cannot be opened, created or
/// replaced: missing, a folder, a link, not writable, exists for `create_new`) and
/// "failed to write bytes to file at path: {} with error: {}". On failure the file is as
/// it was and no temporary file is left behind. Once `stop` is requested a write not yet
/// begun fails at once, a wait for a lock ends, and a write under way is undone unless
/// all its bytes are out (then it finishes): "Operation canceled" in either text.
Result<void> write_file_beneath(Platform& platform, const WriteTarget& target, const std::filesystem::path& shown,
                                std::span<const std::uint8_t> bytes, const WriteOptions& options,
                                const std::stop_token& stop = {});

}  // namespace tallyvane
