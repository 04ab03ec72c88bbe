#include "quorl_core/src/fileio.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using quorl::test::TempDir;

TEST(FileIo, ReplacingWritesThroughTheTemporaryName) {
  TempDir d("quorl-fileio");
  std::string p = (d.path / "out.json").string();
  ASSERT_TRUE(quorl::fileio::write_replacing(p, "first", ".tmp"));
  ASSERT_TRUE(quorl::fileio::write_replacing(p, "second", ".tmp"));
  auto r = quorl::fileio::read_file(p);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "second");
  EXPECT_FALSE(fs::exists(p + ".tmp"));
}

TEST(FileIo, ErrorsCarryTheSystemText) {
  TempDir d("quorl-fileio");
  auto r = quorl::fileio::read_file((d.path / "missing").string());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory");
  auto w = quorl::fileio::write_replacing((d.path / "no" / "dir").string(), "x");
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error(), "No such file or directory");
}

TEST(FileIo, PathHelpers) {
  using quorl::fileio::with_extension;
  using quorl::fileio::with_file_name;
  EXPECT_EQ(with_extension("crash/copy.txt", "dmp"), "crash/copy.dmp");
  EXPECT_EQ(with_extension("crash/copy", "dmp"), "crash/copy.dmp");
  EXPECT_EQ(with_extension("a.b/copy", "dmp"), "a.b/copy.dmp");
  EXPECT_EQ(with_extension(".hidden", "dmp"), ".hidden.dmp");
  EXPECT_EQ(with_file_name("/opt/quorl/quorl", "version.txt"), "/opt/quorl/version.txt");
  EXPECT_EQ(with_file_name("quorl", "version.txt"), "version.txt");
}

}  // namespace
