// `build_app_context` around the catalogue generated from the interface build.

#include "config/app_context.h"

namespace tallyvane {

const AssetCatalogue& embedded_catalogue();

AppContext build_app_context() { return build_app_context(embedded_catalogue()); }

}  // namespace tallyvane
