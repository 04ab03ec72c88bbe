#pragma once
// The oracle: an interceptor in front of the menu and mode code's calls by
// name. Such a call is offered to it first; with a configuration installed it
// answers deterministically (configured rules or a seeded generator), writes
// out-values, fills out-buffers and folds the call into a rolling digest and
// an optional text trace. Without one (the ordinary run: nothing installs one)
// every offer is not handled and the caller goes on with its own path.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "quorl_link_abi/src/by_name.hpp"
#include "quorl_link_abi/src/casts.hpp"

namespace quorl_link_abi {

enum class OracleArgKind : std::uint8_t { Int = 0, Ptr = 1, F32 = 2, F64 = 3, Unit = 4 };

// One fixed argument of an offered call.
struct OracleArg {
  std::uint64_t value = 0;
  OracleArgKind kind = OracleArgKind::Unit;
  std::uint8_t width = 0;  // bits of an Int: 8, 16, 32 or 64

  static constexpr OracleArg integer(std::uint64_t v, std::uint8_t width) { return {v, OracleArgKind::Int, width}; }
  static constexpr OracleArg pointer(std::uint64_t address) { return {address, OracleArgKind::Ptr, 64}; }
  static constexpr OracleArg f32_bits(std::uint32_t bits) { return {bits, OracleArgKind::F32, 32}; }
  static constexpr OracleArg f64_bits(std::uint64_t bits) { return {bits, OracleArgKind::F64, 64}; }
  static constexpr OracleArg unit() { return {}; }
};

enum class OracleVarargTag : std::uint32_t { I32 = 0, I64 = 1, P = 2, D = 3 };

// One variadic argument; `bits` holds the payload (an I32 in its low half).
struct OracleVararg {
  OracleVarargTag tag = OracleVarargTag::I32;
  std::uint64_t bits = 0;

  static OracleVararg i32(std::int32_t v) { return {OracleVarargTag::I32, static_cast<std::uint32_t>(v)}; }
  static OracleVararg i64(std::int64_t v) { return {OracleVarargTag::I64, static_cast<std::uint64_t>(v)}; }
  static OracleVararg p(std::uint64_t address) { return {OracleVarargTag::P, address}; }
  static OracleVararg d(double v) { return {OracleVarargTag::D, to_word(v)}; }

  // "I32(-1)", "P(4096)", "D(1.5)".
  std::string debug() const;
  // The word a resolver receives: I32 sign-extended, the others as they are.
  std::uint64_t word() const;
};

enum class OracleResultKind : std::uint8_t { Int = 0, Ptr = 1, F32 = 2, F64 = 3, None = 4 };

struct OracleResult {
  OracleResultKind kind = OracleResultKind::None;
  std::uint8_t width = 0;  // bits of an Int result

  static constexpr OracleResult integer(std::uint8_t width) { return {OracleResultKind::Int, width}; }
  static constexpr OracleResult pointer() { return {OracleResultKind::Ptr, 64}; }
  static constexpr OracleResult f32() { return {OracleResultKind::F32, 32}; }
  static constexpr OracleResult f64() { return {OracleResultKind::F64, 64}; }
  static constexpr OracleResult none() { return {}; }
};

struct OracleAnswer {
  bool handled = false;
  std::uint64_t value = 0;  // meaningful only when handled; an f32 in the low half
};

// How a result is answered, looked up by the callee's name.
struct OracleRule {
  struct Range {
    std::uint64_t lo, hi;
  };
  struct Const {
    std::uint64_t value;
  };
  struct Alloc {
    std::uint64_t size;
  };
  struct List {
    std::vector<std::uint64_t> values;
  };
  struct RangeF32 {
    float lo, hi;
  };
  struct RangeF64 {
    double lo, hi;
  };

