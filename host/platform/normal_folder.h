#pragma once
// The one normal form of a folder path, shared by the file scope and the platform's
// folder lookups so that both compare the same text for the same folder.

#include <filesystem>
#include <string>

namespace tallyvane {

/// `path` without "." or empty components and without a trailing slash (the root stays
/// "/"). Lexical only: links are not resolved and ".." is folded by text.
inline std::filesystem::path normal_folder(const std::filesystem::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

}  // namespace tallyvane
