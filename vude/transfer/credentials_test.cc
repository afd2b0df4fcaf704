/*
 * Tests password prompting from outside the process and the default user agent from inside it.
 * run_prompt forks a child whose standard input, standard error and report channel are pipes, then
 * splits the report into the completed text and the input left unread. The parent writes all input
 * up front, closes its end so that the child's reads finish, and collects the output before
 * waiting for the child.
 */
#include "transfer/credentials.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// Reads until end of file, which for a pipe comes only once every write end is closed.
std::string read_all(int fd) {
  std::string text;
  char chunk[4096];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0)
    text.append(chunk, static_cast<size_t>(got));
  return text;
}

struct PromptOutcome {
  std::string text;    // the completed setting
  std::string prompt;  // what went to standard error
  std::string rest;    // standard input left after the prompt
};

// Runs prompt_password in a child without a controlling terminal, so the
// password is read from standard input, which is fed `typed`.
PromptOutcome run_prompt(const std::string &typed, const char *kind, size_t position,
                         bool is_last, const char *user) {
  int in[2], err[2], out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(err), 0);
  EXPECT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // A new session has no controlling terminal, so opening /dev/tty fails and read_password falls
    // back to descriptor 0.
    setsid();
    dup2(in[0], 0);
    dup2(err[1], 2);
    // The child must drop its own copy of the write end, or read_all(0) would never see the end of
    // its input.
    close(in[1]);
    close(err[0]);
    close(out[0]);
    char *text = strdup(user);
    if (prompt_password(kind, position, is_last, &text) != CURLE_OK)
      _exit(3);
    // A zero byte separates the two parts, since the completed text is a C string and cannot
    // contain one.
    std::string report = std::string(text) + '\0' + read_all(0);
    ssize_t ignored = write(out[1], report.data(), report.size());
    (void)ignored;
    // _exit leaves without running the test program's exit handlers or flushing stdio buffers
    // copied from the parent.
    _exit(0);
  }
  // If the parent kept its write ends of the err and out pipes open, its read_all calls would
  // never reach end of file.
  close(in[0]);
  close(err[1]);
  close(out[1]);
  ssize_t ignored = write(in[1], typed.data(), typed.size());
  (void)ignored;
  close(in[1]);
  PromptOutcome outcome;
  std::string report = read_all(out[0]);
  size_t split = report.find('\0');
  outcome.text = report.substr(0, split);
  if (split != std::string::npos)
    outcome.rest = report.substr(split + 1);
  outcome.prompt = read_all(err[0]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return outcome;
}

}  // namespace

TEST(PromptPassword, PromptFormsAndCompletedText) {
  struct Case {
    const char *kind;
    size_t position;
    bool is_last;
    const char *user, *typed, *prompt, *text;
  } cases[] = {
      {"host", 0, true, "alice", "s3cret\n", "Enter host password for user 'alice':\n",
       "alice:s3cret"},
      {"host", 0, false, "alice", "pw\n", "Enter host password for user 'alice' on URL #1:\n",
       "alice:pw"},
      {"proxy", 1, true, "bob", "pw\n", "Enter proxy password for user 'bob' on URL #2:\n",
       "bob:pw"},
      {"host", 0, true, "carol;AUTH=NTLM", "x\n", "Enter host password for user 'carol':\n",
       "carol;AUTH=NTLM:x"},
      {"host", 0, true, "dave", "", "Enter host password for user 'dave':\n", "dave:"},
      // Piped input without a line end keeps every character.
      {"host", 0, true, "erin", "abc", "Enter host password for user 'erin':\n", "erin:abc"},
  };
  for (const Case &c : cases) {
    PromptOutcome outcome = run_prompt(c.typed, c.kind, c.position, c.is_last, c.user);
    EXPECT_EQ(outcome.prompt, c.prompt) << c.user;
    EXPECT_EQ(outcome.text, c.text) << c.user;
  }
}

TEST(PromptPassword, NoPromptWhenPasswordOrNoUserName) {
  for (const char *user : {"alice:", "alice:pw", "a:b;c", ";AUTH=x"}) {
    PromptOutcome outcome = run_prompt("ignored\n", "host", 0, true, user);
    EXPECT_EQ(outcome.prompt, "") << user;
    EXPECT_EQ(outcome.text, user);
  }
}

// 2047 is the 2048-byte password buffer less its terminator. The other 953 characters of the line
// are consumed and dropped, so the unread input begins at "next".
TEST(PromptPassword, LongPasswordKeeps2047Characters) {
  std::string typed(3000, 'p');
  PromptOutcome outcome = run_prompt(typed + "\nnext", "host", 0, true, "u");
  EXPECT_EQ(outcome.text, "u:" + std::string(2047, 'p'));
  EXPECT_EQ(outcome.rest, "next");
}

TEST(PromptPassword, ReadsOnlyItsOwnLine) {
  PromptOutcome outcome = run_prompt("pw\nupload data\n", "host", 0, true, "u");
  EXPECT_EQ(outcome.text, "u:pw");
  EXPECT_EQ(outcome.rest, "upload data\n");
}

// Runs without a terminal exchange: the bearer token skips the host prompt, and the zeroed group
// has no proxy_user_password. The second call shows that a user agent already set is kept.
TEST(CompleteCredentials, DefaultUserAgentAndBearerSkipsHostPrompt) {
  OptionGroup group;
  memset(&group, 0, sizeof group);
  group.user_password = strdup("alice");
  group.oauth_bearer = strdup("token");
  ASSERT_EQ(complete_credentials(&group, 0), CURLE_OK);
  EXPECT_STREQ(group.user_password, "alice");
  EXPECT_STREQ(group.user_agent, "vude/7.79.1");
  free(group.user_agent);
  group.user_agent = strdup("mine/1");
  ASSERT_EQ(complete_credentials(&group, 0), CURLE_OK);
  EXPECT_STREQ(group.user_agent, "mine/1");
  free(group.user_agent);
  free(group.user_password);
  free(group.oauth_bearer);
}
