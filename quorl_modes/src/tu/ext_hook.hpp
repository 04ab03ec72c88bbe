#pragma once
// The mode layer's side of calls by name: the hook cells through which an
// extension can take over its functions by name, the typed argument cells of
// the unit hooks, and the fixed call patterns of its forwarders, as templates
// over the forwarded function's signature. The entries themselves are
// generated from data/modes (tools/gen_mode_forwarders.py) and only name
// their pattern; the few with a short body of their own are in
// ext_hook_bodies.
#include <atomic>
#include <bit>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "quorl_core/src/link/missing.hpp"
#include "quorl_core/src/link/stub_log.hpp"
#include "quorl_core/src/link/switches.hpp"
#include "quorl_link_abi/src/by_name.hpp"
#include "quorl_link_abi/src/casts.hpp"
#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/oracle.hpp"

namespace ext_hook {

using quorl_link_abi::ByNameDispatch;
using quorl_link_abi::ByNameResolver;

// ---- Typed argument cells of the unit hooks and the mode and scene entry hook.

enum class CellTag : std::uint32_t { integer = 0, f32 = 1, f64 = 2, pointer = 3, text = 4, output = 6 };

struct TypedCell {
  std::uint32_t tag = 0;
  std::uint32_t f32_bits = 0;  // tag f32 only
  std::uint64_t value = 0;     // the integer, the f64's bits, or an address
  std::uint64_t reserved = 0;
};
static_assert(sizeof(TypedCell) == 24);

// A pointer to the caller's output location, passed as an output cell.
template <class T>
struct Out {
  T* where;
};

template <class T>
struct is_out : std::false_type {};
template <class T>
struct is_out<Out<T>> : std::true_type {};

template <class T>
TypedCell typed_cell(T v) {
  if constexpr (std::is_same_v<T, float>) {
    return {static_cast<std::uint32_t>(CellTag::f32), std::bit_cast<std::uint32_t>(v), 0, 0};
  } else if constexpr (std::is_same_v<T, double>) {
    return {static_cast<std::uint32_t>(CellTag::f64), 0, std::bit_cast<std::uint64_t>(v), 0};
  } else if constexpr (is_out<T>::value) {
    return {static_cast<std::uint32_t>(CellTag::output), 0, reinterpret_cast<std::uintptr_t>(v.where), 0};
  } else if constexpr (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char> && std::is_pointer_v<T>) {
    return {static_cast<std::uint32_t>(CellTag::text), 0, reinterpret_cast<std::uintptr_t>(v), 0};
  } else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
    return {static_cast<std::uint32_t>(CellTag::pointer), 0, reinterpret_cast<std::uintptr_t>(v), 0};
  } else if constexpr (std::is_same_v<T, bool>) {
    return {static_cast<std::uint32_t>(CellTag::integer), 0, v ? 1u : 0u, 0};
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    // Widened without sign from the value's own width.
    using Base = typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>::type;
    using U = std::make_unsigned_t<Base>;
    return {static_cast<std::uint32_t>(CellTag::integer), 0, static_cast<std::uint64_t>(static_cast<U>(v)), 0};
  } else {
    static_assert(sizeof(T) == 0, "no typed cell for this type");
  }
}

using UnitHook = std::uint64_t (*)(const char* name, std::uint64_t length, const TypedCell* cells, std::uint64_t count);

// One unit's hook: empty at start, read afresh on every call.
class UnitHookCell {
 public:
  constexpr UnitHookCell() = default;
  UnitHook get() const { return fn_.load(std::memory_order_relaxed); }
  void set(UnitHook fn) { fn_.store(fn, std::memory_order_relaxed); }

 private:
  std::atomic<UnitHook> fn_{nullptr};
};

// The mode and scene entry hook; the versus unit hook (the minor scenes'
// callbacks); the result-screen unit's hook; the hooks of the two copies of
// the mode-state callbacks.
inline constinit UnitHookCell entry_hook;
inline constinit UnitHookCell versus_hook;
inline constinit UnitHookCell gmresult_hook;
inline constinit UnitHookCell mode_state_hook_a;
inline constinit UnitHookCell mode_state_hook_b;

// ---- The mode-layer by-name hook, the audio hook and the audio stub switch.

inline ByNameResolver mode_hook() { return quorl_link_abi::resolver(quorl_link_abi::Resolver::mode_hook); }
inline void set_mode_hook(ByNameResolver fn) { quorl_link_abi::set_resolver(quorl_link_abi::Resolver::mode_hook, fn); }

ByNameDispatch audio_hook();
void set_audio_hook(ByNameDispatch fn);
bool audio_stub_switch();
void set_audio_stub_switch(bool on);

// The audio dispatch: the audio hook's answer, not handled when it is empty.
quorl_link_abi::DispatchAnswer audio_dispatch(const char* name, std::uint64_t length, const std::uint64_t* words,
                                              std::uint64_t count);

