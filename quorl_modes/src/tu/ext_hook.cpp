#include "quorl_modes/src/tu/ext_hook.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <exception>

#include "quorl_core/src/link/stub_log.hpp"
#include "quorl_core/src/switches.hpp"

namespace ext_hook {
namespace {

// Written when a game starts with sound, read by every audio call.
constinit std::atomic<ByNameDispatch> audio_hook_cell{nullptr};
constinit std::atomic<bool> audio_stub_cell{false};

}  // namespace

ByNameDispatch audio_hook() { return audio_hook_cell.load(std::memory_order_relaxed); }
void set_audio_hook(ByNameDispatch fn) { audio_hook_cell.store(fn, std::memory_order_relaxed); }
bool audio_stub_switch() { return audio_stub_cell.load(std::memory_order_relaxed); }
void set_audio_stub_switch(bool on) { audio_stub_cell.store(on, std::memory_order_relaxed); }

quorl_link_abi::DispatchAnswer audio_dispatch(const char* name, std::uint64_t length, const std::uint64_t* words,
                                              std::uint64_t count) {
  if (ByNameDispatch hook = audio_hook()) return hook(name, length, words, count);
  return quorl_link_abi::not_handled;
}

std::string stub_note_line(std::string_view name) { return fmt::format("engine: stub {} -> 0x0 (audio)\n", name); }

void log_stub(std::string_view name) {
  if (!quorl::switches::log_stubs()) return;
  static quorl::link::StubLog notes;
  if (!notes.first_time(name)) return;
  std::string line = stub_note_line(name);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::uint64_t call(const char* name, std::uint64_t length, const std::uint64_t* words, std::uint64_t count) {
  return quorl_link_abi::call_by_name(quorl_link_abi::CallSite::one_slot, std::string_view(name, length), words, count);
}

std::string unported_ext_text(std::string_view name) {
  return fmt::format("TODO ext: {} is in a TU that is not ported yet", name);
}

void forward_assert(const quorl::link::Slot<AssertFn>* own, const char* file, std::uint32_t line,
                    const char* condition) {
  if (own != nullptr) {
    if (auto f = own->fn) {
      f(file, line, condition);
      std::terminate();
    }
  }
  quorl_link_abi::call_by_name_as<void>(quorl_link_abi::CallSite::one_slot, "__assert", file, line, condition);
  quorl::link::stop("__assert returned");
}

void forward_assert_primary(const char* file, std::uint32_t line, const char* condition) {
  quorl_link_abi::call_by_name_as<void>(quorl_link_abi::CallSite::two_slot, "__assert", file, line, condition);
  quorl::link::stop("__assert");
}

}  // namespace ext_hook
