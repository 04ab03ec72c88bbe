#pragma once
// Seams: the neutral bodies that stand in for game functions not built yet.
// A unit imports such a function with QUORL_IMPORT_SEAM; at boot the seam
// installer fills the import's slot, when still empty, with the body of the
// function's default (the seam table names it), so the caller behaves as if
// the function had done nothing. Each seam says "seam <name>: not built yet"
// once, the first time it answers.
#include <bit>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "quorl_core/src/gx_texsize.hpp"
#include "quorl_core/src/link/slot.hpp"
#include "quorl_link_abi/src/casts.hpp"
#include "quorl_link_abi/src/entries.hpp"
#include "quorl_link_abi/src/game_link.hpp"

namespace quorl_link_abi {

// In the order of the seam table's defaults.
enum class SeamDefault : std::uint8_t {
  nop,              // nothing (zero where the slot has a result)
  zero,             // 0, null, false
  card_no_card,     // -3: the card interface's "no card"
  minus_one,        // -1: no row, no handle
  tex_buffer_size,  // the texture buffer size of (width, height, format, mipmap, levels)
  os_time,          // engine ticks x 675,000
  second_arg,       // the second argument, unchanged
  aspect_4_3,       // the f32 bits of 4/3
  zero_float,       // 0.0
  one,              // 1
  one_f32,          // the f32 bits of 1.0 (1.0 for a float result)
};

inline constexpr std::uint32_t aspect_4_3_bits = 0x3FAAAAAB;
inline constexpr std::uint32_t one_f32_bits = 0x3F800000;
// The console timer's counts per frame at 60 frames per second.
inline constexpr std::uint64_t timer_counts_per_tick = 675'000;

using quorl::gx::tex_buffer_size;

// The engine's tick counter as the time seam reads it (0 until installed).
using TickSource = std::uint64_t (*)();
void set_seam_tick_source(TickSource source);
std::uint64_t seam_ticks();

// Writes "seam <name>: not built yet" the first time a name answers.
void note_seam_answer(const char* name);
// The names that have answered so far, in order.
std::vector<std::string> seams_answered();

template <class T>
inline constexpr bool is_word_type = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>;

// A word as a result; for a float result a word of f32 bits is read as them.
template <class R>
R seam_result(std::uint64_t word) {
  if constexpr (std::is_void_v<R> || !is_word_type<R>) {
    if constexpr (!std::is_void_v<R>) return R{};
  } else {
    return from_word<R>(word);
  }
}

template <auto& S, SeamDefault K, class Sig = typename std::remove_cvref_t<decltype(S)>::Signature>
struct SeamBody;

template <auto& S, SeamDefault K, class R, class... A>
struct SeamBody<S, K, R(A...)> {
  static R call(A... args) {
    note_seam_answer(S.name);
    if constexpr (std::is_void_v<R>) {
      ((void)args, ...);
    } else {
      return seam_result<R>(answer(args...));
    }
  }

 private:
  static std::uint64_t answer(A... args) {
    constexpr bool words_ok = (is_word_type<A> && ...);
    switch (K) {
      case SeamDefault::nop:
      case SeamDefault::zero:
      case SeamDefault::zero_float: return 0;
      case SeamDefault::card_no_card: return to_word(std::int32_t{-3});
      case SeamDefault::minus_one: return to_word(std::int32_t{-1});
      case SeamDefault::os_time: return seam_ticks() * timer_counts_per_tick;
      case SeamDefault::aspect_4_3: return aspect_4_3_bits;
      case SeamDefault::one: return 1;
      case SeamDefault::one_f32:
        if constexpr (std::is_floating_point_v<R>) return std::is_same_v<R, float> ? one_f32_bits : to_word(1.0);
        return one_f32_bits;
      case SeamDefault::second_arg:
        if constexpr (sizeof...(A) >= 2 && words_ok) return pack_words(args...).words[1];
        return 0;
      case SeamDefault::tex_buffer_size:
        if constexpr (sizeof...(A) >= 5 && words_ok) {
          auto w = pack_words(args...).words;
          return tex_buffer_size(static_cast<std::uint16_t>(w[0]), static_cast<std::uint16_t>(w[1]),
                                 static_cast<std::uint32_t>(w[2]), static_cast<std::uint8_t>(w[3]) != 0,
                                 static_cast<std::uint8_t>(w[4]));
        }
        return 0;
    }
    ((void)args, ...);
    return 0;
  }
};

template <auto& S, SeamDefault K>
void store_seam() {
  S.fn = &SeamBody<S, K>::call;
}

// Fills the slot with the default's body when it is still empty.
template <auto& S>
bool fill_seam(SeamDefault k) {
  using Fn = typename std::remove_cvref_t<decltype(S)>::Fn;
  if (S.fn != nullptr) return false;
  // No neutral value exists to hand out through a reference.
  if constexpr (std::is_reference_v<typename FnTraits<Fn>::Result>) return false;
  switch (k) {
    case SeamDefault::nop: store_seam<S, SeamDefault::nop>(); break;
    case SeamDefault::zero: store_seam<S, SeamDefault::zero>(); break;
    case SeamDefault::card_no_card: store_seam<S, SeamDefault::card_no_card>(); break;
    case SeamDefault::minus_one: store_seam<S, SeamDefault::minus_one>(); break;
    case SeamDefault::tex_buffer_size: store_seam<S, SeamDefault::tex_buffer_size>(); break;
    case SeamDefault::os_time: store_seam<S, SeamDefault::os_time>(); break;
    case SeamDefault::second_arg: store_seam<S, SeamDefault::second_arg>(); break;
    case SeamDefault::aspect_4_3: store_seam<S, SeamDefault::aspect_4_3>(); break;
    case SeamDefault::zero_float: store_seam<S, SeamDefault::zero_float>(); break;
    case SeamDefault::one: store_seam<S, SeamDefault::one>(); break;
    case SeamDefault::one_f32: store_seam<S, SeamDefault::one_f32>(); break;
  }
  return true;
}

template <auto& S>
struct SeamTag {};
template <auto& S>
inline constexpr SeamTag<S> seam_tag{};

// One import that the seam installer may fill; linked in at start-up.
class SeamSite {
 public:
  template <auto& S>
  SeamSite(SeamTag<S>, const char* file)
      : name_(S.name), file_(file), fill_(&fill_seam<S>), installed_(+[] { return S.fn != nullptr; }) {
    link_in();
  }
  SeamSite(const SeamSite&) = delete;
  SeamSite& operator=(const SeamSite&) = delete;

  const char* name() const { return name_; }
  const char* file() const { return file_; }
  bool fill(SeamDefault k) const { return fill_(k); }
  bool installed() const { return installed_(); }

  // Every site of the program, in the order they linked in.
  static std::vector<const SeamSite*> all();

 private:
  void link_in();

  const char* name_;
  const char* file_;
  bool (*fill_)(SeamDefault);
  bool (*installed_)();
  const SeamSite* next_ = nullptr;
};

}  // namespace quorl_link_abi

// An import of a function not built yet that the seam installer may fill.
#define QUORL_IMPORT_SEAM_NS(ns, name, ...)                     \
  QUORL_IMPORT_MISSING_NS(ns, name __VA_OPT__(, ) __VA_ARGS__); \
  inline const ::quorl_link_abi::SeamSite name##_seam_ { ::quorl_link_abi::seam_tag<name>, __FILE__ }

#define QUORL_IMPORT_SEAM(name, ...) QUORL_IMPORT_SEAM_NS(, name __VA_OPT__(, ) __VA_ARGS__)
