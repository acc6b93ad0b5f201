#pragma once
// Reading the named arguments of a call. Every failure is the text
// "invalid args `{name}` for command `{command}`: {cause}".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/command.h"
#include "src/result.h"

namespace tallyvane {

class Args {
 public:
  Args(const CommandCall& call, std::string_view command) : call_(call), command_(command) {}

  /// The member `name`, which must be present (and, for the JSON form, the arguments an object).
  Result<const Json*> required(std::string_view name) const;
  /// The member `name`, or nullptr when it is absent or null.
  Result<const Json*> optional(std::string_view name) const;

  Result<std::string> string(std::string_view name) const;
  Result<std::optional<std::string>> optional_string(std::string_view name) const;
  Result<std::vector<std::string>> strings(std::string_view name) const;

  /// The failure text for argument `name` with this cause.
  Error error(std::string_view name, std::string_view cause) const;
  /// "invalid type: …, expected …" as the failure of argument `name`.
  Error type_error(std::string_view name, const Json& found, std::string_view expected) const;

 private:
  const CommandCall& call_;
  std::string_view command_;
};

}  // namespace tallyvane
