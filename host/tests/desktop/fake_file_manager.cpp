// A stand-in for the desktop's file manager on a private session bus: owns
// org.freedesktop.FileManager1 and appends every call to a log file, one line each
// ("ShowItems file:///…"). Prints "ready" once the name is owned.
//
//   fake_file_manager <log file>

#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

// Declares three methods with the same (as, s) input signature and no output, so on_call can serve
// all of them alike.
const char k_interface_xml[] = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)";

// These are globals because the bus callbacks below are captureless lambdas turned into function
// pointers and cannot capture main's locals.
const char* log_path = nullptr;
GMainLoop* loop = nullptr;
GDBusNodeInfo* node = nullptr;

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
  GVariantIter* uris = nullptr;
  const gchar* startup_id = nullptr;
  // "as" gives an iterator that must be freed, while "&s" borrows the start-up id from parameters.
  g_variant_get(parameters, "(as&s)", &uris, &startup_id);
  // The log is opened per call and closed before replying, so the lines are written out first. If
  // it cannot be opened, the call is still answered.
  if (FILE* log = std::fopen(log_path, "a")) {
    const gchar* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri)) std::fprintf(log, "%s %s\n", method, uri);
    std::fclose(log);
  }
  g_variant_iter_free(uris);
  // A null value replies with an empty tuple, which matches methods with no output arguments.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: fake_file_manager <log file>\n", stderr);
    return 2;
  }
  log_path = argv[1];
  node = g_dbus_node_info_new_for_xml(k_interface_xml, nullptr);
  // It is static so the pointer given to the object registration stays valid after the lambda
  // returns.
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  loop = g_main_loop_new(nullptr, FALSE);
  // The object is registered when the bus is acquired, "ready" is printed once the name is owned,
  // and losing the name stops the loop.
  g_bus_own_name(
      G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection* bus, const gchar*, gpointer) {
        g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable,
                                          nullptr, nullptr, nullptr);
      },
      [](GDBusConnection*, const gchar*, gpointer) {
        std::puts("ready");
        std::fflush(stdout);
      },
      [](GDBusConnection*, const gchar*, gpointer) { g_main_loop_quit(loop); }, nullptr, nullptr);
  g_main_loop_run(loop);
  // The loop ends only through the name-lost callback.
  return 1;  // lost the name
}
