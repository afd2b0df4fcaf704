/*
 * Pins down the buffer's limit, its growth steps, the empty append and its handling of embedded
 * NULs. The tests read the struct's fields directly where the accessors don't show enough, such as
 * the allocated size and the cause of a failure.
 */
#include "foundation/text_buffer.h"

#include <gtest/gtest.h>

namespace {

TEST(TextBuffer, LimitCountsTheTerminator) {
  TextBuffer b;
  text_init(&b, 10);
  EXPECT_EQ(text_add(&b, "123456789", 9), 0);
  EXPECT_STREQ(text_data(&b), "123456789");
  // Nine bytes and the terminator already fill the limit of 10. The failing append also drops the
  // nine bytes stored before it.
  EXPECT_EQ(text_add(&b, "0", 1), 27);
  EXPECT_TRUE(b.over_limit);  // the limit, not memory, so callers can say so
  EXPECT_EQ(text_data(&b), nullptr);
  EXPECT_EQ(text_length(&b), 0u);
  EXPECT_EQ(b.limit, 10u);
  // Emptied, it can be used again.
  EXPECT_EQ(text_add_string(&b, "ok"), 0);
  EXPECT_STREQ(text_data(&b), "ok");
  text_free(&b);
}

TEST(TextBuffer, GrowthStartsAtThirtyTwoAndDoubles) {
  TextBuffer b;
  text_init(&b, 1000);
  ASSERT_EQ(text_add(&b, "abcde", 5), 0);
  EXPECT_EQ(b.allocated, 32u);
  // 5 + 40 + 1 = 46 bytes don't fit in 32, so one doubling gives 64.
  ASSERT_EQ(text_add(&b, std::string(40, 'x').data(), 40), 0);
  EXPECT_EQ(b.allocated, 64u);
  EXPECT_EQ(text_length(&b), 45u);
  text_free(&b);

  // A first append above 31 bytes obtains exactly what it needs.
  text_init(&b, 1000);
  ASSERT_EQ(text_add(&b, std::string(40, 'y').data(), 40), 0);
  EXPECT_EQ(b.allocated, 41u);
  text_free(&b);
}

TEST(TextBuffer, EmptyAppendStillGivesAString) {
  TextBuffer b;
  text_init(&b, 100);
  // Resetting a buffer without storage must not write a terminator through the null pointer.
  text_reset(&b);
  EXPECT_EQ(text_data(&b), nullptr);
  ASSERT_EQ(text_add(&b, "", 0), 0);
  ASSERT_NE(text_data(&b), nullptr);
  EXPECT_STREQ(text_data(&b), "");
  text_free(&b);
}

TEST(TextBuffer, KeepsEmbeddedNulsAndFormats) {
  TextBuffer b;
  text_init(&b, 100);
  ASSERT_EQ(text_add(&b, "a\0b", 3), 0);
  ASSERT_EQ(text_add_format(&b, "%s:%lld", "n", 1234567890123LL), 0);
  // The explicit lengths matter: 3 bytes plus 15 formatted ones make 18, and a plain C string
  // comparison would stop at the NUL after "a".
  EXPECT_EQ(std::string(text_data(&b), text_length(&b)), std::string("a\0bn:1234567890123", 18));
  text_reset(&b);
  EXPECT_EQ(text_length(&b), 0u);
  EXPECT_STREQ(text_data(&b), "");
  text_free(&b);
}

}  // namespace
