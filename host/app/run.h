#pragma once
// The desktop process: start-up, the event loop, and the exit statuses.

#include "config/app_context.h"

namespace tallyvane::desktop {

/// Exit status of a start-up failure; every fatal error ends the process with it.
inline constexpr int k_fatal_status = 101;

/// Builds the configuration: called once, on the context thread, before anything else
/// runs. A build that throws is a fatal start-up error.
using ContextBuilder = AppContext (*)();

/// Assembles the host and runs the event loop until the last window is closed. Returns
/// the process's exit status: 0 after the windows closed, `k_fatal_status` after a fatal
/// error (reported on standard error).
int run(int argc, char** argv, ContextBuilder build = build_app_context);

/// The program's main function.
int host_main(int argc, char** argv);

}  // namespace tallyvane::desktop