  std::string name;
  std::variant<Range, Const, Alloc, List, RangeF32, RangeF64> kind;
};

struct OracleFillRule {
  std::string name;
  std::uint64_t index = 0;
  std::uint64_t bytes = 0;
};
struct OracleStringHashRule {
  std::string name;
  std::uint64_t index = 0;
};
struct OracleOutValueRule {
  std::string name;
  std::uint64_t index = 0;
  std::vector<std::uint64_t> values;
};
struct OracleMemoryHashRule {
  std::string name;
  std::uint64_t index = 0;
  std::uint64_t bytes = 0;
};
struct OraclePointer {
  std::uint64_t address = 0;
  std::uint64_t identity = 0;
};
struct OracleRange {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  std::uint64_t base = 0;
};

// A configuration and what its answers have accumulated so far.
struct OracleState {
  std::vector<OracleRule> result_rules;
  std::vector<OracleFillRule> fill_rules;
  std::vector<OracleStringHashRule> string_hash_rules;
  std::vector<OracleOutValueRule> out_value_rules;
  std::vector<OracleMemoryHashRule> memory_hash_rules;
  bool trace = false;
  std::vector<OraclePointer> exact_pointers;  // sorted by address
  std::vector<OracleRange> range_pointers;    // sorted by start
  std::string trace_text;
  std::unordered_map<std::uint64_t, std::uint64_t> counters;
  std::uint64_t seed = 0;
  std::uint64_t digest = 0;
  std::uint64_t call_count = 0;
  std::uint64_t pool_offset = 0;
};

// Offers a call: (false, 0) when no configuration is installed.
OracleAnswer OracleCall(std::string_view name, std::span<const OracleArg> args, std::span<const std::uint64_t> extra,
                        OracleResult result);

namespace oracle {

// The symbolic pool: addresses handed out as pointer results, never backed.
inline constexpr std::uint64_t pool_base = 0x20000000000;
inline constexpr std::uint64_t pool_size = 0x2000000;

// FNV-1a (64-bit) of the bytes.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes);
// The SplitMix64 finaliser.
std::uint64_t mix(std::uint64_t x);

// A pointer's identity, independent of where native memory lies.
std::uint64_t translate_pointer(const OracleState& state, std::uint64_t address);
// A pool block of n bytes (16-aligned); stops with "oracle: pool exhausted".
std::uint64_t pool_alloc(OracleState& state, std::uint64_t n);

// The vararg kinds a printf format asks for, one character each.
std::string printf_kinds(std::string_view format);

// For printf-style callees: the varargs' kinds come from the format text that
// argument `format_index` points to.
OracleAnswer call_printf_like(std::string_view name, std::span<const OracleArg> args, std::uint64_t format_index,
                              std::span<const OracleVararg> varargs, OracleResult result);
// For variadic callees whose caller spells the kinds out ("ip|iip": the first
// shape as long as the varargs, else the whole text).
OracleAnswer call_with_text(std::string_view name, std::span<const OracleArg> args, std::string_view kinds,
                            std::span<const OracleVararg> varargs, OracleResult result);
// The shared tail: kinds d, i, p, q, s, one per vararg.
OracleAnswer call_variadic(std::string_view name, std::span<const OracleArg> args, std::string_view kinds,
                           std::span<const OracleVararg> varargs, OracleResult result);

// After a variadic offer was not handled: the fallback resolver with the
// words followed by the varargs' words.
std::uint64_t forward_call(std::string_view name, std::span<const std::uint64_t> words,
                           std::span<const OracleVararg> varargs);

// A printf-style call by name at a menu call site: offered first, else
// forwarded with the fixed arguments' words and the varargs.
std::uint64_t printf_like_or_forward(std::string_view name, std::span<const OracleArg> args, std::uint64_t format_index,
                                     std::span<const OracleVararg> varargs, OracleResult result);

// Installing and removing a configuration; removal hands back what it
// accumulated (digest, trace, counters, pool offset).
void install(OracleState state);
std::optional<OracleState> remove();

// Told once when an answered call stops the program ("OSPanic", "TKV_Panic",
// "__assert"): the stop notifier's sending end.
using StopSender = std::function<void()>;
void set_stop_notifier(StopSender sender);

// ORACLE_VERBOSE: on when set at all, the empty value included.
bool read_verbose(std::optional<std::string_view> value);

}  // namespace oracle

// A typed argument as the oracle sees it.
template <class T>
OracleArg oracle_arg(T v) {
  if constexpr (std::is_same_v<T, float>) {
    return OracleArg::f32_bits(static_cast<std::uint32_t>(to_word(v)));
  } else if constexpr (std::is_same_v<T, double>) {
    return OracleArg::f64_bits(to_word(v));
  } else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
    return OracleArg::pointer(to_word(v));
  } else {
    return OracleArg::integer(to_word(v), static_cast<std::uint8_t>(sizeof(T) * 8));
  }
}

template <class R>
constexpr OracleResult oracle_result() {
  if constexpr (std::is_void_v<R>) {
    return OracleResult::none();
  } else if constexpr (std::is_same_v<R, float>) {
    return OracleResult::f32();
  } else if constexpr (std::is_same_v<R, double>) {
    return OracleResult::f64();
  } else if constexpr (std::is_pointer_v<R>) {
    return OracleResult::pointer();
  } else {
    return OracleResult::integer(static_cast<std::uint8_t>(sizeof(R) * 8));
  }
}

// A menu or mode call by name: offered to the oracle first; its answer is the
// result when it handles the call, else the call goes to the resolver slots.
template <class R, class... A>
R call_by_name_offered(CallSite site, std::string_view name, A... args) {
  const OracleArg cells[sizeof...(A) == 0 ? 1 : sizeof...(A)] = {oracle_arg(args)...};
  OracleAnswer a = OracleCall(name, std::span<const OracleArg>(cells, sizeof...(A)), {}, oracle_result<R>());
  if (a.handled) {
    if constexpr (std::is_void_v<R>) {
      return;
    } else {
      return from_word<R>(a.value);
    }
  }
  return call_by_name_as<R>(site, name, args...);
}

}  // namespace quorl_link_abi
