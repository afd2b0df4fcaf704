// Writes vude's shell completion files from the option table itself (long
// names, single letters, argument kinds) and from the help rows and
// categories, so the completion always offers what the program accepts.
//
//   gen_completion bash <template> <output>   bash completion
//   gen_completion zsh <template> <output>    zsh completion
//   gen_completion table <output>             the option table, one row a line:
//                                             name TAB letter TAB kind
//
// A template is copied with every @NAME@ replaced by the generated text of
// that name (see fill_template for the names).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/help.h"
#include "cli/option_table.h"

namespace {

// The row the help lists as `name` (a "--no-" form for rows listed so), or
// none.
const OptionRow *find_help_row(const std::string &name) {
  for (size_t i = 0; i < kOptionCount; i++) {
    if (kOptionTable[i].help_text == nullptr) continue;
    char listed[64];
    help_name(&kOptionTable[i], listed, sizeof listed);
    if (name == listed) return &kOptionTable[i];
  }
  return nullptr;
}

// The argument placeholder of a help row ("<file>" gives "file"), or none.
std::string help_placeholder(const OptionRow *row) {
  if (row == nullptr || row->help_arg == nullptr) return {};
  std::string text(row->help_arg);
  if (text.size() >= 2 && text.front() == '<' && text.back() == '>')
    text = text.substr(1, text.size() - 2);
  return text;
}

// Rows that do the same: one handler, or one stored field.
bool same_action(const OptionRow &a, const OptionRow &b) {
  return a.handler == b.handler && a.store == b.store && a.field == b.field;
}

// One line describing the option: its own help row, else that of another
// name that does the same (aliases), else a hint at the "--no-" row.
std::string describe(const OptionRow &option) {
  if (const OptionRow *row = find_help_row(option.long_name)) return row->help_text;
  for (size_t i = 0; i < kOptionCount; i++) {
    const OptionRow &other = kOptionTable[i];
    if (&other != &option && same_action(other, option))
      if (const OptionRow *row = find_help_row(other.long_name)) return row->help_text;
  }
  if (find_help_row(std::string("no-") + option.long_name))
    return std::string("Undo --no-") + option.long_name;
  return {};
}

std::string names_of_kind(OptionArgKind kind, const char *prefix) {
  std::string out;
  for (size_t i = 0; i < kOptionCount; i++) {
    if (kOptionTable[i].kind != kind) continue;
    if (!out.empty()) out += ' ';
    out += prefix;
    out += kOptionTable[i].long_name;
  }
  return out;
}

// Single letters of the options whose kind is one of `kinds` (a bit per kind).
std::string letters_of_kinds(unsigned kinds) {
  std::string out;
  for (size_t i = 0; i < kOptionCount; i++)
    if (kOptionTable[i].letter != 0 && (kinds & (1u << kOptionTable[i].kind)))
      out += kOptionTable[i].letter;
  return out;
}

// The "no-" forms that the help lists instead of the option itself
// ("no-buffer" for the boolean "buffer", which is on by default).
std::string help_negated_names() {
  std::string out;
  for (size_t i = 0; i < kOptionCount; i++) {
    const OptionRow &option = kOptionTable[i];
    std::string negated = std::string("no-") + option.long_name;
    if (option.kind != OPTION_BOOLEAN || find_help_row(negated) == nullptr) continue;
    if (!out.empty()) out += ' ';
    out += negated;
  }
  return out;
}

std::string help_categories() {
  std::string out = "all category";
  for (size_t i = 0; i < kHelpCategoryCount; i++) {
    out += ' ';
    out += kHelpCategories[i].name;
  }
  return out;
}

// Text for the inside of a single-quoted zsh word in an _arguments line.
// `in_brackets`: a description, where brackets need a backslash; otherwise a
// message or option name, where colons do.
std::string zsh_quote(const std::string &text, bool in_brackets) {
  std::string out;
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
      continue;
    }
    if ((in_brackets && (c == '[' || c == ']')) || (!in_brackets && c == ':')) out += '\\';
    out += c;
  }
  return out;
}

// The _arguments line of one option form: "'*--output[Write ...]:file:_files' \".
std::string zsh_option_line(const std::string &form, const std::string &description,
                     const std::string &argument) {
  std::string line = "  '*" + zsh_quote(form, false);
  if (!description.empty()) line += "[" + zsh_quote(description, true) + "]";
  line += argument + "' \\\n";
  return line;
}

