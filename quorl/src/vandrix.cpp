#include "quorl/src/vandrix.hpp"

#include "quorl_core/src/text.hpp"

namespace quorl::vandrix {

std::optional<std::vector<std::string>> init_from_env() { return std::nullopt; }

bool bridge_active() { return false; }

bool is_embedded() { return false; }

std::optional<std::string> data_dir() { return std::nullopt; }

std::string crash_notice(std::string_view fault) {
  auto cut = fault.find_first_of("\n\r;");
  std::string_view head = fault.substr(0, cut);
  while (!head.empty() && (head.back() == ' ' || head.back() == '\t' || head.back() == '\n' || head.back() == '\r' ||
                           head.back() == '\f' || head.back() == '\v')) {
    head.remove_suffix(1);
  }
  std::string body;
  if (head.empty() || head.find_first_of("/\\") != std::string_view::npos) {
    body = "fatal error";
  } else {
    // Keep at most 160 characters (not bytes).
    std::size_t chars = 0, i = 0;
    while (i < head.size() && chars < 160) {
      ++i;
      while (i < head.size() && (static_cast<unsigned char>(head[i]) & 0xC0) == 0x80) ++i;
      ++chars;
    }
    body = std::string(head.substr(0, i));
  }
  return "crash: " + body;
}

}  // namespace quorl::vandrix
