/*
 * Tests how the host takes in command calls on both paths. Over HTTP, send and handle_command_call
 * check the method, headers, origin and body in a fixed order. Over the message channel,
 * handle_channel_message answers with scripts. Calls that pass intake go through the bridge key
 * check, the capability grants and the command's argument reader. Intake faults answer 500 as
 * plain text, while command errors answer 200 with a reply status of "error". A wrong bridge key
 * gets no answer at all, only one bounded log line. The file ends with direct tests of
 * run_command_call with hand-built capability sets and of the JSON reader's error texts.
 */
#include <gtest/gtest.h>

#include "src/json_reader.h"
#include "src/text.h"
#include "tests/host_fixture.h"

namespace tallyvane {
namespace {

using testing_support::HostTest;
using testing_support::Reply;

class Intake : public HostTest {};

// OPTIONS is a preflight: 200 with an empty body.
TEST_F(Intake, AnswersOptionsAndRefusesOtherMethods) {
  HttpRequest options = base_request("greet");
  options.method = "OPTIONS";
  auto reply = send(options);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "");

  std::optional<HttpResponse> raw;
  // Calling the handler directly yields the raw HttpResponse, so its CORS headers can be read.
  handle_command_call(*host_, options, [&](HttpResponse r) { raw = std::move(r); });
  ASSERT_TRUE(raw);
  EXPECT_EQ(*raw->headers.find("Access-Control-Allow-Headers"), "*");
  EXPECT_EQ(*raw->headers.find("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(*raw->headers.find("Access-Control-Expose-Headers"), "Tallyvane-Reply-Status");

  // Method names are matched exactly: lowercase "post" and an empty method are refused like GET.
  for (const char* method : {"GET", "PUT", "DELETE", "post", ""}) {
    HttpRequest request = json_request("greet", {{"name", "x"}});
    request.method = method;
    const auto r = send(request);
    ASSERT_TRUE(r) << method;
    EXPECT_EQ(r->status, 405) << method;
    EXPECT_EQ(r->content_type, "text/plain") << method;
    EXPECT_EQ(r->body, "only POST and OPTIONS are allowed") << method;
  }
}

// Each case spoils one part of an otherwise valid greet request. The expected text is the first
// fault in the order content type, bridge key, origin, callback, error id, then body. Intake
// faults carry status 500 and no reply status.
TEST_F(Intake, ReadsTheRequestInOrderAndNamesTheFirstFault) {
  struct Case {
    const char* what;
    std::function<void(HttpRequest&)> change;
    const char* text;
  };
  // Rebuilds the header list without every field whose name matches, ignoring case.
  const auto drop = [](const char* name) {
    return [name](HttpRequest& r) {
      Headers kept;
      for (const auto& f : r.headers.fields())
        if (!equals_ignore_case(f.name, name)) kept.add(f.name, f.value);
      r.headers = kept;
    };
  };
  const auto set = [](const char* name, std::string value) {
    return [name, value](HttpRequest& r) { r.headers.set(name, value); };
  };
  // 4294967296 is 2^32, one past the largest 32-bit unsigned value. Control or non-ASCII bytes
  // fail the "string" check before the number is read.
  const Case cases[] = {
      {"bad content type", set("Content-Type", "json"), "unknown content type"},
      {"content type not ASCII", set("Content-Type", "application/j\xC3\xA4" "son"), "unknown content type"},
      {"content type before key", [&](HttpRequest& r) { drop("Tallyvane-Bridge-Key")(r); set("Content-Type", "??")(r); },
       "unknown content type"},
      {"no key", drop("Tallyvane-Bridge-Key"), "missing Tallyvane-Bridge-Key header"},
      {"key not ASCII", set("Tallyvane-Bridge-Key", "\x01\x02"), "Tallyvane-Bridge-Key header value must be a string"},
      {"no origin", drop("Origin"), "missing Origin header"},
      {"origin not ASCII", set("Origin", "tallyvane://l\xC3\xB6" "calhost"), "Origin header value must be a string"},
      {"origin null", set("Origin", "null"), "Origin header is not a valid URL"},
      {"origin empty", set("Origin", ""), "Origin header is not a valid URL"},
      {"no callback", drop("Tallyvane-Callback"), "missing Tallyvane-Callback header"},
      {"callback text", set("Tallyvane-Callback", "abc"), "Tallyvane-Callback header value must be a numeric string"},
      {"callback negative", set("Tallyvane-Callback", "-1"), "Tallyvane-Callback header value must be a numeric string"},
      {"callback too big", set("Tallyvane-Callback", "4294967296"),
       "Tallyvane-Callback header value must be a numeric string"},
      {"callback not ASCII", set("Tallyvane-Callback", "1\x7f"), "Tallyvane-Callback header value must be a string"},
      {"no error id", drop("Tallyvane-Error"), "missing Tallyvane-Error header"},
      {"error id text", set("Tallyvane-Error", "1.5"), "Tallyvane-Error header value must be a numeric string"},
      {"text/plain", set("Content-Type", "text/plain"), "content type text/plain is not implemented"},
      {"bad JSON", [](HttpRequest& r) { r.body = {'{', 'x'}; }, "key must be a string at line 1 column 2"},
  };
  for (const Case& c : cases) {
    HttpRequest request = json_request("greet", {{"name", "x"}});
    c.change(request);
    const auto reply = send(request);
    ASSERT_TRUE(reply) << c.what;
    EXPECT_EQ(reply->status, 500) << c.what;
    EXPECT_EQ(reply->content_type, "text/plain") << c.what;
    EXPECT_EQ(reply->reply_status, "") << c.what;
    EXPECT_EQ(reply->body, c.text) << c.what;
  }
}

// Once the liveness callback says the web view is gone, intake refuses with 500 before any command
// runs.
TEST_F(Intake, RefusesEveryCallOnceTheWebViewIsGone) {
  host_->set_webview_alive([] { return false; });
  const auto reply = send(json_request("greet", {{"name", "x"}}));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 500);
  EXPECT_EQ(reply->body, "failed to acquire webview reference");
}

// Sends greet with the given key while capturing stderr. A wrong key must yield no reply, so the
// log line is all that is returned.
class WrongKey : public Intake {
 protected:
  std::string log_of(const std::string& key) {
    HttpRequest request = json_request("greet", {{"name", "x"}});
    request.headers.set(bridge::k_key_header, key);
    ::testing::internal::CaptureStderr();
    const auto reply = send(request);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(reply.has_value()) << key;
    return log;
  }
};

TEST_F(WrongKey, GetsNoReplyAndOneLineWithTheLengthAndFirstCharacters) {
  const std::string log = log_of("wrong-key-0123456789");
  // The log shows the received length and at most the first four characters.
  EXPECT_EQ(log, "tallyvane: dropped a command call with a wrong bridge key: length 20, beginning \"wron\"\n");
}

// The received keys lie close to the real one: shifted, cut, extended, doubled. None may bring a
// 5-character run of the real key into the log.
TEST_F(WrongKey, NeverPutsFiveCharactersOfTheRealKeyIntoTheLog) {
  const std::string real = host_->bridge_key();
  ASSERT_EQ(real.size(), 20u);
  const std::string received[] = {
      real.substr(0, 19),                          // one character short
      real + "x",                                  // one character more
      real.substr(1),                              // the first character missing
      "x" + real,                                  // a character in front
      real.substr(0, 10) + "~" + real.substr(11),  // one character changed
      "~~~~" + real.substr(0, 16),                 // a long run of it, shifted
      real + real,
      "a" + real + "b" + real,
  };
  for (const std::string& key : received) {
    const std::string log = log_of(key);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("length " + std::to_string(key.size()) + ","), std::string::npos) << log;
    // A 20-character key has 16 windows of length 5 (positions 0 to 15), and each is searched for.
    for (std::size_t at = 0; at + 5 <= real.size(); ++at)
      EXPECT_EQ(log.find(real.substr(at, 5)), std::string::npos) << "run at " << at << " in " << log;
  }
}

// The shown prefix stops at the first byte that is a control character, a quote, a backslash or
// outside ASCII. The length still counts bytes, so a two-byte 'ä' plus "bcde" gives length 6.
TEST_F(WrongKey, ShowsOnlyPlainVisibleCharactersOnOneLine) {
  struct Case {
    std::string key;
    const char* shown;
  };
  const Case cases[] = {
      {"", "length 0, beginning \"\""},
      {"ab", "length 2, beginning \"ab\""},
      {"a\nb\rcd", "length 6, beginning \"a\""},
      {"\"abc", "length 4, beginning \"\""},
      {"ab\\c", "length 4, beginning \"ab\""},
      {"\xc3\xa4" "bcde", "length 6, beginning \"\""},
  };
  for (const Case& c : cases) {
    // Keys like these reach the host over the message channel, whose JSON carries any text.
    std::optional<std::string> answered;
    ::testing::internal::CaptureStderr();
    handle_channel_message(*host_,
                           Json{{"cmd", "greet"}, {"callback", 1}, {"error", 2}, {"payload", {{"name", "x"}}},
                                {"options", {{"headers", Json::object()}}}, {"key", c.key}}
                               .dump(),
                           "tallyvane://localhost/", [&](std::string script) { answered = std::move(script); });
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The wrong key produces no script for the page at all.
    EXPECT_FALSE(answered) << c.shown;
    EXPECT_EQ(log, std::string("tallyvane: dropped a command call with a wrong bridge key: ") + c.shown + "\n");
  }
}

// A valid greet answers 200 with reply status "ok" and JSON content.
TEST_F(Intake, GreetsByNameAndReportsEachKindOfArgumentFault) {
  const Reply hello = call("greet", {{"name", "Max Mustermann"}});
  EXPECT_EQ(hello.status, 200);
  EXPECT_EQ(hello.reply_status, "ok");
  EXPECT_EQ(hello.content_type, "application/json");
  EXPECT_TRUE(hello.json().get<std::string>().starts_with("Hello, Max Mustermann!")) << hello.body;

  struct Case {
    Json args;
    const char* message;
  };
  // An array payload has no named keys, so it reads as a missing name. Floats print in full
  // decimal with at least one fractional digit: 1e20 becomes 100000000000000000000.0 and -1e-7
  // becomes -0.0000001.
  const Case cases[] = {
      {Json::object(), "invalid args `name` for command `greet`: command greet missing required key name"},
      {Json::array(), "invalid args `name` for command `greet`: command greet missing required key name"},
      {{{"name", 5}}, "invalid args `name` for command `greet`: invalid type: integer `5`, expected a string"},
      {{{"name", -5}}, "invalid args `name` for command `greet`: invalid type: integer `-5`, expected a string"},
      {{{"name", 2.5}}, "invalid args `name` for command `greet`: invalid type: floating point `2.5`, expected a string"},
      {{{"name", 5.0}}, "invalid args `name` for command `greet`: invalid type: floating point `5.0`, expected a string"},
      {{{"name", 1e20}},
       "invalid args `name` for command `greet`: invalid type: floating point `100000000000000000000.0`, expected a string"},
      {{{"name", -1e-7}},
       "invalid args `name` for command `greet`: invalid type: floating point `-0.0000001`, expected a string"},
      {{{"name", true}}, "invalid args `name` for command `greet`: invalid type: boolean `true`, expected a string"},
      {{{"name", nullptr}}, "invalid args `name` for command `greet`: invalid type: null, expected a string"},
      {{{"name", Json::array()}}, "invalid args `name` for command `greet`: invalid type: sequence, expected a string"},
      {{{"name", Json::object()}}, "invalid args `name` for command `greet`: invalid type: map, expected a string"},
  };
  for (const Case& c : cases) {
    const Reply r = call("greet", c.args);
    EXPECT_EQ(r.reply_status, "error") << c.args;
    EXPECT_EQ(r.message(), c.message) << c.args;
  }

  // A raw bytes payload cannot supply the keyed value greet needs.
  const auto bytes = send(bytes_request("greet", "raw"));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->message(),
            "invalid args `name` for command `greet`: command greet expected a value for key name but the IPC call "
            "used a bytes payload");
}

