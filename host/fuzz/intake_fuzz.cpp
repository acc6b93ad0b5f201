// libFuzzer target: the command intake over both transports, with the real services on
// a fake platform (a temporary Downloads folder).

#include <fuzzer/FuzzedDataProvider.h>

#include <memory>

#include "config/app_context.h"
#include "platform/fake/fake_platform.h"
#include "src/bridge_contract.h"
#include "src/command_intake.h"
#include "src/json_reader.h"

namespace tallyvane {
const AssetCatalogue& test_catalogue();
}

namespace {

using namespace tallyvane;

// One fake platform and one host shared by every input; the host is started from the test
// catalogue.
struct World {
  FakePlatform platform;
  std::unique_ptr<Host> host = Host::start(build_app_context(test_catalogue()), platform, 2).value();
};

// A function-local static, so the temporary folder and host are built on the first input and kept
// for the whole run. Later inputs therefore see files earlier ones wrote.
World& world() {
  static World w;
  return w;
}

// Ten keys; the index range 0 to 9 below must match this count.
const char* const k_keys[] = {
    "plugin:fs|exists", "plugin:fs|write_file", "plugin:path|resolve_directory", "plugin:path|join",
    "plugin:opener|open_path", "plugin:opener|reveal_item_in_dir", "plugin:opener|open_url", "plugin:app|version",
    "greet", "plugin:fs|remove",
};
// Seven names; the index range 0 to 6 below must match this count.
const char* const k_header_names[] = {"Content-Type", "path", "options", "Origin", "Tallyvane-Callback",
                                      "Tallyvane-Error", "X-Other"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = world();
  FuzzedDataProvider in(data, size);
  // Mode 0 sends an HTTP call, 1 a channel message, 2 only parses JSON. The mode, key flag and key
  // are consumed first, so the rest of the input is left for the body or message.
  const int mode = in.ConsumeIntegralInRange(0, 2);
  const bool right_key = in.ConsumeBool();
  const std::string key = in.ConsumeBool() ? k_keys[in.ConsumeIntegralInRange<std::size_t>(0, 9)]
                                           : in.ConsumeRandomLengthString(64);

  // No command is dispatched here, so there is nothing to wait for.
  if (mode == 2) {
    (void)read_json(in.ConsumeBytesAsString(in.remaining_bytes()));
    return 0;
  }
  if (mode == 1) {
    std::string message = in.ConsumeBytesAsString(in.remaining_bytes());
    if (right_key) {
      // Make it likely to be a well-formed message with the right key.
      Json json = Json::object();
      json["cmd"] = key;
      json["callback"] = 1;
      json["error"] = 2;
      json["key"] = w.host->bridge_key();
      auto payload = read_json(message);
      // Input that is not JSON becomes a small number: a 10-byte message gives 10 % 7 = 3.
      json["payload"] = payload ? *payload : Json(message.size() % 7);
      json["options"] = {{"headers", {{"path", message.substr(0, 40)}, {"options", "{\"baseDir\":7}"}}}};
      // The replace handler substitutes invalid UTF-8 in the key or path instead of throwing.
      message = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    handle_channel_message(*w.host, message, "tallyvane://localhost/", [](std::string) {});
  } else {
    HttpRequest request;
    request.method = in.ConsumeBool() ? "POST" : in.ConsumeRandomLengthString(8);
    request.path = "/" + key;
    // Only with `right_key` does the call carry the host's key, so both refused and admitted calls
    // are exercised.
    if (right_key) request.headers.add(std::string(bridge::k_key_header), w.host->bridge_key());
    request.headers.add("Origin", "tallyvane://localhost");
    request.headers.add("Tallyvane-Callback", "1");
    request.headers.add("Tallyvane-Error", "2");
    const int headers = in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < headers; ++i)
      request.headers.set(k_header_names[in.ConsumeIntegralInRange<std::size_t>(0, 6)], in.ConsumeRandomLengthString(80));
    const std::string body = in.ConsumeBytesAsString(in.remaining_bytes());
    request.body.assign(body.begin(), body.end());
    handle_command_call(*w.host, std::move(request), [](HttpResponse) {});
  }
  // Drains the pool's work and then the main-thread tasks it posted, so each input ends before the
  // next begins and the queue cannot grow across inputs.
  w.host->pool().wait_idle();
  w.platform.run_posted();
  return 0;
}
