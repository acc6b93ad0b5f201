#include "src/serve_asset.h"

#include <gtest/gtest.h>

namespace tallyvane {

// The catalogue every case reads; its lookup_asset gives the bytes each expected key must produce.
const AssetCatalogue& test_catalogue();

namespace {

std::string body_of(const HttpResponse& r) { return {r.body.begin(), r.body.end()}; }
// Gives "<absent>" for a missing header, so a failed expectation prints a readable value instead
// of dereferencing null.
std::string header(const HttpResponse& r, std::string_view name) {
  const std::string* value = r.headers.find(name);
  return value ? *value : "<absent>";
}

TEST(ServeAsset, AnswersEachAddressWithItsFileAndType) {
  struct Case {
    const char* address;
    const char* served;  // key of the file expected
    const char* type;
  };
  // Addresses that do not resolve to a file fall back to "/index.html": a different letter case, a
  // missing file, another scheme or host, a host merely starting with localhost, or an empty
  // address. Query and fragment are dropped in either order, and percent escapes, doubled slashes,
  // backslashes, "." segments and a leading ".." are reduced before lookup.
  const Case cases[] = {
      {"tallyvane://localhost/", "/index.html", "text/html"},
      {"tallyvane://localhost", "/index.html", "text/html"},
      {"tallyvane://localhost/rechnung", "/index.html", "text/html"},
      {"tallyvane://localhost/info/", "/index.html", "text/html"},
      {"tallyvane://localhost/about", "/about.html", "text/html"},
      {"tallyvane://localhost/about/", "/about.html", "text/html"},
      {"tallyvane://localhost/docs", "/docs/index.html", "text/html"},
      {"tallyvane://localhost/_app/immutable/chunks/Ab12Cd.js", "/_app/immutable/chunks/Ab12Cd.js",
       "text/javascript"},
      {"tallyvane://localhost/_app/immutable/chunks/AB12CD.js", "/index.html", "text/html"},
      {"tallyvane://localhost/_app/immutable/assets/0.Xy.css", "/_app/immutable/assets/0.Xy.css", "text/css"},
      {"tallyvane://localhost/favicon.png", "/favicon.png", "image/png"},
      {"tallyvane://localhost/favicon.png?v=2#x", "/favicon.png", "image/png"},
      {"tallyvane://localhost/favicon.png#x?v=2", "/favicon.png", "image/png"},
      {"tallyvane://localhost/favicon.svg", "/favicon.svg", "image/svg+xml"},
      {"tallyvane://localhost/_app/version.json", "/_app/version.json", "application/json"},
      {"tallyvane://localhost/notes.txt", "/notes.txt", "text/plain"},
      {"tallyvane://localhost/README", "/README", "text/html"},
      {"tallyvane://localhost/missing.js", "/index.html", "text/html"},
      {"tallyvane://localhost/%61bout", "/about.html", "text/html"},
      {"tallyvane://localhost//_app//env.js", "/_app/env.js", "text/javascript"},
      {"tallyvane://localhost/_app\\env.js", "/_app/env.js", "text/javascript"},
      {"tallyvane://localhost/./_app/./env.js", "/_app/env.js", "text/javascript"},
      {"tallyvane://localhost/../index.html", "/index.html", "text/html"},
      {"https://evil.example/favicon.png", "/index.html", "text/html"},
      {"tallyvane://localhostevil/favicon.png", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
  };
  for (const Case& c : cases) {
    const HttpResponse r = serve_asset(test_catalogue(), c.address);
    EXPECT_EQ(r.status, 200) << c.address;
    EXPECT_EQ(header(r, "Content-Type"), c.type) << c.address;
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "tallyvane://localhost") << c.address;
    // Exactly two headers: Content-Type and Access-Control-Allow-Origin, nothing else.
    EXPECT_EQ(r.headers.fields().size(), 2u) << c.address;
    EXPECT_EQ(r.body, *test_catalogue().lookup_asset(c.served)) << c.address;
  }
}

TEST(ServeAsset, TypesByTheRequestedPathNotTheFallbackThatHit) {
  // "/about" has no ".", so its found content decides ("text/html" sniffed).
  EXPECT_EQ(header(serve_asset(test_catalogue(), "tallyvane://localhost/docs"), "Content-Type"), "text/html");
}

TEST(ServeAsset, WithoutAnIndexAnswers500WithTheReducedPath) {
  // No assets and no index, so the fallback itself misses and the answer is an error.
  const AssetCatalogue empty({}, {}, 0);
  // Reduced to "a/b": leading slash gone, %2F decoded to a slash, trailing slash and query
  // dropped.
  const HttpResponse r = serve_asset(empty, "tallyvane://localhost/a%2Fb/?q=1");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(header(r, "Content-Type"), "text/plain");
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "tallyvane://localhost");
  EXPECT_EQ(body_of(r), "asset not found: a/b");
  // Escapes that decode to invalid UTF-8 show as one U+FFFD replacement character per byte.
  EXPECT_EQ(body_of(serve_asset(empty, "tallyvane://localhost/%FF%FE")), "asset not found: \xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Sniffer, NamesPngAndTheHtmlRule) {
  struct Case {
    std::string content;
    const char* type;  // nullptr: nothing
  };
  // The HTML rule, as these cases fix it: optional leading whitespace, then a known tag name or
  // comment opener closed by ">" or a space, in any letter case; a longer name, an unclosed tag,
  // "<br/>" or "<svg>" name nothing.
  const Case cases[] = {
      {std::string("\x89PNG\r\n\x1a\n....", 12), "image/png"},
      {"<!DOCTYPE html><html>", "text/html"},
      {" \t\r\n\f<html>", "text/html"},
      {"<HtMl lang=de>", "text/html"},
      {"<p>x", "text/html"},
      {"<!-- c -->", "text/html"},
      {"<b>", "text/html"},
      {"<br/>", nullptr},
      {"<html", nullptr},
      {"<htmlx>", nullptr},
      {"<svg>", nullptr},
      {"export const x = 1", nullptr},
      {"", nullptr},
      {"%PDF-1.7", "application/pdf"},
      // Signatures that sit past the start name a type only with their leading bytes.
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
      {"var WEBP=1;", nullptr},
      {std::string("\0\0\0\x18" "ftypmp42", 12), "video/mp4"},
      {"var ftyp=1;", nullptr},
  };
  for (const Case& c : cases) {
    const auto type = sniff_content_type(
        std::span(reinterpret_cast<const std::uint8_t*>(c.content.data()), c.content.size()));
    if (c.type == nullptr) {
      EXPECT_FALSE(type.has_value()) << c.content;
    } else {
      EXPECT_EQ(type.value_or("<nothing>"), c.type) << c.content;
    }
  }
}

}  // namespace
}  // namespace tallyvane
