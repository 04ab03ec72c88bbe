#include "quorl_os/src/thread.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "quorl_os/src/guarded.hpp"
#include "quorl_os/src/signals.hpp"

namespace quorl_os::thread {
namespace {

struct Registry;
Guarded<std::vector<Info>>& registry() { return process_guarded<Registry, std::vector<Info>>(); }

constinit thread_local StackLimits cached_limits{};
constinit thread_local bool limits_known = false;

void find_limits() {
  if (limits_known) return;
  limits_known = true;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* addr = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
    cached_limits.low = reinterpret_cast<std::uintptr_t>(addr);
    cached_limits.high = cached_limits.low + size;
  }
  pthread_attr_destroy(&attr);
}

}  // namespace

int current_tid() { return static_cast<int>(::syscall(SYS_gettid)); }

void set_current_name(const std::string& name) {
  std::string kernel_name = name.substr(0, 15);
  pthread_setname_np(pthread_self(), kernel_name.c_str());
  find_limits();
  int tid = current_tid();
  auto threads = registry().lock();
  auto it = std::find_if(threads->begin(), threads->end(), [&](const Info& i) { return i.tid == tid; });
  if (it != threads->end()) {
    it->name = name;
  } else {
    threads->push_back({tid, name});
  }
}

std::string current_name() {
  int tid = current_tid();
  auto threads = registry().lock();
  for (const auto& i : *threads) {
    if (i.tid == tid) return i.name;
  }
  return {};
}

void register_main() { set_current_name("main"); }

void unregister_current() {
  int tid = current_tid();
  std::erase_if(*registry().lock(), [&](const Info& i) { return i.tid == tid; });
}

std::vector<Info> registered() {
  return registry().with([](const std::vector<Info>& threads) { return threads; });
}

std::thread spawn(std::string name, std::function<void()> body) {
  return std::thread([name = std::move(name), body = std::move(body)] {
    set_current_name(name);
    signals::ensure_alt_stack();  // so a stack overflow here can still be reported
    struct Leave {
      ~Leave() { unregister_current(); }
    } leave;
    body();
  });
}

StackLimits stack_limits() { return limits_known ? cached_limits : StackLimits{}; }

bool raise_current_to_time_critical() {
  sched_param param{};
  param.sched_priority = sched_get_priority_max(SCHED_RR);
  if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0) return true;
  return ::setpriority(PRIO_PROCESS, static_cast<id_t>(current_tid()), -20) == 0;
}

}  // namespace quorl_os::thread
