#pragma once
// Temporary folders and whole-file reads and writes for tests.
#include <filesystem>
#include <string>
#include <string_view>

namespace quorl::test {

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
struct TempDir {
  explicit TempDir(std::string_view name = "quorl-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path path;
};

// The whole file as bytes; a file that cannot be read reads as empty, so the
// checks on its contents fail with a readable difference.
std::string read_file(const std::filesystem::path& path);

// Creates or truncates `path` and writes `bytes`; throws when that fails, so a
// test never goes on with half its input.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quorl::test
