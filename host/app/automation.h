#pragma once
// WebKitWebDriver support: compiled in only with TALLYVANE_AUTOMATION=ON, and then used
// only when the process is started with "--automation".

#include <webkit2/webkit2.h>

namespace tallyvane::desktop {

/// True when this build may be driven and `argv` asks for it. Without the build option
/// always false: the arguments are not even looked at.
bool automation_requested(int argc, char** argv);

/// Lets a WebDriver session drive the app's own web view (`*view`, filled in later).
void allow_automation(WebKitWebContext* context, WebKitWebView** view);

}  // namespace tallyvane::desktop
