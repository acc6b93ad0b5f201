/*
 * Gives the web context German as its preferred languages, "de-DE" first.
 */
#include "platform/linux/web_view_language.h"

namespace tallyvane::linux_desktop {

void set_web_view_language(WebKitWebContext* context) {
  // Static and null-terminated, as the WebKit call expects.
  static const gchar* const languages[] = {"de-DE", "de", nullptr};
  webkit_web_context_set_preferred_languages(context, languages);
}

}  // namespace tallyvane::linux_desktop
