#include "quorl/src/version.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using quorl::version::first_line;

TEST(Version, FirstLine) {
  struct Case {
    std::string text;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {"1.2\r\n", "1.2"},
      {"2.3.1\r\nmore\nlines\n", "2.3.1"},
      {"1.2", "1.2"},
      {"1.2\r", "1.2\r"},  // no line feed: kept whole
      {"\nlater", ""},
      {"\r\n", ""},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(first_line(c.text), c.line) << c.text;
}

TEST(Version, FileBesideTheExecutable) {
  std::string tmpl = (fs::temp_directory_path() / "quorl-version-XXXXXX").string();
  fs::path dir = ::mkdtemp(tmpl.data());
  std::string exe = (dir / "quorl").string();
  EXPECT_EQ(quorl::version::version_file_text(exe), std::nullopt);
  std::ofstream(dir / "version.txt", std::ios::binary) << "9.9\nx";
  EXPECT_EQ(quorl::version::version_file_text(exe), "9.9\nx");
  std::ofstream(dir / "version.txt", std::ios::binary) << "bad \xff utf-8";
  EXPECT_EQ(quorl::version::version_file_text(exe), std::nullopt);
  fs::remove_all(dir);
  EXPECT_EQ(quorl::version::development_build_text(), "development build");
}

}  // namespace
