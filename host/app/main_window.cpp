/*
 * Builds the app's window and serves its web view. MainWindow::create makes the profile folder
 * first; build then sets up a web context with its own data and cache folders, two private URI
 * schemes answered by this object, the page scripts and the message channel, the GTK window and
 * its view, and finally loads the start page. Interface requests are answered from the context's
 * assets, command requests go to the command intake with a reply callback, and channel messages go
 * to the channel handler, whose scripts run back in this view. The free functions keep navigation
 * on allowed addresses and steer downloads to reserved names. Destroy handlers clear window_ and
 * view_, so later callbacks and the destructor skip widgets that are gone.
 */
#include "app/main_window.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "app/automation.h"
#include "app/navigation_policy.h"
#include "app/page_scripts.h"
#include "app/profile_folder.h"
#include "app/scheme_io.h"
#include "platform/linux/web_view_language.h"
#include "src/bridge_contract.h"
#include "src/command_intake.h"
#include "src/serve_asset.h"

namespace tallyvane::desktop {
namespace {

// Example: "settings.html" and "/settings.html" both become origin + "/settings.html"; "" and
// "index.html" become origin + "/".
std::string resolve_start_page(const std::string& url) {
  // "index.html" stands for the root of the interface origin; other pages join to it.
  const std::string origin(bridge::k_interface_origin);
  // Anything containing "://" counts as a full address and is returned unchanged.
  if (url.find("://") != std::string::npos) return url;
  if (url == "index.html" || url.empty()) return origin + "/";
  // url is not empty here, since that case returned above, so front() is valid; one leading slash
  // is dropped so the join never doubles it.
  return origin + "/" + (url.front() == '/' ? url.substr(1) : url);
}

WebKitUserScript* top_frame_script(const std::string& source) {
  static const char* const interface_only[] = {"tallyvane://localhost/*", nullptr};
  return webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, interface_only, nullptr);
}

void set_default_icon(const AppContext& context) {
  if (!context.default_window_icon) return;
  // The row stride is width * 4 bytes for 8-bit RGB with alpha; a 32-pixel-wide icon has 128-byte
  // rows.
  const WindowIcon& icon = *context.default_window_icon;
  // The pixbuf refers to the constant pixel data in place.
  const auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
      icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width), static_cast<int>(icon.height),
      static_cast<int>(icon.width * 4), nullptr, nullptr));
  gtk_window_set_default_icon(pixbuf.get());
}

// Returning TRUE means the decision was made here (ignored); FALSE leaves it to WebKit's default.
// Responses and all other decision types take the default.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A navigation without a URI is refused, as is any address may_load rejects.
      if (address != nullptr && may_load(address)) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);  // one window for the life of the process
      return TRUE;
    default:
      return FALSE;
  }
}

// Any failure on the way, whether there is no Downloads folder (reported as ENOENT), it cannot be
// opened, or no name can be reserved, cancels the download. Every path returns TRUE, telling
// WebKit the destination was decided here.
gboolean decide_download_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  Host& host = *static_cast<Host*>(data);
  const auto folder = host.platform().downloads_folder();
  auto downloads = folder ? open_anchor(*folder) : SysResult<FileHandle>::failure(ENOENT);
  auto name = downloads ? reserve_download_name(*downloads, suggested ? suggested : "")
                        : SysResult<std::string>::failure(downloads.error());
  if (!name) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // The destination must be a file URI; it is built from the folder joined with the reserved name,
  // and the unique_ptr frees the GLib string.
  std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri((*folder / *name).c_str(), nullptr, nullptr),
                                                &g_free);
  // The reserved empty file is the one the download replaces; a failed download gives it back.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  // A copy of the folder and name travels with the "failed" handler, which runs after this
  // function has returned.
  struct Reserved {
    std::filesystem::path folder;
    std::string name;
  };
  // The Reserved object is heap-allocated and deleted by the closure's destroy notifier when the
  // handler goes away, not when the download fails.
  g_signal_connect_data(
      download, "failed", G_CALLBACK(+[](WebKitDownload*, GError*, gpointer data) {
        const auto& reserved = *static_cast<Reserved*>(data);
        // The folder is opened afresh. Release removes the name only while it is still an empty
        // regular file, so a partly written download stays.
        if (auto downloads = open_anchor(reserved.folder)) release_download_name(*downloads, reserved.name);
      }),
      new Reserved{*folder, *name}, [](gpointer data, GClosure*) { delete static_cast<Reserved*>(data); },
      GConnectFlags(0));
  return TRUE;
}

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer host) {
  // Each download gets its own destination handler, with the Host passed through as its data.
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_download_destination), host);
}

}  // namespace

