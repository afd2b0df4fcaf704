// Text and List<T>: a growable NUL-terminated string and a growable array,
// on malloc, for code built without exceptions and without the C++ runtime.
//
// Nothing throws. When memory runs out, the operation that needed it does
// nothing more than mark its object failed and count the event in
// plain_failures(): a text keeps what it held before (a substring or a
// concatenation comes out short and failed), a list keeps its elements, and
// the functions that add return false. A caller that does a batch of work
// compares plain_failures() before and after and reports "out of memory"
// as its status. The count is kept per thread, so that a failure of another
// thread does not show up in the batch.
#pragma once

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <utility>

inline thread_local unsigned long plain_failure_count = 0;

// How often memory has run out in a Text or List of this thread.
inline unsigned long plain_failures() { return plain_failure_count; }

inline void plain_note_failure() { plain_failure_count++; }

// For tests: when set and it returns true for a request of that many bytes,
// the allocation is refused as if memory had run out.
inline bool (*plain_refuse_allocation)(size_t bytes) = nullptr;

inline void *plain_realloc(void *p, size_t bytes) {
  if (plain_refuse_allocation != nullptr && plain_refuse_allocation(bytes)) return nullptr;
  return realloc(p, bytes);
}

class Text {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  Text() = default;
  Text(const char *s) { append(s, strlen(s)); }
  Text(const char *s, size_t n) { append(s, n); }
  Text(const Text &other) { assign(other); }
  Text(Text &&other) noexcept { take(other); }
  ~Text() { free(data_); }

