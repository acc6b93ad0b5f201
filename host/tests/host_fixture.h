#pragma once
// A host on a fake platform with a real temporary Downloads folder, and helpers that
// make calls the way the page's bridge script does.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "config/app_context.h"
#include "platform/fake/fake_platform.h"
#include "src/bridge_contract.h"
#include "src/command_intake.h"

namespace tallyvane {

const AssetCatalogue& test_catalogue();

namespace testing_support {

struct Reply {
  int status = 0;
  std::string reply_status;  ///< "ok", "error", or "" when the header is absent
  std::string content_type;
  std::string body;
  /// The body read as JSON (the result, or the error's message string).
  Json json() const { return Json::parse(body); }
  std::string message() const { return reply_status == "error" ? json().get<std::string>() : body; }
};

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class HostTest : public ::testing::Test {
 protected:
  HostTest() : host_(Host::start(build_app_context(test_catalogue()), platform_, 2).value()) {}

  /// A well-formed request for `key` with JSON arguments.
  HttpRequest json_request(std::string_view key, const Json& args) const {
    HttpRequest request = base_request(key);
    request.headers.add("Content-Type", "application/json");
    const std::string text = args.dump();
    request.body.assign(text.begin(), text.end());
    return request;
  }

  /// A well-formed request for `key` with a raw body and extra headers.
  HttpRequest bytes_request(std::string_view key, std::string_view body,
                            std::initializer_list<std::pair<std::string, std::string>> headers = {}) const {
    HttpRequest request = base_request(key);
    request.headers.add("Content-Type", "application/octet-stream");
    for (const auto& [name, value] : headers) request.headers.add(name, value);
    request.body.assign(body.begin(), body.end());
    return request;
  }

  HttpRequest base_request(std::string_view key) const {
    HttpRequest request;
    request.method = "POST";
    request.path = "/" + percent_encode(key);
    request.headers.add(std::string(bridge::k_key_header), host_->bridge_key());
    request.headers.add("Origin", "tallyvane://localhost");
    request.headers.add(std::string(bridge::k_callback_header), "11");
    request.headers.add(std::string(bridge::k_error_header), "12");
    return request;
  }

  /// Sends the request and lets every task it started finish; nothing when no reply came.
  std::optional<Reply> send(HttpRequest request) {
    std::optional<HttpResponse> response;
    handle_command_call(*host_, std::move(request), [&](HttpResponse r) { response = std::move(r); });
    settle();
    if (!response) return std::nullopt;
    Reply reply;
    reply.status = response->status;
    if (const auto* s = response->headers.find(bridge::k_reply_status_header)) reply.reply_status = *s;
    if (const auto* t = response->headers.find("Content-Type")) reply.content_type = *t;
    reply.body.assign(response->body.begin(), response->body.end());
    return reply;
  }

  /// Sends a JSON call and expects a reply.
  Reply call(std::string_view key, const Json& args) {
    auto reply = send(json_request(key, args));
    EXPECT_TRUE(reply.has_value()) << key;
    return reply.value_or(Reply{});
  }

  /// Waits for the worker pool to run dry, then runs the replies it posted.
  void settle() {
    host_->pool().wait_idle();
    platform_.run_posted();
  }

  static std::string percent_encode(std::string_view text) {
    static constexpr char k_hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
          c == '.' || c == '~') {
        out.push_back(static_cast<char>(c));
      } else {
        out.push_back('%');
        out.push_back(k_hex[c >> 4]);
        out.push_back(k_hex[c & 15]);
      }
    }
    return out;
  }

  std::string downloads() const { return platform_.downloads().string(); }

  FakePlatform platform_;
  std::unique_ptr<Host> host_;
};

}  // namespace testing_support
}  // namespace tallyvane
