#include "guards.h"

#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>

namespace {

TEST(FreeMemory, IsMemFreePlusCachedMinusShmem) {
  struct Case {
    const char *line;
    int free_kb;
  };
  const Case cases[] = {
      {"3000 6000 500\n", 8500},
      {"3000 6000 1500 0 0 0\n", 7500},  // further Shmem lines are not used
      {"100 0 500\n", 0},                // negative counts as nothing free
      {"4294967295 1 0\n", 0},           // 32-bit arithmetic wraps to 0
      {"2147483647 1 0\n", 0},           // wraps negative
      {"", 0},
      {"\n", 0},
      {"3000 6000\n", 0},                // fewer than three numbers
      {"abc 1 2\n", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(free_memory_from_line(c.line), c.free_kb);
  }
}

}  // namespace

namespace {

// What one process-count guard may kill, by when the other starts happened.
TEST(StartRegistry, GuardSparesOnlyStartsEndedAfterItBegan) {
  guint64 before = start_begin();
  start_end(before, 101);  // started before the guard: an old process
  guint64 token = guard_begin();
  guint64 during = start_begin();
  start_end(during, 102);  // started while the guard ran
  guint64 failed = start_begin();
  start_end(failed, 0);    // nothing started
  pid_t pids[] = {101, 102, 103};
  guard_spare(token, pids, 3);
  EXPECT_EQ(pids[0], 101);
  EXPECT_EQ(pids[1], 0);
  EXPECT_EQ(pids[2], 103);
  guard_end(token);

  // A later guard spares only what started during its own run.
  guint64 next = guard_begin();
  pid_t again[] = {102};
  guard_spare(next, again, 1);
  EXPECT_EQ(again[0], 102);
  guard_end(next);
}

TEST(StartRegistry, GuardWaitsForStartsInFlight) {
  guint64 token = guard_begin();
  guint64 ticket = start_begin();
  pid_t pids[] = {201, 202};
  // The start in flight records its program while the guard waits.
  GThread *worker = g_thread_new("start", [](gpointer data) -> gpointer {
    g_usleep(100000);
    start_end(*static_cast<guint64 *>(data), 202);
    return nullptr;
  }, &ticket);
  guard_spare(token, pids, 2);
  g_thread_join(worker);
  EXPECT_EQ(pids[0], 201);
  EXPECT_EQ(pids[1], 0);
  guard_end(token);
}

}  // namespace

namespace {

// A guard command whose runs the test lets end one by one: run n returns n
// once the test has released it.
struct gated_command {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  int begun = 0;
  guint64 released = 0;  // bit n: run n may end
  GThread *last_runner = nullptr;
};
gated_command g_gate;

int gated_run(int) {
  pthread_mutex_lock(&g_gate.lock);
  int n = ++g_gate.begun;
  g_gate.last_runner = g_thread_self();
  pthread_cond_broadcast(&g_gate.changed);
  while ((g_gate.released & (G_GUINT64_CONSTANT(1) << n)) == 0) pthread_cond_wait(&g_gate.changed, &g_gate.lock);
  pthread_mutex_unlock(&g_gate.lock);
  return n;
}

class SharedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    g_gate.begun = g_gate.released = 0;
    shared_run_init(&runs_, gated_run, 60 * G_USEC_PER_SEC);
  }
  void TearDown() override {
    release_all();
    for (caller &c : callers_)
      if (c.thread != nullptr) g_thread_join(c.thread);
    shared_run_destroy(&runs_);
  }

  struct caller {
    SharedRun *test;
    GThread *thread;
    int result;
  };

  // A thread that takes a result; its index in callers_.
  size_t call() {
    callers_.push_back({this, nullptr, -1});
    size_t i = callers_.size() - 1;
    callers_[i].thread = g_thread_new("caller", [](gpointer data) -> gpointer {
      caller *c = static_cast<caller *>(data);
      int r = shared_run_take(&c->test->runs_, 0);
      c->result = r;
      return nullptr;
    }, &callers_[i]);
    return i;
  }
  int joined(size_t i) {
    g_thread_join(callers_[i].thread);
    callers_[i].thread = nullptr;
    return callers_[i].result;
  }
  void release_bits(guint64 bits) {
    pthread_mutex_lock(&g_gate.lock);
    g_gate.released |= bits;
    pthread_cond_broadcast(&g_gate.changed);
    pthread_mutex_unlock(&g_gate.lock);
  }
  void release(int n) { release_bits(G_GUINT64_CONSTANT(1) << n); }
  void release_all() { release_bits(G_MAXUINT64); }
  int begun() {
    pthread_mutex_lock(&g_gate.lock);
    int n = g_gate.begun;
    pthread_mutex_unlock(&g_gate.lock);
    return n;
  }
  guint waiting() {
    pthread_mutex_lock(&runs_.lock);
    guint n = runs_.waiting;
    pthread_mutex_unlock(&runs_.lock);
    return n;
  }
  // Polls for at most 10 s.
  template <typename F>
  static bool eventually(F done) {
    for (int i = 0; i < 10000; ++i) {
      if (done()) return true;
      g_usleep(1000);
    }
    return false;
  }
  bool begun_reaches(int n) {
    return eventually([&] { return begun() >= n; });
  }
  bool waiting_reaches(guint n) {
    return eventually([&] { return waiting() >= n; });
  }