  Text &operator=(const Text &other) {
    if (this != &other) assign(other);
    return *this;
  }
  Text &operator=(Text &&other) noexcept {
    if (this != &other) {
      free(data_);
      take(other);
    }
    return *this;
  }
  Text &operator=(const char *s) {
    size_t n = strlen(s);
    if (data_ != nullptr && s >= data_ && s < data_ + capacity_) {
      // a piece of this text itself: moved to the front
      memmove(data_, s, n + 1);
      size_ = n;
      return *this;
    }
    clear();
    append(s, n);
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Memory ran out while this text was being built.
  bool failed() const { return failed_; }
  const char *c_str() const { return data_ != nullptr ? data_ : ""; }
  const char *data() const { return c_str(); }
  const char *begin() const { return c_str(); }
  const char *end() const { return c_str() + size_; }
  // As with a C string, the byte at size() is the NUL.
  char operator[](size_t i) const { return c_str()[i]; }
  char &operator[](size_t i) { return data_[i]; }
  char front() const { return c_str()[0]; }
  char back() const { return data_[size_ - 1]; }

  // Empties the text (and forgets a failure), keeping the storage.
  void clear() {
    size_ = 0;
    failed_ = false;
    if (data_ != nullptr) data_[0] = '\0';
  }

  bool append(const char *s, size_t n) {
    if (n == 0) return !failed_;
    // s may point into this text, whose storage reserve() may move.
    bool own = data_ != nullptr && s >= data_ && s < data_ + capacity_;
    size_t offset = own ? static_cast<size_t>(s - data_) : 0;
    if (!reserve(n)) return false;
    if (own) s = data_ + offset;
    memmove(data_ + size_, s, n);
    size_ += n;
    data_[size_] = '\0';
    return true;
  }
  // Appending a text that is itself short (failed) makes this one failed.
  bool append(const Text &t) {
    if (t.failed_ && !failed_) fail();
    return append(t.data(), t.size());
  }
  bool push_back(char c) { return append(&c, 1); }
  Text &operator+=(const Text &t) {
    append(t);
    return *this;
  }
  Text &operator+=(const char *s) {
    append(s, strlen(s));
    return *this;
  }

  // At most n bytes from pos; empty when pos is past the end.
  Text substr(size_t pos, size_t n = npos) const {
    if (pos >= size_) return Text();
    return Text(data_ + pos, n < size_ - pos ? n : size_ - pos);
  }

  size_t find(char c, size_t pos = 0) const {
    if (pos >= size_) return npos;
    const void *at = memchr(data_ + pos, c, size_ - pos);
    return at != nullptr ? static_cast<size_t>(static_cast<const char *>(at) - data_) : npos;
  }
  size_t find(const char *s, size_t pos = 0) const {
    size_t n = strlen(s);
    for (size_t i = pos; i <= size_ && size_ - i >= n; i++)
      if (memcmp(c_str() + i, s, n) == 0) return i;
    return npos;
  }
  size_t find_first_of(const char *set, size_t pos = 0) const {
    for (size_t i = pos; i < size_; i++)
      if (in_set(data_[i], set)) return i;
    return npos;
  }
  size_t find_first_not_of(const char *set, size_t pos = 0) const {
    for (size_t i = pos; i < size_; i++)
      if (!in_set(data_[i], set)) return i;
    return npos;
  }
  size_t find_last_not_of(const char *set) const {
    for (size_t i = size_; i > 0; i--)
      if (!in_set(data_[i - 1], set)) return i - 1;
    return npos;
  }
  // Whether the at most n bytes from pos are exactly s.
  bool starts_with(const char *s) const { return has_at(0, strlen(s), s); }
  bool has_at(size_t pos, size_t n, const char *s) const {
    size_t len = strlen(s);
    if (pos > size_) return false;
    size_t have = n < size_ - pos ? n : size_ - pos;
    return have == len && memcmp(c_str() + pos, s, len) == 0;
  }

  friend bool operator==(const Text &a, const Text &b) {
    return a.size_ == b.size_ && memcmp(a.c_str(), b.c_str(), a.size_) == 0;
  }
  friend bool operator==(const Text &a, const char *b) {
    return a.size_ == strlen(b) && memcmp(a.c_str(), b, a.size_) == 0;
  }
  friend bool operator!=(const Text &a, const Text &b) { return !(a == b); }
  friend bool operator!=(const Text &a, const char *b) { return !(a == b); }

  friend Text operator+(const Text &a, const Text &b) {
    Text out(a);
    out.append(b);
    return out;
  }
  friend Text operator+(Text &&a, const Text &b) {
    Text out(std::move(a));
    out.append(b);
    return out;
  }
  friend Text operator+(const Text &a, const char *b) {
    Text out(a);
    out.append(b, strlen(b));
    return out;
  }
  friend Text operator+(Text &&a, const char *b) {
    Text out(std::move(a));
    out.append(b, strlen(b));
    return out;
  }
  friend Text operator+(const char *a, const Text &b) {
    Text out(a);
    out.append(b);
    return out;
  }

 private:
  static bool in_set(char c, const char *set) { return memchr(set, c, strlen(set)) != nullptr; }

  // Room for n more bytes and the NUL.
  bool reserve(size_t n) {
    if (failed_) return false;
    if (n > static_cast<size_t>(-1) - size_ - 1) return fail();
    size_t need = size_ + n + 1;
    if (need <= capacity_) return true;
    size_t grown = capacity_ < 16 ? 16 : capacity_;
    while (grown < need) grown = grown > static_cast<size_t>(-1) / 2 ? need : grown * 2;
    char *p = static_cast<char *>(plain_realloc(data_, grown));
    if (p == nullptr) return fail();
    data_ = p;
    capacity_ = grown;
    return true;
  }
  bool fail() {
    failed_ = true;
    plain_note_failure();
    return false;
  }
  void assign(const Text &other) {
    clear();
    append(other.data(), other.size());
    if (other.failed_) failed_ = true;
  }
  void take(Text &other) {
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    failed_ = other.failed_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
    other.failed_ = false;
  }

  char *data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;  // bytes of storage, the NUL included
  bool failed_ = false;
};

// The decimal text of a number.
inline Text number_text(long long v) {
  char area[24];
  snprintf(area, sizeof area, "%lld", v);
  return Text(area);
}

// A growable array of T. Elements are moved into new storage when it grows,
// so pointers into the list last until the next addition, as with arrays.
template <typename T>
class List {
 public:
  List() = default;
  List(const List &) = delete;
  List &operator=(const List &) = delete;
  List(List &&other) noexcept { take(other); }
  List &operator=(List &&other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~List() { release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T *data() { return items_; }
  const T *data() const { return items_; }
  T *begin() { return items_; }
  T *end() { return items_ + size_; }
  const T *begin() const { return items_; }
  const T *end() const { return items_ + size_; }
  T &operator[](size_t i) { return items_[i]; }
  const T &operator[](size_t i) const { return items_[i]; }
  T &front() { return items_[0]; }
  const T &front() const { return items_[0]; }
  T &back() { return items_[size_ - 1]; }
  const T &back() const { return items_[size_ - 1]; }

  // Each returns false, the list unchanged, when memory runs out.
  bool push_back(const T &v) {
    if (!room()) return false;
    ::new (static_cast<void *>(items_ + size_)) T(v);
    size_++;
    return true;
  }
  bool push_back(T &&v) {
    if (!room()) return false;
    ::new (static_cast<void *>(items_ + size_)) T(std::move(v));
    size_++;
    return true;
  }
  // Adds a value-initialized element (zeroed, for a plain record).
  bool emplace_back() {
    if (!room()) return false;
    ::new (static_cast<void *>(items_ + size_)) T();
    size_++;
    return true;
  }

  void clear() {
    for (size_t i = size_; i > 0; i--) items_[i - 1].~T();
    size_ = 0;
  }

 private:
  bool room() {
    if (size_ < capacity_) return true;
    size_t grown = capacity_ < 4 ? 4 : capacity_ * 2;
    if (grown > static_cast<size_t>(-1) / sizeof(T)) {
      plain_note_failure();
      return false;
    }
    T *p = static_cast<T *>(plain_realloc(nullptr, grown * sizeof(T)));
    if (p == nullptr) {
      plain_note_failure();
      return false;
    }
    for (size_t i = 0; i < size_; i++) {
      ::new (static_cast<void *>(p + i)) T(std::move(items_[i]));
      items_[i].~T();
    }
    free(items_);
    items_ = p;
    capacity_ = grown;
    return true;
  }
  void release() {
    clear();
    free(items_);
    items_ = nullptr;
    capacity_ = 0;
  }
  void take(List &other) {
    items_ = other.items_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.items_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }

  T *items_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};
