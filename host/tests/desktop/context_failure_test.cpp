// Start-up with a configuration that cannot be built: the context thread ends with a
// fatal error and the process with status 101, before any window or display is touched.
// Each start runs in a child process, as the real one would exit.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/run.h"
#include "config/app_context.h"
#include "child_process.h"

namespace tallyvane {

const AssetCatalogue& embedded_catalogue();

namespace {

/// Runs the start-up with `build` in a child process and collects what it wrote.
test_support::ChildOutcome start_with(desktop::ContextBuilder build) {
  return test_support::run_in_child([build] {
    // Without a display a start that got past its context ends at once instead of opening a window.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::_exit(desktop::run(0, nullptr, build));
  });
}

TEST(StartUp, EndsWithStatus101WhenACompiledInTextDoesNotParse) {
  struct Case {
    desktop::ContextBuilder build;
    const char* message;
  };
  const Case cases[] = {
      {[] { return build_app_context(embedded_catalogue(), ConfigTexts{.development_server = "http://[::1:5173"}); },
       "the compiled-in development server address \"http://[::1:5173\" does not parse: Invalid IPv6 address"},
      {[] { return build_app_context(embedded_catalogue(), ConfigTexts{.development_server = "localhost 5173"}); },
       "the compiled-in development server address \"localhost 5173\" does not parse: URI is not absolute"},
      {[] { return build_app_context(embedded_catalogue(), ConfigTexts{.version = "2.1"}); },
       "the compiled-in version \"2.1\" does not parse"},
  };
  for (const Case& c : cases) {
    const auto outcome = start_with(c.build);
    EXPECT_EQ(outcome.status, 101) << c.message << "\n" << outcome.stderr_text;
    // The context thread's own report, then the line that the build of the context failed.
    const std::size_t report = outcome.stderr_text.find("fatal error on thread 'app-context'");
    ASSERT_NE(report, std::string::npos) << outcome.stderr_text;
    const std::size_t line_end = outcome.stderr_text.find('\n', report);
    EXPECT_NE(outcome.stderr_text.substr(report, line_end - report).find(c.message), std::string::npos)
        << outcome.stderr_text;
    EXPECT_EQ(outcome.stderr_text.substr(line_end + 1), "tallyvane: building the generated context failed\n")
        << outcome.stderr_text;
  }
}

}  // namespace
}  // namespace tallyvane
