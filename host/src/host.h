#pragma once
// The running host's shared state: the configuration, the platform, the bridge key and
// the worker pool of asynchronous commands. Created once on the main thread after
// `build_app_context`; outlives every call it receives.

#include <functional>
#include <memory>
#include <string>

#include "config/app_context.h"
#include "platform/platform.h"
#include "src/result.h"
#include "src/worker_pool.h"

namespace tallyvane {

class Host {
 public:
  /// Draws the per-process bridge key from `platform`'s random source and starts the
  /// host; the source's error text when it fails. `workers` = 0 means one per processor.
  static Result<std::unique_ptr<Host>> start(AppContext context, Platform& platform, unsigned workers = 0);

  /// A host with the given 20-character bridge key; `start` draws it.
  Host(AppContext context, Platform& platform, std::string bridge_key, unsigned workers = 0);
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  /// Waits for running asynchronous commands; their replies are still posted.
  ~Host();

  const AppContext& context() const { return context_; }
  Platform& platform() { return platform_; }
  WorkerPool& pool() { return *pool_; }

  /// The 20-character Z85 bridge key that the page's bridge script carries. Never log it.
  const std::string& bridge_key() const { return bridge_key_; }

  /// Tells the intake whether the window `main` and its web view still exist
  /// (default: yes). Main thread.
  void set_webview_alive(std::function<bool()> probe) { webview_alive_ = std::move(probe); }
  bool webview_alive() const { return !webview_alive_ || webview_alive_(); }

 private:
  AppContext context_;
  Platform& platform_;
  std::string bridge_key_;
  std::function<bool()> webview_alive_;
  std::unique_ptr<WorkerPool> pool_;
};

}  // namespace tallyvane
