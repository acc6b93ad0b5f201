/*
 * Builds a fresh hidden name beside a given name from six platform random bytes, written as twelve
 * lowercase hex digits.
 */
#include "src/hidden_name.h"

#include <array>
#include <cstdint>
#include <span>

namespace tallyvane {
namespace {

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char k_digits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    // High nibble first: the byte 0xA5 gives "a5".
    out.push_back(k_digits[b >> 4]);
    out.push_back(k_digits[b & 15]);
  }
  return out;
}

}  // namespace

std::optional<std::string> hidden_name_beside(Platform& platform, const std::string& name) {
  std::array<std::uint8_t, 6> random{};
  if (!platform.try_random_bytes(random)) return std::nullopt;
  std::string hidden = ".";
  hidden.append(name.substr(0, 64)).append(".").append(hex(random)).append(".tallyvane-partial");
  return hidden;
}

}  // namespace tallyvane
