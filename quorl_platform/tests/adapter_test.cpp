#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "quorl_platform/src/adapter/handle.hpp"
#include "quorl_platform/src/pad_read.hpp"
#include "tests/support/capture_stderr.hpp"

namespace quorl_platform::adapter {
namespace {

using namespace std::chrono_literals;

// A device whose reports, failure and writes the test controls.
struct FakeTransport : Transport {
  std::mutex lock;
  std::optional<AdapterReport> report;  // handed out on every read
  bool failed = false;
  std::vector<std::vector<std::uint8_t>> writes;
  ReadOutcome read() override {
    {
      std::lock_guard g(lock);
      if (failed) return {ReadOutcome::Failed, {}};
      if (report) return {ReadOutcome::Report, *report};
    }
    std::this_thread::sleep_for(1ms);
    return {ReadOutcome::Nothing, {}};
  }
  bool write(const std::uint8_t* bytes, std::size_t size) override {
    std::lock_guard g(lock);
    writes.emplace_back(bytes, bytes + size);
    return true;
  }
  void cancel() override {}
  void set_report(const AdapterReport& r) {
    std::lock_guard g(lock);
    report = r;
  }
  void fail() {
    std::lock_guard g(lock);
    failed = true;
  }
  std::vector<std::vector<std::uint8_t>> written() {
    std::lock_guard g(lock);
    return writes;
  }
};

// The socket: a device is found while one is plugged in.
struct Socket {
  std::mutex lock;
  std::shared_ptr<FakeTransport> plugged;
  int opens = 0;
  AdapterOpener opener() {
    return [this]() -> std::shared_ptr<Transport> {
      std::lock_guard g(lock);
      if (plugged) ++opens;
      return plugged;
    };
  }
  std::shared_ptr<FakeTransport> plug() {
    std::lock_guard g(lock);
    plugged = std::make_shared<FakeTransport>();
    return plugged;
  }
  void unplug() {
    std::lock_guard g(lock);
    plugged.reset();
  }
};

AdapterReport report_with(int channel, std::uint8_t buttons1, std::uint8_t stick_x = 128) {
  AdapterReport r{};
  r[0] = kReportKind;
  for (int n = 0; n < 4; ++n) r[1 + 9 * n] = 0x04;
  std::uint8_t* ch = r.data() + 1 + 9 * channel;
  ch[0] = 0x14;
  ch[1] = buttons1;
  ch[3] = stick_x;
  ch[4] = ch[5] = ch[6] = 128;
  return r;
}

template <typename F>
bool eventually(F&& f, std::chrono::milliseconds limit = 3000ms) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (f()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return f();
}

void clear_env() {
  unsetenv("QUORL_UNATTENDED");
  unsetenv("QUORL_PAD_IGNORE_ADAPTER");
  unsetenv("QUORL_PLATFORM_QUIET");
}

struct Polled {
  PADStatus s[4];
  bool any;
};

Polled poll(AdapterHandle& h) {
  Polled p{};
  for (PADStatus& s : p.s) s.err = PAD_ERR_NO_CONTROLLER;
  p.any = h.poll(const_cast<Calibration&>(h.calibration()), p.s);
  return p;
}

TEST(AdapterIgnored, OnlyAFirstCharacterOneCounts) {
  const struct {
    const char* ignore;
    const char* unattended;
    bool want;
  } cases[] = {{nullptr, nullptr, false}, {nullptr, "1", true}, {nullptr, "0", false}, {nullptr, "true", false},
               {nullptr, "10", true},     {"1", nullptr, true}, {"0", "1", true},      {"yes", nullptr, false}};
  for (const auto& c : cases) {
    clear_env();
    if (c.ignore) setenv("QUORL_PAD_IGNORE_ADAPTER", c.ignore, 1);
    if (c.unattended) setenv("QUORL_UNATTENDED", c.unattended, 1);
    EXPECT_EQ(adapter_ignored(), c.want);
  }
  clear_env();
  Socket socket;
  socket.plug();
  setenv("QUORL_UNATTENDED", "1", 1);
  EXPECT_EQ(open_handle(socket.opener()), nullptr);
  EXPECT_EQ(socket.opens, 0);
  clear_env();
}

TEST(AdapterHandle, FoundLaterBySilentScanner) {
  clear_env();
  Socket socket;
  std::shared_ptr<AdapterHandle> handle;
  std::string log = quorl::test::capture_stderr([&] {
    handle = open_handle(socket.opener());
    std::this_thread::sleep_for(1200ms);  // at least one silent retry
  });
  EXPECT_EQ(log, "jx: tc adapter: no KTA-417 adapter found; using the gamepad path instead.\n");
  ASSERT_NE(handle, nullptr);
  EXPECT_FALSE(handle->is_open());
  std::shared_ptr<FakeTransport> device = socket.plug();
  log = quorl::test::capture_stderr([&] { EXPECT_TRUE(eventually([&] { return handle->is_open(); })); });
  EXPECT_EQ(log, "");
}

TEST(AdapterHandle, ReportsConvertAndRecalibrateOnRequest) {
  clear_env();
  setenv("QUORL_PLATFORM_QUIET", "1", 1);
  Socket socket;
  std::shared_ptr<FakeTransport> device = socket.plug();
  AdapterHandle handle(socket.opener());
  // A request made with no device open is taken by the first converting poll.
  handle.request_recalibrate();
  EXPECT_FALSE(poll(handle).any);
  ASSERT_TRUE(handle.open());
  EXPECT_FALSE(poll(handle).any) << "no report yet";
  device->set_report(report_with(1, 0x01));  // A held while plugged in
  ASSERT_TRUE(eventually([&] { return poll(handle).any; }));
  Polled p = poll(handle);
  EXPECT_EQ(p.s[1].err, 0);
  EXPECT_EQ(p.s[1].button, 0) << "held at rest";
  EXPECT_EQ(p.s[0].err, PAD_ERR_NO_CONTROLLER);
  // The same report again converts the same way.
  EXPECT_EQ(poll(handle).s[1].err, 0);
  // Recalibrated with A up: A reads.
  device->set_report(report_with(1, 0x00, 150));
  ASSERT_TRUE(eventually([&] { return poll(handle).s[1].stickX == 22; }));
  EXPECT_EQ(handle.calibration()[1].held1, 0x01);
  handle.request_recalibrate();
  EXPECT_EQ(poll(handle).s[1].stickX, 0) << "origins taken again";
  EXPECT_EQ(handle.calibration()[1].held1, 0x00);
  device->set_report(report_with(1, 0x01, 150));
  EXPECT_TRUE(eventually([&] { return poll(handle).s[1].button == PAD_BUTTON_A; }));
  unsetenv("QUORL_PLATFORM_QUIET");
}

TEST(AdapterHandle, UnplugIsReportedOnceThenRetriedSilently) {
  clear_env();
  Socket socket;
  std::shared_ptr<FakeTransport> device = socket.plug();
  auto handle = open_handle(socket.opener());
  ASSERT_TRUE(handle->is_open());
  device->set_report(report_with(0, 0));
  ASSERT_TRUE(eventually([&] { return poll(*handle).any; }));
  socket.unplug();
  std::string log = quorl::test::capture_stderr([&] {
    device->fail();
    EXPECT_TRUE(eventually([&] {
      poll(*handle);
      return !handle->is_open();
    }));
    for (int i = 0; i < 5; ++i) poll(*handle);
    std::this_thread::sleep_for(1100ms);
  });
  EXPECT_EQ(log, "jx: tc adapter: device went away; reverting to the gamepad path\n");
  socket.plug();
  EXPECT_TRUE(eventually([&] { return handle->is_open(); }));
}

TEST(AdapterHandle, FocusReleaseAndReclaimThroughThePadReader) {
  clear_env();
  Socket socket;
  socket.plug();
  setenv("QUORL_PLATFORM_QUIET", "1", 1);
  pad_read::Devices devices;
  devices.make_adapter = [&] { return open_handle(socket.opener()); };
  auto reader = pad_read::Reader::open(std::move(devices));
  unsetenv("QUORL_PLATFORM_QUIET");
  PADStatus out[4];
  std::string log = quorl::test::capture_stderr([&] {
    reader->set_focus(false);
    reader->poll(out);
  });
  EXPECT_EQ(log, "jx: tc adapter: suspended (window in the background) - adapter released for other programs\n");
  for (const PADStatus& s : out) EXPECT_EQ(s.err, PAD_ERR_NO_CONTROLLER);
  // Nothing opens while in the background.
  int opens = socket.opens;
  std::this_thread::sleep_for(1100ms);
  EXPECT_EQ(socket.opens, opens);

  auto start = std::chrono::steady_clock::now();
  log = quorl::test::capture_stderr([&] { reader->set_focus(true); });
  EXPECT_EQ(log, "jx: tc adapter: resumed (window focused) - reclaiming\n");
  EXPECT_TRUE(eventually([&] { return socket.opens > opens; }, 900ms)) << "the scanner is woken at once";
  EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);

