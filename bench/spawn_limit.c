/* The spawn limit of a CGI bridge: keeps CONCURRENCY runs of PROGRAM in
 * flight (fork, exec, wait; standard input from /dev/null, output to
 * /dev/null, the CGI environment of a GET request) for SECONDS and prints
 * the runs completed per second.
 *
 *   spawn_limit CONCURRENCY SECONDS PROGRAM */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static pid_t spawn(const char *program, int devnull) {
  pid_t pid = fork();
  if (pid == 0) {
    dup2(devnull, 0);
    dup2(devnull, 1);
    char *argv[] = {(char *)program, NULL};
    char *envp[] = {"GATEWAY_INTERFACE=CGI/1.1", "REQUEST_METHOD=GET", "QUERY_STRING=",
                    "SERVER_PROTOCOL=HTTP/1.1", "SCRIPT_NAME=/cgi/hello", NULL};
    execve(program, argv, envp);
    _exit(127);
  }
  return pid;
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: spawn_limit CONCURRENCY SECONDS PROGRAM\n");
    return 2;
  }
  int concurrency = atoi(argv[1]);
  double seconds = atof(argv[2]);
  const char *program = argv[3];
  if (concurrency < 1 || seconds <= 0) return 2;
  int devnull = open("/dev/null", O_RDWR);
  if (devnull < 0) return 1;
  long done = 0, failed = 0;
  int running = 0;
  double start = now(), end = start + seconds;
  for (;;) {
    while (running < concurrency && now() < end) {
      if (spawn(program, devnull) < 0) {
        perror("fork");
        return 1;
      }
      running++;
    }
    if (running == 0) break;
    int status;
    if (waitpid(-1, &status, 0) > 0) {
      running--;
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) done++;
      else failed++;
    }
  }
  double elapsed = now() - start;
  printf("%.1f\n", (double)done / elapsed);
  if (failed) fprintf(stderr, "spawn_limit: %ld runs failed\n", failed);
  return failed ? 1 : 0;
}
