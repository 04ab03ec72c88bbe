#include "quorl_link/src/seams.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/link/missing.hpp"
#include "quorl_core/src/link/stub_log.hpp"
#include "quorl_core/src/link/switches.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_core/src/switches.hpp"
#include "quorl_engine/src/display/view_aspect.hpp"
#include "quorl_link/gen/names.hpp"
#include "quorl_link/src/dispatch_native.hpp"
#include "quorl_link/src/ext_dispatch.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_os/src/file.hpp"
#include "quorl_runtime/src/tu/generator.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/lb_00F9.hpp"
#include "quorl_runtime/src/tu/lbarchive.hpp"

namespace quorl_link::seams {
namespace {

namespace display = quorl_engine::display;
using quorl_link::gen::NativeRow;
using quorl_link_abi::handled;
using quorl_link_abi::not_handled;

constinit std::atomic<ByNameDispatch> sub_dispatchers[5] = {};
constinit std::atomic<InputTableReader> input_tables{nullptr};
constinit std::atomic<CpuIdleReader> cpu_idle{nullptr};

DispatchAnswer ask(SubDispatch which, const char* name, std::uint64_t length, const std::uint64_t* words,
                   std::uint64_t count) {
  ByNameDispatch fn = sub_dispatchers[static_cast<int>(which)].load(std::memory_order_relaxed);
  return fn != nullptr ? fn(name, length, words, count) : not_handled;
}

bool has_prefix(std::string_view name, std::string_view prefix) { return name.starts_with(prefix); }

std::uint64_t word(const std::uint64_t* words, std::uint64_t count, std::uint64_t i) {
  return i < count ? words[i] : 0;
}

std::uint64_t input_entry(InputTable table, const std::uint64_t* words, std::uint64_t count) {
  InputTableReader reader = input_tables.load(std::memory_order_relaxed);
  if (reader == nullptr) return 0;
  return reader(table, word(words, count, 0)).value_or(0);
}

// The walk's extra argument word, read as its format names it: the f32 bits
// of its low half, an address, or a u32.
TKV_ForeachArg foreach_arg(std::uint32_t format, std::uint64_t w) {
  TKV_ForeachArg arg{};
  switch (format) {
    case AOBJ_ARG_AF:
    case AOBJ_ARG_AOF:
    case AOBJ_ARG_AOTF: arg.f = quorl_link_abi::from_word<float>(w); break;
    case AOBJ_ARG_AV:
    case AOBJ_ARG_AOV:
    case AOBJ_ARG_AOTV: arg.p = quorl_link_abi::from_word<void*>(w); break;
    default: arg.u = static_cast<std::uint32_t>(w); break;
  }
  return arg;
}

// A row whose native function is not built yet follows the missing-function rule.
std::uint64_t not_built(const char* name) {
  quorl::link::on_missing({}, name, true, std::source_location::current());
  return 0;
}

std::vector<std::uintptr_t> rest_of(const std::uint64_t* words, std::uint64_t count, std::uint64_t from) {
  return {words + from, words + count};
}

// The joint numbers of a by-name joint look-up: the low 32 bits of each
// word from `from` on.
std::vector<std::int32_t> joint_numbers(const std::uint64_t* words, std::uint64_t count, std::uint64_t from) {
  std::vector<std::int32_t> numbers;
  for (std::uint64_t i = from; i < count; ++i) numbers.push_back(static_cast<std::int32_t>(words[i]));
  return numbers;
}

std::uint64_t run_row(NativeRow row, const std::uint64_t* words, std::uint64_t count) {
  const auto& info = quorl_link::gen::native_rows[static_cast<int>(row)];
  if (count < info.needs) {
    quorl::panicf("index out of bounds: the len is {} but the index is {}", count, info.needs - 1);
  }
  switch (row) {
    case NativeRow::fabsf: return static_cast<std::uint32_t>(words[0]) & 0x7FFFFFFFu;
    case NativeRow::fres: return quorl::fmath::fres_bits(words[0]);
    case NativeRow::frsqrte: return quorl::fmath::frsqrte_bits(words[0]);
    case NativeRow::OSReport: return 0;
    case NativeRow::GxTex_OpenUI:
    case NativeRow::GxTex_OpenEnv: return ~std::uint64_t{0};
    case NativeRow::View_SceneBegin:
      display::record_scene_kind(count > 0 ? static_cast<std::uint32_t>(words[0]) : display::unset);
      return 0;
    case NativeRow::View_AspectBits: return display::view_aspect_bits();
    case NativeRow::lb_80011E24: {
      auto numbers = joint_numbers(words, count, 2);
      std::int32_t found =
          lb_80011E24(quorl_link_abi::from_word<TKV_JObj*>(words[0]), quorl_link_abi::from_word<TKV_JObj**>(words[1]),
                      numbers.data(), static_cast<std::int32_t>(numbers.size()));
      return static_cast<std::uint64_t>(static_cast<std::int64_t>(found));
    }
    case NativeRow::GXGetTexBufferSize:
      return quorl_link_abi::tex_buffer_size(static_cast<std::uint16_t>(words[0]), static_cast<std::uint16_t>(words[1]),
                                             static_cast<std::uint32_t>(words[2]),
                                             static_cast<std::uint8_t>(words[3]) != 0,
                                             static_cast<std::uint8_t>(words[4]));
    case NativeRow::Script_HitRulesInput: return input_entry(InputTable::hit_rules, words, count);
    case NativeRow::Script_EchoInput: return input_entry(InputTable::echo, words, count);
    case NativeRow::Script_CpuIdleDefault: {
      auto port = static_cast<std::uint32_t>(word(words, count, 0));
      CpuIdleReader reader = cpu_idle.load(std::memory_order_relaxed);
      return (port > 5 || reader == nullptr) ? 0 : reader(port);
    }
    case NativeRow::lbArchive_LoadSymbols: {
      auto list = rest_of(words, count, 1);
      return quorl_link_abi::to_word(lbArchive_LoadSymbols(quorl_link_abi::from_word<const char*>(words[0]),
                                                           list.data(), static_cast<std::int32_t>(list.size())));
    }
    case NativeRow::lbArchive_LoadSections: {
      auto list = rest_of(words, count, 1);
      lbArchive_LoadSections(quorl_link_abi::from_word<TKV_Archive*>(words[0]), list.data(),
                             static_cast<std::int32_t>(list.size()));
      return 0;
    }
    case NativeRow::DVDConvertPathToEntrynum: return dispatch_native::disc_entry(words[0]);
    case NativeRow::TKV_StageSlotParticlesClear: TKV_StageSlotParticlesClear(); return 0;
    case NativeRow::TKV_JObjRemoveAll: TKV_JObjRemoveAll(quorl_link_abi::from_word<TKV_JObj*>(words[0])); return 0;
    case NativeRow::TKV_JObjReqAnim:
      TKV_JObjReqAnim(quorl_link_abi::from_word<TKV_JObj*>(words[0]), quorl_link_abi::from_word<float>(words[1]));
      return 0;
    case NativeRow::TKV_ForeachAnim: {
      auto format = static_cast<std::uint32_t>(words[4]);
      TKV_ForeachAnim(quorl_link_abi::from_word<void*>(words[0]), static_cast<std::uint32_t>(words[1]),
                      static_cast<std::uint32_t>(words[2]), quorl_link_abi::from_word<TKV_ForeachFunc>(words[3]),
                      format, foreach_arg(format, word(words, count, 5)));
      return 0;
    }
    default: return not_built(info.name);
  }
}

void log_stub(std::string_view name, std::uint64_t value) {
  static quorl::link::StubLog log;
  if (!log.first_time(name)) return;
  std::string line = stub_line(name, value);
  quorl_os::file::write_stderr(line);
}

}  // namespace

void set_sub_dispatch(SubDispatch which, ByNameDispatch fn) {
  sub_dispatchers[static_cast<int>(which)].store(fn, std::memory_order_relaxed);
}
void set_input_table_reader(InputTableReader reader) { input_tables.store(reader, std::memory_order_relaxed); }
void set_cpu_idle_reader(CpuIdleReader reader) { cpu_idle.store(reader, std::memory_order_relaxed); }

std::string stub_line(std::string_view name, std::uint64_t value) {
  return fmt::format("engine: stub {} -> {:#x}\n", name, value);
}

DispatchAnswer stub_defaults(const char* name, std::uint64_t length) {
  switch (quorl_link::gen::match_stub_answer(name, length)) {
    case 1: return handled(0);
    case 2: return handled(~std::uint64_t{0});
    default: return not_handled;
  }
}

DispatchAnswer generated_dispatch(const char* name, std::uint64_t length, const std::uint64_t* words,
                                  std::uint64_t count) {
  std::string_view n(name, length);
  if (n == "Frontend_NativeSelect") return handled(1);
  if (has_prefix(n, "lbAudioAx_")) {
    if (auto a = ask(SubDispatch::audio, name, length, words, count); a.served()) return a;
  }
  bool vuru = has_prefix(n, "Vuru_");
  if (vuru) {
    if (auto a = ask(SubDispatch::custom_fighter, name, length, words, count); a.served()) return a;
  }
  if (has_prefix(n, "Script_")) {
    if (NativeRow row = quorl_link::gen::match_script_row(name, length); row != NativeRow::none) {
      return handled(run_row(row, words, count));
    }
  }
  if (has_prefix(n, "Qel_")) {
    if (auto a = ask(SubDispatch::mod_host, name, length, words, count); a.served()) return a;
  }
  if (vuru || has_prefix(n, "GxTex_") || has_prefix(n, "Skins_") || n == "UI_TextI4") {
    auto a = ask(SubDispatch::costume_texture, name, length, words, count);
    if ((a.handled & 1) != 0) return handled(a.value);
  }
  if (NativeRow row = quorl_link::gen::match_native_row(name, length); row != NativeRow::none) {
    return handled(run_row(row, words, count));
  }
  if (auto a = ext_dispatch::dispatch_native(name, length, words, count); (a.handled & 1) != 0) return a;
  if (auto a = ask(SubDispatch::native, name, length, words, count); (a.handled & 1) != 0) return handled(a.value);
  DispatchAnswer stub = stub_defaults(name, length);
  if (!stub.served()) return not_handled;
  if (quorl::switches::log_stubs()) log_stub(n, stub.value);
  return stub;
}

std::string format_printf(const char* format, const std::uint64_t* words, std::uint64_t count) {
  std::string out;
  if (format == nullptr) return out;
  std::uint64_t next = 0;
  auto take = [&] { return next < count ? words[next++] : (next++, std::uint64_t{0}); };
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out.push_back(*p);
      continue;
    }
    const char* flags_start = ++p;
    while (*p != '\0' && ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.' || *p == 'l')) ++p;
    if (*p == '\0') break;
    std::string_view flags(flags_start, static_cast<std::size_t>(p - flags_start));
    char conv = *p;
    if (conv == '%' && flags.empty()) {
      out.push_back('%');
      continue;
    }
    std::string_view w = flags;
    while (w.starts_with('-')) w.remove_prefix(1);
    while (w.starts_with('0')) w.remove_prefix(1);
    w = w.substr(0, w.find('.'));
    while (w.ends_with('l')) w.remove_suffix(1);
    if (w.starts_with('+')) w.remove_prefix(1);
    std::size_t width = 0;
    for (char c : w) {
      if (c < '0' || c > '9') {
        width = 0;
        break;
      }
      width = width * 10 + static_cast<std::size_t>(c - '0');
    }
    char pad = flags.starts_with('0') ? '0' : ' ';
    std::uint64_t v = take();
    std::string text;
    switch (conv) {
      case 'd':
      case 'i': text = fmt::format("{}", static_cast<std::int32_t>(v)); break;
      case 'u': text = fmt::format("{}", static_cast<std::uint32_t>(v)); break;
      case 'x': text = fmt::format("{:x}", static_cast<std::uint32_t>(v)); break;
      case 'X': text = fmt::format("{:X}", static_cast<std::uint32_t>(v)); break;
      case 'c': text.push_back(static_cast<char>(v)); break;
      case 's':
        if (v != 0) text = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(v));
        break;
      default: text.push_back(conv); break;
    }
    if (text.size() < width) {
      std::size_t fill = width - text.size();
      if (pad == '0' && text.starts_with('-')) {
        text.insert(1, fill, '0');
      } else {
        text.insert(0, fill, pad);
      }
    }
    out += text;
  }
  return out;
}

}  // namespace quorl_link::seams

