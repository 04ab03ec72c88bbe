#include "quorl_modes/src/tu/qel_ext.hpp"

#include "quorl_link_abi/src/by_name.hpp"
#include "quorl_link_abi/src/oracle.hpp"

namespace qel_ext {
namespace {

constexpr std::int32_t first_external = 26;

// Offered to the oracle, else by name through the fallback resolver.
template <class R>
R ask(std::string_view name, std::uint32_t value) {
  const quorl_link_abi::OracleArg cells[1] = {quorl_link_abi::oracle_arg(value)};
  quorl_link_abi::OracleAnswer a = quorl_link_abi::OracleCall(name, cells, {}, quorl_link_abi::oracle_result<R>());
  if (a.handled) return quorl_link_abi::from_word<R>(a.value);
  return quorl_link_abi::call_by_name_as<R>(quorl_link_abi::CallSite::one_slot, name, value);
}

std::int32_t external_index(std::uint32_t kind) { return ask<std::int32_t>("Qel_PortCKindToExt", kind); }

}  // namespace

const char* fighter_name_for_ckind(std::uint32_t kind) {
  if (kind < 34 || kind > 127) return nullptr;
  if (external_index(kind) < first_external) return nullptr;
  auto ext = static_cast<std::uint32_t>(external_index(kind));
  return ask<const char*>("Qel_FighterName", ext);
}

bool is_fighter_ckind(std::int32_t kind) {
  if (kind < 0) return false;
  if (kind <= 25) return kind >= 20 || ((0x3BFFFu >> kind) & 1) != 0;
  if (kind <= 33 || kind > 127) return false;
  return external_index(static_cast<std::uint32_t>(kind)) >= first_external;
}

}  // namespace qel_ext

namespace envoy {

bool store_header_ok(const std::uint32_t* words, std::uint64_t count) {
  if (count < 48 || words[0] != store_magic || words[1] < 5 || words[1] > 9) return false;
  std::uint32_t digest = 0x811C9DC5u;
  for (int i = 0; i < 47; ++i) {
    for (int b = 0; b < 4; ++b) {
      digest ^= (words[i] >> (8 * b)) & 0xFFu;
      digest *= 0x01000193u;
    }
  }
  return digest == words[47];
}

}  // namespace envoy
