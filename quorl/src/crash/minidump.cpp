#include "quorl/src/crash/minidump.hpp"

#include <atomic>
#include <cstring>
#include <ctime>

#include "quorl/src/crash/crash.hpp"
#include "quorl/src/crash/dump_format.hpp"
#include "quorl/src/crash/state.hpp"
#include "quorl_core/src/alloc/thread_marks.hpp"
#include "quorl_core/src/fixed_text.hpp"
#include "quorl_os/src/file.hpp"
#include "quorl_os/src/maps.hpp"
#include "quorl_os/src/process.hpp"
#include "quorl_os/src/thread.hpp"
#include "quorl_os/src/thread_stop.hpp"

namespace quorl::crash {
namespace {

// Enough stack for the frames that matter without making dumps large.
constexpr std::size_t stack_copy_bytes = 64 * 1024;
// Held threads answer within microseconds; one that is stuck is left out.
constexpr std::uint64_t hold_timeout_ns = 200'000'000;

struct NotedFault {
  std::atomic<bool> present{false};
  int tid = 0;
  int signal = 0;
  std::uint32_t code = 0;
  std::uintptr_t address = 0;
  std::uintptr_t ip = 0;
  quorl_os::thread_stop::Registers regs{};
  FixedText<192> description;
};
NotedFault noted;

// Buffered writes to the dump file.
class Out {
 public:
  explicit Out(int fd) : fd_(fd) {}
  ~Out() { flush(); }
  void bytes(const void* p, std::size_t n) {
    const auto* c = static_cast<const char*>(p);
    while (n > 0) {
      std::size_t room = sizeof buf_ - len_;
      std::size_t k = n < room ? n : room;
      std::memcpy(buf_ + len_, c, k);
      len_ += k;
      c += k;
      n -= k;
      if (len_ == sizeof buf_) flush();
    }
  }
  void u32(std::uint32_t v) { bytes(&v, 4); }
  void u64(std::uint64_t v) { bytes(&v, 8); }
  void record(std::uint32_t kind, std::uint64_t length) {
    u32(kind);
    u32(0);
    u64(length);
  }
  void pad(std::uint64_t length) {
    static constexpr char zeros[8]{};
    if (length % 8) bytes(zeros, 8 - length % 8);
  }
  void flush() {
    quorl_os::file::write_all(fd_, {buf_, len_});
    len_ = 0;
  }

