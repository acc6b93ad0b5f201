#pragma once
// Opening links and folders with the desktop's default handler (GIO), and showing files
// selected in the file manager (org.freedesktop.FileManager1 on the session bus).

#include <filesystem>
#include <string>
#include <vector>

#include "src/result.h"

namespace tallyvane::linux_desktop {

/// Opens `uri` with the handler the desktop has for its scheme. Nothing on success,
/// else GIO's error text. Blocks until the handler is launched; worker thread.
Result<void> open_uri(const std::string& uri);

/// Asks the file manager to show `items` (all in `folder`) selected, or `folder` itself
/// when `items` is empty. When no file manager answers on the session bus, opens the
/// folder with its default handler instead. Worker thread.
Result<void> reveal(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& items);

/// "file://" URI of an absolute path, percent-encoded as the FileManager1 calls expect.
std::string file_uri(const std::filesystem::path& path);

}  // namespace tallyvane::linux_desktop
