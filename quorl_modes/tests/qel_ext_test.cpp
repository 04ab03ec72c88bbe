// Added fighters' kinds as the mod hosts ask about them, and the envoy
// store header check.
#include "quorl_modes/src/tu/qel_ext.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "quorl_modes/tests/forwarder_env.hpp"

namespace {

using quorl_link_abi::Resolver;
using namespace quorl_modes_test;

const char mod_name[] = "Added";

// Kinds 40 and up are added fighters (external index kind - 10).
std::uint64_t mod_host(const char* name, std::uint64_t length, const std::uint64_t* words, std::uint64_t count) {
  resolver<1>(name, length, words, count);
  std::string n(name, length);
  if (n == "Qel_PortCKindToExt") return words[0] >= 40 ? words[0] - 10 : 0xFFFFFFFFu;
  if (n == "Qel_FighterName") return reinterpret_cast<std::uintptr_t>(mod_name);
  return 0;
}

TEST_F(Forwarders, FighterKinds) {
  for (std::int32_t k : {14, 18, 19, 26, 33, 128, -1}) EXPECT_FALSE(qel_ext::is_fighter_ckind(k)) << k;
  for (std::int32_t k : {0, 13, 15, 17, 20, 25}) EXPECT_TRUE(qel_ext::is_fighter_ckind(k)) << k;
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(stop_text([] { qel_ext::is_fighter_ckind(40); }), "TODO: Qel_PortCKindToExt is not ported");
  quorl_link_abi::set_resolver(Resolver::fallback, mod_host);
  EXPECT_TRUE(qel_ext::is_fighter_ckind(40));
  EXPECT_FALSE(qel_ext::is_fighter_ckind(35));
  EXPECT_EQ(qel_ext::fighter_name_for_ckind(33), nullptr);
  EXPECT_EQ(qel_ext::fighter_name_for_ckind(35), nullptr);
  calls().clear();
  EXPECT_EQ(qel_ext::fighter_name_for_ckind(41), mod_name);
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_EQ(calls()[2].name, "Qel_FighterName");
  EXPECT_EQ(calls()[2].words, std::vector<std::uint64_t>{31});
}

TEST(EnvoyStore, HeaderMagicVersionAndDigest) {
  std::uint32_t h[48] = {};
  h[0] = envoy::store_magic;
  h[1] = 7;
  h[2] = 0x01020304;
  std::uint32_t digest = 0x811C9DC5u;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(h);
  for (int i = 0; i < 188; ++i) digest = (digest ^ bytes[i]) * 0x01000193u;  // little-endian host
  h[47] = digest;
  EXPECT_TRUE(envoy::store_header_ok(h, 48));
  EXPECT_FALSE(envoy::store_header_ok(h, 47));
  h[47] ^= 1;
  EXPECT_FALSE(envoy::store_header_ok(h, 48));
  h[47] ^= 1;
  h[1] = 10;
  EXPECT_FALSE(envoy::store_header_ok(h, 48));
  h[1] = 7;
  h[0] = 0x52564E45;
  EXPECT_FALSE(envoy::store_header_ok(h, 48));
}

}  // namespace
