#pragma once
// Argument and result conversions between a caller's declaration of a game
// function and the body's own signature, and the 8-byte argument words of
// calls by name. A pair of types without a conversion does not compile: such
// a link gets a cast-failure stub (entries.hpp) instead of a mangled value.
#include <array>
#include <bit>
#include <cstdint>
#include <type_traits>

namespace quorl_link_abi {

template <class From, class To>
concept PointerToReference = std::is_pointer_v<From> && std::is_lvalue_reference_v<To> &&
    (std::is_void_v<std::remove_pointer_t<From>> ||
     std::is_convertible_v<From, std::add_pointer_t<std::remove_reference_t<To>>>);

// One value from the caller's type to the body's (or a result back).
// A pointer-to-reference conversion must be null-checked before (checked
// entries do so).
template <class To, class From>
constexpr To link_cast(From v) {
  using F = std::remove_cv_t<From>;
  using T = std::remove_cv_t<To>;
  if constexpr (std::is_same_v<F, T>) {
    return v;
  } else if constexpr (PointerToReference<F, To>) {
    return *static_cast<std::add_pointer_t<std::remove_reference_t<To>>>(v);
  } else if constexpr (std::is_same_v<T, bool> && std::is_integral_v<F>) {
    return v != 0;  // a flag declared as an integer: any non-zero value is true
  } else if constexpr (std::is_integral_v<T> && std::is_same_v<F, bool>) {
    return v ? 1 : 0;  // a truth value widened to exactly 0 or 1
  } else if constexpr ((std::is_integral_v<T> || std::is_enum_v<T>)&&(std::is_integral_v<F> || std::is_enum_v<F>)) {
    // Built-in conversions widen by the source's signedness (sign- or
    // zero-extension) and narrow by truncation, as the console's code does.
    return static_cast<T>(v);
  } else if constexpr (std::is_floating_point_v<T> && std::is_floating_point_v<F>) {
    return static_cast<T>(v);
  } else if constexpr (std::is_pointer_v<T> && std::is_pointer_v<F> &&
                       (std::is_void_v<std::remove_pointer_t<F>> || std::is_void_v<std::remove_pointer_t<T>> ||
                        std::is_convertible_v<F, T>)) {
    return static_cast<T>(v);
  } else {
    static_assert(sizeof(F) == 0, "no link conversion between these types: use a cast-failure stub");
  }
}

// A call's argument as an 8-byte word: signed values sign-extended, unsigned
// values and truth values zero-extended, pointers as addresses, a single
// float as its bits in the low half, a double as its bits.
template <class T>
std::uint64_t to_word(T v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v ? 1 : 0;
  } else if constexpr (std::is_enum_v<T>) {
    return to_word(static_cast<std::underlying_type_t<T>>(v));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<std::uint64_t>(v);
  } else if constexpr (std::is_same_v<T, float>) {
    return std::bit_cast<std::uint32_t>(v);
  } else if constexpr (std::is_same_v<T, double>) {
    return std::bit_cast<std::uint64_t>(v);
  } else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
    return reinterpret_cast<std::uintptr_t>(v);
  } else {
    static_assert(sizeof(T) == 0, "no argument word for this type");
  }
}

// A word back as the callee's argument type.
template <class T>
T from_word(std::uint64_t w) {
  if constexpr (std::is_same_v<T, bool>) {
    return w != 0;
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return static_cast<T>(w);
  } else if constexpr (std::is_same_v<T, float>) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(w));
  } else if constexpr (std::is_same_v<T, double>) {
    return std::bit_cast<double>(w);
  } else if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(static_cast<std::uintptr_t>(w));
  } else {
    static_assert(sizeof(T) == 0, "no argument word for this type");
  }
}

// The argument words of one call. data() is never null, also for no
// arguments, since the callee may not be handed a null array.
template <std::size_t N>
struct Words {
  std::array<std::uint64_t, (N == 0 ? 1 : N)> words{};
  const std::uint64_t* data() const { return words.data(); }
  std::uint32_t count() const { return N; }
};

template <class... T>
Words<sizeof...(T)> pack_words(T... args) {
  return Words<sizeof...(T)>{{to_word(args)...}};
}

}  // namespace quorl_link_abi
