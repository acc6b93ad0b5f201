/* Swaps two entries of one folder (a folder and a link, say) with
 * renameat2(RENAME_EXCHANGE) as fast as it can, as a hostile local process would, until
 * it receives SIGTERM. Prints "swapping" once the first exchange is done and the number
 * of exchanges when it stops.
 *
 *   swap_folders <path> <other path>
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

static volatile sig_atomic_t stop;

static void on_term(int signal_number) {
  (void)signal_number;
  stop = 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: swap_folders <path> <other path>\n", stderr);
    return 2;
  }
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = on_term;
  sigaction(SIGTERM, &action, NULL);

  unsigned long swaps = 0;
  while (!stop) {
    if (renameat2(AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE) != 0) {
      perror("renameat2");
      return 1;
    }
    if (++swaps == 1) {
      puts("swapping");
      fflush(stdout);
    }
  }
  printf("%lu\n", swaps);
  return 0;
}
