#pragma once
// Entry shims and export wrappers: the C-convention entries through which
// slots and static tables reach a game function's body. Each is a template
// over the caller's declaration and the body:
//
//   plain<&Body>                       arguments and result unchanged
//   guarded<&Body>                     the same, but a panic ends the process
//   entry<Sig, &Body>                  each argument and the result converted
//                                      (link_cast: widening, narrowing,
//                                      flags, pointers to references)
//   entry<Sig, &Body, guard, Link>     guarded and/or checked: a null pointer
//                                      for a reference is reported with site
//                                      Link*100+position and the body is not
//                                      run (the call answers zero)
//   packed<Sig, &Body, Fixed>          trailing arguments packed into words
//   cast_stub<Sig, kind, From, To, Site>  stops with the link-cast message
//
// No exception leaves a guarded entry: it ends the process through
// quorl::fatal ("panic in a function that cannot unwind").
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "quorl_core/src/link/slot.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_link_abi/src/casts.hpp"
#include "quorl_link_abi/src/link_cast.hpp"
#include "quorl_link_abi/src/type_name.hpp"

namespace quorl_link_abi {

enum class Guard : bool { none, abort_on_unwind };

inline constexpr const char* cannot_unwind = "panic in a function that cannot unwind";

template <Guard G, class F>
decltype(auto) run_guarded(F&& f) noexcept(G == Guard::abort_on_unwind) {
  if constexpr (G == Guard::none) {
    return f();
  } else {
    try {
      return f();
    } catch (...) {
      quorl::fatal(cannot_unwind);
    }
  }
}

template <class F>
struct FnTraits;
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
  using Signature = R(A...);
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};

template <auto Body>
using SignatureOf = typename FnTraits<decltype(Body)>::Signature;

namespace detail {

// Reports a null pointer passed for a reference argument; true when the
// argument may be converted.
template <class To, class From>
bool check_arg(const From& v, std::uint32_t site) {
  if constexpr (PointerToReference<std::remove_cv_t<From>, To>) {
    if (v == nullptr) {
      link_cast_warning(site, link_type_name<From>, link_type_name<To>);
      return false;
    }
  }
  (void)v;
  (void)site;
  return true;
}

}  // namespace detail

template <class Sig, auto Body, Guard G = Guard::none, std::uint32_t Link = 0>
struct Entry;

template <class R, class... A, auto Body, Guard G, std::uint32_t Link>
struct Entry<R(A...), Body, G, Link> {
  using BodyArgs = typename FnTraits<decltype(Body)>::Args;
  using BodyResult = typename FnTraits<decltype(Body)>::Result;
  static_assert(std::tuple_size_v<BodyArgs> == sizeof...(A), "the declaration and the body differ in arity");

  static R call(A... args) noexcept(G == Guard::abort_on_unwind) {
    return run_guarded<G>([&]() -> R { return invoke(std::index_sequence_for<A...>{}, args...); });
  }

 private:
  template <std::size_t... I>
  static R invoke(std::index_sequence<I...>, A... args) {
    bool ok = true;
    // Every reference argument is tested, in argument order, before the call.
    ((ok = detail::check_arg<std::tuple_element_t<I, BodyArgs>>(args, Link * 100 + I + 1) && ok), ...);
    if (!ok) return quorl::link::zero_result<R>();
    if constexpr (std::is_void_v<BodyResult>) {
      Body(link_cast<std::tuple_element_t<I, BodyArgs>>(args)...);
      return quorl::link::zero_result<R>();
    } else if constexpr (std::is_void_v<R>) {
      Body(link_cast<std::tuple_element_t<I, BodyArgs>>(args)...);
    } else {
      return link_cast<R>(Body(link_cast<std::tuple_element_t<I, BodyArgs>>(args)...));
    }
  }
};

template <class Sig, auto Body, Guard G = Guard::none, std::uint32_t Link = 0>
inline constexpr auto entry = &Entry<Sig, Body, G, Link>::call;

// Forwarding entry: the body itself; a call costs nothing more than the slot.
template <auto Body>
inline constexpr auto plain = Body;

template <auto Body>
inline constexpr auto guarded = &Entry<SignatureOf<Body>, Body, Guard::abort_on_unwind>::call;

// A predicate answering a byte, entered as a 32-bit 0 or 1.
template <class Args, auto Body>
struct WideningOf;
template <class... A, auto Body>
struct WideningOf<std::tuple<A...>, Body> {
  static constexpr auto fn = &Entry<std::uint32_t(A...), Body>::call;
};

template <auto Body>
inline constexpr auto widening = WideningOf<typename FnTraits<decltype(Body)>::Args, Body>::fn;

// Adapting forward: the first Fixed arguments pass on; the rest are packed
// into 8-byte words handed to the body as (words, count).
template <class Sig, auto Body, std::size_t Fixed, Guard G = Guard::none>
struct Packed;

template <class R, class... A, auto Body, std::size_t Fixed, Guard G>
struct Packed<R(A...), Body, Fixed, G> {
  static_assert(Fixed <= sizeof...(A));

  static R call(A... args) noexcept(G == Guard::abort_on_unwind) {
    return run_guarded<G>([&]() -> R {
      auto all = std::forward_as_tuple(args...);
      return [&]<std::size_t... I, std::size_t... J>(std::index_sequence<I...>, std::index_sequence<J...>)->R {
        auto words = pack_words(std::get<Fixed + J>(all)...);
        return Body(std::get<I>(all)..., words.data(), words.count());
      }
      (std::make_index_sequence<Fixed>{}, std::make_index_sequence<sizeof...(A) - Fixed>{});
    });
  }
};

template <class Sig, auto Body, std::size_t Fixed, Guard G = Guard::none>
inline constexpr auto packed = &Packed<Sig, Body, Fixed, G>::call;

// Cast-failure stub: has the caller's signature, does not read its
// arguments, and stops with the link-cast message. With a callee, the
// failing conversion is the result's: the callee runs first.
template <class Sig, CastFailure Kind, class From, class To, std::uint32_t Site, auto Callee = nullptr,
          Guard G = Guard::none>
struct CastStub;

template <class R, class... A, CastFailure Kind, class From, class To, std::uint32_t Site, auto Callee, Guard G>
struct CastStub<R(A...), Kind, From, To, Site, Callee, G> {
  [[noreturn]] static R call(A... args) noexcept(G == Guard::abort_on_unwind) {
    run_guarded<G>([&] {
      if constexpr (!std::is_null_pointer_v<decltype(Callee)>) Callee(args...);
      ((void)args, ...);
      cast_failure(Kind, link_type_name<From>, link_type_name<To>, Site);
    });
    __builtin_unreachable();
  }
};

template <class Sig, CastFailure Kind, class From, class To, std::uint32_t Site, auto Callee = nullptr,
          Guard G = Guard::none>
inline constexpr auto cast_stub = &CastStub<Sig, Kind, From, To, Site, Callee, G>::call;

}  // namespace quorl_link_abi
