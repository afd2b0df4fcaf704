/*
 * Feeds blocks straight to on_trace and compares the resulting text for the dump and plain
 * formats. The fixture routes the trace to the run's error stream, which output() reads back.
 */
#include "output/trace.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "transfer/job_fixture.h"

namespace {

class Trace : public JobFixture {
 protected:
  void SetUp() override {
    JobFixture::SetUp();
    // The name "%" selects the run's error stream.
    settings.trace_file_name = const_cast<char *>("%");
  }
  void TearDown() override {
    // The name points to a string literal, so it is cleared before the base fixture cleans up.
    settings.trace_file_name = nullptr;
    JobFixture::TearDown();
  }
  void trace(curl_infotype type, const std::string &data) {
    on_trace(nullptr, type, const_cast<char *>(data.data()), data.size(), &group);
  }
};

TEST_F(Trace, AsciiDumpEndsLinesAtCrLf) {
  settings.trace_kind = TRACE_ASCII;
  std::string block = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(block.size(), 27u);
  trace(CURLINFO_HEADER_OUT, block);
  EXPECT_EQ(output(),
            "=> Send header, 27 bytes (0x1b)\n"
            "0000: GET / HTTP/1.1\n"
            "0010: Host: x\n"
            "0019: \n");
}

TEST_F(Trace, BinaryDumpPadsTheLastLine) {
  settings.trace_kind = TRACE_BINARY;
  // Sixteen bytes fill the first row and four spill into the second, leaving twelve hex columns to
  // pad. 0x7f is printed as it is, while 0x01 and 0x80 become dots.
  std::string data = "0123456789abcdef\x7f\x01\x80z";
  trace(CURLINFO_DATA_IN, data);
  std::string first = "0000: ";
  for (char c : std::string("0123456789abcdef")) {
    char hex[4];
    snprintf(hex, sizeof hex, "%02x ", c);
    first += hex;
  }
  first += "0123456789abcdef\n";
  std::string second = "0010: 7f 01 80 7a " + std::string(12 * 3, ' ') + "\x7f..z\n";
  EXPECT_EQ(output(), "<= Recv data, 20 bytes (0x14)\n" + first + second);
}

TEST_F(Trace, InfoTextInDumpModes) {
  settings.trace_kind = TRACE_BINARY;
  trace(CURLINFO_TEXT, "Connected\n");
  EXPECT_EQ(output(), "== Info: Connected\n");
}

TEST_F(Trace, PlainModePrefixesAndDataSummaries) {
  settings.trace_kind = TRACE_PLAIN;
  trace(CURLINFO_TEXT, "Trying\n");
  trace(CURLINFO_HEADER_OUT, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  trace(CURLINFO_HEADER_IN, "HTTP/1.1 200 OK\r\n");
  trace(CURLINFO_DATA_IN, "hello");
  trace(CURLINFO_DATA_IN, "again");  // one summary per run of data
  trace(CURLINFO_TEXT, "partial ");
  // Plain-mode state outlives the test, and ending on a line feed leaves no open line for the next
  // one.
  trace(CURLINFO_TEXT, "line\n");  // continues the open line
  EXPECT_EQ(output(),
            "* Trying\n"
            "> GET / HTTP/1.1\r\n"
            "> Host: x\r\n"
            "> \r\n"
            "< HTTP/1.1 200 OK\r\n"
            "{ [5 bytes data]\n"
            "* partial line\n");
}

TEST_F(Trace, PlainModeHidesDataSummariesForATerminalBody) {
  settings.trace_kind = TRACE_PLAIN;
  settings.stdout_is_terminal = true;
  // A stream that is already set takes precedence over the file name.
  settings.trace_stream = stderr;  // the trace goes to the terminal too
  on_trace(nullptr, CURLINFO_DATA_IN, const_cast<char *>("x"), 1, &group);
  settings.trace_stream = nullptr;
  EXPECT_EQ(output(), "");
}

}  // namespace
