/*
 * Checks the form parser and its MIME conversion from the argument text to the bytes sent. Each
 * test adds arguments to one tree, then looks at the nodes and the warnings, or posts the form
 * with libcurl to a capturing HTTP server and compares the body. Random boundaries are replaced by
 * numbered labels to make bodies comparable. The standard input tests swap descriptor 0 before
 * adding an argument, because the parser inspects standard input at that moment, and keep it
 * swapped until the transfers are done.
 */
#include "builders/form_parser.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "builders/http_capture_testing.h"
#include "foundation/easy_handle.h"
#include "foundation/records.h"

namespace {

// Holds one option group with its form tree, one easy handle and one MIME structure per test.
// Warnings go to a memory stream, so tests can compare their exact text.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    errors_ = open_memstream(&error_text_, &error_size_);
    settings_.error_stream = errors_;
    group_ = static_cast<OptionGroup *>(calloc(1, sizeof(OptionGroup)));
    init_group(group_);
    group_->settings = &settings_;
    // The process id and the counter together keep the directories of parallel runs and of
    // successive tests apart.
    static int serial = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("ft" + std::to_string(getpid()) + "_" + std::to_string(serial++));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // The tree may go before the MIME structure here because no transfer follows: libcurl does not
    // own the borrowed header lists and has no free callback for standard input nodes.
    free_form_tree(group_->form_root);
    curl_easy_cleanup(easy_);
    curl_mime_free(mime_);
    free(group_);
    // The stream must be closed before its buffer is freed, as closing still updates the buffer
    // and its size.
    fclose(errors_);
    free(error_text_);
    std::filesystem::remove_all(dir_);
  }

  int add(const std::string &argument, bool literal = false) {
    return parse_form_option(group_, argument.c_str(), &group_->form_root,
                             &group_->form_current, literal);
  }
  // Everything printed on the error stream since the last call.
  std::string messages() {
    // The text pointer and size of a memory stream are only current after a flush. `seen_` then
    // marks how much earlier calls have returned.
    fflush(errors_);
    std::string text(error_text_, error_size_);
    std::string fresh = text.substr(seen_);
    seen_ = text.size();
    return fresh;
  }
  std::string file(const std::string &name, const std::string &content) {
    std::string path = (dir_ / name).string();
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the path is used.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Builds the MIME structure once and posts it, each time with the same
  // easy handle (as a retry does); returns the body sent,
  // with every boundary replaced by B0, B1, ... in order of appearance.
  // `result` receives the transfer's result code.
  std::string post(CURLcode *result = nullptr) {
    if (!easy_)
      easy_ = curl_easy_init();
    EasyHandle *easy = easy_;
    // Built on the first call only. A second post therefore sends the same structure again and
    // shows whether its parts can be rewound.
    if (!mime_) {
      EXPECT_EQ(build_mime(easy, group_->form_root, &mime_), 0);
    }
    HttpCapture server;
    curl_easy_setopt(easy, CURLOPT_URL, server.url().c_str());
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime_);
    // A header with a name and no value makes libcurl leave it out, so the body is sent without
    // waiting for a "100 Continue".
    curl_slist *no_expect = curl_slist_append(nullptr, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, no_expect);
    CURLcode code = curl_easy_perform(easy);
    // A caller that asks for the code expects a possible failure and checks it itself; otherwise
    // any failure fails the test.
    if (result)
      *result = code;
    else
      EXPECT_EQ(code, CURLE_OK) << curl_easy_strerror(code);
    curl_slist_free_all(no_expect);
    std::vector<CapturedRequest> requests = server.requests();
    if (requests.empty())
      return "";
    std::string head = requests[0].head, body = requests[0].body;
    std::string all = head + body;
    std::vector<std::string> boundaries;
    // The outer boundary is announced in the request head and nested ones in the body, so
    // searching both in this order makes the outer one B0 and the first nested one B1.
    for (size_t at = all.find("boundary="); at != std::string::npos;
         at = all.find("boundary=", at + 1)) {
      size_t start = at + 9;
      size_t end = all.find_first_of("\r\n;\"", start);
      boundaries.push_back(all.substr(start, end - start));
    }
    for (size_t i = 0; i < boundaries.size(); i++) {
      std::string label = "B" + std::to_string(i);
      // The search goes on behind the inserted label, which is shorter than what it replaced.
      for (size_t at = body.find(boundaries[i]); at != std::string::npos;
           at = body.find(boundaries[i], at + label.size()))
        body.replace(at, boundaries[i].size(), label);
    }
    return body;
  }

  RunSettings settings_{};
  OptionGroup *group_ = nullptr;
  EasyHandle *easy_ = nullptr;
  curl_mime *mime_ = nullptr;
  FILE *errors_ = nullptr;
  char *error_text_ = nullptr;
  size_t error_size_ = 0;
  size_t seen_ = 0;
  std::filesystem::path dir_;
};

