#include "quorl_engine/src/console/services.hpp"

// The console services' parts that need no booted host; the rest runs over
// the runtime as quorl_link wires it (quorl_link/tests/install_runtime_test).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

namespace console = quorl_engine::console;

TEST(CutsceneHelpers, DemoMotionFiles) {
  struct Case {
    std::int32_t kind, arg;
    const char* name;
  } cases[] = {
      {0, 10, "ftDemoVi1101MotionFileTovrel"},
      {0, 3, "ftDemoVi0102MotionFileTovrel"},
      {17, 9, "ftDemoVi0102MotionFileBrontle"},
      {17, 10, "ftDemoVi1101MotionFileBrontle"},
      {17, 11, nullptr},
      {31, 15, "ftDemoVi1201V2MotionFileZoldrusk"},
      {31, 10, nullptr},
      {5, 10, nullptr},
  };
  for (const Case& c : cases) {
    const char* got = console::demo_motion_file_name(c.kind, c.arg);
    EXPECT_EQ(got ? std::string(got) : "", c.name ? std::string(c.name) : "") << c.kind << " " << c.arg;
  }
  EXPECT_EQ(console::demo_motion_file_kind0(10), 0u) << "no registry yet";
  console::set_named_value_reader([](std::string_view name) -> std::optional<std::uintptr_t> {
    if (name == "ftDemoVi1101MotionFileTovrel") return 0x8123;
    if (name == "ftDemoVi1201V2MotionFileZoldrusk") return 0x8456;
    return std::nullopt;
  });
  EXPECT_EQ(console::demo_motion_file_kind0(10), 0x8123u);
  EXPECT_EQ(console::demo_motion_file_kind0(1), 0u) << "nothing registered under the name";
  EXPECT_EQ(console::demo_motion_file_kind17(12), 0u);
  EXPECT_EQ(console::demo_motion_file_kind31(15), 0x8456u);
  console::set_named_value_reader(nullptr);
  int x = 0;
  EXPECT_EQ(console::identity(&x), &x);
}

}  // namespace
