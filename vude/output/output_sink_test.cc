/*
 * Checks on real files how a body sink opens its file, how body data reaches it, how parent
 * directories are made and how file times are set and read back. name_body prepares the sink of
 * the fixture's job; a test then opens it with open_output_sink or lets the first on_body_data
 * call do so. Results are read back from disk, and messages are compared with the text from
 * output(). Opening a sink replaces file_stream without closing the old one, so a test that reuses
 * an opened sink closes it first.
 */
#include "output/output_sink.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/records.h"
#include "transfer/job_fixture.h"

namespace {

std::string read_file(const std::string &path) {
  std::string data;
  FILE *f = fopen(path.c_str(), "rb");
  // A file that cannot be opened yields a marker text, so a comparison with an empty string also
  // proves that the file exists.
  if (!f)
    return "<missing>";
  char chunk[512];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
    data.append(chunk, n);
  fclose(f);
  return data;
}

void write_file(const std::string &path, const std::string &data) {
  FILE *f = fopen(path.c_str(), "wb");
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}

bool is_directory(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class Sinks : public JobFixture {
 protected:
  // The tests allocate output_dir with strdup, so it is released here, before the base class tears
  // down.
  void TearDown() override {
    free(group.output_dir);
    JobFixture::TearDown();
  }
  // The sink gets a pointer into the buffer of body_name, not a copy. Another call can make the
  // earlier pointer stale, and file_stream is left as it was.
  void name_body(const std::string &name, bool from_header) {
    body_name = name;
    job.body.path = body_name.data();
    job.body.name_from_header = from_header;
    job.body.is_regular_file = true;
  }

  std::string body_name;
};

TEST_F(Sinks, HeaderNameNeverReplacesAnExistingFile) {
  write_file(path("report.pdf"), "keep");
  group.output_dir = strdup(dir.c_str());
  name_body("report.pdf", true);
  // The name is joined to output_dir and so meets the file written above. O_EXCL makes the open
  // fail with EEXIST before anything could be truncated.
  EXPECT_FALSE(open_output_sink(&job.body, &group));
  EXPECT_EQ(read_file(path("report.pdf")), "keep");
  // The message names the bare header name, not the joined one.
  EXPECT_EQ(output(), "Warning: Failed to create the file report.pdf: File exists\n");

  name_body("fresh.pdf", true);
  ASSERT_TRUE(open_output_sink(&job.body, &group));
  EXPECT_TRUE(job.body.opened_here);
  EXPECT_STREQ(job.body.path, "fresh.pdf");
  fputs("new", job.body.file_stream);
  fflush(job.body.file_stream);
  EXPECT_EQ(read_file(path("fresh.pdf")), "new");
}

TEST_F(Sinks, EmptyOutputDirKeepsHeaderNamesInTheCurrentDirectory) {
  // An empty output_dir leaves the header name relative, so the working directory must be the test
  // directory for the file to land there.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  group.output_dir = strdup("");
  name_body("here.txt", true);
  ASSERT_TRUE(open_output_sink(&job.body, &group));
  EXPECT_EQ(read_file(path("here.txt")), "");
}

TEST_F(Sinks, UserNameIsTruncatedAndEmptyNameRefused) {
  write_file(path("out.txt"), "old contents");
  name_body(path("out.txt"), false);
  ASSERT_TRUE(open_output_sink(&job.body, &group));
  EXPECT_EQ(read_file(path("out.txt")), "");
  EXPECT_EQ(job.body.bytes_written, 0);
  EXPECT_EQ(job.body.initial_size, 0);
  fclose(job.body.file_stream);
  job.body.file_stream = nullptr;

  // The path pointer is set here but its first character is the terminator, so the length check
  // refuses it before any file is touched.
  name_body("", false);
  EXPECT_FALSE(open_output_sink(&job.body, &group));
  EXPECT_EQ(output(), "Warning: Remote filename has no length!\n");
}

TEST_F(Sinks, BodyDataCreatesTheFileAndCounts) {
  name_body(path("body.bin"), false);
  char data[] = {'a', 0, 'b'};
  // A file is no terminal: zero bytes are written as they are.
  EXPECT_EQ(on_body_data(data, 1, sizeof data, &job), sizeof data);
  // The second call has to find file_stream set and write on. Opening again with mode "wb" would
  // cut the file, leaving 3 bytes instead of 3 + 3 = 6.
  EXPECT_EQ(on_body_data(data, 1, sizeof data, &job), sizeof data);
  EXPECT_EQ(job.body.bytes_written, 6);
  fflush(job.body.file_stream);
  EXPECT_EQ(read_file(path("body.bin")), std::string("a\0ba\0b", 6));
}

TEST_F(Sinks, BinaryGuardForATerminal) {
  struct Case {
    int64_t already_written;
    bool output_is_dash;
    bool refused;
  } cases[] = {
      {0, false, true},      // binary data at the start
      {1999, false, true},   // a chunk starting below 2000 is still examined
      {2000, false, false},  // later chunks are not
      {0, true, false},      // "--output -" asks for it explicitly
  };
  for (const Case &c : cases) {
    name_body(path("tty"), false);
    ASSERT_TRUE(open_output_sink(&job.body, &group));
    // Opening sets is_regular_file to true and bytes_written to 0, so both can be changed only
    // after it. Left true, the flag would switch the guard off in each case.
    job.body.is_regular_file = false;  // stands in for standard output
    job.body.bytes_written = c.already_written;
    settings.stdout_is_terminal = true;
    // The job's own output name decides.
    char dash[] = "-";
    job.output_name = c.output_is_dash ? dash : nullptr;
    job.failure_explained = false;
    char chunk[] = {'h', 'i', 0, 'x', 'y'};
    size_t written = on_body_data(chunk, 1, sizeof chunk, &job);
    fflush(job.body.file_stream);
    if (c.refused) {
      EXPECT_EQ(written, 0u) << c.already_written;
      EXPECT_TRUE(job.failure_explained);
      EXPECT_EQ(read_file(path("tty")), "");
    } else {
      EXPECT_EQ(written, sizeof chunk) << c.already_written;
      EXPECT_FALSE(job.failure_explained);
      EXPECT_EQ(read_file(path("tty")).size(), sizeof chunk);
    }
    fclose(job.body.file_stream);
    job.body.file_stream = nullptr;
    // output_name may point at dash, which goes out of scope with this iteration.
    job.output_name = nullptr;
  }
  EXPECT_EQ(output(),
            "Warning: Binary output can mess up your terminal. Use \"--output -\" to tell \n"
            "Warning: vude to output it to your terminal anyway, or consider \"--output \n"
            "Warning: <FILE>\" to save to a file.\n"
            "Warning: Binary output can mess up your terminal. Use \"--output -\" to tell \n"
            "Warning: vude to output it to your terminal anyway, or consider \"--output \n"
            "Warning: <FILE>\" to save to a file.\n");
}

TEST_F(Sinks, UncreatableFileFailsTheWrite) {
  name_body(path("missing/dir/file"), false);
  char data[] = "abc";
  // Opening a sink makes no parent directories, so fopen fails. The 3 bytes are answered with 0, a
  // count that differs from the chunk size and therefore makes libcurl fail the transfer.
  EXPECT_EQ(on_body_data(data, 1, 3, &job), 0u);
  EXPECT_NE(output().find("Failed to create the file"), std::string::npos);
}

TEST_F(Sinks, MakeParentDirsCreatesEveryDirectoryAboveTheFile) {
  ASSERT_EQ(chdir(dir.c_str()), 0);
  struct Case {
    std::string path;
    std::vector<std::string> made;
  } cases[] = {
      {"a/b/c.txt", {"a", "a/b"}},
      {dir + "/x/y/z", {dir + "/x", dir + "/x/y"}},
      {"plain.txt", {}},
      {"p//q/f", {"p", "p/q"}},
  };
  // For "a/b/c.txt" the loop makes "a", then "a/b", and stops at "c.txt" because no component
  // follows it. An absolute path passes through directories that exist already, whose EEXIST is
  // ignored, and the double slash in "p//q/f" counts as one separator.
  for (const Case &c : cases) {
    EXPECT_EQ(make_parent_dirs(c.path.c_str(), settings.error_stream), CURLE_OK) << c.path;
    for (const std::string &d : c.made)
      EXPECT_TRUE(is_directory(d)) << d;
  }
  EXPECT_FALSE(is_directory("plain.txt"));
  EXPECT_FALSE(is_directory("a/b/c.txt"));
  EXPECT_EQ(output(), "");
}

TEST_F(Sinks, MakeParentDirsReportsTheFailingDirectory) {
  ASSERT_EQ(chdir(dir.c_str()), 0);
  write_file("file", "");
  settings.mute = true;  // the message is printed all the same
  // "file" is a regular file, so creating it as a directory gives EEXIST, which is tolerated. The
  // next step, "file/sub", fails with ENOTDIR and ends in the default message.
  EXPECT_EQ(make_parent_dirs("file/sub/x", settings.error_stream), CURLE_WRITE_ERROR);
  EXPECT_EQ(output(), "Error creating directory file/sub.\n");
}

TEST_F(Sinks, FileTimes) {
  std::string name = path("stamped");
  write_file(name, "x");
  set_file_times(1000000000, name.c_str(), &settings);
  EXPECT_EQ(get_file_mtime(name.c_str(), &settings), 1000000000);
  // A negative time returns before utimes is called, so the stamp set above must still be there.
  set_file_times(-1, name.c_str(), &settings);
  EXPECT_EQ(get_file_mtime(name.c_str(), &settings), 1000000000);
  EXPECT_EQ(get_file_mtime(path("absent").c_str(), &settings), -1);
  EXPECT_EQ(output(), "");
  // Changing directory lets the warning be compared with a short fixed name instead of the full
  // path.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  set_file_times(5, "absent", &settings);
  EXPECT_EQ(output(), "Warning: Failed to set filetime 5 on 'absent': No such file or directory\n");
}

}  // namespace
