/*
 * Turns the path texts of the file-system commands into paths confined to the Downloads folder.
 * parse_file_path_text sorts a text into a URL or a plain path and refuses ".." components and NUL
 * bytes. to_local_path turns a local file URL into its decoded path. resolve_file_path joins the
 * base directory and matches the absolute text against the scope's allow and deny globs, for
 * Downloads as named or in canonical form. It then opens Downloads as the anchor under which the
 * relative part is later resolved, so every refusal here is made on text alone.
 */
#include "src/file_path.h"

#include <unistd.h>

#include <vector>

#include "src/text.h"

namespace tallyvane {
namespace {

// ASCII letters only, independent of the locale, so a non-ASCII byte never starts or continues a
// scheme.
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The scheme of an absolute URL ("https" of "https://…"), or nothing.
std::optional<std::string_view> url_scheme(std::string_view text) {
  // A scheme starts with a letter and goes on with letters, digits, '+', '-' or '.' up to a ':';
  // "C:\x" gives the scheme "C".
  if (text.empty() || !is_alpha(text[0])) return std::nullopt;
  std::size_t i = 1;
  while (i < text.size() && (is_alpha(text[i]) || (text[i] >= '0' && text[i] <= '9') || text[i] == '+' ||
                             text[i] == '-' || text[i] == '.'))
    ++i;
  // Without a ':' right after the scheme characters the text is no URL: "dir/a:b" stops at '/' and
  // gives nothing.
  if (i >= text.size() || text[i] != ':') return std::nullopt;
  return text.substr(0, i);
}

// Splits on '/' and compares each part exactly: "a/../b" and ".." match, "a..b" and "..." do not.
bool has_parent_component(std::string_view path) {
  std::size_t start = 0;
  // The `<=` lets the empty part after a final '/' be visited; the loop always ends through the
  // npos break.
  while (start <= path.size()) {
    const std::size_t end = path.find('/', start);
    const std::string_view part = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
    if (part == "..") return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

Result<void> check_path_text(std::string_view path) {
  // Checked before "..", so a text with both reports the NUL byte.
  if (path.find('\0') != std::string_view::npos) return fail("unsafe path: the path contains a NUL byte");
  if (has_parent_component(path)) return fail(path_traversal_error());
  return {};
}

// The path of a file URL naming no other machine, still percent-encoded; nothing for
// every other URL.
std::optional<std::string_view> file_url_path(std::string_view url) {
  const auto scheme = url_scheme(url);
  if (!scheme || !equals_ignore_case(*scheme, "file")) return std::nullopt;
  std::string_view rest = url.substr(scheme->size() + 1);
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equals_ignore_case(host, "localhost")) return std::nullopt;
    if (slash == std::string_view::npos) return std::string_view("/");
    rest.remove_prefix(slash);
  }
  // Without "//" the rest must already be absolute: "file:/etc" gives "/etc", "file:etc" gives
  // nothing.
  if (!rest.starts_with("/")) return std::nullopt;
  return rest;
}

// Whether the file scope admits `path` with Downloads at `downloads`: an entry's pattern
// begins with "$DOWNLOAD" and the rest is a glob over what follows the folder.
bool scope_matches(const std::vector<nlohmann::json>& entries, const std::filesystem::path& path,
                   const std::filesystem::path& downloads) {
  const std::string p = path.string();
  const std::string d = downloads.string();
  // Prefix test on text alone: with Downloads "/home/u/Downloads", the path "/home/u/Downloads/a"
  // leaves the rest "/a" and Downloads itself leaves "".
  if (p.compare(0, d.size(), d) != 0) return false;
  const std::string_view rest = std::string_view(p).substr(d.size());
  if (!rest.empty() && rest.front() != '/') return false;  // a sibling such as "Downloads-old"
  for (const auto& entry : entries) {
    const auto found = entry.find("path");
    if (found == entry.end() || !found->is_string()) continue;
    const std::string& pattern = found->get_ref<const std::string&>();
    // Entries not anchored at $DOWNLOAD never admit anything here.
    if (!pattern.starts_with("$DOWNLOAD")) continue;
    if (glob_match(std::string_view(pattern).substr(9), rest)) return true;
  }
  return false;
}

bool admitted(const ServiceScope* scope, const std::filesystem::path& path, const std::filesystem::path& downloads) {
  if (scope == nullptr) return false;
  // With no scope nothing is admitted; a path matching both allow and deny is refused, since deny
  // wins.
  return scope_matches(scope->allow, path, downloads) && !scope_matches(scope->deny, path, downloads);
}

}  // namespace

std::string path_traversal_error() {
  return "unsafe path: cannot traverse directory, rewrite the path without the use of `../`";
}

Result<FilePathText> parse_file_path_text(std::string_view text) {
  const auto scheme = url_scheme(text);
  // Only schemes of two or more characters make a URL, so a one-letter prefix such as "C:" is read
  // as a plain path.
  if (scheme && scheme->size() > 1) {
    // A file URL's decoded path gets the same text checks; any other URL is kept whole here and
    // refused later by to_local_path.
    if (const auto path = file_url_path(text)) {
      auto checked = check_path_text(percent_decode(*path));
      if (!checked) return std::move(checked).take_error();
    }
    return FilePathText{true, std::string(text)};
  }
  auto checked = check_path_text(text);
  if (!checked) return std::move(checked).take_error();
  return FilePathText{false, std::string(text)};
}

Result<std::filesystem::path> to_local_path(const FilePathText& text) {
  if (!text.is_url) return std::filesystem::path(text.text);
  const auto path = file_url_path(text.text);
  if (!path) return fail("URL is not a valid path");
  const std::string decoded = percent_decode(*path);
  // Decoding can produce ".." from "%2E%2E" or a NUL from "%00", so the decoded text is checked,
  // and it must also be valid UTF-8; each failure gives the same message.
  if (!is_valid_utf8(decoded) || !check_path_text(decoded).ok()) return fail("URL is not a valid path");
  return std::filesystem::path(decoded);
}

Result<std::filesystem::path> base_directory_folder(Platform& platform, int base_directory) {
  // Only the Downloads number is known; any other number, or a Downloads folder the platform
  // cannot name or names as a relative path, gives "unknown path".
  if (base_directory != k_base_directory_download) return fail("unknown path");
  auto folder = platform.downloads_folder();
  if (!folder || folder->empty() || !folder->is_absolute()) return fail("unknown path");
  return normal_folder(*folder);
}

Result<ResolvedPath> resolve_file_path(Platform& platform, const ServiceScope* scope,
                                       const std::filesystem::path& path, std::optional<int> base_directory) {
  ResolvedPath resolved;
  std::filesystem::path absolute;
  if (base_directory) {
    auto folder = base_directory_folder(platform, *base_directory);
    if (!folder) return std::move(folder).take_error();
    resolved.as_given = *folder / path;  // an absolute path replaces the folder
    absolute = resolved.as_given;
  } else {
    resolved.as_given = path;
    std::error_code error;
    // On failure current_path returns an empty path and the error is not reported, so the joined
    // path is the given relative one.
    absolute = path.is_absolute() ? path : std::filesystem::current_path(error) / path;
  }
  // Every refusal names the path as given, not its absolute form.
  const auto forbidden = [&] { return forbidden_path(resolved); };
  absolute = normal_folder(absolute);

  const auto named = platform.downloads_folder();
  // With no named Downloads folder nothing can be admitted, so the call is refused as forbidden
  // rather than unknown.
  if (!named || named->empty()) return forbidden();
  const std::filesystem::path downloads = normal_folder(*named);
  // If canonicalising fails, only the named form is tried below.
  const auto canonical_downloads = platform.canonical_path(downloads);

  // By its text: nothing outside Downloads reaches the file system. Downloads may be
  // named as the system names it or in its canonical form.
  const std::filesystem::path* inside = nullptr;
  // The named form is tried first; `inside` points at whichever form matched, so the relative part
  // is taken against that same text.
  if (admitted(scope, absolute, downloads))
    inside = &downloads;
  else if (canonical_downloads && admitted(scope, absolute, *canonical_downloads))
    inside = &*canonical_downloads;
  if (inside == nullptr) return forbidden();
  // Downloads "/home/u/Downloads" and absolute "/home/u/Downloads/a/b.txt" give "a/b.txt";
  // Downloads itself gives ".", cleared next.
  resolved.relative = absolute.lexically_relative(*inside);
  // The folder itself is kept as an empty relative path, the form the header gives it.
  if (resolved.relative == ".") resolved.relative.clear();
  // "in.txt/" names a folder: kept, so that a file under that name is not taken for it.
  if (!resolved.relative.empty() && resolved.as_given.lexically_normal().filename().empty()) resolved.relative /= "";

  // Everything further is resolved beneath this handle, so no link can lead out.
  auto opened = open_anchor(downloads);
  // Opens the named form even when the canonical one matched; a folder that cannot be opened is
  // reported as a forbidden path.
  if (!opened) return forbidden();
  resolved.downloads = std::move(*opened);
  return resolved;
}

Error forbidden_path(const ResolvedPath& resolved) { return fail("forbidden path: " + resolved.as_given.string()); }

}  // namespace tallyvane
