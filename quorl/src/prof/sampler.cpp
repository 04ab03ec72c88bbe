#include "quorl/src/prof/sampler.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <unordered_map>

#include "quorl/src/env_switches.hpp"
#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/alloc/thread_marks.hpp"
#include "quorl_core/src/env.hpp"
#include "quorl_core/src/fileio.hpp"
#include "quorl_core/src/guarded.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_os/src/process.hpp"
#include "quorl_os/src/symbols.hpp"
#include "quorl_os/src/thread.hpp"
#include "quorl_os/src/thread_stop.hpp"
#include "quorl_os/src/time.hpp"

namespace quorl::prof {

struct SamplerShared {
  std::atomic<bool> stop{false};
  Guarded<std::vector<Sample>> samples;
  int main_tid = 0;
};

namespace {

constexpr std::uint64_t period_ns = 1'000'000;
// A main thread that does not answer within this is skipped for the pass.
constexpr std::uint64_t answer_timeout_ns = 50'000'000;
constexpr std::size_t initial_room = 200'000;
constexpr std::size_t self_rows = 60;
constexpr std::size_t inclusive_rows = 120;
constexpr std::size_t stack_rows = 15;
constexpr std::size_t stack_depth = 10;

constinit std::atomic<bool> gate_enabled{false};
constinit std::atomic<bool> gate_open{false};
constinit std::atomic<std::uint64_t> gated_counter{0};

// The open frame's start, and the numbers of the slow frames.
struct SlowFrameStart;
struct SlowFrameList;
Guarded<std::optional<std::uint64_t>>& slow_frame_start() {
  return process_guarded<SlowFrameStart, std::optional<std::uint64_t>>();
}
Guarded<std::vector<std::uint64_t>>& slow_frames() {
  return process_guarded<SlowFrameList, std::vector<std::uint64_t>>();
}

void mark_slow_frame() {
  alloc::routing::SuspendScope outside_arena;
  slow_frames().lock()->push_back(gated_counter.load());
}

std::string hex(std::uint64_t a) { return fmt::format("{:#x}", a); }

[[noreturn]] void hang_stop(std::uint64_t m, std::uint64_t secs, const std::uintptr_t* frames, std::size_t n) {
  std::vector<std::uint64_t> addrs(frames, frames + n);
  auto names = symbolise_addresses(addrs);
  std::string text = fmt::format("prof: HANG: tick {} running for {} s; main thread stack:\n", m, secs);
  for (auto a : addrs) text += fmt::format("prof:   {} {}\n", hex(a), names[a]);
  fmt::print(stderr, "{}", text);
  std::fflush(stderr);
  std::exit(hang_exit_code);
}

void sampler_thread(std::shared_ptr<SamplerShared> shared) {
  std::optional<std::uint64_t> hang_secs = env_switches::hang_secs();
  std::optional<std::uint64_t> last;
  std::uint64_t since = quorl_os::time::now_ns();
  std::uintptr_t frames[max_frames];
  while (!shared->stop.load()) {
    quorl_os::time::sleep_ns(period_ns);
    if (gate_enabled.load() && !gate_open.load()) continue;
    std::size_t n;
    {
      // The main thread may hold the allocator's lock while it answers.
      alloc::NoAllocScope no_alloc;
      n = quorl_os::thread_stop::sample(shared->main_tid, frames, max_frames, answer_timeout_ns);
    }
    if (n > 0) {
      Sample s;
      s.reserve(n + 1);
      s.push_back(gated_counter.load());
      s.insert(s.end(), frames, frames + n);
      shared->samples.lock()->push_back(std::move(s));
    }
    if (!hang_secs) continue;
    std::uint64_t m = gated_counter.load();
    if (m != last) {
      last = m;
      since = quorl_os::time::now_ns();
    } else if (n > 0 && (quorl_os::time::now_ns() - since) / 1'000'000'000 >= *hang_secs) {
      hang_stop(m, *hang_secs, frames, n);
    }
  }
}

using Counts = std::unordered_map<std::string, std::uint64_t>;

void append_rows(std::string& out, const Counts& counts, std::size_t limit, std::uint64_t total) {
  std::vector<std::pair<std::string, std::uint64_t>> rows(counts.begin(), counts.end());
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (rows.size() > limit) rows.resize(limit);
  for (const auto& [name, count] : rows) {
    double pct = total ? static_cast<double>(count) * 100.0 / static_cast<double>(total) : 0.0;
    out += fmt::format("{:6.2f}% {:7} {}\n", pct, count, name);
  }
}

}  // namespace

Sampler start_sampler(std::string report_path) {
  auto shared = std::make_shared<SamplerShared>();
  shared->samples.lock()->reserve(initial_room);
  shared->main_tid = quorl_os::thread::current_tid();
  quorl_os::thread_stop::install();
  std::thread t;
  try {
    t = std::thread([shared] { sampler_thread(shared); });
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
  return Sampler{std::move(report_path), std::move(shared), std::move(t)};
}

void set_gate_enabled(bool on) { gate_enabled.store(on); }
std::uint64_t gated_frames() { return gated_counter.load(); }

void frame_gate(bool open) {
  gate_open.store(open);
  if (const auto& threshold = env_switches::sample_slow_ms()) {
    auto start_ns = slow_frame_start().lock();
    if (open) {
      *start_ns = quorl_os::time::now_ns();
      return;
    }
    if (*start_ns) {
      double ms = static_cast<double>(quorl_os::time::now_ns() - **start_ns) / 1e6;
      start_ns->reset();
      if (ms >= *threshold) mark_slow_frame();
    }
  } else if (open) {
    return;
  }
  if (!open) gated_counter.fetch_add(1);
}

std::string clean_symbol_name(std::string_view raw) {
  if (raw.size() < 3 || raw.substr(0, 3) != "_ZN") return std::string(raw);
  std::string out;
  std::size_t at = 3;
  bool first = true;
  while (at < raw.size() && raw[at] >= '0' && raw[at] <= '9') {
    std::size_t len = 0;
    while (at < raw.size() && raw[at] >= '0' && raw[at] <= '9')
      len = len * 10 + static_cast<std::size_t>(raw[at++] - '0');
    if (len > raw.size() - at) break;
    std::string seg(raw.substr(at, len));
    at += len;
    if (len == 17 && seg[0] == 'h') continue;
    for (auto [from, to] : {std::pair{"$LT$", "<"}, {"$GT$", ">"}, {"$u20$", " "}, {"$C$", ","}, {"..", "::"}}) {
      std::string_view f(from);
      for (std::size_t p = seg.find(f); p != std::string::npos; p = seg.find(f, p + std::string_view(to).size())) {
        seg.replace(p, f.size(), to);
      }
    }
    if (!first) out += "::";
    out += seg;
    first = false;
  }
  return out;
}

std::map<std::uint64_t, std::string> symbolise_addresses(const std::vector<std::uint64_t>& addresses) {
  std::map<std::uint64_t, std::string> names;
  bool dbg = env_switches::sample_dbg();
  for (std::uint64_t a : addresses) {
    if (names.count(a)) continue;
    auto frames = quorl_os::symbols::resolve(a);
    // The function the address lies in is the outermost of an inlined chain.
    std::string name = frames.empty() ? std::string() : frames.back().function;
    if (name.empty()) {
      if (dbg) fmt::print(stderr, "SymFromAddr {}: no symbol\n", hex(a));
      name = hex(a);
    } else {
      name = clean_symbol_name(name);
    }
    names.emplace(a, std::move(name));
  }
  return names;
}

Report build_report(const std::vector<Sample>& all, const std::map<std::uint64_t, std::string>& names,
                    const ReportOptions& options) {
  auto name_of = [&](std::uint64_t a) {
    auto it = names.find(a);
    return it != names.end() ? it->second : hex(a);
  };
  std::vector<const Sample*> kept;
  for (const Sample& s : all) {
    if (s.empty()) continue;
    if (options.root &&
        std::none_of(s.begin(), s.end(), [&](auto a) { return name_of(a).find(*options.root) != std::string::npos; })) {
      continue;
    }
    kept.push_back(&s);
  }
  std::uint64_t total = kept.size();
  Counts self, inclusive;
  for (const Sample* s : kept) {
    ++self[name_of(s->front())];
    std::set<std::string> seen;
    for (auto a : *s) seen.insert(name_of(a));
    for (const auto& n : seen) ++inclusive[n];
  }
  std::string out = fmt::format("samples {}\n\n== self time ==\n", total);
  append_rows(out, self, self_rows, total);
  out += "\n== inclusive ==\n";
  append_rows(out, inclusive, inclusive_rows, total);
  if (options.stacks) {
    Counts stacks;
    for (const Sample* s : kept) {
      if (name_of(s->front()).find(*options.stacks) == std::string::npos) continue;
      std::string key;
      for (std::size_t i = 0; i < s->size() && i < stack_depth; ++i) key += (i ? " <- " : "") + name_of((*s)[i]);
      ++stacks[key];
    }
    std::vector<std::pair<std::string, std::uint64_t>> rows(stacks.begin(), stacks.end());
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (rows.size() > stack_rows) rows.resize(stack_rows);
    out += fmt::format("\n== stacks ending in {} ==\n", *options.stacks);
    for (const auto& [key, count] : rows) out += fmt::format("{:6}  {}\n", count, key);
  }
  return {std::move(out), total};
}

void sampler_finish(Sampler sampler) {
  sampler.shared->stop.store(true);
  if (sampler.thread.joinable()) sampler.thread.join();
  std::vector<Sample> samples;
  samples.swap(*sampler.shared->samples.lock());
  if (env_switches::sample_slow_ms()) {
    std::set<std::uint64_t> slow;
    {
      alloc::routing::SuspendScope outside_arena;
      auto list = slow_frames().lock();
      slow.insert(list->begin(), list->end());
    }
    std::erase_if(samples, [&](const Sample& s) { return !slow.count(s.front()); });
  }
  for (Sample& s : samples) s.erase(s.begin());
  fmt::print(stderr, "prof: exe base {}\n", hex(quorl_os::process::image_base()));
  std::vector<std::uint64_t> addrs;
  for (const Sample& s : samples) addrs.insert(addrs.end(), s.begin(), s.end());
  std::sort(addrs.begin(), addrs.end());
  addrs.erase(std::unique(addrs.begin(), addrs.end()), addrs.end());
  auto names = symbolise_addresses(addrs);
  ReportOptions options{env_switches::sample_root(), env_switches::sample_stacks()};
  Report report = build_report(samples, names, options);
  if (auto written = fileio::write_replacing(sampler.report_path, report.text, ".tmp"); written) {
    fmt::print(stderr, "prof: {} samples -> {}\n", report.total, sampler.report_path);
  } else {
    fmt::print(stderr, "prof: {}: {}\n", sampler.report_path, written.error());
  }
}

}  // namespace quorl::prof