// Notes a skipped audio call once per name while QUORL_LOG_STUBS is on:
// "engine: stub <name> -> 0x0 (audio)" on standard output.
void log_stub(std::string_view name);
// The note's line for a name, line end included.
std::string stub_note_line(std::string_view name);

// ---- Call patterns.

// The shared call by name of code that builds its own words: the fallback
// resolver, else the stop naming the given name.
std::uint64_t call(const char* name, std::uint64_t length, const std::uint64_t* words, std::uint64_t count);

// "TODO ext: <name> is in a TU that is not ported yet".
std::string unported_ext_text(std::string_view name);

template <class R>
R answer_as(std::uint64_t word) {
  if constexpr (!std::is_void_v<R>) return quorl_link_abi::from_word<R>(word);
}

// Words built in a heap list instead of on the stack (same words, same order),
// then the caller's further words of a variable argument list.
template <class R, class... A>
R call_listed_with(quorl_link_abi::CallSite site, std::string_view name, std::span<const std::uint64_t> further,
                   A... args) {
  std::vector<std::uint64_t> words{quorl_link_abi::to_word(args)...};
  words.insert(words.end(), further.begin(), further.end());
  static constexpr std::uint64_t dummy = 0;
  const std::uint64_t* data = words.empty() ? &dummy : words.data();
  std::uint64_t answer = quorl_link_abi::call_by_name(site, name, data, words.size());
  return answer_as<R>(answer);
}

template <class R, class... A>
R call_listed(quorl_link_abi::CallSite site, std::string_view name, A... args) {
  return call_listed_with<R, A...>(site, name, {}, args...);
}

// Resolver, then fallback, else stop.
template <class R, class... A>
R forward_resolver(std::string_view name, std::type_identity_t<A>... args) {
  return quorl_link_abi::call_by_name_as<R, A...>(quorl_link_abi::CallSite::two_slot, name, args...);
}

// Own override slot, then the fallback resolver only, else stop.
template <bool listed, class R, class... A>
R forward_own_slot(const quorl::link::Slot<R(std::type_identity_t<A>...)>& own, std::string_view name,
                   std::type_identity_t<A>... args) {
  if (auto f = own.fn) return f(args...);
  if constexpr (listed) {
    return call_listed<R, A...>(quorl_link_abi::CallSite::one_slot, name, args...);
  } else {
    return quorl_link_abi::call_by_name_as<R, A...>(quorl_link_abi::CallSite::one_slot, name, args...);
  }
}

// Oracle, then the fallback resolver only, else stop.
template <class R, class... A>
R forward_oracle(std::string_view name, std::type_identity_t<A>... args) {
  return quorl_link_abi::call_by_name_offered<R, A...>(quorl_link_abi::CallSite::one_slot, name, args...);
}

template <class R, class... A>
bool offer(std::string_view name, A... args) {
  const quorl_link_abi::OracleArg cells[sizeof...(A) == 0 ? 1 : sizeof...(A)] = {quorl_link_abi::oracle_arg(args)...};
  return quorl_link_abi::OracleCall(name, std::span<const quorl_link_abi::OracleArg>(cells, sizeof...(A)), {},
                                    quorl_link_abi::oracle_result<R>())
      .handled;
}

// Oracle, else the function itself (procedures only).
template <class... A, class... B>
void forward_oracle_or_native(const quorl::link::Slot<void(B...)>& native, std::string_view name, A... args) {
  if (offer<void>(name, args...)) return;
  native(quorl_link_abi::link_cast<B>(args)...);
}

struct AudioOptions {
  bool oracle_first = false;
};

// Oracle (where asked), audio hook, stub note under the audio stub switch,
// else the audio function. An entry's own override slot is tried before.
template <class R, class... A, class Native>
R forward_audio(AudioOptions options, std::string_view name, const Native& native, std::type_identity_t<A>... args) {
  if (options.oracle_first && offer<R, A...>(name, args...)) return quorl::link::zero_result<R>();
  if (ByNameDispatch hook = audio_hook()) {
    auto words = quorl_link_abi::pack_words(args...);
    quorl_link_abi::DispatchAnswer a = hook(name.data(), name.size(), words.data(), words.count());
    if ((a.handled & 1) != 0) return answer_as<R>(a.value);
  }
  if (audio_stub_switch()) {
    log_stub(name);
    return quorl::link::zero_result<R>();
  }
  return native();
}

