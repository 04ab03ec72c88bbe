#pragma once
// One run of the booted game in two child processes, the second with the
// host block's first address taken so its memory sits elsewhere: the rows
// each writes (its host block, then one row per frame) must agree but for
// the block.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/run_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorl_link_test {

struct Rows {
  std::uintptr_t block = 0;
  std::vector<std::string> rows;
};

// The child's side: nothing (the caller skips) unless `out_var` names a
// file; then, with `shift_var` set, takes the host block's first address
// first, runs and writes the rows.
inline bool write_child_rows(const char* out_var, const char* shift_var, const std::function<Rows()>& run) {
  const char* out = getenv(out_var);
  if (out == nullptr) return false;
  if (getenv(shift_var) != nullptr) {
    void* p = mmap(reinterpret_cast<void*>(0x81000000), 1u << 24, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    EXPECT_NE(p, MAP_FAILED);
    if (p == MAP_FAILED) return true;
  }
  Rows r = run();
  std::ofstream file(out);
  file << std::hex << r.block << '\n';
  for (const std::string& row : r.rows) file << row << '\n';
  return true;
}

// The parent's side: runs the child test twice, the second shifted.
inline void expect_two_processes_agree(const char* out_var, const char* shift_var, const char* child_test) {
  quorl::test::TempDir dir;
  std::vector<std::string> files;
  for (bool shift : {false, true}) {
    std::string out = (dir.path / (std::string("rows") + std::to_string(files.size()))).string();
    quorl::test::Env env = {std::string(out_var) + "=" + out, "PATH=/usr/bin:/bin"};
    if (shift) env.push_back(std::string(shift_var) + "=1");
    auto o = quorl::test::run("/proc/self/exe", {std::string("--gtest_filter=") + child_test}, env, dir.path);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.err;
    files.push_back(quorl::test::read_file(out));
  }
  auto first_line = [](const std::string& s) { return s.substr(0, s.find('\n')); };
  EXPECT_NE(first_line(files[0]), first_line(files[1])) << "the host blocks should sit at different addresses";
  EXPECT_EQ(files[0].substr(files[0].find('\n')), files[1].substr(files[1].find('\n')));
}

}  // namespace quorl_link_test
