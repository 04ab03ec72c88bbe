#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/host/block.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/src/host/ranges.hpp"
#include "quorl_engine/src/snapshot/cow.hpp"
#include "quorl_engine/src/snapshot/memwatch.hpp"
#include "quorl_engine/src/snapshot/snapshot.hpp"
#include "quorl_os/src/write_watch.hpp"
#include "tests/support/child.hpp"
#include "tests/support/panic_text.hpp"

namespace {

namespace snap = quorl_engine::snapshot;
using quorl_engine::snapshot::page_bytes;
using quorl_engine::snapshot::PageBits;

// A second, byte-by-byte reading of the digest rule.
std::uint64_t reference_digest(std::uint64_t page, const unsigned char* data, std::size_t len) {
  const std::uint64_t seed = page * 0x9e3779b97f4a7c15ull;
  std::uint64_t acc[8] = {0xc2b2ae3d27d4eb4full, 0x9e3779b1ull,         0x85ebca77c2b2ae63ull, 0x165667b19e3779f9ull,
                          0x9e3779b97f4a7c15ull, 0x27d4eb2f165667c5ull, 0xc4ceb9fe1a85ec53ull, 0xff51afd7ed558ccdull};
  const unsigned char secret[64] = {0xb8, 0xfe, 0x6c, 0x39, 0x23, 0xa4, 0x4b, 0xbe, 0x7c, 0x01, 0x81, 0x2c, 0xf7,
                                    0x21, 0xad, 0x1c, 0xde, 0xd4, 0x6d, 0xe9, 0x83, 0x90, 0x97, 0xdb, 0x72, 0x40,
                                    0xa4, 0xa4, 0xb7, 0xb3, 0x67, 0x1f, 0xcb, 0x79, 0xe6, 0x4e, 0xcc, 0xc0, 0xe5,
                                    0x78, 0x82, 0x5a, 0xd0, 0x7d, 0xcc, 0xff, 0x72, 0x21, 0xb8, 0x08, 0x46, 0x74,
                                    0xf7, 0x43, 0x24, 0x8e, 0xe0, 0x35, 0x90, 0xe6, 0x81, 0x3a, 0x26, 0x4c};
  auto le = [](const unsigned char* p) {
    std::uint64_t v = 0;
    for (int b = 7; b >= 0; --b) v = (v << 8) | p[b];
    return v;
  };
  for (std::size_t off = 0; off + 64 <= len; off += 64) {
    for (int i = 0; i < 8; ++i) {
      std::uint64_t d = le(data + off + 8 * i);
      acc[i] += d;
      std::uint64_t x = d ^ le(secret + 8 * i) ^ seed;
      acc[i ^ 1] += (x >> 32) * (x & 0xffffffffull);
    }
  }
  auto mix = [](std::uint64_t h, std::uint64_t c, std::uint64_t prev) {
    std::uint64_t m = (h ^ c ^ (prev >> 31)) * 0x100000001b3ull;
    return (m << 29) | (m >> 35);
  };
  std::uint64_t h = seed ^ 0x2d358dccaa6c78a5ull;
  h = mix(h, acc[1], 0);
  h = mix(h, acc[0], acc[1]);
  h = mix(h, acc[3], acc[0]);
  h = mix(h, acc[2], acc[3]);
  h = mix(h, acc[5], acc[2]);
  h = mix(h, acc[4], acc[5]);
  h = mix(h, acc[7], acc[4]);
  h = mix(h, acc[6], acc[7]);
  return h ^ (acc[6] >> 31) ^ (h >> 33);
}

std::vector<unsigned char> random_bytes(std::size_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::vector<unsigned char> v(n);
  for (auto& b : v) b = static_cast<unsigned char>(gen());
  return v;
}

TEST(PageDigest, KnownValues) {
  std::vector<unsigned char> zeros(page_bytes, 0);
  std::vector<unsigned char> abc(64, 0);
  std::memcpy(abc.data(), "abc", 3);
  EXPECT_EQ(snap::page_digest(0, zeros.data(), page_bytes), 0xf3f8e19ea53c436cull);
  EXPECT_EQ(snap::page_digest(1, zeros.data(), page_bytes), 0xdcd40573d7542676ull);
  EXPECT_EQ(snap::page_digest(0, abc.data(), 64), 0xf4206820e3ce1149ull);
}

TEST(PageDigest, MatchesTheRuleOnRandomData) {
  struct Case {
    std::uint64_t page;
    std::size_t len;
  };
  for (Case c : {Case{0, 4096}, Case{7, 4096}, Case{0xffffffff, 4096}, Case{3, 64}, Case{5, 640}, Case{9, 0}}) {
    auto data = random_bytes(4096, static_cast<unsigned>(c.page + c.len));
    const std::uint64_t want = reference_digest(c.page, data.data(), c.len);
    EXPECT_EQ(snap::page_digest(c.page, data.data(), c.len), want) << c.page << " " << c.len;
    // Every instruction-set form gives the rule's digest.
    for (auto form : {snap::DigestForm::scalar, snap::DigestForm::sse2}) {
      EXPECT_EQ(snap::page_digest_with(form, c.page, data.data(), c.len), want) << c.page << " " << c.len;
    }
  }
}

TEST(PageDigest, BytesPastTheLastWholeStripeAreIgnored) {
  auto data = random_bytes(200, 1);
  const std::uint64_t whole = snap::page_digest(4, data.data(), 192);
  EXPECT_EQ(snap::page_digest(4, data.data(), 200), whole);
  data[195] ^= 0xff;
  EXPECT_EQ(snap::page_digest(4, data.data(), 200), whole);
  data[191] ^= 0xff;
  EXPECT_NE(snap::page_digest(4, data.data(), 200), whole);
  // Shorter than one stripe: the same as no data.
  EXPECT_EQ(snap::page_digest(4, data.data(), 63), snap::page_digest(4, nullptr, 0));
}

TEST(PageDigest, PageIndexSeedsIt) {
  auto data = random_bytes(page_bytes, 2);
  EXPECT_NE(snap::page_digest(10, data.data(), page_bytes), snap::page_digest(11, data.data(), page_bytes));
  // Every word and every position matters.
  const std::uint64_t d = snap::page_digest(10, data.data(), page_bytes);
  for (std::size_t at : {0u, 8u, 63u, 64u, 4095u}) {
    auto changed = data;
    changed[at] ^= 1;
    EXPECT_NE(snap::page_digest(10, changed.data(), page_bytes), d) << at;
  }
}

TEST(PagesToDigest, ChangedOrNotYetDigestedBelowTheCount) {
  PageBits digested, changed;
  for (std::size_t p : {1, 2, 3, 9}) digested.set(p);
  changed.set(2);
  changed.set(70);
  const std::vector<std::uint32_t> candidates = {0, 1, 2, 3, 9, 12, 70};
  EXPECT_EQ(snap::pages_to_digest(candidates, 100, digested, changed), (std::vector<std::uint32_t>{0, 2, 12, 70}));
  EXPECT_EQ(snap::pages_to_digest(candidates, 10, digested, changed), (std::vector<std::uint32_t>{0, 2}));
  EXPECT_TRUE(snap::pages_to_digest({}, 10, digested, changed).empty());
}

// A live block and a base image of `pages` pages for the digest workers.
struct Blocks {
  explicit Blocks(std::size_t pages) : live(random_bytes(pages * page_bytes, 3)), base(live) {}
  std::vector<unsigned char> live, base;

