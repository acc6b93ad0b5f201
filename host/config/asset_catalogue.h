#pragma once
// The embedded interface files: one Brotli stream per absolute path, found through a
// perfect hash (SipHash-1-3, 128-bit form, k0 = 0, k1 = seed) with one probe.
// Immutable; lookups may run on any thread at once.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tallyvane {

struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

struct AssetEntry {
  std::string_view path;             ///< "/index.html"
  std::span<const std::uint8_t> data;  ///< one complete Brotli stream
};

struct SipHash128 {
  std::uint64_t h1;
  std::uint64_t h2;
};

/// SipHash-1-3 with 128-bit output over `bytes`.
SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes);

/// The slot a key lands on, for `entry_count` > 0 and a non-empty displacement list.
std::size_t asset_slot(std::string_view key, std::uint64_t seed, std::span<const Displacement> displacements,
                       std::size_t entry_count);

class AssetCatalogue {
 public:
  constexpr AssetCatalogue(std::span<const Displacement> displacements, std::span<const AssetEntry> entries,
                           std::uint64_t hash_seed)
      : displacements_(displacements), entries_(entries), hash_seed_(hash_seed) {}

  /// Does nothing; kept so the catalogue's operations are complete.
  void setup() const {}

  /// The file stored under exactly `key`, decoded into a fresh buffer; nothing when the
  /// key is absent or its stream does not decode.
  std::optional<std::vector<std::uint8_t>> lookup_asset(std::string_view key) const;

  /// Every entry, in slot order.
  std::span<const AssetEntry> list_assets() const { return entries_; }

  std::uint64_t hash_seed() const { return hash_seed_; }
  std::span<const Displacement> displacements() const { return displacements_; }

 private:
  std::span<const Displacement> displacements_;
  std::span<const AssetEntry> entries_;
  std::uint64_t hash_seed_;
};

/// Decodes one complete Brotli stream; nothing when it is damaged or incomplete.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream);

}  // namespace tallyvane
