#pragma once
// The language the web view works in: German, the interface's language, whatever the
// system's. WebKitGTK takes the format of number and date fields from the web context's
// first preferred language (the page's lang attribute does not change it), so under an
// English or C locale "1,5" typed into a number field would leave it empty and dates
// would show as MM/DD/YYYY. Only the web view is set: the host's own locale, and with it
// the system's error texts the page receives, stays the user's.

#include <webkit2/webkit2.h>

namespace tallyvane::linux_desktop {

/// Gives `context` German ("de-DE", then "de") as its preferred languages. Call before
/// its first web view is created.
void set_web_view_language(WebKitWebContext* context);

}  // namespace tallyvane::linux_desktop