  shared_run runs_;
  std::deque<caller> callers_;  // stable addresses
};

TEST_F(SharedRun, ALoneCallRunsTheCommandAtOnceOnItsOwnThread) {
  release(1);
  release(2);
  EXPECT_EQ(shared_run_take(&runs_, 0), 1);
  EXPECT_EQ(g_gate.last_runner, g_thread_self());
  // A run that ended before the call serves it no more.
  EXPECT_EQ(shared_run_take(&runs_, 0), 2);
}

TEST_F(SharedRun, CallsDuringARunShareTheNextOne) {
  size_t first = call();
  ASSERT_TRUE(begun_reaches(1));
  size_t during[4];
  for (size_t &i : during) i = call();
  ASSERT_TRUE(waiting_reaches(4));
  EXPECT_EQ(begun(), 1);  // nobody runs the command beside the first run
  release(1);
  EXPECT_EQ(joined(first), 1);
  // One of the four begins run 2 as soon as run 1 has ended; a call made
  // now must not take run 2 either.
  ASSERT_TRUE(begun_reaches(2));
  size_t late = call();
  ASSERT_TRUE(waiting_reaches(4));
  release(2);
  for (size_t i : during) EXPECT_EQ(joined(i), 2);
  ASSERT_TRUE(begun_reaches(3));
  release(3);
  EXPECT_EQ(joined(late), 3);
  EXPECT_EQ(begun(), 3);
}

TEST_F(SharedRun, AnOverdueRunHoldsUpNoLaterCall) {
  runs_.overdue_us = 20000;  // before any other thread uses runs_
  size_t hung = call();
  ASSERT_TRUE(begun_reaches(1));
  // Run 1 hangs: a call during it begins run 2 beside it once run 1 is
  // overdue.
  size_t during = call();
  ASSERT_TRUE(begun_reaches(2));
  release(2);
  EXPECT_EQ(joined(during), 2);
  // Run 1 ending late changes nothing for the calls after run 2: with
  // nothing under way, the next call runs the command at once.
  release(1);
  EXPECT_EQ(joined(hung), 1);
  pthread_mutex_lock(&runs_.lock);
  runs_.overdue_us = 60 * G_USEC_PER_SEC;
  pthread_mutex_unlock(&runs_.lock);
  release(3);
  size_t after = call();
  ASSERT_TRUE(begun_reaches(3));
  EXPECT_EQ(joined(after), 3);
}

}  // namespace

namespace {

bool file_appears(const char *path) {
  for (int i = 0; i < 10000; ++i) {
    if (g_file_test(path, G_FILE_TEST_EXISTS)) return true;
    g_usleep(1000);
  }
  return false;
}

// The real guard with a pidof of the test's own on PATH, which lists three
// sleeping children of the test and holds its answer until let go.
TEST(ProcessCountGuard, KillsBeyondTheCapAndSparesWhatStartedDuringItsRun) {
  pid_t kids[3];
  for (pid_t &kid : kids) {
    kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
      execl("/bin/sleep", "sleep", "60", static_cast<char *>(nullptr));
      _exit(127);
    }
  }
  char *dir = g_dir_make_tmp("guards-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  char *began = g_build_filename(dir, "began", nullptr);
  char *go = g_build_filename(dir, "go", nullptr);
  char *pidof = g_build_filename(dir, "pidof", nullptr);
  char *script = g_strdup_printf("#!/bin/sh\ntouch %s\nwhile [ ! -e %s ]; do sleep 0.01; done\necho %d %d %d\n",
                                 began, go, kids[0], kids[1], kids[2]);
  ASSERT_TRUE(g_file_set_contents(pidof, script, -1, nullptr));
  ASSERT_EQ(chmod(pidof, 0755), 0);
  char *old_path = g_strdup(g_getenv("PATH"));
  char *path = g_strdup_printf("%s:/usr/bin:/bin", dir);
  g_setenv("PATH", path, TRUE);

  GThread *guard = g_thread_new("guard", [](gpointer) -> gpointer {
    limit_webui_processes(1);
    return nullptr;
  }, nullptr);
  ASSERT_TRUE(file_appears(began));
  // Another worker starts the third listed process while pidof runs.
  start_end(start_begin(), kids[2]);
  ASSERT_TRUE(g_file_set_contents(go, "", 0, nullptr));
  g_thread_join(guard);

  int status = 0;
  EXPECT_EQ(waitpid(kids[1], &status, 0), kids[1]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  for (pid_t survivor : {kids[0], kids[2]}) {
    EXPECT_EQ(waitpid(survivor, &status, WNOHANG), 0) << survivor;
    kill(survivor, SIGKILL);
    waitpid(survivor, &status, 0);
  }
  g_setenv("PATH", old_path, TRUE);
  for (const char *f : {began, go, pidof}) g_unlink(f);
  g_rmdir(dir);
  for (char *s : {dir, began, go, pidof, script, old_path, path}) g_free(s);
}

}  // namespace