TEST_F(Intake, ChecksServiceKeysAgainstTheGrantsAndNamesWhatIsMissing) {
  struct Case {
    const char* key;
    const char* message;
  };
  // Ungranted service keys report the whole key as not allowed by ACL. The three "not found"
  // service keys must have passed the grants, and their message names only the part after the bar.
  // Keys without the service prefix, including the empty key, report the whole key as not found.
  const Case cases[] = {
      {"plugin:fs|remove", "Command plugin:fs|remove not allowed by ACL"},
      {"plugin:fs|read_file", "Command plugin:fs|read_file not allowed by ACL"},
      {"plugin:fs", "Command plugin:fs not allowed by ACL"},
      {"plugin:shell|execute", "Command plugin:shell|execute not allowed by ACL"},
      {"plugin:window|title", "Command title not found"},
      {"plugin:fs|open", "Command open not found"},
      {"plugin:event|listen", "Command listen not found"},
      {"hello", "Command hello not found"},
      {"", "Command  not found"},
  };
  for (const Case& c : cases) {
    const Reply r = call(c.key, Json::object());
    EXPECT_EQ(r.status, 200) << c.key;
    EXPECT_EQ(r.reply_status, "error") << c.key;
    EXPECT_EQ(r.message(), c.message) << c.key;
  }
}

