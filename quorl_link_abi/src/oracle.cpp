#include "quorl_link_abi/src/oracle.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "quorl_core/src/guarded.hpp"
#include "quorl_core/src/hash_constants.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_link_abi/src/switches.hpp"
#include "quorl_os/src/file.hpp"

namespace quorl_link_abi {
namespace {

using oracle::pool_base;
using oracle::pool_size;

constexpr std::uint64_t golden = 0x9e3779b97f4a7c15;
constexpr std::uint64_t counter_mul = 0xd6e8feb86659fd93;
constexpr std::uint64_t out_value_key = 0x7777;
constexpr std::uint64_t fill_key = 0x5555;
constexpr std::uint64_t pool_identity = 0xF300000000000000;
constexpr std::uint64_t unknown_identity = 0xF400000000000000;
constexpr std::size_t text_limit = 256;

// The installed configuration, if any.
quorl::Guarded<std::optional<OracleState>>& the_oracle() {
  static quorl::Guarded<std::optional<OracleState>> o;
  return o;
}

bool installed() {
  return the_oracle().with([](const std::optional<OracleState>& state) { return state.has_value(); });
}

quorl::Guarded<std::optional<oracle::StopSender>>& stop_notifier() {
  static quorl::Guarded<std::optional<oracle::StopSender>> n;
  return n;
}

std::uint64_t remainder(std::uint64_t a, std::uint64_t b) {
  if (b == 0) quorl::panic("attempt to calculate the remainder with a divisor of zero");
  return a % b;
}

std::uint64_t cut(std::uint64_t v, std::uint8_t width) {
  return width <= 63 ? v & ((std::uint64_t{1} << width) - 1) : v;
}

bool in_pool(std::uint64_t address) { return address >= pool_base && address < pool_base + pool_size; }

// Pool symbols and small numbers name no memory: nothing is read or written
// through them.
bool backed(std::uint64_t address) { return address > 0xFFFF && !in_pool(address); }

const std::uint8_t* bytes_at(std::uint64_t address) {
  return reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(address));
}

// FNV-1a over the text at the address, up to its NUL and at most 256 bytes.
std::uint64_t text_hash(std::uint64_t address) {
  if (!backed(address)) return quorl::fnv::offset64;
  const std::uint8_t* p = bytes_at(address);
  std::size_t n = 0;
  while (n < text_limit && p[n] != 0) ++n;
  return oracle::fnv1a({p, n});
}

std::uint64_t step(OracleState& s, std::uint64_t key) { return s.counters[key]++; }

void fold(OracleState& s, std::uint64_t x) { s.digest = (s.digest ^ x) * quorl::fnv::prime64; }

void store_le(std::uint64_t address, std::uint64_t value, std::size_t n) {
  std::uint8_t bytes[8];
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), bytes, n);
}

