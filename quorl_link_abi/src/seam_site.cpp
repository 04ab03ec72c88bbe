#include "quorl_link_abi/src/seam_site.hpp"

#include <atomic>

#include "quorl_core/src/guarded.hpp"
#include "quorl_core/src/link/stub_log.hpp"
#include "quorl_os/src/file.hpp"

namespace quorl_link_abi {
namespace {

// Sites link themselves in during static initialisation, on one thread.
constinit const SeamSite* head = nullptr;
constinit std::atomic<TickSource> tick_source{nullptr};

struct Answered {
  quorl::link::StubLog log;
  quorl::Guarded<std::vector<std::string>> names;
};

Answered& answered() {
  static Answered a;
  return a;
}

}  // namespace

void set_seam_tick_source(TickSource source) { tick_source.store(source, std::memory_order_relaxed); }

std::uint64_t seam_ticks() {
  TickSource source = tick_source.load(std::memory_order_relaxed);
  return source != nullptr ? source() : 0;
}

void note_seam_answer(const char* name) {
  Answered& a = answered();
  if (!a.log.first_time(name)) return;
  a.names.lock()->emplace_back(name);
  std::string line = std::string("seam ") + name + ": not built yet\n";
  quorl_os::file::write_stderr(line);
}

std::vector<std::string> seams_answered() {
  return answered().names.with([](const std::vector<std::string>& names) { return names; });
}

void SeamSite::link_in() {
  next_ = head;
  head = this;
}

std::vector<const SeamSite*> SeamSite::all() {
  std::vector<const SeamSite*> out;
  for (const SeamSite* s = head; s != nullptr; s = s->next_) out.push_back(s);
  return {out.rbegin(), out.rend()};
}

}  // namespace quorl_link_abi
