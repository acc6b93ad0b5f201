#pragma once
// A strict JSON reader with the error texts the page receives ("expected value at line 1
// column 1"), a nesting limit of 128 (hostile input cannot exhaust the stack), and the
// "invalid type" descriptions of values used by the argument reader.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "src/result.h"

namespace tallyvane {

/// The JSON value of `text` (UTF-8), or the reader's message naming line and column.
Result<nlohmann::json> read_json(std::string_view text);

/// How an unexpected value is named in "invalid type: {}, expected {}":
/// "integer `5`", "string \"x\"", "boolean `true`", "floating point `2.5`", "null",
/// "sequence", "map".
std::string describe_unexpected(const nlohmann::json& value);

/// "invalid type: <description of value>, expected <expected>".
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

}  // namespace tallyvane
