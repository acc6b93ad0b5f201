#pragma once
// The desktop process: start-up, the event loop, and the exit statuses.

namespace tallyvane::desktop {

/// Exit status of a start-up failure; every fatal error ends the process with it.
inline constexpr int k_fatal_status = 101;

/// Assembles the host and runs the event loop until the window is closed. Returns the
/// process's exit status: 0 after the window closed, `k_fatal_status` after a fatal
/// error (reported in one line on standard error).
int run(int argc, char** argv);

/// The program's main function.
int host_main(int argc, char** argv);

}  // namespace tallyvane::desktop
