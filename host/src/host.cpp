/*
 * Starts the host: start draws the bridge key bytes from the platform's random source, fails with
 * the source's error, and constructs with their text.
 */
#include "src/host.h"

#include "src/bridge_key.h"

namespace tallyvane {

Result<std::unique_ptr<Host>> Host::start(AppContext context, Platform& platform, unsigned workers) {
  BridgeKeyBytes bytes{};
  if (auto drawn = platform.try_random_bytes(bytes); !drawn) return std::move(drawn).take_error();
  return std::make_unique<Host>(std::move(context), platform, bridge_key_text(bytes), workers);
}

Host::Host(AppContext context, Platform& platform, std::string bridge_key, unsigned workers)
    : context_(std::move(context)),
      platform_(platform),
      bridge_key_(std::move(bridge_key)),
      pool_(std::make_unique<WorkerPool>(workers)) {}

// Resetting the pool first waits for running commands while every other member still exists.
Host::~Host() { pool_.reset(); }

}  // namespace tallyvane
