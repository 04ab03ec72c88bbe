#include "quorl_engine/src/snapshot/memwatch.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

#include <vector>

#include "quorl_engine/src/snapshot/cow.hpp"
#include "quorl_os/src/signals.hpp"
#include "quorl_os/src/vm.hpp"

namespace {

namespace mw = quorl_engine::snapshot::memwatch;
namespace ww = quorl_os::write_watch;
using quorl_engine::snapshot::page_bytes;

class MemWatch : public testing::TestWithParam<ww::Backend> {
 protected:
  void SetUp() override {
    quorl_os::signals::ensure_alt_stack();
    if (GetParam() == ww::Backend::userfaultfd &&
        (ww::under_valgrind(getenv("LD_PRELOAD")) || !ww::userfaultfd_available()))
      GTEST_SKIP() << "userfaultfd write-protection is not available here";
    mw::use_backend(GetParam());
  }
  void TearDown() override { mw::use_backend(ww::Backend::automatic); }

  // Page indexes of [p, p + bytes) written since the last query.
  static std::vector<std::size_t> written(unsigned char* p, std::size_t bytes) {
    std::vector<std::uintptr_t> pages;
    EXPECT_TRUE(mw::get_and_reset(reinterpret_cast<std::uintptr_t>(p), bytes, pages));
    std::vector<std::size_t> out;
    for (auto a : pages) out.push_back((a - reinterpret_cast<std::uintptr_t>(p)) / page_bytes);
    return out;
  }
};

TEST_P(MemWatch, WritesAroundACopyOnWriteStoreAreAllReported) {
  constexpr std::size_t pages = 8;
  auto* p = static_cast<unsigned char*>(quorl_os::vm::map(pages * page_bytes));
  auto at = reinterpret_cast<std::uintptr_t>(p);
  ASSERT_TRUE(mw::watch_range(at, pages * page_bytes));
  EXPECT_FALSE(mw::watch_range(at + page_bytes, page_bytes));  // overlaps
  p[page_bytes] = 1;
  EXPECT_EQ(written(p, pages * page_bytes), (std::vector<std::size_t>{1}));
  ASSERT_TRUE(quorl_engine::snapshot::cow::begin(at, pages * page_bytes));
  p[2 * page_bytes] = 1;
  quorl_engine::snapshot::cow::end();
  p[5 * page_bytes] = 1;  // after the store's end: the watch still sees it
  auto after = written(p, pages * page_bytes);
  EXPECT_TRUE(std::find(after.begin(), after.end(), 2) != after.end());
  EXPECT_TRUE(std::find(after.begin(), after.end(), 5) != after.end());
  p[6 * page_bytes] = 1;
  EXPECT_EQ(written(p, pages * page_bytes), (std::vector<std::size_t>{6}));
  std::vector<std::uintptr_t> none;
  EXPECT_FALSE(mw::get_and_reset(at, (pages + 1) * page_bytes, none));  // not all watched
  mw::unwatch_range(at);
  quorl_os::vm::release(p, pages * page_bytes);
}

TEST_P(MemWatch, AReservationIsWatchedWhereArmed) {
  constexpr std::size_t pages = 64;
  auto* p = static_cast<unsigned char*>(quorl_os::vm::reserve(pages * page_bytes));
  auto at = reinterpret_cast<std::uintptr_t>(p);
  ASSERT_TRUE(mw::watch_reservation(at, pages * page_bytes));
  ASSERT_TRUE(quorl_os::vm::commit(p, 16 * page_bytes));
  ASSERT_TRUE(mw::arm(at, 16 * page_bytes));
  p[3 * page_bytes] = 1;
  // Queries stay within armed pages, as the arena's do within its top.
  EXPECT_EQ(written(p, 16 * page_bytes), (std::vector<std::size_t>{3}));
  ASSERT_TRUE(quorl_os::vm::commit(p + 16 * page_bytes, 16 * page_bytes));
  ASSERT_TRUE(mw::arm(at + 16 * page_bytes, 16 * page_bytes));
  p[20 * page_bytes] = 1;
  p[3 * page_bytes] = 2;
  EXPECT_EQ(written(p, 32 * page_bytes), (std::vector<std::size_t>{3, 20}));
  mw::unwatch_range(at);
  quorl_os::vm::release(p, pages * page_bytes);
}

INSTANTIATE_TEST_SUITE_P(Backends, MemWatch, testing::Values(ww::Backend::userfaultfd, ww::Backend::protect),
                         [](const auto& info) {
                           return std::string(info.param == ww::Backend::userfaultfd ? "userfaultfd" : "protect");
                         });

}  // namespace