TEST_F(Intake, RefusesGrantedKeysFromAnyOtherOrigin) {
  // Only the host's own origin is admitted. A port, another scheme, a longer host name or a file
  // URL all fail the grant.
  for (const char* origin : {"https://evil.example", "http://localhost", "tallyvane://localhost:8080",
                             "tallyvane-ipc://localhost", "tallyvane://localhost.evil", "file:///index.html"}) {
    HttpRequest request = json_request("plugin:app|version", Json::object());
    request.headers.set("Origin", origin);
    const auto reply = send(request);
    ASSERT_TRUE(reply) << origin;
    EXPECT_EQ(reply->message(), "Command plugin:app|version not allowed by ACL") << origin;
  }
  // The host's own command lies outside the grants, whatever the origin.
  HttpRequest greet = json_request("greet", {{"name", "x"}});
  greet.headers.set("Origin", "https://evil.example");
  EXPECT_EQ(send(greet)->reply_status, "ok");
}

TEST_F(Intake, TakesTheOriginTheWebViewReportsOverTheHeader) {
  HttpRequest request = json_request("plugin:app|version", Json::object());
  request.headers.set("Origin", "https://evil.example");
  // The origin the web view reports takes precedence over the Origin header the page sends.
  request.origin = "tallyvane://localhost/rechnung";
  EXPECT_EQ(send(request)->json(), "2.1.2");
}

