// UCI file syntax: one statement per line, words separated by blanks.
//
//   package NAME              (optional, ignored)
//   config TYPE ['NAME']      starts a section; without NAME it is anonymous
//   option NAME 'value'       plain option of the current section
//   list NAME 'value'         appends a value to a list option
//   # comment                 from a word start to the end of the line
//
// A word is made of unquoted characters (a backslash takes the next
// character literally), 'single-quoted' text (taken literally, may span
// lines) and "double-quoted" text (backslash escapes the next character);
// adjacent pieces join into one word, so ab'c d'"e" is the word "abc de".
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal.h"
#include "plain_text.h"

namespace {

struct Statement {
  List<Text> words;
  int line = 0;  // line the statement started on
};

struct Scanner {
  const char *p;
  const char *end;
  int line = 1;
  const char *error = nullptr;  // set on a syntax error
  int error_line = 0;
  bool out_of_memory = false;  // a word could not be held
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

void fail(Scanner &s, const char *what, int line = 0) {
  if (s.error == nullptr) {
    s.error = what;
    s.error_line = line ? line : s.line;
  }
}

// Reads one word starting at s.p (not a blank, newline or end).
bool read_word(Scanner &s, Text &out) {
  while (s.p < s.end && !is_blank(*s.p) && *s.p != '\n') {
    char c = *s.p++;
    if (c == '\0') {
      fail(s, "NUL byte in file");
      return false;
    }
    int start = s.line;
    if (c == '\'') {
      while (s.p < s.end && *s.p != '\'') {
        if (*s.p == '\0') {
          fail(s, "NUL byte in file");
          return false;
        }
        if (*s.p == '\n') ++s.line;
        out.push_back(*s.p++);
      }
      if (s.p == s.end) {
        fail(s, "unterminated quote", start);
        return false;
      }
      ++s.p;
    } else if (c == '"') {
      while (s.p < s.end && *s.p != '"') {
        char q = *s.p++;
        if (q == '\\') {
          if (s.p == s.end) break;
          q = *s.p++;
        }
        if (q == '\0') {
          fail(s, "NUL byte in file");
          return false;
        }
        if (q == '\n') ++s.line;
        out.push_back(q);
      }
      if (s.p == s.end) {
        fail(s, "unterminated quote", start);
        return false;
      }
      ++s.p;
    } else if (c == '\\') {
      if (s.p == s.end) {
        fail(s, "backslash at end of file");
        return false;
      }
      char q = *s.p++;
      if (q == '\0') {
        fail(s, "NUL byte in file");
        return false;
      }
      if (q == '\n') {
        ++s.line;  // line continuation inside a word ends the word
        return true;
      }
      out.push_back(q);
    } else {
      out.push_back(c);
    }
  }
  return true;
}

// Reads the next statement; returns false at the end of the text or on a
// syntax error (s.error set).
bool next_statement(Scanner &s, Statement &st) {
  st.words.clear();
  while (s.p < s.end) {
    char c = *s.p;
    if (is_blank(c)) {
      ++s.p;
    } else if (c == '\\' && s.p + 1 < s.end && s.p[1] == '\n') {
      s.p += 2;  // line continuation between words
      ++s.line;
    } else if (c == '\n') {
      ++s.p;
      ++s.line;
      if (!st.words.empty()) return true;
    } else if (c == '#') {
      while (s.p < s.end && *s.p != '\n') ++s.p;
    } else {
      if (st.words.empty()) st.line = s.line;
      if (!st.words.emplace_back()) {
        s.out_of_memory = true;
        return false;
      }
      if (!read_word(s, st.words.back())) return false;
      if (st.words.back().failed()) {
        s.out_of_memory = true;
        return false;
      }
    }
  }
  return !st.words.empty();
}

bool valid_name(const Text &name, bool allow_dash) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
          (allow_dash && c == '-')))
      return false;
  }
  return true;
}

