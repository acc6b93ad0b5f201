// The real `tallyvane` executable started with a system random source that fails: a
// seccomp filter makes every getrandom call fail, so the bridge key cannot be drawn. The
// process must end by the fatal start-up path: one line on standard error, status 101.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "child_process.h"
#include "tests/seccomp_child.h"

namespace {

/// Runs the executable with no display and every getrandom failing with `error_number`.
tallyvane::test_support::ChildOutcome run_without_random_source(int error_number) {
  char home_template[] = "/tmp/tallyvane-startup-XXXXXX";
  const char* home = ::mkdtemp(home_template);
  if (home == nullptr) return {};
  const std::string home_env = std::string("HOME=") + home;
  const std::string data_env = std::string("XDG_DATA_HOME=") + home + "/data";
  const std::string config_env = std::string("XDG_CONFIG_HOME=") + home + "/config";
  const char* const argv[] = {TALLYVANE_EXECUTABLE, nullptr};
  const char* const envp[] = {"PATH=/usr/bin:/bin", home_env.c_str(), data_env.c_str(), config_env.c_str(), nullptr};

  const auto outcome = tallyvane::test_support::run_in_child([&] {
    if (!tallyvane::testing_support::install_refusals({{SYS_getrandom, error_number}})) ::_exit(90);
    ::execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(envp));
    ::_exit(91);
  });
  std::filesystem::remove_all(home);
  return outcome;
}

TEST(StartUp, EndsWithStatus101AndOneLineWhenTheRandomSourceFails) {
  struct Case {
    int error_number;
    const char* text;
  };
  const Case cases[] = {
      {ENOSYS, "the system's random source failed: Function not implemented (os error 38)"},
      {EIO, "the system's random source failed: Input/output error (os error 5)"},
  };
  for (const Case& c : cases) {
    const auto outcome = run_without_random_source(c.error_number);
    EXPECT_EQ(outcome.signal, 0) << c.text << "\n" << outcome.stderr_text;
    EXPECT_EQ(outcome.status, 101) << c.text << "\n" << outcome.stderr_text;
    ASSERT_FALSE(outcome.stderr_text.empty()) << c.text;
    EXPECT_EQ(outcome.stderr_text.find('\n'), outcome.stderr_text.size() - 1) << outcome.stderr_text;
    EXPECT_NE(outcome.stderr_text.find(c.text), std::string::npos) << outcome.stderr_text;
  }
}

}  // namespace