TEST_F(Intake, DecodesTheKeyFromThePathAndAnswersTheVersion) {
  HttpRequest request = json_request("x", Json::object());
  // The key is read from the percent-decoded path (%3A is ':' and %7C is '|'), which overrides the
  // key the request was built with.
  request.path = "tallyvane-ipc://localhost/plugin%3Aapp%7Cversion";
  const auto reply = send(request);
  EXPECT_EQ(reply->reply_status, "ok");
  EXPECT_EQ(reply->json(), "2.1.2");
  HttpRequest empty_body = json_request("plugin:app|version", Json::object());
  // An empty body is read as no arguments.
  empty_body.body.clear();
  EXPECT_EQ(send(empty_body)->json(), "2.1.2");
}

TEST_F(Intake, MessageChannelRepliesThroughTheCallbacks) {
  std::vector<std::string> scripts;
  const auto post = [&](const Json& message) {
    scripts.clear();
    handle_channel_message(*host_, message.dump(), "tallyvane://localhost/info",
                           [&](std::string s) { scripts.push_back(std::move(s)); });
    settle();
  };
  // Success is answered through the callback id (3), and failures through the error id (4).
  const Json base = {{"cmd", "plugin:app|version"}, {"callback", 3}, {"error", 4}, {"payload", Json::object()},
                     {"options", {{"headers", Json::object()}, {"customProtocolIpcBlocked", true}}},
                     {"key", host_->bridge_key()}};
  post(base);
  EXPECT_EQ(scripts, std::vector<std::string>{"window.__TALLYVANE_REPLY__(3, \"2.1.2\")"});

  Json refused = base;
  refused["cmd"] = "plugin:fs|remove";
  post(refused);
  EXPECT_EQ(scripts,
            std::vector<std::string>{"window.__TALLYVANE_REPLY__(4, \"Command plugin:fs|remove not allowed by ACL\")"});

  Json wrong = base;
  wrong["key"] = "nope";
  ::testing::internal::CaptureStderr();
  post(wrong);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(scripts.empty());

  scripts.clear();
  // Text that is not valid JSON has no callback to answer, so the reader's message goes to
  // console.error instead.
  handle_channel_message(*host_, "{\"cmd\":", "tallyvane://localhost/",
                         [&](std::string s) { scripts.push_back(std::move(s)); });
  EXPECT_EQ(scripts, std::vector<std::string>{"console.error(\"EOF while parsing a value at line 1 column 7\")"});

  Json missing = base;
  missing.erase("callback");
  post(missing);
  EXPECT_EQ(scripts, std::vector<std::string>{"console.error(\"missing field `callback`\")"});
}

