// libFuzzer target: serving the embedded interface, the catalogue lookup and the sniffer.

#include <cstdint>
#include <string>

#include "src/serve_asset.h"

namespace tallyvane {
const AssetCatalogue& test_catalogue();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tallyvane;
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)serve_asset(test_catalogue(), text);
  (void)serve_asset(test_catalogue(), "tallyvane://localhost/" + text);
  (void)test_catalogue().lookup_asset(text);
  (void)sniff_content_type({data, size});
  return 0;
}
