#include "quorl/src/prof/sampler.hpp"

#include <gtest/gtest.h>

#include "quorl/tests/no_alloc_check.hpp"
#include "quorl_os/src/thread.hpp"
#include "quorl_os/src/time.hpp"
#include "tests/support/child.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

TEST(Sampler, CleanSymbolName) {
  struct Case {
    std::string_view raw, want;
  } cases[] = {
      {"_ZN5alpha4beta17h0123456789abcdefE", "alpha::beta"},
      {"_ZN20$LT$impl$u20$Foo$GT$3runE", "<impl Foo>::run"},
      {"_ZN8a$C$b..c1xE", "a,b::c::x"},
      {"main", "main"},
      {"_Z", "_Z"},
      {"_ZN5alpha99toolongE", "alpha"},
      {"quorl::prof::frame_gate(bool)", "quorl::prof::frame_gate(bool)"},
  };
  for (const auto& c : cases) EXPECT_EQ(quorl::prof::clean_symbol_name(c.raw), c.want) << c.raw;
}

TEST(Sampler, ReportTables) {
  std::map<std::uint64_t, std::string> names = {{1, "leaf"}, {2, "mid"}, {3, "top"}, {4, "other"}};
  std::vector<quorl::prof::Sample> samples = {{1, 2, 3}, {1, 2, 3}, {1, 3}, {4, 3}};
  auto r = quorl::prof::build_report(samples, names, {std::nullopt, std::string("lea")});
  EXPECT_EQ(r.total, 4u);
  EXPECT_EQ(r.text,
            "samples 4\n\n== self time ==\n 75.00%       3 leaf\n 25.00%       1 other\n"
            "\n== inclusive ==\n100.00%       4 top\n 75.00%       3 leaf\n 50.00%       2 mid\n 25.00%       1 other\n"
            "\n== stacks ending in lea ==\n     2  leaf <- mid <- top\n     1  leaf <- top\n");
  auto rooted = quorl::prof::build_report(samples, names, {std::string("mid"), std::nullopt});
  EXPECT_EQ(rooted.total, 2u);
}

__attribute__((noinline)) std::uint64_t busy_spin_for_sampler(std::uint64_t ns) {
  std::uint64_t end = quorl_os::time::now_ns() + ns;
  volatile std::uint64_t x = 0;
  while (quorl_os::time::now_ns() < end) {
    for (int i = 0; i < 1000; ++i) x = x + static_cast<std::uint64_t>(i);
  }
  return x;
}

// The sampler sees the function the main thread is busy in; the sampling
// itself never allocates.
TEST(Sampler, FindsTheBusyFunction) {
  quorl::test::TempDir dir;
  auto path = (dir.path / "prof.txt").string();
  EXPECT_CHILD_PASSES([&] {
    quorl::test::install_no_alloc_check();
    quorl_os::thread::register_main();
    auto s = quorl::prof::start_sampler(path);
    busy_spin_for_sampler(300'000'000);
    quorl::prof::sampler_finish(std::move(s));
  });
  std::string report = quorl::test::read_file(path);
  auto self_at = report.find("== self time ==\n");
  ASSERT_NE(self_at, std::string::npos) << report;
  auto first_row_end = report.find('\n', self_at + 16);
  EXPECT_NE(report.substr(self_at, first_row_end - self_at).find("busy_spin_for_sampler"), std::string::npos) << report;
}

TEST(Sampler, ClosedGateTakesNoSamples) {
  quorl::test::TempDir dir;
  auto path = (dir.path / "prof.txt").string();
  EXPECT_CHILD_PASSES([&] {
    quorl::prof::set_gate_enabled(true);
    auto s = quorl::prof::start_sampler(path);
    busy_spin_for_sampler(50'000'000);
    quorl::prof::sampler_finish(std::move(s));
  });
  EXPECT_TRUE(quorl::test::read_file(path).starts_with("samples 0\n")) << quorl::test::read_file(path);
}

}  // namespace
