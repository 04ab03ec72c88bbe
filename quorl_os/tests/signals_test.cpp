#include "quorl_os/src/signals.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>

#include "quorl_core/src/fixed_text.hpp"
#include "quorl_os/src/file.hpp"
#include "quorl_os/src/thread.hpp"

namespace {

using quorl_os::signals::FaultRecord;

// Death tests fork; their children must not leave core files behind.
void no_core_files() {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

void print_record(const FaultRecord& r) {
  quorl::FixedText<256> t;
  t.appendf("sig={} code={} addr={:#x} pf={} write={} fetch={} ctx={}\n", r.signal, r.code, r.address, r.page_fault,
            (r.error_bits & quorl_os::signals::page_fault_write) != 0,
            (r.error_bits & quorl_os::signals::page_fault_fetch) != 0, r.has_context);
  quorl_os::file::write_all(2, t.view());
}

void install_printer() {
  no_core_files();
  ASSERT_TRUE(quorl_os::signals::install_fault_handler(print_record));
}

// Addresses through a volatile, so the compiler keeps the invalid accesses.
std::uintptr_t opaque(std::uintptr_t v) {
  volatile std::uintptr_t x = v;
  return x;
}

void read_at_8() { (void)*reinterpret_cast<volatile int*>(opaque(8)); }
void write_at_8() { *reinterpret_cast<volatile int*>(opaque(8)) = 1; }
void call_at_8() { reinterpret_cast<void (*)()>(opaque(8))(); }
// The hardware's divide fault is the point, not the sanitizer's report.
__attribute__((no_sanitize("undefined"))) void divide_by_zero() {
  volatile int zero = 0;
  volatile int one = 1;
  one = one / zero;
}
void trap() { __builtin_trap(); }
void abort_now() { std::abort(); }

TEST(SignalsDeathTest, HandsTheFaultOverAndDiesByTheSignal) {
  struct Case {
    const char* name;
    void (*fault)();
    int signal;
    const char* expected;
  };
  const Case cases[] = {
      {"read", read_at_8, SIGSEGV, "sig=11 code=1 addr=0x8 pf=true write=false fetch=false ctx=true"},
      {"write", write_at_8, SIGSEGV, "sig=11 code=1 addr=0x8 pf=true write=true fetch=false ctx=true"},
      {"execute", call_at_8, SIGSEGV, "sig=11 code=1 addr=0x8 pf=true write=false fetch=true ctx=true"},
      {"divide", divide_by_zero, SIGFPE, "sig=8 code=1 addr=0x[0-9a-f]+ pf=false write=false fetch=false ctx=true"},
      {"trap", trap, SIGILL, "sig=4 code=2 addr=0x[0-9a-f]+ pf=false"},
      {"abort", abort_now, SIGABRT, "sig=6 code=-6 addr=0x0 pf=false"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          install_printer();
          c.fault();
        },
        testing::KilledBySignal(c.signal), c.expected)
        << c.name;
  }
}

std::atomic<int> entries{0};

void fault_again(const FaultRecord& r) {
  if (entries.fetch_add(1) == 0) {
    read_at_8();
  }
  quorl::FixedText<64> t;
  t.appendf("entered twice, signal {}\n", r.signal);
  quorl_os::file::write_all(2, t.view());
}

TEST(SignalsDeathTest, AFaultInsideTheHandlerEntersItAgain) {
  EXPECT_EXIT(
      {
        no_core_files();
        quorl_os::signals::install_fault_handler(fault_again);
        abort_now();
      },
      testing::KilledBySignal(SIGSEGV), "entered twice, signal 11");
}

std::atomic<int> stop_depth{-1};

__attribute__((noinline)) int recurse(int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  if (depth == stop_depth.load(std::memory_order_relaxed)) return pad[0];
  return recurse(depth + 1) + pad[0];
}

// The handler runs although the stack is used up, and the fault lies at the
// low end of the thread's stack.
void print_overflow(const FaultRecord& r) {
  auto limits = quorl_os::thread::stack_limits();
  bool near_low = limits.high != 0 && r.address + (1u << 20) >= limits.low && r.address < limits.low + (1u << 20);
  quorl::FixedText<64> t;
  t.appendf("overflow handled, near the low end: {}\n", near_low);
  quorl_os::file::write_all(2, t.view());
}

TEST(SignalsDeathTest, StackOverflowOnTheMainThread) {
  EXPECT_EXIT(
      {
        no_core_files();
        quorl_os::thread::set_current_name("main");
        quorl_os::signals::install_fault_handler(print_overflow);
        recurse(0);
      },
      testing::KilledBySignal(SIGSEGV), "overflow handled, near the low end: true");
}

TEST(SignalsDeathTest, StackOverflowOnAnotherThread) {
  EXPECT_EXIT(
      {
        no_core_files();
        quorl_os::signals::install_fault_handler(print_overflow);
        quorl_os::thread::spawn("deep", [] {
          quorl_os::signals::ensure_alt_stack();
          recurse(0);
        }).join();
      },
      testing::KilledBySignal(SIGSEGV), "overflow handled, near the low end: true");
}

}  // namespace