  std::vector<snap::DigestWork> work(const std::vector<std::uint32_t>& pages) const {
    std::vector<snap::DigestWork> w;
    for (auto p : pages) w.push_back(snap::DigestWork{base.data() + p * page_bytes, p, {}});
    return w;
  }
  std::uintptr_t live_start() const { return reinterpret_cast<std::uintptr_t>(live.data()); }
};

TEST(DigestPages, DigestsLiveAndBaseAndUsesCachedBaseDigests) {
  Blocks b(4);
  b.live[2 * page_bytes + 5] ^= 0x40;
  auto work = b.work({0, 2, 3});
  work[2].base_digest = {1, 1234};  // a valid cached entry is taken as is
  auto out = snap::digest_pages(work, b.live_start(), b.live.size());
  ASSERT_EQ(out.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::uint32_t p = work[i].page;
    EXPECT_EQ(out[i].page, p);
    EXPECT_EQ(out[i].live_digest, reference_digest(p, b.live.data() + p * page_bytes, page_bytes));
  }
  EXPECT_FALSE(out[0].differs);
  EXPECT_EQ(out[0].base_digest, out[0].live_digest);
  EXPECT_TRUE(out[1].differs);
  EXPECT_EQ(out[1].base_digest, reference_digest(2, b.base.data() + 2 * page_bytes, page_bytes));
  EXPECT_TRUE(out[2].differs);
  EXPECT_EQ(out[2].base_digest, 1234u);
}

TEST(DigestInParallel, ChunksComeBackInOrder) {
  Blocks b(10);
  std::vector<std::uint32_t> pages = {9, 0, 4, 5, 1, 7, 2};
  auto work = b.work(pages);
  auto serial = snap::digest_pages(work, b.live_start(), b.live.size());
  for (std::size_t chunk : {1u, 3u, 7u, 50u}) {
    auto parts = snap::digest_in_parallel(work, chunk, b.live_start(), b.live.size());
    EXPECT_EQ(parts.size(), (pages.size() + chunk - 1) / chunk) << chunk;
    std::vector<std::uint32_t> order;
    std::vector<std::uint64_t> digests;
    for (std::size_t c = 0; c < parts.size(); ++c) {
      EXPECT_LE(parts[c].size(), chunk);
      for (const auto& r : parts[c]) {
        order.push_back(r.page);
        digests.push_back(r.live_digest);
      }
    }
    EXPECT_EQ(order, pages) << chunk;
    for (std::size_t i = 0; i < serial.size(); ++i) EXPECT_EQ(digests[i], serial[i].live_digest);
  }
  EXPECT_TRUE(snap::digest_in_parallel({}, 4, b.live_start(), b.live.size()).empty());
}

using quorl::test::panic_text;

TEST(DigestInParallel, Failures) {
  Blocks b(2);
  auto work = b.work({0, 1});
  EXPECT_EQ(panic_text([&] { snap::digest_in_parallel(work, 0, b.live_start(), b.live.size()); }),
            "chunk size must be non-zero");
  // A page beyond the live block fails on its thread.
  EXPECT_EQ(panic_text([&] { snap::digest_in_parallel(work, 1, b.live_start(), page_bytes); }),
            "a scoped thread panicked");
}

}  // namespace

