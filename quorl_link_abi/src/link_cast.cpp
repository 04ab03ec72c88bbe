#include "quorl_link_abi/src/link_cast.hpp"

#include <fmt/format.h>

#include "quorl_core/src/link/missing.hpp"
#include "quorl_os/src/file.hpp"

namespace quorl_link_abi {
namespace {

constinit LinkCastCounter process_counter;

}  // namespace

std::string link_cast_line(std::uint32_t site, std::string_view from, std::string_view to) {
  return fmt::format("link cast: NULL -> reference {} -> {} (site {})\n", from, to, site);
}

void link_cast_warning(std::uint32_t site, std::string_view from, std::string_view to) {
  if (!process_counter.admit()) return;
  std::string line = link_cast_line(site, from, to);
  quorl_os::file::write_stderr(line);
}

std::string cast_failure_text(CastFailure kind, std::string_view from, std::string_view to, std::uint32_t site) {
  switch (kind) {
    case CastFailure::size: return fmt::format("link cast: size mismatch {} -> {} (site {})", from, to, site);
    case CastFailure::float_int: return fmt::format("link cast: float/int mismatch {} -> {} (site {})", from, to, site);
    case CastFailure::pointer_int: break;
  }
  return fmt::format("link cast: {} -> {} (site {})", from, to, site);
}

void cast_failure(CastFailure kind, std::string_view from, std::string_view to, std::uint32_t site,
                  std::source_location where) {
  quorl::link::stop(cast_failure_text(kind, from, to, site), where);
}

}  // namespace quorl_link_abi