std::string zsh_option_lines() {
  std::string out;
  for (size_t i = 0; i < kOptionCount; i++) {
    const OptionRow &option = kOptionTable[i];
    std::string description = describe(option);
    std::string argument;
    bool takes_value = option.kind == OPTION_STRING || option.kind == OPTION_FILENAME;
    if (takes_value) {
      std::string message = help_placeholder(find_help_row(option.long_name));
      if (message.empty()) message = "value";
      argument = ":" + zsh_quote(message, false) + ":";
      if (option.kind == OPTION_FILENAME) argument += "_files";
    } else if (std::strcmp(option.long_name, "help") == 0) {
      // The word after --help is its category, taken without being consumed.
      argument = "::category:(" + help_categories() + ")";
    }
    out += zsh_option_line(std::string("--") + option.long_name, description, argument);
    if (option.letter != 0)
      out += zsh_option_line(std::string("-") + option.letter + (takes_value ? "+" : ""), description,
                      argument);
    if (option.kind == OPTION_BOOLEAN) {
      const OptionRow *row = find_help_row(std::string("no-") + option.long_name);
      std::string off = row ? row->help_text : "Turn --" + std::string(option.long_name) + " off";
      out += zsh_option_line(std::string("--no-") + option.long_name, off, "");
    }
  }
  return out;
}

// Sets *text to the generated text of template name `name`; false for a
// name that does not exist.
bool replacement(const std::string &name, std::string *text) {
  if (name == "LONG_NONE") *text = names_of_kind(OPTION_NO_ARG, "");
  else if (name == "LONG_BOOLEAN") *text = names_of_kind(OPTION_BOOLEAN, "");
  else if (name == "LONG_STRING") *text = names_of_kind(OPTION_STRING, "");
  else if (name == "LONG_FILENAME") *text = names_of_kind(OPTION_FILENAME, "");
  else if (name == "SHORT_NONE") *text = letters_of_kinds(1u << OPTION_NO_ARG | 1u << OPTION_BOOLEAN);
  else if (name == "SHORT_STRING") *text = letters_of_kinds(1u << OPTION_STRING);
  else if (name == "SHORT_FILENAME") *text = letters_of_kinds(1u << OPTION_FILENAME);
  else if (name == "HELP_NEGATED") *text = help_negated_names();
  else if (name == "HELP_CATEGORIES") *text = help_categories();
  else if (name == "ZSH_OPTIONS") *text = zsh_option_lines();
  else return false;
  return true;
}

bool read_file(const char *path, std::string *text) {
  FILE *f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text->append(buffer, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool is_name_char(char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }

// Replaces every @NAME@ (capital letters and underscores) of the template;
// false after a message when a name is unknown.
bool fill_template(const std::string &in, std::string *out) {
  size_t pos = 0;
  while (pos < in.size()) {
    size_t at = in.find('@', pos);
    if (at == std::string::npos) break;
    size_t end = at + 1;
    while (end < in.size() && is_name_char(in[end])) end++;
    if (end == at + 1 || end >= in.size() || in[end] != '@') {
      out->append(in, pos, at + 1 - pos);
      pos = at + 1;
      continue;
    }
    out->append(in, pos, at - pos);
    std::string name = in.substr(at + 1, end - at - 1), text;
    if (!replacement(name, &text)) {
      std::fprintf(stderr, "gen_completion: unknown template name @%s@\n", name.c_str());
      return false;
    }
    *out += text;
    pos = end + 1;
  }
  out->append(in, pos, std::string::npos);
  return true;
}

int write_file(const char *path, const std::string &text) {
  FILE *f = std::fopen(path, "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "gen_completion: %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "gen_completion: writing %s failed\n", path);
    return 1;
  }
  return 0;
}

std::string option_table_text() {
  std::string out;
  for (size_t i = 0; i < kOptionCount; i++) {
    const OptionRow &option = kOptionTable[i];
    out += option.long_name;
    out += '\t';
    if (option.letter != 0) out += option.letter;
    out += '\t';
    out += std::to_string(option.kind);
    out += '\n';
  }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "table") == 0) return write_file(argv[2], option_table_text());
  if (argc != 4 || (std::strcmp(argv[1], "bash") != 0 && std::strcmp(argv[1], "zsh") != 0)) {
    std::fprintf(stderr, "usage: gen_completion bash|zsh <template> <output>\n"
                         "       gen_completion table <output>\n");
    return 2;
  }
  std::string in;
  if (!read_file(argv[2], &in)) {
    std::fprintf(stderr, "gen_completion: %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  std::string out;
  if (!fill_template(in, &out)) return 1;
  return write_file(argv[3], out);
}
