#pragma once
// What the native by-name rows are made of: the word conversions, the calls
// of built functions with their parameters read from the words, and the
// units those functions live in.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "quorl_core/src/link/missing.hpp"
#include "quorl_core/src/link/slot.hpp"
#include "quorl_core/src/link/stub_log.hpp"
#include "quorl_core/src/link/switches.hpp"
#include "quorl_link/src/seams.hpp"
#include "quorl_link_abi/src/casts.hpp"
#include "quorl_modes/src/tu/ext_hook_bodies.hpp"
#include "quorl_modes/src/tu/gm_1A3F.hpp"
#include "quorl_modes/src/tu/gmscene.hpp"
#include "quorl_modes/src/tu/mnanim.hpp"
#include "quorl_runtime/src/tu/aobj.hpp"
#include "quorl_runtime/src/tu/cobj.hpp"
#include "quorl_runtime/src/tu/dobj.hpp"
#include "quorl_runtime/src/tu/fobj.hpp"
#include "quorl_runtime/src/tu/gobjgxlink.hpp"
#include "quorl_runtime/src/tu/gobjobject.hpp"
#include "quorl_runtime/src/tu/gobjplink.hpp"
#include "quorl_runtime/src/tu/gobjproc.hpp"
#include "quorl_runtime/src/tu/gobjrun.hpp"
#include "quorl_runtime/src/tu/gobjuserdata.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/lb_00F9.hpp"
#include "quorl_runtime/src/tu/lbarchive.hpp"
#include "quorl_runtime/src/tu/lbcolor.hpp"
#include "quorl_runtime/src/tu/lblanguage.hpp"
#include "quorl_runtime/src/tu/lbtime.hpp"
#include "quorl_runtime/src/tu/lobj.hpp"
#include "quorl_runtime/src/tu/mtx.hpp"
#include "quorl_runtime/src/tu/mtxvec.hpp"
#include "quorl_runtime/src/tu/quatlib.hpp"
#include "quorl_runtime/src/tu/robj.hpp"
#include "quorl_runtime/src/tu/tev.hpp"
#include "quorl_runtime/src/tu/tkvrand.hpp"

namespace ext_dispatch {

// A word narrowed to a parameter: low bits for integers, the low half's bits
// for a float, the address for a pointer.
template <class T>
T word_as(std::uint64_t w) {
  return quorl_link_abi::from_word<T>(w);
}

// A result as the answer word: unsigned results zero-extended, signed ones
// sign-extended, a float's bits in the low half with the high half 0.
template <class T>
std::uint64_t answer_word(T v) {
  return quorl_link_abi::to_word(v);
}

// Calls a built function with its parameters read from words 0, 1, ...
template <class R, class... P>
R call_with_words(R (*fn)(P...), const std::uint64_t* w) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) { return fn(word_as<std::remove_cv_t<P>>(w[I])...); }
  (std::index_sequence_for<P...>{});
}

// A built function's call as the row's answer word (T the answer's type);
// a function that returns nothing answers 0.
template <class T, class R, class... P>
std::uint64_t answer_call(R (*fn)(P...), const std::uint64_t* w) {
  if constexpr (std::is_void_v<R>) {
    call_with_words(fn, w);
    return 0;
  } else {
    return answer_word<T>(call_with_words(fn, w));
  }
}

// A reporter's call: the generated name dispatch with the arguments as
// words; unanswered, "TODO: <name> is not ported" is logged once and 0
// answered inside the lenient window, and stops the program outside it.
std::string unported_text(std::string_view name);
template <class R, class... A>
R report(std::string_view name, A... args) {
  auto words = quorl_link_abi::pack_words(args...);
  quorl_link_abi::DispatchAnswer a =
      quorl_link::seams::generated_dispatch(name.data(), name.size(), words.data(), words.count());
  if (a.served()) {
    if constexpr (std::is_void_v<R>) {
      return;
    } else {
      return quorl_link_abi::from_word<R>(a.value);
    }
  }
  std::string text = unported_text(name);
  if (!quorl::link::lenient()) quorl::link::stop(std::move(text));
  quorl::link::log_stub_once(text);
  return quorl::link::zero_result<R>();
}

}  // namespace ext_dispatch
