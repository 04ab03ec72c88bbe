#pragma once
// The launcher's memory card, imported into the program's card folder the
// first time a launcher-started run sees it.
#include <string>

namespace quorl::card_import {

// One report line; never fails.
std::string launcher_card_import(const std::string& launcher_dir, const std::string& card_dir);

}  // namespace quorl::card_import
