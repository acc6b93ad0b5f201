/*
 * Reads JSON text into nlohmann::json with a recursive-descent Reader that follows the strict JSON
 * grammar and names error positions by line and column. read_json builds one Reader over the text;
 * read parses a single value and then refuses any non-space text after it. Each parse step
 * advances pos_ and, on failure, stores its message in error_ and returns false, which every
 * caller passes straight up. The rest of the file describes values for invalid_type messages.
 */
#include "src/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "src/text.h"

namespace tallyvane {
namespace {

// Each array or object adds one level; going deeper than 128 fails instead of recursing further.
constexpr int k_max_depth = 128;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Result<nlohmann::json> read() {
    nlohmann::json value;
    // value_at has already set error_ when it returns false.
    if (!value_at(value, 0)) return fail(error_);
    skip_space();
    if (pos_ < text_.size()) return error_here("trailing characters", pos_ + 1);
    return value;
  }

 private:
  bool eof() const { return pos_ >= text_.size(); }
  // Called only after eof() has been checked.
  char peek() const { return text_[pos_]; }

  // Only the four JSON whitespace characters count; others end the run.
  void skip_space() {
    while (!eof() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
  }

  // Line and column of the byte just before `end` (1-based line; column counts bytes of
  // that line up to and including it), the way the message names a position.
  std::string position(std::size_t end) const {
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < end && i < text_.size(); ++i) {
      if (text_[i] == '\n' && i + 1 < end) {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
  }

  // Returns an Error for read's trailing check; fail_at wraps it for the bool-returning steps.
  Error error_here(std::string_view message, std::size_t end) {
    error_ = std::string(message) + position(end);
    return Error{error_};
  }
  bool fail_at(std::string_view message, std::size_t end) {
    (void)error_here(message, end);
    return false;
  }
  // Errors at the end of the text point at its last byte.
  bool fail_eof(std::string_view what) { return fail_at(std::string("EOF while parsing ") + std::string(what), text_.size()); }

  bool value_at(nlohmann::json& out, int depth) {
    skip_space();
    if (eof()) return fail_eof("a value");
    // The first character picks the kind; literal then checks the whole word.
    switch (peek()) {
      case 'n': return literal("null", nullptr, out);
      case 't': return literal("true", true, out);
      case 'f': return literal("false", false, out);
      case '"': {
        std::string s;
        if (!string_at(s)) return false;
        out = std::move(s);
        return true;
      }
      case '[': return array_at(out, depth + 1);
      case '{': return object_at(out, depth + 1);
      default:
        // A '-' or digit starts a number; anything else, such as '+' or '.', is "expected value".
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number_at(out);
        return fail_at("expected value", pos_ + 1);
    }
  }

  bool literal(std::string_view word, nlohmann::json value, nlohmann::json& out) {
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (pos_ + i >= text_.size()) return fail_eof("a value");
      // Stops at the first wrong byte: "nul" at the end of the text is an EOF error, while "nulx"
      // fails at the 'x'.
      if (text_[pos_ + i] != word[i]) return fail_at("expected ident", pos_ + i + 1);
    }
    pos_ += word.size();
    out = std::move(value);
    return true;
  }

  bool number_at(nlohmann::json& out) {
    const std::size_t start = pos_;
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      ++pos_;
    }
    if (eof()) return fail_eof("a value");
    // A leading zero must stand alone: "01" fails at the '1', while "0", "-0" and "0.5" pass.
    if (peek() == '0') {
      ++pos_;
      if (!eof() && peek() >= '0' && peek() <= '9') return fail_at("invalid number", pos_ + 1);
    } else if (peek() >= '1' && peek() <= '9') {
      while (!eof() && peek() >= '0' && peek() <= '9') ++pos_;
    } else {
      return fail_at("invalid number", pos_ + 1);
    }
    bool is_float = false;
    if (!eof() && peek() == '.') {
      is_float = true;
      ++pos_;
      // A number cut off right after its '.' is an EOF error.
      if (eof()) return fail_eof("a value");
      if (!(peek() >= '0' && peek() <= '9')) return fail_at("invalid number", pos_ + 1);
      while (!eof() && peek() >= '0' && peek() <= '9') ++pos_;
    }
    if (!eof() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      ++pos_;
      if (!eof() && (peek() == '+' || peek() == '-')) ++pos_;
      // A number cut off right after 'e' or its sign is an EOF error.
      if (eof()) return fail_eof("a value");
      if (!(peek() >= '0' && peek() <= '9')) return fail_at("invalid number", pos_ + 1);
      while (!eof() && peek() >= '0' && peek() <= '9') ++pos_;
    }
    const std::string_view number = text_.substr(start, pos_ - start);
    // Integers without fraction or exponent are stored exactly: negatives as int64, others as
    // uint64, such as "-5" and "18446744073709551615".
    if (!is_float) {
      if (negative) {
        std::int64_t v = 0;
        const auto r = std::from_chars(number.data(), number.data() + number.size(), v);
        if (r.ec == std::errc()) {
          out = v;
          return true;
        }
      } else {
        std::uint64_t v = 0;
        const auto r = std::from_chars(number.data(), number.data() + number.size(), v);
        if (r.ec == std::errc()) {
          out = v;
          return true;
        }
      }
    }
    // Floats, and integers beyond 64 bits, are read as doubles.
    const std::string copy(number);
    // The grammar above has fixed the text, so strtod reads all of it; "1e400" overflows to
    // infinity and fails, "1e-400" becomes 0 and passes, and "-9223372036854775809" becomes a
    // double.
    const double d = std::strtod(copy.c_str(), nullptr);
    if (!std::isfinite(d)) return fail_at("number out of range", pos_);
    out = d;
    return true;
  }