const OracleRule* result_rule(const OracleState& s, std::string_view name) {
  for (const OracleRule& r : s.result_rules) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

std::uint64_t arg_word(const OracleState& s, const OracleArg& a) {
  switch (a.kind) {
    case OracleArgKind::Int: return cut(a.value, a.width);
    case OracleArgKind::Ptr: return oracle::translate_pointer(s, a.value);
    case OracleArgKind::F32: return a.value & 0xFFFFFFFFu;
    case OracleArgKind::F64: return a.value;
    case OracleArgKind::Unit: return 0;
  }
  return 0;
}

void hash_pointed(OracleState& s, std::string_view name, std::uint64_t i, std::uint64_t address, std::string* line) {
  for (const OracleStringHashRule& r : s.string_hash_rules) {
    if (r.name != name || r.index != i || !backed(address)) continue;
    std::uint64_t h = text_hash(address);
    fold(s, h);
    if (line) *line += fmt::format(" str:{:x}", h);
  }
  for (const OracleMemoryHashRule& r : s.memory_hash_rules) {
    if (r.name != name || r.index != i || !backed(address)) continue;
    std::uint64_t h = oracle::fnv1a({bytes_at(address), static_cast<std::size_t>(r.bytes)});
    fold(s, h);
    if (line) *line += fmt::format(" mem:{:x}", h);
  }
}

void write_out_values(OracleState& s, std::string_view name, std::uint64_t h, std::span<const OracleArg> args) {
  for (const OracleOutValueRule& r : s.out_value_rules) {
    if (r.name != name || r.index >= args.size() || args[r.index].value == 0) continue;
    std::uint64_t c = step(s, h ^ out_value_key);
    std::uint64_t v = r.values[remainder(c, r.values.size())];
    if (backed(args[r.index].value)) store_le(args[r.index].value, v, 8);
  }
}

void fill_buffers(OracleState& s, std::string_view name, std::uint64_t h, std::span<const OracleArg> args) {
  for (const OracleFillRule& r : s.fill_rules) {
    if (r.name != name || r.index >= args.size() || args[r.index].value == 0) continue;
    std::uint64_t k = h ^ fill_key;
    std::uint64_t c = step(s, k);
    std::uint64_t z = oracle::mix(((c * counter_mul) ^ (k * golden) ^ s.seed) + golden);
    std::uint64_t address = args[r.index].value;
    if (!backed(address)) continue;
    for (std::uint64_t off = 0; off < r.bytes; off += 8) {
      store_le(address + off, z, static_cast<std::size_t>(std::min<std::uint64_t>(r.bytes - off, 8)));
      z = oracle::mix(z + golden);
    }
  }
}

std::uint64_t integer_result(const OracleRule* rule, std::uint64_t r, std::uint64_t c) {
  if (rule != nullptr) {
    if (auto* x = std::get_if<OracleRule::Range>(&rule->kind)) return x->lo + remainder(r, x->hi - x->lo + 1);
    if (auto* x = std::get_if<OracleRule::Const>(&rule->kind)) return x->value;
    if (auto* x = std::get_if<OracleRule::List>(&rule->kind)) return x->values[remainder(c, x->values.size())];
  }
  return r & 3;
}

std::uint64_t answer(OracleState& s, const OracleRule* rule, std::uint64_t h, OracleResult result) {
  if (result.kind == OracleResultKind::None) return 0;
  std::uint64_t c = step(s, h);
  std::uint64_t r = oracle::mix(((h * golden) ^ (c * counter_mul) ^ s.seed) + golden);
  switch (result.kind) {
    case OracleResultKind::Int: return cut(integer_result(rule, r, c), result.width);
    case OracleResultKind::Ptr:
      if (rule != nullptr) {
        if (auto* x = std::get_if<OracleRule::Alloc>(&rule->kind)) return oracle::pool_alloc(s, x->size);
        if (!std::holds_alternative<OracleRule::RangeF32>(rule->kind) &&
            !std::holds_alternative<OracleRule::RangeF64>(rule->kind)) {
          return integer_result(rule, r, c);
        }
      }
      return oracle::pool_alloc(s, 256);
    case OracleResultKind::F32: {
      const auto* x = rule ? std::get_if<OracleRule::RangeF32>(&rule->kind) : nullptr;
      float f = x ? (x->hi - x->lo) * (static_cast<float>(r % 10001) / 10000.0f) + x->lo
                  : static_cast<float>(static_cast<std::int64_t>(r % 2001) - 1000) * 0.1f;
      return to_word(f);
    }
    case OracleResultKind::F64: {
      const auto* x = rule ? std::get_if<OracleRule::RangeF64>(&rule->kind) : nullptr;
      double f = x ? (x->hi - x->lo) * (static_cast<double>(r % 10001) / 10000.0) + x->lo
                   : static_cast<double>(static_cast<std::int64_t>(r % 2001) - 1000) * 0.1;
      return to_word(f);
    }
    case OracleResultKind::None: break;
  }
  return 0;
}

bool stops_program(std::string_view name) { return name == "OSPanic" || name == "TKV_Panic" || name == "__assert"; }

[[noreturn]] void stop_for_good() {
  {
    auto held = stop_notifier().lock();
    std::optional<oracle::StopSender> sender = std::exchange(*held, std::nullopt);
    if (sender && *sender) (*sender)();
  }
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

std::string_view c_text(std::uint64_t address) {
  if (!backed(address)) return {};
  return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(address));
}

[[noreturn]] void does_not_fit(std::string_view name, const OracleVararg& v, char kind) {
  quorl::panicf("{}: vararg {} does not fit conversion {}", name, v.debug(), kind);
}

}  // namespace

