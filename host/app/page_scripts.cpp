#include "app/page_scripts.h"

#include <nlohmann/json.hpp>

#include "app/page_scripts_data.h"

namespace tallyvane::desktop {

std::string bridge_script(std::string_view bridge_key) {
  constexpr std::string_view placeholder = "__TALLYVANE_BRIDGE_KEY__";
  std::string script(k_bridge_script_source);
  // A JSON string is a valid script string literal, whatever the key holds.
  script.replace(script.find(placeholder), placeholder.size(), nlohmann::json(std::string(bridge_key)).dump());
  return script;
}

std::string_view link_script() { return k_link_script_source; }

}  // namespace tallyvane::desktop
