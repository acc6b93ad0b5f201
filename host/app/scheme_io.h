#pragma once
// Copies a WebKit URI-scheme request into the host's transport-neutral request, and a
// response back into the web view. Main thread.

#include <webkit2/webkit2.h>

#include "src/http_types.h"

namespace tallyvane::desktop {

/// Method, full address, every header and the whole body. A body that cannot be read
/// leaves `body_readable` false (the caller answers with an error instead).
struct SchemeRequest {
  HttpRequest request;
  bool body_readable = true;
};
SchemeRequest read_scheme_request(WebKitURISchemeRequest* request);

/// Answers the request: status, every header (Content-Type also in the header map:
/// the content-type setter alone does not reach the page) and the body.
void finish_scheme_request(WebKitURISchemeRequest* request, HttpResponse response);

}  // namespace tallyvane::desktop
