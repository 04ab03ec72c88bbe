#include "quorl_os/src/symbols.hpp"

#include <backtrace.h>
#include <cxxabi.h>

#include <charconv>
#include <cstdlib>

namespace quorl_os::symbols {
namespace {

void ignore_error(void*, const char*, int) {}

backtrace_state* state() {
  // Created once; libbacktrace keeps its caches for the life of the process.
  static backtrace_state* s = backtrace_create_state(nullptr, 1, ignore_error, nullptr);
  return s;
}

std::string demangle(const char* name) {
  int status = 0;
  char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (status != 0 || !d) return name;
  std::string out(d);
  std::free(d);
  return out;
}

int add_pcinfo(void* data, std::uintptr_t pc, const char* file, int line, const char* function) {
  auto& out = *static_cast<std::vector<Frame>*>(data);
  Frame f;
  f.pc = pc;
  if (function) f.function = demangle(function);
  if (file) f.file = file;
  f.line = line;
  out.push_back(std::move(f));
  return 0;
}

void add_syminfo(void* data, std::uintptr_t, const char* name, std::uintptr_t, std::uintptr_t) {
  if (name) static_cast<Frame*>(data)->function = demangle(name);
}

int add_pc(void* data, std::uintptr_t pc) {
  // The outermost frame's "return address" is the end marker (all ones).
  if (pc != 0 && pc != ~std::uintptr_t{0}) static_cast<std::vector<std::uintptr_t>*>(data)->push_back(pc);
  return 0;
}

void append_number(std::string& out, std::uint64_t v, int base) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v, base);
  out.append(buf, r.ptr);
}

}  // namespace

std::vector<Frame> resolve(std::uintptr_t pc) {
  std::vector<Frame> out;
  backtrace_state* s = state();
  if (s) backtrace_pcinfo(s, pc, add_pcinfo, ignore_error, &out);
  if (out.empty()) out.push_back(Frame{pc, {}, {}, 0});
  // The symbol table names the function that holds the code with its full
  // qualified name (the debug information gives only the short name of
  // functions with internal linkage), and it also covers code without line
  // information. Inlined frames keep their debug names.
  if (s) backtrace_syminfo(s, pc, add_syminfo, ignore_error, &out.back());
  return out;
}

__attribute__((noinline)) std::vector<Frame> capture(std::size_t skip, std::size_t max_frames) {
  std::vector<Frame> frames;
  backtrace_state* s = state();
  if (!s) return frames;
  std::vector<std::uintptr_t> pcs;
  backtrace_simple(s, static_cast<int>(skip + 1), add_pc, ignore_error, &pcs);
  for (std::uintptr_t pc : pcs) {
    for (auto& f : resolve(pc)) {
      if (frames.size() >= max_frames) return frames;
      frames.push_back(std::move(f));
    }
  }
  return frames;
}

std::string format_frames(const std::vector<Frame>& frames) {
  std::string out;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    std::string index;
    append_number(index, i, 10);
    if (index.size() < 4) out.append(4 - index.size(), ' ');
    out += index;
    out += ": ";
    if (f.function.empty()) {
      out += "0x";
      append_number(out, f.pc, 16);
    } else {
      out += f.function;
    }
    out += '\n';
    if (!f.file.empty()) {
      out += "             at ";
      out += f.file;
      out += ':';
      append_number(out, static_cast<std::uint64_t>(f.line), 10);
      out += '\n';
    }
  }
  return out;
}

__attribute__((noinline)) std::string format_backtrace(std::size_t skip, std::size_t max_frames) {
  return format_frames(capture(skip + 1, max_frames));
}

}  // namespace quorl_os::symbols
