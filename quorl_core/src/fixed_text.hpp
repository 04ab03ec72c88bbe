#pragma once
// A text buffer of fixed capacity for code that must not allocate (crash
// stages, allocator reports). Appends copy what still fits, cut back to a
// character boundary; they never fail.
#include <fmt/format.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>

namespace quorl {

template <std::size_t N>
class FixedText {
 public:
  void append(std::string_view s) {
    std::size_t room = N - len_;
    std::size_t n = s.size();
    if (n > room) {
      n = room;
      // Never split a multi-byte character: step back over continuation bytes.
      while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(buf_ + len_, s.data(), n);
    len_ += n;
  }
  void push(char c) { append(std::string_view(&c, 1)); }

  template <class... Args>
  void appendf(fmt::format_string<Args...> f, Args&&... args) {
    char tmp[512];
    auto r = fmt::format_to_n(tmp, sizeof tmp, f, std::forward<Args>(args)...);
    append(std::string_view(tmp, r.size < sizeof tmp ? r.size : sizeof tmp));
  }

  std::string_view view() const { return {buf_, len_}; }
  const char* data() const { return buf_; }
  std::size_t size() const { return len_; }
  static constexpr std::size_t capacity() { return N; }
  void clear() { len_ = 0; }

 private:
  char buf_[N];
  std::size_t len_ = 0;
};

}  // namespace quorl
