// The status text lines and the fighter attribute names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorl_modes/src/tu/ext_hook_bodies.hpp"
#include "quorl_modes/src/tu/vuru_game.hpp"
#include "quorl_runtime/src/imports.hpp"

namespace {

namespace status = ext_hook::status;

const std::string yellow = "\\cffff00";

std::vector<std::string> lines(status::TextLine* first) {
  std::vector<std::string> out;
  for (status::TextLine* l = first; l != nullptr; l = l->next) {
    EXPECT_EQ(l->flags, 0u);
    out.push_back(l->text);
  }
  return out;
}

struct StatusCase {
  std::uint32_t a, b, ticks, bus_clock;
  std::vector<std::string> want;
};

TEST(StatusText, ThreeYellowLines) {
  static std::uint32_t clock = 0;
  quorl_runtime::os::bus_clock.fn = [] { return clock; };
  const StatusCase cases[] = {
      {5, 123, 0, 162000000, {yellow + " 5", yellow + "123", yellow + "  0"}},
      {0, 7, 40500 * 12, 162000000, {yellow + " 0", yellow + " 7", yellow + " 12"}},
      {1, 2, 1, 3999, {yellow + " 1", yellow + " 2", yellow + "4294967295"}},
      {1, 2, 0, 3999, {yellow + " 1", yellow + " 2", yellow + "  0"}},
  };
  for (const StatusCase& c : cases) {
    status::status_counters = {c.a, c.b, c.ticks};
    clock = c.bus_clock;
    EXPECT_EQ(lines(status::gm_StatusTextLines()), c.want);
  }
  // The getters' slots answer instead of the record.
  status::status_a_override.fn = [] { return std::uint32_t{42}; };
  EXPECT_EQ(lines(status::gm_StatusTextLines())[0], yellow + "42");
  status::status_a_override.fn = nullptr;
  quorl_runtime::os::bus_clock.fn = nullptr;
}

TEST(AttributeNames, IndexByExactName) {
  struct Case {
    const char* name;
    std::uint32_t index;
  };
  for (Case c : {Case{"walk_accel_mul", 0}, Case{"walk_max_vel", 2}, Case{"gravity", 23}, Case{"max_jumps", 22},
                 Case{"x17C", 75}, Case{"gravit", 0xFFFFFFFFu}, Case{"gravityy", 0xFFFFFFFFu},
                 Case{"Gravity", 0xFFFFFFFFu}, Case{"", 0xFFFFFFFFu}}) {
    EXPECT_EQ(vuru_game::attribute_index(c.name), c.index) << c.name;
  }
  EXPECT_EQ(vuru_game::attribute_names[23].offset, 92u);
  EXPECT_EQ(vuru_game::attribute_names[22].kind, 1u);
  EXPECT_EQ(vuru_game::attribute_names[75].offset, 380u);
  vuru_game::attribute_index_override.fn = [](const char*) { return std::uint32_t{9}; };
  EXPECT_EQ(vuru_game::attribute_index("gravity"), 9u);
  vuru_game::attribute_index_override.fn = nullptr;
}

}  // namespace
