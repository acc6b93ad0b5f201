#include "app/page_scripts.h"

#include <initializer_list>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/page_scripts_data.h"

namespace tallyvane::desktop {
namespace {

using Fill = std::pair<std::string_view, std::string_view>;

// Every placeholder of `source` replaced by its value as a script string literal (a JSON
// string is one, whatever the value holds), in one pass: a value is never read again, so
// a value that contains another placeholder's name stays as it is.
std::string fill(std::string_view source, std::initializer_list<Fill> fills) {
  std::string out;
  out.reserve(source.size());
  std::size_t i = 0;
  while (i < source.size()) {
    const Fill* hit = nullptr;
    for (const Fill& f : fills)
      if (source.substr(i).starts_with(f.first)) hit = &f;
    if (hit == nullptr) {
      out += source[i++];
      continue;
    }
    out += nlohmann::json(std::string(hit->second)).dump();
    i += hit->first.size();
  }
  return out;
}

}  // namespace

std::string bridge_script(std::string_view bridge_key, std::string_view os_name) {
  return fill(k_bridge_script_source, {{"__TALLYVANE_BRIDGE_KEY__", bridge_key}, {"__TALLYVANE_OS_NAME__", os_name}});
}

std::string labels_script(std::string_view window_label, std::string_view webview_label) {
  return fill(k_labels_script_source,
              {{"__TALLYVANE_WINDOW_LABEL__", window_label}, {"__TALLYVANE_WEBVIEW_LABEL__", webview_label}});
}

std::string_view link_script() { return k_link_script_source; }

}  // namespace tallyvane::desktop