// Without the C++ escapes the quoted argument holds \" and \\, which are unescaped, and \n, which
// keeps its backslash. The charset stays with its type, and blanks around an unquoted value
// vanish. "closer=)" has a name and so closes nothing.
TEST_F(FormTest, TextPartsWithParameters) {
  EXPECT_EQ(add("plain=value"), 0);
  EXPECT_EQ(add("empty="), 0);
  EXPECT_EQ(add("=nameless"), 0);
  EXPECT_EQ(add("quoted=\"say \\\"hi\\\" \\\\ \\n;x\" ;type=text/plain; ;"), 0);
  EXPECT_EQ(add("html=bold;type=text/html;charset=utf-8;filename=page.html"), 0);
  EXPECT_EQ(add("spaced=  padded value   ;headers=X-One: 1;headers=\"X-Two: a;b\""), 0);
  EXPECT_EQ(add("closer=)"), 0);
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(post(),
            "--B0\r\nContent-Disposition: form-data; name=\"plain\"\r\n\r\nvalue\r\n"
            "--B0\r\nContent-Disposition: form-data; name=\"empty\"\r\n\r\n\r\n"
            "--B0\r\nContent-Disposition: form-data\r\n\r\nnameless\r\n"
            "--B0\r\nContent-Disposition: form-data; name=\"quoted\"\r\n"
            "Content-Type: text/plain\r\n\r\nsay \"hi\" \\ \\n;x\r\n"
            "--B0\r\nContent-Disposition: form-data; name=\"html\"; filename=\"page.html\"\r\n"
            "Content-Type: text/html;charset=utf-8\r\n\r\nbold\r\n"
            "--B0\r\nContent-Disposition: form-data; name=\"spaced\"\r\n"
            "X-One: 1\r\nX-Two: a;b\r\n\r\npadded value\r\n"
            "--B0\r\nContent-Disposition: form-data; name=\"closer\"\r\n\r\n)\r\n"
            "--B0--\r\n");
}

// Without the literal flag these values would name files to read, open a multipart and try to
// close one.
TEST_F(FormTest, LiteralValuesKeepEverySpecialCharacter) {
  EXPECT_EQ(add("a=@/no/such/file", true), 0);
  EXPECT_EQ(add("b=<x;type=text/html", true), 0);
  EXPECT_EQ(add("c=(", true), 0);
  EXPECT_EQ(add("=)", true), 0);
  EXPECT_EQ(post(),
            "--B0\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n@/no/such/file\r\n"
            "--B0\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n<x;type=text/html\r\n"
            "--B0\r\nContent-Disposition: form-data; name=\"c\"\r\n\r\n(\r\n"
            "--B0\r\nContent-Disposition: form-data\r\n\r\n)\r\n"
            "--B0--\r\n");
}

struct MessageCase {
  const char *argument;
  bool fails;
  const char *message;
};

TEST_F(FormTest, BadArgumentsAndParametersAreReported) {
  std::string some = file("some.txt", "x");
  // Kept in a variable because the table stores only a pointer to its text.
  std::string content = "c=<" + some + ";filename=x.txt";
  // The cases share one tree, so their order matters: "=)" must run while the root is the open
  // container, and "m=(" comes last because it leaves a new one open.
  const MessageCase cases[] = {
      {"no-equals-sign", true, "Warning: Illegally formatted input field!\n"},
      {"a=b;type=html", true, "Warning: Illegally formatted content-type field!\n"},
      {"a=b;type= /x", true, "Warning: Illegally formatted content-type field!\n"},
      {"=)", true, "Warning: no multipart to terminate!\n"},
      {"a=\"quoted\"junk ;type=text/plain", false,
       "Warning: Trailing data after quoted form parameter\n"},
      {"a=b;colour=red", false, "Warning: skip unknown form field: colour=red\n"},
      {"a=b;;", false, ""},
      {content.c_str(), false, "Warning: Field file name not allowed here: x.txt\n"},
      {"m=(;encoder=base64", false, "Warning: Field encoder not allowed here: base64\n"},
  };
  for (const MessageCase &c : cases) {
    // An unknown or disallowed parameter only warns and still adds the part, while a malformed
    // argument fails.
    EXPECT_EQ(add(c.argument) != 0, c.fails) << c.argument;
    EXPECT_EQ(messages(), c.message) << c.argument;
  }
}

