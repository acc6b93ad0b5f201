/*
 * Connects the host to the Linux desktop through GIO. Paths become file URIs, URIs open with the
 * default application, and `reveal` asks the session bus's FileManager1 service to show items or a
 * folder. `call_file_manager` makes the bus call, holding the connection, the reply and any error
 * in unique_ptr deleters so that each return path frees them. When the bus call fails for any
 * reason, `reveal` opens the folder with its default handler instead.
 */
#include "platform/linux/file_manager.h"

#include <gio/gio.h>

#include <memory>

namespace tallyvane::linux_desktop {
namespace {

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};

// Generous: a file manager started by D-Bus activation may take a while to come up.
constexpr int k_call_timeout_ms = 10000;

Result<void> call_file_manager(const char* method, const std::vector<std::string>& uris) {
  GError* raw_error = nullptr;
  std::unique_ptr<GDBusConnection, ObjectUnref> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  // Owned before the check so that a returned error is freed on both paths.
  ErrorPtr error(raw_error);
  if (!bus) return fail(error ? error->message : "no session bus");

  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const std::string& uri : uris) g_variant_builder_add(&list, "s", uri.c_str());
  // GLib requires the error out-parameter to point to null before each call.
  raw_error = nullptr;
  std::unique_ptr<GVariant, VariantUnref> answer(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      method, g_variant_new("(ass)", &list, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, k_call_timeout_ms, nullptr,
      &raw_error));
  // Takes ownership of the error from the method call; a null error after a failed call falls back
  // to the fixed text.
  error.reset(raw_error);
  if (!answer) return fail(error ? error->message : "the file manager did not answer");
  return {};
}

}  // namespace

std::string file_uri(const std::filesystem::path& path) {
  std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr), &g_free);
  return uri ? std::string(uri.get()) : std::string("file://") + path.string();
}

Result<void> open_uri(const std::string& uri) {
  GError* raw_error = nullptr;
  const gboolean opened = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw_error);
  const ErrorPtr error(raw_error);
  if (!opened) return fail(error ? error->message : "no application is registered for " + uri);
  return {};
}

Result<void> reveal(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& items) {
  std::vector<std::string> uris;
  for (const auto& item : items) uris.push_back(file_uri(item));
  // The `folder` URI is sent only when `items` is empty; otherwise only the item URIs go to
  // ShowItems.
  const Result<void> shown =
      uris.empty() ? call_file_manager("ShowFolders", {file_uri(folder)}) : call_file_manager("ShowItems", uris);
  if (shown) return shown;
  // Any failed call, whether the bus is missing, there is no service or it answers with an error,
  // ends up here. Then `open_uri`'s result, including its error, replaces the bus error.
  return open_uri(file_uri(folder));
}

}  // namespace tallyvane::linux_desktop
