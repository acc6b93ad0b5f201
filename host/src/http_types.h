#pragma once
// Transport-neutral request and response of the host's private origins. The web view
// layer copies its request into `HttpRequest` and the response back out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyvane {

/// Request and response headers; names compare without regard to ASCII case.
class Headers {
 public:
  struct Field {
    std::string name;
    std::string value;
  };

  /// Appends a header (a repeated name keeps every value; `find` gives the first).
  void add(std::string name, std::string value) { fields_.push_back({std::move(name), std::move(value)}); }
  /// Replaces every header of that name by one.
  void set(std::string_view name, std::string value);
  /// Value of the first header of that name, or nullptr.
  const std::string* find(std::string_view name) const;
  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }

 private:
  std::vector<Field> fields_;
};

struct HttpRequest {
  std::string method;  ///< "POST", "OPTIONS", "GET" …
  /// The path of the address, still percent-encoded ("/plugin%3Afs%7Cexists"); a full
  /// address ("tallyvane-ipc://localhost/…") is accepted too.
  std::string path;
  Headers headers;
  std::vector<std::uint8_t> body;
  /// The calling page's origin as the web view reports it. When set it stands for the
  /// Origin header (for web views that do not expose that header); otherwise the Origin
  /// header is read.
  std::optional<std::string> origin;
};

struct HttpResponse {
  int status = 200;
  Headers headers;
  std::vector<std::uint8_t> body;
};

}  // namespace tallyvane