TEST_F(FormTest, NestedMultipartsAndFileLists) {
  std::string a = file("a.txt", "alpha\n");
  std::string b = file("b.bin", "beta");
  ASSERT_EQ(add("outer=(;type=multipart/mixed"), 0);
  ASSERT_EQ(add("inner=1"), 0);
  ASSERT_EQ(add("=)"), 0);
  // The comma makes a nested multipart that carries the field name. Type and file name stand
  // behind the second file and apply to it alone; the first keeps its base name.
  ASSERT_EQ(add("files=@" + a + ",\"" + b + "\";type=application/x-test;filename=renamed"), 0);
  ASSERT_EQ(add("one=@" + a + ";filename=\"shown.txt\""), 0);
  // With '<' no file name is announced. The six bytes of "alpha\n" arrive as YWxwaGEK.
  ASSERT_EQ(add("content=<" + a + ";encoder=base64"), 0);
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(post(),
            "--B0\r\nContent-Disposition: form-data; name=\"outer\"\r\n"
            "Content-Type: multipart/mixed; boundary=B1\r\n\r\n"
            "--B1\r\nContent-Disposition: attachment; name=\"inner\"\r\n\r\n1\r\n"
            "--B1--\r\n\r\n"
            "--B0\r\nContent-Disposition: form-data; name=\"files\"\r\n"
            "Content-Type: multipart/mixed; boundary=B2\r\n\r\n"
            "--B2\r\nContent-Disposition: attachment; filename=\"a.txt\"\r\n"
            "Content-Type: text/plain\r\n\r\nalpha\n\r\n"
            "--B2\r\nContent-Disposition: attachment; filename=\"renamed\"\r\n"
            "Content-Type: application/x-test\r\n\r\nbeta\r\n"
            "--B2--\r\n\r\n"
            "--B0\r\nContent-Disposition: form-data; name=\"one\"; filename=\"shown.txt\"\r\n"
            "Content-Type: text/plain\r\n\r\nalpha\n\r\n"
            "--B0\r\nContent-Disposition: form-data; name=\"content\"\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\nYWxwaGEK\r\n"
            "--B0--\r\n");
}

TEST_F(FormTest, MissingFileFailsTheConversion) {
  // Adding the argument succeeds because a named file is not opened until the conversion.
  ASSERT_EQ(add("f=@" + (dir_ / "absent").string()), 0);
  EasyHandle *easy = curl_easy_init();
  EXPECT_NE(build_mime(easy, group_->form_root, &mime_), 0);
  EXPECT_EQ(mime_, nullptr);
  curl_easy_cleanup(easy);
}

TEST_F(FormTest, HeaderFilesJoinContinuationsSkipCommentsAndTruncate) {
  // With the eight characters of "X-Long: " the header has 1208, well over the limit of 998, so
  // 990 of the v's remain.
  std::string long_value(1200, 'v');
  std::string headers = file("headers.txt",
                             "X-First: 1\r\n"
                             "# a comment\n"
                             "X-Folded: start\n"
                             "\t continued  \n"
                             "X-Long: " + long_value + "\n"
                             "\n"
                             "X-Last: end");
  // The headers of the file and the inline one go into the same list in the order of the argument.
  // The blanks around the file name are dropped.
  ASSERT_EQ(add("f=v;headers=@ " + headers + " ;headers=X-Inline: yes"), 0);
  EXPECT_EQ(messages(), "Warning: File " + headers + " line 5: header too long (truncated)\n");
  std::vector<std::string> got;
  for (curl_slist *h = group_->form_root->children->headers; h; h = h->next)
    got.push_back(h->data);
  std::string truncated = ("X-Long: " + long_value).substr(0, 998);
  EXPECT_EQ(got, (std::vector<std::string>{"X-First: 1", "X-Folded: start\t continued",
                                           truncated, "X-Last: end", "X-Inline: yes"}));

  // A header file that cannot be opened costs a warning only; the part is still added.
  ASSERT_EQ(add("g=v;headers=<" + (dir_ / "missing").string()), 0);
  EXPECT_EQ(messages().rfind("Warning: Cannot read from " + (dir_ / "missing").string() +
                                 ": No such file or directory\n",
                             0),
            0u);
}

