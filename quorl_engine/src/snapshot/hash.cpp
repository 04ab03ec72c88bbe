// The state hash peers compare: a fold over the host block's pages that
// differ from their capture-time content. Digests are cached per page, so a
// hash costs time in proportion to the pages written since the last one.
#include <fmt/format.h>

#include <bit>
#include <cstring>
#include <span>
#include <system_error>
#include <thread>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/hash_constants.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/host/ranges.hpp"
#include "quorl_engine/src/snapshot/internal.hpp"
#include "quorl_engine/src/snapshot/snapshot.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include "quorl_os/src/process.hpp"
#include "quorl_os/src/thread.hpp"

namespace quorl_engine::snapshot {

namespace {

using detail::live_page;
using quorl::fnv::offset64;
using quorl::fnv::prime64;

constexpr std::size_t parallel_threshold = 2048;
constexpr std::size_t digest_threads = 6;

inline std::uint64_t load_le64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

inline std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

std::vector<DigestResult> digest_span(std::span<const DigestWork> work, std::uintptr_t live_start,
                                      std::uint64_t live_len) {
  std::vector<DigestResult> out;
  out.reserve(work.size());
  for (const DigestWork& w : work) {
    std::uint64_t offset = std::uint64_t{w.page} * page_bytes;
    if (offset + page_bytes > live_len) {
      quorl::panicf("page {} lies beyond the host block ({:#x} bytes)", w.page, live_len);
    }
    std::uint64_t live = page_digest(w.page, live_page(live_start, w.page), page_bytes);
    std::uint64_t base = w.base_digest.flag ? w.base_digest.digest : page_digest(w.page, w.base, page_bytes);
    out.push_back(DigestResult{live != base, live, w.page, base});
  }
  return out;
}

}  // namespace

namespace {

// The first 64 bytes of the XXH3 default secret.
constexpr std::uint64_t digest_keys[8] = {0xbe4ba423396cfeb8, 0x1cad21f72c81017c, 0xdb979083e96dd4de,
                                          0x1f67b3b7a4a44072, 0x78e5c0cc4ee679cb, 0x2172ffcc7dd05a82,
                                          0x8e2443f7744608b8, 0x4c263a81e69035e0};

// Per stripe and lane i: a[i] += d; x = d ^ key[i] ^ s; a[i ^ 1] += hi32(x) * lo32(x).
// `ks` holds key[i] ^ s. The vector forms add the same terms (addition mod
// 2^64 does not care about order), so every form gives the same digest.
void accumulate_scalar(std::uint64_t a[8], const unsigned char* data, std::uint64_t stripes,
                       const std::uint64_t ks[8]) {
  for (std::uint64_t st = 0; st < stripes; ++st) {
    const unsigned char* stripe = data + st * 64;
    for (unsigned i = 0; i < 8; ++i) {
      std::uint64_t d = load_le64(stripe + i * 8);
      a[i] += d;
      std::uint64_t x = d ^ ks[i];
      a[i ^ 1] += (x >> 32) * (x & 0xffffffff);
    }
  }
}

#if defined(__x86_64__)
void accumulate_sse2(std::uint64_t a[8], const unsigned char* data, std::uint64_t stripes, const std::uint64_t ks[8]) {
  __m128i acc[4], key[4];
  for (int v = 0; v < 4; ++v) {
    acc[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * v));
    key[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ks + 2 * v));
  }
  for (std::uint64_t st = 0; st < stripes; ++st) {
    const auto* stripe = reinterpret_cast<const __m128i*>(data + st * 64);
    for (int v = 0; v < 4; ++v) {
      __m128i d = _mm_loadu_si128(stripe + v);
      __m128i x = _mm_xor_si128(d, key[v]);
      __m128i product = _mm_mul_epu32(x, _mm_srli_epi64(x, 32));
      __m128i swapped = _mm_shuffle_epi32(product, _MM_SHUFFLE(1, 0, 3, 2));  // lane i gets lane i ^ 1
      acc[v] = _mm_add_epi64(acc[v], _mm_add_epi64(d, swapped));
    }
  }
  for (int v = 0; v < 4; ++v) _mm_storeu_si128(reinterpret_cast<__m128i*>(a + 2 * v), acc[v]);
}

