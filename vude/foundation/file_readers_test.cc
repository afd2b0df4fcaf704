/*
 * Runs both readers on temporary streams with known content and compares what they return,
 * including the cases of no stream and an empty stream.
 */
#include "foundation/file_readers.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

// A stream holding `content`, for the file readers.
FILE *stream_of(const std::string &content) {
  FILE *f = tmpfile();
  fwrite(content.data(), 1, content.size(), f);
  // Moves back to the start, where reading must begin; a stream also needs repositioning between
  // writing and reading.
  rewind(f);
  return f;
}

TEST(FileReaders, TextFileJoinsLinesWithoutLineEnds) {
  // Starts as a non-null value to prove that the reader itself clears it.
  char *text = reinterpret_cast<char *>(1);
  EXPECT_EQ(read_text_file(nullptr, &text), ARG_OK);
  EXPECT_EQ(text, nullptr);

  FILE *empty = stream_of("");
  EXPECT_EQ(read_text_file(empty, &text), ARG_OK);
  EXPECT_EQ(text, nullptr);
  fclose(empty);

  // A carriage return ends what is kept of its piece; a long line arrives in
  // several pieces and is kept whole.
  std::string long_line(600, 'x');
  // The 601 characters of the long line, with its line feed, arrive as pieces of 255, 255 and 91.
  FILE *f = stream_of("one\r\ntwo\nthree\rlost\n" + long_line + "\nlast");
  EXPECT_EQ(read_text_file(f, &text), ARG_OK);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), "onetwothree" + long_line + "last");
  free(text);
  fclose(f);
}

TEST(FileReaders, BinaryFileKeepsEveryByte) {
  char *bytes = nullptr;
  size_t size = 99;
  EXPECT_EQ(read_binary_file(nullptr, &bytes, &size), ARG_OK);
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(size, 0u);

  // The explicit length keeps the bytes after the embedded NUL.
  std::string content("a\0b\r\n", 5);
  content += std::string(10000, 'z');
  FILE *f = stream_of(content);
  EXPECT_EQ(read_binary_file(f, &bytes, &size), ARG_OK);
  ASSERT_EQ(size, content.size());
  EXPECT_EQ(std::string(bytes, size), content);
  EXPECT_EQ(bytes[size], 0);
  free(bytes);
  fclose(f);

  FILE *empty = stream_of("");
  EXPECT_EQ(read_binary_file(empty, &bytes, &size), ARG_OK);
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(size, 0u);
  fclose(empty);
}

}  // namespace
