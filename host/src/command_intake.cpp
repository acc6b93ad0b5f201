#include "src/command_intake.h"

namespace tallyvane {

void handle_command_call(Host& host, HttpRequest request, HttpReplyCallback reply) {
  (void)host;
  (void)request;
  HttpResponse response;
  response.status = 500;
  response.headers.add("Content-Type", "text/plain");
  const std::string text = "not implemented yet";
  response.body.assign(text.begin(), text.end());
  reply(std::move(response));
}

void handle_channel_message(Host& host, std::string_view message, std::string_view page_url, RunScript run_script) {
  (void)host;
  (void)message;
  (void)page_url;
  run_script("console.error(\"not implemented yet\")");
}

void run_command_call(Host& host, CommandCall call, Responder respond) {
  (void)host;
  (void)call;
  respond(CommandReply::failure("not implemented yet"));
}

bool dispatch_command(const CommandCall& call, const Responder& respond) {
  (void)call;
  (void)respond;
  return false;
}

HttpResponse reply_to_http(const CommandReply& reply) {
  (void)reply;
  return {};
}

}  // namespace tallyvane