// The folder is made before the window, so a failure returns its error with no window built. The
// constructor is private, so the object is made with new inside this member.
Result<std::unique_ptr<MainWindow>> MainWindow::create(Host& host, const WindowDefinition& definition,
                                                       bool automation, std::function<void()> closed) {
  const std::filesystem::path profile = profile_folder(host.context().identifier);
  if (Result<void> created = ensure_folder(profile); !created) return std::move(created).take_error();
  std::unique_ptr<MainWindow> window(new MainWindow(host, std::move(closed)));
  window->build(definition, profile, automation);
  return window;
}

void MainWindow::build(const WindowDefinition& definition, const std::filesystem::path& profile, bool automation) {
  start_address_ = resolve_start_page(definition.url);

  // The page's stored data lives in the profile folder and the cache in its cache subfolder, so
  // each identifier has its own storage.
  const std::filesystem::path cache = profile / "cache";
  const auto data_manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", profile.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  // context_ owns the web context for this object's life; the local data manager reference is
  // dropped when build returns.
  context_ = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  WebKitWebContext* context = context_.get();
  linux_desktop::set_web_view_language(context);

  // Both scheme handlers receive this object as user data, with no destroy notifier.
  webkit_web_context_register_uri_scheme(
      context, std::string(bridge::k_interface_scheme).c_str(),
      [](WebKitURISchemeRequest* request, gpointer self) {
        static_cast<MainWindow*>(self)->answer_interface_request(request);
      },
      this, nullptr);
  webkit_web_context_register_uri_scheme(
      context, std::string(bridge::k_command_scheme).c_str(),
      [](WebKitURISchemeRequest* request, gpointer self) {
        static_cast<MainWindow*>(self)->answer_command_request(request);
      },
      this, nullptr);
  // Each private scheme is registered as secure and CORS-enabled; the command replies carry
  // Access-Control-Allow-Origin to match.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (std::string_view scheme : {bridge::k_interface_scheme, bridge::k_command_scheme}) {
    const std::string name(scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
  // Download handling gets the Host, not this window, as its data.
  g_signal_connect(context, "download-started", G_CALLBACK(download_started), &host_);
  // view_ is still null here. The automation handler reads it through &view_ only when a session
  // asks, after the view has been created below.
  if (automation) allow_automation(context, &view_);

  content_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // The bridge script carries the host's bridge key and the operating system's name.
  webkit_user_content_manager_add_script(
      content_.get(), top_frame_script(bridge_script(host_.bridge_key(), host_.platform().os_name())));
  // One web view per window, so the web view carries the window's label.
  webkit_user_content_manager_add_script(content_.get(),
                                         top_frame_script(labels_script(definition.label, definition.label)));
  webkit_user_content_manager_add_script(content_.get(), top_frame_script(std::string(link_script())));
  // The signal is connected with the handler name as its detail, so only messages posted to that
  // name reach on_channel_message.
  const std::string handler(bridge::k_message_handler);
  g_signal_connect(content_.get(), ("script-message-received::" + handler).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self) {
                     static_cast<MainWindow*>(self)->on_channel_message(message);
                   }),
                   this);
  webkit_user_content_manager_register_script_message_handler(content_.get(), handler.c_str());

  set_default_icon(host_.context());
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(window_);
  gtk_window_set_title(gtk_window, definition.title.c_str());
  gtk_window_set_default_size(gtk_window, static_cast<int>(definition.width), static_cast<int>(definition.height));
  gtk_window_set_resizable(gtk_window, definition.resizable);
  gtk_window_set_decorated(gtk_window, definition.decorations);
  gtk_window_set_deletable(gtk_window, definition.closable);
  if (definition.center) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  if (definition.maximized) gtk_window_maximize(gtk_window);

  // Developer extras are on only when the definition sets them (off when unset). Scripts may not
  // open windows by themselves, in line with decide_policy ignoring new-window requests.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", definition.devtools.value_or(false), "javascript-can-open-windows-automatically",
      FALSE, "enable-javascript", !definition.javascript_disabled, nullptr);
  // The context, content manager, settings and automation flag are set as construction properties.
  // The local settings reference is dropped right after, once the view has taken its own.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                       content_.get(), "settings", settings, "is-controlled-by-automation",
                                       automation, nullptr));
  g_object_unref(settings);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
                     // The page's stored data survives; start it again rather than leave a dead view.
                     if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
                     std::fputs("tallyvane: the web view's process ended unexpectedly; reloading the interface\n",
                                stderr);
                     static_cast<MainWindow*>(self)->load_start_page();
                   }),
                   this);
  // The view asks to be closed (a WebDriver session closing its window): close the window.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     auto* window = static_cast<MainWindow*>(self);
                     // window_ is null when the GTK window was already destroyed, and then there
                     // is nothing to close.
                     if (window->window_ != nullptr) gtk_widget_destroy(window->window_);
                   }),
                   this);
  g_signal_connect(view_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     // Clearing view_ makes alive() false and turns load_start_page, run_script
                     // and on_channel_message into no-ops.
                     static_cast<MainWindow*>(self)->view_ = nullptr;
                   }),
                   this);
  // Destroying the window destroys the view inside it. Both pointers are cleared before closed_
  // runs, so closed_ never sees a live pointer to a dead widget.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* window = static_cast<MainWindow*>(self);
                     window->window_ = nullptr;
                     window->view_ = nullptr;
                     if (window->closed_) window->closed_();
                   }),
                   this);
  // Only the window labelled "main" reports its liveness to the host. The destructor swaps in an
  // always-false check, so the host never calls into a freed window.
  is_main_ = definition.label == "main";
  if (is_main_) host_.set_webview_alive([this] { return alive(); });

  // The view is the window's only child. It is shown only for a visible definition, but the start
  // page loads either way.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  if (definition.visible) gtk_widget_show_all(window_);
  load_start_page();
}