// --- with a real capture (one per forked child: a process holds one
// Snapshotter at a time)

namespace quorl_engine::snapshot_testing {

std::uintptr_t boot_host_block(std::size_t bytes) {
  for (const char* name :
       {"QUORL_SNAP_STATIC_SCAN", "QUORL_SNAP_CHECK", "QUORL_SNAP_CHECK_NOMASK", "QUORL_SNAP_NOINC",
        "QUORL_SNAP_CHECK_POKE", "QUORL_HASH_VERIFY", "QUORL_SNAP_BGCOPY", "QUORL_SNAP_DBG", "QUORL_SNAP_STATS"}) {
    ::unsetenv(name);
  }
  // These tests are about the host block; the statics are simply scanned.
  ::setenv("QUORL_SNAP_STATIC_SCAN", "", 1);
  auto block = quorl_engine::host::reserve_low_block(bytes);
  if (!block) quorl::panic(block.error());
  quorl_engine::host::set_host_block(block->address, block->size);
  return block->address;
}

}  // namespace quorl_engine::snapshot_testing

namespace {

using quorl_engine::snapshot_testing::boot_host_block;
namespace ww = quorl_os::write_watch;

constexpr std::uint32_t untouched_hash = 0x4fd0bfc1;

// The hash by its definition: every page whose digest differs from its base
// page's, folded in page order.
std::uint32_t expected_hash(const std::vector<unsigned char>& base, const unsigned char* live) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint64_t p = 0; p < base.size() / page_bytes; ++p) {
    std::uint64_t f = reference_digest(p, live + p * page_bytes, page_bytes);
    if (f == reference_digest(p, base.data() + p * page_bytes, page_bytes)) continue;
    h = ((h ^ p ^ 0x100000000ull) * 0x100000001b3ull ^ f) * 0x100000001b3ull;
  }
  return static_cast<std::uint32_t>((h >> 32) ^ h);
}

// The counters say the same under both write-watch backends: the base copy
// only reads the block, so it makes no page count as written.
class StateHash : public testing::TestWithParam<ww::Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == ww::Backend::userfaultfd &&
        (ww::under_valgrind(getenv("LD_PRELOAD")) || !ww::userfaultfd_available()))
      GTEST_SKIP() << "userfaultfd write-protection is not available here";
  }
  // In the child: a host block watched by the backend under test.
  unsigned char* boot(std::size_t bytes) const {
    quorl_engine::snapshot::memwatch::use_backend(GetParam());
    return reinterpret_cast<unsigned char*>(boot_host_block(bytes));
  }
};

