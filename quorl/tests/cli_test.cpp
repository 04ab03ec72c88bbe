#include "quorl/src/cli.hpp"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

TEST(Cli, FlagValue) {
  struct Case {
    Args args;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {{"hashlog", "--out", "a.csv"}, "a.csv"},
      {{"--out", "first", "--out", "second"}, "first"},
      {{"--out", "--words"}, "--words"},  // the next argument, whatever it is
      {{"x", "--out"}, std::nullopt},     // last: absent
      {{"--out=a.csv"}, std::nullopt},    // exact text only
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(quorl::cli::flag_value(c.args, "--out"), c.value);
}

TEST(Cli, ParseFrames) {
  struct Case {
    std::string_view text;
    std::optional<std::uint32_t> value;
  };
  const Case cases[] = {
      {"0", 0u},
      {"+5", 5u},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"-1", std::nullopt},
      {"x", std::nullopt},
      {"", std::nullopt},
      {" 5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(quorl::cli::parse_frames(c.text), c.value) << c.text;
}

}  // namespace
