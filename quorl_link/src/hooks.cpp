#include "quorl_link/src/hooks.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>

#include "quorl_core/src/guarded.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/host/engine_state.hpp"
#include "quorl_engine/src/host/frame.hpp"
#include "quorl_link/src/switches.hpp"
#include "quorl_link_abi/src/hook_points.hpp"
#include "quorl_os/src/symbols.hpp"
#include "quorl_runtime/src/tu/tkvrand.hpp"

namespace quorl_link::seams {
namespace {

std::uint32_t checked_kind(std::int32_t kind) {
  auto k = static_cast<std::uint32_t>(kind);
  if (k >= qel_hooks::kind_count) {
    quorl::panicf("index out of bounds: the len is {} but the index is {}", qel_hooks::kind_count, k);
  }
  return k;
}

template <auto& table, class... A>
std::uint64_t dispatch(std::int32_t kind, void* data, A... args) {
  auto entry = table[checked_kind(kind)];
  return entry != nullptr ? entry(data, args...) : 0;
}

std::uint64_t action_state_change(std::int32_t kind, void* data) {
  auto entry = qel_hooks::action_state_change[checked_kind(kind)];
  return qel_hooks::run_state_hook(11, static_cast<std::uint32_t>(kind), data, reinterpret_cast<void*>(entry));
}

std::uint64_t reapply_attr(std::int32_t value, void* data) {
  return qel_hooks::run_state_hook(12, static_cast<std::uint32_t>(value), data, nullptr);
}

template <class Sig>
void bind(quorl::link::OverrideSlot<Sig>& slot, Sig* fn) {
  slot.fn = fn;
}

constinit std::atomic<std::uint32_t> lookahead{0};
constinit std::atomic<std::uint64_t> draws{0};

}  // namespace

bool hook_point_off(const std::string* off, std::string_view name) {
  if (off == nullptr) return false;
  std::string_view rest = *off;
  while (true) {
    std::size_t comma = rest.find(',');
    if (rest.substr(0, comma) == name) return true;
    if (comma == std::string_view::npos) return false;
    rest.remove_prefix(comma + 1);
  }
}

std::vector<std::string_view> install_hooks() {
  using namespace qel_hooks;
  using Install = void (*)();
  static constexpr Install installs[12] = {
      [] { bind(Qel_OnKnockbackEnterDispatch, &dispatch<knockback_enter>); },
      [] { bind(Qel_OnKnockbackExitDispatch, &dispatch<knockback_exit>); },
      [] { bind(Qel_OnItemInvisibleDispatch, &dispatch<item_invisible>); },
      [] { bind(Qel_OnItemVisibleDispatch, &dispatch<item_visible>); },
      [] { bind(Qel_OnRemoveHeadItemDispatch, &dispatch<remove_head_item>); },
      [] { bind(Qel_OnApplyHeadItemDispatch, &dispatch<apply_head_item>); },
      [] { bind(Qel_OnItemDropExtDispatch, &dispatch<item_drop_ext, std::uint32_t>); },
      [] { bind(Qel_OnItemDropDispatch, &dispatch<item_drop, std::uint32_t>); },
      [] { bind(Qel_OnItemPickup2Dispatch, &dispatch<item_pickup2, std::uint32_t>); },
      [] { bind(Qel_OnActionStateChangeDispatch, &action_state_change); },
      [] { bind(Qel_OnReapplyAttrDispatch, &reapply_attr); },
      [] { bind(Qel_OnModelRenderDispatch_UnkMtxFunc0, &dispatch<model_render, std::uint32_t, void*>); },
  };
  std::vector<std::string_view> installed;
  for (std::size_t i = 0; i < hook_point_names.size(); ++i) {
    // Read afresh for each hook point.
    std::optional<std::string> off = switches::qel_off();
    if (hook_point_off(off ? &*off : nullptr, hook_point_names[i])) continue;
    installs[i]();
    installed.push_back(hook_point_names[i]);
  }
  return installed;
}

const char* intern_cstr(const char* bytes, std::size_t length) {
  struct Interned {
    const char* key;
    std::size_t length;
    std::unique_ptr<char[]> copy;
  };
  static quorl::Guarded<std::vector<Interned>> list;
  if (bytes == nullptr) return nullptr;
  if (std::memchr(bytes, 0, length) != nullptr) quorl::panic("intern_cstr: the text holds a NUL byte");
  return list.with([&](std::vector<Interned>& v) -> const char* {
    for (const Interned& e : v) {
      if (e.length == length && std::memcmp(e.key, bytes, length) == 0) return e.copy.get();
    }
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), bytes, length);
    copy[length] = '\0';
    v.push_back({bytes, length, std::move(copy)});
    return v.back().copy.get();
  });
}

bool lookahead_active() { return lookahead.load(std::memory_order_relaxed) != 0; }
void set_lookahead(std::uint32_t value) { lookahead.store(value, std::memory_order_relaxed); }

bool unlock_all_rule(const std::string* value) { return value == nullptr || value->empty() || (*value)[0] != '0'; }

bool unlock_all_enabled() {
  std::optional<std::string> value = switches::unlock_all();
  return unlock_all_rule(value ? &*value : nullptr);
}

std::string rand_trace_line(std::int64_t frame, std::uint64_t draw, std::uint32_t source, std::uint32_t seed,
                            const std::vector<std::string>& frames) {
  return fmt::format("{} {} s{} {:08x} {}\n", frame, draw, source, seed, fmt::join(frames, " < "));
}

std::vector<std::string> rand_trace_frames(const std::vector<std::string>& symbols, std::size_t depth) {
  std::vector<std::string> kept;
  for (const std::string& s : symbols) {
    if (kept.size() >= depth) break;
    if (!s.starts_with("quorl_")) continue;
    if (s.find("random::") != std::string::npos || s.find("rand_trace") != std::string::npos ||
        s.find("ext::") != std::string::npos)
      continue;
    kept.push_back(s);
  }
  return kept;
}

std::uint64_t rand_draw_count() { return draws.load(std::memory_order_relaxed); }

void rand_trace(std::uint32_t seed, std::uint32_t source) {
  std::uint64_t draw = draws.fetch_add(1, std::memory_order_relaxed) + 1;
  std::FILE* file = quorl_engine::host::rand_trace_file();
  if (file == nullptr) return;
  std::vector<std::string> symbols;
  for (const quorl_os::symbols::Frame& f : quorl_os::symbols::capture(0, 64)) symbols.push_back(f.function);
  std::string line = rand_trace_line(quorl_engine::host::published_frame(), draw, source, seed,
                                     rand_trace_frames(symbols, switches::rand_trace_depth()));
  std::fwrite(line.data(), 1, line.size(), file);
}

void install_rand_trace() { rand_state.observer = &rand_trace; }

}  // namespace quorl_link::seams