// The mode-layer by-name hook, then the fallback resolver; with neither, the
// call is tolerated (logged once per text, answered 0) only while both
// unported-call switches are on, and stops otherwise.
template <class R, class... A>
R forward_lenient(std::string_view name, std::type_identity_t<A>... args) {
  auto words = quorl_link_abi::pack_words(args...);
  for (quorl_link_abi::Resolver which : {quorl_link_abi::Resolver::mode_hook, quorl_link_abi::Resolver::fallback}) {
    if (ByNameResolver r = quorl_link_abi::resolver(which))
      return answer_as<R>(r(name.data(), name.size(), words.data(), words.count()));
  }
  std::string text = unported_ext_text(name);
  if (!quorl::link::lenient()) quorl::link::stop(std::move(text));
  quorl::link::log_stub_once(text);
  return quorl::link::zero_result<R>();
}

// The mode-layer by-name hook, then the own override slot, then the fallback
// resolver only, else stop.
template <class R, class... A>
R forward_hook_first(const quorl::link::Slot<R(std::type_identity_t<A>...)>& own, std::string_view name,
                     std::type_identity_t<A>... args) {
  auto words = quorl_link_abi::pack_words(args...);
  if (ByNameResolver hook = mode_hook())
    return answer_as<R>(hook(name.data(), name.size(), words.data(), words.count()));
  if (auto f = own.fn) return f(args...);
  return answer_as<R>(
      quorl_link_abi::call_by_name(quorl_link_abi::CallSite::one_slot, name, words.data(), words.count()));
}

using AssertFn = void(const char* file, std::uint32_t line, const char* condition);

// The assertion forwarders never return: an own override slot that comes
// back ends the process; a resolver that comes back stops the program. The
// copy without an own slot asks the primary resolver first and stops with
// the bare name.
[[noreturn]] void forward_assert(const quorl::link::Slot<AssertFn>* own, const char* file, std::uint32_t line,
                                 const char* condition);
[[noreturn]] void forward_assert_primary(const char* file, std::uint32_t line, const char* condition);

// A unit's entry: its own override slot with the arguments unchanged, else
// the native function.
template <class R, class... A>
R own_or_native(const quorl::link::Slot<R(std::type_identity_t<A>...)>& own,
                const quorl::link::Slot<R(std::type_identity_t<A>...)>& native, std::type_identity_t<A>... args) {
  if (auto f = own.fn) return f(args...);
  return native(args...);
}

// The slot of an entry that has none: always empty.
template <class Sig>
inline constinit quorl::link::Slot<Sig> no_slot{"-"};

// A callback entry: a failure that escapes it ends the process.
template <class F>
decltype(auto) guarded(F&& f) {
  try {
    return f();
  } catch (...) {
    std::terminate();
  }
}

// The hookable mode-layer function: the mode-layer by-name hook takes the
// whole call when set; else the own override slot (when the member has one);
// else the native body, its result widened to the member's type.
template <class R, class... A, class Native>
R hookable(std::string_view name, const quorl::link::Slot<R(std::type_identity_t<A>...)>* own, const Native& native,
           std::type_identity_t<A>... args) {
  if (ByNameResolver hook = mode_hook()) {
    auto words = quorl_link_abi::pack_words(args...);
    return answer_as<R>(hook(name.data(), name.size(), words.data(), words.count()));
  }
  if (own != nullptr) {
    if (auto f = own->fn) return f(args...);
  }
  if constexpr (std::is_void_v<R>) {
    native(args...);
  } else {
    return quorl_link_abi::link_cast<R>(native(args...));
  }
}

// A unit hook member: the unit's hook with typed cells, else the native.
template <class R, class... A>
R unit_hooked(const UnitHookCell& hook_cell, std::string_view name,
              const quorl::link::Slot<R(std::type_identity_t<A>...)>& native, std::type_identity_t<A>... args) {
  if (UnitHook hook = hook_cell.get()) {
    const TypedCell cells[sizeof...(A) == 0 ? 1 : sizeof...(A)] = {typed_cell(args)...};
    return answer_as<R>(hook(name.data(), name.size(), cells, sizeof...(A)));
  }
  return native(args...);
}

// A mode or scene entry: every argument is a pointer cell.
template <class... A>
std::uint64_t entry_hooked(const UnitHookCell& hook_cell, std::string_view name,
                           const quorl::link::Slot<std::uint64_t(std::type_identity_t<A>...)>& native,
                           std::type_identity_t<A>... args) {
  return unit_hooked<std::uint64_t, A...>(hook_cell, name, native, args...);
}

// A mode-state callback: only the scene context reaches the hook.
template <class R, class Ctx, class... Rest>
R unit_hooked_first(const UnitHookCell& hook_cell, std::string_view name,
                    const quorl::link::Slot<R(std::type_identity_t<Ctx>, std::type_identity_t<Rest>...)>& native,
                    std::type_identity_t<Ctx> ctx, std::type_identity_t<Rest>... rest) {
  if (UnitHook hook = hook_cell.get()) {
    const TypedCell cells[1] = {typed_cell(ctx)};
    return answer_as<R>(hook(name.data(), name.size(), cells, 1));
  }
  return native(ctx, rest...);
}

}  // namespace ext_hook
