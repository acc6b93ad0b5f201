#pragma once
// File path texts of the file-system commands and the file scope. Everything that can
// be refused by its text (".." components, NUL bytes, URLs that are not local file
// URLs, absolute paths outside Downloads) is refused before any file-system call.
// Any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/capability_set.h"
#include "platform/beneath.h"
#include "platform/normal_folder.h"
#include "platform/platform.h"
#include "src/result.h"

namespace tallyvane {

inline constexpr int k_base_directory_download = 7;

/// The traversal refusal.
std::string path_traversal_error();

/// A file path text: a URL or a path.
struct FilePathText {
  bool is_url = false;
  std::string text;  ///< the path, or the whole URL
};

/// Reads a text as a URL (absolute URL with a scheme of two or more characters) or a
/// path. Refuses ".." components and NUL bytes (of the path, or of a file URL's decoded
/// path) with their texts; other URLs are kept for `to_local_path`.
Result<FilePathText> parse_file_path_text(std::string_view text);

/// The local path of a parsed text: the path itself, or a file URL naming no other
/// machine; other URLs give "URL is not a valid path".
Result<std::filesystem::path> to_local_path(const FilePathText& text);

struct ResolvedPath {
  std::filesystem::path as_given;  ///< joined to the base directory, not canonicalised
  FileHandle downloads;            ///< the open Downloads folder, the anchor of every operation
  /// The path beneath Downloads: lexically normal, no ".." component, empty for the
  /// folder itself, ending in "/" when the path given does (it names a folder). Only ever
  /// resolved beneath `downloads` (platform/beneath.h).
  std::filesystem::path relative;
};

/// Joins the path to the base directory (7: Downloads; none: the working folder),
/// checks it against the file scope of `scope` by its text and opens Downloads. Errors,
/// in order: "unknown path", "forbidden path: {as_given}" (also when Downloads cannot be
/// opened).
Result<ResolvedPath> resolve_file_path(Platform& platform, const ServiceScope* scope,
                                       const std::filesystem::path& path, std::optional<int> base_directory);

/// "forbidden path: {}" of a resolved path.
Error forbidden_path(const ResolvedPath& resolved);

/// The folder of a base directory number, or "unknown path".
Result<std::filesystem::path> base_directory_folder(Platform& platform, int base_directory);

}  // namespace tallyvane
