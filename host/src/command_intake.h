#pragma once
// Command intake: reads a call from either transport, checks the bridge key and the
// capability set, hands it to a service or to the host's own handler, and answers it
// exactly once (never, by design, when the bridge key is wrong). Main thread only.

#include <functional>
#include <string>
#include <string_view>

#include "src/command.h"
#include "src/host.h"
#include "src/http_types.h"

namespace tallyvane {

/// Completes the web view's request of the command origin. Main thread.
using HttpReplyCallback = std::function<void(HttpResponse)>;

/// Primary transport: one request to the private command origin. `reply` is called
/// once, at once or later from a posted main-thread task, except for a wrong bridge
/// key, which gets no reply and one line on standard error.
void handle_command_call(Host& host, HttpRequest request, HttpReplyCallback reply);

/// Runs a script in the calling page (the message channel's way back). Main thread.
using RunScript = std::function<void(std::string script)>;

/// Message channel: `message` is the JSON text the page posted, `page_url` the address
/// of the posting page. Replies run `window.__TALLYVANE_REPLY__(id, value)`; a text that
/// does not parse runs `console.error(<message>)` and calls no callback.
void handle_channel_message(Host& host, std::string_view message, std::string_view page_url, RunScript run_script);

/// The common steps for a call read from either transport.
void run_command_call(Host& host, CommandCall call, Responder respond);

/// The host's own commands (bare names). Returns true when it knows the name (and has
/// answered through `respond`), false without answering otherwise.
bool dispatch_command(const CommandCall& call, const Responder& respond);

/// The HTTP form of a reply on the primary transport.
HttpResponse reply_to_http(const CommandReply& reply);

}  // namespace tallyvane
