/*
 * Decides which addresses the web view may load, and picks and claims download names. may_load
 * accepts the interface origin, two about: documents and blobs whose address is of the interface.
 * reserve_download_name drives unique_download_name with a check that creates each candidate as a
 * new file, so the first free name is also claimed.
 */
#include "app/navigation_policy.h"

#include <cerrno>

#include "src/bridge_contract.h"

namespace tallyvane::desktop {

bool is_interface_address(std::string_view address) {
  const std::string_view origin = bridge::k_interface_origin;
  if (address.substr(0, origin.size()) != origin) return false;
  const std::string_view rest = address.substr(origin.size());
  // The origin must end where the prefix ends: origin + "/x", "?q", "#f" or the bare origin pass,
  // while origin + ".other" fails.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool may_load(std::string_view address) {
  if (is_interface_address(address)) return true;
  if (address == "about:blank" || address == "about:srcdoc") return true;
  constexpr std::string_view blob = "blob:";
  return address.substr(0, blob.size()) == blob && is_interface_address(address.substr(blob.size()));
}

std::string unique_download_name(std::string_view suggested, const std::function<bool(const std::string&)>& taken) {
  // Only the part after the last slash is kept: "a/b/report.pdf" gives "report.pdf".
  std::string name(suggested.substr(suggested.find_last_of('/') == std::string_view::npos
                                        ? 0
                                        : suggested.find_last_of('/') + 1));
  if (name.empty() || name == "." || name == "..") name = "download";
  if (!taken(name)) return name;
  const auto dot = name.find_last_of('.');
  // A leading dot is no extension. If the first name is taken, ".bashrc" becomes ".bashrc-1", and
  // "report.pdf" becomes "report-1.pdf", then "report-2.pdf".
  const bool has_extension = dot != std::string::npos && dot > 0;
  const std::string stem = has_extension ? name.substr(0, dot) : name;
  const std::string extension = has_extension ? name.substr(dot) : "";
  for (unsigned n = 1;; ++n) {
    std::string candidate = stem + "-" + std::to_string(n) + extension;
    if (!taken(candidate)) return candidate;
  }
}

SysResult<std::string> reserve_download_name(const FileHandle& downloads, std::string_view suggested) {
  int failure = 0;
  // Creating the file is the check. Success means the name was free and is now claimed, and EEXIST
  // means it is taken. Any other error is kept and ends the search by calling the name free; it
  // then becomes the failure below.
  std::string name = unique_download_name(suggested, [&](const std::string& candidate) {
    auto created = open_entry(downloads, candidate, OpenFor::create_new);
    if (created) return false;
    if (created.error() == EEXIST) return true;
    failure = created.error();
    return false;
  });
  if (failure != 0) return SysResult<std::string>::failure(failure);
  return name;
}

void release_download_name(const FileHandle& downloads, const std::string& name) {
  const auto info = entry_info(downloads, name);
  // Only an empty regular file is removed, so anything else now holding the name stays.
  if (info && info->kind == EntryKind::regular && info->size == 0) (void)remove_entry(downloads, name);
}

}  // namespace tallyvane::desktop
