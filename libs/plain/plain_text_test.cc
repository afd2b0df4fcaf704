#include "plain_text.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <ostream>

// Texts in GoogleTest's messages.
void PrintTo(const Text &t, std::ostream *out) { *out << '"' << t.c_str() << '"'; }

namespace {

// Refuses every allocation of at least kRefusedBytes while it lives.
constexpr size_t kRefusedBytes = 64;

// More than any text can hold (not a constant, which the compiler would
// warn about).
volatile size_t huge = static_cast<size_t>(-1);

struct RefuseLargeAllocations {
  RefuseLargeAllocations() { plain_refuse_allocation = [](size_t n) { return n >= kRefusedBytes; }; }
  ~RefuseLargeAllocations() { plain_refuse_allocation = nullptr; }
};

TEST(Text, BuildsSearchesAndCuts) {
  Text t("key = value");
  t += " and more";
  t.push_back('!');
  EXPECT_EQ(t, "key = value and more!");
  EXPECT_EQ(t.size(), 21u);
  EXPECT_EQ(t.find('='), 4u);
  EXPECT_EQ(t.find('=', 5), Text::npos);
  EXPECT_EQ(t.find("and"), 12u);
  EXPECT_EQ(t.find("more!!"), Text::npos);
  EXPECT_EQ(t.find_first_of(" ="), 3u);
  EXPECT_EQ(t.find_first_not_of("key "), 4u);
  EXPECT_EQ(t.find_last_not_of("!"), 19u);
  EXPECT_EQ(t.substr(6, 5), "value");
  EXPECT_EQ(t.substr(16), "more!");
  EXPECT_EQ(t.substr(21), "");
  EXPECT_EQ(t.substr(400), "");
  EXPECT_TRUE(t.has_at(6, 5, "value"));
  EXPECT_FALSE(t.has_at(6, 4, "value"));  // only 4 bytes are compared
  EXPECT_FALSE(t.has_at(19, 5, "e!x"));  // past the end
  EXPECT_TRUE(t.starts_with("key"));
  EXPECT_EQ("<" + t.substr(0, 3) + ">" + number_text(-42), "<key>-42");
  EXPECT_EQ(t[t.size()], '\0');
}

TEST(Text, EmptyTextIsAnEmptyCString) {
  const Text t;
  EXPECT_STREQ(t.c_str(), "");
  EXPECT_EQ(t[0], '\0');
  EXPECT_EQ(t.find(""), 0u);
  EXPECT_EQ(t.find('x'), Text::npos);
  EXPECT_EQ(t.find_last_not_of(" "), Text::npos);
  EXPECT_EQ(t, "");
  EXPECT_NE(t, "x");
}

TEST(Text, AppendsItselfAcrossGrowth) {
  Text t("0123456789");
  for (int i = 0; i < 4; i++) t.append(t);  // each storage move reads the old bytes
  EXPECT_EQ(t.size(), 160u);
  EXPECT_EQ(t.substr(150), "0123456789");
  t.append(t.c_str() + 5, 3);
  EXPECT_EQ(t.substr(160), "567");
  EXPECT_FALSE(t.failed());
  // and is assigned pieces of itself
  t = &t[157];
  EXPECT_EQ(t, "789567");
  t = t.c_str();
  EXPECT_EQ(t, "789567");
}

TEST(Text, CopiesAndMovesOwnTheirBytes) {
  Text a("shared");
  Text b(a);
  b += " copy";
  Text c(static_cast<Text &&>(b));
  EXPECT_EQ(a, "shared");
  EXPECT_EQ(c, "shared copy");
  EXPECT_TRUE(b.empty());
  a = c;
  c = "other";
  EXPECT_EQ(a, "shared copy");
}

TEST(Text, RunningOutOfMemoryKeepsTheTextAndIsCounted) {
  Text t("short");
  Text long_text;
  for (int i = 0; i < 60; i++) long_text.push_back('x');
  unsigned long before = plain_failures();
  {
    RefuseLargeAllocations refuse;
    EXPECT_FALSE(t.append(long_text));
    EXPECT_TRUE(t.failed());
    EXPECT_EQ(t, "short");
    // Later additions fail too, so the text never looks whole again.
    EXPECT_FALSE(t.append("!", 1));
    // A text built from a failed one is failed itself.
    Text built = "<" + t;
    EXPECT_TRUE(built.failed());
  }
  EXPECT_GT(plain_failures(), before);
  Text copy(t);
  EXPECT_TRUE(copy.failed());
  t.clear();
  EXPECT_FALSE(t.failed());
  EXPECT_TRUE(t.append(long_text));
}

TEST(Text, SizesThatCannotBeHeldFailWithoutAllocating) {
  Text t("x");
  unsigned long before = plain_failures();
  EXPECT_FALSE(t.append("y", huge));
  EXPECT_TRUE(t.failed());
  EXPECT_EQ(plain_failures(), before + 1);
}

TEST(List, GrowsAndMovesItsElements) {
  List<Text> list;
  for (int i = 0; i < 100; i++) ASSERT_TRUE(list.push_back(number_text(i)));
  ASSERT_EQ(list.size(), 100u);
  EXPECT_EQ(list.front(), "0");
  EXPECT_EQ(list[57], "57");
  EXPECT_EQ(list.back(), "99");
  ASSERT_TRUE(list.emplace_back());
  EXPECT_TRUE(list.back().empty());
  List<Text> moved(static_cast<List<Text> &&>(list));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(moved.size(), 101u);
  size_t total = 0;
  for (const Text &t : moved) total += t.size();
  EXPECT_EQ(total, 10u + 90u * 2u);
  moved.clear();
  EXPECT_TRUE(moved.empty());
}

TEST(List, RunningOutOfMemoryLeavesTheListAsItWas) {
  List<long long> list;  // 4 elements fit the first 32 bytes, 8 need 64
  for (long long i = 0; i < 4; i++) ASSERT_TRUE(list.push_back(i));
  unsigned long before = plain_failures();
  {
    RefuseLargeAllocations refuse;
    EXPECT_FALSE(list.push_back(4));
    EXPECT_FALSE(list.emplace_back());
  }
  EXPECT_EQ(plain_failures(), before + 2);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[3], 3);
  EXPECT_TRUE(list.push_back(4));
}

TEST(PlainFailures, AreCountedPerThread) {
  unsigned long before = plain_failures();
  pthread_t thread;
  auto fail_once = [](void *) -> void * {
    Text t;
    t.append("y", huge);
    return reinterpret_cast<void *>(plain_failures());
  };
  ASSERT_EQ(pthread_create(&thread, nullptr, fail_once, nullptr), 0);
  void *seen = nullptr;
  pthread_join(thread, &seen);
  EXPECT_EQ(reinterpret_cast<unsigned long>(seen), 1u);
  EXPECT_EQ(plain_failures(), before);
}

}  // namespace
