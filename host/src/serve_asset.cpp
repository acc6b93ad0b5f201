/*
 * Answers requests for bundled interface assets from a catalogue. `reduce_path` turns the request
 * address into a path P by dropping any query or fragment, the interface origin and one trailing
 * slash, then percent-decoding it, with `index.html` as the default. `serve_asset` tries P, P plus
 * ".html", P plus "/index.html" and finally "index.html" as catalogue keys. The content type comes
 * from the leading bytes through `sniff_content_type`, and from the extension when sniffing names
 * nothing. A missing asset gets a 500 plain-text reply, and every reply carries the interface
 * origin in Access-Control-Allow-Origin.
 */
#include "src/serve_asset.h"

#include <array>

#include "src/bridge_contract.h"
#include "src/text.h"

namespace tallyvane {
namespace {

// A signature matches when `magic` stands at `offset` and `lead` stands at byte 0; an empty `lead`
// always matches.
struct Signature {
  std::string_view magic;
  std::size_t offset;
  std::string_view type;
  /// Bytes that must stand at the very start as well, for signatures that sit further
  /// in: without them a text file (a script beginning "var ftyp…") would be named wrongly.
  std::string_view lead = {};
};

// Well-known leading bytes; enough to name images, fonts, archives and documents.
constexpr std::array<Signature, 15> k_signatures = {{
    {std::string_view("\x89PNG\r\n\x1a\n", 8), 0, "image/png"},
    {"\xFF\xD8\xFF", 0, "image/jpeg"},
    {"GIF87a", 0, "image/gif"},
    {"GIF89a", 0, "image/gif"},
    {"WEBP", 8, "image/webp", "RIFF"},
    {std::string_view("\x00\x00\x01\x00", 4), 0, "image/x-icon"},
    {"%PDF-", 0, "application/pdf"},
    {"PK\x03\x04", 0, "application/zip"},
    {"\x1F\x8B", 0, "application/gzip"},
    {"wOFF", 0, "font/woff"},
    {"wOF2", 0, "font/woff2"},
    {"OggS", 0, "audio/ogg"},
    {"ID3", 0, "audio/mpeg"},
    // An MP4 file opens with the 32-bit big-endian size of its "ftyp" box: a zero byte first.
    {"ftyp", 4, "video/mp4", std::string_view("\x00", 1)},
    {std::string_view("\x00" "asm", 4), 0, "application/wasm"},
}};

// Tags are compared without regard to case after leading whitespace is skipped, and each must be
// followed by '>' or a space.
constexpr std::array<std::string_view, 17> k_html_starts = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV",  "<FONT", "<TABLE",
    "<A",             "<STYLE", "<TITLE", "<B",    "<BODY",   "<BR", "<P", "<!--",
};

bool looks_like_html(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\f'))
    ++i;
  text.remove_prefix(i);
  for (std::string_view start : k_html_starts) {
    // A tag that ends the text counts for nothing. "<P>" and "<p x" match, but "<Pre>" does not,
    // because the byte after "<P" is 'r'.
    if (!starts_with_ignore_case(text, start) || text.size() == start.size()) continue;
    const char next = text[start.size()];
    if (next == '>' || next == ' ') return true;
  }
  return false;
}

// The extension is whatever follows the last dot anywhere in the path. "README" has no dot and
// "a.b/c" yields "b/c", so both fall through to text/html.
std::string_view type_by_extension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  struct Entry {
    std::string_view extension, type;
  };
  static constexpr std::array<Entry, 15> k_table = {{
      {"js", "text/javascript"}, {"mjs", "text/javascript"}, {"css", "text/css"},
      {"less", "text/css"},      {"sass", "text/css"},       {"styl", "text/css"},
      {"csv", "text/csv"},       {"html", "text/html"},      {"ico", "image/vnd.microsoft.icon"},
      {"json", "application/json"}, {"jsonld", "application/ld+json"}, {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"}, {"rtf", "application/rtf"}, {"svg", "image/svg+xml"},
  }};
  if (extension == "txt") return "text/plain";
  for (const auto& entry : k_table)
    if (entry.extension == extension) return entry.type;
  return "text/html";
}

// A candidate as a catalogue key: components split at "/" and "\", empty and "."
// components dropped, ".." kept (the catalogue matches exact keys; nothing climbs).
std::string catalogue_key(std::string_view candidate) {
  std::string key;
  std::size_t start = 0;
  // The loop covers the text after the last separator as well. "a\./b//c" gives "/a/b/c", and an
  // empty candidate gives "/".
  while (start <= candidate.size()) {
    const std::size_t end = candidate.find_first_of("/\\", start);
    const std::string_view part =
        candidate.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!part.empty() && part != ".") {
      key += '/';
      key += part;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

// Steps 1 to 4: the reduced request path P.
std::string reduce_path(std::string_view address) {
  address = address.substr(0, address.find_first_of("?#"));
  std::string_view path;
  // Only an address made of the origin alone, or the origin followed by '/', yields a path. Origin
  // plus "x" or any other site leaves the path empty, so it is served as index.html.
  if (starts_with_ignore_case(address, bridge::k_interface_origin)) {
    const std::string_view rest = address.substr(bridge::k_interface_origin.size());
    if (rest.empty() || rest.front() == '/') path = rest;
  }
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Decoding happens after the trailing slash is cut, so an encoded "%2F" at the end survives.
  // Invalid UTF-8 bytes are replaced rather than rejected.
  std::string decoded = utf8_lossy(percent_decode(path));
  if (decoded.empty()) return "index.html";
  // The leading slash goes so that the ".html" and "/index.html" candidates attach to a relative
  // path, and `catalogue_key` then adds one slash of its own.
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

HttpResponse response(int status, std::string_view content_type, std::vector<std::uint8_t> body) {
  HttpResponse out;
  out.status = status;
  out.headers.add("Access-Control-Allow-Origin", std::string(bridge::k_interface_origin));
  out.headers.add("Content-Type", std::string(content_type));
  out.body = std::move(body);
  return out;
}

}  // namespace

std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The size check keeps `substr` within the bytes. A file shorter than offset plus magic cannot
  // match that signature.
  for (const Signature& signature : k_signatures)
    if (text.size() >= signature.offset + signature.magic.size() &&
        text.substr(signature.offset, signature.magic.size()) == signature.magic && text.starts_with(signature.lead))
      return signature.type;
  // Only the first 1024 bytes are checked for HTML.
  if (looks_like_html(text.substr(0, 1024))) return "text/html";
  return std::nullopt;
}

HttpResponse serve_asset(const AssetCatalogue& catalogue, std::string_view address) {
  const std::string p = reduce_path(address);
  // For P "docs" the keys tried are "/docs", "/docs.html", "/docs/index.html" and "/index.html".
  // Any unknown path therefore still gets index.html whenever the catalogue has it.
  const std::string candidates[] = {p, p + ".html", p + "/index.html", "index.html"};
  std::optional<std::vector<std::uint8_t>> found;
  for (const std::string& candidate : candidates) {
    found = catalogue.lookup_asset(catalogue_key(candidate));
    if (found) break;
  }
  if (!found) {
    const std::string text = "asset not found: " + p;
    return response(500, "text/plain", std::vector<std::uint8_t>(text.begin(), text.end()));
  }

  std::string_view type;
  // SVG skips sniffing and keeps image/svg+xml from the extension. Otherwise an SVG opening with
  // "<!-- " would be sniffed as text/html.
  if (!p.ends_with(".svg")) {
    const auto sniffed = sniff_content_type(*found);
    // A sniffed type wins over the extension, so PNG bytes stored as "logo.ico" are served as
    // image/png.
    if (sniffed && *sniffed != "text/plain") type = *sniffed;
  }
  if (type.empty()) type = type_by_extension(p);
  return response(200, type, std::move(*found));
}

}  // namespace tallyvane
