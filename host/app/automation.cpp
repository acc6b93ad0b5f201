/*
 * Turns on WebDriver automation for a web context when built with TALLYVANE_AUTOMATION.
 * automation_requested looks through argv, skipping the program name, for an argument exactly
 * equal to "--automation". allow_automation enables automation on the context and, for each
 * session that starts, reports the application's name and version. Every request that session
 * makes for a new web view is answered with whatever *view holds at that moment. Without the build
 * option, both functions do nothing and look at nothing.
 */
#include "app/automation.h"

#include <string_view>

namespace tallyvane::desktop {

#ifdef TALLYVANE_AUTOMATION

bool automation_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") return true;
  }
  return false;
}

void allow_automation(WebKitWebContext* context, WebKitWebView** view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, "tallyvane");
                     webkit_application_info_set_version(info, 2, 1, 2);
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     // The session drives the one window there is; it never gets another.
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) -> WebKitWebView* {
                                        // The pointer is read when the session asks, not when the
                                        // handler is connected, so the view created after
                                        // allow_automation ran is the one handed back.
                                        return *static_cast<WebKitWebView**>(view);
                                      }),
                                      view);
                   }),
                   view);
}

#else

bool automation_requested(int, char**) { return false; }

void allow_automation(WebKitWebContext*, WebKitWebView**) {}

#endif

}  // namespace tallyvane::desktop
