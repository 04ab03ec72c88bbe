#pragma once
// Page bitsets and byte buffers shared by the snapshot machinery. A bitset
// is an array of 64-bit words: bit (i mod 64) of word (i / 64) stands for
// page i; it grows with zero words when a bit beyond its end is set, and a
// missing word reads as all zeros.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace quorl_engine::snapshot {

inline constexpr std::size_t page_bytes = 4096;

class PageBits {
 public:
  bool test(std::size_t i) const {
    std::size_t w = i / 64;
    return w < words_.size() && (words_[w] >> (i % 64)) & 1;
  }
  void set(std::size_t i) {
    std::size_t w = i / 64;
    if (w >= words_.size()) words_.resize(w + 1, 0);
    words_[w] |= std::uint64_t{1} << (i % 64);
  }
  void reset(std::size_t i) {
    std::size_t w = i / 64;
    if (w < words_.size()) words_[w] &= ~(std::uint64_t{1} << (i % 64));
  }
  // Grows to at least `n` words (never shrinks).
  void grow_words(std::size_t n) {
    if (n > words_.size()) words_.resize(n, 0);
  }
  void clear() { std::fill(words_.begin(), words_.end(), 0); }
  bool any() const {
    for (auto w : words_) {
      if (w) return true;
    }
    return false;
  }
  PageBits& operator|=(const PageBits& o) {
    grow_words(o.words_.size());
    for (std::size_t i = 0; i < o.words_.size(); ++i) words_[i] |= o.words_[i];
    return *this;
  }
  // Sets the first n bits.
  void set_first(std::size_t n) {
    grow_words((n + 63) / 64);
    for (std::size_t i = 0; i < n / 64; ++i) words_[i] = ~std::uint64_t{0};
    if (n % 64) words_[n / 64] |= (std::uint64_t{1} << (n % 64)) - 1;
  }
  // Calls f(i) for each set bit below `limit`, ascending; skips zero words.
  template <class F>
  void for_each_below(std::size_t limit, F&& f) const {
    std::size_t nw = std::min(words_.size(), (limit + 63) / 64);
    for (std::size_t w = 0; w < nw; ++w) {
      std::uint64_t bits = words_[w];
      while (bits) {
        std::size_t i = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
        if (i >= limit) return;
        f(i);
        bits &= bits - 1;
      }
    }
  }
  std::vector<std::uint64_t>& words() { return words_; }
  const std::vector<std::uint64_t>& words() const { return words_; }

 private:
  std::vector<std::uint64_t> words_;
};

// An owned byte buffer whose bytes are not zero-filled on creation unless
// asked (base copies of large ranges are overwritten at once).
struct ByteBuffer {
  std::unique_ptr<unsigned char[]> data;
  std::size_t size = 0;

  static ByteBuffer uninitialised(std::size_t n) {
    return ByteBuffer{std::unique_ptr<unsigned char[]>(n ? new unsigned char[n] : nullptr), n};
  }
  static ByteBuffer zeroed(std::size_t n) {
    return ByteBuffer{std::unique_ptr<unsigned char[]>(n ? new unsigned char[n]() : nullptr), n};
  }
};

}  // namespace quorl_engine::snapshot
