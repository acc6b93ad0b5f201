#pragma once
// The platform on a Linux desktop: XDG folders, GIO's default handlers, the file
// manager over D-Bus and the GLib main loop of the GTK main thread.

#include "platform/platform.h"

namespace tallyvane {

class LinuxPlatform final : public Platform {
 protected:
  std::string_view os_name_impl() const override { return "linux"; }
  std::optional<std::filesystem::path> downloads_folder_impl() const override;
  Result<void> open_with_default_handler_impl(const std::string& url) override;
  Result<void> reveal_in_file_manager_impl(const std::filesystem::path& folder,
                                           const std::vector<std::filesystem::path>& items) override;
  /// Queues the task on GLib's default main context, which the GTK main loop runs.
  void post_to_main_thread_impl(std::function<void()> task) override;
};

}  // namespace tallyvane
