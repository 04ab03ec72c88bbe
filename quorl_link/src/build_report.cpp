#include "quorl_link/src/build_report.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "quorl_core/src/link/unbuilt.hpp"

namespace quorl_link {

std::vector<UnbuiltFunction> unbuilt_functions() {
  std::map<std::string, UnbuiltFunction> by_name;
  for (const quorl::link::Unbuilt* e : quorl::link::Unbuilt::all()) {
    if (e->installed()) continue;
    auto [it, fresh] = by_name.try_emplace(e->name());
    if (fresh) {
      it->second.name = e->name();
      it->second.text = quorl::link::missing_text(e->missing(), e->name());
    }
    it->second.files.emplace_back(e->file());
  }
  std::vector<UnbuiltFunction> out;
  for (auto& [name, f] : by_name) {
    std::sort(f.files.begin(), f.files.end());
    out.push_back(std::move(f));
  }
  return out;
}

void print_build_report(std::FILE* out) {
  auto list = unbuilt_functions();
  for (const auto& f : list) fmt::print(out, "not built: {} ({} imports): {}\n", f.name, f.files.size(), f.text);
  fmt::print(out, "{} game functions are not built yet\n", list.size());
}

}  // namespace quorl_link
