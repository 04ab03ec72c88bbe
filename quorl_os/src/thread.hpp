#pragma once
// Named threads. The kernel keeps 15 bytes of a name; the registry keeps the
// whole name, so reports can print it.
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace quorl_os::thread {

// Kernel thread id of the calling thread.
int current_tid();

// Names the calling thread and registers it (replacing an earlier name).
void set_current_name(const std::string& name);

// The calling thread's registered name; empty when it never got one.
std::string current_name();

// Registers the calling thread as "main".
void register_main();

// Removes the calling thread from the registry (done by spawn() on exit).
void unregister_current();

struct Info {
  int tid;
  std::string name;
};
std::vector<Info> registered();

// Starts a thread that carries `name` from its first instruction.
std::thread spawn(std::string name, std::function<void()> body);

// Stack range [low, high) of the calling thread; {0, 0} when unknown. The
// range is found once per thread outside signal context (when the thread is
// registered); inside a signal handler only the cached value is read.
struct StackLimits {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
};
StackLimits stack_limits();

// Asks for the highest scheduling class the process may take for the calling
// thread (real-time round robin, else the lowest nice value); false when
// neither was granted.
bool raise_current_to_time_critical();

}  // namespace quorl_os::thread