char *copy(const Text &s) {
  char *p = static_cast<char *>(malloc(s.size() + 1));
  if (p != nullptr) memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

class Builder {
 public:
  Builder(uci_context *ctx, uci_package *pkg) : ctx_(ctx), pkg_(pkg) {}

  int statement(const Statement &st) {
    const Text &kw = st.words[0];
    size_t n = st.words.size();
    if (kw == "package") {
      if (n != 2 || !valid_name(st.words[1], true)) return parse_error(st, "bad package statement");
      return UCI_OK;
    }
    if (kw == "config") {
      if (n < 2 || n > 3 || !valid_name(st.words[1], true))
        return parse_error(st, "bad config statement");
      if (n == 3 && !valid_name(st.words[2], false)) return parse_error(st, "invalid section name");
      return add_section(st.words[1], n == 3 ? &st.words[2] : nullptr);
    }
    if (kw == "option" || kw == "list") {
      if (section_ == nullptr) return parse_error(st, "option outside of a section");
      if (n != 3 || !valid_name(st.words[1], false)) return parse_error(st, "bad option statement");
      return kw == "option" ? set_option(st.words[1], st.words[2])
                            : add_list_item(st.words[1], st.words[2]);
    }
    return parse_error(st, "unknown statement");
  }

 private:
  int parse_error(const Statement &st, const char *what) {
    return uci_set_error(ctx_, UCI_ERR_PARSE, st.line, what);
  }

  int no_memory() { return uci_set_error(ctx_, UCI_ERR_MEM, 0, "out of memory"); }

  int add_section(const Text &type, const Text *name) {
    uci_section *s = static_cast<uci_section *>(calloc(1, sizeof(uci_section)));
    if (s == nullptr) return no_memory();
    uci_list_init(&s->e.list);
    uci_list_init(&s->options);
    s->e.type = UCI_TYPE_SECTION;
    s->package = pkg_;
    s->type = copy(type);
    if (name != nullptr) {
      s->e.name = copy(*name);
    } else {
      char generated[16];
      snprintf(generated, sizeof generated, "cfg%06x", ++anonymous_count_);
      s->e.name = copy(generated);
      s->anonymous = true;
    }
    uci_list_append(&pkg_->sections, &s->e.list);
    if (s->type == nullptr || s->e.name == nullptr) return no_memory();
    section_ = s;
    return UCI_OK;
  }

  uci_option *find_option(const Text &name) {
    uci_element *e;
    uci_foreach_element(&section_->options, e) {
      if (name == e->name) return uci_to_option(e);
    }
    return nullptr;
  }

  uci_option *new_option(const Text &name, int type) {
    uci_option *o = static_cast<uci_option *>(calloc(1, sizeof(uci_option)));
    if (o == nullptr) return nullptr;
    uci_list_init(&o->e.list);
    uci_list_init(&o->items);
    o->e.type = UCI_TYPE_OPTION;
    o->section = section_;
    o->type = type;
    uci_list_append(&section_->options, &o->e.list);
    o->e.name = copy(name);
    return o->e.name ? o : nullptr;
  }

  // A later `option` line replaces an earlier option of the same name.
  int set_option(const Text &name, const Text &value) {
    if (uci_option *old = find_option(name)) uci_free_option(old);
    uci_option *o = new_option(name, UCI_TYPE_STRING);
    if (o == nullptr) return no_memory();
    o->string = copy(value);
    return o->string ? UCI_OK : no_memory();
  }

  // `list` lines accumulate; a plain option of that name is replaced.
  int add_list_item(const Text &name, const Text &value) {
    uci_option *o = find_option(name);
    if (o != nullptr && o->type != UCI_TYPE_LIST) {
      uci_free_option(o);
      o = nullptr;
    }
    if (o == nullptr) o = new_option(name, UCI_TYPE_LIST);
    if (o == nullptr) return no_memory();
    uci_element *item = static_cast<uci_element *>(calloc(1, sizeof(uci_element)));
    if (item == nullptr) return no_memory();
    uci_list_init(&item->list);
    item->type = UCI_TYPE_OPTION;
    uci_list_append(&o->items, &item->list);
    item->name = copy(value);
    return item->name ? UCI_OK : no_memory();
  }

  uci_context *ctx_;
  uci_package *pkg_;
  uci_section *section_ = nullptr;
  unsigned anonymous_count_ = 0;
};

}  // namespace

int uci_parse_text(uci_context *ctx, uci_package *pkg, const char *text, size_t len) {
  Scanner s{text, text + len};
  Builder builder(ctx, pkg);
  Statement st;
  while (next_statement(s, st)) {
    int rc = builder.statement(st);
    if (rc != UCI_OK) return rc;
  }
  if (s.out_of_memory) return uci_set_error(ctx, UCI_ERR_MEM, 0, "out of memory");
  if (s.error != nullptr) return uci_set_error(ctx, UCI_ERR_PARSE, s.error_line, s.error);
  return UCI_OK;
}
