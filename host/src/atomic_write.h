#pragma once
// Writing a file without ever leaving it half-written: the bytes go to a temporary file
// in the same folder, are synced, and the temporary is renamed into place (without
// replacing an existing file for `create_new`). Any thread (worker threads here).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/platform.h"
#include "src/result.h"

namespace tallyvane {

struct WriteOptions {
  bool append = false;
  bool create = true;
  bool create_new = false;
  std::optional<std::uint32_t> mode;  ///< permission bits of a new file (umask applies)
};

/// Writes `bytes` to `target` (a path whose folder is in canonical form). `shown` is the
/// path named in the error texts: "failed to open file at path: {} with error: {}" and
/// "failed to write bytes to file at path: {} with error: {}". On failure the target is
/// as it was.
Result<void> write_file_atomically(Platform& platform, const std::filesystem::path& target,
                                   const std::filesystem::path& shown, std::span<const std::uint8_t> bytes,
                                   const WriteOptions& options);

}  // namespace tallyvane
