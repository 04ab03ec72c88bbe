#include "quorl_link/src/build_report.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "quorl_core/src/link/unbuilt.hpp"
#include "quorl_link_abi/src/seam_site.hpp"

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

std::vector<AnsweredSeam> answered_seams() {
  std::map<std::string, std::size_t> imports;
  for (const std::string& name : quorl_link_abi::seams_answered()) imports.try_emplace(name, 0);
  for (const quorl_link_abi::SeamSite* site : quorl_link_abi::SeamSite::all()) {
    if (auto it = imports.find(site->name()); it != imports.end()) ++it->second;
  }
  std::vector<AnsweredSeam> out;
  for (const auto& [name, n] : imports) out.push_back({name, n});
  return out;
}

std::string build_report_text(const std::vector<UnbuiltFunction>& unbuilt, const std::vector<AnsweredSeam>& seams) {
  std::string text;
  for (const auto& f : unbuilt) text += fmt::format("not built: {} ({} imports): {}\n", f.name, f.files.size(), f.text);
  text += fmt::format("{} game functions are not built yet\n", unbuilt.size());
  for (const auto& s : seams)
    text += fmt::format("seam: {} ({} imports): answered, not built yet\n", s.name, s.imports);
  text += fmt::format("{} seams answered; their functions are not built yet\n", seams.size());
  return text;
}

void print_build_report(std::FILE* out) {
  fmt::print(out, "{}", build_report_text(unbuilt_functions(), answered_seams()));
}

}  // namespace quorl_link
