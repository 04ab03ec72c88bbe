#include "quorl_modes/src/tu/vuru_game.hpp"

#include <cstring>

namespace vuru_game {

std::uint32_t attribute_index(const char* name) {
  if (auto f = attribute_index_override.fn) return f(name);
  for (std::uint32_t i = 0; i < attribute_names.size(); ++i) {
    if (std::strcmp(attribute_names[i].name, name) == 0) return i;
  }
  return 0xFFFFFFFFu;
}

}  // namespace vuru_game