TEST_P(StateHash, FollowsTheWritesAndAnswersFromItsCache) {
  EXPECT_CHILD_PASSES([this] {
    constexpr std::size_t bytes = 1 << 20;
    auto* block = boot(bytes);
    auto base = random_bytes(bytes, 4);
    std::memcpy(block, base.data(), bytes);
    auto s = snap::capture(quorl_engine::host::snapshot_ranges());
    EXPECT_EQ(s->state_hash(), untouched_hash);
    EXPECT_EQ(s->state_hash(), untouched_hash);
    EXPECT_EQ(s->counters().hashes, 2u);
    EXPECT_EQ(s->counters().hashes_unchanged, 1u);

    const unsigned char old = block[5 * page_bytes + 77];
    block[5 * page_bytes + 77] = static_cast<unsigned char>(old + 1);
    block[200 * page_bytes] ^= 0x11;
    const std::uint32_t changed = s->state_hash();
    EXPECT_NE(changed, untouched_hash);
    EXPECT_EQ(changed, expected_hash(base, block));
    EXPECT_EQ(s->counters().pages_digested, 2u);
    EXPECT_EQ(s->state_hash(), changed);
    EXPECT_EQ(s->counters().hashes_unchanged, 2u);

    block[5 * page_bytes + 77] = old;  // back to its capture-time bytes
    EXPECT_EQ(s->state_hash(), expected_hash(base, block));
    EXPECT_EQ(s->counters().pages_digested, 3u);  // only the rewritten page
    block[200 * page_bytes] ^= 0x11;
    EXPECT_EQ(s->state_hash(), untouched_hash);
  });
}

TEST_P(StateHash, ABaseCopyThatLetGoOfTheBlockCountsNoPage) {
  EXPECT_CHILD_PASSES([this] {
    constexpr std::size_t bytes = 1 << 20;
    auto* block = boot(bytes);
    auto base = random_bytes(bytes, 5);
    std::memcpy(block, base.data(), bytes);
    auto s = snap::capture(quorl_engine::host::snapshot_ranges());
    ASSERT_TRUE(quorl_engine::snapshot::cow::base_copy_active());
    quorl_engine::snapshot::cow::finish_base_copy();  // every page copied and let go of
    EXPECT_EQ(s->state_hash(), untouched_hash);
    EXPECT_EQ(s->counters().pages_digested, 0u);
    block[70 * page_bytes + 1] ^= 0x5a;  // still seen once the copy is gone
    EXPECT_EQ(s->state_hash(), expected_hash(base, block));
    EXPECT_EQ(s->counters().pages_digested, 1u);
    EXPECT_EQ(s->counters().hashes_unchanged, 0u);
  });
}

TEST_P(StateHash, ManyChangedPagesGoThroughTheThreadsAndAgreeWithTheSerialPath) {
  EXPECT_CHILD_PASSES([this] {
    constexpr std::size_t bytes = 16 << 20;
    auto* block = boot(bytes);
    std::vector<unsigned char> base(bytes, 0);
    auto s = snap::capture(quorl_engine::host::snapshot_ranges());
    for (std::size_t p = 0; p < 3000; ++p) block[(p + 500) * page_bytes + p % 4096] = static_cast<unsigned char>(p | 1);
    const std::uint32_t h = s->state_hash();
    EXPECT_EQ(h, expected_hash(base, block));
    EXPECT_EQ(s->counters().pages_digested, 3000u);
    // The verifying pass recomputes every page on this thread and compares
    // with what the threads stored.
    s->hash_verify = true;
    EXPECT_EQ(s->state_hash(), h);
    EXPECT_EQ(s->counters().hashes_unchanged, 0u);
  });
}

TEST_P(StateHash, VerifyModeRecomputesAndFindsStaleDigests) {
  EXPECT_CHILD_PASSES([this] {
    auto* block = boot(256 * page_bytes);
    ::setenv("QUORL_HASH_VERIFY", "", 1);
    auto s = snap::capture(quorl_engine::host::snapshot_ranges());
    EXPECT_TRUE(s->hash_verify);
    block[9 * page_bytes] = 1;
    const std::uint32_t h = s->state_hash();
    EXPECT_EQ(s->state_hash(), h);
    EXPECT_EQ(s->counters().hashes_unchanged, 0u);
    EXPECT_EQ(s->counters().pages_digested, 1u);
    s->hash.digest_table[9].digest ^= 1;  // as if the page changed unreported
    const std::string text = panic_text([&] { s->state_hash(); });
    EXPECT_EQ(text.rfind("page_hash: cached digest of page 9 is stale", 0), 0u) << text;
  });
}

INSTANTIATE_TEST_SUITE_P(Backends, StateHash, testing::Values(ww::Backend::userfaultfd, ww::Backend::protect),
                         [](const auto& info) {
                           return std::string(info.param == ww::Backend::userfaultfd ? "userfaultfd" : "protect");
                         });

}  // namespace
