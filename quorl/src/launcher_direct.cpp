// Plovit Direct from the launcher's lobby: the connect code check and the
// play command's matchmaking arguments. Test runs never reach the real
// service.
#include <fmt/format.h>

#include <filesystem>

#include "quorl/src/env_switches.hpp"
#include "quorl/src/launcher_compat.hpp"

namespace quorl::launcher_compat {
namespace {

std::optional<std::string> nonempty(std::optional<std::string> v) {
  if (v && v->empty()) return std::nullopt;
  return v;
}

// The host of a URL: after the first "://" (up to a second one), up to its
// first ":" or "/"; empty without "://".
std::string_view url_host(std::string_view url) {
  std::size_t at = url.find("://");
  if (at == std::string_view::npos) return {};
  std::string_view rest = url.substr(at + 3);
  rest = rest.substr(0, rest.find("://"));
  return rest.substr(0, rest.find_first_of(":/"));
}

}  // namespace

bool valid_direct_code(std::string_view code) {
  const std::size_t hash = code.find('#');
  if (hash == std::string_view::npos || hash == 0 || hash + 1 == code.size() || code.size() > 18) return false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (i == hash) continue;
    const char c = code[i];
    const bool digit = c >= '0' && c <= '9';
    const bool letter = i < hash && c >= 'A' && c <= 'Z';
    if (!digit && !letter) return false;
  }
  return true;
}

std::string masked_code(std::string_view code) {
  const std::size_t hash = code.find('#');
  std::string out;
  if (!code.empty()) out += code[0];
  out += "***#";
  if (hash != std::string_view::npos) out.append(code.size() - hash - 1, '*');
  return out;
}

DirectArgs lobby_direct_args(std::string_view code, std::uint32_t character, const std::optional<std::string>& login) {
  namespace sw = env_switches;
  DirectArgs out;
  const std::string port = nonempty(sw::plovit_np_port()).value_or(nonempty(sw::plovit_udp_port()).value_or("51441"));
  const bool test_run =
      nonempty(sw::pad_script()) || sw::window_hidden() == "1" || nonempty(sw::launcher_test()).has_value();
  if (std::optional<std::string> url = nonempty(sw::plovit_mm_url())) {
    const std::string_view host = url_host(*url);
    if (host != "127.0.0.1" && host != "localhost") {
      out.refusal = "QUORL_PLOVIT_MM_URL must be a loopback mock";
      return out;
    }
    out.args = {"--plovit-mm",   *url,
                "--plovit-port", port,
                "--plovit-code", nonempty(sw::plovit_test_code()).value_or("APZT#662")};
  } else if (test_run) {
    out.refusal = "a test run needs the loopback mock (QUORL_PLOVIT_MM_URL), never Plovit's servers";
    return out;
  } else {
    std::optional<std::string> user = nonempty(sw::plovit_user_json());
    if (!user && login) user = (std::filesystem::path(*login) / "user.json").string();
    if (!user) {
      out.refusal = "no Plovit login (--user-dir)";
      return out;
    }
    out.args = {"--plovit-mm",
                std::string(default_queue_endpoint),
                "--plovit-mm-real",
                "--plovit-user-json",
                *user,
                "--plovit-port",
                port};
  }
  for (std::string a : {std::string("--plovit-mm-mode"), std::string("direct"), std::string("--plovit-search"),
                        std::string(code), std::string("--plovit-char"), std::to_string(character)}) {
    out.args.push_back(std::move(a));
  }
  if (std::optional<std::string> s = nonempty(sw::plovit_np_max_seconds())) {
    out.args.push_back("--plovit-max-seconds");
    out.args.push_back(*s);
  }
  out.log = fmt::format("--lobby-direct {}: Plovit Direct, character {}", masked_code(code), character);
  return out;
}

}  // namespace quorl::launcher_compat
