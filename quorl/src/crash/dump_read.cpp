#include "quorl/src/crash/dump_read.hpp"

#include <fmt/format.h>

#include <cstring>

#include "quorl/src/crash/dump_format.hpp"

namespace quorl::crash::dump {
namespace {

// Words on a stack copy that point into the executable's first 64 MiB.
constexpr std::uint64_t exe_span = 0x4000000;

template <class T>
T load(std::string_view b, std::size_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

void describe_fault(std::string& out, std::string_view p, std::uint64_t base) {
  auto ip = load<std::uint64_t>(p, 24);
  out += fmt::format("fault: thread {}, signal {}, exception code 0x{:08X}, data address 0x{:X}\n",
                     load<std::uint32_t>(p, 0), load<std::uint32_t>(p, 4), load<std::uint32_t>(p, 8),
                     load<std::uint64_t>(p, 16));
  out += fmt::format("  at 0x{:X} (quorl.exe+0x{:X}): {}\n", ip, ip - base, p.substr(fault_fixed_size));
}

void describe_thread(std::string& out, std::string_view p, std::uint64_t base) {
  auto flags = load<std::uint32_t>(p, 4);
  out += fmt::format("thread {}{}{}\n", load<std::uint32_t>(p, 0), flags & thread_dumping ? " (dumping)" : "",
                     flags & thread_faulting ? " (faulting)" : "");
  if (!(flags & thread_registers)) {
    out += "  registers: not captured\n";
    return;
  }
  for (std::size_t i = 0; i < register_count; ++i) {
    out +=
        fmt::format("{}{:>6} {:016X}", i % 4 == 0 ? "  " : "  ", register_names[i], load<std::uint64_t>(p, 8 + 8 * i));
    if (i % 4 == 3 || i + 1 == register_count) out += '\n';
  }
  auto rip = load<std::uint64_t>(p, 8 + 8 * rip_index);
  if (rip > base && rip < base + exe_span) out += fmt::format("  rip: quorl.exe+0x{:X}\n", rip - base);
  auto stack_at = load<std::uint64_t>(p, 8 + 8 * register_count);
  std::string_view stack = p.substr(thread_fixed_size);
  out += fmt::format("  stack: {} bytes from 0x{:X}\n", stack.size(), stack_at);
  for (std::size_t off = 0; off + 8 <= stack.size(); off += 8) {
    auto w = load<std::uint64_t>(stack, off);
    if (w > base && w < base + exe_span) out += fmt::format("  stack[+0x{:X}]: quorl.exe+0x{:X}\n", off, w - base);
  }
}

void describe_module(std::string& out, std::string_view p) {
  out += fmt::format("module 0x{:X}-0x{:X} {}\n", load<std::uint64_t>(p, 0), load<std::uint64_t>(p, 8),
                     p.substr(module_fixed_size));
}

}  // namespace

Result<std::string> describe(std::string_view b) {
  if (b.size() < header_size || b.substr(0, magic.size()) != magic) return err("not a quorl minidump");
  auto v = load<std::uint32_t>(b, 8);
  if (v != version) return err(fmt::format("unsupported minidump version {}", v));
  auto base = load<std::uint64_t>(b, 24);
  std::string out =
      fmt::format("quorl minidump version {}\nprocess {}, written at {} (seconds since 1970)\nexe base 0x{:X}\n", v,
                  load<std::uint32_t>(b, 12), load<std::uint64_t>(b, 16), base);
  std::size_t at = header_size;
  while (true) {
    if (b.size() - at < record_head_size) return err(fmt::format("the dump ends inside a record head at {}", at));
    auto kind = load<std::uint32_t>(b, at);
    auto length = load<std::uint64_t>(b, at + 8);
    at += record_head_size;
    if (length > b.size() - at)
      return err(fmt::format("record of kind {} at {} runs past the end", kind, at - record_head_size));
    std::string_view p = b.substr(at, length);
    std::size_t fixed = kind == fault    ? fault_fixed_size
                        : kind == thread ? thread_fixed_size
                        : kind == module ? module_fixed_size
                                         : 0;
    if (p.size() < fixed) return err(fmt::format("record of kind {} at {} is too short", kind, at - record_head_size));
    switch (kind) {
      case end: return out;
      case fault: describe_fault(out, p, base); break;
      case thread: describe_thread(out, p, base); break;
      case module: describe_module(out, p); break;
      default: out += fmt::format("record of unknown kind {} ({} bytes)\n", kind, length); break;
    }
    at += (length + 7) / 8 * 8;
    if (at > b.size()) return err("the dump was cut short (no end record)");
  }
}

}  // namespace quorl::crash::dump