__attribute__((target("avx2"))) void accumulate_avx2(std::uint64_t a[8], const unsigned char* data,
                                                     std::uint64_t stripes, const std::uint64_t ks[8]) {
  __m256i acc0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
  __m256i acc1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 4));
  const __m256i key0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ks));
  const __m256i key1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ks + 4));
  for (std::uint64_t st = 0; st < stripes; ++st) {
    const auto* stripe = reinterpret_cast<const __m256i*>(data + st * 64);
    __m256i d0 = _mm256_loadu_si256(stripe);
    __m256i d1 = _mm256_loadu_si256(stripe + 1);
    __m256i x0 = _mm256_xor_si256(d0, key0);
    __m256i x1 = _mm256_xor_si256(d1, key1);
    __m256i p0 = _mm256_shuffle_epi32(_mm256_mul_epu32(x0, _mm256_srli_epi64(x0, 32)), _MM_SHUFFLE(1, 0, 3, 2));
    __m256i p1 = _mm256_shuffle_epi32(_mm256_mul_epu32(x1, _mm256_srli_epi64(x1, 32)), _MM_SHUFFLE(1, 0, 3, 2));
    acc0 = _mm256_add_epi64(acc0, _mm256_add_epi64(d0, p0));
    acc1 = _mm256_add_epi64(acc1, _mm256_add_epi64(d1, p1));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(a), acc0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + 4), acc1);
}
#endif

using Accumulate = void (*)(std::uint64_t[8], const unsigned char*, std::uint64_t, const std::uint64_t[8]);

Accumulate pick_accumulate() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return accumulate_avx2;
  return accumulate_sse2;
#else
  return accumulate_scalar;
#endif
}

}  // namespace

std::uint64_t page_digest_with(DigestForm form, std::uint64_t page, const unsigned char* data, std::uint64_t len) {
  static const Accumulate best = pick_accumulate();
  const std::uint64_t s = page * 0x9e3779b97f4a7c15;
  std::uint64_t a[8] = {0xc2b2ae3d27d4eb4f, 0x9e3779b1,         0x85ebca77c2b2ae63, 0x165667b19e3779f9,
                        0x9e3779b97f4a7c15, 0x27d4eb2f165667c5, 0xc4ceb9fe1a85ec53, 0xff51afd7ed558ccd};
  std::uint64_t ks[8];
  for (unsigned i = 0; i < 8; ++i) ks[i] = digest_keys[i] ^ s;
  Accumulate accumulate = best;
  if (form == DigestForm::scalar) accumulate = accumulate_scalar;
#if defined(__x86_64__)
  if (form == DigestForm::sse2) accumulate = accumulate_sse2;
#endif
  accumulate(a, data, len / 64, ks);
  static constexpr unsigned order[8] = {1, 0, 3, 2, 5, 4, 7, 6};
  std::uint64_t h = s ^ 0x2d358dccaa6c78a5;
  for (unsigned v = 0; v < 8; ++v) {
    std::uint64_t prev = v == 0 ? 0 : a[order[v - 1]] >> 31;
    h = rotl((h ^ a[order[v]] ^ prev) * prime64, 29);
  }
  return h ^ (a[6] >> 31) ^ (h >> 33);
}

std::uint64_t page_digest(std::uint64_t page, const unsigned char* data, std::uint64_t len) {
  return page_digest_with(DigestForm::best, page, data, len);
}

std::vector<std::uint32_t> pages_to_digest(const std::vector<std::uint32_t>& candidates, std::size_t page_count,
                                           const PageBits& digested, const PageBits& changed) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t p : candidates) {
    if (p < page_count && (changed.test(p) || !digested.test(p))) out.push_back(p);
  }
  return out;
}

std::vector<DigestWork> digest_work(const std::vector<std::uint32_t>& pages, const Snapshotter& s,
                                    const std::vector<DigestEntry>& base_digests) {
  std::vector<DigestWork> out;
  out.reserve(pages.size());
  for (std::uint32_t p : pages) {
    DigestEntry cached = p < base_digests.size() ? base_digests[p] : DigestEntry{};
    out.push_back(DigestWork{s.base_page(s.block_range(), p), p, cached});
  }
  return out;
}

std::vector<DigestResult> digest_pages(const std::vector<DigestWork>& work, std::uintptr_t live_start,
                                       std::uint64_t live_len) {
  return digest_span(work, live_start, live_len);
}

