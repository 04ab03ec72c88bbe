// The mod disc check: a mod disc is played only when its main executable is
// the retail disc's, byte for byte.
#include <fmt/format.h>

#include "quorl/src/launcher_compat.hpp"
#include "quorl_os/src/file.hpp"

namespace quorl::launcher_compat {
namespace {

constexpr std::string_view game_id = "TQXE01";
constexpr std::uint64_t executable_offset_at = 0x420;
constexpr std::uint64_t pvx_header_bytes = 256;
// An executable longer than this counts as unreadable.
constexpr std::uint64_t max_code_bytes = 256u << 20;

std::uint32_t be32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

}  // namespace

std::optional<std::string> read_at(const std::string& path, std::uint64_t offset, std::uint64_t length) {
  auto file = quorl_os::file::ReadOnlyFile::open(path.c_str());
  if (!file.is_open()) return std::nullopt;
  std::string out(length, '\0');
  auto r = file.read_at(offset, {reinterpret_cast<std::uint8_t*>(out.data()), out.size()});
  if (r.error != 0 || r.bytes != length) return std::nullopt;
  return out;
}

std::uint64_t pvx_section_end(std::string_view header, int i) {
  return std::uint64_t{be32(header, 4 * static_cast<std::size_t>(i))} +
         be32(header, 0x90 + 4 * static_cast<std::size_t>(i));
}

std::optional<std::string> disc_game_code(const std::string& path) {
  auto id = read_at(path, 0, game_id.size());
  if (!id || *id != game_id) return std::nullopt;
  auto at = read_at(path, executable_offset_at, 4);
  if (!at) return std::nullopt;
  const std::uint64_t offset = be32(*at, 0);
  auto header = read_at(path, offset, pvx_header_bytes);
  if (!header) return std::nullopt;
  std::uint64_t length = pvx_header_bytes;
  for (int i = 0; i < 18; ++i) length = std::max(length, pvx_section_end(*header, i));
  if (length > max_code_bytes) return std::nullopt;
  return read_at(path, offset, length);
}

void decide_disc(LaunchPlan& plan, const std::optional<std::string>& retail, const std::optional<std::string>& mod) {
  auto insert = [&](const std::string& path) { plan.play_args.insert(plan.play_args.begin() + 1, {"--iso", path}); };
  if (!mod) {
    if (retail) insert(*retail);
    return;
  }
  std::string reason;
  if (!retail) {
    reason = "no retail --iso to compare it with";
  } else if (auto mod_code = disc_game_code(*mod); !mod_code) {
    reason = "not a readable Quorl NTSC disc";
  } else if (auto retail_code = disc_game_code(*retail); !retail_code) {
    reason = "the retail disc is not readable";
  } else if (*mod_code == *retail_code) {
    plan.notes.push_back(fmt::format("mod disc {}: the retail game's code, its files played as a disc", *mod));
    insert(*mod);
    return;
  } else {
    reason = "its game code differs from the retail disc's";
  }
  plan.unsupported.push_back(fmt::format("--mod-iso {} ({})", *mod, reason));
}

}  // namespace quorl::launcher_compat
