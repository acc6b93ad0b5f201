#include "app/run.h"

#include <gtk/gtk.h>
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "app/automation.h"
#include "app/main_window.h"
#include "config/app_context.h"
#include "platform/linux/linux_platform.h"
#include "src/host.h"

namespace tallyvane::desktop {
namespace {

constexpr std::size_t k_context_stack_bytes = 8 * 1024 * 1024;
// How long the closed app waits for asynchronous commands still running. Once stopped, a
// write finishes or undoes itself within a few system calls (the sync of a large file on
// a slow stick the longest of them); only a call that hangs, on a share that stopped
// answering, takes this long.
constexpr std::chrono::seconds k_stuck_worker_bound{60};

/// One line on standard error naming the thread, the place and the message.
void report_fatal(std::string_view message, const char* thread = "main",
                  std::source_location where = std::source_location::current()) {
  std::fprintf(stderr, "tallyvane: fatal error on thread '%s' at %s:%u: %.*s\n", thread,
               std::filesystem::path(where.file_name()).filename().c_str(), static_cast<unsigned>(where.line()),
               static_cast<int>(message.size()), message.data());
}

struct ContextThread {
  ContextBuilder build = nullptr;
  std::optional<AppContext> context;
  std::string failure;
};

void* build_context_on_thread(void* data) {
  auto* job = static_cast<ContextThread*>(data);
  pthread_setname_np(pthread_self(), "app-context");
  try {
    job->context = job->build();
  } catch (const std::exception& error) {
    job->failure = error.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

/// Builds the AppContext on its own thread with an 8 MiB stack and waits for it.
std::optional<AppContext> build_context(ContextBuilder build) {
  ContextThread job;
  job.build = build;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, k_context_stack_bytes);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, build_context_on_thread, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    report_fatal("unable to create thread with 8MiB stack: " + std::string(std::strerror(created)) + " (os error " +
                 std::to_string(created) + ")");
    return std::nullopt;
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    report_fatal(job.failure, "app-context");
    std::fputs("tallyvane: building the generated context failed\n", stderr);
  }
  return std::move(job.context);
}

struct Running {
  Host* host = nullptr;
  bool automation = false;
  std::vector<std::unique_ptr<MainWindow>> windows;
  std::size_t open = 0;  ///< windows not yet closed
  int status = 0;
};

/// Ends the event loop when it runs; a window destroyed after it ended asks nothing.
void end_loop() {
  if (gtk_main_level() > 0) gtk_main_quit();
}

/// The loop's first turn: every window the configuration marks for creation, with its web
/// view. With no window left, the loop ends.
gboolean create_windows(gpointer data) {
  auto& running = *static_cast<Running*>(data);
  for (const WindowDefinition* definition : windows_to_create(running.host->context())) {
    auto window = MainWindow::create(*running.host, *definition, running.automation, [&running] {
      if (--running.open == 0) end_loop();
    });
    if (!window) {
      report_fatal("Failed to setup app: " + window.error());
      running.status = k_fatal_status;
      end_loop();
      return G_SOURCE_REMOVE;
    }
    running.windows.push_back(std::move(window).value());
    ++running.open;
  }
  if (running.open == 0) end_loop();
  return G_SOURCE_REMOVE;
}

}  // namespace

int run(int argc, char** argv, ContextBuilder build) {
  const bool automation = automation_requested(argc, argv);
  LinuxPlatform platform;

  std::optional<AppContext> context = build_context(build);
  if (!context) return k_fatal_status;

  // Draws the bridge key; the page scripts carry it from here on.
  auto started = Host::start(std::move(*context), platform);
  if (!started) {
    report_fatal(started.error());
    return k_fatal_status;
  }
  Host& host = **started;

  g_set_prgname("tallyvane");
  // GTK reads no argument of ours: it gets an empty command line.
  int no_argc = 0;
  char** no_argv = nullptr;
  if (!gtk_init_check(&no_argc, &no_argv)) {
    const char* display = g_getenv("DISPLAY");
    report_fatal(std::string("cannot open a display (DISPLAY=") + (display ? display : "") +
                 "); Tallyvane needs a graphical session");
    return k_fatal_status;
  }

  Running running{&host, automation, {}, 0, 0};
  g_idle_add(create_windows, &running);
  gtk_main();
  running.windows.clear();
  // A write under way runs to its end or is undone (its temporary file removed, its append
  // cut back, its claim of a name removed); one not yet begun and a wait for a file's lock
  // end at once. A worker stuck in a system call keeps nothing alive: past the bound the
  // process ends without the destructors, which would wait for it.
  if (!host.pool().stop(k_stuck_worker_bound)) {
    std::fflush(nullptr);
    std::_Exit(running.status);
  }
  return running.status;
}

int host_main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    report_fatal(error.what());
  } catch (...) {
    report_fatal("unknown error");
  }
  return k_fatal_status;
}

}  // namespace tallyvane::desktop