 private:
  int fd_;
  std::size_t len_ = 0;
  char buf_[16384];
};

void registers(Out& out, const quorl_os::thread_stop::Registers& r) {
  static_assert(sizeof r == 8 * dump::register_count);
  out.bytes(&r, sizeof r);
}

// The stack from the stack pointer up, within its mapping.
std::size_t stack_length(std::uintptr_t sp) {
  if (sp == 0) return 0;
  auto m = quorl_os::maps::containing(sp);
  if (m.end == 0 || !m.readable) return 0;
  std::size_t room = m.end - sp;
  return room < stack_copy_bytes ? room : stack_copy_bytes;
}

void thread_record(Out& out, int tid, std::uint32_t flags, const quorl_os::thread_stop::Registers& r) {
  std::uintptr_t sp = (flags & dump::thread_registers) ? r.rsp : 0;
  std::size_t stack = stack_length(sp);
  std::uint64_t length = dump::thread_fixed_size + stack;
  out.record(dump::thread, length);
  out.u32(static_cast<std::uint32_t>(tid));
  out.u32(flags);
  registers(out, r);
  out.u64(sp);
  if (stack) out.bytes(reinterpret_cast<const void*>(sp), stack);
  out.pad(length);
}

void fault_record(Out& out) {
  std::string_view text = noted.description.view();
  std::uint64_t length = dump::fault_fixed_size + text.size();
  out.record(dump::fault, length);
  out.u32(static_cast<std::uint32_t>(noted.tid));
  out.u32(static_cast<std::uint32_t>(noted.signal));
  out.u32(noted.code);
  out.u32(0);
  out.u64(noted.address);
  out.u64(noted.ip);
  out.bytes(text.data(), text.size());
  out.pad(length);
}

// One record per mapped file: from its first mapping (offset 0) to the end
// of the run of mappings of the same file.
struct ModuleRun {
  Out* out;
  char path[4096];
  std::size_t path_len = 0;
  std::uintptr_t start = 0, end = 0;
  void emit() {
    if (path_len == 0) return;
    std::uint64_t length = dump::module_fixed_size + path_len;
    out->record(dump::module, length);
    out->u64(start);
    out->u64(end);
    out->u64(0);
    out->bytes(path, path_len);
    out->pad(length);
    path_len = 0;
  }
  bool visit(const quorl_os::maps::Mapping& m) {
    std::string_view current(path, path_len);
    if (path_len && m.path == current) {
      end = m.end;
      return true;
    }
    emit();
    if (m.offset == 0 && !m.path.empty() && m.path.front() == '/' && m.path.size() <= sizeof path) {
      std::memcpy(path, m.path.data(), m.path.size());
      path_len = m.path.size();
      start = m.start;
      end = m.end;
    }
    return true;
  }
};
ModuleRun modules;

quorl_os::thread_stop::Held held[quorl_os::thread_stop::max_threads];
int tids[quorl_os::thread_stop::max_threads];

void write_dump(Out& out) {
  int self = quorl_os::thread::current_tid();
  out.bytes(dump::magic.data(), dump::magic.size());
  out.u32(dump::version);
  out.u32(static_cast<std::uint32_t>(quorl_os::process::pid()));
  std::time_t now = std::time(nullptr);
  out.u64(now > 0 ? static_cast<std::uint64_t>(now) : 0);
  out.u64(state().module_base.load());

  bool fault_here = noted.present.load(std::memory_order_acquire);
  if (fault_here) fault_record(out);
  std::uint32_t own_flags = dump::thread_dumping | dump::thread_registers;
  if (fault_here && noted.tid == self) {
    thread_record(out, self, own_flags | dump::thread_faulting, noted.regs);
  } else {
    thread_record(out, self, own_flags, quorl_os::thread_stop::current());
  }

  std::size_t count = quorl_os::thread_stop::list_threads(tids, quorl_os::thread_stop::max_threads);
  std::size_t others = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (tids[i] != self) held[others++] = {tids[i], false, {}};
  }
  quorl_os::thread_stop::hold(held, others, hold_timeout_ns);
  for (std::size_t i = 0; i < others; ++i) {
    std::uint32_t flags = held[i].captured ? std::uint32_t{dump::thread_registers} : 0;
    if (fault_here && noted.tid == held[i].tid) flags |= dump::thread_faulting;
    thread_record(out, held[i].tid, flags, held[i].regs);
  }
  // Stacks are copied; the threads may run on before the modules are listed.
  out.flush();
  quorl_os::thread_stop::resume();

  modules.out = &out;
  modules.path_len = 0;
  quorl_os::maps::for_each([](const quorl_os::maps::Mapping& m) { return modules.visit(m); });
  modules.emit();
  out.record(dump::end, 0);
}

}  // namespace

void note_fault_for_dump(const quorl_os::signals::FaultRecord& r, std::uint32_t code, std::string_view description) {
  noted.tid = quorl_os::thread::current_tid();
  noted.signal = r.signal;
  noted.code = code;
  noted.address = r.address;
  noted.ip = r.ip;
  noted.regs = quorl_os::thread_stop::from_context(r.context);
  noted.description.clear();
  noted.description.append(description);
  noted.present.store(true, std::memory_order_release);
}

bool write_dump_file(const char* path) {
  alloc::NoAllocScope no_alloc;
  int fd = quorl_os::file::create_file(path);
  if (fd < 0) return false;
  {
    Out out(fd);
    write_dump(out);
  }
  quorl_os::file::close_file(fd);
  return true;
}

void write_minidump() {
  const std::string* path = state().minidump_path.get();
  if (path) write_dump_file(path->c_str());
}

}  // namespace quorl::crash
