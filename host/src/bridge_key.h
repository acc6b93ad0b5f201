#pragma once
// The per-process bridge key: 16 random bytes, written as 20 Z85 characters
// (ZeroMQ RFC 32) so that it can stand inside a page script and a request header.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallyvane {

inline constexpr std::size_t k_bridge_key_bytes = 16;
using BridgeKeyBytes = std::array<std::uint8_t, k_bridge_key_bytes>;

/// Z85 text of `bytes`; the length must be a multiple of 4 (programming error otherwise).
std::string z85_encode(std::span<const std::uint8_t> bytes);

/// Bytes of a Z85 text, or nothing when the length is not a multiple of 5,
/// a character is outside the alphabet, or a group exceeds 32 bits.
std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text);

/// The key's text form: 20 Z85 characters.
std::string bridge_key_text(const BridgeKeyBytes& bytes);

}  // namespace tallyvane