std::vector<std::vector<DigestResult>> digest_in_parallel(const std::vector<DigestWork>& work, std::size_t chunk_size,
                                                          std::uintptr_t live_start, std::uint64_t live_len) {
  if (chunk_size == 0) quorl::panic("chunk size must be non-zero");
  const std::size_t chunks = (work.size() + chunk_size - 1) / chunk_size;
  std::vector<std::vector<DigestResult>> results(chunks);
  std::vector<std::uint8_t> failed(chunks, 0);
  std::vector<std::thread> threads;
  threads.reserve(chunks);
  auto join_all = [&threads] {
    for (std::thread& t : threads) t.join();
  };
  for (std::size_t c = 0; c < chunks; ++c) {
    std::span<const DigestWork> part(work.data() + c * chunk_size, std::min(chunk_size, work.size() - c * chunk_size));
    try {
      threads.push_back(quorl_os::thread::spawn("snapshot-digest", [&, part, c] {
        quorl::alloc::routing::SuspendScope suspended;
        try {
          results[c] = digest_span(part, live_start, live_len);
        } catch (...) {
          failed[c] = 1;  // the panic hook has reported it
        }
      }));
    } catch (const std::system_error& e) {
      join_all();
      quorl::panicf("page digest thread: {}", quorl_os::process::error_text(e.code().value()));
    }
  }
  join_all();
  for (std::uint8_t f : failed) {
    if (f) quorl::panic("a scoped thread panicked");
  }
  return results;
}

std::uint32_t Snapshotter::state_hash() {
  refresh_host_block();
  stats.hashes += 1;
  HashRecord& rec = hash;
  if (rec.cached_present && !rec.changed.any() && !hash_verify) {
    stats.hashes_unchanged += 1;
    return rec.cached_hash;
  }
  const std::size_t b = block_range_;
  const MemRange block = ranges.at(b);
  const std::size_t page_count = block.length / page_bytes;
  rec.digest_table.resize(page_count);
  rec.base_digests.resize(page_count);

  const std::vector<std::uint32_t> candidates = touched_pages(b, block.length);
  {
    const std::vector<std::uint32_t> work = pages_to_digest(candidates, page_count, rec.digested, rec.changed);
    if (work.size() >= parallel_threshold && !hash_verify) {
      quorl::alloc::routing::SuspendScope suspended;
      const std::size_t chunk = (work.size() + digest_threads - 1) / digest_threads;
      const auto results =
          digest_in_parallel(digest_work(work, *this, rec.base_digests), chunk, block.start, block.length);
      for (const auto& part : results) {
        for (const DigestResult& r : part) {
          rec.base_digests[r.page] = DigestEntry{1, r.base_digest};
          rec.digest_table[r.page] = DigestEntry{r.differs, r.live_digest};
          rec.digested.set(r.page);
          rec.changed.reset(r.page);
          stats.pages_digested += 1;
        }
      }
    }
  }

  auto base_digest = [&](std::uint32_t p) {
    DigestEntry& e = rec.base_digests[p];
    if (!e.flag) e = DigestEntry{1, page_digest(p, base_page(b, p), page_bytes)};
    return e.digest;
  };

  std::uint64_t h = offset64;
  for (std::uint32_t p : candidates) {
    if (rec.changed.test(p) || !rec.digested.test(p)) {
      std::uint64_t live = page_digest(p, live_page(block.start, p), page_bytes);
      std::uint64_t base = base_digest(p);
      stats.pages_digested += 1;
      rec.digest_table[p] = DigestEntry{live != base, live};
      rec.digested.set(p);
    } else if (hash_verify) {
      std::uint64_t live = page_digest(p, live_page(block.start, p), page_bytes);
      std::uint64_t base = base_digest(p);
      const DigestEntry& stored = rec.digest_table[p];
      bool fresh = stored.flag ? live != base && live == stored.digest : live == base;
      if (!fresh) {
        quorl::panicf(
            "page_hash: cached digest of page {} is stale (stored: differs {} digest {:#018x}; now: live digest "
            "{:#018x} base digest {:#018x})",
            p, stored.flag != 0, stored.digest, live, base);
      }
    }
    const DigestEntry& entry = rec.digest_table[p];
    if (entry.flag) h = ((h ^ p ^ 0x100000000) * prime64 ^ entry.digest) * prime64;
  }
  rec.changed.clear();
  const auto result = static_cast<std::uint32_t>((h >> 32) ^ h);
  rec.cached_present = 1;
  rec.cached_hash = result;
  return result;
}

}  // namespace quorl_engine::snapshot
