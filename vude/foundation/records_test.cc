/*
 * Checks the defaults that init_group gives an option group, and how new_url_spec chains and
 * numbers URL entries across two linked groups. Both tests build their groups in malloc'ed storage
 * and end with free_groups, which takes over the groups and what hangs from them.
 */
#include "foundation/records.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "transfer/run.h"  // free_groups

namespace {

TEST(Records, FreshGroupDefaults) {
  OptionGroup *g = static_cast<OptionGroup *>(malloc(sizeof(OptionGroup)));
  init_group(g);
  EXPECT_EQ(g->max_redirs, 50);
  EXPECT_EQ(g->allowed_protocols, ~0u);
  EXPECT_EQ(g->redirect_protocols, 0xf3fffbefu);
  EXPECT_TRUE(g->tcp_nodelay);
  EXPECT_TRUE(g->ftp_skip_pasv_ip);
  EXPECT_EQ(g->happy_eyeballs_timeout_ms, 200);
  EXPECT_EQ(g->post_data_size, -1);
  EXPECT_EQ(g->urls, nullptr);
  free_groups(g);
}

TEST(Records, UrlEntriesAppendWithRunWideNumbers) {
  OptionGroup *first = static_cast<OptionGroup *>(malloc(sizeof(OptionGroup)));
  OptionGroup *second = static_cast<OptionGroup *>(malloc(sizeof(OptionGroup)));
  init_group(first);
  init_group(second);
  // Both directions are linked by hand: free_groups is later given the last group and reaches the
  // first through prev_group.
  second->prev_group = first;
  first->next_group = second;
  second->default_url_flags = URL_USE_REMOTE_NAME;

  UrlSpec *a = new_url_spec(first);
  UrlSpec *b = new_url_spec(first);
  UrlSpec *c = new_url_spec(second);
  EXPECT_EQ(first->urls, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(first->urls_last, b);
  // Only differences are compared, not absolute numbers. c continues after b although it starts
  // the list of another group.
  EXPECT_EQ(b->number, a->number + 1);
  EXPECT_EQ(c->number, b->number + 1);
  EXPECT_EQ(a->flags, 0);
  EXPECT_EQ(c->flags, URL_USE_REMOTE_NAME);

  a->url = strdup("http://example.invalid/");
  first->headers = curl_slist_append(nullptr, "X: y");
  second->proxy = strdup("proxy.invalid");
  free_groups(second);  // frees both, following prev_group
}

}  // namespace
