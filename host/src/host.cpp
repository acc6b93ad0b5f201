#include "src/host.h"

#include "src/bridge_key.h"

namespace tallyvane {

Host::Host(AppContext context, Platform& platform, unsigned workers)
    : context_(std::move(context)), platform_(platform), pool_(std::make_unique<WorkerPool>(workers)) {
  BridgeKeyBytes bytes{};
  platform_.random_bytes(bytes);
  bridge_key_ = bridge_key_text(bytes);
}

Host::~Host() { pool_.reset(); }

}  // namespace tallyvane
