/*
 * Takes command calls from the page over two transports and hands them to one checker.
 * handle_command_call reads an HTTP request to the command scheme, and handle_channel_message
 * reads a JSON script message; each validates its input and builds a CommandCall. run_command_call
 * then compares the bridge key, checks capability grants and dispatches to the host's own commands
 * or to a plugin service. Each reply goes back the way the call came: as an HTTP response built by
 * reply_to_http, or as a script that calls the page's reply function with the callback or error
 * id.
 */
#include "src/command_intake.h"

#include <charconv>
#include <cstdio>

#include "src/args.h"
#include "src/bridge_contract.h"
#include "src/json_reader.h"
#include "src/services.h"
#include "src/text.h"

namespace tallyvane {
namespace {

constexpr std::string_view k_main = "main";

// Any origin may call, and the reply status header is exposed so that page script can read it from
// a cross-origin response.
void add_cors(HttpResponse& response) {
  response.headers.add("Access-Control-Allow-Origin", "*");
  response.headers.add("Access-Control-Expose-Headers", std::string(bridge::k_reply_status_header));
}

HttpResponse plain(int status, std::string_view text) {
  HttpResponse response;
  response.status = status;
  response.headers.add("Content-Type", "text/plain");
  add_cors(response);
  response.body.assign(text.begin(), text.end());
  return response;
}

// The token characters of HTTP: letters, digits and the listed punctuation.
bool is_tchar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// "type/subtype" of a media type (lower case), or nothing when the text is not one.
std::optional<std::string> media_type_essence(std::string_view value) {
  // Parameters after ';' are dropped and blanks trimmed; the slash must be neither first nor last,
  // and every other character must be a token character. Example: "Application/JSON;
  // charset=utf-8" gives "application/json", while "a/b/c" fails on its second slash.
  const std::size_t semicolon = value.find(';');
  std::string_view essence = value.substr(0, semicolon);
  while (!essence.empty() && (essence.front() == ' ' || essence.front() == '\t')) essence.remove_prefix(1);
  while (!essence.empty() && (essence.back() == ' ' || essence.back() == '\t')) essence.remove_suffix(1);
  const std::size_t slash = essence.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == essence.size()) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < essence.size(); ++i) {
    if (i != slash && !is_tchar(essence[i])) return std::nullopt;
    out.push_back(ascii_lower(essence[i]));
  }
  return out;
}

// Only plain digits pass; from_chars then rejects values that overflow. Example: "4294967295"
// passes, but "4294967296" is out of range and gives nothing.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Three distinct texts: the header is absent, it is not visible ASCII, or it is not a u32 number.
Result<std::uint32_t> id_header(const Headers& headers, std::string_view name) {
  const std::string* value = headers.find(name);
  const std::string n(name);
  if (value == nullptr) return fail("missing " + n + " header");
  if (!is_visible_ascii(*value)) return fail(n + " header value must be a string");
  const auto id = parse_u32(*value);
  if (!id) return fail(n + " header value must be a numeric string");
  return *id;
}

// An absolute URL: a scheme, ":", and no spaces or control characters.
bool is_valid_url(std::string_view text) {
  if (text.empty() || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) return false;
  std::size_t i = 1;
  while (i < text.size() && text[i] != ':') {
    const char c = text[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
          c == '.'))
      return false;
    ++i;
  }
  if (i == text.size()) return false;
  for (char c : text.substr(i))
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  return true;
}

// Local when the page is one of the host's own interface pages: scheme and host of the
// private interface origin, no port or user part.
CallOrigin call_origin(std::string_view url) {
  const std::string_view origin = bridge::k_interface_origin;
  if (starts_with_ignore_case(url, origin)) {
    const std::string_view rest = url.substr(origin.size());
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') return {true, {}};
  }
  return {false, std::string(url)};
}

// Bridge keys compared in constant time: the comparison reveals nothing about the key.
bool same_key(std::string_view a, std::string_view b) {
  // A length mismatch returns at once. For equal lengths, every byte's XOR is ORed into
  // difference, so the loop always runs to the end, wherever the first differing byte is.
  if (a.size() != b.size()) return false;
  unsigned difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// The received key as the log line shows it: its length and at most its first four
// characters, cut before the first one that is not plain visible ASCII. However close the
// received key comes to the real one, the line holds no more than four of its characters.
std::string loggable_key(std::string_view received) {
  // Example: a received key of a, b, a double quote, c, d is logged as "length 5, beginning
  // \"ab\"", cut before the quote.
  constexpr std::size_t k_shown = 4;
  std::string shown;
  for (char c : received.substr(0, k_shown)) {
    // Visible ASCII only: anything else would be escaped into more than one character.
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f || c == '"' || c == '\\') break;
    shown += c;
  }
  return "length " + std::to_string(received.size()) + ", beginning \"" + shown + "\"";
}

std::string reply_body_text(const InvokeBody& value) {
  // Invalid UTF-8 inside strings is replaced rather than making dump throw. Bytes become a JSON
  // array of numbers.
  if (const auto* json = std::get_if<Json>(&value)) return json->dump(-1, ' ', false, Json::error_handler_t::replace);
  const auto& bytes = std::get<Bytes>(value);
  return Json(bytes).dump();
}

}  // namespace

