#pragma once
// The slot: a nullable function-pointer cell through which game code calls a
// game function (an override slot tested at a function's entry, or a unit's
// import slot of another unit's function). Empty at load; filled at boot and
// re-pointed afterwards by name.
//
// A call follows one rule: the slot's function when set, else the body the
// slot was declared with, else the missing-function rule (see missing.hpp).
//
// A library's calls upward (to code that lives in libraries above it) are its
// imports, all declared in its own `src/imports.hpp` with QUORL_IMPORT_SLOT
// and filled by quorl_link's `install_<lib>.cpp`.
#include <atomic>
#include <source_location>
#include <type_traits>
#include <utility>

#include "quorl_core/src/link/missing.hpp"

namespace quorl::link {

// The value a tolerated missing call answers: 0, 0.0, false, null, nothing.
template <class R>
R zero_result() {
  if constexpr (!std::is_void_v<R>) return R{};
}

template <class Sig>
struct Slot;

template <class R, class... A>
struct Slot<R(A...)> {
  using Signature = R(A...);
  using Fn = R (*)(A...);

  const char* name;
  Fn fn = nullptr;
  // The fallback when the slot is empty; null when the caller cannot reach one.
  Fn body = nullptr;
  Missing missing{};

  constexpr Slot(const char* name) : name(name) {}
  // A slot bound at load (fn), and one whose caller reaches the body.
  constexpr Slot(const char* name, Fn fn, Fn body = nullptr) : name(name), fn(fn), body(body) {}
  constexpr Slot(const char* name, Missing missing) : name(name), missing(missing) {}

  bool installed() const { return fn != nullptr; }

  R operator()(A... args, std::source_location where = std::source_location::current()) const {
    if (Fn f = fn) return f(std::forward<A>(args)...);
    if (Fn b = body) return b(std::forward<A>(args)...);
    return on_empty(where);
  }

 private:
  [[gnu::cold, gnu::noinline]] R on_empty(std::source_location where) const {
    if constexpr (std::is_reference_v<R>) {
      // No zero value exists to read through: stops in the lenient window too.
      stop(missing_text(missing, name), where);
    } else {
      on_missing(missing, name, true, where);
      return zero_result<R>();
    }
  }
};

// Fills a slot that nothing has filled yet, so an earlier installer's choice
// stays; answers whether it wrote.
template <class Sig>
bool fill_if_empty(Slot<Sig>& slot, typename Slot<Sig>::Fn fn) {
  if (slot.fn != nullptr) return false;
  slot.fn = fn;
  return true;
}

// A value published from above that is read where nothing may lock or
// allocate (an operations table, a base address, a hook): one atomic cell.
template <class T>
struct Cell {
  const char* name;
  std::atomic<T> value{};

  constexpr Cell(const char* name) : name(name) {}

  void set(T v) { value.store(v, std::memory_order_release); }
  T get() const { return value.load(std::memory_order_acquire); }
};

// Both kinds of slot share the cell and the rule; the names say the role. An
// import of a function is a slot, an import of any other value a cell.
template <class Sig>
using OverrideSlot = Slot<Sig>;
template <class T>
using ImportSlot = std::conditional_t<std::is_function_v<T>, Slot<T>, Cell<T>>;

}  // namespace quorl::link

// One import: its name, once, and its type (a function type or a value);
// what follows goes to the slot: what an empty slot does (e.g.
// quorl::link::not_built("crash trace")), or the function bound at load and
// the body to fall back to.
#define QUORL_IMPORT_SLOT(name, Sig, ...) \
  inline constinit ::quorl::link::ImportSlot<Sig> name { #name __VA_OPT__(, ) __VA_ARGS__ }
