#pragma once
// A panic's message as text, with the panic hooks quiet. Header-only: the
// test binaries that use it link the panic code themselves.
#include <functional>
#include <string>
#include <utility>

#include "quorl_core/src/panic.hpp"

namespace quorl::test {

// The message of the panic `f` raises ("" when it returns).
inline std::string panic_text(const std::function<void()>& f) {
  quorl::PanicHook previous = quorl::take_panic_hook();
  quorl::set_panic_hook([](const quorl::PanicInfo&) {});
  std::string text;
  try {
    f();
  } catch (const quorl::Panic& p) {
    text = p.message();
  }
  quorl::set_panic_hook(std::move(previous));
  return text;
}

}  // namespace quorl::test
