/*
 * Implements the desktop operations by forwarding to the `linux_desktop` helpers, and queues
 * main-thread tasks as GLib idle sources.
 */
#include "platform/linux/linux_platform.h"

#include <gio/gio.h>

#include <memory>

#include "platform/linux/file_manager.h"
#include "platform/linux/xdg_folders.h"

namespace tallyvane {

std::optional<std::filesystem::path> LinuxPlatform::downloads_folder_impl() const {
  return linux_desktop::downloads_folder();
}

Result<void> LinuxPlatform::open_with_default_handler_impl(const std::string& url) {
  return linux_desktop::open_uri(url);
}

Result<void> LinuxPlatform::reveal_in_file_manager_impl(const std::filesystem::path& folder,
                                                        const std::vector<std::filesystem::path>& items) {
  return linux_desktop::reveal(folder, items);
}

void LinuxPlatform::post_to_main_thread_impl(std::function<void()> task) {
  // The task is moved to the heap so that it outlives this call. The destroy callback passed last
  // deletes it once the source is removed.
  auto* owned = new std::function<void()>(std::move(task));  // owned by the idle source
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // The source runs once; returning G_SOURCE_REMOVE removes it, which triggers the delete.
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tallyvane
