#include "quorl_engine/src/workers/workers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "quorl_core/src/panic.hpp"
#include "quorl_os/src/thread.hpp"

namespace {

namespace workers = quorl_engine::workers;

// Which thread ran each part, and how often each part ran.
struct Trace {
  std::mutex lock;
  std::vector<std::string> thread_of;
  std::vector<int> runs;
  explicit Trace(std::size_t n) : thread_of(n), runs(n, 0) {}
  void note(std::uint64_t part) {
    std::string name = quorl_os::thread::current_name();
    std::lock_guard<std::mutex> g(lock);
    thread_of[part] = name;
    ++runs[part];
  }
};

std::string caller_name() {
  static const std::string name = [] {
    quorl_os::thread::set_current_name("workers-test");
    return std::string("workers-test");
  }();
  return name;
}

TEST(Workers, PartSplit) {
  const std::string caller = caller_name();
  struct Case {
    std::uint64_t parts;
  };
  for (Case c : {Case{0}, Case{1}, Case{2}, Case{5}, Case{8}, Case{12}}) {
    Trace trace(c.parts);
    auto body = [&](std::uint64_t part) { trace.note(part); };
    workers::run_parts(c.parts, body);
    for (std::uint64_t i = 0; i < c.parts; ++i) {
      EXPECT_EQ(trace.runs[i], 1) << c.parts << " part " << i;
      // Part 0 and parts from 8 on run on the caller; part k (1..7) on the
      // k-th worker.
      std::string expected = (i == 0 || i >= 8) ? caller : "quorl-worker-" + std::to_string(i - 1);
      if (c.parts == 1) expected = caller;
      EXPECT_EQ(trace.thread_of[i], expected) << c.parts << " part " << i;
    }
  }
}

TEST(Workers, NestedRunStaysOnItsThread) {
  caller_name();
  Trace outer(3);
  std::array<Trace*, 3> inner{};
  std::vector<std::unique_ptr<Trace>> keep;
  for (auto& t : inner) {
    keep.push_back(std::make_unique<Trace>(6));
    t = keep.back().get();
  }
  auto body = [&](std::uint64_t part) {
    outer.note(part);
    auto nested = [&](std::uint64_t p) { inner[part]->note(p); };
    workers::run_parts(6, nested);
  };
  workers::run_parts(3, body);
  for (std::uint64_t i = 0; i < 3; ++i) {
    for (std::uint64_t p = 0; p < 6; ++p) {
      EXPECT_EQ(inner[i]->runs[p], 1);
      EXPECT_EQ(inner[i]->thread_of[p], outer.thread_of[i]) << i << " " << p;
    }
  }
}

TEST(Workers, ManyRunsReuseThePool) {
  std::atomic<std::uint64_t> sum{0};
  auto body = [&](std::uint64_t part) { sum.fetch_add(part + 1); };
  for (int r = 0; r < 500; ++r) workers::run_parts(9, body);
  EXPECT_EQ(sum.load(), 500u * 45u);
}

TEST(WorkersDeath, OtherPartsCompleteBeforeTheStop) {
  // Every part but the panicking one writes its mark before the stop.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        quorl::set_panic_hook([](const quorl::PanicInfo&) {});
        static std::atomic<int> finished{0};
        auto body = [&](std::uint64_t part) {
          if (part == 3) quorl::panic("part three");
          finished.fetch_add(1);
        };
        // The stop comes after the wait: the abort prints the count.
        static auto report = [] {
          std::string line = "finished " + std::to_string(finished.load()) + "\n";
          fputs(line.c_str(), stderr);
        };
        std::signal(SIGABRT, [](int) { report(); });
        workers::run_parts(8, body);
      },
      "workers: a worker part panicked\n(.|\n)*finished 7");
}

TEST(WorkersDeath, CallerPanicContinuesWithItsPayload) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        quorl::set_panic_hook([](const quorl::PanicInfo&) {});
        static std::atomic<int> finished{0};
        auto body = [&](std::uint64_t part) {
          if (part == 0) quorl::panic("part zero");
          finished.fetch_add(1);
        };
        try {
          workers::run_parts(8, body);
        } catch (const quorl::Panic& p) {
          std::string line = std::string(p.message()) + " after " + std::to_string(finished.load()) + "\n";
          fputs(line.c_str(), stderr);
          // The run lock is left broken: later runs stay on their caller.
          Trace t(4);
          auto b2 = [&](std::uint64_t part) { t.note(part); };
          workers::run_parts(4, b2);
          if (workers::run_lock_broken() && t.thread_of[3] == t.thread_of[0]) fputs("on caller\n", stderr);
          std::abort();
        }
      },
      "part zero after 7\non caller");
}

}  // namespace