// The host's own commands are decided before any grant is looked up: with no grant at all
// `greet` still answers, unless the set is told to check the host's commands as well.
TEST(OwnCommands, AnswerWithAnEmptyCapabilitySetUnlessItChecksThem) {
  // A grant for local calls from the main window, with no scope.
  const CommandGrant main_grant{true, {}, {"main"}, {}, std::nullopt};
  struct Case {
    const char* label;
    bool check_own_commands;
    std::vector<std::string> granted;
    const char* key;
    bool ok;
    std::string message;  ///< the result text, or the error's
  };
  const std::string hello = "Hello, Max! You've been greeted from the native host.";
  const Case cases[] = {
      {"greet, empty set", false, {}, "greet", true, hello},
      {"unknown name, empty set", false, {}, "hello", false, "Command hello not found"},
      {"service key, empty set", false, {}, "plugin:app|version", false,
       "Command plugin:app|version not allowed by ACL"},
      {"greet, checked, no grant", true, {}, "greet", false, "Command greet not allowed by ACL"},
      {"greet, checked, granted", true, {"greet"}, "greet", true, hello},
  };
  for (const Case& c : cases) {
    AppContext context = build_app_context(test_catalogue());
    // Starts from an empty set, so only the keys each case grants are allowed.
    context.authority = CapabilitySet{};
    context.authority.check_own_commands = c.check_own_commands;
    for (const std::string& key : c.granted) context.authority.allowed_commands[key] = {main_grant};
    FakePlatform platform;
    // Built directly with a fixed 20-character key, without drawing one from the platform.
    Host host(std::move(context), platform, std::string(20, 'k'), 1);
    CommandCall call;
    call.key = c.key;
    call.args = Json{{"name", "Max"}};
    // The call carries the host's own key, so it passes the bridge key check.
    call.bridge_key = host.bridge_key();
    call.origin = "tallyvane://localhost";
    std::vector<CommandReply> replies;
    run_command_call(host, std::move(call), [&](CommandReply r) { replies.push_back(std::move(r)); });
    // The reply is collected only after the pool is idle and the platform's posted tasks have run.
    host.pool().wait_idle();
    platform.run_posted();
    // Each call yields exactly one reply, whether it succeeds or fails.
    ASSERT_EQ(replies.size(), 1u) << c.label;
    EXPECT_EQ(replies[0].ok, c.ok) << c.label;
    EXPECT_EQ(std::get<Json>(replies[0].value), c.message) << c.label;
  }
}

TEST(JsonReader, NamesTheFaultWithLineAndColumn) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Columns are 1-based at the offending character; empty input reports column 0. "01" fails at
  // the second digit, since a leading zero may not be followed by more digits.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"x", "expected value at line 1 column 1"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{}x", "trailing characters at line 1 column 3"},
      {"{\n  \"a\": tru\n}", "expected ident at line 2 column 11"},
      {"\"\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"1e999", "number out of range at line 1 column 5"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"[\"a\"", "EOF while parsing a list at line 1 column 4"},
  };
  for (const Case& c : cases) {
    const auto r = read_json(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.message) << c.text;
  }
  // Nesting up to 128 levels is accepted. The 129th opening bracket is reported as exceeding the
  // limit, at column 129.
  EXPECT_EQ(read_json(std::string(128, '[') + std::string(128, ']')).ok(), true);
  EXPECT_EQ(read_json(std::string(129, '[') + std::string(129, ']')).error(),
            "recursion limit exceeded at line 1 column 129");
  // The escaped surrogate pair is joined into one code point, equal to the emoji written directly.
  EXPECT_EQ(*read_json(R"({"a":[1,-2,2.5,"\u00e4\ud83d\ude00",true,null]})"),
            Json::parse(R"({"a":[1,-2,2.5,"ä😀",true,null]})"));
}

}  // namespace
}  // namespace tallyvane