  socket.unplug();
  reader->set_focus(false);  // releases the reopened device
  log = quorl::test::capture_stderr([&] {
    reader->set_focus(true);
    reader->set_focus(false);
  });
  EXPECT_EQ(log,
            "jx: tc adapter: resumed (window focused) - reclaiming\n"
            "jx: tc adapter: suspended (window in the background) - no adapter was open; scanner paused\n");
}

TEST(AdapterHandle, RumbleIsWrittenOncePerChange) {
  clear_env();
  setenv("QUORL_PLATFORM_QUIET", "1", 1);
  Socket socket;
  std::shared_ptr<FakeTransport> device = socket.plug();
  AdapterHandle handle(socket.opener());
  handle.set_rumble(0, 1);  // no device: nothing kept
  ASSERT_TRUE(handle.open());
  handle.set_rumble(2, 1);
  handle.set_rumble(2, 1);
  handle.set_rumble(0, 1);
  handle.set_rumble(2, 0);
  handle.set_rumble(7, 1);
  using W = std::vector<std::vector<std::uint8_t>>;
  EXPECT_EQ(device->written(), (W{{0x11, 0, 0, 1, 0}, {0x11, 1, 0, 1, 0}, {0x11, 1, 0, 0, 0}}));
  // The bytes survive a reopen: the next change sends all four.
  handle.suspend_device();
  handle.resume_device();
  std::shared_ptr<FakeTransport> again = socket.plug();
  ASSERT_TRUE(handle.open());
  handle.set_rumble(3, 1);
  EXPECT_EQ(again->written(), (W{{0x11, 1, 0, 0, 1}}));
  // In the background nothing is written.
  handle.set_foreground(false);
  handle.set_rumble(3, 0);
  EXPECT_EQ(again->written().size(), 1u);
  unsetenv("QUORL_PLATFORM_QUIET");
}

TEST(AdapterHandle, ChannelsOfAReport) {
  AdapterReport r = report_with(3, 0x81);
  r[1 + 27 + 7] = 55;
  std::array<ChannelRecord, 4> ch = channels_of(r);
  EXPECT_EQ(ch[0].status, 0x04);
  EXPECT_EQ(ch[3].status, 0x14);
  EXPECT_EQ(ch[3].buttons1, 0x81);
  EXPECT_EQ(ch[3].trigger_l, 55);
}

}  // namespace
}  // namespace quorl_platform::adapter
