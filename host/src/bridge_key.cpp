/*
 * Converts bytes to and from Z85 text. Each group of four bytes, read big-endian as one 32-bit
 * value, becomes five base-85 digits written most significant first; decoding reverses this. The
 * decoder table is built at compile time, mapping each alphabet character to its index and every
 * other byte to -1. The bridge key's text is the encoding of its 16 bytes, 20 characters.
 */
#include "src/bridge_key.h"

#include <stdexcept>

namespace tallyvane {
namespace {

constexpr std::string_view k_alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

constexpr std::array<int, 256> make_decoder() {
  std::array<int, 256> table{};
  for (auto& v : table) v = -1;
  for (std::size_t i = 0; i < k_alphabet.size(); ++i)
    table[static_cast<unsigned char>(k_alphabet[i])] = static_cast<int>(i);
  return table;
}
constexpr auto k_decoder = make_decoder();

}  // namespace

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) throw std::invalid_argument("z85_encode: length not a multiple of 4");
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char group[5];
    for (int j = 4; j >= 0; --j) {
      // Example: bytes 0,0,0,1 give value 1, so the digits are 0,0,0,0,1 and the group is the
      // alphabet's first character four times, then its second.
      group[j] = k_alphabet[value % 85];
      value /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text) {
  if (text.size() % 5 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 5 * 4);
  for (std::size_t i = 0; i < text.size(); i += 5) {
    // 64 bits are needed: five base-85 digits reach 85^5 − 1 = 4,437,053,124, above the 32-bit
    // maximum 4,294,967,295 that the check below enforces.
    std::uint64_t value = 0;
    for (std::size_t j = 0; j < 5; ++j) {
      const int digit = k_decoder[static_cast<unsigned char>(text[i + j])];
      if (digit < 0) return std::nullopt;
      value = value * 85 + static_cast<std::uint64_t>(digit);
    }
    if (value > 0xffffffffULL) return std::nullopt;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  return out;
}

std::string bridge_key_text(const BridgeKeyBytes& bytes) { return z85_encode(bytes); }

}  // namespace tallyvane
