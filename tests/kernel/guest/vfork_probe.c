/* Tells whether vfork's child runs in its parent's memory (a real kernel)
 * or in a copy (where vfork is emulated by a fork). */
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

int main(void) {
  volatile int written_by_child = 0;
  pid_t pid = vfork();
  if (pid == 0) {
    written_by_child = 1;
    _exit(0);
  }
  if (pid < 0) return 1;
  int status;
  waitpid(pid, &status, 0);
  printf("vfork_shares_memory=%s\n", written_by_child ? "yes" : "no");
  return 0;
}
