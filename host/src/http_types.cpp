/*
 * Gives Headers its lookup and replacement, comparing names by ASCII case only.
 */
#include "src/http_types.h"

#include <algorithm>

namespace tallyvane {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Only A to Z are folded; other bytes must match exactly.
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

void Headers::set(std::string_view name, std::string value) {
  // Removes every field of that name in any case and appends one, so the replaced header moves to
  // the end.
  std::erase_if(fields_, [&](const Field& field) { return same_name(field.name, name); });
  fields_.push_back({std::string(name), std::move(value)});
}

const std::string* Headers::find(std::string_view name) const {
  for (const auto& field : fields_)
    if (same_name(field.name, name)) return &field.value;
  return nullptr;
}

}  // namespace tallyvane