// Replaces standard input for one test and puts the original back.
class StdinSwap {
 public:
  // When the test runs with standard input closed, `fd` is already 0.
  explicit StdinSwap(int fd) {
    fflush(stdin);
    // The original is kept as a duplicate. If `fd` is 0 there was no original, and -1 records
    // that.
    saved_ = fd == 0 ? -1 : dup(0);
    if (fd != 0) {
      // Only the descriptor is replaced, so code that uses the `stdin` stream reads the new input.
      // The extra descriptor is then no longer needed.
      dup2(fd, 0);
      close(fd);
    }
    // An end-of-file or error flag left by earlier reads would otherwise carry over to the new
    // input.
    clearerr(stdin);
  }
  ~StdinSwap() {
    if (saved_ >= 0) {
      dup2(saved_, 0);
      close(saved_);
    } else {
      // Standard input was closed before the swap, so it is closed again.
      close(0);
    }
    clearerr(stdin);
  }

 private:
  int saved_;
};

TEST_F(FormTest, StdinRegularFileIsReadOnDemandFromItsOffset) {
  std::string content;
  for (int i = 0; i < 1000; i++)
    content += static_cast<char>('a' + i % 26);
  int fd = open(file("input", content).c_str(), O_RDONLY);
  // Starting 100 bytes into the 1000 leaves 900, which must be the recorded size, and the body
  // must begin at that point.
  ASSERT_GE(lseek(fd, 100, SEEK_SET), 0);
  StdinSwap swap(fd);
  ASSERT_EQ(add("up=@-"), 0);
  FormPart *part = group_->form_root->children;
  EXPECT_EQ(part->kind, FORM_STDIN_FILE);
  // No data in memory shows that the input was not read while the argument was parsed.
  EXPECT_EQ(part->data, nullptr);
  EXPECT_EQ(part->input_offset, 100);
  EXPECT_EQ(part->size, 900);
  std::string expected =
      "--B0\r\nContent-Disposition: form-data; name=\"up\"; filename=\"-\"\r\n\r\n" +
      content.substr(100) + "\r\n--B0--\r\n";
  EXPECT_EQ(post(), expected);
  // A second transfer with the same structure rewinds the part.
  EXPECT_EQ(post(), expected);
}

// Adding the first part must not move standard input, so both record offset 4. Each then sends the
// six bytes "456789", although the first has read to the end before the second starts.
TEST_F(FormTest, TwoPartsFromOneStdinFileEachSendTheRest) {
  int fd = open(file("input", "0123456789").c_str(), O_RDONLY);
  ASSERT_GE(lseek(fd, 4, SEEK_SET), 0);
  StdinSwap swap(fd);
  ASSERT_EQ(add("a=<-"), 0);
  ASSERT_EQ(add("b=<-"), 0);
  EXPECT_EQ(post(),
            "--B0\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n456789\r\n"
            "--B0\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n456789\r\n"
            "--B0--\r\n");
}

TEST_F(FormTest, StdinPipeIsReadWhole) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The zero byte in the middle proves that the recorded length of 10 is used; a string length
  // would stop after "piped".
  ASSERT_EQ(write(fds[1], "piped\0data", 10), 10);
  // The parser reads the pipe to its end, which comes only when the write side is closed; left
  // open, the read would wait forever.
  close(fds[1]);
  StdinSwap swap(fds[0]);
  ASSERT_EQ(add("p=<-;type=text/plain"), 0);
  FormPart *part = group_->form_root->children;
  EXPECT_EQ(part->kind, FORM_STDIN_DATA);
  ASSERT_NE(part->data, nullptr);
  EXPECT_EQ(part->size, 10);
  std::string expected =
      "--B0\r\nContent-Disposition: form-data; name=\"p\"\r\n"
      "Content-Type: text/plain\r\n\r\n" + std::string("piped\0data", 10) + "\r\n--B0--\r\n";
  EXPECT_EQ(post(), expected);
  // A pipe cannot be read twice, so the repeated body must come from memory.
  EXPECT_EQ(post(), expected);
}

TEST_F(FormTest, UnreadableStdinStreamsAndAbortsWithOneWarning) {
  // A directory can be opened but is no regular file, so the parser tries to read it whole and
  // fails before the first byte.
  StdinSwap swap(open(dir_.c_str(), O_RDONLY));  // reading a directory fails
  ASSERT_EQ(add("d=@-"), 0);
  FormPart *part = group_->form_root->children;
  EXPECT_EQ(part->data, nullptr);
  // With nothing lost the argument is accepted, and the error shows up in the transfer.
  EXPECT_EQ(part->size, -1);
  CURLcode result = CURLE_OK;
  post(&result);
  EXPECT_EQ(result, CURLE_ABORTED_BY_CALLBACK);
  // Both transfers abort, yet the text compared below holds a single warning, as the part drops
  // its settings once it has warned.
  post(&result);
  EXPECT_EQ(messages(), "Warning: stdin: Is a directory\n");
}

}  // namespace
