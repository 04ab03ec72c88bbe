// Sample memory, bank regions and the .ssm bank files.
#include <algorithm>
#include <cstring>

#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/audio/synth.hpp"

namespace quorl_engine::audio {

namespace {

std::uint32_t be32(const std::uint8_t* b) {
  return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

void put32(std::uint8_t* b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = std::uint8_t(v >> (24 - 8 * i));
}

void add32(std::uint8_t* b, std::uint32_t delta) { put32(b, be32(b) + delta); }

// Loop, end and current addresses of a voice header.
constexpr std::size_t loop_at = 4, end_at = 8, current_at = 12;

}  // namespace

std::uint32_t SampleMemory::carve(std::uint32_t size) {
  if (std::uint64_t(next) + size > bytes.size()) return 0;
  const std::uint32_t at = next;
  next += size;
  return at;
}

void SynthCarveAreas(SynthEngine& e, std::uint32_t total) {
  e.silence = e.memory.carve(silence_bytes);
  if (e.silence != 0) std::memset(e.memory.bytes.data() + e.silence, 0, silence_bytes);
  const std::uint32_t start = e.memory.carve(std::uint32_t((std::uint64_t(total) + 31) & ~31ull));
  e.bounds = {};
  e.bounds[0] = start;
  e.fill = {};
  e.regions = 0;
  e.bank_area_end = start + total;
  e.stream_area = e.memory.carve(stream_area_bytes);
}

void TKV_SynthSFXAllocateBank(SynthEngine& e, std::uint32_t size) {
  const int n = e.regions;
  if (n >= bank_regions) quorl::panic("bank overflow");
  e.bounds[n + 1] = e.bounds[n] + size;
  e.fill[n] = e.bounds[n];
  if (e.bounds[n + 1] > e.bank_area_end) quorl::panic("bank overflow");
  e.regions = n + 1;
}

quorl::Result<std::int32_t> TKV_SynthSFXLoad(SynthEngine& e, std::uint32_t bank, std::span<const std::uint8_t> file,
                                             std::int32_t entry) {
  if (bank >= std::uint32_t(e.regions)) quorl::panic(fmt::format("invalid bankID = {}", bank));
  if (file.size() < 32) return quorl::err("ssm: shorter than its header");
  const std::uint64_t t = be32(file.data()), d = be32(file.data() + 4);
  const std::uint32_t n = be32(file.data() + 8);
  const std::int32_t first = std::int32_t(be32(file.data() + 12));
  if (e.bounds[bank + 1] - e.fill[bank] < d) TKV_SynthSFXUnloadBank(e, bank);
  const std::uint64_t data_at = (t + 47) & ~31ull;
  if (e.bounds[bank + 1] - e.fill[bank] < d) {
    // Larger than the whole region: refused rather than written past it.
    return quorl::err(fmt::format("Can't load SFX file; bank(id={}) buffer overflow.", bank));
  }
  if (file.size() < t + 16 || file.size() < d + data_at) return quorl::err("ssm: truncated");
  std::memcpy(e.memory.bytes.data() + e.fill[bank], file.data() + data_at, d);
  const std::uint32_t r = e.fill[bank] * 2;
  const std::uint8_t* table = file.data() + 16;
  std::uint64_t c = 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    if (t < c + 8) return quorl::err(fmt::format("ssm: sound {} header past the end", k));
    const std::uint32_t v = be32(table + c), rate = be32(table + c + 4);
    if (t < c + 8 + 64ull * v) return quorl::err(fmt::format("ssm: sound {} voices past the end", k));
    SoundRecord rec;
    rec.number = first + std::int32_t(k);
    rec.rate = rate;
    rec.voices.resize(v);
    for (std::uint32_t i = 0; i < v; ++i) {
      std::memcpy(rec.voices[i].data(), table + c + 8 + 64 * i, 64);
      for (std::size_t at : {loop_at, end_at, current_at}) add32(rec.voices[i].data() + at, r);
    }
    auto& bucket = e.index[std::uint32_t(rec.number) & 31];
    bucket.insert(bucket.begin(), std::move(rec));
    c += 8 + 64ull * v;
  }
  e.files[bank].push_back(BankFileRecord{entry, first, std::int32_t(n), e.fill[bank], std::uint32_t(d)});
  e.fill[bank] += std::uint32_t(d);
  return entry;
}

void TKV_SynthSFXUnloadBank(SynthEngine& e, std::uint32_t bank) {
  if (bank >= std::uint32_t(bank_regions)) return;
  SynthStopNodesInBank(e, bank);
  const std::vector<BankFileRecord> list = std::move(e.files[bank]);
  e.files[bank].clear();
  for (const BankFileRecord& f : list) {
    for (std::int32_t k = 0; k < f.count; ++k) {
      const std::int32_t num = f.first + k;
      auto& bucket = e.index[std::uint32_t(num) & 31];
      auto it = std::find_if(bucket.begin(), bucket.end(), [&](const SoundRecord& s) { return s.number == num; });
      if (it != bucket.end()) bucket.erase(it);
    }
  }
  e.fill[bank] = e.bounds[bank];
}

void SynthStopNodesInBank(SynthEngine& e, std::uint32_t bank) {
  if (bank >= std::uint32_t(bank_regions)) return;
  const std::uint64_t lo = 2ull * e.bounds[bank], hi = 2ull * e.bounds[bank + 1];
  for (int s = 0; s < synth_nodes; ++s) {
    const SynthNode& n = e.nodes[s];
    if (n.handle <= 0 || !n.voice[0]) continue;
    const std::uint32_t at = e.ax->voices[*n.voice[0]].dec.current;
    if (at >= lo && at < hi) TKV_SynthSFXStopNode(e, std::uint32_t(s));
  }
}

void TKV_SynthSFXGroupDataReaddress(SynthEngine& e, std::uint32_t bank) {
  if (bank >= std::uint32_t(bank_regions)) return;
  SynthStopNodesInBank(e, bank);
  std::uint32_t p = e.bounds[bank];
  for (BankFileRecord& f : e.files[bank]) {
    if (f.offset != p) {
      std::memmove(e.memory.bytes.data() + p, e.memory.bytes.data() + f.offset, f.size);
      const std::uint32_t delta = 2 * (p - f.offset);  // wraps: a move down
      for (std::int32_t k = 0; k < f.count; ++k) {
        const std::int32_t num = f.first + k;
        for (SoundRecord& s : e.index[std::uint32_t(num) & 31]) {
          if (s.number != num) continue;
          for (VoiceHeader& h : s.voices) {
            add32(h.data() + end_at, delta);
            add32(h.data() + current_at, delta);
            if (be32(h.data()) >> 16 != 0) add32(h.data() + loop_at, delta);
          }
        }
      }
      f.offset = p;
    }
    p += f.size;
  }
  e.fill[bank] = p;
}

const SoundRecord* SynthFindSound(const SynthEngine& e, std::int32_t number) {
  for (const SoundRecord& s : e.index[std::uint32_t(number) & 31])
    if (s.number == number) return &s;
  return nullptr;
}

}  // namespace quorl_engine::audio
