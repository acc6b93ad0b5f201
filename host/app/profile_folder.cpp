/*
 * Places the web view's profile under the user data folder and creates that folder.
 */
#include "app/profile_folder.h"

#include <system_error>

#include "platform/linux/xdg_folders.h"

namespace tallyvane::desktop {

std::filesystem::path profile_folder(std::string_view identifier) {
  return linux_desktop::user_data_folder() / identifier;
}

Result<void> ensure_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // create_directories reports no error when the path already exists, so this check turns an
  // existing non-folder of that name into not_a_directory. An error from the check itself is
  // reported as it is.
  if (!error && !std::filesystem::is_directory(folder, error) && !error) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) {
    return fail("cannot create the web view profile folder " + folder.string() + ": " + error.message() +
                " (os error " + std::to_string(error.value()) + ")");
  }
  return {};
}

}  // namespace tallyvane::desktop
