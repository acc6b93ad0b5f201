#pragma once
// A seccomp filter that answers chosen system calls with an error, as a sandbox or a file
// system would, for a piece of a test run in a forked child or for a child started by a
// test: the kernel's own behaviour for those calls, and nothing else changed.
// The test runner itself is never filtered.

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tallyvane::testing_support {

/// System call `number` fails with `error`; with `nonzero_arg` set, only when that
/// argument's low 32 bits are not zero (renameat2 with flags, say).
struct Refusal {
  long number;
  int error;
  int nonzero_arg = -1;
};

/// What a file system that can rename only by replacing answers (some network shares and
/// FUSE file systems): renameat2 refuses every flag with EINVAL, hard links are not permitted.
inline std::vector<Refusal> plain_file_system() {
  std::vector<Refusal> plain = {{SYS_renameat2, EINVAL, 4}, {SYS_linkat, EPERM}};
#ifdef SYS_link
  plain.push_back({SYS_link, EPERM});
#endif
  return plain;
}

/// Puts this thread (and what it starts) under a filter that answers the `refusals` with
/// their errors and allows everything else. Irreversible: call it in a child process only.
inline bool install_refusals(const std::vector<Refusal>& refusals) {
#if defined(__x86_64__)
  constexpr unsigned k_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned k_arch = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture constant for this target"
#endif
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, k_arch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  for (const Refusal& r : refusals) {
    const bool by_arg = r.nonzero_arg >= 0;
    filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(r.number), 0,
                              static_cast<unsigned char>(by_arg ? 3 : 1)));
    if (by_arg) {
      // The low half of the argument (little-endian targets above).
      filter.push_back(
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<unsigned>(offsetof(seccomp_data, args) + 8 * r.nonzero_arg)));
      filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0));
    }
    filter.push_back(
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(r.error) & SECCOMP_RET_DATA)));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

/// Forks; the child installs the filter, runs `body` and sends back the texts it returns.
/// The parent gets those texts, or one text that says how the child failed.
inline std::vector<std::string> run_refusing(const std::vector<Refusal>& refusals,
                                             const std::function<std::vector<std::string>()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {"pipe failed"};
  const pid_t child = ::fork();
  if (child < 0) return {"fork failed"};
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (!install_refusals(refusals)) ::_exit(90);
    std::string out;
    for (const std::string& text : body()) out.append(text).push_back('\0');
    for (std::size_t done = 0; done < out.size();) {
      const ssize_t wrote = ::write(pipe_fds[1], out.data() + done, out.size() - done);
      if (wrote <= 0) ::_exit(91);
      done += static_cast<std::size_t>(wrote);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string received;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return {"the child failed (wait status " + std::to_string(status) + ")"};
  std::vector<std::string> texts;
  for (std::size_t start = 0, end; (end = received.find('\0', start)) != std::string::npos; start = end + 1)
    texts.push_back(received.substr(start, end - start));
  return texts;
}

}  // namespace tallyvane::testing_support