MainWindow::~MainWindow() {
  if (is_main_) host_.set_webview_alive([] { return false; });
  // This destroy fires the window's destroy handler, which clears the pointers and calls closed_.
  if (window_ != nullptr) gtk_widget_destroy(window_);
}

void MainWindow::load_start_page() {
  if (view_ != nullptr) webkit_web_view_load_uri(view_, start_address_.c_str());
}

void MainWindow::answer_interface_request(WebKitURISchemeRequest* request) {
  // Answered at once, with the asset for the requested URI.
  finish_scheme_request(request, serve_asset(*host_.context().assets, webkit_uri_scheme_request_get_uri(request)));
}

void MainWindow::answer_command_request(WebKitURISchemeRequest* request) {
  SchemeRequest read = read_scheme_request(request);
  // An unreadable body gets a plain-text 500 reply carrying the allow-origin header, so the page
  // can read the failure.
  if (!read.body_readable) {
    HttpResponse failure;
    failure.status = 500;
    failure.headers.add("Content-Type", "text/plain");
    failure.headers.add("Access-Control-Allow-Origin", "*");
    const std::string text = "the request body could not be read";
    failure.body.assign(text.begin(), text.end());
    finish_scheme_request(request, std::move(failure));
    return;
  }
  // The reply may come later, from a posted main-thread task: keep the request alive.
  auto pending = GObjectPtr<WebKitURISchemeRequest>::retain(request);
  handle_command_call(host_, std::move(read.request), [pending](HttpResponse response) {
    finish_scheme_request(pending.get(), std::move(response));
  });
}

void MainWindow::on_channel_message(WebKitJavascriptResult* message) {
  // Messages that arrive after the view is gone are dropped.
  if (view_ == nullptr) return;
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  // A string is passed as its text and any other value as unindented JSON. A null result or a
  // missing page address becomes an empty text.
  std::unique_ptr<char, decltype(&g_free)> text(
      jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0), &g_free);
  const char* page = webkit_web_view_get_uri(view_);
  // Replies from the handler come back as scripts run in this view.
  handle_channel_message(host_, text ? text.get() : "", page ? page : "",
                         [this](std::string script) { run_script(script); });
}

void MainWindow::run_script(const std::string& script) {
  if (view_ == nullptr) return;
  // No world, source URI, cancellable or callback is given, so the script's result and errors are
  // discarded.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace tallyvane::desktop
