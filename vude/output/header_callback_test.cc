/*
 * Tests the Content-Disposition parser directly and the header callback through a fixture. The
 * fixture builds a job by hand, with no transfer running, and points its three output streams at
 * memory. Each callback test switches a feature on through a group option, feeds header lines in
 * order, then checks a stream, the header count or the returned size.
 */
#include "output/header_callback.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/records.h"
#include "transfer/transfer_list.h"

namespace {

// The parser starts after the 20 bytes of the header name without checking them. The key is
// matched by exact case, so FILENAME is passed over, while "name=x" is skipped up to its semicolon
// and the search goes on. Only the part after the last slash or backslash is kept; a name ending
// in one gives null, but an empty quoted name gives "". An unclosed quote ends at the carriage
// return.
TEST(DispositionFileName, SafeNamesFromTheHeader) {
  struct Case {
    const char *line;
    const char *name;  // none: no usable name
  } cases[] = {
      {"Content-Disposition: attachment; filename=\"report.pdf\"\r\n", "report.pdf"},
      {"content-disposition: attachment; filename=a.txt;size=3\r\n", "a.txt"},
      {"Content-Disposition: attachment; filename=a.txt ;size=3\r\n", "a.txt "},
      {"Content-Disposition: attachment; filename='single.txt'\r\n", "single.txt"},
      {"Content-Disposition: attachment; filename=plain\r\n", "plain"},
      {"Content-Disposition: attachment; filename=\"../../etc/passwd\"\r\n", "passwd"},
      {"Content-Disposition: attachment; filename=\"C:\\dir\\win.txt\"\r\n", "win.txt"},
      {"Content-Disposition: attachment; filename=\"dir/\"\r\n", nullptr},
      {"Content-Disposition: attachment; filename=\"dir\\\\\"\r\n", nullptr},
      {"Content-Disposition: attachment; filename=\"\"\r\n", ""},
      {"Content-Disposition: attachment; FILENAME=\"upper.txt\"\r\n", nullptr},
      {"Content-Disposition: attachment; name=x; filename=third.txt\r\n", "third.txt"},
      {"Content-Disposition: inline\r\n", nullptr},
      {"Content-Disposition: attachment; filename=\"open.txt\r\n", "open.txt"},
  };
  for (const Case &c : cases) {
    char *name = disposition_file_name(c.line, strlen(c.line));
    if (c.name) {
      ASSERT_NE(name, nullptr) << c.line;
      EXPECT_STREQ(name, c.name) << c.line;
    } else {
      EXPECT_EQ(name, nullptr) << c.line << " gave " << name;
    }
    free(name);
  }
}

// A job of a fresh group whose header dump and ETag file go to memory.
class Headers : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&settings, 0, sizeof settings);
    settings.show_errors = -1;
    settings.styled_output = true;
    settings.error_stream = stderr;
    init_group(&group);
    group.settings = &settings;
    // Zeroing leaves use_header_name false, so no fed line can make the callback open a file named
    // by a header.
    memset(&job, 0, sizeof job);
    job.group = &group;
    job.settings = &settings;
    job.easy = curl_easy_init();  // never performed: its protocol reads as 0
    job.header_dump.file_stream = open_memstream(&dump, &dump_size);
    job.etag_sink.file_stream = open_memstream(&etag, &etag_size);
    // Stays empty in these tests: protocol 0 is none of those whose headers are included in the
    // output, so the callback returns before writing to the body.
    job.body.file_stream = open_memstream(&body, &body_size);
  }
  // The streams are closed before their buffers are freed, because closing may still write to them
  // and update the pointers.
  void TearDown() override {
    curl_easy_cleanup(job.easy);
    fclose(job.header_dump.file_stream);
    fclose(job.etag_sink.file_stream);
    fclose(job.body.file_stream);
    free(dump);
    free(etag);
    free(body);
  }
  // Returns what the callback returned, which is the line's size on success. The copy provides the
  // writable bytes its signature asks for.
  size_t feed(const std::string &line) {
    std::string copy = line;
    return on_header_line(copy.data(), 1, copy.size(), &job);
  }
  // The data and size are taken by reference because the flush updates both; copies made at the
  // call would be stale.
  std::string text(FILE *stream, char *const &data, size_t const &size) {
    fflush(stream);
    return std::string(data, size);
  }

  RunSettings settings;
  OptionGroup group;
  TransferJob job;
  char *dump = nullptr, *etag = nullptr, *body = nullptr;
  size_t dump_size = 0, etag_size = 0, body_size = 0;
  // The callback only tests whether these option pointers are set. It writes to the streams
  // already in the job and doesn't open the names.
  char dump_name[6] = "dump";
  char etag_name[6] = "etag";
};

