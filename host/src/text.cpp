/*
 * Byte-level text helpers: percent-decoding of "%XY" escapes, strict UTF-8 validation, lossy UTF-8
 * repair, ASCII-only case folding and JSON quoting. The two private scanners use the same
 * lead-byte ranges. utf8_sequence accepts a whole well-formed sequence or nothing.
 * ill_formed_length is consulted only after such a rejection and decides how many bytes one
 * replacement character covers. json_quote passes text through utf8_lossy before nlohmann::json
 * sees it, so the serializer always gets repaired UTF-8.
 */
#include "src/text.h"

#include <nlohmann/json.hpp>

namespace tallyvane {
namespace {

// Maps one hex digit of either case to 0–15 and anything else to -1, which percent_decode reads as
// "not an escape".
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at bytes[i], or 0 when it is ill-formed.
std::size_t utf8_sequence(std::string_view bytes, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = at(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The default second-byte range is 80–BF; the narrower bounds set below for E0, ED, F0 and F4
  // shut out overlong forms, UTF-16 surrogates and values past U+10FFFF, while C0, C1 and F5–FF
  // fall to the final else as never valid.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the buffer is ill-formed, and this check also keeps the reads
  // below inside the buffer.
  if (i + length > bytes.size()) return 0;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  return length;
}

// Length of the maximal ill-formed prefix at i that U+FFFD replaces (at least 1).
std::size_t ill_formed_length(std::string_view bytes, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = at(i);
  std::size_t expected = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) expected = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    expected = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    expected = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  // Counts the lead plus each following byte that could still continue it, stopping at the first
  // misfit or at the buffer's end. Example: E2 82 41 gives k = 2, so E2 82 becomes one U+FFFD and
  // 41 is kept as "A".
  std::size_t k = 1;
  while (k < expected && i + k < bytes.size()) {
    const unsigned char c = at(i + k);
    if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) break;
    ++k;
  }
  return k;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "%4" at the end or "%g1" is copied as it stands; a decoded byte may be any value, so the
    // result may hold NUL or ill-formed UTF-8.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      // Skips the two hex digits; the loop's own increment passes the "%".
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = utf8_sequence(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = utf8_sequence(bytes, i);
    if (length != 0) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      // A whole ill-formed stretch becomes one replacement character rather than one per byte, and
      // i always advances by at least one, so the loop ends.
      out.append("\xEF\xBF\xBD");
      i += ill_formed_length(bytes, i);
    }
  }
  return out;
}

bool is_visible_ascii(std::string_view text) {
  // Only 0x20–0x7E and tab pass; where char is signed, bytes 0x80 and above are negative and fail
  // the first test.
  for (char c : text)
    if (!((c >= 0x20 && c < 0x7F) || c == '\t')) return false;
  return true;
}

// Folds only A–Z; every other byte, UTF-8 included, passes unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignore_case(text.substr(0, prefix.size()), prefix);
}

std::string json_quote(std::string_view text) {
  return nlohmann::json(utf8_lossy(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tallyvane