// The status is always 200; the reply status header carries ok or error. Raw bytes go out as the
// body only on success, and an error is always a JSON string.
HttpResponse reply_to_http(const CommandReply& reply) {
  HttpResponse response;
  response.status = 200;
  response.headers.add(std::string(bridge::k_reply_status_header), reply.ok ? "ok" : "error");
  if (const auto* bytes = std::get_if<Bytes>(&reply.value); bytes != nullptr && reply.ok) {
    response.headers.add("Content-Type", "application/octet-stream");
    response.body = *bytes;
  } else {
    response.headers.add("Content-Type", "application/json");
    const std::string text = reply_body_text(reply.value);
    response.body.assign(text.begin(), text.end());
  }
  add_cors(response);
  return response;
}

// The checks run in a fixed order, and the first failure answers with a text response and stops.
// Only a call that passes all of them reaches the bridge key and grant checks in run_command_call.
void handle_command_call(Host& host, HttpRequest request, HttpReplyCallback reply) {
  // A CORS preflight is answered before any header or key check.
  if (request.method == "OPTIONS") {
    HttpResponse response;
    response.status = 200;
    response.headers.add("Access-Control-Allow-Headers", "*");
    add_cors(response);
    reply(std::move(response));
    return;
  }
  if (request.method != "POST") {
    reply(plain(405, "only POST and OPTIONS are allowed"));
    return;
  }
  if (!host.webview_alive()) {
    reply(plain(500, "failed to acquire webview reference"));
    return;
  }

  // Without a Content-Type header, the body is taken as raw bytes.
  std::string content_type = "application/octet-stream";
  if (const std::string* value = request.headers.find("Content-Type")) {
    const auto essence = is_visible_ascii(*value) ? media_type_essence(*value) : std::nullopt;
    if (!essence) {
      reply(plain(500, "unknown content type"));
      return;
    }
    content_type = *essence;
  }

  CommandCall call;
  const std::string* key = request.headers.find(bridge::k_key_header);
  if (key == nullptr) {
    reply(plain(500, "missing " + std::string(bridge::k_key_header) + " header"));
    return;
  }
  if (!is_visible_ascii(*key)) {
    reply(plain(500, std::string(bridge::k_key_header) + " header value must be a string"));
    return;
  }
  call.bridge_key = *key;

  // An origin supplied with the request takes precedence over the Origin header.
  const std::string* origin = request.origin ? &*request.origin : request.headers.find("Origin");
  if (origin == nullptr) {
    reply(plain(500, "missing Origin header"));
    return;
  }
  if (!is_visible_ascii(*origin)) {
    reply(plain(500, "Origin header value must be a string"));
    return;
  }
  if (!is_valid_url(*origin)) {
    reply(plain(500, "Origin header is not a valid URL"));
    return;
  }
  call.origin = *origin;

  auto callback = id_header(request.headers, bridge::k_callback_header);
  if (!callback) {
    reply(plain(500, callback.error()));
    return;
  }
  auto error = id_header(request.headers, bridge::k_error_header);
  if (!error) {
    reply(plain(500, error.error()));
    return;
  }
  call.callback = *callback;
  call.error = *error;

  if (content_type == "application/octet-stream") {
    call.args = std::move(request.body);
  } else if (content_type == "application/json") {
    // An empty JSON body stands for an empty argument object.
    if (request.body.empty()) {
      call.args = Json::object();
    } else {
      auto parsed = read_json(std::string_view(reinterpret_cast<const char*>(request.body.data()), request.body.size()));
      if (!parsed) {
        reply(plain(500, parsed.error()));
        return;
      }
      call.args = std::move(*parsed);
    }
  } else {
    // The header is present here: when it is absent, content_type keeps the bytes default and an
    // earlier branch is taken.
    const std::string* value = request.headers.find("Content-Type");
    reply(plain(500, "content type " + *value + " is not implemented"));
    return;
  }

  std::string path = request.path;
  if (starts_with_ignore_case(path, bridge::k_command_origin)) path.erase(0, bridge::k_command_origin.size());
  path = path.substr(0, path.find_first_of("?#"));
  if (path.starts_with('/')) path.erase(0, 1);
  call.key = utf8_lossy(percent_decode(path));
  call.headers = std::move(request.headers);

  run_command_call(host, std::move(call), [reply = std::move(reply)](CommandReply r) { reply(reply_to_http(r)); });
}

