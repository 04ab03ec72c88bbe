#include "quorl/src/version.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.hpp"

namespace {

using quorl::version::first_line;

TEST(Version, FirstLine) {
  struct Case {
    std::string text;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {"1.2\r\n", "1.2"}, {"2.3.1\r\nmore\nlines\n", "2.3.1"},
      {"1.2", "1.2"},     {"1.2\r", "1.2\r"},  // no line feed: kept whole
      {"\nlater", ""},    {"\r\n", ""},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(first_line(c.text), c.line) << c.text;
}

TEST(Version, FileBesideTheExecutable) {
  quorl::test::TempDir dir("quorl-version");
  std::string exe = (dir.path / "quorl").string();
  EXPECT_EQ(quorl::version::version_file_text(exe), std::nullopt);
  quorl::test::write_file(dir.path / "version.txt", "9.9\nx");
  EXPECT_EQ(quorl::version::version_file_text(exe), "9.9\nx");
  quorl::test::write_file(dir.path / "version.txt", "bad \xff utf-8");
  EXPECT_EQ(quorl::version::version_file_text(exe), std::nullopt);
  EXPECT_EQ(quorl::version::development_build_text(), "development build");
}

}  // namespace
