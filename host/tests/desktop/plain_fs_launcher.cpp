// Runs a program as on a file system that can rename only by replacing (some network
// shares and FUSE file systems): renameat2 refuses every flag with EINVAL and hard links
// are not permitted, for the program and every process it starts.
//
//   plain_fs_launcher <program> [argument ...]

#include <unistd.h>

#include <cstdio>

#include "tests/seccomp_child.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: plain_fs_launcher <program> [argument ...]\n", stderr);
    return 2;
  }
  if (!tallyvane::testing_support::install_refusals(tallyvane::testing_support::plain_file_system())) {
    std::perror("plain_fs_launcher: seccomp");
    return 1;
  }
  ::execv(argv[1], argv + 1);
  std::perror("plain_fs_launcher: execv");
  return 127;
}
