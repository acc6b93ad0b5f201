#pragma once
// Serving the embedded interface to the web view from the asset catalogue.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/asset_catalogue.h"
#include "src/http_types.h"

namespace tallyvane {

/// Answers one GET of the private interface origin, given its full address
/// ("tallyvane://localhost/rechnung?x"). Always exactly one response: 200 with the
/// file, or 500 "asset not found: …". Runs on the main thread; keeps no state.
HttpResponse serve_asset(const AssetCatalogue& catalogue, std::string_view address);

/// The content type a signature detector names for these bytes ("image/png",
/// "text/html", …), or nothing.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes);

}  // namespace tallyvane