// Failures are reported only as console.error in the page; no reply is sent, because the ids may
// not have been read yet.
void handle_channel_message(Host& host, std::string_view message, std::string_view page_url, RunScript run_script) {
  auto parsed = read_json(message);
  const auto report = [&](const std::string& text) { run_script("console.error(" + json_quote(text) + ")"); };
  if (!parsed) {
    report(parsed.error());
    return;
  }
  const Json& json = *parsed;
  if (!json.is_object()) {
    report(invalid_type(json, "struct Message"));
    return;
  }
  CommandCall call;
  const auto field = [&](const char* name) -> const Json* {
    const auto found = json.find(name);
    return found == json.end() ? nullptr : &*found;
  };
  // All four fields must exist before any type is checked, so an absent field is reported before a
  // wrong type.
  for (const char* name : {"cmd", "callback", "error", "key"}) {
    if (field(name) == nullptr) {
      report("missing field `" + std::string(name) + "`");
      return;
    }
  }
  if (!field("cmd")->is_string()) return report(invalid_type(*field("cmd"), "a string"));
  if (!field("key")->is_string()) return report(invalid_type(*field("key"), "a string"));
  for (const char* name : {"callback", "error"}) {
    const Json& id = *field(name);
    // The ids must be unsigned JSON integers no larger than 2^32 − 1; negative or fractional
    // numbers fail as the wrong type.
    if (!id.is_number_unsigned() || id.get<std::uint64_t>() > 0xffffffffULL) return report(invalid_type(id, "u32"));
  }
  call.key = field("cmd")->get<std::string>();
  call.bridge_key = field("key")->get<std::string>();
  call.callback = static_cast<std::uint32_t>(field("callback")->get<std::uint64_t>());
  call.error = static_cast<std::uint32_t>(field("error")->get<std::uint64_t>());
  // An absent payload becomes an empty object; any other payload is kept as sent, and Args reports
  // it if it is not an object.
  call.args = field("payload") != nullptr ? *field("payload") : Json::object();
  // A null options value or headers value is skipped; every header value must be a string.
  if (const Json* options = field("options"); options != nullptr && !options->is_null()) {
    if (!options->is_object()) return report(invalid_type(*options, "struct Options"));
    if (const auto headers = options->find("headers"); headers != options->end() && !headers->is_null()) {
      if (!headers->is_object()) return report(invalid_type(*headers, "a map"));
      for (const auto& [name, value] : headers->items()) {
        if (!value.is_string()) return report(invalid_type(value, "a string"));
        call.headers.add(name, value.get<std::string>());
      }
    }
  }
  call.origin = std::string(page_url);

  // The ids are copied before call is moved, for the reply script to use.
  const std::uint32_t ok_id = call.callback;
  const std::uint32_t error_id = call.error;
  run_command_call(host, std::move(call), [run_script = std::move(run_script), ok_id, error_id](CommandReply r) {
    const std::string value = reply_body_text(r.value);
    run_script(std::string(bridge::k_reply_function) + "(" + std::to_string(r.ok ? ok_id : error_id) + ", " + value +
               ")");
  });
}

// A call with a wrong key is logged and dropped, and respond is never called for it.
void run_command_call(Host& host, CommandCall call, Responder respond) {
  if (!same_key(call.bridge_key, host.bridge_key())) {
    std::fprintf(stderr, "tallyvane: dropped a command call with a wrong bridge key: %s\n",
                 loggable_key(call.bridge_key).c_str());
    return;
  }

  const CapabilitySet& set = host.context().authority;
  // Evaluated only when needed, with k_main passed twice and the origin classed as local or
  // remote.
  const auto granted = [&] { return set.find_grants(call.key, k_main, k_main, call_origin(call.origin)).has_value(); };

  const std::string key = call.key;
  // Host commands are checked against the grants only when the set asks for it; an unknown name
  // replies "not found".
  if (!key.starts_with("plugin:")) {
    // The host's own commands lie outside the capability set unless it says otherwise.
    if (set.check_own_commands && !granted()) {
      respond(CommandReply::failure("Command " + key + " not allowed by ACL"));
      return;
    }
    if (!dispatch_command(call, respond)) respond(CommandReply::failure("Command " + key + " not found"));
    return;
  }

  if (!granted()) {
    respond(CommandReply::failure("Command " + key + " not allowed by ACL"));
    return;
  }
  // Seven characters skip "plugin:". Example: "plugin:fs|write_file|x" gives service "fs" and
  // command "write_file"; a key without '|' leaves the command empty.
  const std::string_view rest = std::string_view(key).substr(7);
  const std::size_t bar = rest.find('|');
  const std::string_view service = rest.substr(0, bar);
  std::string_view command;
  if (bar != std::string_view::npos) {
    command = rest.substr(bar + 1);
    command = command.substr(0, command.find('|'));
  }
  bool handled = false;
  if (service == "fs") handled = fs_service(host, command, call, respond);
  else if (service == "path") handled = path_service(host, command, call, respond);
  else if (service == "app") handled = app_service(host, command, call, respond);
  else if (service == "opener") handled = opener_service(host, command, call, respond);
  // An unknown service, or one that does not handle the command, replies "not found" naming only
  // the command part.
  if (!handled) respond(CommandReply::failure("Command " + std::string(command) + " not found"));
}

// Returns true whenever it sent a reply, whether success or failure; false means the key is not
// its own.
bool dispatch_command(const CommandCall& call, const Responder& respond) {
  if (call.key != "greet") return false;
  const Args args(call, "greet");
  auto name = args.string("name");
  if (!name) {
    respond(CommandReply::failure(name.error()));
  } else {
    respond(CommandReply::success(Json("Hello, " + *name + "! You've been greeted from the native host.")));
  }
  return true;
}

}  // namespace tallyvane
