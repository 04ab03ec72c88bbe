#pragma once
// Tables of environment switches and the two ways a getter may read its
// variable: once per process, or on every call.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <span>

#include "tests/support/child.hpp"

namespace quorl::test {

// Sets the variable, or unsets it for a null value.
inline void set_env(const char* name, const char* value) {
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

struct SwitchCase {
  const char* name;
  const char* value;  // null: unset
  bool (*get)();
  bool on;
};

// Each case in a fresh child that has not read the variable yet: the getter
// answers `on`, and still does after the variable flips.
inline void expect_read_once(std::span<const SwitchCase> cases) {
  for (const SwitchCase& c : cases) {
    EXPECT_CHILD_PASSES([&] {
      set_env(c.name, c.value);
      EXPECT_EQ(c.get(), c.on) << c.name << "=" << (c.value ? c.value : "(unset)");
      set_env(c.name, c.on ? nullptr : "1");
      EXPECT_EQ(c.get(), c.on) << c.name << " is read once";
    });
  }
}

// The getter follows its variable: it answers `on`, and an on switch is off
// once the variable is gone.
inline void expect_read_every_call(std::span<const SwitchCase> cases) {
  for (const SwitchCase& c : cases) {
    set_env(c.name, c.value);
    EXPECT_EQ(c.get(), c.on) << c.name << "=" << (c.value ? c.value : "(unset)");
    ::unsetenv(c.name);
    if (c.on) {
      EXPECT_FALSE(c.get()) << c.name << " is read on every call";
    }
  }
}

}  // namespace quorl::test
