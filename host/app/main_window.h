#pragma once
// A window of the configuration (here only `main`) with its web view: the two private
// schemes, the page scripts, the message channel, and the policy that keeps the view on
// the interface. Main thread.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "app/gobject_ptr.h"
#include "config/app_context.h"
#include "src/host.h"
#include "src/result.h"

namespace tallyvane::desktop {

class MainWindow {
 public:
  /// Creates the profile folder, the web context, the window and its web view, shows the
  /// window and loads the start page. `automation`: let WebKitWebDriver drive this view.
  /// `closed` runs once the window is destroyed. Fails with the reason when the profile
  /// folder cannot be created.
  static Result<std::unique_ptr<MainWindow>> create(Host& host, const WindowDefinition& definition, bool automation,
                                                    std::function<void()> closed);

  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow();

  /// Until the window is closed; afterwards null.
  WebKitWebView* web_view() const { return view_; }
  bool alive() const { return view_ != nullptr; }

 private:
  MainWindow(Host& host, std::function<void()> closed) : host_(host), closed_(std::move(closed)) {}
  void build(const WindowDefinition& definition, const std::filesystem::path& profile, bool automation);
  void answer_interface_request(WebKitURISchemeRequest* request);
  void answer_command_request(WebKitURISchemeRequest* request);
  void on_channel_message(WebKitJavascriptResult* message);
  void run_script(const std::string& script);
  void load_start_page();

  Host& host_;
  std::function<void()> closed_;
  bool is_main_ = false;  ///< the window whose web view the command intake asks for
  std::string start_address_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_;
  GtkWidget* window_ = nullptr;     // owned by GTK until destroyed
  WebKitWebView* view_ = nullptr;  // a child of window_
};

}  // namespace tallyvane::desktop
