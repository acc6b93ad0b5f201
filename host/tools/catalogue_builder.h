#pragma once
// Turns a built interface folder into an asset catalogue: every file Brotli-compressed
// (quality 11, window 22), identical files sharing one stream, and a perfect hash that
// gives every key its own slot. Used by the generator tool and its tests/benchmarks.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_catalogue.h"
#include "src/result.h"

namespace tallyvane::catalogue {

struct SourceFile {
  std::string key;  ///< "/" + the path relative to the folder, "/" between components
  std::vector<std::uint8_t> content;
};

/// Every regular file below `folder`, sorted by key (byte order). Links are not
/// followed; a name that is not UTF-8 is an error.
Result<std::vector<SourceFile>> read_folder(const std::filesystem::path& folder);

/// One complete Brotli stream of `content` (quality 11, 22-bit window).
std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> content);

struct PerfectHash {
  std::uint64_t seed = 0;
  std::vector<Displacement> displacements;
  std::vector<std::size_t> slot_of_key;  ///< slot of keys[i]
};

/// A seed and displacements (one pair per 5 keys, rounded up) under which every key
/// lands on its own slot of a table of keys.size() slots. Deterministic: the seeds are
/// tried in a fixed order. Nothing for an empty key list or duplicate keys.
std::optional<PerfectHash> find_perfect_hash(std::span<const std::string> keys);

struct BuiltCatalogue {
  std::vector<std::string> slot_keys;          ///< key of each slot
  std::vector<std::size_t> slot_stream;        ///< stream index of each slot
  std::vector<std::vector<std::uint8_t>> streams;  ///< distinct compressed streams
  std::vector<Displacement> displacements;
  std::uint64_t seed = 0;
};

/// Compresses (in parallel), shares identical contents and hashes the files.
Result<BuiltCatalogue> build_catalogue(const std::vector<SourceFile>& files);

/// C++ source defining `const tallyvane::AssetCatalogue& tallyvane::<function>()`.
std::string emit_cpp(const BuiltCatalogue& catalogue, std::string_view function);

}  // namespace tallyvane::catalogue
