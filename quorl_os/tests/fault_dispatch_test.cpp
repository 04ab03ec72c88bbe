#include "quorl_os/src/fault_dispatch.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <atomic>
#include <string>
#include <vector>

#include "quorl_core/src/fixed_text.hpp"
#include "quorl_os/src/file.hpp"
#include "quorl_os/src/signals.hpp"
#include "quorl_os/src/vm.hpp"

namespace {

namespace fd = quorl_os::fault_dispatch;
using quorl_os::vm::page_size;

struct Page {
  char* p = static_cast<char*>(quorl_os::vm::map(page_size));
  Page() { mprotect(p, page_size, PROT_READ); }
  ~Page() { quorl_os::vm::release(p, page_size); }
  std::uintptr_t begin() const { return reinterpret_cast<std::uintptr_t>(p); }
  std::uintptr_t end() const { return begin() + page_size; }
};

struct Seen {
  std::atomic<int> calls{0};
  std::uintptr_t address = 0;
  bool is_write = false;
};

bool unprotect(void* context, std::uintptr_t address, bool is_write) {
  auto& seen = *static_cast<Seen*>(context);
  seen.address = address;
  seen.is_write = is_write;
  seen.calls.fetch_add(1);
  return mprotect(reinterpret_cast<void*>(address & ~(page_size - 1)), page_size, PROT_READ | PROT_WRITE) == 0;
}

bool count_only(void* context, std::uintptr_t, bool) {
  static_cast<Seen*>(context)->calls.fetch_add(1);
  return false;
}

void write_at(char* p) { *static_cast<volatile char*>(p) = 42; }

TEST(FaultDispatch, EveryClientCoveringTheAddressSeesAHandledWrite) {
  Page page;
  Seen fixer, watcher, elsewhere;
  auto a = fd::Registration::add(page.begin(), page.end(), unprotect, &fixer);
  auto b = fd::Registration::add(page.begin() + 64, page.begin() + 128, count_only, &watcher);
  auto c = fd::Registration::add(page.end(), page.end() + page_size, count_only, &elsewhere);
  ASSERT_TRUE(a && b && c);

  (void)*static_cast<volatile char*>(page.p + 100);  // a read of a read-only page does not fault
  EXPECT_EQ(fixer.calls.load(), 0);

  write_at(page.p + 100);
  EXPECT_EQ(page.p[100], 42);
  EXPECT_EQ(fixer.calls.load(), 1);
  EXPECT_EQ(fixer.address, page.begin() + 100);
  EXPECT_TRUE(fixer.is_write);
  EXPECT_EQ(watcher.calls.load(), 1);
  EXPECT_EQ(elsewhere.calls.load(), 0);

  write_at(page.p + 200);  // writable now: no second fault
  EXPECT_EQ(fixer.calls.load(), 1);
}

// Clients append their id to a shared log; `fixes` makes the page writable.
struct Logged {
  std::vector<char>* log;
  char id;
  bool fixes;
};

bool log_call(void* context, std::uintptr_t address, bool) {
  auto& c = *static_cast<Logged*>(context);
  c.log->push_back(c.id);
  if (!c.fixes) return false;
  return mprotect(reinterpret_cast<void*>(address & ~(page_size - 1)), page_size, PROT_READ | PROT_WRITE) == 0;
}

TEST(FaultDispatch, NewestRegistrationIsCalledFirstWhateverSlotItTook) {
  Page page;
  std::vector<char> log;
  log.reserve(16);  // the handlers must not allocate
  Logged first{&log, 'a', false}, second{&log, 'b', false}, third{&log, 'c', false};
  Logged fourth{&log, 'd', true}, elsewhere{&log, 'x', false};
  auto a = fd::Registration::add(page.begin(), page.end(), log_call, &first);
  auto b = fd::Registration::add(page.begin(), page.end(), log_call, &second);
  auto c = fd::Registration::add(page.begin() + 8, page.begin() + 16, log_call, &third);
  ASSERT_TRUE(a && b && c);
  a.reset();  // the newest takes the oldest's slot, below b's and c's
  auto d = fd::Registration::add(page.begin(), page.end(), log_call, &fourth);
  auto x = fd::Registration::add(page.end(), page.end() + page_size, log_call, &elsewhere);
  ASSERT_TRUE(d && x);

  // The newest resolves the fault; the older ones still see it after.
  write_at(page.p + 10);
  EXPECT_EQ(page.p[10], 42);
  EXPECT_EQ(std::string(log.begin(), log.end()), "dcb");
}

TEST(FaultDispatch, RegistrationsAreRefusedWhenEmptyOrTheTableIsFull) {
  Seen seen;
  EXPECT_FALSE(fd::Registration::add(0x10000, 0x10000, count_only, &seen));
  EXPECT_FALSE(fd::Registration::add(0x10000, 0x20000, nullptr, &seen));

  std::vector<fd::Registration> all;
  for (int i = 0; i < fd::max_clients; ++i) {
    all.push_back(fd::Registration::add(0x10000, 0x20000, count_only, &seen));
    ASSERT_TRUE(all.back()) << i;
  }
  EXPECT_FALSE(fd::Registration::add(0x10000, 0x20000, count_only, &seen));
  all.pop_back();  // a released slot can be taken again
  EXPECT_TRUE(fd::Registration::add(0x10000, 0x20000, count_only, &seen));
}

void no_core_files() {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

void print_crash(const quorl_os::signals::FaultRecord& r) {
  quorl::FixedText<64> t;
  t.appendf("crash handler: sig={}\n", r.signal);
  quorl_os::file::write_all(2, t.view());
}

bool decline_loudly(void*, std::uintptr_t, bool) {
  quorl_os::file::write_all(2, "offered\n");
  return false;
}

enum class Order { dispatcher_only, crash_handler_first, crash_handler_last, released };

// A fault the clients do not resolve ends the process by SIGSEGV through
// the crash handler, whichever of the two was installed first.
void unhandled_write(Order order) {
  no_core_files();
  Page page;
  if (order == Order::crash_handler_first) quorl_os::signals::install_fault_handler(print_crash);
  auto reg = fd::Registration::add(page.begin(), page.end(), decline_loudly, nullptr);
  if (!reg) quorl_os::file::write_all(2, "not registered\n");
  if (order == Order::crash_handler_last) quorl_os::signals::install_fault_handler(print_crash);
  if (order == Order::released) reg.reset();
  write_at(page.p);
}

TEST(FaultDispatchDeathTest, AnUnhandledFaultReachesThePreviousHandler) {
  using testing::AllOf;
  using testing::HasSubstr;
  using testing::Not;
  struct Case {
    Order order;
    testing::Matcher<const std::string&> output;
  };
  const Case cases[] = {
      {Order::dispatcher_only, AllOf(HasSubstr("offered"), Not(HasSubstr("crash handler")))},
      {Order::crash_handler_first, testing::ContainsRegex("offered\ncrash handler: sig=11")},
      {Order::crash_handler_last, testing::ContainsRegex("offered\ncrash handler: sig=11")},
      {Order::released, Not(HasSubstr("offered"))},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(unhandled_write(c.order), testing::KilledBySignal(SIGSEGV), c.output) << static_cast<int>(c.order);
  }
}

}  // namespace
