#pragma once
// The entries the game's static tables hold for callbacks, by the callback's
// pointer type: one per function not built yet (the missing-function rule
// under its name) and one shared by every callback whose body is empty. Every
// table of every game library takes them from here, so one callback has one
// entry wherever it is stored.
#include <cstddef>
#include <type_traits>

namespace quorl_link_abi {

// The missing-function rule under `name`; a stop ends the process, as for
// every guarded entry.
void unbuilt_callback_run(const char* name) noexcept;

template <std::size_t N>
struct CallbackName {
  char text[N];
  constexpr CallbackName(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

template <class Fn>
struct Callback;
template <class R, class... A>
struct Callback<R (*)(A...)> {
  // Answers zero when the rule lets the call through.
  template <CallbackName Name>
  static R unbuilt(A...) noexcept {
    unbuilt_callback_run(Name.text);
    if constexpr (!std::is_void_v<R>) return R{};
  }
  static R empty(A...) noexcept {
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

}  // namespace quorl_link_abi
