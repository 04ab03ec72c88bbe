#include "quorl_platform/src/adapter/mirror.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "tests/support/capture_stderr.hpp"

namespace quorl_platform::adapter {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A launcher-side view in an anonymous shared file.
struct LauncherView {
  int fd = -1;
  std::uint8_t* view = nullptr;
  explicit LauncherView(const char* magic = "VDPM", std::uint32_t version = 1) {
    fd = ::memfd_create("mirror", 0);
    EXPECT_EQ(::ftruncate(fd, kMirrorBytes), 0);
    view = static_cast<std::uint8_t*>(::mmap(nullptr, kMirrorBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    std::memcpy(view, magic, 4);
    std::memcpy(view + 4, &version, 4);
  }
  ~LauncherView() {
    ::munmap(view, kMirrorBytes);
    ::close(fd);
  }
  void publish(std::uint32_t frame, std::uint8_t a_channel0, bool live = true) {
    std::uint32_t seq;
    std::memcpy(&seq, view + 8, 4);
    ++seq;
    std::memcpy(view + 8, &seq, 4);
    std::memcpy(view + 12, &frame, 4);
    view[28] = live ? 1 : 0;
    view[29] = kReportKind;
    view[30] = 0x10;
    view[31] = a_channel0;
    ++seq;
    std::memcpy(view + 8, &seq, 4);
  }
  std::uint32_t rumble_count() {
    std::uint32_t v;
    std::memcpy(&v, view + 68, 4);
    return v;
  }
};

TEST(PadMirror, OpensOnlyAKnownLayoutAndLogsOncePerDescriptor) {
  unsetenv("QUORL_PLATFORM_QUIET");
  set_pad_mirror_fd(0);
  EXPECT_EQ(quorl::test::capture_stderr([] { EXPECT_EQ(open_pad_mirror(), nullptr); }), "");

  LauncherView odd("XXXX");
  set_pad_mirror_fd(odd.fd);
  std::string log = quorl::test::capture_stderr([] {
    EXPECT_EQ(open_pad_mirror(), nullptr);
    EXPECT_EQ(open_pad_mirror(), nullptr);
  });
  EXPECT_EQ(log, "jx: tc adapter: the Vandrix app's pad mirror has an unknown layout; not used\n");

  LauncherView good;
  set_pad_mirror_fd(good.fd);
  std::shared_ptr<Transport> t;
  log = quorl::test::capture_stderr([&] {
    t = open_pad_mirror();
    open_pad_mirror();
  });
  EXPECT_EQ(log, "jx: tc adapter: reading the Vandrix app's adapter (pad mirror)\n");
  ASSERT_NE(t, nullptr);
  setenv("QUORL_PLATFORM_QUIET", "1", 1);
  EXPECT_NE(default_opener()(), nullptr);
  set_pad_mirror_fd(0);
  EXPECT_EQ(default_opener()(), nullptr);
  unsetenv("QUORL_PLATFORM_QUIET");
}

TEST(PadMirror, ReportsOnceEachFrameThenOneIdleReport) {
  LauncherView v;
  set_pad_mirror_fd(v.fd);
  setenv("QUORL_PLATFORM_QUIET", "1", 1);
  std::shared_ptr<Transport> t = open_pad_mirror();
  unsetenv("QUORL_PLATFORM_QUIET");
  ASSERT_NE(t, nullptr);
  Clock::time_point now = Clock::now();
  EXPECT_FALSE(mirror_snapshot(*t, now)) << "nothing written yet: no idle report either";
  v.publish(1, 0x01);
  std::optional<AdapterReport> r = mirror_snapshot(*t, now);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[2], 0x01);
  EXPECT_FALSE(mirror_snapshot(*t, now + 10ms)) << "the same frame is not delivered twice";
  r = mirror_snapshot(*t, now + 500ms);
  ASSERT_TRUE(r) << "500 ms without a change: the idle report";
  EXPECT_EQ((*r)[0], kReportKind);
  EXPECT_EQ((*r)[1], 0);
  EXPECT_FALSE(mirror_snapshot(*t, now + 600ms));
  v.publish(2, 0x02);
  r = mirror_snapshot(*t, now + 700ms);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[2], 0x02);
  v.publish(3, 0x02, false);  // not live
  EXPECT_TRUE(mirror_snapshot(*t, now + 710ms));
  EXPECT_FALSE(mirror_snapshot(*t, now + 720ms));
  set_pad_mirror_fd(0);
}

TEST(PadMirror, ReadFailsWhenTheDescriptorIsReplacedAndRumbleIsWritten) {
  LauncherView v;
  set_pad_mirror_fd(v.fd);
  setenv("QUORL_PLATFORM_QUIET", "1", 1);
  std::shared_ptr<Transport> t = open_pad_mirror();
  unsetenv("QUORL_PLATFORM_QUIET");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->read().kind, ReadOutcome::Nothing);
  v.publish(5, 0);
  EXPECT_EQ(t->read().kind, ReadOutcome::Report);
  const std::uint8_t rumble[5] = {kRumbleCommand, 1, 0, 1, 0};
  t->write(rumble, 5);
  EXPECT_EQ(v.rumble_count(), 1u);
  EXPECT_EQ(v.view[72], 1);
  EXPECT_EQ(v.view[74], 1);
  set_pad_mirror_fd(v.fd + 100);
  EXPECT_EQ(t->read().kind, ReadOutcome::Failed);
  set_pad_mirror_fd(0);
}

}  // namespace
}  // namespace quorl_platform::adapter
