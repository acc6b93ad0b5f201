/*
 * Reads a call's named arguments from its JSON object and checks their types. optional looks a
 * member up and treats absent and null alike; required builds on it but hands back a present null
 * member, so the typed readers report a wrong type rather than a missing key. string,
 * optional_string and strings add the type checks on top. Every failure is formatted by error, so
 * all texts share one prefix naming the argument and the command.
 */
#include "src/args.h"

#include "src/json_reader.h"

namespace tallyvane {

Error Args::error(std::string_view name, std::string_view cause) const {
  return fail("invalid args `" + std::string(name) + "` for command `" + std::string(command_) +
              "`: " + std::string(cause));
}

Error Args::type_error(std::string_view name, const Json& found, std::string_view expected) const {
  return error(name, invalid_type(found, expected));
}

Result<const Json*> Args::optional(std::string_view name) const {
  // A bytes payload (a raw file body) has no named members, so any lookup fails, even one for an
  // optional argument.
  if (std::holds_alternative<Bytes>(call_.args)) {
    return error(name, "command " + std::string(command_) + " expected a value for key " + std::string(name) +
                           " but the IPC call used a bytes payload");
  }
  const Json& args = std::get<Json>(call_.args);
  // Arguments that are not an object are reported as a missing key, for optional lookups as well.
  if (!args.is_object()) {
    return error(name, "command " + std::string(command_) + " missing required key " + std::string(name));
  }
  const auto found = args.find(name);
  if (found == args.end() || found->is_null()) return static_cast<const Json*>(nullptr);
  return &*found;
}

Result<const Json*> Args::required(std::string_view name) const {
  auto found = optional(name);
  if (!found) return found;
  // Example: with {"name": null}, this returns a pointer to the null, and string("name") then
  // fails with a type error instead of "missing required key name".
  if (*found == nullptr) {
    // A member that is present but null still counts as given, with the wrong type.
    const Json* args = std::get_if<Json>(&call_.args);
    if (args != nullptr) {
      const auto member = args->find(name);
      if (member != args->end()) return &*member;
    }
    return error(name, "command " + std::string(command_) + " missing required key " + std::string(name));
  }
  return found;
}

Result<std::string> Args::string(std::string_view name) const {
  auto found = required(name);
  if (!found) return std::move(found).take_error();
  if (!(*found)->is_string()) return type_error(name, **found, "a string");
  return (*found)->get<std::string>();
}

Result<std::optional<std::string>> Args::optional_string(std::string_view name) const {
  auto found = optional(name);
  if (!found) return std::move(found).take_error();
  if (*found == nullptr) return std::optional<std::string>();
  if (!(*found)->is_string()) return type_error(name, **found, "a string");
  return std::optional<std::string>((*found)->get<std::string>());
}

Result<std::vector<std::string>> Args::strings(std::string_view name) const {
  auto found = required(name);
  if (!found) return std::move(found).take_error();
  const Json& list = **found;
  if (!list.is_array()) return type_error(name, list, "a sequence");
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const Json& element : list) {
    // The first non-string element fails the whole list, and the text names the list argument, not
    // the element's index.
    if (!element.is_string()) return type_error(name, element, "a string");
    out.push_back(element.get<std::string>());
  }
  return out;
}

}  // namespace tallyvane