namespace quorl_link::seams_gen {

std::uint64_t dispatch(const char* name, std::uint64_t length, const std::uint64_t* words, std::uint64_t count) {
  if (auto a = seams::generated_dispatch(name, length, words, count); a.served()) return a.value;
  switch (quorl_link::gen::match_silent(name, length)) {
    case 1: return 0;
    case 2: return ~std::uint64_t{0};
    default: break;
  }
  if (quorl::link::lenient()) return 0;
  quorl::link::stop(fmt::format("TODO ext: {} is in a TU that is not ported yet", std::string_view(name, length)));
}

std::size_t install_defaults() {
  quorl_link_abi::set_resolver(quorl_link_abi::Resolver::fallback, &dispatch);
  std::size_t filled = 0;
  for (const quorl_link_abi::SeamSite* site : quorl_link_abi::SeamSite::all()) {
    int k = quorl_link::gen::match_seam(site->name(), std::strlen(site->name()));
    if (k == 0) continue;
    if (site->fill(static_cast<quorl_link_abi::SeamDefault>(k - 1))) ++filled;
  }
  return filled;
}

void install_primary() {
  if (quorl_link_abi::resolver(quorl_link_abi::Resolver::primary) == nullptr) {
    quorl_link_abi::set_resolver(quorl_link_abi::Resolver::primary, &dispatch);
  }
}

}  // namespace quorl_link::seams_gen
