#pragma once
// Calls by name: a game function that is not carried over natively is reached
// by passing its name and its arguments, one 8-byte word each (casts.hpp:
// to_word), to a resolver that answers one word.
//
// A call site of the two-slot kind tries the primary resolver, then the
// fallback; one of the one-slot kind only the fallback. An empty slot stops
// with "TODO: <name> is not ported".
#include <cstdint>
#include <source_location>
#include <string_view>

#include "quorl_link_abi/src/casts.hpp"

namespace quorl_link_abi {

using ByNameResolver = std::uint64_t (*)(const char* name, std::uint64_t length, const std::uint64_t* words,
                                         std::uint64_t count);

// A dispatcher's answer: handled when `handled` is 1, and then `value`.
struct DispatchAnswer {
  std::uint64_t handled = 0;
  std::uint64_t value = 0;
  bool served() const { return handled == 1; }
};

using ByNameDispatch = DispatchAnswer (*)(const char* name, std::uint64_t length, const std::uint64_t* words,
                                          std::uint64_t count);

inline constexpr DispatchAnswer not_handled{};
inline constexpr DispatchAnswer handled(std::uint64_t value) { return {1, value}; }

enum class Resolver : std::uint8_t { primary, fallback, mode_hook };

// The process-wide resolver cells: empty at start, written at boot.
ByNameResolver resolver(Resolver which);
void set_resolver(Resolver which, ByNameResolver fn);

enum class CallSite : std::uint8_t { one_slot, two_slot };

// The words pointer must not be null, also for no words (callers pass a
// dummy that is never read).
std::uint64_t call_by_name(CallSite site, std::string_view name, const std::uint64_t* words, std::uint64_t count,
                           std::source_location where = std::source_location::current());

// A typed call: the arguments become words, the answer the result type.
template <class R, class... A>
R call_by_name_as(CallSite site, std::string_view name, A... args) {
  auto words = pack_words(args...);
  std::uint64_t answer = call_by_name(site, name, words.data(), words.count());
  if constexpr (!std::is_void_v<R>) return from_word<R>(answer);
}

}  // namespace quorl_link_abi
