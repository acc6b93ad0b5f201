#pragma once
// Byte-level text helpers shared by the transports: percent-decoding, UTF-8 checks.

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyvane {

/// Decodes "%XY" escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

/// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

/// `bytes` with every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

/// True when every character is visible ASCII or a space/tab (a header value the
/// transport may read as text).
bool is_visible_ascii(std::string_view text);

char ascii_lower(char c);
bool equals_ignore_case(std::string_view a, std::string_view b);
bool starts_with_ignore_case(std::string_view text, std::string_view prefix);

/// `text` as a JSON string literal (for scripts run in the page and log lines).
std::string json_quote(std::string_view text);

}  // namespace tallyvane
