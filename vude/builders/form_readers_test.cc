/*
 * Tests the stdin part callbacks on a part whose bytes are in memory, so standard input is not
 * read.
 */
#include "builders/form_readers.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "builders/form_parser.h"

namespace {

FormPart stdin_part(char *data, int64_t size) {
  FormPart part{};
  part.kind = FORM_STDIN_DATA;
  part.data = data;
  part.size = size;
  return part;
}

TEST(StdinPartRead, DeliversFromMemoryAndRewinds) {
  char data[] = "0123456789";
  FormPart part = stdin_part(data, 10);
  char buffer[8];
  EXPECT_EQ(on_stdin_part_read(buffer, 1, 8, &part), 8u);
  // Only 2 of the 10 bytes are left after the first 8.
  EXPECT_EQ(on_stdin_part_read(buffer, 1, 8, &part), 2u);
  EXPECT_EQ(std::string(buffer, 2), "89");
  EXPECT_EQ(on_stdin_part_read(buffer, 1, 8, &part), 0u);

  // The cases run in order on one part, each starting from where the last one left it. Offset -9
  // from position 8 would give -1, so the seek is refused and position stays 8.
  struct SeekCase {
    curl_off_t offset;
    int origin;
    int result;
    int64_t position;
  } cases[] = {
      {0, SEEK_SET, CURL_SEEKFUNC_OK, 0},       {4, SEEK_CUR, CURL_SEEKFUNC_OK, 4},
      {-2, SEEK_END, CURL_SEEKFUNC_OK, 8},      {-9, SEEK_CUR, CURL_SEEKFUNC_CANTSEEK, 8},
      {-11, SEEK_END, CURL_SEEKFUNC_CANTSEEK, 8},
  };
  for (const SeekCase &c : cases) {
    EXPECT_EQ(on_stdin_part_seek(&part, c.offset, c.origin), c.result) << c.offset;
    EXPECT_EQ(part.position, c.position) << c.offset;
  }
  EXPECT_EQ(on_stdin_part_read(buffer, 1, 8, &part), 2u);
  EXPECT_EQ(std::string(buffer, 2), "89");
}

}  // namespace
