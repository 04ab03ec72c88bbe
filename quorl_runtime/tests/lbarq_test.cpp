#include "quorl_runtime/src/tu/lbarq.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorl_runtime/src/imports.hpp"
#include "tests/support/panic_text.hpp"

namespace {

// The console's queue, recorded: completions wait until the test runs
// them, or happen at once.
struct Posted {
  ARQRequest* request;
  std::uint32_t owner, type, priority, source, dest, length;
  ARQCallback callback;
};

struct Queue {
  std::vector<Posted> posted;
  std::vector<std::string> calls;
  bool complete_at_once = false;
  int idle_steps = 0;
  std::vector<std::uint32_t> callbacks;
};
Queue* queue = nullptr;

struct Arq : ::testing::Test {
  Queue q;
  decltype(DCInvalidateRange.fn) saved_dc = DCInvalidateRange.fn;
  decltype(ARQPostRequest.fn) saved_post = ARQPostRequest.fn;
  decltype(wait_idle.fn) saved_idle = wait_idle.fn;
  decltype(OSDisableInterrupts.fn) saved_off = OSDisableInterrupts.fn;
  decltype(OSRestoreInterrupts.fn) saved_on = OSRestoreInterrupts.fn;

  void SetUp() override {
    queue = &q;
    DCInvalidateRange.fn = [](void* p, std::uint32_t n) {
      queue->calls.push_back("dc " + std::to_string(reinterpret_cast<std::uintptr_t>(p)) + " " + std::to_string(n));
    };
    ARQPostRequest.fn = [](ARQRequest* r, std::uint32_t owner, std::uint32_t type, std::uint32_t priority,
                           std::uint32_t source, std::uint32_t dest, std::uint32_t length, ARQCallback cb) {
      queue->calls.push_back("post");
      queue->posted.push_back({r, owner, type, priority, source, dest, length, cb});
      if (queue->complete_at_once) cb(r);
    };
    wait_idle.fn = [] {
      queue->calls.push_back("idle");
      if (++queue->idle_steps == 3) queue->posted.back().callback(queue->posted.back().request);
    };
    OSDisableInterrupts.fn = [] {
      queue->calls.push_back("off");
      return 7;
    };
    OSRestoreInterrupts.fn = [](std::int32_t level) {
      queue->calls.push_back("on " + std::to_string(level));
      return 0;
    };
    lbArq_Init();
  }
  void TearDown() override {
    DCInvalidateRange.fn = saved_dc;
    ARQPostRequest.fn = saved_post;
    wait_idle.fn = saved_idle;
    OSDisableInterrupts.fn = saved_off;
    OSRestoreInterrupts.fn = saved_on;
    queue = nullptr;
  }
  static std::vector<lbArqRecord*> list(lbArqRecord* head) {
    std::vector<lbArqRecord*> out;
    for (; head != nullptr; head = head->next) out.push_back(head);
    return out;
  }
  static void note(std::uint32_t value) { queue->callbacks.push_back(value); }
};

TEST_F(Arq, InitPutsAllNineOnTheFreeList) {
  std::vector<lbArqRecord*> free = list(lbArq_Lists.free);
  ASSERT_EQ(free.size(), 9u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(free[i], &lbArq_Records[i]);
  EXPECT_EQ(lbArq_Lists.pending, nullptr);
  EXPECT_EQ(lbArq_Lists.done, nullptr);
}

TEST_F(Arq, CallbackRequestsCompleteLater) {
  lbArq_Request(0x1000, 0x80001000, 0x200, &note, 11);
  lbArq_Request(0x2000, 0x80002000, 0x40, &note, 22);
  ASSERT_EQ(q.posted.size(), 2u);
  const Posted& p = q.posted[0];
  EXPECT_EQ(p.request, &lbArq_Records[0].request);
  EXPECT_EQ(p.type, 1u);
  EXPECT_EQ(p.priority, 0u);
  EXPECT_EQ(p.source, 0x1000u);
  EXPECT_EQ(p.dest, 0x80001000u);
  EXPECT_EQ(p.length, 0x200u);
  EXPECT_EQ(p.callback, &lbArq_Complete);
  EXPECT_EQ(list(lbArq_Lists.pending), (std::vector<lbArqRecord*>{&lbArq_Records[0], &lbArq_Records[1]}));
  EXPECT_EQ(list(lbArq_Lists.free).size(), 7u);
  EXPECT_EQ(q.calls[0], "dc " + std::to_string(0x80001000u) + " 512");
  // The second finishes first; each record goes back to the end of the
  // free list.
  q.posted[1].callback(q.posted[1].request);
  q.posted[0].callback(q.posted[0].request);
  EXPECT_EQ(q.callbacks, (std::vector<std::uint32_t>{22, 11}));
  std::vector<lbArqRecord*> free = list(lbArq_Lists.free);
  ASSERT_EQ(free.size(), 9u);
  EXPECT_EQ(free[7], &lbArq_Records[1]);
  EXPECT_EQ(free[8], &lbArq_Records[0]);
  EXPECT_EQ(lbArq_Records[0].state, 0u);
}

TEST_F(Arq, TheTenthOverlappingRequestStops) {
  for (int i = 0; i < 9; ++i) lbArq_Request(0, 0x80000000, 4, &note, i);
  EXPECT_EQ(lbArq_Lists.free, nullptr);
  EXPECT_EQ(quorl::test::panic_text([] { lbArq_Request(0, 0x80000000, 4, &note, 9); }), "lbarq.c:103 rp");
}

TEST_F(Arq, WithoutCallbackTheRequestWaits) {
  lbArq_Request(0x3000, 0x80003000, 0x20, nullptr, 0);
  EXPECT_EQ(q.idle_steps, 3);
  EXPECT_EQ(lbArq_Records[0].state, 0u);
  std::vector<lbArqRecord*> free = list(lbArq_Lists.free);
  ASSERT_EQ(free.size(), 9u);
  EXPECT_EQ(free[8], &lbArq_Records[0]);
  EXPECT_EQ(lbArq_Lists.done, nullptr);
  // Interrupts are back on while it waits.
  // Interrupts are back on while it waits; the third idle step completes
  // the transfer (its own off/on pair), then the request takes the record
  // back.
  const std::string dc = "dc " + std::to_string(0x80003000u) + " 32";
  std::vector<std::string> expect = {dc, "off", "post", "on 7", "idle", "idle", "idle", "off", "on 7", "off", "on 7"};
  EXPECT_EQ(q.calls, expect);
}

TEST_F(Arq, ATransferDoneAtOnceNeedsNoWait) {
  q.complete_at_once = true;
  lbArq_Request(0x3000, 0x80003000, 0x20, nullptr, 0);
  EXPECT_EQ(q.idle_steps, 0);
  EXPECT_EQ(list(lbArq_Lists.free).size(), 9u);
}

}  // namespace