TEST_F(Headers, DumpsEveryLineAndSavesTheETag) {
  group.header_dump_file = dump_name;
  group.etag_save_file = etag_name;
  const std::string lines[] = {"HTTP/1.1 200 OK\r\n", "ETag: \"abc\"\r\n", "\r\n"};
  std::string all;
  for (const std::string &line : lines) {
    EXPECT_EQ(feed(line), line.size());
    all += line;
  }
  EXPECT_EQ(text(job.header_dump.file_stream, dump, dump_size), all);
  EXPECT_EQ(text(job.etag_sink.file_stream, etag, etag_size), "\"abc\"\n");
  group.header_dump_file = nullptr;
  group.etag_save_file = nullptr;
}

// Whitespace is trimmed from both ends and one line feed added. For ETAG:"x" and a line feed, 9
// bytes, the value runs from index 5 to 7. A line without a final line feed, or with nothing but
// whitespace after the colon, saves nothing.
TEST_F(Headers, ETagValues) {
  group.etag_save_file = etag_name;
  struct Case {
    const char *line;
    const char *saved;
  } cases[] = {
      {"etag: W/\"weak\" \r\n", "W/\"weak\"\n"},
      {"ETAG:\"x\"\n", "\"x\"\n"},
      {"ETag: \"no line end\"", ""},
      {"ETag:    \r\n", ""},
      {"ETag:\n", ""},
      {"X-ETag: \"other\"\r\n", ""},
  };
  for (const Case &c : cases) {
    // Each case overwrites the one before. After a flush the reported size reaches only to the
    // current position, so leftovers of a longer value are not seen.
    rewind(job.etag_sink.file_stream);
    etag_size = 0;
    feed(c.line);
    EXPECT_EQ(text(job.etag_sink.file_stream, etag, etag_size), c.saved) << c.line;
  }
  group.etag_save_file = nullptr;
}

// Status lines have no colon and aren't counted. The first response brings the count to 2, its
// blank line only sets a flag, and Content-Type then restarts the count at 1. The last blank line
// therefore doesn't wipe the result.
TEST_F(Headers, CountsOnlyTheLastResponse) {
  char format[] = "%{num_headers}";
  group.write_out = format;
  const char *lines[] = {"HTTP/1.1 301 Moved\r\n", "Location: /b\r\n", "Content-Length: 0\r\n",
                         "\r\n", "HTTP/1.1 200 OK\r\n", "Content-Type: text/plain\r\n", "\r\n"};
  for (const char *line : lines)
    feed(line);
  EXPECT_EQ(job.header_count, 1);
  group.write_out = nullptr;
}

TEST_F(Headers, ShortDumpWriteFailsTheTransfer) {
  group.header_dump_file = dump_name;
  FILE *full = fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  // Writes to /dev/full fail for lack of space. Without buffering the fwrite itself comes up
  // short, so the callback returns that count instead of the line's 17 bytes.
  setvbuf(full, nullptr, _IONBF, 0);
  FILE *saved = job.header_dump.file_stream;
  job.header_dump.file_stream = full;
  EXPECT_NE(feed("HTTP/1.1 200 OK\r\n"), 17u);
  // The memory stream goes back into the job so that TearDown closes it, and not the stream closed
  // here.
  job.header_dump.file_stream = saved;
  fclose(full);
  group.header_dump_file = nullptr;
}

}  // namespace