std::string OracleVararg::debug() const {
  switch (tag) {
    case OracleVarargTag::I32: return fmt::format("I32({})", static_cast<std::int32_t>(bits));
    case OracleVarargTag::I64: return fmt::format("I64({})", static_cast<std::int64_t>(bits));
    case OracleVarargTag::P: return fmt::format("P({})", bits);
    case OracleVarargTag::D: {
      std::string v = fmt::format("{}", from_word<double>(bits));
      // A whole number still reads as a float: "D(2.0)".
      if (v.find_first_of(".eEn") == std::string::npos) v += ".0";
      return fmt::format("D({})", v);
    }
  }
  return "?";
}

std::uint64_t OracleVararg::word() const {
  return tag == OracleVarargTag::I32 ? to_word(static_cast<std::int32_t>(bits)) : bits;
}

OracleAnswer OracleCall(std::string_view name, std::span<const OracleArg> args, std::span<const std::uint64_t> extra,
                        OracleResult result) {
  std::uint64_t value = 0;
  {
    auto state = the_oracle().lock();
    if (!*state) return {};
    OracleState& s = **state;
    std::uint64_t h = oracle::fnv1a({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
    if (switches::oracle_verbose()) quorl_os::file::write_stderr(fmt::format("  call {}\n", name));
    s.call_count += 1;
    fold(s, h);
    std::optional<std::string> line;
    if (s.trace) line = fmt::format("CALL {}", name);
    std::string* trace = line ? &*line : nullptr;
    for (std::size_t i = 0; i < args.size(); ++i) {
      std::uint64_t w = arg_word(s, args[i]);
      fold(s, w);
      if (trace) *trace += fmt::format(" {:x}", w);
      if (args[i].kind == OracleArgKind::Ptr && args[i].value != 0) hash_pointed(s, name, i, args[i].value, trace);
    }
    for (std::uint64_t w : extra) {
      fold(s, w);
      if (trace) *trace += fmt::format(" {:x}", w);
    }
    write_out_values(s, name, h, args);
    fill_buffers(s, name, h, args);
    value = answer(s, result_rule(s, name), h, result);
    if (trace) {
      *trace += fmt::format(" -> {:x}\n", value);
      s.trace_text += *trace;
    }
  }
  if (stops_program(name)) stop_for_good();
  return {true, value};
}

namespace oracle {

std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
  return quorl::fnv::fold64(quorl::fnv::offset64, bytes.data(), bytes.size());
}

std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9;
  x ^= x >> 27;
  x *= 0x94d049bb133111eb;
  x ^= x >> 31;
  return x;
}

std::uint64_t translate_pointer(const OracleState& state, std::uint64_t address) {
  if (address == 0) return 0;
  if (in_pool(address)) return pool_identity | (address - pool_base);
  if (address <= 0xFFFF) return unknown_identity;
  const auto& exact = state.exact_pointers;
  auto e = std::lower_bound(exact.begin(), exact.end(), address,
                            [](const OraclePointer& p, std::uint64_t a) { return p.address < a; });
  if (e != exact.end() && e->address == address) return e->identity;
  const auto& ranges = state.range_pointers;
  auto r = std::upper_bound(ranges.begin(), ranges.end(), address,
                            [](std::uint64_t a, const OracleRange& x) { return a < x.start; });
  if (r != ranges.begin()) {
    --r;
    if (address - r->start < r->length) return (address - r->start) | r->base;
  }
  return unknown_identity;
}

std::uint64_t pool_alloc(OracleState& state, std::uint64_t n) {
  std::uint64_t start = (state.pool_offset + 15) & ~std::uint64_t{15};
  if (start > pool_size || n > pool_size - start) quorl::panic("oracle: pool exhausted");
  state.pool_offset = start + n;
  return pool_base + start;
}

std::string printf_kinds(std::string_view format) {
  std::string kinds;
  std::size_t i = 0;
  while (i < format.size()) {
    if (format[i++] != '%') continue;
    if (i < format.size() && format[i] == '%') {
      ++i;
      continue;
    }
    bool is_long = false;
    for (bool ended = false; !ended && i < format.size(); ++i) {
      char c = format[i];
      ended = true;
      if (c == '*') {
        kinds += 'i';
        ended = false;
      } else if (std::string_view("ILjlqtz").find(c) != std::string_view::npos) {
        is_long = true;
        ended = false;
      } else if (std::string_view("AEFGaefg").find(c) != std::string_view::npos) {
        kinds += 'd';
      } else if (std::string_view("Xcdioux").find(c) != std::string_view::npos) {
        kinds += is_long ? 'q' : 'i';
      } else if (c == 'p' || c == 's') {
        kinds += c;
      } else if (c != 'n') {
        ended = false;  // digits, flags, '.', 'h'
      }
    }
  }
  return kinds;
}

OracleAnswer call_printf_like(std::string_view name, std::span<const OracleArg> args, std::uint64_t format_index,
                              std::span<const OracleVararg> varargs, OracleResult result) {
  if (!installed()) return {};
  if (format_index >= args.size()) {
    quorl::panicf("index out of bounds: the len is {} but the index is {}", args.size(), format_index);
  }
  std::string kinds = printf_kinds(c_text(args[format_index].value));
  return call_variadic(name, args, kinds, varargs, result);
}

OracleAnswer call_with_text(std::string_view name, std::span<const OracleArg> args, std::string_view kinds,
                            std::span<const OracleVararg> varargs, OracleResult result) {
  if (!installed()) return {};
  std::string_view chosen = kinds;
  for (std::string_view rest = kinds;;) {
    std::size_t bar = rest.find('|');
    std::string_view shape = rest.substr(0, bar);
    if (shape.size() == varargs.size()) {
      chosen = shape;
      break;
    }
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  return call_variadic(name, args, chosen, varargs, result);
}

OracleAnswer call_variadic(std::string_view name, std::span<const OracleArg> args, std::string_view kinds,
                           std::span<const OracleVararg> varargs, OracleResult result) {
  if (kinds.size() != varargs.size()) {
    quorl::panicf("{}: format string wants {} varargs, got {}", name, kinds.size(), varargs.size());
  }
  std::vector<std::uint64_t> words;
  {
    auto state = the_oracle().lock();
    if (!*state) quorl::panicf("oracle: {}: the configuration was removed during a variadic offer", name);
    const OracleState& s = **state;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      const OracleVararg& v = varargs[i];
      switch (kinds[i]) {
        case 'd':
          if (v.tag != OracleVarargTag::D) does_not_fit(name, v, kinds[i]);
          words.push_back(v.bits);
          break;
        case 'i':
          if (v.tag != OracleVarargTag::I32 && v.tag != OracleVarargTag::I64) does_not_fit(name, v, kinds[i]);
          words.push_back(v.bits & 0xFFFFFFFFu);
          break;
        case 'p':
          if (v.tag != OracleVarargTag::P) does_not_fit(name, v, kinds[i]);
          words.push_back(translate_pointer(s, v.bits));
          break;
        case 'q':
          if (v.tag != OracleVarargTag::I32 && v.tag != OracleVarargTag::I64) does_not_fit(name, v, kinds[i]);
          words.push_back(v.word());
          break;
        case 's':
          if (v.tag != OracleVarargTag::P) does_not_fit(name, v, kinds[i]);
          words.push_back(translate_pointer(s, v.bits));
          words.push_back(text_hash(v.bits));
          break;
        default: does_not_fit(name, v, kinds[i]);
      }
    }
  }
  return OracleCall(name, args, words, result);
}

std::uint64_t forward_call(std::string_view name, std::span<const std::uint64_t> words,
                           std::span<const OracleVararg> varargs) {
  std::vector<std::uint64_t> all(words.begin(), words.end());
  for (const OracleVararg& v : varargs) all.push_back(v.word());
  // The resolver may not be handed a null array, also for no words.
  if (all.empty()) all.push_back(0);
  return call_by_name(CallSite::one_slot, name, all.data(), words.size() + varargs.size());
}

std::uint64_t printf_like_or_forward(std::string_view name, std::span<const OracleArg> args, std::uint64_t format_index,
                                     std::span<const OracleVararg> varargs, OracleResult result) {
  OracleAnswer a = call_printf_like(name, args, format_index, varargs, result);
  if (a.handled) return a.value;
  std::vector<std::uint64_t> words;
  for (const OracleArg& arg : args) words.push_back(arg.kind == OracleArgKind::Unit ? 0 : arg.value);
  return forward_call(name, words, varargs);
}

void install(OracleState state) { *the_oracle().lock() = std::move(state); }

std::optional<OracleState> remove() { return std::exchange(*the_oracle().lock(), std::nullopt); }

void set_stop_notifier(StopSender sender) { *stop_notifier().lock() = std::move(sender); }

bool read_verbose(std::optional<std::string_view> value) { return value.has_value(); }

}  // namespace oracle
}  // namespace quorl_link_abi
