#include "quorl/src/card_import.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "quorl/src/env_switches.hpp"

namespace quorl::card_import {
namespace {

namespace fs = std::filesystem;

// The first save of the program's card folder: its first regular file in
// name order.
std::optional<std::string> first_save(const std::string& card_dir) {
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(card_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_regular_file(type_ec)) files.push_back(it->path());
  }
  if (files.empty()) return std::nullopt;
  std::sort(files.begin(), files.end());
  return files.front().string();
}

}  // namespace

std::string launcher_card_import(const std::string& launcher_dir, const std::string& card_dir) {
  if (std::optional<std::string> v = env_switches::card_import(); v && v->starts_with("0")) {
    return "card-import: off (QUORL_CARD_IMPORT=0)";
  }
  if (std::optional<std::string> save = first_save(card_dir)) {
    return fmt::format("card-import: not needed, this card already has a save ({})", *save);
  }
  std::error_code ec;
  if (!fs::is_directory(launcher_dir, ec)) return fmt::format("card-import: no card at {} to import", launcher_dir);
  // The conversion of the launcher's card files is the card tool's.
  return "card-import: the card tool is not available in this build yet";
}

}  // namespace quorl::card_import
