/*
 * Converts between a WebKit URI-scheme request and the host's HttpRequest/HttpResponse.
 * read_scheme_request copies the method, the whole URI, each header and the drained body stream.
 * finish_scheme_request does the reverse: it wraps the response body in a memory stream, sets the
 * status with libsoup's reason phrase and the headers, then finishes the request.
 */
#include "app/scheme_io.h"

#include <libsoup/soup.h>

#include <memory>
#include <vector>

#include "app/gobject_ptr.h"

namespace tallyvane::desktop {
namespace {

// Reads in 64 KiB chunks until end of stream, appending each chunk to `out`; on a read error it
// returns false and keeps whatever was already appended.
bool read_all(GInputStream* stream, std::vector<std::uint8_t>& out) {
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    GError* error = nullptr;
    const gssize got = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, &error);
    if (got < 0) {
      // The error's message is dropped; only false reaches the caller.
      g_error_free(error);
      return false;
    }
    if (got == 0) return true;
    out.insert(out.end(), chunk, chunk + got);
  }
}

}  // namespace

SchemeRequest read_scheme_request(WebKitURISchemeRequest* request) {
  SchemeRequest read;
  HttpRequest& http = read.request;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A request that reports no method is treated as GET.
  http.method = method ? method : "GET";
  // `path` holds the full URI as WebKit reports it, not only its path part.
  http.path = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) http.headers.add(name, value);
  }
  const auto body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  // With no body stream, `body_readable` stays true and the body stays empty.
  if (body) read.body_readable = read_all(body.get(), http.body);
  return read;
}

void finish_scheme_request(WebKitURISchemeRequest* request, HttpResponse response) {
  // The vector is moved to the heap, and the free function deletes it once the last GBytes
  // reference goes, so the bytes outlive this call for as long as the stream reads them.
  auto* body = new std::vector<std::uint8_t>(std::move(response.body));  // owned by the GBytes
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, body);
  const auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  // The size is taken before this function drops its own GBytes reference; the memory stream keeps
  // its own reference.
  const auto size = static_cast<gint64>(g_bytes_get_size(bytes));
  g_bytes_unref(bytes);

  const auto answer = GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  // soup_status_get_phrase supplies the standard reason phrase for the numeric status, for example
  // "Not Found" for 404.
  webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status),
                                        soup_status_get_phrase(static_cast<guint>(response.status)));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& field : response.headers.fields()) {
    soup_message_headers_append(headers, field.name.c_str(), field.value.c_str());
  }
  if (const std::string* type = response.headers.find("Content-Type")) {
    webkit_uri_scheme_response_set_content_type(answer.get(), type->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

}  // namespace tallyvane::desktop