  // One code point as 1 to 4 UTF-8 bytes: U+00E9 gives C3 A9, U+1F600 gives F0 9F 98 80.
  static void append_utf8(std::string& s, std::uint32_t cp) {
    if (cp < 0x80) {
      s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  bool hex4(std::uint32_t& out) {
    out = 0;
    // Exactly four hex digits in either case, most significant first: "00e9" gives 0xE9.
    for (int i = 0; i < 4; ++i) {
      if (eof()) return fail_eof("a string");
      const char c = peek();
      int v = -1;
      if (c >= '0' && c <= '9') v = c - '0';
      else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
      if (v < 0) return fail_at("invalid escape", pos_ + 1);
      out = out * 16 + static_cast<std::uint32_t>(v);
      ++pos_;
    }
    return true;
  }

  bool string_at(std::string& out) {
    ++pos_;  // opening quote
    const std::size_t run_start_guard = pos_;
    (void)run_start_guard;
    for (;;) {
      if (eof()) return fail_eof("a string");
      const char c = peek();
      if (c == '"') {
        ++pos_;
        // Raw bytes are copied unchecked, so the finished string is checked for UTF-8 once here.
        if (!is_valid_utf8(out)) return fail_at("invalid unicode code point", pos_);
        return true;
      }
      // Raw bytes below 0x20, such as a literal newline, must be escaped.
      if (static_cast<unsigned char>(c) < 0x20) {
        return fail_at("control character (\\u0000-\\u001F) found while parsing a string", pos_ + 1);
      }
      if (c != '\\') {
        out.push_back(c);
        ++pos_;
        continue;
      }
      ++pos_;
      if (eof()) return fail_eof("a string");
      const char e = peek();
      ++pos_;
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          // A low surrogate with no high surrogate before it is refused.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_at("lone leading surrogate in hex escape", pos_);
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
              if (pos_ >= text_.size()) return fail_eof("a string");
              return fail_at("unexpected end of hex escape", pos_ + 1);
            }
            pos_ += 2;
            std::uint32_t low = 0;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail_at("lone leading surrogate in hex escape", pos_);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          // Any other escaped character, such as "\x", is refused.
          return fail_at("invalid escape", pos_);
      }
    }
  }

  bool array_at(nlohmann::json& out, int depth) {
    // Checked before the '[' is consumed, so the error points at the bracket that goes too deep.
    if (depth > k_max_depth) return fail_at("recursion limit exceeded", pos_ + 1);
    ++pos_;
    out = nlohmann::json::array();
    skip_space();
    if (eof()) return fail_eof("a list");
    if (peek() == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      nlohmann::json element;
      // Elements share the array's depth; a nested bracket adds one in value_at.
      if (!value_at(element, depth)) return false;
      out.push_back(std::move(element));
      skip_space();
      if (eof()) return fail_eof("a list");
      if (peek() == ']') {
        ++pos_;
        return true;
      }
      if (peek() != ',') return fail_at("expected `,` or `]`", pos_ + 1);
      ++pos_;
      skip_space();
      // A comma followed by ']' is refused: "[1,]" fails as a trailing comma.
      if (!eof() && peek() == ']') return fail_at("trailing comma", pos_ + 1);
    }
  }

  bool object_at(nlohmann::json& out, int depth) {
    if (depth > k_max_depth) return fail_at("recursion limit exceeded", pos_ + 1);
    ++pos_;
    out = nlohmann::json::object();
    skip_space();
    if (eof()) return fail_eof("an object");
    if (peek() == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_space();
      if (eof()) return fail_eof("an object");
      // Keys must be strings; "{a:1}" fails at the 'a'.
      if (peek() != '"') return fail_at("key must be a string", pos_ + 1);
      std::string key;
      if (!string_at(key)) return false;
      skip_space();
      if (eof()) return fail_eof("an object");
      if (peek() != ':') return fail_at("expected `:`", pos_ + 1);
      ++pos_;
      nlohmann::json value;
      if (!value_at(value, depth)) return false;
      // A repeated key keeps its last value: {"a":1,"a":2} gives a = 2.
      out[key] = std::move(value);
      skip_space();
      if (eof()) return fail_eof("an object");
      if (peek() == '}') {
        ++pos_;
        return true;
      }
      if (peek() != ',') return fail_at("expected `,` or `}`", pos_ + 1);
      ++pos_;
      skip_space();
      if (!eof() && peek() == '}') return fail_at("trailing comma", pos_ + 1);
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

// The shortest digits that read back as `d`, always in positional notation and with a
// decimal point: 2.5 as "2.5", 5 as "5.0", 1e20 as "100000000000000000000.0", 1e-7 as
// "0.0000001" (JSON numbers are finite).
std::string float_text(double d) {
  char buffer[400];  // the largest double has 309 integer digits
  // Fixed format with no precision gives the shortest digits that read back exactly.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
  std::string s(buffer, r.ptr);
  // Whole values print without a point, so ".0" is added: 5 becomes "5.0".
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

}  // namespace

Result<nlohmann::json> read_json(std::string_view text) { return Reader(text).read(); }

// Integers and floats are shown with their digits and strings quoted; arrays and objects are named
// only by kind.
std::string describe_unexpected(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case nlohmann::json::value_t::string: return "string " + json_quote(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

// The integer 70000 where a u16 is wanted gives "invalid type: integer `70000`, expected u16".
std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + describe_unexpected(value) + ", expected " + std::string(expected);
}

}  // namespace tallyvane
